// Free option lines ("ExtOptions" of the option records): one option per line, name "=" value,
// without a leading dash. The five characters "<CRLF>" stand for a line break, so that a whole
// option list fits on one line of a settings file.
#pragma once

#include <string>
#include <vector>

namespace vantiq::engine {

struct TOptionLine {
    std::string Name;  // lower-cased
    std::string Value; // as written
    bool operator==(const TOptionLine&) const = default;
};

// Trims the text, normalises its line breaks to LF, replaces every "<CRLF>" by a line break,
// and splits each line at its first "=" (a line without "=" is a name with an empty value).
// Empty lines are dropped.
std::vector<TOptionLine> ParseOptionLines(const std::string& text);

} // namespace vantiq::engine
