/*
 * Turns the free option text of a record into name/value pairs in three passes: CR and CRLF become
 * LF, each "<CRLF>" marker becomes LF, then the text is split at LF into named lines.
 */
#include "engine/options/option_lines.h"

#include "platform/text.h"

namespace vantiq::engine {

using platform::LowerAscii;
using platform::TrimBlanks;

std::vector<TOptionLine> ParseOptionLines(const std::string& text) {
    // Line breaks of any convention to LF, then "<CRLF>" to LF.
    std::string normal;
    const std::string trimmed = TrimBlanks(text);
    normal.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        // A lone CR and a CRLF pair each give one LF, so "a\r\nb\rc" becomes three lines.
        if (c == '\r') {
            normal += '\n';
            if (i + 1 < trimmed.size() && trimmed[i + 1] == '\n')
                ++i;
        } else {
            normal += c;
        }
    }
    static const std::string kLineBreak = "<CRLF>";
    std::string joined;
    joined.reserve(normal.size());
    for (std::size_t i = 0; i < normal.size();) {
        // The marker is matched case-sensitively, so "<crlf>" stays as text.
        if (normal.compare(i, kLineBreak.size(), kLineBreak) == 0) {
            joined += '\n';
            i += kLineBreak.size();
        } else {
            joined += normal[i++];
        }
    }

    std::vector<TOptionLine> lines;
    std::size_t start = 0;
    // Using "<=" lets the piece after the last LF count; a trailing LF or an empty text yields an
    // empty piece, which the blank check drops.
    while (start <= joined.size()) {
        std::size_t end = joined.find('\n', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string line = joined.substr(start, end - start);
        start = end + 1;
        if (TrimBlanks(line).empty())
            continue;
        const std::size_t eq = line.find('=');
        TOptionLine option;
        if (eq == std::string::npos) {
            option.Name = LowerAscii(TrimBlanks(line));
        } else {
            option.Name = LowerAscii(TrimBlanks(line.substr(0, eq)));
            // The value is kept untrimmed: "vb = 800" gives name "vb" and value " 800".
            option.Value = line.substr(eq + 1);
        }
        lines.push_back(std::move(option));
    }
    return lines;
}

} // namespace vantiq::engine
