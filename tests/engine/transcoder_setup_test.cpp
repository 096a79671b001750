// Set-up of a job: the refusals of inputs and outputs, stream maps, and the options of the
// output set-up whose effect shows in the file (metadata, copy from the first key frame,
// statistics file, bitstream filters, subtitles).
#include "engine/av/library_loader.h"
#include "tests/engine/transcoder_checker.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace vantiq;
using namespace vantiq::engine;
using vantiq::test::Fixture;
namespace fs = std::filesystem;

namespace {

// Each test asks MakeTempDir for its own directory, so the output files one test checks are not
// those of another.
class TranscoderSetupTest : public ::testing::Test {
protected:
    // Called once for the suite, before any of its tests runs.
    static void SetUpTestSuite() { test::LoadLibrariesOrFail(kEngineLibraries); }
    void SetUp() override { m_dir = test::MakeTempDir("transcoder-setup"); }
    // Builds a path in the test's directory, e.g. Out("a.mp4") gives m_dir + "/a.mp4"; the same
    // path is used to add an output and later to check that no file was left there.
    std::string Out(const std::string& name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

// Refusals when an input or an output is added: the reason is the job's LastError and
// nothing of the refused file stays in the job.
TEST_F(TranscoderSetupTest, RefusedInputsAndOutputsSayWhy) {
    // The option text given to the input, one key=value per line, and the exact LastError its
    // refusal must leave.
    struct InputCase {
        const char* lines;
        const char* message;
    };
    const InputCase inputs[] = {
        {"f=nosuchformat", "Unknown input format: \"nosuchformat\""},
        {"vcodec=nosuchdecoder", "Unknown decoder 'nosuchdecoder'"},
        {"acodec=h264", "Invalid decoder type 'h264'"},
        {"programid=5", "Specified program id not found"},
    };
    // A new job per case, so the count checked below holds only what this case left behind.
    for (const auto& c : inputs) {
        TTranscodeJob job;
        TInputOptions in;
        in.ExtOptions = c.lines;
        // The fixture file itself opens; the refusal comes from the options alone, and the option
        // text is printed if the check fails.
        EXPECT_FALSE(job.AddInput(Fixture("clip.mp4"), &in)) << c.lines;
        EXPECT_EQ(job.LastError(), c.message);
        EXPECT_EQ(job.InputCount(), 0);
    }

    // The file is a std::string because one expected message quotes the full output path built by
    // Out.
    struct OutputCase {
        std::string file;
        const char* lines;
        std::string message;
    };
    const OutputCase outputs[] = {
        {Out("a.mp4"), "f=nosuchformat",
         "Requested output format 'nosuchformat' is not a suitable output format"},
        {Out("a.nosuchextension"), "",
         "Unable to find a suitable output format for '" + Out("a.nosuchextension") + "'"},
        {Out("a.mp4"), "vcodec=nosuchencoder",
         "new_video_stream fail: Unknown encoder 'nosuchencoder'"},
        {Out("a.mp4"), "acodec=libx264", "new_audio_stream fail: Invalid encoder type 'libx264'"},
        {Out("a.mp4"), "acodec=opus",
         "new_audio_stream fail: encoder 'opus' is experimental and might produce bad results.\r\n"
         "Add '-strict experimental' if you want to use it.\r\n"
         "Or use the non experimental encoder 'libopus'."},
        {Out("a.mp4"), "vcodec=mpeg4\nrc_override=0,10",
         "new_video_stream fail: error parsing rc_override"},
    };
    for (const auto& c : outputs) {
        TTranscodeJob job;
        // A valid input is added first, so each refusal below is caused by the output's options
        // alone.
        ASSERT_TRUE(job.AddInput(Fixture("clip.mp4"), nullptr));
        TOutputOptions o = test::Output(c.file, c.lines);
        // AddOutput returns the index of the new output, so a negative value marks a refusal; the
        // joined output below gets index 0.
        EXPECT_LT(job.AddOutput(c.file, &o), 0) << c.lines;
        EXPECT_EQ(job.LastError(), c.message);
        EXPECT_EQ(job.OutputCount(), 0);
        // A refused output must leave no file on disk.
        EXPECT_FALSE(fs::exists(c.file)) << c.lines;
    }

    // A joined output is the last one.
    TTranscodeJob job;
    ASSERT_TRUE(job.AddInput(Fixture("clip.mp4"), nullptr));
    ASSERT_TRUE(job.AddInput(Fixture("clip.avi"), nullptr));
    TOutputOptions joined = test::Output(Out("j.mp4"), "");
    joined.JoinInputs = true;
    // Joining both inputs into one output sums their durations: 2000000 for the first and 2040000
    // for the second.
    ASSERT_EQ(job.AddOutput(joined.FileName, &joined), 0);
    EXPECT_EQ(job.TotalDuration(), 2000000 + 2040000);
    // Once a joined output exists, any further output is refused.
    EXPECT_LT(job.AddOutput(Out("k.mp4"), nullptr), 0);
    EXPECT_EQ(job.LastError(), "Cannot join more than one output file.");
    // Legacy encoder names resolve where the old name cannot be used as it is.
    TOutputOptions vorbis = test::Output(Out("v.ogg"), "acodec=vorbis\nvn=1");
    TTranscodeJob other;
    ASSERT_TRUE(other.AddInput(Fixture("tone.mp3"), nullptr));
    EXPECT_EQ(other.AddOutput(vorbis.FileName, &vorbis), 0) << other.LastError();
}

// Failures found when the run prepares the streams end the job with their message.
TEST_F(TranscoderSetupTest, StreamMapFailuresEndTheRun) {
    // The input fixture, the input's option text, the output's option text and the message the run
    // must end with.
    struct Case {
        const char* input;
        const char* inputLines;
        const char* lines;
        const char* message;
    };
    const Case cases[] = {
        {"clip.mp4", "", "vcodec=mpeg4\nacodec=aac\nmap=0.0",
         "Number of stream maps must match number of output streams"},
        {"clip.mp4", "", "vcodec=mpeg4\nacodec=aac\nmap=0.7\nmap=0.1",
         "Could not find input stream #0.7"},
        {"clip.mp4", "", "vcodec=mpeg4\nacodec=aac\nmap=0.0:0.9\nmap=0.1",
         "Could not find sync stream #0.9"},
        {"clip.mp4", "", "vcodec=mpeg4\nacodec=aac\nmap=0.1\nmap=0.0",
         "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
        {"tone.mp3", "", "an=1", "Output file #0 does not contain any stream"},
        {"clip.mp4", "an=1", "vcodec=mpeg4\nan=0\nacodec=aac",
         "Could not find input stream matching output stream #0.1 (Audio)"},
    };
    for (const Case& c : cases) {
        auto r =
            test::RunJob({{Fixture(c.input), c.inputLines}}, {test::Output(Out("m.mp4"), c.lines)});
        // Added must hold: these options pass AddOutput, and the failure only shows when the run
        // maps the streams.
        ASSERT_TRUE(r.Added) << c.lines << ": " << r.AddError;
        // The job ends exactly once, and its info carries the exception with the mapping message.
        EXPECT_EQ(r.Terminations, 1);
        EXPECT_TRUE(r.Info.Exception);
        EXPECT_EQ(r.Info.ExceptionMsg, c.message);
        // The output opened for the run is removed when the run fails before any stream is
        // written.
        EXPECT_FALSE(fs::exists(Out("m.mp4"))) << "empty output deleted";
    }
}

TEST_F(TranscoderSetupTest, StreamMappingIsLoggedAndFollowed) {
    // Captures the log for the whole run, so the mapping lines printed while preparing the streams
    // can be searched afterwards.
    test::TLogCapture log;
    // The second audio track of the Matroska clip, synchronised to the video.
    auto r = test::RunJob(
        {{Fixture("clip.mkv"), ""}},
        {test::Output(Out("m.mkv"), "vcodec=mpeg4\nacodec=aac\nsn=1\nmap=0.0\nmap=0.2:0.0")});
    ASSERT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
    EXPECT_TRUE(log.Contains("Stream mapping:"));
    EXPECT_TRUE(log.Contains("  Stream #0.0 -> #0.0 (Video)"));
    EXPECT_TRUE(log.Contains("  Stream #0.2 -> #0.1 (Audio) [sync #0.0 (Video)]"));
    auto facts = test::ProbeOutput(Out("m.mkv"), false);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), 1);
    // The sample rate picks out which audio track was mapped: 48000 belongs to the second track.
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_AUDIO)->SampleRate, 48000)
        << "the second track is the 48 kHz one";
}

TEST_F(TranscoderSetupTest, MetadataOfRecordsAndMapsReachesTheFile) {
    // map_meta_data=0:0 copies the metadata of input 0 into output 0, while the Comment field adds
    // a tag of its own.
    TOutputOptions o = test::Output(Out("tags.mp4"), "vcodec=mpeg4\nacodec=aac\nmap_meta_data=0:0");
    o.Comment = "converted";
    auto r = test::RunJob({{Fixture("clip.mp4"), ""}}, {o});
    ASSERT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
    auto facts = test::ProbeOutput(Out("tags.mp4"), false);
    EXPECT_EQ(facts.Tag("title"), "Vantiq test clip") << "copied from the input";
    EXPECT_EQ(facts.Tag("comment"), "converted");
}

TEST_F(TranscoderSetupTest, StreamCopyStartsAtAKeyFrameUnlessCopyinkf) {
    // flash_beep.mp4 has a key frame every second; the output starts at 0.5 s.
    auto plain = test::RunJob({{Fixture("flash_beep.mp4"), ""}},
                              {test::Output(Out("k.mkv"), "vcodec=copy\nan=1\nss=0.5")});
    ASSERT_FALSE(plain.Info.Exception) << plain.Info.ExceptionMsg;
    auto keys = test::KeyFlags(Out("k.mkv"), AVMEDIA_TYPE_VIDEO);
    ASSERT_FALSE(keys.empty());
    EXPECT_TRUE(keys.front());
    // 125 video packets from the key frame at 1 s to the end.
    EXPECT_EQ(keys.size(), 125u) << "from the key frame at 1 s";

    auto all = test::RunJob({{Fixture("flash_beep.mp4"), ""}},
                            {test::Output(Out("n.mkv"), "vcodec=copy\nan=1\nss=0.5\ncopyinkf=1")});
    ASSERT_FALSE(all.Info.Exception) << all.Info.ExceptionMsg;
    keys = test::KeyFlags(Out("n.mkv"), AVMEDIA_TYPE_VIDEO);
    ASSERT_FALSE(keys.empty());
    EXPECT_FALSE(keys.front());
    // 137 - 125 = 12 extra packets, those from 0.52 s up to the key frame at 1 s, so the first one
    // is not a key frame.
    EXPECT_EQ(keys.size(), 137u) << "every frame from 0.52 s";
}

TEST_F(TranscoderSetupTest, StatisticsFileBitstreamFiltersAndSubtitles) {
    const std::string stats = Out("vstats.log");
    auto r = test::RunJob(
        {{Fixture("clip.mkv"), ""}},
        {test::Output(Out("s.mkv"),
                      "vcodec=mpeg4\nacodec=aac\nvbsf=dump_extra\nvstats_file=" + stats)});
    ASSERT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
    std::ifstream file(stats);
    std::string line;
    int lines = 0;
    while (std::getline(file, line)) {
        ++lines;
        // Each line must begin with "frame= " (rfind from position 0 is a prefix test) and carry
        // the size and the picture type.
        EXPECT_EQ(line.rfind("frame= ", 0), 0u) << line;
        EXPECT_NE(line.find(" f_size= "), std::string::npos) << line;
        EXPECT_NE(line.find(" type= "), std::string::npos) << line;
    }
    // 50 lines, one per encoded frame, matching the 50 video frames decoded from the output below.
    EXPECT_EQ(lines, 50);
    auto facts = test::ProbeOutput(Out("s.mkv"));
    ASSERT_TRUE(facts.Opened);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->Decoded, 50);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_SUBTITLE), 1) << "the text subtitle is converted too";
    std::vector<bool> subtitles = test::KeyFlags(Out("s.mkv"), AVMEDIA_TYPE_SUBTITLE);
    // The converted subtitle stream holds two packets.
    EXPECT_EQ(subtitles.size(), 2u);
}

} // namespace

namespace {

TEST_F(TranscoderSetupTest, EncoderListsDecideRatesAndTheInputIsHandedOut) {
    test::TLogCapture log;
    TTranscodeJob job;
    // Records the context it is attached to; the run sets it back to nullptr once the input is
    // closed.
    struct Probe : IInputProbe {
        AVFormatContext* seen = nullptr;
        void AttachContext(AVFormatContext* context) override { seen = context; }
    };
    AVFormatContext* opened = nullptr;
    // Called while AddInput opens the file, with the input's index and its format context.
    job.SetOnInputOpened([&](TCustomTranscoder&, int index, AVFormatContext* context) {
        EXPECT_EQ(index, 0);
        opened = context;
    });
    ASSERT_TRUE(job.AddInput(Fixture("clip.mp4"), nullptr));
    ASSERT_NE(opened, nullptr);
    // The context handed to the callback is the one the job keeps for input 0.
    EXPECT_EQ(opened, job.InputContext(0));
    auto probe = std::make_unique<Probe>();
    Probe* raw = probe.get();
    // The job takes ownership of the probe, and SetProbe attaches the open input's context to it
    // at once.
    job.SetProbe(0, std::move(probe));
    EXPECT_EQ(raw->seen, opened);
    EXPECT_EQ(job.Probe(0), raw);

    // MPEG-1 video knows a list of frame rates, MP2 a list of sample rates.
    TOutputOptions o =
        test::Output(Out("rates.mpg"), "vcodec=mpeg1video\nr=26\nacodec=mp2\nar=47000");
    ASSERT_EQ(job.AddOutput(o.FileName, &o), 0) << job.LastError();
    // The sample rate is replaced while the output is added, and the log names the rate chosen.
    EXPECT_TRUE(
        log.Contains("Requested sampling rate unsupported using closest supported (48000)"));
    job.Start(false);
    EXPECT_EQ(raw->seen, nullptr) << "the probe lets go of the closed input";
    auto facts = test::ProbeOutput(Out("rates.mpg"), false);
    ASSERT_TRUE(facts.Opened);
    // The frame rate 26 was replaced by the listed rate 25.
    EXPECT_DOUBLE_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->FrameRate, 25.0);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_AUDIO)->SampleRate, 48000);
}

} // namespace
