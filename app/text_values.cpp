/*
 * Checks settings text: ParseInt32 and ParseNumber run std::from_chars over the whole string and
 * store a value only on full success, the Is* forms drop that value, and the blank and keyword
 * tests compare the text after platform::TrimWhiteSpace.
 */
#include "app/text_values.h"
#include "platform/text.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace vantiq::app {

bool ParseInt32(const std::string& text, std::int32_t& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars takes no leading '+', so one is skipped here; "+42" gives 42.
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end || (*begin == '-' && begin + 1 == end))
        return false;
    std::int32_t v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    // A value out of range, such as "2147483648", fails through ec, and trailing text, such as "12
    // ", fails through ptr; value stays untouched either way.
    if (ec != std::errc() || ptr != end)
        return false;
    value = v;
    return true;
}

bool IsIntegerText(const std::string& text) {
    std::int32_t v = 0;
    return ParseInt32(text, v);
}

bool ParseNumber(const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    // Only digits, one point, a sign and an exponent: no "inf", "nan" or hexadecimal.
    for (const char* p = begin; p != end; ++p) {
        char c = *p;
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' &&
            c != 'e' && c != 'E')
            return false;
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
    // Parsing stops at a second point, so "1.2.3" fails on ptr, while "1e5" passes as 100000.
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool IsNumberText(const std::string& text) {
    double v = 0;
    return ParseNumber(text, v);
}

bool IsBlank(const std::string& text) {
    return platform::TrimWhiteSpace(text).empty();
}

bool IsAsSource(const std::string& text) {
    return platform::SameTextAscii(platform::TrimWhiteSpace(text), kAsSource);
}

} // namespace vantiq::app
