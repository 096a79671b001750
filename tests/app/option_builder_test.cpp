// The option builder: every step from a format's sections, the probe and the record to the
// two option records, with the worked examples of letterbox and pan and scan.
#include "app/option_builder.h"
#include "tests/app/app_test_support.h"

namespace vantiq::test {
namespace {

using namespace vantiq::app;

TProbeResult Source(int width, int height, std::int32_t bitRate = 1000000) {
    TProbeResult p;
    p.VideoStreamCount = 1;
    p.AudioStreamCount = 1;
    p.Width = width;
    p.Height = height;
    p.VideoBitRate = bitRate;
    return p;
}

struct Built {
    engine::TInputOptions In;
    engine::TOutputOptions Out;
    TScriptedDialogs Dialogs;
};

// A video job with the given user keys on top of a complete section.
std::unique_ptr<Built> Build(const std::vector<std::pair<std::string, std::string>>& keys,
                             const TProbeResult& probe, const TlvFilesRecord& record,
                             const std::string& format = "null",
                             std::deque<TMsgResult> answers = {}) {
    TIniSection user = {{"paraVideoEncoder", "mpeg4"},
                        {"paraVideoSize", "320x240"},
                        {"paraAudioEncoder", "libmp3lame"}};
    for (const auto& [k, v] : keys)
        user.Set(k, v);
    auto b = std::make_unique<Built>();
    b->Dialogs.Answers = std::move(answers);
    BuildJobOptions(TIniSection{{"Format", format}}, user, probe, record, b->Dialogs, b->In,
                    b->Out);
    return b;
}

TlvFilesRecord Zoom(const std::string& mode) {
    TlvFilesRecord r;
    r.ZoomMode = mode;
    return r;
}

TEST(OptionBuilderTest, LetterboxWorkedExamples) {
    struct Case {
        int sw, sh;
        const char* size;
        const char* filter;
        const char* frameSize;
    } cases[] = {
        {720, 576, "320x240", "pad=320:240:10:0", "300x240"}, // a = 2.25 < b = 2.4
        {640, 360, "320x240", "pad=320:240:0:30", "320x180"}, // a = 2 > b = 1.5
        {320, 240, "320x240", "pad=320:240:0:0", "320x240"},  // same size
        {320, 180, "640x480", "pad=640:480:0:60", "640x360"}, // growing, wider source
        {240, 240, "640x480", "pad=640:480:80:0", "480x480"}, // growing, taller source
        {160, 120, "640x480", "pad=640:480:0:0", "640x480"},  // growing, same shape
        {1920, 1080, "1280x720", "pad=1280:720:0:0", "1280x720"},
        {640, 480, "720x480", "pad=720:480:40:0", "640x480"}, // wider only (rule 2 then 3)
    };
    for (const auto& c : cases) {
        auto b = Build({{"paraVideoSize", c.size}}, Source(c.sw, c.sh), Zoom("lbox"));
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " into " + c.size);
        EXPECT_EQ(b->Out.VideoFilters, c.filter);
        EXPECT_EQ(b->Out.FrameSize, c.frameSize);
        std::string aspect = c.frameSize;
        aspect[aspect.find('x')] = ':';
        EXPECT_EQ(b->Out.AspectRatio, aspect);
        EXPECT_EQ(b->Out.CropTop, 0); // unset crops become 0
        EXPECT_EQ(b->Out.CropRight, 0);
    }
}

TEST(OptionBuilderTest, LetterboxWithCropFiltersTheCropOnce) {
    TlvFilesRecord r = Zoom("lbox");
    r.CropLeft = 20;
    r.CropRight = 20;
    r.CropTop = 8;
    r.CropBottom = 8;
    engine::TOutputOptions start;
    // Start has copied the record's margins into the output already.
    start.CropLeft = start.CropRight = 20;
    start.CropTop = start.CropBottom = 8;
    TScriptedDialogs dialogs;
    engine::TInputOptions in;
    TIniSection user = {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}};
    BuildJobOptions({}, user, Source(720, 576), r, dialogs, in, start);
    EXPECT_EQ(start.VideoFilters, "crop=20:8:680:560,scale=300:240,pad=320:240:10:0");
    EXPECT_EQ(start.FrameSize, "");
    EXPECT_EQ(start.AspectRatio, "300:240");
    // The filter cuts the margins; the engine must not cut them a second time.
    EXPECT_EQ(start.CropLeft + start.CropRight + start.CropTop + start.CropBottom, 0);
}

TEST(OptionBuilderTest, FullScreenAndPanAndScan) {
    TlvFilesRecord full = Zoom("full");
    full.CropTop = 4;
    auto b = Build({{"paraVideoSize", "640x480"}}, Source(720, 576), full);
    EXPECT_EQ(b->Out.FrameSize, "640x480");
    EXPECT_EQ(b->Out.AspectRatio, "640:480");
    EXPECT_EQ(b->Out.CropTop, 4);
    EXPECT_EQ(b->Out.VideoFilters, "");

    // Pan and scan keeps a 4:3 part of the picture: the sides of a wide source, the top and
    // bottom of a tall one.
    struct Case {
        int sw, sh;
        int left, right, top, bottom;
        int cropLeft, cropRight, cropTop, cropBottom;
    } cases[] = {
        {640, 360, 0, 0, 0, 0, 80, 80, 0, 0},     // 480x360 remains
        {720, 576, 0, 0, 0, 0, 0, 0, 18, 18},     // 720x540 remains
        {640, 480, 0, 0, 0, 0, 0, 0, 0, 0},       // already 4:3
        {1920, 1080, 0, 0, 0, 0, 240, 240, 0, 0}, // 1440x1080
        {660, 360, 10, 10, 0, 0, 90, 90, 0, 0},   // record crop 640x360 -> 480x360
    };
    for (const auto& c : cases) {
        TlvFilesRecord pan = Zoom("pan");
        pan.CropLeft = c.left;
        pan.CropRight = c.right;
        auto p = Build({{"paraVideoSize", "320x240"}}, Source(c.sw, c.sh), pan);
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh));
        EXPECT_EQ(p->Out.CropLeft, c.cropLeft);
        EXPECT_EQ(p->Out.CropRight, c.cropRight);
        EXPECT_EQ(p->Out.CropTop, c.cropTop);
        EXPECT_EQ(p->Out.CropBottom, c.cropBottom);
        EXPECT_EQ(p->Out.FrameSize, "320x240");
        EXPECT_EQ(p->Out.AspectRatio, "320:240");
    }

    // An unknown zoom mode sets no size.
    auto other = Build({}, Source(640, 360), Zoom("stretch"));
    EXPECT_EQ(other->Out.FrameSize, "");
    EXPECT_EQ(other->Out.VideoFilters, "");
}

TEST(OptionBuilderTest, FrameSizeQuestion) {
    struct Case {
        const char* size; // null: key missing
        bool asks;
        TMsgResult answer;
        const char* frameSize;
    } cases[] = {
        {"320x", true, TMsgResult::Yes, "320x240"},
        {"x240", true, TMsgResult::Yes, "320x240"},
        {nullptr, true, TMsgResult::Yes, "320x240"},
        {"big", true, TMsgResult::No, "640x360"}, // No: as source
        {"as source", false, TMsgResult::Yes, "640x360"},
        {"As Source", false, TMsgResult::Yes, "640x360"},
        {"abcx240", false, TMsgResult::Yes, "640x240"}, // width not an integer: the source's
        {"352x288", false, TMsgResult::Yes, "352x288"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size ? c.size : "(missing)");
        TIniSection user = {{"paraVideoEncoder", "mpeg4"}};
        if (c.size)
            user.Set("paraVideoSize", c.size);
        TScriptedDialogs dialogs;
        dialogs.Answers = {c.answer};
        engine::TInputOptions in;
        engine::TOutputOptions out;
        BuildJobOptions({}, user, Source(640, 360), Zoom("full"), dialogs, in, out);
        ASSERT_EQ(dialogs.Messages.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(dialogs.Messages[0].Text,
                      "Error output Video Size.Use the default size 320x240?");
            EXPECT_EQ(dialogs.Messages[0].Title, "Warning");
            EXPECT_EQ(dialogs.Messages[0].Buttons, TMsgButtons::YesNo);
            EXPECT_EQ(dialogs.Messages[0].Icon, TMsgIcon::Question);
        }
        EXPECT_EQ(out.FrameSize, c.frameSize);
    }
    // H.263 takes only its own sizes.
    struct H263 {
        const char* size;
        const char* frameSize;
    } h263[] = {{"320x240", "352x288"},
                {"640x480", "704x576"},
                {"176x144", "176x144"},
                {"128x96", "128x96"},
                {"100x80", "100x80"}};
    for (const auto& c : h263) {
        auto b = Build({{"paraVideoEncoder", "h263"}, {"paraVideoSize", c.size}}, Source(640, 480),
                       Zoom("full"));
        EXPECT_EQ(b->Out.FrameSize, c.frameSize) << c.size;
    }
}

TEST(OptionBuilderTest, BitRatesFrameRatesCodecsAndContainers) {
    // Video bit rate: kbit/s, or the source's rate (whatever it is) for "as source" and text.
    struct Rate {
        const char* text;
        std::int32_t source;
        std::int32_t expected;
    } rates[] = {{"1500", 999, 1500000},        {"as source", 0, 0},      {"as source", -1, -1},
                 {"as source", 800000, 800000}, {"fast", 700000, 700000}, {"0", 700000, -1}};
    for (const auto& r : rates) {
        auto b = Build({{"paraVideoBitRate", r.text}}, Source(320, 240, r.source), Zoom("lbox"));
        EXPECT_EQ(b->Out.VideoBitrate, r.expected) << r.text;
    }
    EXPECT_EQ(Build({}, Source(320, 240, 5), Zoom("lbox"))->Out.VideoBitrate, 512000);

    // Frame rate: a number above 0 passes as stored.
    struct Fps {
        const char* text;
        const char* expected;
    } fps[] = {{"29.97", "29.97"}, {"25", "25"}, {"as source", ""}, {"0", ""}, {"fast", ""}};
    for (const auto& f : fps)
        EXPECT_EQ(Build({{"paraFrameRate", f.text}}, Source(320, 240), Zoom("lbox"))->Out.FrameRate,
                  f.expected)
            << f.text;
    EXPECT_EQ(Build({}, Source(320, 240), Zoom("lbox"))->Out.FrameRate, "29.97");

    // Codecs: listed names exactly, libx264 with its preset from the format, others unset.
    struct Codec {
        const char* encoder;
        const char* format;
        const char* codec;
        const char* preset;
        int target;
    } codecs[] = {{"wmv2", "asf", "wmv2", "", 0},
                  {"libxvid", "avi", "libxvid", "", 0},
                  {"mpeg2video", "null", "mpeg2video", "", 3},
                  {"libx264", "iPod", "libx264", "libx264-ipod", 0},
                  {"libx264", "psp", "libx264", "libx264-psp", 0},
                  {"libx264", "mp4", "libx264", "libx264-mp4", 0},
                  {"wmv3", "asf", "", "", 0},
                  {"MPEG4", "mp4", "", "", 0}};
    for (const auto& c : codecs) {
        auto b = Build({{"paraVideoEncoder", c.encoder}}, Source(320, 240), Zoom("lbox"), c.format);
        SCOPED_TRACE(c.encoder);
        EXPECT_EQ(b->Out.VideoCodec, c.codec);
        EXPECT_EQ(b->Out.VideoPreset, c.preset);
        EXPECT_EQ(b->Out.Target, c.target);
    }

    // Containers: only the listed ones are set, as stored.
    struct Container {
        const char* format;
        const char* expected;
    } containers[] = {{"AVI", "AVI"}, {"ipod", "ipod"}, {"mpegts", "mpegts"},
                      {"mp4", ""},    {"asf", ""},      {"null", ""}};
    for (const auto& c : containers)
        EXPECT_EQ(Build({}, Source(320, 240), Zoom("lbox"), c.format)->Out.FileFormat, c.expected)
            << c.format;

    // Targets (the zoom would replace the aspect; no zoom here).
    struct Target {
        const char* format;
        const char* size;
        int target, norm;
        const char* aspect;
    } targets[] = {{"NTSC-DVD", "720x480", 3, 2, "16:9"}, {"ntsc-dvd", "720x576", 3, 2, "4:3"},
                   {"pal-dvd", "720x576", 3, 1, "16:9"},  {"pal-vcd", "352x288", 1, 1, "4:3"},
                   {"ntsc-svcd", "480x480", 2, 2, "4:3"}, {"dvd", "720x576", 0, 0, ""}};
    for (const auto& t : targets) {
        auto b = Build({{"paraVideoSize", t.size}}, Source(720, 576), Zoom("none"), t.format);
        SCOPED_TRACE(t.format);
        EXPECT_EQ(b->Out.Target, t.target);
        EXPECT_EQ(b->Out.TargetNorm, t.norm);
        EXPECT_EQ(b->Out.AspectRatio, t.aspect);
    }
}

TEST(OptionBuilderTest, AudioOnlyJobs) {
    // No video encoder: audio only, with the audio defaults of that case.
    TScriptedDialogs dialogs;
    engine::TInputOptions in;
    engine::TOutputOptions out;
    BuildJobOptions({}, {}, Source(640, 360), Zoom("lbox"), dialogs, in, out);
    EXPECT_EQ(out.AudioCodec, "libfaac");
    EXPECT_EQ(out.AudioChannels, 2);
    EXPECT_EQ(out.AudioSampleRate, 44100);
    EXPECT_EQ(out.AudioBitrate, 128000);
    EXPECT_EQ(out.AudioVolume, -1); // a missing "paraVolume" leaves the volume at 256
    EXPECT_EQ(in.ExtOptions, "vn=1");
    EXPECT_TRUE(out.DisableVideo);
    EXPECT_TRUE(out.DisableSubtitle);
    EXPECT_EQ(out.FrameSize, "");
    EXPECT_TRUE(dialogs.Messages.empty());

    TIniSection user = {{"paraVideoEncoder", "  "},   {"paraAudioEncoder", "libmp3lame"},
                        {"paraChannel", "as source"}, {"paraSampleRate", "0"},
                        {"paraAudioBitRate", "96.5"}, {"paraVolume", "128"}};
    engine::TOutputOptions out2;
    BuildJobOptions({}, user, Source(640, 360), Zoom("lbox"), dialogs, in, out2);
    EXPECT_EQ(out2.AudioCodec, "libmp3lame");
    EXPECT_EQ(out2.AudioChannels, -1);
    EXPECT_EQ(out2.AudioSampleRate, -1);
    EXPECT_EQ(out2.AudioBitrate, 96500);
    EXPECT_EQ(out2.AudioVolume, 128);
}

TEST(OptionBuilderTest, AudioOfVideoJobsAndTheVolume) {
    auto b = Build({{"paraAudioEncoder", "libamr_nb"},
                    {"paraChannel", "1"},
                    {"paraSampleRate", "8000"},
                    {"paraAudioBitRate", "as source"}},
                   Source(320, 240), Zoom("lbox"));
    EXPECT_EQ(b->Out.AudioCodec, "libopencore_amrnb");
    EXPECT_EQ(b->Out.AudioChannels, 1);
    EXPECT_EQ(b->Out.AudioSampleRate, 8000);
    EXPECT_EQ(b->Out.AudioBitrate, -1);
    EXPECT_FALSE(b->Out.DisableAudio);

    auto silent = Build({{"paraAudioEncoder", ""}}, Source(320, 240), Zoom("lbox"));
    EXPECT_TRUE(silent->Out.DisableAudio);
    EXPECT_EQ(silent->Out.AudioBitrate, 128000);

    // The volume: missing and "256" leave it unchanged; an integer is passed on; anything
    // else is an error that names the value.
    struct Volume {
        const char* text; // null: missing
        int expected;
    } volumes[] = {{nullptr, -1}, {"256", -1}, {"512", 512}, {"0", 0}};
    for (const auto& v : volumes) {
        TIniSection user = {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}};
        if (v.text)
            user.Set("paraVolume", v.text);
        TScriptedDialogs dialogs;
        engine::TInputOptions in;
        engine::TOutputOptions out;
        BuildJobOptions({}, user, Source(320, 240), Zoom("lbox"), dialogs, in, out);
        EXPECT_EQ(out.AudioVolume, v.expected) << (v.text ? v.text : "(missing)");
    }
    for (bool audioOnly : {false, true}) {
        TIniSection user = {{"paraVideoEncoder", audioOnly ? "" : "mpeg4"},
                            {"paraVideoSize", "320x240"},
                            {"paraVolume", "loud"}};
        TScriptedDialogs dialogs;
        engine::TInputOptions in;
        engine::TOutputOptions out;
        try {
            BuildJobOptions({}, user, Source(320, 240), Zoom("lbox"), dialogs, in, out);
            ADD_FAILURE() << "no error for a volume of \"loud\"";
        } catch (const TSettingsValueError& e) {
            EXPECT_NE(std::string(e.what()).find("'loud'"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("paraVolume"), std::string::npos);
        }
    }
}

TEST(OptionBuilderTest, NtscDvGetsItsOwnPixelFormat) {
    auto ntsc = Build({{"paraVideoEncoder", "dvvideo"}, {"paraVideoSize", "720x480"}},
                      Source(640, 360), Zoom("lbox"));
    EXPECT_EQ(ntsc->Out.ExtOptions, "pix_fmt=yuv411p");
    auto pal = Build({{"paraVideoEncoder", "dvvideo"}, {"paraVideoSize", "720x576"}},
                     Source(640, 360), Zoom("lbox"));
    EXPECT_EQ(pal->Out.ExtOptions, "");
}

// The H.264 values the settings window copies into the user's section: applied for libx264
// only (they stay in the section when the user goes back to another encoder), each only when
// it passes its test, and never as more than one option line.
TEST(OptionBuilderTest, H264ProfileLevelAndRateLimits) {
    using TKeys = std::vector<std::pair<std::string, std::string>>;
    const TKeys values = {{"paraProfile", " Main "},  {"paraLevel", "4.1"},
                          {"paraMaxBitrate", "6000"}, {"paraBufferSize", "3000"},
                          {"paraGop", "250"},         {"paraQscale", "4"},
                          {"paraCoder", "0"},         {"paraBitExact", "TRUE"}};
    struct Encoder {
        const char* name;
        const char* ext;
        std::int32_t maxRate, bufferSize, gop;
    } encoders[] = {
        {"libx264", "profile=main\npix_fmt=yuv420p\nlevel=4.1\nqscale=4\ncoder=0\nflags=+bitexact",
         6000000, 3000000, 250},
        {"mpeg4", "", -1, -1, -1},
    };
    for (const auto& e : encoders) {
        SCOPED_TRACE(e.name);
        TKeys keys = values;
        keys.emplace_back("paraVideoEncoder", e.name);
        auto b = Build(keys, Source(640, 360), Zoom("full"), "mp4");
        EXPECT_EQ(b->Out.ExtOptions, e.ext);
        EXPECT_EQ(b->Out.VideoMaxRate, e.maxRate);
        EXPECT_EQ(b->Out.VideoBufferSize, e.bufferSize);
        EXPECT_EQ(b->Out.GopSize, e.gop);
    }

    // Values that fail their test are left out; a profile outside the 8-bit 4:2:0 ones keeps
    // the source's pixel format; text that would add option lines is refused.
    struct Case {
        const char* key;
        const char* value;
        const char* ext;
        std::int32_t maxRate, bufferSize;
    } cases[] = {
        {"paraProfile", "high444", "profile=high444", -1, -1},
        {"paraProfile", "main<CRLF>threads=2", "", -1, -1},
        {"paraProfile", "main\tx", "", -1, -1},
        {"paraLevel", "0", "", -1, -1},
        {"paraLevel", "4.1x", "", -1, -1},
        {"paraMaxBitrate", "-5", "", -1, -1},
        {"paraMaxBitrate", "9999999", "", -1, -1}, // beyond 32 bits in bit/s
        {"paraBufferSize", "1.5", "", -1, 1500},
        {"paraCoder", "-1", "", -1, -1},
        {"paraBitExact", "yes", "", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        auto b = Build({{"paraVideoEncoder", "libx264"}, {c.key, c.value}}, Source(640, 360),
                       Zoom("full"), "mp4");
        EXPECT_EQ(b->Out.ExtOptions, c.ext);
        EXPECT_EQ(b->Out.VideoMaxRate, c.maxRate);
        EXPECT_EQ(b->Out.VideoBufferSize, c.bufferSize);
    }
}

TEST(OptionBuilderTest, SourceWithoutVideoOrSize) {
    TProbeResult audio = Source(-1, -1, -1);
    audio.VideoStreamCount = 0;
    auto b = Build({{"paraVideoSize", "bad"}}, audio, Zoom("lbox"));
    EXPECT_TRUE(b->Out.DisableVideo);
    EXPECT_TRUE(b->Dialogs.Messages.empty()); // no frame size question without video
    EXPECT_EQ(b->Out.FrameSize, "");
    EXPECT_EQ(b->Out.VideoBitrate, -1);
    EXPECT_EQ(b->Out.AudioCodec, "libmp3lame");

    // A video stream whose size the probe could not read, kept "as source": no size at all
    // rather than a size the engine must refuse.
    auto unknown = Build({{"paraVideoSize", "as source"}}, Source(-1, -1), Zoom("lbox"));
    EXPECT_EQ(unknown->Out.FrameSize, "");
    EXPECT_EQ(unknown->Out.VideoFilters, "");
}

} // namespace
} // namespace vantiq::test
