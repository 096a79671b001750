// Several files of a batch at once: the same outputs as one after another, every event on its
// row, Cancel stopping every running job, a failing file among them, the automatic rule.
#include "app/batch_run.h"
#include "app/engine_file_opener.h"
#include "engine/av/main_thread.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace vantiq::test {
namespace {

using namespace vantiq::app;
namespace fs = std::filesystem;

const std::vector<std::string> kSixClips = {"clip.mp4",       "wide_640x360.mp4", "tone.mp3",
                                            "video_only.mp4", "clip.avi",         "clip.mkv"};

struct RecordingView : IBatchView {
    std::vector<TProgressTexts> progress;
    std::vector<TJobResult> ended;
    int runOver = 0;
    void ProgressChanged(const TProgressTexts& t) override { progress.push_back(t); }
    void JobEnded(const TJobResult& r) override { ended.push_back(r); }
    void RunOver() override { ++runOver; }
};

// What a converted file is made of: its streams and its length.
struct TFacts {
    int Video = 0, Audio = 0, Width = -1, Height = -1;
    std::int64_t Duration = -1;
};

TFacts Facts(const std::string& path) {
    media::TMediaProbe probe;
    TFacts f;
    if (!probe.LoadFile(path))
        return f;
    TProbeResult r = ReadProbeResult(probe);
    f.Video = r.VideoStreamCount;
    f.Audio = r.AudioStreamCount;
    f.Width = r.Width;
    f.Height = r.Height;
    f.Duration = r.DurationUs;
    return f;
}

std::vector<std::string> LeftOvers(const std::string& folder) {
    std::vector<std::string> bad; // zero-size files and temporary files
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".partial" || (e.is_regular_file() && e.file_size() == 0))
            bad.push_back(e.path().filename().string());
    return bad;
}

class BatchParallelTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        InstallCatalogue();
        m_out = m_dir + "/out";
        WriteSettings("[settings]\nOutPutDir=" + m_out + "\nFormatCode=1\n");
        engine::SetMainThreadDispatcher(&dispatcher);
    }
    void TearDown() override {
        engine::SetMainThreadDispatcher(nullptr);
        AppTest::TearDown();
    }
    void AddRows(TFileListModel& list, TSettings& settings, TFormatCatalogue& catalogue,
                 engine::TConvertEngine& engine, const std::vector<std::string>& paths) {
        TEngineFileOpener opener(engine);
        TAddContext context{settings, catalogue, dialogs, opener};
        TAddReport report = list.AddFiles(paths, context);
        ASSERT_EQ(report.Added, static_cast<int>(paths.size()));
    }
    // Copies of the fixtures under names of their own ("<n>_<name>"): a list takes a file once.
    std::vector<std::string> Fixtures(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        fs::create_directories(m_dir + "/in");
        for (const auto& n : names) {
            paths.push_back(m_dir + "/in/" + std::to_string(paths.size()) + "_" + n);
            fs::copy_file(Fixture(n), paths.back(), fs::copy_options::overwrite_existing);
        }
        return paths;
    }

    engine::HeadlessDispatcher dispatcher;
    TScriptedDialogs dialogs;
    std::string m_out;
};

TEST(JobsAtOnceRule, AutomaticIsOnePerCoreWithSingleThreadedCodecs) {
    const struct {
        int setting, cores, jobs, wantJobs, wantThreads;
    } cases[] = {
        {0, 2, 10, 2, 1}, // automatic: one job per core, one codec thread each
        {0, 8, 3, 3, 2},  // never more jobs than files; the cores shared out
        {0, 4, 1, 1, 0},  // one file: the codecs' own threads
        {1, 4, 10, 1, 0}, // one after another, as before
        {3, 2, 10, 3, 1}, // more than the cores when asked
        {0, 0, 5, 1, 0},  // an unknown core count counts as one
        {2, 2, 0, 1, 0},  // an empty batch still runs its one step
    };
    for (const auto& c : cases) {
        TJobsAtOnce r = ChooseJobsAtOnce(c.setting, c.cores, c.jobs);
        EXPECT_EQ(r.Jobs, c.wantJobs) << c.setting << " " << c.cores << " " << c.jobs;
        EXPECT_EQ(r.CodecThreads, c.wantThreads) << c.setting << " " << c.cores << " " << c.jobs;
    }
}

// Six clips at 1, then 2 and 3 at once: every row reaches "100%", each output has the streams
// and the length of the one-at-a-time output, every event lands on its own row.
TEST_F(BatchParallelTest, SixClipsAtOnceMakeTheSameFilesAsOneAfterAnother) {
    TFormatCatalogue catalogue(m_cataloguePath);
    std::map<std::string, TFacts> reference; // by source
    for (int jobs : {1, 2, 3}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(m_out);
        TSettings settings(m_settingsPath);
        settings.SetJobsAtOnce(jobs);
        engine::TConvertEngine engine;
        TFileListModel list;
        AddRows(list, settings, catalogue, engine, Fixtures(kSixClips));
        RecordingView view;
        TBatchRun run({engine, list, settings, catalogue, dialogs}, &view);
        ASSERT_TRUE(run.Prepare());
        EXPECT_EQ(run.JobsAtOnce().Jobs, jobs);
        engine.SetProgressInterval(100);
        run.Run();
        ASSERT_TRUE(
            dispatcher.WaitFor([&] { return view.runOver > 0; }, std::chrono::seconds(300)));
        ASSERT_EQ(view.ended.size(), kSixClips.size());
        std::set<int> endedRows;
        for (const auto& r : view.ended) {
            EXPECT_TRUE(r.Finished && !r.Failed) << r.Source << ": " << r.Message;
            endedRows.insert(r.Row);
            // The row's source went to the row's output.
            EXPECT_EQ(r.Source, list.Caption(r.Row));
            EXPECT_EQ(fs::path(r.Output).filename().string(),
                      fs::path(r.Source).stem().string() + "_(new).avi");
            TFacts f = Facts(r.Output);
            if (jobs == 1) {
                reference[r.Source] = f;
                continue;
            }
            const TFacts& want = reference[r.Source];
            EXPECT_EQ(f.Video, want.Video) << r.Source;
            EXPECT_EQ(f.Audio, want.Audio) << r.Source;
            EXPECT_EQ(f.Width, want.Width) << r.Source;
            EXPECT_EQ(f.Height, want.Height) << r.Source;
            EXPECT_NEAR(static_cast<double>(f.Duration), static_cast<double>(want.Duration), 50000)
                << r.Source;
        }
        EXPECT_EQ(endedRows.size(), kSixClips.size());
        for (int row = 0; row < static_cast<int>(kSixClips.size()); ++row)
            EXPECT_EQ(list.CellText(row, colProgress), "100%") << row;
        // The labels follow one job at a time: the percent shown belongs to the row shown.
        for (const auto& p : view.progress) {
            ASSERT_GE(p.Row, 0);
            EXPECT_EQ(p.Output, OutputLabelText(list.Caption(p.Row)));
            EXPECT_GE(p.Overall, 0);
            EXPECT_LE(p.Overall, 100);
        }
        EXPECT_EQ(LeftOvers(m_out), std::vector<std::string>{});
    }
}

// Cancel in the middle of three at once stops the running jobs and starts no other; a file
// that cannot be read when its turn comes fails with its reason while the others finish.
TEST_F(BatchParallelTest, CancelStopsEveryRunningJobAndAFailingFileSaysWhy) {
    TFormatCatalogue catalogue(m_cataloguePath);
    const std::string gone = m_dir + "/gone.mp4";
    fs::copy_file(Fixture("clip.mp4"), gone);
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "failing file");
        fs::remove_all(m_out);
        if (!fs::exists(gone))
            fs::copy_file(Fixture("clip.mp4"), gone);
        TSettings settings(m_settingsPath);
        settings.SetJobsAtOnce(3);
        engine::TConvertEngine engine;
        TFileListModel list;
        std::vector<std::string> paths = Fixtures(
            {"flash_beep.mp4", "flash_beep.mp4", "flash_beep.mp4", "clip.mp4", "clip.mp4"});
        paths.insert(paths.begin() + 3, gone); // its turn comes after the first three
        constexpr int kGoneRow = 3;
        AddRows(list, settings, catalogue, engine, paths);
        RecordingView view;
        TBatchRun run({engine, list, settings, catalogue, dialogs}, &view);
        ASSERT_TRUE(run.Prepare());
        fs::remove(gone); // the job opens its file only when it starts
        engine.SetProgressInterval(100);
        run.Run();
        bool cancelled = false;
        std::set<int> notStarted; // rows whose job had not started at Cancel
        ASSERT_TRUE(dispatcher.WaitFor(
            [&] {
                if (cancel && !cancelled && !view.progress.empty()) {
                    cancelled = true;
                    for (int task = 0; task < static_cast<int>(run.TaskToRow().size()); ++task) {
                        engine::TTranscodeJob* job = engine.Job(task);
                        if (job && !job->Running() && !job->Terminated())
                            notStarted.insert(run.TaskToRow()[static_cast<size_t>(task)]);
                    }
                    run.Stop();
                }
                return view.runOver > 0;
            },
            std::chrono::seconds(300)));
        if (cancel)
            EXPECT_FALSE(notStarted.empty());
        ASSERT_EQ(view.ended.size(), paths.size());
        std::set<int> progressed;
        for (const auto& p : view.progress)
            progressed.insert(p.Row);
        for (const auto& r : view.ended) {
            if (r.Row == kGoneRow && !cancel) {
                EXPECT_TRUE(r.Failed);
                EXPECT_NE(r.Message.find("No such file or directory"), std::string::npos)
                    << r.Message;
                EXPECT_EQ(list.RowStatus(kGoneRow), TRowStatus::Failed);
                continue;
            }
            if (cancel) {
                // A job that ended before Cancel keeps its whole file; the others leave none,
                // and those not started by then never start.
                EXPECT_FALSE(r.Failed) << r.Row << ": " << r.Message;
                EXPECT_EQ(fs::exists(r.Output), r.Finished) << r.Output;
                if (notStarted.count(r.Row)) {
                    EXPECT_FALSE(r.Finished) << r.Row;
                    EXPECT_EQ(progressed.count(r.Row), 0u) << "started after Cancel: " << r.Row;
                    EXPECT_EQ(list.CellText(r.Row, colProgress), "") << r.Row;
                }
            } else {
                EXPECT_TRUE(r.Finished && !r.Failed) << r.Row << ": " << r.Message;
                EXPECT_GT(fs::file_size(r.Output), 0u);
            }
        }
        EXPECT_EQ(LeftOvers(m_out), std::vector<std::string>{});
    }
}

} // namespace
} // namespace vantiq::test
