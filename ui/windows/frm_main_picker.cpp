// The main window's output format picker: the field edt1, its arrow button imgbtn1 and the
// drop-down list lst1 over app::TFormatPicker.
#include "ui/widgets/format_drop_down.h"
#include "ui/windows/frm_main.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

namespace vantiq::ui {

void TfrmMain::FillPicker() {
    m_picker.Fill();
    m_edt1->setText(QString::fromStdString(m_picker.FieldText()));
    m_edt1->setCursorPosition(0);
    ShowPickerRows();
    m_lst1->hide();
}

void TfrmMain::ShowPickerRows() {
    std::vector<TDropDownRow> rows;
    rows.reserve(static_cast<size_t>(m_picker.RowCount()));
    for (const auto& r : m_picker.Rows()) {
        TDropDownRow row;
        row.Text = QString::fromStdString(r.Text);
        row.IsHeader = r.Info.IsGroup != 0;
        row.Collapsed = r.Info.Collapsed != 0;
        row.Group = r.Info.Code;
        rows.push_back(row);
    }
    m_lst1->SetRows(rows, m_picker.Selected());
    PlacePicker();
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
    ShowPickerRows();
    m_lst1->show();
    m_lst1->raise();
    m_lst1->setFocus();
    if (m_picker.Selected() >= 0) {
        const QModelIndex index = m_lst1->model()->index(m_picker.Selected(), 0);
        m_lst1->scrollTo(index);
        if (warpPointer)
            QCursor::setPos(m_lst1->viewport()->mapToGlobal(m_lst1->visualRect(index).center()));
    }
    qApp->installEventFilter(this);
}

void TfrmMain::ClosePicker() {
    m_picker.Close();
    if (m_lst1)
        m_lst1->hide();
    if (QApplication::instance())
        qApp->removeEventFilter(this);
}

void TfrmMain::PickerPressed(int row, int x) {
    const app::TPressResult result = m_picker.Press(row, x);
    if (result == app::TPressResult::Chosen) {
        PickerChose();
        return;
    }
    // Each press in the list sizes it again.
    ShowPickerRows();
}

void TfrmMain::PickerDoubleClicked(int row) {
    m_picker.DoubleClick(row);
    ShowPickerRows();
}

void TfrmMain::PickerActivated(int row) {
    if (row < 0 || row >= m_picker.RowCount())
        return;
    if (m_picker.Row(row).Info.IsGroup) {
        m_picker.ToggleGroup(row);
        ShowPickerRows();
        return;
    }
    if (m_picker.Choose(row))
        PickerChose();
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
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool open = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                              key->key() == Qt::Key_Enter || key->key() == Qt::Key_F4 ||
                              (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier));
            if (open) {
                TogglePicker(true, false);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    // While the list is open: a left press anywhere else, or the application losing the
    // focus, closes it.
    if (m_picker.IsOpen()) {
        if (event->type() == QEvent::ApplicationDeactivate) {
            ClosePicker();
        } else if (event->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            auto* widget = qobject_cast<QWidget*>(watched);
            const bool own = widget && (widget == m_lst1 || m_lst1->isAncestorOf(widget) ||
                                        widget == m_imgbtn1 || widget == m_edt1);
            if (widget && !own)
                ClosePicker();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace vantiq::ui
