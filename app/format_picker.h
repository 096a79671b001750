// The format picker's logic without drawing: a drop-down list of the built-in formats in
// collapsible groups (one header row per group, entry rows below an expanded header), the
// field that shows the current format name, and the current format code and name.
//
// The main window's picker writes a chosen entry to "FormatName" and "FormatCode" at once;
// the settings window's picker only changes its own current code and name (its OK writes
// them). UI thread only.
#pragma once

#include "app/settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantiq::app {

// One per picker row.
struct TItemInfo {
    std::uint8_t IsEntry = 0; // 1 for a format entry
    std::uint8_t IsGroup = 0; // 1 for a group header
    std::string Text;         // not used
    std::uint8_t Collapsed = 0;
    std::int32_t Code = 0; // group number of a header, format code of an entry
};

struct TPickerRow {
    TItemInfo Info;
    std::string Text; // header text or entry name
};

enum class TPickerMode { MainWindow, SettingsWindow };

enum class TPressResult { None, Expanded, Collapsed, Chosen };

inline constexpr int kPickerRowHeight = 20;
inline constexpr int kMainPickerMaxHeight = 358;
inline constexpr int kSettingsPickerMaxHeight = 247;

class TFormatPicker {
public:
    TFormatPicker(TSettings& settings, TPickerMode mode = TPickerMode::MainWindow);

    // Main-window show, step 4: the current code ("FormatCode", default 1) and name
    // ("FormatName").
    void LoadCurrent();
    int CurrentCode() const { return m_currentCode; }
    const std::string& CurrentName() const { return m_currentName; }
    void SetCurrent(int code, const std::string& name);

    // Fills the list: one header per group, collapsed states from "lstformat" (default
    // collapsed), the entries of expanded groups; the list is hidden; the field shows
    // "FormatName" and the row with that (trimmed) text is selected, if any.
    void Fill();

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const TPickerRow& Row(int index) const { return m_rows.at(static_cast<size_t>(index)); }
    const std::vector<TPickerRow>& Rows() const { return m_rows; }

    const std::string& FieldText() const { return m_fieldText; }
    // Selected row or -1.
    int Selected() const { return m_selected; }
    // Hover: the row under the pointer becomes the selected one (-1 clears).
    void Select(int row);
    // The row whose text equals the trimmed name, or -1.
    int FindRow(const std::string& name) const;

    bool IsOpen() const { return m_open; }
    // A click on the field or its arrow button: closes an open list, else opens it. Opening
    // from the main window re-reads "FormatName" into the field (rereadField false for a click
    // on the field alone, which keeps its text) and selects the matching row; the settings
    // window selects the row of its current name.
    void Toggle(bool rereadField = true);
    void Open(bool rereadField = true);
    // A press elsewhere or the application losing the focus.
    void Close() { m_open = false; }

    // Height of the open list in pixels for the current rows.
    int ListHeight() const;

    // A mouse press on a row at x pixels from its left edge: a press within the first 20
    // pixels of a header toggles the group; a press on an entry chooses it.
    TPressResult Press(int row, int x);
    // A double click on a header toggles the group wherever it lands.
    TPressResult DoubleClick(int row);
    // Expands a collapsed group (inserting its entries below the header, at most 50) or
    // collapses an expanded one (deleting the entry rows directly below it).
    TPressResult ToggleGroup(int headerRow);
    // Chooses an entry row: the current code and name change, the field shows the name, the
    // list closes; the main window's picker also writes "FormatName" and "FormatCode".
    bool Choose(int row);

    // False when the last Choose could not write "FormatName" or "FormatCode" (the current
    // code and name changed all the same).
    bool LastChoiceStored() const { return m_choiceStored; }

    // Writes every header's collapsed state to "lstformat"; false when a write failed.
    bool SaveGroupStates();

private:
    void InsertEntries(size_t headerRow, int group, int maxNames);

    TSettings& m_settings;
    TPickerMode m_mode;
    std::vector<TPickerRow> m_rows;
    std::string m_fieldText;
    int m_selected = -1;
    bool m_open = false;
    int m_currentCode = kDefaultFormatCode;
    std::string m_currentName;
    bool m_choiceStored = true;
};

} // namespace vantiq::app
