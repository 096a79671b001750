// The main window's output format picker: the field edt1, its arrow button imgbtn1 and the
// drop-down list lst1 over app::TFormatPicker (bound by TFormatPickerBinding). The list opens
// upward; a press on the field keeps its text and moves the pointer onto the selected row; a
// choice is stored at once.
#include "ui/widgets/format_drop_down.h"
#include "ui/windows/frm_main.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

namespace vantiq::ui {

void TfrmMain::FillPicker() {
    m_picker.Fill();
    m_edt1->setText(QString::fromStdString(m_picker.FieldText()));
    m_edt1->setCursorPosition(0);
    m_pickerBinding.ShowRows();
    m_lst1->hide();
}

void TfrmMain::PlacePicker() {
    // Opens upward: its bottom edge at the top of the field, as wide as field and button.
    QWidget* area = m_lst1->parentWidget();
    const QPoint fieldTop = m_edt1->mapTo(area, QPoint(0, 0));
    const int width = m_imgbtn1->mapTo(area, QPoint(m_imgbtn1->width(), 0)).x() - fieldTop.x();
    const int height = m_picker.ListHeight();
    m_lst1->setGeometry(fieldTop.x(), std::max(fieldTop.y() - height, 0), std::max(width, 260),
                        height);
}

void TfrmMain::TogglePicker(bool rereadField, bool warpPointer) {
    m_picker.Toggle(rereadField);
    if (!m_picker.IsOpen()) {
        ClosePicker();
        return;
    }
    m_edt1->setText(QString::fromStdString(m_picker.FieldText()));
    m_edt1->setCursorPosition(0);
    m_pickerBinding.ShowOpen(warpPointer);
}

void TfrmMain::ClosePicker() {
    m_pickerBinding.Close();
}

void TfrmMain::PickerChose() {
    m_edt1->setText(QString::fromStdString(m_picker.FieldText()));
    m_edt1->setCursorPosition(0);
    if (!m_picker.LastChoiceStored())
        AppendLog(QStringLiteral("Cannot write the output format to the settings file ") +
                  QString::fromStdString(m_context.Settings.FileName()) +
                  QStringLiteral("; this session converts to ") + m_edt1->text());
    ClosePicker();
    m_edt1->setFocus();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edt1) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                TogglePicker(false, true);
                return true;
            }
            break;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                TogglePicker(true, false);
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (TFormatPickerBinding::OpensList(*static_cast<QKeyEvent*>(event))) {
                TogglePicker(true, false);
                return true;
            }
            break;
        default:
            break;
        }
    }
    m_pickerBinding.CloseOnOutsidePress(watched, event);
    return QMainWindow::eventFilter(watched, event);
}

} // namespace vantiq::ui
