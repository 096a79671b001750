/*
 * Derives each command's enabled flag from the list's state alone; no menu or widget is touched,
 * and the caller applies the results.
 */
#include "app/list_commands.h"

namespace vantiq::app {

TEditMenuState EditMenuState(int rowCount, bool rowSelected) {
    const bool on = rowCount > 0 && rowSelected;
    TEditMenuState s;
    s.Crop = s.Trim = s.Effect = on;
    s.CheckAll = s.UncheckAll = s.ReverseCheck = s.Check = s.Uncheck = on;
    return s;
}

TPopupMenuState PopupMenuState(bool rowSelected) {
    TPopupMenuState s;
    s.Remove = s.Clear = s.Crop = s.Trim = s.Effect = s.Info = s.Start = rowSelected;
    return s;
}

TToolState ToolState(int rowCount, bool busy) {
    TToolState s;
    s.Add = !busy;
    // While busy, every tool is off, Add included.
    s.Remove = s.Clear = s.Start = !busy && rowCount > 0;
    return s;
}

} // namespace vantiq::app
