/*
 * Keeps the format picker's rows, selection, open state and current format. Fill builds header
 * rows from FormatGroups, with collapsed states read from the settings, and inserts the entries of
 * expanded groups through InsertEntries. ToggleGroup later inserts or erases entry rows and shifts
 * m_selected so it keeps pointing at the same row. Choose sets the current code and name from a
 * row and, in the main window, also writes them to the settings.
 */
#include "app/format_picker.h"

#include "app/format_list.h"
#include "app/text_values.h"
#include "platform/text.h"

#include <algorithm>

namespace vantiq::app {

namespace {

const TFormatGroup* FindGroup(int number) {
    for (const auto& group : FormatGroups())
        if (group.Number == number)
            return &group;
    return nullptr;
}

} // namespace

TFormatPicker::TFormatPicker(TSettings& settings, TPickerMode mode)
    : m_settings(settings), m_mode(mode), m_currentName(DefaultFormatName()) {}

void TFormatPicker::LoadCurrent() {
    m_currentCode = m_settings.FormatCode();
    m_currentName = m_settings.FormatName();
}

void TFormatPicker::SetCurrent(int code, const std::string& name) {
    m_currentCode = code;
    m_currentName = name;
}

// Entries with an empty name count toward maxNames but get no row; the rest go directly below the
// header.
void TFormatPicker::InsertEntries(size_t headerRow, int group, int maxNames) {
    const TFormatGroup* g = FindGroup(group);
    if (!g)
        return;
    std::vector<TPickerRow> entries;
    int taken = 0;
    for (const auto& entry : g->Entries) {
        if (taken >= maxNames || taken >= kMaxNamesPerGroup)
            break;
        ++taken;
        if (entry.Name.empty())
            continue;
        TPickerRow row;
        row.Info.IsEntry = 1;
        row.Info.IsGroup = 0;
        row.Info.Code = entry.Code;
        row.Text = entry.Name;
        entries.push_back(std::move(row));
    }
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(headerRow + 1), entries.begin(),
                  entries.end());
    // A selection below the header moves down by the inserted count: a selected row 4 with three
    // entries inserted below header 1 becomes 7. The header itself keeps its index.
    if (m_selected > static_cast<int>(headerRow))
        m_selected += static_cast<int>(entries.size());
}

void TFormatPicker::Fill() {
    m_rows.clear();
    m_selected = -1;
    m_open = false;
    for (const auto& group : FormatGroups()) {
        // Group numbers from kMaxGroups up end the fill.
        if (group.Number >= kMaxGroups)
            break;
        TPickerRow header;
        header.Info.IsEntry = 0;
        header.Info.IsGroup = 1;
        header.Info.Code = group.Number;
        header.Info.Collapsed = m_settings.GroupCollapsed(group.Number) ? 1 : 0;
        header.Text = group.Header;
        m_rows.push_back(header);
        if (!header.Info.Collapsed)
            InsertEntries(m_rows.size() - 1, group.Number, kMaxNamesAtFill);
    }
    m_fieldText = m_settings.FormatName();
    // Looked up only after every row exists, so the index matches the final list.
    m_selected = FindRow(m_fieldText);
}

void TFormatPicker::Select(int row) {
    m_selected = row >= 0 && row < RowCount() ? row : -1;
}

int TFormatPicker::FindRow(const std::string& name) const {
    // Header rows are compared too, so a name equal to a group header selects that header.
    const std::string wanted = platform::TrimWhiteSpace(name);
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Text == wanted)
            return static_cast<int>(i);
    return -1;
}

void TFormatPicker::Toggle(bool rereadField) {
    if (m_open)
        Close();
    else
        Open(rereadField);
}

void TFormatPicker::Open(bool rereadField) {
    if (m_mode == TPickerMode::MainWindow) {
        if (rereadField)
            m_fieldText = m_settings.FormatName();
        m_selected = FindRow(m_fieldText);
    } else {
        m_selected = FindRow(m_currentName);
    }
    m_open = true;
}

int TFormatPicker::ListHeight() const {
    const int rows = RowCount() * kPickerRowHeight;
    if (m_mode == TPickerMode::MainWindow)
        return std::min(rows + kPickerRowHeight, kMainPickerMaxHeight);
    // Settings window: thirteen rows give 260, above 247, so 247; twelve give 240 + 20 = 260.
    return rows <= kSettingsPickerMaxHeight ? rows + kPickerRowHeight : kSettingsPickerMaxHeight;
}

TPressResult TFormatPicker::Press(int row, int x) {
    if (row < 0 || row >= RowCount())
        return TPressResult::None;
    const TItemInfo& info = m_rows[static_cast<size_t>(row)].Info;
    if (info.IsGroup)
        return x >= 0 && x < kPickerRowHeight ? ToggleGroup(row) : TPressResult::None;
    return Choose(row) ? TPressResult::Chosen : TPressResult::None;
}

TPressResult TFormatPicker::DoubleClick(int row) {
    if (row < 0 || row >= RowCount() || !m_rows[static_cast<size_t>(row)].Info.IsGroup)
        return TPressResult::None;
    return ToggleGroup(row);
}

TPressResult TFormatPicker::ToggleGroup(int headerRow) {
    if (headerRow < 0 || headerRow >= RowCount())
        return TPressResult::None;
    const size_t at = static_cast<size_t>(headerRow);
    TItemInfo& info = m_rows[at].Info;
    if (!info.IsGroup)
        return TPressResult::None;
    if (info.Collapsed) {
        info.Collapsed = 0;
        InsertEntries(at, info.Code, kMaxNamesExpanded);
        return TPressResult::Expanded;
    }
    info.Collapsed = 1;
    size_t end = at + 1;
    // The group's entries are the run of entry rows right below the header, ending at the next
    // header or the list's end.
    while (end < m_rows.size() && m_rows[end].Info.IsEntry)
        ++end;
    const int removed = static_cast<int>(end - at - 1);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(at + 1),
                 m_rows.begin() + static_cast<std::ptrdiff_t>(end));
    // With header 1 and entries 2 to 4 removed, a selection at 6 becomes 3 and one at 3 moves to
    // the header.
    if (m_selected > headerRow + removed)
        m_selected -= removed;
    else if (m_selected > headerRow)
        m_selected = headerRow;
    return TPressResult::Collapsed;
}

bool TFormatPicker::Choose(int row) {
    if (row < 0 || row >= RowCount() || !m_rows[static_cast<size_t>(row)].Info.IsEntry)
        return false;
    const TPickerRow& chosen = m_rows[static_cast<size_t>(row)];
    // Starts true, so the settings window's picker always reports the choice stored. In the main
    // window both writes run before their results are combined, so a failed name write does not
    // skip the code write.
    m_choiceStored = true;
    if (m_mode == TPickerMode::MainWindow) {
        bool name = m_settings.SetFormatName(chosen.Text);
        bool code = m_settings.SetFormatCode(chosen.Info.Code);
        m_choiceStored = name && code;
    }
    m_currentCode = chosen.Info.Code;
    m_currentName = chosen.Text;
    m_fieldText = chosen.Text;
    m_selected = row;
    m_open = false;
    return true;
}

bool TFormatPicker::SaveGroupStates() {
    bool ok = true;
    for (const auto& row : m_rows)
        if (row.Info.IsGroup)
            ok = m_settings.SetGroupCollapsed(row.Info.Code, row.Info.Collapsed != 0) && ok;
    return ok;
}

} // namespace vantiq::app
