/*
 * Mirrors a format picker's rows into a drop-down list and routes the list's signals back to the
 * picker. Bind must run before ShowRows, ShowOpen or any list signal, because those dereference
 * the list and call the place and chose handlers. Each change to the picker's rows is followed by
 * ShowRows, which rebuilds the list from the picker and places it again. A press or activation
 * that chooses an entry goes to the chose handler instead.
 */
#include "ui/bridge/format_picker_binding.h"

#include "ui/widgets/format_drop_down.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

namespace vantiq::ui {

TFormatPickerBinding::TFormatPickerBinding(app::TFormatPicker& picker, QObject* filter)
    : m_picker(picker), m_filter(filter) {}

void TFormatPickerBinding::Bind(QLineEdit* field, QToolButton* button, TFormatDropDown* list,
                                std::function<void()> place, std::function<void()> chose) {
    m_field = field;
    m_button = button;
    m_list = list;
    m_place = std::move(place);
    m_chose = std::move(chose);
    // The filter object is the context of every connection, so Qt cuts them all when that object
    // is destroyed.
    QObject::connect(m_list, &TFormatDropDown::RowPressed, m_filter,
                     [this](int row, int x) { Pressed(row, x); });
    QObject::connect(m_list, &TFormatDropDown::RowDoubleClicked, m_filter,
                     [this](int row) { DoubleClicked(row); });
    QObject::connect(m_list, &TFormatDropDown::RowHovered, m_filter,
                     [this](int row) { m_picker.Select(row); });
    QObject::connect(m_list, &TFormatDropDown::RowActivated, m_filter,
                     [this](int row) { Activated(row); });
    QObject::connect(m_list, &TFormatDropDown::Dismissed, m_filter, [this] {
        Close();
        m_field->setFocus();
    });
}

void TFormatPickerBinding::ShowRows() {
    std::vector<TDropDownRow> rows;
    rows.reserve(static_cast<size_t>(m_picker.RowCount()));
    for (const auto& r : m_picker.Rows()) {
        TDropDownRow row;
        row.Text = QString::fromStdString(r.Text);
        // Nonzero flags become booleans, and Group carries the row's code.
        row.IsHeader = r.Info.IsGroup != 0;
        row.Collapsed = r.Info.Collapsed != 0;
        row.Group = r.Info.Code;
        rows.push_back(row);
    }
    m_list->SetRows(rows, m_picker.Selected());
    m_place();
}

void TFormatPickerBinding::ShowOpen(bool warpPointer) {
    ShowRows();
    m_list->show();
    m_list->raise();
    m_list->setFocus();
    // A negative Selected means no row is selected, so nothing is scrolled to or pointed at.
    if (m_picker.Selected() >= 0) {
        const QModelIndex index = m_list->model()->index(m_picker.Selected(), 0);
        m_list->scrollTo(index);
        if (warpPointer)
            QCursor::setPos(m_list->viewport()->mapToGlobal(m_list->visualRect(index).center()));
    }
    // The application is watched only once the list is visible; Close removes the filter again.
    qApp->installEventFilter(m_filter);
}

void TFormatPickerBinding::Close() {
    m_picker.Close();
    if (m_list)
        m_list->hide();
    // The check keeps Close usable when no application object exists and qApp would be null.
    if (QApplication::instance())
        qApp->removeEventFilter(m_filter);
}

bool TFormatPickerBinding::OpensList(const QKeyEvent& key) {
    return key.key() == Qt::Key_Space || key.key() == Qt::Key_Return ||
           key.key() == Qt::Key_Enter || key.key() == Qt::Key_F4 ||
           (key.key() == Qt::Key_Down && (key.modifiers() & Qt::AltModifier));
}

void TFormatPickerBinding::CloseOnOutsidePress(QObject* watched, QEvent* event) {
    if (!m_picker.IsOpen())
        return;
    if (event->type() == QEvent::ApplicationDeactivate) {
        Close();
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // A press inside the list or any of its children, on the arrow button or on the field,
        // leaves the list open.
        const bool own = widget && (widget == m_list || m_list->isAncestorOf(widget) ||
                                    widget == m_button || widget == m_field);
        // A press on an object that is not a widget closes nothing.
        if (widget && !own)
            Close();
    }
}

void TFormatPickerBinding::Pressed(int row, int x) {
    // Press gets the row and the horizontal position; when it reports a choice, the chose handler
    // runs and the list is not rebuilt.
    if (m_picker.Press(row, x) == app::TPressResult::Chosen) {
        m_chose();
        return;
    }
    // Each press in the list sizes it again.
    ShowRows();
}

void TFormatPickerBinding::DoubleClicked(int row) {
    m_picker.DoubleClick(row);
    ShowRows();
}

void TFormatPickerBinding::Activated(int row) {
    // Rows outside the picker's range, such as -1, are ignored.
    if (row < 0 || row >= m_picker.RowCount())
        return;
    // Activating a group header toggles it instead of choosing, and the list is rebuilt with its
    // new collapsed state.
    if (m_picker.Row(row).Info.IsGroup) {
        m_picker.ToggleGroup(row);
        ShowRows();
        return;
    }
    // Choose may refuse a row; only a successful choice reaches the chose handler.
    if (m_picker.Choose(row))
        m_chose();
}

} // namespace vantiq::ui
