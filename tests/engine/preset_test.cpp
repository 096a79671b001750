/*
 * Checks the built-in libx264 presets and preset files. It checks that the built-in table holds
 * the forty listed names in order, that each preset applies and lets libx264 open, that profile
 * and level survive into the encoder's output, how "vpre" and "fpre" names are resolved, and what
 * a bad preset file raises. Most tests use the OptionTest fixture from the helpers header: "state"
 * is reset before each test and "Set" goes through SetOption with the recording job. OpenX264 then
 * replays the collected options onto a real encoder context.
 */
#include "engine/av/ffmpeg_ptr.h"
#include "engine/options/generic_options.h"
#include "engine/options/presets.h"
#include "tests/engine/option_test_helpers.h"

#include <fstream>
#include <set>
#include <strings.h>

using namespace vantiq::engine;
namespace ff = vantiq::ff;
using vantiq::test::ErrorOf;
using vantiq::test::OptionTest;

namespace {

// The order matters: the list test compares whole vectors, so BuiltinPresets must yield exactly
// these names in this order. The list also drives the parameterised open test.
const char* const kPresetNames[] = {
    "libx264-baseline",
    "libx264-default",
    "libx264-fast",
    "libx264-fast_firstpass",
    "libx264-faster",
    "libx264-faster_firstpass",
    "libx264-fastfirstpass",
    "libx264-hq",
    "libx264-ipod",
    "libx264-ipod320",
    "libx264-ipod640",
    "libx264-lossless_fast",
    "libx264-lossless_max",
    "libx264-lossless_medium",
    "libx264-lossless_slow",
    "libx264-lossless_slower",
    "libx264-lossless_ultrafast",
    "libx264-main",
    "libx264-max",
    "libx264-medium",
    "libx264-medium_firstpass",
    "libx264-mp4",
    "libx264-normal",
    "libx264-placebo",
    "libx264-placebo_firstpass",
    "libx264-ps3",
    "libx264-psp",
    "libx264-slow",
    "libx264-slow_firstpass",
    "libx264-slower",
    "libx264-slower_firstpass",
    "libx264-slowfirstpass",
    "libx264-superfast",
    "libx264-superfast_firstpass",
    "libx264-ultrafast",
    "libx264-ultrafast_firstpass",
    "libx264-veryfast",
    "libx264-veryfast_firstpass",
    "libx264-veryslow",
    "libx264-veryslow_firstpass",
};

TEST(BuiltinPresetsTest, AreTheFortyNamedOnes) {
    std::vector<std::string> names;
    for (const TOptionsPreset& preset : BuiltinPresets())
        names.emplace_back(preset.Name);
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kPresetNames), std::end(kPresetNames)));
}

// Profile and level of the H.264 stream an encoder writes, from its sequence parameter set.
struct TProfileLevel {
    // Both stay -1 when no sequence parameter set is found in the extradata.
    int ProfileIdc = -1;
    int LevelIdc = -1;
};

// Opens a libx264 encoder the way the transcoder does: a context for the encoder, the
// recorded options replayed, then opened.
int OpenX264(const TOptionState& state, TProfileLevel* out = nullptr) {
    // A library built without libx264 gives a negative result here, so the tests that open the
    // encoder fail.
    const AVCodec* codec = ff::avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return AVERROR_ENCODER_NOT_FOUND;
    ff::CodecContextPtr context(ff::avcodec_alloc_context3(codec));
    context->width = 320;
    context->height = 240;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, 25};
    context->framerate = {25, 1};
    // Having the parameter sets in extradata lets the profile and level be read just after
    // opening, without encoding a frame.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // the parameter sets go to extradata
    ReplayCodecOptions(state, context.get(), AVMEDIA_TYPE_VIDEO, true);
    const int result = ff::avcodec_open2(context.get(), codec, nullptr);
    if (out && result >= 0) {
        const std::uint8_t* data = context->extradata;
        // Searches for an H.264 start code 00 00 01 followed by a NAL header whose low five bits
        // are 7, a sequence parameter set. profile_idc is the next byte and level_idc comes after
        // the constraint-flags byte. The i + 6 bound keeps that last read inside the extradata.
        for (int i = 0; data && i + 6 < context->extradata_size; ++i) {
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1F) == 7) {
                out->ProfileIdc = data[i + 4];
                out->LevelIdc = data[i + 6];
                break;
            }
        }
    }
    return result;
}

class PresetOpenTest : public OptionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PresetOpenTest, AppliesToLibx264AndOpensIt) {
    Set("vcodec", "libx264");
    // An empty text from ErrorOf means applying the preset raised nothing.
    ASSERT_EQ(ErrorOf([&] { ApplyPreset(state, "vpre", GetParam()); }), "");
    EXPECT_FALSE(state.GenericOptions.empty());
    EXPECT_GE(OpenX264(state), 0) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(All, PresetOpenTest, ::testing::ValuesIn(kPresetNames));

// Level values are ten times the H.264 level, e.g. 30 for 3.0 and 13 for 1.3.
TEST_F(OptionTest, PresetsKeepTheirProfileRestrictions) {
    const struct {
        const char* Preset;
        int ProfileIdc; // 66 baseline, 77 main, 100 high
        int LevelIdc;   // -1: not checked
    } expected[] = {
        {"libx264-baseline", 66, -1}, {"libx264-ipod640", 66, 30}, {"libx264-ipod320", 66, 13},
        {"libx264-main", 77, -1},     {"libx264-mp4", 77, 40},     {"libx264-medium", 100, -1},
    };
    for (const auto& e : expected) {
        // One fixture runs every preset, so the state is cleared before each.
        state.Reset();
        Set("vcodec", "libx264");
        ApplyPreset(state, "vpre", e.Preset);
        TProfileLevel actual;
        ASSERT_GE(OpenX264(state, &actual), 0) << e.Preset;
        EXPECT_EQ(actual.ProfileIdc, e.ProfileIdc) << e.Preset;
        if (e.LevelIdc >= 0) {
            EXPECT_EQ(actual.LevelIdc, e.LevelIdc) << e.Preset;
        }
    }
}

// With "vcodec" libx264, "vpre ipod640" resolves to the built-in "libx264-ipod640", and its
// options appear among the generic options.
TEST_F(OptionTest, VpreFindsTheCodecPrefixedPreset) {
    Set("vcodec", "libx264");
    Set("vpre", "ipod640");
    const std::vector<TGenericOption>& options = state.GenericOptions;
    const auto has = [&](const char* name, const char* value) {
        for (const TGenericOption& o : options)
            if (o.Name == name && o.Value == value)
                return true;
        return false;
    };
    EXPECT_TRUE(has("level", "30"));
    EXPECT_TRUE(has("maxrate", "10000000"));
    EXPECT_TRUE(has("coder", "0"));
    // Case does not matter for the table.
    state.Reset();
    Set("vcodec", "libx264");
    EXPECT_EQ(ErrorOf([&] { Set("vpre", "IPOD640"); }), "");
}

TEST_F(OptionTest, PresetWithoutItsCodecPrefixIsAFile) {
    // No video codec and no subtitle codec: no prefix, so the name is taken as a file.
    EXPECT_EQ(ErrorOf([&] { Set("vpre", "ipod640"); }), "Preset \"ipod640\" not found");
    // Without a video codec, the subtitle codec stands in.
    Set("scodec", "libx264");
    EXPECT_EQ(ErrorOf([&] { Set("vpre", "ipod640"); }), "");
    // "fpre" is always a file, even for a built-in name.
    EXPECT_EQ(ErrorOf([&] { Set("fpre", "libx264-main"); }), "Preset \"libx264-main\" not found");
}

// An empty kind or an empty name must leave the state without any generic options.
TEST_F(OptionTest, EmptyKindOrNameDoesNothing) {
    ApplyPreset(state, "", "libx264-main");
    ApplyPreset(state, "vpre", "");
    EXPECT_TRUE(state.GenericOptions.empty());
}

class PresetFileTest : public OptionTest {
protected:
    // Binary mode writes "\r\n" as given, so the parser sees the file's bytes exactly.
    std::string Write(const std::string& text) {
        const std::string path = vantiq::test::MakeTempDir("preset") + "/my.ffpreset";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(PresetFileTest, FileLinesSetCodecsAndOptions) {
    // Blank lines, CRLF endings, spaces around a line and a mixed-case "VCodec" key are all
    // accepted, and that key sets the video codec name instead of adding an option.
    const std::string path = Write("\r\n VCodec=libx264 \r\n\r\npreset=fast\r\ng=50\r\n");
    Set("fpre", path);
    EXPECT_EQ(state.VideoCodecName, "libx264");
    ASSERT_EQ(state.GenericOptions.size(), 4u); // preset on libx264, g on three templates
    EXPECT_EQ(state.GenericOptions[0].Target, TGenericTarget::CodecPrivate);
    EXPECT_EQ(state.GenericOptions[0].Value, "fast");
    EXPECT_EQ(state.GenericOptions[1].Name, "g");
}

TEST_F(PresetFileTest, BadLinesRaiseWithPresetNameAndLine) {
    const struct {
        const char* Text;
        std::string Message; // "%s" stands for the preset path
    } cases[] = {
        {"g=50\nnoequals\n", "%s: Invalid syntax: \"noequals\""},
        {"=50", "%s: Invalid syntax: \"=50\""},
        {"g=", "%s: Invalid syntax: \"g=\""},
        {"g=often", "%s: Invalid option or argument: \"g=often\", parsed as \"g\" = \"often\""},
        {"bogus_option=1",
         "%s: Invalid option or argument: \"bogus_option=1\", parsed as \"bogus_option\" = "
         "\"1\""},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.Text);
        std::string message = c.Message;
        // The message holds the full file path, so the placeholder is replaced with the path just
        // written.
        message.replace(message.find("%s"), 2, path);
        EXPECT_EQ(ErrorOf([&] { Set("fpre", path); }), message) << c.Text;
    }
    // A directory given as a preset file is reported as not found, the same as a missing file.
    const std::string folder = vantiq::test::MakeTempDir("preset-folder");
    EXPECT_EQ(ErrorOf([&] { Set("fpre", folder); }), "Preset \"" + folder + "\" not found");
}

} // namespace
