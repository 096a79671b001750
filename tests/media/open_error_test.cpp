// The texts of open errors: one table, and the same text for the same file whichever part opens
// it (the probe, the player, a transcoder job's input or output).
#include "engine/av/error_text.h"
#include "engine/av/ffmpeg_headers.h"
#include "engine/av/library_loader.h"
#include "engine/av/main_thread.h"
#include "engine/transcoder/transcode_job.h"
#include "media/player/player.h"
#include "media/probe/media_probe.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantiq;
using engine::OpenErrorText;

namespace {

// Each row runs one code through OpenErrorText. Several codes share one text, and codes without a
// text of their own, zero among them, come back as "Error number N occurred" with the code itself
// as N.
TEST(OpenErrorTextTest, MapsEachCodeToItsText) {
    const struct {
        int code;
        const char* text;
    } rows[] = {
        {AVERROR(ENOENT), "No such file or directory"},
        {AVERROR(EIO), "I/O error"},
        {AVERROR(ENOMEM), "Not enough memory"},
        {AVERROR(EINVAL), "Invalid data found when processing input"},
        {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
        {AVERROR(EPIPE), "End of file"},
        {AVERROR_EOF, "End of file"},
        {AVERROR(EDOM), "Number syntax expected in filename"},
        {-42, "Unknown format"},
        {AVERROR(EILSEQ), "Unknown format"},
        {AVERROR_DEMUXER_NOT_FOUND, "Unknown format"},
        {AVERROR_MUXER_NOT_FOUND, "Unknown format"},
        {-10043, "Unsupported network protocol"},
        {AVERROR(ENOPROTOOPT), "Unsupported network protocol"},
        {AVERROR(EPROTONOSUPPORT), "Unsupported network protocol"},
        {AVERROR_PROTOCOL_NOT_FOUND, "Unsupported network protocol"},
        {AVERROR(ENOSYS), "Not yet implemented in FFmpeg"},
        {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg"},
        {AVERROR(EACCES), "Permission denied"},
        {AVERROR(EPERM), "Permission denied"},
        {AVERROR(ENOSPC), "No space left on device"},
        {AVERROR(EISDIR), "Error number -21 occurred"},
        {AVERROR_BUG, "Error number -558323010 occurred"},
        {0, "Error number 0 occurred"},
    };
    // The code is streamed after the check, so a failing row names itself.
    for (const auto& r : rows)
        EXPECT_EQ(OpenErrorText(r.code), r.text) << r.code;
}

// Each test gets its own temporary folder and the headless dispatcher as the main thread, so the
// probe, the player and a transcoder job can all be opened without a display.
class OpenErrorPathsTest : public ::testing::Test {
protected:
    // Setting these once per suite with overwrite on means the player's SDL setup finds the dummy
    // drivers, so no display or sound card is needed.
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // The libraries are loaded before the dispatcher is installed. The player needs both before
    // Open.
    void SetUp() override {
        test::LoadLibrariesOrFail(engine::kPlayerLibraries);
        engine::SetMainThreadDispatcher(&m_dispatcher);
        m_dir = test::MakeTempDir("open-error");
    }
    // The dispatcher is cleared first, so nothing posts to m_dispatcher once the fixture is torn
    // down.
    void TearDown() override {
        engine::SetMainThreadDispatcher(nullptr);
        // Mode 0700 gives the owner access again to every path a test locked.
        for (const std::string& path : m_locked)
            ::chmod(path.c_str(), 0700);
    }

    // A copy of a readable fixture that nobody may read; empty when this process can read it
    // all the same (as root can).
    std::string UnreadableFile() {
        // The fixture is copied byte for byte, so the only thing wrong with the file is its mode.
        std::string path = m_dir + "/unreadable.mp4";
        {
            std::ifstream in(test::Fixture("clip.mp4"), std::ios::binary);
            std::ofstream out(path, std::ios::binary);
            out << in.rdbuf();
        }
        ::chmod(path.c_str(), 0);
        m_locked.push_back(path);
        // access() reports what this process may really do. A root process passes the check and
        // gets an empty string, which the tests turn into a skip.
        return ::access(path.c_str(), R_OK) == 0 ? std::string() : path;
    }
    // A folder nobody may write into; empty when this process can write there all the same.
    std::string UnwritableFolder() {
        std::string path = m_dir + "/locked";
        ::mkdir(path.c_str(), 0);
        m_locked.push_back(path);
        // The folder is recorded before the check, so teardown unlocks it even when the test
        // skips.
        return ::access(path.c_str(), W_OK) == 0 ? std::string() : path;
    }

    // The reason each part gives for a file it cannot open.
    std::string ProbeError(const std::string& file) {
        media::TMediaProbe probe;
        EXPECT_FALSE(probe.LoadFile(file));
        return probe.LastError();
    }
    std::string PlayerError(const std::string& file) {
        media::TMediaPlayer player;
        EXPECT_FALSE(player.Open(file, media::TPlayerWindow{}, false));
        // A predicate that is never true makes WaitFor serve the main thread for the full 20 ms,
        // so anything the failed open posted there runs before LastError is read.
        m_dispatcher.WaitFor([] { return false; }, std::chrono::milliseconds(20));
        return player.LastError();
    }
    std::string JobInputError(const std::string& file) {
        engine::TTranscodeJob job;
        EXPECT_FALSE(job.AddInput(file, nullptr));
        return job.LastError();
    }

    // The expected text is the path, a colon and a space, then the reason. For example, m_dir +
    // "/missing.mp4" gives that path followed by ": No such file or directory".
    void ExpectSameReason(const std::string& file, const std::string& reason) {
        const std::string expected = file + ": " + reason;
        EXPECT_EQ(ProbeError(file), expected);
        EXPECT_EQ(PlayerError(file), expected);
        EXPECT_EQ(JobInputError(file), expected);
    }

    engine::HeadlessDispatcher m_dispatcher;
    std::string m_dir;
    std::vector<std::string> m_locked;
};

TEST_F(OpenErrorPathsTest, AMissingFileReadsTheSameInProbePlayerAndJob) {
    ExpectSameReason(m_dir + "/missing.mp4", "No such file or directory");
}

TEST_F(OpenErrorPathsTest, AnUnreadableFileReadsTheSameInProbePlayerAndJob) {
    std::string file = UnreadableFile();
    // Under root, chmod 0 does not stop reading, so there is nothing to test.
    if (file.empty())
        GTEST_SKIP() << "this process reads files whatever their mode (root)";
    ExpectSameReason(file, "Permission denied");
}

TEST_F(OpenErrorPathsTest, AnOutputInAFolderThatRefusesWritingSaysSo) {
    std::string folder = UnwritableFolder();
    if (folder.empty())
        GTEST_SKIP() << "this process writes into any folder (root)";
    engine::TTranscodeJob job;
    // An input must be in place first, so any failure that follows comes from the output alone.
    ASSERT_TRUE(job.AddInput(test::Fixture("clip.mp4"), nullptr)) << job.LastError();
    const std::string output = folder + "/out.mp4";
    // A failed AddOutput returns a negative value rather than an index.
    EXPECT_LT(job.AddOutput(output, nullptr), 0);
    EXPECT_EQ(job.LastError(), output + ": Permission denied");
    // The refused output must not be counted.
    EXPECT_EQ(job.OutputCount(), 0);
}

} // namespace
