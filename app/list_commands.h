// Which of the file list's commands are on, from the list's state: the Edit menu's and the
// pop-up menu's enabling rules (applied each time the menu opens) and the tool buttons'.
#pragma once

namespace vantiq::app {

struct TEditMenuState {
    bool Crop = false, Trim = false, Effect = false;
    bool CheckAll = false, UncheckAll = false, ReverseCheck = false, Check = false, Uncheck = false;
};
// Every item needs rows and a selected row.
TEditMenuState EditMenuState(int rowCount, bool rowSelected);

struct TPopupMenuState {
    bool Add = true;
    bool Remove = false, Clear = false, Crop = false, Trim = false, Effect = false, Info = false,
         Start = false;
};
// "Add" always; every other item needs a selected row.
TPopupMenuState PopupMenuState(bool rowSelected);

struct TToolState {
    bool Add = true, Remove = false, Clear = false, Start = false;
};
// busy: files are being added or a batch runs (nothing that changes the list); otherwise Add
// always, Remove, Clear and Start with rows.
TToolState ToolState(int rowCount, bool busy);

} // namespace vantiq::app
