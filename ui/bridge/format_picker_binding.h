// Binds an app::TFormatPicker to its field, arrow button and drop-down list: the list shows
// the picker's rows; its presses, double clicks, hovering and keys go back to the picker; an
// open list closes on a left press anywhere else or when the application loses the focus.
//
// What differs between the windows stays with them: where the list opens (the place handler),
// what the field does when pressed, and what a chosen entry does (the chose handler). While
// the list is open the window given as filter watches the whole application; its eventFilter
// passes events to CloseOnOutsidePress. GUI thread only.
#pragma once

#include "app/format_picker.h"

#include <functional>

class QEvent;
class QKeyEvent;
class QLineEdit;
class QObject;
class QToolButton;

namespace vantiq::ui {

class TFormatDropDown;

class TFormatPickerBinding {
public:
    // filter: the window whose eventFilter sees the application's events while the list is open
    // (the connections of the list live as long as it does).
    TFormatPickerBinding(app::TFormatPicker& picker, QObject* filter);

    // The controls, once made; place puts the list where it opens, chose takes a chosen entry.
    void Bind(QLineEdit* field, QToolButton* button, TFormatDropDown* list,
              std::function<void()> place, std::function<void()> chose);

    // The picker's rows into the list, which is placed again.
    void ShowRows();
    // After the picker opened: the rows shown, the list shown over the window with the focus and
    // its selected row scrolled to (the pointer moved onto it when warpPointer), the application
    // watched.
    void ShowOpen(bool warpPointer);
    // Closes the picker, hides the list, stops watching the application.
    void Close();

    // The keys on the field that open the list: Space, Return, Enter, F4 and Alt+Down.
    static bool OpensList(const QKeyEvent& key);
    // While the list is open: the application losing the focus, or a left press on any widget
    // but the list, the field and the button, closes it. The event goes on either way.
    void CloseOnOutsidePress(QObject* watched, QEvent* event);

private:
    void Pressed(int row, int x);
    void DoubleClicked(int row);
    void Activated(int row);

    app::TFormatPicker& m_picker;
    QObject* m_filter;
    QLineEdit* m_field = nullptr;
    QToolButton* m_button = nullptr;
    TFormatDropDown* m_list = nullptr;
    std::function<void()> m_place;
    std::function<void()> m_chose;
};

} // namespace vantiq::ui
