/*
 * Helpers for text formatting, time texts and ASCII-only case and trimming. Format and FormatV
 * measure the output with a first vsnprintf pass, then write into a string of exactly that size.
 * DurationText and ClockText both build on Format. TrimWhiteSpace and TrimBlanks share one Trim
 * template and differ only in the predicate that decides which bytes to drop.
 */
#include "platform/text.h"

#include <cstdio>

namespace vantiq::platform {

namespace {

char LowerAsciiChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsWhiteSpace(char c) {
    // '\t' through '\r' is the byte range 9 to 13, which covers tab, line feed, vertical tab, form
    // feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r'); // \t \n \v \f \r
}

bool IsBlank(char c) {
    // The cast to unsigned char keeps UTF-8 bytes (0x80 and above) from reading as negative, so
    // they are not dropped.
    return static_cast<unsigned char>(c) <= ' ';
}

template <typename Predicate> std::string Trim(std::string_view text, Predicate drop) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && drop(text[begin]))
        ++begin;
    // The end > begin check keeps the two scans from crossing, so an all-blank text gives an empty
    // string.
    while (end > begin && drop(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

} // namespace

std::string FormatV(const char* format, va_list args) {
    va_list copy;
    // vsnprintf uses up a va_list, so the measuring pass works on a copy and the writing pass on
    // the original.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // When n is zero or negative (empty output or an encoding error), the result is an empty
    // string.
    if (n > 0) {
        // The extra byte holds the terminating NUL that vsnprintf writes; the next resize drops
        // it.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
    return out;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

std::string DurationText(std::int64_t us) {
    // Each field is cut from the total microseconds: 3723456789 gives 1 hour, 62 % 60 = 2 minutes,
    // 3723 % 60 = 3 seconds and 456 ms, which prints as "01:02:03.456".
    std::int64_t hours = us / 3600000000LL;
    std::int64_t minutes = us / 60000000LL % 60;
    std::int64_t seconds = us / 1000000 % 60;
    std::int64_t millis = us / 1000 % 1000;
    return Format("%.2lld:%.2d:%.2d.%.3d", static_cast<long long>(hours), static_cast<int>(minutes),
                  static_cast<int>(seconds), static_cast<int>(millis));
}

std::string ClockText(std::int64_t us) {
    if (us < 0)
        return "--:--:--.--";
    // Centiseconds: 3723456789 us gives 372345, which prints as "01:02:03.45".
    std::int64_t cs = us / 10000;
    return Format("%02lld:%02lld:%02lld.%02lld", static_cast<long long>(cs / 360000),
                  static_cast<long long>(cs / 6000 % 60), static_cast<long long>(cs / 100 % 60),
                  static_cast<long long>(cs % 100));
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        c = LowerAsciiChar(c);
    return text;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i]))
            return false;
    return true;
}

std::string TrimWhiteSpace(std::string_view text) {
    return Trim(text, IsWhiteSpace);
}

std::string TrimBlanks(std::string_view text) {
    return Trim(text, IsBlank);
}

} // namespace vantiq::platform
