/*
 * Tests that setting the "target" option fills the option state with a preset: codecs, container,
 * frame size, rate, pixel format, values on the video and audio codec templates, sample rate,
 * channels and aspect ratio. A parameterised table checks these field by field for each explicit
 * target. Further tests cover values that land in the muxer and rate-control templates or in
 * recorded generic options, and values set before the target that survive it. They also cover how
 * a norm is picked automatically: from the state's own frame rate, then the job's input rates,
 * then a default. Every test works on the `state`, `job` and `log` members of OptionTest, and
 * calls state.Reset() before applying a second target in the same test.
 */
#include "engine/options/generic_options.h"
#include "engine/options/targets.h"
#include "tests/engine/option_test_helpers.h"

using namespace vantiq::engine;
using vantiq::test::ErrorOf;
using vantiq::test::OptionTest;

namespace {

// One row per explicit target; an empty string means the target leaves that value unset, so the
// test expects the empty value back.
struct TargetCase {
    const char* Option; // value of the "target" option
    const char* VideoCodec;
    const char* AudioCodec;
    const char* Format;
    int Width, Height;
    AVRational Rate;
    AVPixelFormat PixFmt;
    const char* Gop; // on the video template; "" when the target sets none
    const char* Bitrate;
    const char* AudioBitrate;
    int SampleRate;
    double Aspect; // 0: none assumed
};

// Rates are exact rationals because the test compares numerator and denominator separately, so an
// equal but unreduced fraction such as 60000/2002 would fail.
constexpr AVRational kPal{25, 1};
constexpr AVRational kNtsc{30000, 1001};
constexpr AVRational kFilm{24000, 1001};

class TargetTest : public OptionTest, public ::testing::WithParamInterface<TargetCase> {};

// Applies one target through the option parser and checks every field of the row, so a target that
// sets an extra value or misses one fails here.
TEST_P(TargetTest, SetsTheTargetsOptions) {
    const TargetCase& c = GetParam();
    Set("target", c.Option);
    EXPECT_EQ(state.VideoCodecName, c.VideoCodec);
    EXPECT_EQ(state.AudioCodecName, c.AudioCodec);
    EXPECT_EQ(state.FileFormat, c.Format);
    EXPECT_EQ(state.FrameWidth, c.Width);
    EXPECT_EQ(state.FrameHeight, c.Height);
    EXPECT_EQ(state.FrameRate.num, c.Rate.num);
    EXPECT_EQ(state.FrameRate.den, c.Rate.den);
    EXPECT_EQ(state.FramePixFmt, c.PixFmt);
    // Gop and both bitrates are read back as strings from the per-media codec templates rather
    // than from typed state fields.
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_VIDEO, "g"), c.Gop);
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_VIDEO, "b"), c.Bitrate);
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_AUDIO, "b"), c.AudioBitrate);
    EXPECT_EQ(state.AudioSampleRate, c.SampleRate);
    // Each row expects two channels, because nothing sets a channel count before the target.
    EXPECT_EQ(state.AudioChannels, 2);
    // EXPECT_DOUBLE_EQ allows a few ULPs, so 4.0 / 3 matches however the target computes it; 0 is
    // expected where the row assumes no aspect.
    EXPECT_DOUBLE_EQ(state.FrameAspectRatio, c.Aspect);
}

// The MPEG rows leave the pixel format as AV_PIX_FMT_NONE, while the DV rows name no codecs but
// fix a pixel format per norm; PAL rows expect a gop of 15 and NTSC and film rows 18.
INSTANTIATE_TEST_SUITE_P(
    Types, TargetTest,
    ::testing::Values(TargetCase{"pal-vcd", "mpeg1video", "mp2", "vcd", 352, 288, kPal,
                                 AV_PIX_FMT_NONE, "15", "1150000", "224000", 44100, 4.0 / 3},
                      TargetCase{"ntsc-vcd", "mpeg1video", "mp2", "vcd", 352, 240, kNtsc,
                                 AV_PIX_FMT_NONE, "18", "1150000", "224000", 44100, 4.0 / 3},
                      TargetCase{"film-svcd", "mpeg2video", "mp2", "svcd", 480, 480, kFilm,
                                 AV_PIX_FMT_NONE, "18", "2040000", "224000", 44100, 4.0 / 3},
                      TargetCase{"pal-svcd", "mpeg2video", "mp2", "svcd", 480, 576, kPal,
                                 AV_PIX_FMT_NONE, "15", "2040000", "224000", 44100, 4.0 / 3},
                      TargetCase{"pal-dvd", "mpeg2video", "ac3", "dvd", 720, 576, kPal,
                                 AV_PIX_FMT_NONE, "15", "6000000", "448000", 48000, 16.0 / 9},
                      TargetCase{"ntsc-dvd", "mpeg2video", "ac3", "dvd", 720, 480, kNtsc,
                                 AV_PIX_FMT_NONE, "18", "6000000", "448000", 48000, 16.0 / 9},
                      TargetCase{"pal-dv", "", "", "dv", 720, 576, kPal, AV_PIX_FMT_YUV420P, "", "",
                                 "", 48000, 0},
                      TargetCase{"ntsc-dv", "", "", "dv", 720, 480, kNtsc, AV_PIX_FMT_YUV411P, "",
                                 "", "", 48000, 0},
                      TargetCase{"film-dv50", "", "", "dv", 720, 480, kFilm, AV_PIX_FMT_YUV422P, "",
                                 "", "", 48000, 0}));

// The other values of each target, in the contexts they end in.
TEST_F(OptionTest, TargetsReachMuxerAndRateControl) {
    // For pal-vcd, maxrate and minrate both equal the 1150000 video bitrate, so the rate is
    // constant.
    Set("target", "pal-vcd");
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_VIDEO, "maxrate"), "1150000");
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_VIDEO, "minrate"), "1150000");
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_VIDEO, "bufsize"), "327680");
    // Format-level values such as packetsize sit on the AVMEDIA_TYPE_UNKNOWN template.
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_UNKNOWN, "packetsize"), "2324");
    EXPECT_DOUBLE_EQ(state.MuxPreload, 0.44);
    // Looks for an exact target, name and value triple in GenericOptions; it captures state by
    // reference, so after each Reset it searches the new state.
    const auto recorded = [&](TGenericTarget target, const char* name, const char* value) {
        for (const TGenericOption& o : state.GenericOptions)
            if (o.Target == target && o.Name == name && o.Value == value)
                return true;
        return false;
    };
    EXPECT_TRUE(recorded(TGenericTarget::MuxerPrivate, "muxrate", "1411200"));

    // Reset before the next target, so values left from pal-vcd cannot satisfy the ntsc-svcd
    // checks.
    state.Reset();
    Set("target", "ntsc-svcd");
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_VIDEO, "maxrate"), "2516000");
    // scan_offset is recorded as codec-private rather than on a template.
    EXPECT_TRUE(recorded(TGenericTarget::CodecPrivate, "scan_offset", "1"));

    state.Reset();
    Set("target", "pal-dvd");
    EXPECT_EQ(TemplateOptionValue(state, AVMEDIA_TYPE_UNKNOWN, "packetsize"), "2048");
    EXPECT_TRUE(recorded(TGenericTarget::MuxerPrivate, "muxrate", "10080000"));
}

// An aspect ratio and a channel count given before the target must outlast it.
TEST_F(OptionTest, TargetAspectAndChannelsKeepWhatIsSet) {
    Set("aspect", "16:9");
    Set("ac", "1");
    Set("target", "pal-svcd");
    EXPECT_DOUBLE_EQ(state.FrameAspectRatio, 16.0 / 9);
    EXPECT_EQ(state.AudioChannels, 2); // one channel becomes two
    // Nothing is assumed, because an aspect was already set.
    EXPECT_FALSE(log.Has(llInfo, "Assuming 4:3 for aspect ratio"));
    state.Reset();
    Set("target", "pal-dvd");
    // With no aspect set, the dvd target logs its 16:9 assumption at info level.
    EXPECT_TRUE(log.Has(llInfo, "Assuming 16:9 for aspect ratio"));
    state.Reset();
    // Six channels stay six, while one became two above, so the target does not force two channels
    // in every case.
    Set("ac", "6");
    Set("target", "pal-dvd");
    EXPECT_EQ(state.AudioChannels, 6);
}

struct NormCase {
    const char* Label;
    AVRational SetRate; // {0,0}: none set
    std::vector<AVRational> InputRates;
    const char* DefaultNorm;
    int ExpectedHeight; // 576 PAL, 480 NTSC / film
    const char* Logged; // "Assuming %s for target." value
};

class AutoNormTest : public OptionTest, public ::testing::WithParamInterface<NormCase> {};

// Calls ApplyTarget directly with the type "dvd" and an empty norm, so the norm must be worked out
// from the rates or the default.
TEST_P(AutoNormTest, DecidesTheNorm) {
    const NormCase& c = GetParam();
    state.FrameRate = c.SetRate;
    job.FrameRates = c.InputRates;
    ApplyTarget(state, job, "dvd", "", c.DefaultNorm);
    EXPECT_EQ(state.FrameHeight, c.ExpectedHeight) << c.Label;
    EXPECT_TRUE(log.Has(llVerbose, std::string("Assuming ") + c.Logged + " for target."))
        << c.Label;
}

// The rows show the precedence. Own rate first, even against the default, so 25/1 with default
// "ntsc" gives PAL. Then the input rates, where an unmatched own rate of 15 and an input of 12 are
// skipped until 25 matches. 2997/100 counts as NTSC, so the match is not exact to 30000/1001. Then
// the default, where "film" gives the 480-line NTSC height and an unknown "secam" falls back to
// PAL.
INSTANTIATE_TEST_SUITE_P(
    Norms, AutoNormTest,
    ::testing::Values(NormCase{"own rate PAL", {25, 1}, {}, "ntsc", 576, "PAL"},
                      NormCase{"own rate NTSC", {30000, 1001}, {}, "pal", 480, "NTSC"},
                      NormCase{"own rate film", {24000, 1001}, {}, "pal", 480, "NTSC"},
                      NormCase{"input rate", {15, 1}, {{12, 1}, {25, 1}}, "ntsc", 576, "PAL"},
                      NormCase{"input NTSC", {15, 1}, {{2997, 100}}, "pal", 480, "NTSC"},
                      NormCase{"default PAL", {15, 1}, {{12, 1}}, "pal", 576, "PAL"},
                      NormCase{"default film", {15, 1}, {}, "film", 480, "NTSC"},
                      NormCase{"default other", {15, 1}, {}, "secam", 576, "PAL"}));

// With no frame rate in the state or the job, an automatic norm cannot be decided, both through
// the "dvd" target and through an explicit "auto" norm.
TEST_F(OptionTest, AutomaticNormNeedsAFrameRate) {
    EXPECT_EQ(ErrorOf([&] { Set("target", "dvd"); }), "frame_rate is invalid.");
    EXPECT_EQ(ErrorOf([&] { ApplyTarget(state, job, "vcd", "auto", "pal"); }),
              "frame_rate is invalid.");
    // Explicit norms need none; quiet verbosity logs no assumption.
    EXPECT_EQ(ErrorOf([&] { Set("target", "ntsc-dv"); }), "");
    state.Reset();
    log.Clear();
    // v=0 lowers verbosity, so the assumption is not logged, while r=25 still supplies the rate
    // that picks PAL.
    Set("v", "0");
    Set("r", "25");
    Set("target", "dvd");
    // 576 lines shows PAL was chosen even though nothing was logged.
    EXPECT_EQ(state.FrameHeight, 576);
    EXPECT_FALSE(log.Has(llVerbose, "Assuming PAL for target."));
}

} // namespace
