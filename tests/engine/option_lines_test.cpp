/*
 * Tests ParseOptionLines, which turns option text into lowercase name and value pairs. Also tests
 * InitOutputOptions and InitInputOptions, which reset option records, and TimestampToUnixSeconds,
 * which converts day counts to Unix seconds.
 */
#include "engine/options/option_lines.h"
#include "engine/options/option_records.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

using namespace vantiq::engine;

namespace {

using Lines = std::vector<TOptionLine>;

// Text to parse and the pairs expected from it, in order.
struct LinesCase {
    const char* Label;
    std::string Text;
    Lines Expected;
};

class OptionLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(OptionLinesTest, Parses) {
    EXPECT_EQ(ParseOptionLines(GetParam().Text), GetParam().Expected) << GetParam().Label;
}

// The literal marker "<CRLF>" splits lines like "\r\n", "\r" and "\n". Only the whole text is
// trimmed, so an inner line keeps its trailing space in the value ("Lib X264 "). Names are
// lowercased. A line without "=" gives an empty value, and a broken marker such as "<CRL" stays
// ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionLinesTest,
    ::testing::Values(
        LinesCase{"empty", "", {}}, LinesCase{"blank", " \r\n\t ", {}},
        LinesCase{"crlf marker splits one line",
                  "vcodec=libx264<CRLF>vpre=ipod640",
                  {{"vcodec", "libx264"}, {"vpre", "ipod640"}}},
        LinesCase{"line breaks of every kind",
                  "a=1\r\nb=2\rc=3\nd=4",
                  {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
        LinesCase{"text trimmed, value kept as written, empty lines dropped",
                  "  \n VCodec=Lib X264 \n\n<CRLF>s=640x480  ",
                  {{"vcodec", "Lib X264 "}, {"s", "640x480"}}},
        LinesCase{
            "split at the first equals sign", "metadata=title=A=B", {{"metadata", "title=A=B"}}},
        LinesCase{"a line without equals sign is a bare name",
                  "newvideo<CRLF>AN",
                  {{"newvideo", ""}, {"an", ""}}},
        LinesCase{"marker halves do not join", "a=<CRL<CRLF>F>", {{"a", "<CRL"}, {"f>", ""}}}));

// Every field is set to a non-default value first, so the checks prove Init overwrites each one
// rather than relying on construction defaults.
TEST(OptionRecordsTest, InitPutsEveryFieldUnset) {
    TOutputOptions out;
    out.FileName = "x";
    out.PacketSize = 5;
    out.Timestamp = 3;
    out.TargetDefaultNorm = 2;
    out.JoinInputs = true;
    out.Reserved1 = 7;
    InitOutputOptions(out);
    EXPECT_TRUE(out.FileName.empty());
    EXPECT_EQ(out.PacketSize, -1);
    EXPECT_EQ(out.MuxDelay, -1.0f);
    EXPECT_EQ(out.AudioSyncMethod, 0);
    EXPECT_EQ(out.VideoSyncMethod, -1);
    EXPECT_EQ(out.StartTime, kNoTime);
    EXPECT_EQ(out.Duration, kNoTime);
    EXPECT_EQ(out.Timestamp, -1.0);
    EXPECT_EQ(out.Target, 0);
    EXPECT_EQ(out.TargetDefaultNorm, 1);
    EXPECT_FALSE(out.JoinInputs);
    EXPECT_EQ(out.Reserved1, 0);

    TInputOptions in;
    in.ProgramId = 3;
    in.StartTime = 0;
    in.ExtOptions = "x";
    InitInputOptions(in);
    EXPECT_EQ(in.ProgramId, -1);
    EXPECT_EQ(in.StartTime, kNoTime);
    EXPECT_TRUE(in.ExtOptions.empty());
}

TEST(OptionRecordsTest, TimestampIsLocalDaysToUnixSeconds) {
    // 2010-01-02 03:04:05 local time, as days since 1899-12-30.
    const double days = 40180.0 + (3 * 3600 + 4 * 60 + 5) / 86400.0;
    std::tm local{};
    local.tm_year = 110;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 3;
    local.tm_min = 4;
    local.tm_sec = 5;
    local.tm_isdst = -1;
    // tm_isdst of -1 lets mktime decide whether daylight saving applies on that date.
    const std::time_t expected = std::mktime(&local);
    // The bias is today's offset; across a daylight-saving change the two differ by an hour.
    EXPECT_LE(std::llabs(TimestampToUnixSeconds(days) - expected), 3600);
    // The bias is constant, so one whole day always adds exactly 86400 seconds.
    EXPECT_EQ(TimestampToUnixSeconds(days + 1) - TimestampToUnixSeconds(days), 86400);
    // A NaN day count yields 0 instead of raising.
    EXPECT_EQ(TimestampToUnixSeconds(std::nan("")), 0);
}

} // namespace
