// The settings window's own format picker: the field edt1, its arrow button imgbtn1 and the
// list lst1 over app::TFormatPicker in its settings-window mode (bound by
// TFormatPickerBinding). Choosing an entry changes only this window's format (and so its
// boxes); OK stores it. The list opens downward.
#include "ui/widgets/format_drop_down.h"
#include "ui/windows/frm_settings.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace vantiq::ui {

void TfrmSettings::FillPicker() {
    m_picker.Fill();
    {
        const QSignalBlocker block(m_edt1);
        m_edt1->setText(QString::fromStdString(m_picker.FieldText()));
    }
    m_edt1->setCursorPosition(0);
    m_pickerBinding.ShowRows();
    ClosePicker();
}

void TfrmSettings::PlacePicker() {
    // Its top one pixel above the field's bottom edge, as wide as the field and its button.
    const QPoint fieldLeft = m_edt1->mapTo(this, QPoint(0, m_edt1->height() - 1));
    const int right = m_imgbtn1->mapTo(this, QPoint(m_imgbtn1->width(), 0)).x();
    m_lst1->setGeometry(fieldLeft.x(), fieldLeft.y(), right - fieldLeft.x(), m_picker.ListHeight());
}

void TfrmSettings::TogglePicker() {
    m_picker.Toggle();
    if (!m_picker.IsOpen()) {
        ClosePicker();
        return;
    }
    m_pickerBinding.ShowOpen(false);
}

void TfrmSettings::ClosePicker() {
    m_pickerBinding.Close();
}

void TfrmSettings::PickerChose() {
    ClosePicker();
    // A new text reloads the boxes (edt1Change).
    m_edt1->setText(QString::fromStdString(m_picker.FieldText()));
    m_edt1->setCursorPosition(0);
    m_edt1->setFocus();
}

bool TfrmSettings::PickerEventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edt1) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // The field is no text to edit: its name is not shown selected.
            QTimer::singleShot(0, m_edt1, [this] { m_edt1->deselect(); });
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_edt1->setFocus(Qt::MouseFocusReason);
                TogglePicker();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (TFormatPickerBinding::OpensList(*static_cast<QKeyEvent*>(event))) {
                TogglePicker();
                return true;
            }
            break;
        default:
            break;
        }
    }
    m_pickerBinding.CloseOnOutsidePress(watched, event);
    return false;
}

} // namespace vantiq::ui
