// The built-in list of output formats shown by the format picker. Codes are
// group x 100 + position in the group; everything else about a format lives in section
// "formatInfo" + code of the catalogue file.
#pragma once

#include <string>
#include <vector>

namespace vantiq::app {

// The name table has room for 51 groups of 51 names.
inline constexpr int kMaxGroups = 51;
inline constexpr int kMaxNamesPerGroup = 51;
// A group expanded when the picker is filled shows at most this many names ...
inline constexpr int kMaxNamesAtFill = 31;
// ... and one expanded by the user at most this many.
inline constexpr int kMaxNamesExpanded = 50;

struct TFormatEntry {
    int Code;
    std::string Name;
};

struct TFormatGroup {
    int Number;
    std::string Header;
    std::vector<TFormatEntry> Entries; // in position order; code = Number x 100 + position
};

// Groups 0, 1, 2 in order.
const std::vector<TFormatGroup>& FormatGroups();
// The entry with that code, or null.
const TFormatEntry* FindFormat(int code);
// Every code of the list in picker order.
std::vector<int> FormatCodes();

} // namespace vantiq::app
