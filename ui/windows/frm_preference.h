// The preferences window: the snapshot folder with Open and Browse, the snapshot sizes and
// formats (one of each always chosen), the JPEG quality, the conversion's work priority,
// Default, OK and Cancel. The rules live in app/preferences.h and app/output_folder.h. Made
// once by the main window and kept; every showing re-reads the settings file; only OK (and a
// folder chosen with Browse, at once) writes.
#pragma once

#include "app/preferences.h"
#include "ui/bridge/ui_context.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QComboBox;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace vantiq::ui {

class TfrmPreference : public QDialog {
    Q_OBJECT
public:
    // log: where failures without a message of their own go (the main window's log).
    TfrmPreference(TUiContext& context, std::function<void(const QString&)> log,
                   QWidget* parent = nullptr);

    // What the controls show now.
    app::TPreferences Shown() const;

    QLineEdit* edtSnapDirectory() const { return m_edtSnapDirectory; }
    QCheckBox* ckFullSize() const { return m_ckFullSize; }
    QCheckBox* ckSmallSize() const { return m_ckSmallSize; }
    QCheckBox* ckBmp() const { return m_ckBmp; }
    QCheckBox* ckJpg() const { return m_ckJpg; }
    QSlider* trcCmp() const { return m_trcCmp; }
    QSpinBox* spedCmp() const { return m_spedCmp; }
    QRadioButton* PriorityItem(int index) const;
    QPushButton* btnOpen() const { return m_btnOpen; }
    QPushButton* btnBrows() const { return m_btnBrows; }
    QPushButton* btnDefault() const { return m_btnDefault; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }

public slots:
    void btnOpenClick();
    void btnBrowsClick();
    void btnDefaultClick();
    void btnOkClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void FormShow();
    void ShowPreferences(const app::TPreferences& p);
    void ShowFolder(const std::string& folder);
    void EnableQuality(bool on);
    void Log(const QString& line);

    TUiContext& m_context;
    std::function<void(const QString&)> m_log;

    QLineEdit* m_edtSnapDirectory = nullptr;
    QCheckBox* m_ckFullSize = nullptr;
    QCheckBox* m_ckSmallSize = nullptr;
    QCheckBox* m_ckBmp = nullptr;
    QCheckBox* m_ckJpg = nullptr;
    QSlider* m_trcCmp = nullptr;
    QSpinBox* m_spedCmp = nullptr;
    QButtonGroup* m_rdGrpPriority = nullptr;
    QComboBox* m_cmbJobsAtOnce = nullptr;
    QPushButton* m_btnOpen = nullptr;
    QPushButton* m_btnBrows = nullptr;
    QPushButton* m_btnDefault = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
};

} // namespace vantiq::ui
