// The shared text helpers: ASCII-only letter case, and the two ways of trimming.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace vantiq::platform;

namespace {

TEST(TextTest, LetterCaseIsAsciiOnlyWhateverTheLocale) {
    // A locale whose letter case differs from ASCII must not matter (when it is installed).
    const char* locale = std::setlocale(LC_ALL, "tr_TR.ISO-8859-9");
    EXPECT_EQ(LowerAscii("MPEG4 Video"), "mpeg4 video");
    EXPECT_EQ(LowerAscii("\xC3\x84Ä INDEX \xDD"), "\xC3\x84Ä index \xDD"); // other bytes kept
    EXPECT_TRUE(SameTextAscii("Format", "fORMAT"));
    EXPECT_TRUE(SameTextAscii("", ""));
    EXPECT_FALSE(SameTextAscii("Format", "Formats"));
    EXPECT_FALSE(SameTextAscii("a\xC3\x84", "a\xC3\xA4")); // no case beyond ASCII
    EXPECT_FALSE(SameTextAscii("I", "\xFD"));
    if (locale)
        std::setlocale(LC_ALL, "C");
}

TEST(TextTest, TrimsWhiteSpaceOrEveryBlank) {
    const struct {
        const char* text;
        const char* white; // TrimWhiteSpace
        const char* blank; // TrimBlanks
    } rows[] = {
        {"", "", ""},
        {" \t\r\n ", "", ""},
        {"  a b  ", "a b", "a b"},
        {"\v\fvalue\r\n", "value", "value"},
        {"\x01value\x1F", "\x01value\x1F", "value"}, // control characters: blanks only
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}, // UTF-8 space kept
    };
    for (const auto& r : rows) {
        EXPECT_EQ(TrimWhiteSpace(r.text), r.white) << r.text;
        EXPECT_EQ(TrimBlanks(r.text), r.blank) << r.text;
    }
}

TEST(TextTest, TimesReadInMillisecondsOrOnTheTerminalClock) {
    const struct {
        std::int64_t us;
        const char* duration; // DurationText
        const char* clock;    // ClockText
    } rows[] = {
        {0, "00:00:00.000", "00:00:00.00"},
        {3723456999, "01:02:03.456", "01:02:03.45"}, // cut, not rounded
        {100LL * 3600 * 1000000, "100:00:00.000", "100:00:00.00"},
        {9999, "00:00:00.009", "00:00:00.00"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(DurationText(r.us), r.duration) << r.us;
        EXPECT_EQ(ClockText(r.us), r.clock) << r.us;
    }
    EXPECT_EQ(ClockText(-1), "--:--:--.--");
}

} // namespace
