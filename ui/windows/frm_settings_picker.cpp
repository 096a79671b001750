// The settings window's own format picker: the field edt1, its arrow button imgbtn1 and the
// list lst1 over app::TFormatPicker in its settings-window mode. Choosing an entry changes only
// this window's format (and so its boxes); OK stores it. The list opens downward.
#include "ui/widgets/format_drop_down.h"
#include "ui/windows/frm_settings.h"

#include <QApplication>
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
    ShowPickerRows();
    ClosePicker();
}

void TfrmSettings::ShowPickerRows() {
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
    ShowPickerRows();
    m_lst1->show();
    m_lst1->raise();
    m_lst1->setFocus();
    if (m_picker.Selected() >= 0)
        m_lst1->scrollTo(m_lst1->model()->index(m_picker.Selected(), 0));
    qApp->installEventFilter(this);
}

void TfrmSettings::ClosePicker() {
    m_picker.Close();
    if (m_lst1)
        m_lst1->hide();
    if (QApplication::instance())
        qApp->removeEventFilter(this);
}

void TfrmSettings::PickerPressed(int row, int x) {
    if (m_picker.Press(row, x) == app::TPressResult::Chosen) {
        PickerChose();
        return;
    }
    // Each press in the list sizes it again.
    ShowPickerRows();
}

void TfrmSettings::PickerDoubleClicked(int row) {
    m_picker.DoubleClick(row);
    ShowPickerRows();
}

void TfrmSettings::PickerActivated(int row) {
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
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool open = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                              key->key() == Qt::Key_Enter || key->key() == Qt::Key_F4 ||
                              (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier));
            if (open) {
                TogglePicker();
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
    return false;
}

} // namespace vantiq::ui
