// Real conversions, each checked by probing and decoding the output: the console formats,
// the classic targets, audio-only outputs, trimming, cropping, letterboxing, joining, two
// outputs, stream copy and two-pass encoding; and audio/video synchronisation measured on
// the flash-and-beep clip.
#include "engine/av/library_loader.h"
#include "tests/engine/transcoder_checker.h"
#include "tests/support/test_support.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vantiq;
using namespace vantiq::engine;
using vantiq::test::Fixture;

namespace {

// Libraries are loaded once for the suite; each test gets its own temporary directory, so output
// names can repeat across tests.
class TranscoderConvertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::LoadLibrariesOrFail(kEngineLibraries); }
    void SetUp() override { m_dir = test::MakeTempDir("transcoder-convert"); }
    std::string Out(const std::string& name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

// Width and height are checked only when a video codec is expected, and sample rate and channels
// only when an audio codec is.
struct TExpect {
    const char* format; // demuxer name as probed
    const char* video;  // codec, or "" for none
    const char* tag;    // video tag, or "" not checked
    int width, height;
    const char* audio; // codec, or "" for none
    int sampleRate, channels;
    double duration; // seconds
    // Audio may run longer by the encoder's priming and its zero-padded last frame where the
    // container cannot say so (MP3 in AVI, raw AAC, AC-3); one video frame otherwise.
    double audioSlack = 0.04;
};

struct TCase {
    const char* name;
    const char* input;
    const char* inputLines;
    const char* output;
    const char* lines;
    TExpect expect;
};

// Probes with decoding, so durations come from actual frames and samples. The ASSERTs here end
// only this helper, not the calling test.
void CheckOutput(const std::string& path, const TExpect& e) {
    test::TOutputFacts facts = test::ProbeOutput(path);
    ASSERT_TRUE(facts.Opened) << facts.Error;
    EXPECT_EQ(facts.Format, e.format);
    // An empty codec string means the output must have no stream of that kind.
    if (*e.video) {
        ASSERT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), 1);
        const auto* v = facts.First(AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(v->Codec, e.video);
        if (*e.tag) {
            EXPECT_EQ(v->Tag, e.tag);
        }
        EXPECT_EQ(v->Width, e.width);
        EXPECT_EQ(v->Height, e.height);
        // Guards the 1.0 / FrameRate tolerance below against a zero rate.
        ASSERT_GT(v->FrameRate, 0);
        // The tolerance is one frame plus 1 ms, for example 0.041 s at 25 fps.
        EXPECT_NEAR(v->DecodedDuration, e.duration, 1.0 / v->FrameRate + 1e-3)
            << v->Decoded << " frames";
    } else {
        EXPECT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), 0);
    }
    if (*e.audio) {
        ASSERT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), 1);
        const auto* a = facts.First(AVMEDIA_TYPE_AUDIO);
        EXPECT_EQ(a->Codec, e.audio);
        EXPECT_EQ(a->SampleRate, e.sampleRate);
        EXPECT_EQ(a->Channels, e.channels);
        // Within one video frame; encoder delay and padding stay below that.
        EXPECT_NEAR(a->DecodedDuration, e.duration, e.audioSlack) << a->Decoded << " samples";
    } else {
        EXPECT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), 0);
    }
}

// The Cropped row expects 320 - 16 = 304 wide and 240 - 20 - 20 = 200 high. The letterbox row
// scales to 320x180 and pads to 240 with 30 rows above, leaving 30 below. The trimmed rows expect
// the t= length, 2.0 or 1.5 s.
const TCase kCases[] = {
    {"WmvInAsf",
     "clip.mp4",
     "",
     "out.wmv",
     "vcodec=wmv2\nacodec=wmav2\nvb=800000\nab=128000",
     {"asf", "wmv2", "", 320, 240, "wmav2", 44100, 2, 2.0}},
    {"XvidAndMp3InAvi",
     "clip.mp4",
     "",
     "out.avi",
     "vcodec=mpeg4\nvtag=XVID\nacodec=libmp3lame",
     {"avi", "mpeg4", "XVID", 320, 240, "mp3", 44100, 2, 2.0, 0.07}},
    {"Mpeg4AndAacInMp4",
     "clip.mp4",
     "",
     "out.mp4",
     "vcodec=mpeg4\nacodec=aac",
     {"mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 320, 240, "aac", 44100, 2, 2.0}},
    {"H264AndAacInMp4",
     "clip.mp4",
     "",
     "out.mp4",
     "vcodec=libx264\nacodec=aac\npreset=veryfast",
     {"mov,mp4,m4a,3gp,3g2,mj2", "h264", "", 320, 240, "aac", 44100, 2, 2.0}},
    {"Mpeg1AndMp2InMpeg",
     "clip.avi",
     "",
     "out.mpg",
     "vcodec=mpeg1video\nacodec=mp2",
     {"mpeg", "mpeg1video", "", 320, 240, "mp2", 44100, 1, 2.0}},
    {"DvdTarget",
     "clip.mp4",
     "",
     "out.vob",
     "target=ntsc-dvd",
     {"mpeg", "mpeg2video", "", 720, 480, "ac3", 48000, 2, 2.0, 0.05}},
    {"DvNtsc",
     "clip.mp4",
     "",
     "out.dv",
     "target=ntsc-dv",
     {"dv", "dvvideo", "", 720, 480, "pcm_s16le", 48000, 2, 2.0}},
    {"DvPal",
     "clip.mpg",
     "",
     "out.dv",
     "target=pal-dv",
     {"dv", "dvvideo", "", 720, 576, "pcm_s16le", 48000, 2, 2.0}},
    {"AudioOnlyMp3",
     "clip.mp4",
     "",
     "out.mp3",
     "vn=1\nab=128000",
     {"mp3", "", "", 0, 0, "mp3", 44100, 2, 2.0}},
    {"AudioOnlyAdts",
     "clip.mkv",
     "",
     "out.aac",
     "acodec=aac\nar=22050\nac=1",
     {"aac", "", "", 0, 0, "aac", 22050, 1, 2.0, 0.1}},
    {"AudioOnlyWav",
     "tone.mp3",
     "",
     "out.wav",
     "",
     {"wav", "", "", 0, 0, "pcm_s16le", 44100, 1, 3.0}},
    {"AudioOnlyVorbis",
     "tone.flac",
     "",
     "out.ogg",
     "acodec=libvorbis\nvn=1",
     {"ogg", "", "", 0, 0, "vorbis", 44100, 1, 3.0}},
    {"AudioOnlyAc3",
     "clip.mpg",
     "",
     "out.ac3",
     "ab=192000",
     {"ac3", "", "", 0, 0, "ac3", 48000, 1, 2.0, 0.05}},
    {"AudioOnlyWma",
     "tone.ogg",
     "",
     "out.wma",
     "acodec=wmav2\nvn=1",
     {"asf", "", "", 0, 0, "wmav2", 44100, 1, 3.0}},
    // An audio-only source into a video format: the output has the audio stream only.
    {"AudioSourceInVideoFormat",
     "tone.mp3",
     "",
     "out.avi",
     "",
     {"avi", "", "", 0, 0, "mp3", 44100, 1, 3.0, 0.07}},
    {"TrimmedAtOutput",
     "flash_beep.mp4",
     "",
     "out.mp4",
     "vcodec=mpeg4\nacodec=aac\nss=1.3\nt=2",
     {"mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 320, 240, "aac", 48000, 1, 2.0}},
    {"TrimmedAtInput",
     "flash_beep.mp4",
     "ss=2.5",
     "out.mp4",
     "vcodec=mpeg4\nacodec=aac\nt=1.5",
     {"mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 320, 240, "aac", 48000, 1, 1.5}},
    {"Cropped",
     "clip.mp4",
     "",
     "out.avi",
     "vcodec=mpeg4\nacodec=libmp3lame\ncroptop=20\ncropbottom=20\ncropleft=16",
     {"avi", "mpeg4", "", 304, 200, "mp3", 44100, 2, 2.0, 0.07}},
    {"LetterboxedThroughPad",
     "wide_640x360.mp4",
     "",
     "out.mp4",
     "vcodec=mpeg4\nacodec=aac\ns=320x180\nvf=pad=320:240:0:30",
     {"mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 320, 240, "aac", 44100, 1, 1.0}},
    {"StreamCopy",
     "clip.mp4",
     "",
     "out.mkv",
     "vcodec=copy\nacodec=copy",
     {"matroska,webm", "h264", "", 320, 240, "aac", 44100, 2, 2.0}},
};

class ConversionTable : public TranscoderConvertTest,
                        public ::testing::WithParamInterface<TCase> {};

// Exactly one termination shows the terminate callback fires once per job.
TEST_P(ConversionTable, ConvertsAndProbes) {
    const TCase& c = GetParam();
    std::string out = Out(c.output);
    auto result = test::RunJob({{Fixture(c.input), c.inputLines}}, {test::Output(out, c.lines)});
    ASSERT_TRUE(result.Added) << result.AddError;
    ASSERT_EQ(result.Terminations, 1);
    ASSERT_FALSE(result.Info.Exception) << result.Info.ExceptionMsg;
    EXPECT_TRUE(result.Info.Finished);
    CheckOutput(out, c.expect);
}

// Test names come from each row's name field.
INSTANTIATE_TEST_SUITE_P(Formats, ConversionTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscoderConvertTest, JoinedInputsFollowOneAnother) {
    std::string out = Out("joined.mp4");
    TOutputOptions o = test::Output(out, "vcodec=mpeg4\nacodec=aac");
    o.JoinInputs = true;
    // Both inputs go to the single output because JoinInputs is set on its record.
    auto result = test::RunJob({{Fixture("clip.mp4"), ""}, {Fixture("flash_beep.mp4"), ""}}, {o});
    ASSERT_TRUE(result.Added) << result.AddError;
    ASSERT_FALSE(result.Info.Exception) << result.Info.ExceptionMsg;
    // The joined output is expected to cover 8 s in total and to carry the second clip's 48 kHz
    // mono audio layout.
    CheckOutput(out,
                {"mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 320, 240, "aac", 48000, 1, 8.0, 0.05});
    // The second clip's flashes land 2 s later on the joined time line.
    auto flashes = test::FlashOnsets(out);
    ASSERT_EQ(flashes.size(), 6u);
    // The first flash of the joined file is expected at 2.52 s, within about one frame.
    EXPECT_NEAR(flashes[0], 2.52, 0.045);
}

TEST_F(TranscoderConvertTest, TwoOutputsFromOneJob) {
    std::string a = Out("first.avi"), b = Out("second.wmv");
    auto result = test::RunJob({{Fixture("clip.mp4"), ""}},
                               {test::Output(a, "vcodec=mpeg4\nvtag=XVID\nacodec=libmp3lame"),
                                test::Output(b, "vcodec=wmv2\nacodec=wmav2\ns=160x120\nar=22050")});
    ASSERT_TRUE(result.Added) << result.AddError;
    ASSERT_FALSE(result.Info.Exception) << result.Info.ExceptionMsg;
    CheckOutput(a, {"avi", "mpeg4", "XVID", 320, 240, "mp3", 44100, 2, 2.0, 0.07});
    CheckOutput(b, {"asf", "wmv2", "", 160, 120, "wmav2", 22050, 2, 2.0});
}

TEST_F(TranscoderConvertTest, TwoPassUsesTheFirstPassLog) {
    const std::string log = Out("pass");
    const std::string lines = "vcodec=mpeg4\nvb=150000\nan=1\npasslogfile=" + log;
    auto first = test::RunJob({{Fixture("clip.mp4"), ""}},
                              {test::Output(Out("p1.mp4"), lines + "\npass=1")});
    ASSERT_FALSE(first.Info.Exception) << first.Info.ExceptionMsg;
    auto second = test::RunJob({{Fixture("clip.mp4"), ""}},
                               {test::Output(Out("p2.mp4"), lines + "\npass=2")});
    ASSERT_FALSE(second.Info.Exception) << second.Info.ExceptionMsg;
    CheckOutput(Out("p2.mp4"), {"mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "", 320, 240, "", 0, 0, 2.0});
    // Decode is off because only the size is needed; stat fills it even though the log is not a
    // media file.
    test::TOutputFacts facts = test::ProbeOutput(log + "-0.log", false);
    EXPECT_GT(facts.FileSize, 0);
    // The second pass hits the target far better than a single pass does with this source.
    double seconds = 2.0;
    // Size in bits over 2 s, in kbit/s; it must stay under 225, 1.5 times the 150 kbit/s target.
    double kbits = test::ProbeOutput(Out("p2.mp4"), false).FileSize * 8 / seconds / 1000;
    EXPECT_LT(kbits, 150 * 1.5);
    // Without the log, the second pass fails with the log file in the message.
    auto missing = test::RunJob(
        {{Fixture("clip.mp4"), ""}},
        {test::Output(Out("p3.mp4"), "vcodec=mpeg4\npass=2\npasslogfile=" + Out("none"))});
    // The run has no first-pass log at the passlogfile path, so it must end with an exception.
    EXPECT_TRUE(missing.Info.Exception);
    EXPECT_NE(missing.Info.ExceptionMsg.find("for pass-2 encoding"), std::string::npos);
}

// ---- audio/video synchronisation -----------------------------------------------------------

struct TSyncCase {
    const char* name;
    const char* output;
    const char* lines;
    const char* inputLines;
};

class SyncTable : public TranscoderConvertTest, public ::testing::WithParamInterface<TSyncCase> {};

// Every flash of the source comes with a beep; in the output they stay within one frame.
TEST_P(SyncTable, FlashAndBeepStayTogether) {
    const TSyncCase& c = GetParam();
    std::string out = Out(c.output);
    auto result =
        test::RunJob({{Fixture("flash_beep.mp4"), c.inputLines}}, {test::Output(out, c.lines)});
    ASSERT_TRUE(result.Added) << result.AddError;
    ASSERT_FALSE(result.Info.Exception) << result.Info.ExceptionMsg;
    // Decode is off here because only the frame rate is needed; flashes and beeps are decoded
    // separately.
    auto facts = test::ProbeOutput(out, false);
    const auto* video = facts.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    const double frame = 1.0 / video->FrameRate;
    auto flashes = test::FlashOnsets(out);
    auto beeps = test::BeepOnsets(out);
    // At least three flashes, and equal counts, so flashes and beeps can be paired by index.
    ASSERT_GE(flashes.size(), 3u);
    ASSERT_EQ(flashes.size(), beeps.size());
    for (size_t i = 0; i < flashes.size(); ++i)
        EXPECT_NEAR(flashes[i], beeps[i], frame) << "flash " << i;
}

// The AfterSeek rows seek on the input with ss; XboxWmvOutputStart trims on the output with ss and
// t instead.
const TSyncCase kSyncCases[] = {
    {"XboxWmv", "sync.wmv", "vcodec=wmv2\nacodec=wmav2\nvb=1000000\nab=128000\nar=44100\nac=2", ""},
    {"XboxAvi", "sync.avi", "vcodec=mpeg4\nvtag=XVID\nacodec=libmp3lame\nab=128000\nar=44100", ""},
    {"XboxMp4H264", "sync.mp4", "vcodec=libx264\nacodec=aac\nab=128000\nac=2", ""},
    {"XboxMp4Mpeg4", "sync.mp4", "vcodec=mpeg4\nacodec=aac\nab=128000\nar=44100", ""},
    {"XboxMp4H264AfterSeek", "sync.mp4", "vcodec=libx264\nacodec=aac\nab=128000", "ss=1.7"},
    {"XboxAviAfterSeek", "sync.avi", "vcodec=mpeg4\nvtag=XVID\nacodec=libmp3lame\nar=44100",
     "ss=0.9"},
    {"XboxWmvOutputStart", "sync.wmv", "vcodec=wmv2\nacodec=wmav2\nss=2.2\nt=3", ""},
};

INSTANTIATE_TEST_SUITE_P(Formats, SyncTable, ::testing::ValuesIn(kSyncCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
