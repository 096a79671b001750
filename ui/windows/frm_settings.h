// The settings window: its own output format picker, the ten option boxes of the chosen
// format, Default, OK and Cancel. The window shows app::TSettingsForm and hands every decision
// to it (app/settings_form.h): what the boxes hold, the checks of typed text and what OK
// writes. Made once by the main window and kept; every showing reloads it from the settings
// file and the catalogue; nothing is written before OK. frm_settings.cpp holds the boxes and
// the buttons, frm_settings_picker.cpp the format picker.
#pragma once

#include "app/format_picker.h"
#include "app/settings_form.h"
#include "ui/bridge/format_picker_binding.h"
#include "ui/bridge/ui_context.h"

#include <QDialog>
#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vantiq::ui {

class TFormatDropDown;

class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSettings(TUiContext& context, QWidget* parent = nullptr);
    ~TfrmSettings() override;

    // What the boxes show now (gathered from the controls).
    app::TSettingsForm Form() const;
    const app::TFormatPicker& Picker() const { return m_picker; }

    // Controls by their names, for tests and accessibility.
    QLineEdit* edt1() const { return m_edt1; }
    QToolButton* imgbtn1() const { return m_imgbtn1; }
    TFormatDropDown* lst1() const { return m_lst1; }
    QComboBox* Box(app::TOptionBoxId id) const { return m_boxes[static_cast<size_t>(id)]; }
    QComboBox* cmbZoom() const { return m_cmbZoom; }
    QPushButton* btnDefault() const { return m_btnDefault; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }

public slots:
    void btnDefaultClick();
    void btnOkClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // frm_settings.cpp
    void CreateControls();
    void FormShow();
    void ShowForm(const app::TSettingsForm& form);
    void ShowBox(app::TOptionBoxId id, const app::TOptionBox& box);
    void edt1Change();
    bool BoxKeyPress(app::TOptionBoxId id, QKeyEvent* event);
    void BoxExit(app::TOptionBoxId id);
    void ShowCheck(const app::TBoxCheck& check);
    int BoxOf(QObject* watched) const;
    // frm_settings_picker.cpp
    void FillPicker();
    void TogglePicker();
    void ClosePicker();
    void PlacePicker();
    void PickerChose();
    bool PickerEventFilter(QObject* watched, QEvent* event);

    TUiContext& m_context;
    app::TFormatPicker m_picker;
    // m_picker bound to edt1, imgbtn1 and lst1.
    TFormatPickerBinding m_pickerBinding;
    bool m_loading = false;  // the boxes are being filled: no checks
    bool m_checking = false; // a check's message is up

    QLineEdit* m_edt1 = nullptr;
    QToolButton* m_imgbtn1 = nullptr;
    TFormatDropDown* m_lst1 = nullptr;
    std::array<QComboBox*, app::kOptionBoxCount> m_boxes{};
    QComboBox* m_cmbZoom = nullptr;
    QPushButton* m_btnDefault = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
};

} // namespace vantiq::ui
