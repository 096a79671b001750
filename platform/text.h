// Text helpers shared by every layer. They work on bytes and change ASCII characters only, so
// UTF-8 text passes through unchanged, and none depends on the process locale (a locale's
// letter case would make "I" and "i" differ, as a Turkish one does).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantiq::platform {

// printf-style formatting into a std::string (no fixed buffer, no truncation).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// "hh:mm:ss.mmm" of a time in microseconds (hours, minutes, seconds, milliseconds, each cut
// rather than rounded; the hours take more digits when they need them). For reports and
// previews.
std::string DurationText(std::int64_t microseconds);

// "hh:mm:ss.cc" (hundredths of a second), or "--:--:--.--" for a negative (unknown) time. For
// the progress lines of the terminal.
std::string ClockText(std::int64_t microseconds);

// ASCII letters to lower case; every other byte as it is.
std::string LowerAscii(std::string text);

// Whether two texts are equal with ASCII letters compared without case.
bool SameTextAscii(std::string_view a, std::string_view b);

// Surrounding white space removed: space, tab, line feed, carriage return, vertical tab and
// form feed. For texts people write (INI files, settings values, names).
std::string TrimWhiteSpace(std::string_view text);

// Surrounding blanks removed: every byte up to the space, control characters included. For
// option lines and option values, where any control character counts as a blank.
std::string TrimBlanks(std::string_view text);

} // namespace vantiq::platform
