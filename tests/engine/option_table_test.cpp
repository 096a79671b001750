/*
 * Tests the option table: its fixed list of names, which names take a value, and the number
 * conversions with their error texts. They also check every rejection message and the effect of
 * each option on TOptionState, the job and the logger. Each change goes through the fixture's Set,
 * and errors are caught as text with ErrorOf. Some tests depend on the order of earlier Set calls,
 * as crops do.
 */
#include "engine/av/ffmpeg_exception.h"
#include "engine/options/generic_options.h"
#include "engine/options/option_table.h"
#include "tests/engine/option_test_helpers.h"

#include <set>

using namespace vantiq::engine;
using vantiq::test::ErrorOf;
using vantiq::test::OptionTest;

namespace {

// Building a std::set drops duplicates, so equal sizes show that each name appears once.
TEST(OptionTableNamesTest, HoldsTheHundredAndFourteenNamesOnce) {
    const auto& names = OptionTableNames();
    EXPECT_EQ(names.size(), 114u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names.front(), "L");
    EXPECT_EQ(names.back(), "fpre");
}

// Names outside the table, including "" and library options such as "crf", count as taking a
// value.
TEST(OptionTableNamesTest, SwitchesAreMarkedInTheirRows) {
    // The options that stand alone on a command line (their value is 1); every other name of
    // the table, and any name outside it (a library option), takes a value.
    const std::set<std::string> switches = {
        "L",        "h",        "version",    "formats", "codecs", "bsfs",   "protocols",
        "filters",  "y",        "benchmark",  "dump",    "hex",    "re",     "loop_input",
        "shortest", "intra",    "vn",         "an",      "sn",     "sameq",  "deinterlace",
        "psnr",     "qphist",   "force_fps",  "isync",   "copyts", "xerror", "vstats",
        "newvideo", "newaudio", "newsubtitle"};
    for (const std::string& name : OptionTableNames())
        EXPECT_EQ(OptionTakesValue(name), switches.count(name) == 0) << name;
    EXPECT_TRUE(OptionTakesValue("crf"));
    EXPECT_TRUE(OptionTakesValue("join"));
    EXPECT_TRUE(OptionTakesValue(""));
}

// Leading "+" and surrounding spaces are accepted. Trailing text, the empty string, a value beyond
// 32 bits, hex, a comma decimal and "nan" are rejected. Each rejection raises EConvertError with
// the quoted input.
TEST(NumberConversionTest, ParsesDecimalOrRaisesThePlatformText) {
    EXPECT_EQ(StrToInt(" -42 "), -42);
    EXPECT_EQ(StrToInt("+7"), 7);
    EXPECT_EQ(StrToInt64("9000000000"), 9000000000LL);
    EXPECT_DOUBLE_EQ(StrToFloat("0.44"), 0.44);
    EXPECT_DOUBLE_EQ(StrToFloat("1e3"), 1000.0);
    EXPECT_EQ(ErrorOf([] { StrToInt("12a"); }), "'12a' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { StrToInt(""); }), "'' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { StrToInt("3000000000"); }), "'3000000000' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { StrToInt("0x10"); }), "'0x10' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { StrToFloat("1,5"); }), "'1,5' is not a valid floating point value");
    EXPECT_EQ(ErrorOf([] { StrToFloat("nan"); }), "'nan' is not a valid floating point value");
    EXPECT_THROW(StrToInt("x"), EConvertError);
}

// --- every rejection of the table, with its text ------------------------------------------

struct RejectCase {
    // The option name and the value to pass it.
    const char* Name;
    const char* Value;
    // The exact text the raised error must carry.
    const char* Message;
};

class OptionRejectTest : public OptionTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(OptionRejectTest, RaisesTheFixedText) {
    // Crop limits are checked against the current frame size, so a 320x240 frame is set before
    // every case.
    state.FrameWidth = 320; // as after opening a 320x240 input
    state.FrameHeight = 240;
    const RejectCase& c = GetParam();
    EXPECT_EQ(ErrorOf([&] { Set(c.Name, c.Value); }), c.Message) << c.Name << "=" << c.Value;
}

const char* const kVertical = "Vertical crop dimensions are outside the range of the original "
                              "image.\nRemember to crop first and scale second.";
const char* const kHorizontal = "Horizontal crop dimensions are outside the range of the "
                                "original image.\nRemember to crop first and scale second.";

// Both 20 and -1 are out of range for itsscale and streamid. A crop equal to the frame height or
// width is already too large. The qscale bounds exclude 0 and 255.5. With "=x", the name before
// "=" is empty, so the message ends after "filter ".
INSTANTIATE_TEST_SUITE_P(
    Table, OptionRejectTest,
    ::testing::Values(
        RejectCase{"threads", "2", "TODO: option - threads"},
        RejectCase{"padtop", "8", "Please use vfilters=pad"},
        RejectCase{"padbottom", "8", "Please use vfilters=pad"},
        RejectCase{"padleft", "8", "Please use vfilters=pad"},
        RejectCase{"padright", "8", "Please use vfilters=pad"},
        RejectCase{"padcolor", "000000", "Please use vfilters=pad"},
        RejectCase{"loglevel", "loud", "Invalid loglevel \"loud\""},
        RejectCase{"t", "soon",
                   "Invalid duration speci"
                   "fication for t: soon"},
        RejectCase{"ss", "1:xx",
                   "Invalid duration speci"
                   "fication for ss: 1:xx"},
        RejectCase{"itsoffset", "x",
                   "Invalid duration speci"
                   "fication for itsoffset: x"},
        RejectCase{"timestamp", "yesterday",
                   "Invalid date speci"
                   "fication for timestamp: yesterday"},
        RejectCase{"itsscale", "20:1.5", "stream index over MAX_STREAMS(20)"},
        RejectCase{"itsscale", "-1:1.5", "stream index over MAX_STREAMS(20)"},
        RejectCase{"itsscale", "1:fast", "'fast' is not a valid floating point value"},
        RejectCase{"fs", "1MB", "'1MB' is not a valid integer value"},
        RejectCase{"metadata", "title", "Missing ="},
        RejectCase{"vframes", "all", "'all' is not a valid integer value"},
        RejectCase{"vsync", "auto", "'auto' is not a valid integer value"},
        RejectCase{"aq", "high", "'high' is not a valid floating point value"},
        RejectCase{"target", "vhs", "Unknown target type"},
        RejectCase{"target", "pal-laserdisc", "Unknown target type"},
        RejectCase{"b", "fast", "Invalid value \"fast\" for option \"b\""},
        RejectCase{"r", "fast", "Incorrect frame rate"},
        RejectCase{"r", "-25", "Incorrect frame rate"},
        RejectCase{"s", "big", "Incorrect frame size"},
        RejectCase{"s", "0x240", "Incorrect frame size"},
        RejectCase{"aspect", "0",
                   "Incorrect aspect ratio speci"
                   "fication."},
        RejectCase{"aspect", "4:0",
                   "Incorrect aspect ratio speci"
                   "fication."},
        RejectCase{"aspect", "-4:3",
                   "Incorrect aspect ratio speci"
                   "fication."},
        RejectCase{"aspect", "wide",
                   "Incorrect aspect ratio speci"
                   "fication."},
        RejectCase{"pix_fmt", "rgb999", "Unknown pixel format requested: rgb999"},
        RejectCase{"sample_fmt", "s99", "Unknown sample format requested: s99"},
        RejectCase{"croptop", "240", kVertical}, RejectCase{"cropbottom", "300", kVertical},
        RejectCase{"cropleft", "320", kHorizontal}, RejectCase{"cropright", "400", kHorizontal},
        RejectCase{"croptop", "ten", "'ten' is not a valid integer value"},
        RejectCase{"qscale", "0", "qscale must be > 0.0 and <= 255"},
        RejectCase{"qscale", "255.5", "qscale must be > 0.0 and <= 255"},
        RejectCase{"pass", "3", "pass number can be only 1 or 2"},
        RejectCase{"pass", "0", "pass number can be only 1 or 2"},
        RejectCase{"vhook", "/usr/lib/vhook/drawtext.so -f font.ttf",
                   "Failed to add video hook function: /usr/lib/vhook/drawtext.so -f font.ttf"},
        RejectCase{"intra_matrix", "8,16", "Syntax error in matrix \"8,16\" at coeff 1"},
        RejectCase{"inter_matrix", "0", "Syntax error in matrix \"0\" at coeff 0"},
        RejectCase{"vtag", "XVI", "video tag parameter must be 4 chars"},
        RejectCase{"atag", "mp4a1", "audio tag parameter must be 4 chars"},
        RejectCase{"stag", "", "subtitle tag parameter must be 4 chars"},
        RejectCase{"streamid", "3",
                   "Invalid value \"3\" for option \"streamid\", required syntax is "
                   "\"index:value\""},
        RejectCase{"streamid", "20:1",
                   "Invalid value \"20:1\" for option \"streamid\", required syntax is "
                   "\"index:value\""},
        RejectCase{"ar", "44.1k", "'44.1k' is not a valid integer value"},
        RejectCase{"absf", "no_such_filter", "Unknown bitstream filter no_such_filter"},
        RejectCase{"vbsf", "=x", "Unknown bitstream filter "},
        RejectCase{"fpre", "/nonexistent/x.ffpreset",
                   "Preset \"/nonexistent/x.ffpreset\" not found"},
        RejectCase{"g", "often", "Invalid value \"often\" for option \"g\""}));

// A 64-coefficient matrix whose coefficient i is i + 1, optionally with a bad entry.
std::string Matrix(int badIndex = -1, const char* bad = "") {
    // Builds 64 comma-separated values with no trailing comma. Matrix(10, "300") gives
    // "1,2,...,10,300,12,...,64", with entry 10 replaced.
    std::string text;
    for (int i = 0; i < 64; ++i) {
        if (i)
            text += ",";
        text += i == badIndex ? std::string(bad) : std::to_string(i + 1);
    }
    return text;
}

// A trailing comma after the 64th value is accepted. A value of 300 and an empty last entry are
// each reported with their zero-based index.
TEST_F(OptionTest, MatrixTakesSixtyFourCoefficientsWithoutTrailingComma) {
    Set("intra_matrix", Matrix());
    ASSERT_EQ(state.IntraMatrix.size(), 64u);
    EXPECT_EQ(state.IntraMatrix[0], 1);
    EXPECT_EQ(state.IntraMatrix[63], 64);
    Set("inter_matrix", Matrix() + ",");
    EXPECT_EQ(state.InterMatrix, state.IntraMatrix);
    EXPECT_EQ(ErrorOf([&] { Set("inter_matrix", Matrix(10, "300")); }),
              "Syntax error in matrix \"" + Matrix(10, "300") + "\" at coeff 10");
    EXPECT_EQ(ErrorOf([&] { Set("inter_matrix", Matrix(63, "")); }),
              "Syntax error in matrix \"" + Matrix(63, "") + "\" at coeff 63");
}

// --- one strong case per behaviour --------------------------------------------------------

TEST_F(OptionTest, DoNothingOptionsOnlyLog) {
    // Each of these only logs an info line with its name. "timelimit" logs a warning instead, and
    // none of them records a generic option.
    for (const char* name : {"L", "h", "version", "formats", "codecs", "bsfs", "protocols",
                             "filters", "i", "y", "benchmark"}) {
        Set(name, "x");
        EXPECT_TRUE(log.Has(llInfo, std::string("Do nothing: option - ") + name)) << name;
    }
    Set("timelimit", "10");
    EXPECT_TRUE(log.Has(llWarning, "Warning: -timelimit not implemented on Windows"));
    EXPECT_TRUE(state.GenericOptions.empty());
}

// Unknown names, an empty name and an empty value raise nothing, record nothing and make no calls
// on the job.
TEST_F(OptionTest, UnknownNameIsNeverAnError) {
    Set("no_such_option", "1");
    Set("", "1");
    Set("g", "");
    EXPECT_TRUE(state.GenericOptions.empty());
    EXPECT_TRUE(job.Calls.empty());
}

// "pgmyuv" is turned into "image2" with the ImagePgmyuv flag set, and an info line is logged.
TEST_F(OptionTest, FormatAndPgmyuv) {
    Set("f", "mp4");
    EXPECT_EQ(state.FileFormat, "mp4");
    EXPECT_FALSE(state.ImagePgmyuv);
    Set("f", "pgmyuv");
    EXPECT_EQ(state.FileFormat, "image2");
    EXPECT_TRUE(state.ImagePgmyuv);
    EXPECT_TRUE(log.Has(llInfo, "pgmyuv format is deprecated, use image2"));
}

// ".", ":" and "," all separate the numbers of a map. When only one pair is given, it is repeated
// as the second pair, so "0.1" gives {0, 1, 0, 1}.
TEST_F(OptionTest, StreamAndMetadataMaps) {
    Set("map", "0.1");
    Set("map", "1.2:0.0");
    Set("map", "2:3,4:5");
    Set("map_meta_data", "1:0");
    EXPECT_EQ(state.StreamMaps,
              (std::vector<TStreamMap>{{0, 1, 0, 1}, {1, 2, 0, 0}, {2, 3, 4, 5}}));
    EXPECT_EQ(state.MetaDataMaps, (std::vector<TMetaDataMap>{{1, 0}}));
}

// Durations are stored in microseconds: "1:30" is 90 s, so 90000000, and "2.5" is 2500000. The
// timestamp becomes Unix seconds, and itsscale fills only its own index.
TEST_F(OptionTest, TimeValuesAndScale) {
    Set("t", "1:30");
    Set("ss", "2.5");
    Set("itsoffset", "-1");
    Set("timestamp", "2010-01-02T03:04:05Z");
    Set("itsscale", "3:0.5");
    EXPECT_EQ(state.RecordingTime, 90000000);
    EXPECT_EQ(state.StartTime, 2500000);
    EXPECT_EQ(state.InputTsOffset, -1000000);
    EXPECT_EQ(state.RecordingTimestamp, 1262401445);
    EXPECT_EQ(state.InputTsScale[3], 0.5);
    EXPECT_EQ(state.InputTsScale[2], 0.0);
}

// "fs" takes a 64-bit value. A repeated metadata key replaces its value but keeps its first
// position, and the value is split at the first "=" only.
TEST_F(OptionTest, SizeLimitFramesAndMetadata) {
    Set("fs", "5000000000");
    Set("vframes", "100");
    Set("aframes", "7");
    Set("dframes", "0");
    Set("metadata", "title=First");
    Set("metadata", "album=A=B");
    Set("metadata", "title=Second");
    EXPECT_EQ(state.LimitFileSize, 5000000000LL);
    EXPECT_EQ(state.MaxVideoFrames, 100);
    EXPECT_EQ(state.MaxAudioFrames, 7);
    EXPECT_EQ(state.MaxDataFrames, 0);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(state.Metadata, (Pairs{{"title", "Second"}, {"album", "A=B"}}));
}

// Each field is cleared before every Set, so a true result comes from that call. Any value but
// exactly "0" turns a switch on, including "", "false" and "00". copyts and xerror stay on even
// with "0".
TEST_F(OptionTest, SwitchesAreFalseExactlyOnZero) {
    const std::pair<const char*, bool TOptionState::*> switches[] = {
        {"dump", &TOptionState::DoPktDump},
        {"hex", &TOptionState::DoHexDump},
        {"re", &TOptionState::RateEmu},
        {"loop_input", &TOptionState::LoopInput},
        {"shortest", &TOptionState::Shortest},
        {"intra", &TOptionState::IntraOnly},
        {"vn", &TOptionState::VideoDisable},
        {"an", &TOptionState::AudioDisable},
        {"sn", &TOptionState::SubtitleDisable},
        {"sameq", &TOptionState::SameQuant},
        {"deinterlace", &TOptionState::DoDeinterlace},
        {"psnr", &TOptionState::DoPsnr},
        {"qphist", &TOptionState::QpHist},
        {"force_fps", &TOptionState::ForceFps},
        {"isync", &TOptionState::InputSync},
    };
    for (const auto& [name, field] : switches) {
        for (const char* value : {"1", "", "false", "00"}) {
            state.*field = false;
            Set(name, value);
            EXPECT_TRUE(state.*field) << name << "=" << value;
        }
        Set(name, "0");
        EXPECT_FALSE(state.*field) << name;
    }
    Set("copyts", "0");
    Set("xerror", "0");
    EXPECT_TRUE(state.CopyTs);
    EXPECT_TRUE(state.ExitOnError);
}

// Each integer option gets its own value, 11, 12 and so on, so an option written to the wrong
// field would show. The value 2.25 is exact in binary, which makes EXPECT_EQ safe for the floats.
TEST_F(OptionTest, IntegerAndFloatingSettings) {
    const std::pair<const char*, int TOptionState::*> integers[] = {
        {"loop_output", &TOptionState::LoopOutput},
        {"vsync", &TOptionState::VideoSyncMethod},
        {"async", &TOptionState::AudioSyncMethod},
        {"vglobal", &TOptionState::VideoGlobalHeader},
        {"programid", &TOptionState::ProgramId},
        {"copyinkf", &TOptionState::CopyInitialNonKeyframes},
        {"vdt", &TOptionState::VideoDiscard},
        {"top", &TOptionState::TopFieldFirst},
        {"dc", &TOptionState::IntraDcPrecision},
        {"vol", &TOptionState::AudioVolume},
        {"vc", &TOptionState::VideoChannel},
        {"me_threshold", &TOptionState::MeThreshold},
        {"v", &TOptionState::Verbose},
    };
    int value = 11;
    for (const auto& [name, field] : integers) {
        Set(name, std::to_string(value));
        EXPECT_EQ(state.*field, value) << name;
        ++value;
    }
    const std::pair<const char*, double TOptionState::*> floats[] = {
        {"adrift_threshold", &TOptionState::AudioDriftThreshold},
        {"dts_delta_threshold", &TOptionState::DtsDeltaThreshold},
        {"aq", &TOptionState::AudioQScale},
        {"muxdelay", &TOptionState::MuxMaxDelay},
        {"muxpreload", &TOptionState::MuxPreload},
    };
    for (const auto& [name, field] : floats) {
        Set(name, "2.25");
        EXPECT_EQ(state.*field, 2.25) << name;
    }
}

// Setting "b" fills the template value for both video and audio, and "ab" fills only the audio
// one. A low value logs the warning, while 500000 and a "vb" of 2000000 do not. Reset and Clear
// run between parts so that earlier warnings and values do not carry over.
TEST_F(OptionTest, LowBitrateWarns) {
    const std::string warning = "WARNING: The bitrate parameter is set too low. It takes bits/s "
                                "as argument, not kbits/s";
    Set("b", "500000");
    EXPECT_FALSE(log.Has(llWarning, warning));
    Set("b", "500");
    EXPECT_TRUE(log.Has(llWarning, warning));
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_VIDEO, "b"), "500");
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_AUDIO, "b"), "500");

    state.Reset();
    log.Clear();
    Set("ab", "128");
    EXPECT_TRUE(log.Has(llWarning, warning));
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_AUDIO, "b"), "128");
    log.Clear();
    Set("vb", "2000000"); // the audio value is not the video's business
    EXPECT_FALSE(log.Has(llWarning, warning));
}

// Frame rate and size accept names ("ntsc" gives 30000/1001, "vga" gives 640x480) as well as
// numbers. Aspect ratio accepts "w:h" or a decimal. "list" only logs the pixel formats and keeps
// the previous choice.
TEST_F(OptionTest, PictureGeometry) {
    Set("r", "ntsc");
    EXPECT_EQ(state.FrameRate.num, 30000);
    EXPECT_EQ(state.FrameRate.den, 1001);
    Set("r", "12.5");
    EXPECT_EQ(av_q2d(state.FrameRate), 12.5);
    Set("s", "vga");
    EXPECT_EQ(state.FrameWidth, 640);
    EXPECT_EQ(state.FrameHeight, 480);
    Set("s", "352x288");
    EXPECT_EQ(state.FrameWidth, 352);
    Set("aspect", "16:9");
    EXPECT_DOUBLE_EQ(state.FrameAspectRatio, 16.0 / 9.0);
    Set("aspect", "1.5");
    EXPECT_DOUBLE_EQ(state.FrameAspectRatio, 1.5);
    Set("pix_fmt", "yuv422p");
    EXPECT_EQ(state.FramePixFmt, AV_PIX_FMT_YUV422P);
    Set("sample_fmt", "s16");
    EXPECT_EQ(state.AudioSampleFmt, AV_SAMPLE_FMT_S16);
    Set("pix_fmt", "list");
    EXPECT_TRUE(log.Has(llInfo, "yuv420p"));
    EXPECT_EQ(state.FramePixFmt, AV_PIX_FMT_YUV422P);
}

// Zero and negative crops are ignored. The others subtract from the current frame: 240-10-20 = 210
// and 320-30-40 = 250. So croptop 210 is now too large, and 209 leaves a height of 1.
TEST_F(OptionTest, CropsReduceTheFrameAndWarn) {
    state.FrameWidth = 320;
    state.FrameHeight = 240;
    Set("croptop", "0"); // ignored
    Set("cropleft", "-4");
    EXPECT_EQ(state.FrameHeight, 240);
    Set("croptop", "10");
    Set("cropbottom", "20");
    Set("cropleft", "30");
    Set("cropright", "40");
    EXPECT_EQ(state.FrameTopBand, 10);
    EXPECT_EQ(state.FrameBottomBand, 20);
    EXPECT_EQ(state.FrameLeftBand, 30);
    EXPECT_EQ(state.FrameRightBand, 40);
    EXPECT_EQ(state.FrameHeight, 210);
    EXPECT_EQ(state.FrameWidth, 250);
    EXPECT_TRUE(log.Has(llWarning, "CropBottom is deprecated in favor of the crop avfilter"));
    EXPECT_TRUE(log.Has(llWarning, "CropRight is deprecated in favor of the crop avfilter"));
    // The limit is the frame left after the earlier crops.
    EXPECT_FALSE(ErrorOf([&] { Set("croptop", "210"); }).empty());
    Set("croptop", "209");
    EXPECT_EQ(state.FrameHeight, 1);
}

// "copy" turns on stream copy and clears the codec name. A named codec turns copy off again.
TEST_F(OptionTest, CodecsAndStreamCopyReplaceEachOther) {
    Set("vcodec", "copy");
    EXPECT_TRUE(state.VideoStreamCopy);
    EXPECT_TRUE(state.VideoCodecName.empty());
    Set("vcodec", "libx264");
    EXPECT_FALSE(state.VideoStreamCopy);
    EXPECT_EQ(state.VideoCodecName, "libx264");
    Set("acodec", "copy");
    Set("scodec", "mov_text");
    EXPECT_TRUE(state.AudioStreamCopy);
    EXPECT_EQ(state.SubtitleCodecName, "mov_text");
}

// "vf" and "vfilters" write the same field, so the last one wins. A repeated streamid index
// replaces its earlier value. The four tag characters are packed with MKTAG.
TEST_F(OptionTest, TextSettings) {
    Set("qscale", "2.5");
    Set("rc_override", "0,100,2/200,300,-50");
    Set("pass", "2");
    Set("passlogfile", "/tmp/log");
    Set("vfilters", "hflip");
    Set("vf", "vflip");
    Set("vlang", "deu");
    Set("alang", "eng");
    Set("slang", "fra");
    Set("tvstd", "PAL");
    Set("vstats_file", "/tmp/stats.log");
    Set("vtag", "XVID");
    Set("atag", "mp4a");
    Set("streamid", "1:5");
    Set("streamid", "1:6");
    EXPECT_EQ(state.VideoQScale, 2.5f);
    EXPECT_EQ(state.VideoRcOverride, "0,100,2/200,300,-50");
    EXPECT_EQ(state.DoPass, 2);
    EXPECT_EQ(state.PassLogFileName, "/tmp/log");
    EXPECT_EQ(state.VideoFilters, "vflip");
    EXPECT_EQ(state.VideoLanguage, "deu");
    EXPECT_EQ(state.AudioLanguage, "eng");
    EXPECT_EQ(state.SubtitleLanguage, "fra");
    EXPECT_EQ(state.TvStandard, "PAL");
    EXPECT_EQ(state.VstatsFileName, "/tmp/stats.log");
    EXPECT_EQ(state.VideoCodecTag, MKTAG('X', 'V', 'I', 'D'));
    EXPECT_EQ(state.AudioCodecTag, MKTAG('m', 'p', '4', 'a'));
    EXPECT_EQ(state.StreamIds, (std::vector<std::pair<int, int>>{{1, 6}}));

    // "vstats" makes up a file name: "vstats_", six characters, then ".log", as the length check
    // against the pattern shows.
    Set("vstats", "1");
    const std::string name = state.VstatsFileName;
    const std::string file = name.substr(name.rfind('/') + 1);
    EXPECT_EQ(file.rfind("vstats_", 0), 0u) << name;
    EXPECT_EQ(file.size(), std::string("vstats_hhnnss.log").size()) << name;
}

// A zero or negative rate or channel count is ignored, and the earlier value stays.
TEST_F(OptionTest, SampleRateAndChannelsIgnoreNonPositive) {
    Set("ar", "48000");
    Set("ac", "6");
    Set("ar", "0");
    Set("ac", "-1");
    EXPECT_EQ(state.AudioSampleRate, 48000);
    EXPECT_EQ(state.AudioChannels, 6);
}

// Filters are appended per stream kind in the order given. The arguments after "=" stay part of
// the entry.
TEST_F(OptionTest, BitstreamFiltersChainByKind) {
    Set("vbsf", "h264_mp4toannexb");
    Set("vbsf", "dump_extra=freq=keyframe");
    Set("absf", "aac_adtstoasc");
    EXPECT_EQ(state.BitstreamFilters.Video,
              (std::vector<std::string>{"h264_mp4toannexb", "dump_extra=freq=keyframe"}));
    EXPECT_EQ(state.BitstreamFilters.Audio, (std::vector<std::string>{"aac_adtstoasc"}));
    EXPECT_TRUE(state.BitstreamFilters.Subtitle.empty());
}

// These options raise no error; each becomes an AddStream call on the job, in order.
TEST_F(OptionTest, NewStreamsGoToTheJob) {
    Set("newvideo", "");
    Set("newaudio", "");
    Set("newsubtitle", "");
    EXPECT_EQ(job.Calls, (std::vector<std::string>{"AddStream video", "AddStream audio",
                                                   "AddStream subtitle"}));
}

// A level can be given by name or by number; 48 maps to llDebug.
TEST_F(OptionTest, LogLevelByName) {
    Set("loglevel", "warning");
    EXPECT_EQ(TEngineLogger::Instance().LogLevel(), llWarning);
    Set("loglevel", "48");
    EXPECT_EQ(TEngineLogger::Instance().LogLevel(), llDebug);
}

// Reset restores each default and also clears the recorded generic options, so the template value
// for "g" is empty again.
TEST_F(OptionTest, ResetRestoresTheDefaults) {
    Set("r", "25");
    Set("ar", "22050");
    Set("vol", "512");
    Set("g", "12");
    Set("sws_flags", "bilinear");
    state.Reset();
    EXPECT_EQ(state.FrameRate.num, 0);
    EXPECT_EQ(state.FrameRate.den, 0);
    EXPECT_EQ(state.AudioSampleRate, 44100);
    EXPECT_EQ(state.AudioChannels, 2);
    EXPECT_EQ(state.AudioQScale, TOptionState::kQScaleNone);
    EXPECT_EQ(state.AudioVolume, 256);
    EXPECT_EQ(state.RecordingTime, INT64_MAX);
    EXPECT_EQ(state.StartTime, 0);
    EXPECT_EQ(state.VideoSyncMethod, -1);
    EXPECT_EQ(state.AudioSyncMethod, 0);
    EXPECT_EQ(state.AudioDriftThreshold, 0.1);
    EXPECT_EQ(state.DtsDeltaThreshold, 10.0);
    EXPECT_EQ(state.MuxPreload, 0.5);
    EXPECT_EQ(state.MuxMaxDelay, 0.7);
    EXPECT_EQ(state.TopFieldFirst, -1);
    EXPECT_EQ(state.IntraDcPrecision, 8);
    EXPECT_EQ(state.LoopOutput, -1);
    EXPECT_EQ(state.Verbose, 1);
    EXPECT_EQ(state.SwsFlags, 4);
    EXPECT_EQ(state.FramePixFmt, AV_PIX_FMT_NONE);
    EXPECT_EQ(state.AudioSampleFmt, AV_SAMPLE_FMT_NONE);
    EXPECT_EQ(state.EncodeBufferSize, 262144);
    EXPECT_EQ(state.MaxVideoFrames, INT32_MAX);
    EXPECT_TRUE(state.GenericOptions.empty());
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_VIDEO, "g"), "");
}

} // namespace
