// The batch run: Start's map, the progress texts, the run through the real engine, cancel.
#include "app/batch_run.h"
#include "app/end_actions.h"
#include "app/engine_file_opener.h"
#include "engine/av/main_thread.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <thread>

namespace vantiq::test {
namespace {

using namespace vantiq::app;
namespace fs = std::filesystem;

TEST(BatchTexts, ProgressLabelsAndCaptions) {
    engine::PProgressInfo info;
    info.TaskIndex = 1;
    info.CurrentTime = 45'000'000;
    info.TotalDuration = 90'000'000;
    info.TotalSize = 1'234'567;
    // TaskIndex is counted from zero, so index 1 of 3 tasks reads "[2/3]". 45 of 90 seconds gives
    // 50%, and 1,234,567 bytes read as "1234 kb", which is whole thousands of bytes with the rest
    // dropped.
    TProgressTexts t = MakeProgressTexts(info, 3, "/videos/a.avi");
    EXPECT_EQ(t.Percent, 50);
    EXPECT_EQ(t.Time, "45 Second");
    EXPECT_EQ(t.Length, "90 Second");
    EXPECT_EQ(t.Size, "1234 kb");
    EXPECT_EQ(t.Progress, "[2/3]");
    EXPECT_EQ(t.Output, "/videos/a.avi");

    // An unknown (-1) or zero length gives 0 rather than dividing by it, and a current time past
    // the length is held at 100.
    EXPECT_EQ(ProgressPercent(1, -1), 0); // unknown length
    EXPECT_EQ(ProgressPercent(5, 0), 0);
    EXPECT_EQ(ProgressPercent(120, 100), 100);

    std::string caption60 = "/" + std::string(55, 'x') + ".avi"; // 60 characters
    ASSERT_EQ(caption60.size(), 60u);
    // A 60-character path keeps its first 44 characters, then "...", then the extension without
    // its dot: 44 + 3 + 3 = 50 characters. A path of exactly 50 characters (1 + 45 + 4) stays
    // whole.
    EXPECT_EQ(OutputLabelText(caption60), caption60.substr(0, 44) + "...avi");
    std::string caption50 = "/" + std::string(45, 'y') + ".avi";
    EXPECT_EQ(OutputLabelText(caption50), caption50);

    // Each stored priority setting 0..3 maps to one engine priority. For an unknown value such as
    // 4, PriorityFromSetting returns false and p still holds tpNormal, the value it had before the
    // call.
    const struct {
        int value;
        bool known;
        engine::TThreadPriority priority;
    } rows[] = {{0, true, engine::TThreadPriority::tpIdle},
                {1, true, engine::TThreadPriority::tpNormal},
                {2, true, engine::TThreadPriority::tpLower},
                {3, true, engine::TThreadPriority::tpLowest},
                {4, false, engine::TThreadPriority::tpNormal}};
    for (const auto& r : rows) {
        engine::TThreadPriority p = engine::TThreadPriority::tpNormal;
        EXPECT_EQ(PriorityFromSetting(r.value, p), r.known) << r.value;
        EXPECT_EQ(p, r.priority) << r.value;
    }
}

TEST(BatchTexts, TimeRemainingFromTheWorkDoneSoFar) {
    const std::int64_t s = 1'000'000;
    TRemainingTime t;
    // Each job weighs its length in microseconds, so the two jobs total 20 s of weight.
    t.Reset({10 * s, 10 * s});
    // Nothing done yet gives no estimate, -1, however long the run has converted.
    EXPECT_EQ(t.RemainingUs(5.0), -1); // nothing done yet
    // 5 s of job 0 over a total weight of 20 s gives 0.25.
    t.Progress(0, 5 * s, 10 * s);
    EXPECT_DOUBLE_EQ(t.DoneFraction(), 0.25);
    EXPECT_EQ(t.RemainingUs(0.5), -1); // under a second of converting
    // 5 s of converting covered a quarter of the work. The whole run is then estimated at 20 s,
    // which leaves 15 s.
    EXPECT_EQ(t.RemainingUs(5.0), 15 * s);
    t.JobEnded(0); // a stopped or failed job counts as done too
    EXPECT_DOUBLE_EQ(t.DoneFraction(), 0.5);
    t.JobEnded(1);
    // Both jobs ended, so the fraction is 1 and nothing remains.
    EXPECT_EQ(t.RemainingUs(20.0), 0);
    // An index outside the jobs, here 7 or -1, must be ignored rather than counted or faulted.
    t.Progress(7, 1, 1); // no such job
    t.JobEnded(-1);

    // Unknown lengths weigh the mean of the known ones; the engine's total replaces a weight.
    t.Reset({-1, 20 * s, 0});
    // The -1 and the 0 both count as unknown, so the mean of the known lengths is 20 s. Each
    // unknown job then weighs 20 s, the total is 60 s, and the 10 s done give 10/60.
    t.Progress(0, 10 * s, -1);
    EXPECT_DOUBLE_EQ(t.DoneFraction(), 10.0 / 60.0);
    // The engine reports 40 s for job 0, which replaces its weight of 20 s: 40 + 20 + 20 = 80.
    t.Progress(0, 10 * s, 40 * s);
    EXPECT_DOUBLE_EQ(t.DoneFraction(), 10.0 / 80.0);
    t.Progress(0, 90 * s, 40 * s); // past its end: the job's whole weight, no more
    EXPECT_DOUBLE_EQ(t.DoneFraction(), 40.0 / 80.0);
    // None known: one second each.
    t.Reset({-1, -1});
    // With no known length each job weighs one second, so 0.5 s of job 1 over 2 s gives 0.25. A
    // reported total of 0 does not replace a weight.
    t.Progress(1, 500'000, 0);
    EXPECT_DOUBLE_EQ(t.DoneFraction(), 0.25);
    // With no jobs the fraction is 0, not a division by a zero total.
    t.Reset({});
    EXPECT_EQ(t.DoneFraction(), 0.0);

    // Microseconds are shown as H:MM:SS with seconds rounded up: 1 µs reads "0:00:01" and
    // 59,000,001 µs reads "0:01:00". Hours are not wrapped, so 360,000 s reads "100:00:00". A
    // negative value gives an empty text.
    const struct {
        std::int64_t us;
        const char* text;
    } texts[] = {{-1, ""},
                 {0, "0:00:00"},
                 {1, "0:00:01"},
                 {59'000'001, "0:01:00"},
                 {3661 * s, "1:01:01"},
                 {360000 * s, "100:00:00"}};
    for (const auto& c : texts)
        EXPECT_EQ(RemainingTimeText(c.us), c.text) << c.us;
}

// While it lives, no file of this process may grow past the limit (writes fail with EFBIG):
// a job whose output outgrows it fails while writing, a job with a smaller output finishes.
class TFileSizeLimit {
public:
    // Only the soft limit is lowered; the hard limit kept in m_old is left as it was. SIGXFSZ is
    // ignored first, so a write past the limit returns EFBIG instead of the default action of the
    // signal ending the test process.
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the old limit, then the old handler. Every later file write in the process depends
    // on this running.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
};
// clip.mp4's output in the default format is about 390 kB, tone.mp3's about 60 kB.
constexpr rlim_t kLimitBetweenClipAndTone = 200'000;

// Records each view call in arrival order. The runs deliver these calls through the main-thread
// dispatcher, which this test thread serves while it waits in WaitFor.
struct RecordingView : IBatchView {
    std::vector<TProgressTexts> progress;
    std::vector<TJobResult> ended;
    int runOver = 0;
    void ProgressChanged(const TProgressTexts& t) override { progress.push_back(t); }
    void JobEnded(const TJobResult& r) override { ended.push_back(r); }
    void RunOver() override { ++runOver; }
};

class BatchRunTest : public AppTest {
protected:
    // jobsAtOnce=1 makes the jobs run one after another, so the events arrive in row order.
    // Installing the dispatcher lets the engine hand events to this thread.
    void SetUp() override {
        AppTest::SetUp();
        InstallCatalogue();
        // One file after another (several at once: batch_parallel_test).
        WriteSettings("[settings]\nOutPutDir=" + m_dir + "/out\nFormatCode=1\njobsAtOnce=1\n");
        engine::SetMainThreadDispatcher(&dispatcher);
    }
    // The dispatcher is removed before AppTest tears down, because the dispatcher member is
    // destroyed with the fixture.
    void TearDown() override {
        engine::SetMainThreadDispatcher(nullptr);
        AppTest::TearDown();
    }
    // Adds the fixtures through the real engine opener. The test stops if any file was not added,
    // because later checks index rows by position.
    void AddRows(TFileListModel& list, TSettings& settings, TFormatCatalogue& catalogue,
                 engine::TConvertEngine& engine, const std::vector<std::string>& names) {
        TEngineFileOpener opener(engine);
        TAddContext context{settings, catalogue, dialogs, opener};
        std::vector<std::string> paths;
        for (const auto& n : names)
            paths.push_back(Fixture(n));
        TAddReport report = list.AddFiles(paths, context);
        ASSERT_EQ(report.Added, static_cast<int>(names.size()));
    }

    engine::HeadlessDispatcher dispatcher;
    TScriptedDialogs dialogs;
};

TEST_F(BatchRunTest, NoCheckedRowOnlyWarns) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    engine::TConvertEngine engine;
    TFileListModel list;
    AddRows(list, settings, catalogue, engine, {"clip.mp4"});
    list.UncheckAll();
    // With every row unchecked, Prepare shows one warning, returns false and queues no engine
    // task.
    TBatchRun run({engine, list, settings, catalogue, dialogs});
    EXPECT_FALSE(run.Prepare());
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Please select a file by clicking the check box!");
    EXPECT_EQ(dialogs.Messages[0].Title, "Warning");
    EXPECT_EQ(engine.TaskCount(), 0);
}

TEST_F(BatchRunTest, StartTakesTheFormatShownAndTheCellShowsTheFileName) {
    TSettings settings(m_settingsPath); // "FormatCode=1" stored (AVI)
    TFormatCatalogue catalogue(m_cataloguePath);
    engine::TConvertEngine engine;
    TFileListModel list;
    AddRows(list, settings, catalogue, engine, {"clip.mp4"});
    TBatchContext context{engine, list, settings, catalogue, dialogs};
    // The format given in the context overrides the stored code 1, so the output takes the .wmv
    // extension.
    context.FormatCode = 105; // the window shows WMV although the file could not be written
    TBatchRun run(context);
    ASSERT_TRUE(run.Prepare());
    ASSERT_EQ(run.Results().size(), 1u);
    EXPECT_EQ(run.Results()[0].Output, m_dir + "/out/clip_(new).wmv");
    EXPECT_EQ(list.CellText(0, colDestination), "clip_(new).wmv");
    // Prepare queued a task that this test never runs, so it is dropped here.
    engine.ClearTasks();
}

TEST_F(BatchRunTest, TheMapSkipsUncheckedRowsAndEventsReachTheirRows) {
    TSettings settings(m_settingsPath);
    settings.SetPriority(2);
    TFormatCatalogue catalogue(m_cataloguePath);
    engine::TConvertEngine engine;
    TFileListModel list;
    AddRows(list, settings, catalogue, engine, {"clip.mp4", "wide_640x360.mp4", "tone.mp3"});
    list.SetChecked(1, false);
    RecordingView view;
    TBatchRun run({engine, list, settings, catalogue, dialogs}, &view);
    ASSERT_TRUE(run.Prepare());
    // Engine task index to list row: unchecked row 1 gets no task, so task 1 belongs to row 2.
    EXPECT_EQ(run.TaskToRow(), (std::vector<int>{0, 2}));
    EXPECT_EQ(engine.TaskCount(), 2);
    // Stored priority 2 maps to tpLower, as in the priority table above.
    EXPECT_EQ(engine.ThreadPriority(), engine::TThreadPriority::tpLower);
    run.Run();
    // WaitFor serves the engine's hand-overs on this thread until RunOver has been seen, with a
    // limit of 120 seconds.
    ASSERT_TRUE(dispatcher.WaitFor([&] { return view.runOver > 0; }, std::chrono::seconds(120)));
    EXPECT_EQ(view.runOver, 1);
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(engine.TaskCount(), 0); // cleared at the run-over event
    ASSERT_EQ(view.ended.size(), 2u);
    EXPECT_EQ(view.ended[0].Row, 0);
    EXPECT_EQ(view.ended[1].Row, 2);
    for (const auto& r : view.ended) {
        EXPECT_TRUE(r.Finished) << r.Message;
        EXPECT_GT(fs::file_size(r.Output), 0u);
    }
    // Unchecked row 1 never ran, so its progress cell stays empty.
    EXPECT_EQ(list.CellText(0, colProgress), "100%");
    EXPECT_EQ(list.CellText(1, colProgress), "");
    EXPECT_EQ(list.CellText(2, colProgress), "100%");
    // Progress of job 1 went to row 2.
    bool sawRow2 = false;
    for (const auto& p : view.progress) {
        EXPECT_NE(p.Row, 1);
        // The "[2/2]" label counts tasks, not rows: the second task carries row 2 of three rows.
        sawRow2 = sawRow2 || (p.Row == 2 && p.Progress == "[2/2]");
    }
    EXPECT_TRUE(sawRow2);
    EXPECT_GT(run.PreviewBitmap().Width, 0);
}

TEST_F(BatchRunTest, CancelDuringTheFirstJobStopsTheRest) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    engine::TConvertEngine engine;
    TFileListModel list;
    AddRows(list, settings, catalogue, engine, {"flash_beep.mp4", "clip.mp4", "tone.mp3"});
    // Cancel is a click of its own, after the progress event that showed the first job.
    struct CancelView : RecordingView {
        void ProgressChanged(const TProgressTexts& t) override {
            RecordingView::ProgressChanged(t);
            sawFirstJob = sawFirstJob || t.Row == 0;
        }
        bool sawFirstJob = false;
        bool cancelled = false;
    } view;
    TBatchRun run({engine, list, settings, catalogue, dialogs}, &view);
    ASSERT_TRUE(run.Prepare());
    // A shorter progress interval makes progress events come more often, so one for row 0 arrives
    // while the first job runs.
    engine.SetProgressInterval(100);
    run.Run();
    ASSERT_TRUE(dispatcher.WaitFor(
        [&] {
            // Stop runs once, on the serving thread between hand-overs, like a click handled after
            // the progress event.
            if (view.sawFirstJob && !view.cancelled) {
                view.cancelled = true;
                run.Stop();
            }
            return view.runOver > 0;
        },
        std::chrono::seconds(120)));
    EXPECT_TRUE(view.cancelled);
    // All three jobs report an end after the cancel, including the two that never started, and
    // none of them is finished.
    ASSERT_EQ(view.ended.size(), 3u);
    for (const auto& r : view.ended)
        EXPECT_FALSE(r.Finished) << r.Row;
    EXPECT_NE(list.CellText(0, colProgress), "100%");
}

// Rows without an output say why: a source gone before Start is skipped, a job that cannot
// write its output failed; the finished row reads "100%".
TEST_F(BatchRunTest, FailedAndSkippedRowsCarryTheirReason) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    engine::TConvertEngine engine;
    TFileListModel list;
    std::string gone = m_dir + "/gone.mp4";
    // A copy is added while it exists and removed before Prepare, so Prepare finds that row's
    // source missing.
    fs::copy_file(Fixture("clip.mp4"), gone);
    AddRows(list, settings, catalogue, engine, {"clip.mp4"});
    TEngineFileOpener opener(engine);
    TAddContext addContext{settings, catalogue, dialogs, opener};
    ASSERT_EQ(list.AddFiles({gone, Fixture("tone.mp3")}, addContext).Added, 2);
    fs::remove(gone);
    // Prepare clears the earlier status. The check two lines below sees row 2 with no status after
    // Start.
    list.SetRowStatus(2, TRowStatus::Failed, "an earlier run"); // cleared by this Start
    RecordingView view;
    TBatchRun run({engine, list, settings, catalogue, dialogs}, &view);
    ASSERT_TRUE(run.Prepare());
    // The skipped row gets no task, so the tasks map to rows 0 and 2.
    EXPECT_EQ(run.TaskToRow(), (std::vector<int>{0, 2}));
    EXPECT_EQ(list.RowStatus(1), TRowStatus::Skipped);
    EXPECT_EQ(list.CellText(1, colProgress), "Skipped");
    EXPECT_FALSE(list.RowStatusReason(1).empty());
    EXPECT_EQ(list.RowStatus(2), TRowStatus::None);
    EXPECT_EQ(list.CellText(2, colProgress), "");
    {
        // The limit holds only for the run. 200,000 bytes lies between the clip output (about 390
        // kB) and the tone output (about 60 kB), so row 0 fails while writing and row 2 finishes.
        TFileSizeLimit limit(kLimitBetweenClipAndTone);
        run.Run();
        ASSERT_TRUE(
            dispatcher.WaitFor([&] { return view.runOver > 0; }, std::chrono::seconds(120)));
    }
    EXPECT_EQ(list.RowStatus(0), TRowStatus::Failed);
    EXPECT_EQ(list.CellText(0, colProgress), "Failed");
    // The failure reason shown for the row is the job result's own message.
    EXPECT_EQ(list.RowStatusReason(0), run.Results()[0].Message);
    EXPECT_NE(list.RowStatusReason(0), "");
    EXPECT_EQ(list.CellText(2, colProgress), "100%");
    EXPECT_EQ(list.RowStatus(2), TRowStatus::None);
    // The finished job's last labels are those of its end.
    bool sawEnd = false;
    for (const auto& p : view.progress)
        if (p.Row == 2 && p.Percent == 100) {
            sawEnd = true;
            EXPECT_EQ(p.Time, p.Length);
            EXPECT_EQ(p.Progress, "[2/2]");
            EXPECT_NE(p.Size, "");
            EXPECT_EQ(p.Remaining, "0:00:00");
        }
    EXPECT_TRUE(sawEnd);
}

// The end actions go through the installed actions: the folder opens after the last job
// finished; the power-off runs on a thread of its own and its refusal is kept to be shown.
struct FakeEndActions : IEndActions {
    std::vector<std::string> opened;
    std::atomic<int> powerOffs{0};
    std::atomic<bool> powerOffOnMainThread{false};
    std::thread::id mainThread = std::this_thread::get_id();
    bool openOk = true, powerOffOk = true;
    // The fake always fills in an error, so the test shows that an error is kept only when the
    // call returns false.
    bool OpenFolder(const std::string& folder, std::string& error) override {
        opened.push_back(folder);
        error = "no file browser";
        return openOk;
    }
    // The fake records whether it was ever called on the thread that built it. It sleeps so that
    // the power-off is still running after RunOver and must be waited for.
    bool PowerOff(std::string& error) override {
        powerOffOnMainThread = powerOffOnMainThread || std::this_thread::get_id() == mainThread;
        ++powerOffs;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        error = "Access denied";
        return powerOffOk;
    }
};

// The same single-row list is prepared again for each case. The case rows are open, shut down,
// last job fails, open succeeds, power-off succeeds, expected opens, expected power-offs and
// expected errors.
TEST_F(BatchRunTest, EndActionsRunAfterTheLastFinishedJobOnly) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    engine::TConvertEngine engine;
    TFileListModel list;
    AddRows(list, settings, catalogue, engine, {"clip.mp4"});
    FakeEndActions actions;
    SetEndActions(&actions);
    const struct {
        bool open, shutDown, lastFails, openOk, powerOffOk;
        int opened, powerOffs;
        std::vector<std::string> errors;
    } cases[] = {
        {true, false, false, true, true, 1, 0, {}},
        {true,
         true,
         false,
         false,
         false,
         1,
         1,
         {"Cannot open the output folder " + m_dir + "/out: no file browser.",
          "Cannot shut down the computer: Access denied."}},
        {false, true, false, true, true, 0, 1, {}},
        {true, true, true, true, true, 0, 0, {}}, // the last job failed: nothing
    };
    for (const auto& c : cases) {
        // The counters are reset per case, because the fake lives across all of them.
        actions.opened.clear();
        actions.powerOffs = 0;
        actions.openOk = c.openOk;
        actions.powerOffOk = c.powerOffOk;
        RecordingView view;
        TBatchRun run({engine, list, settings, catalogue, dialogs}, &view);
        run.SetOpenFolderAtEnd(c.open);
        run.SetShutDownAtEnd(c.shutDown);
        ASSERT_TRUE(run.Prepare());
        {
            std::optional<TFileSizeLimit> limit;
            if (c.lastFails)
                limit.emplace(kLimitBetweenClipAndTone);
            run.Run();
            ASSERT_TRUE(
                dispatcher.WaitFor([&] { return view.runOver > 0; }, std::chrono::seconds(120)));
        }
        EXPECT_EQ(run.Results()[0].Failed, c.lastFails);
        // The power-off runs on another thread, so its count and error are read only after
        // WaitEndActions.
        run.WaitEndActions();
        EXPECT_FALSE(run.EndActionsPending());
        EXPECT_EQ(actions.opened.size(), static_cast<size_t>(c.opened));
        if (c.opened) {
            EXPECT_EQ(actions.opened[0], m_dir + "/out");
        }
        EXPECT_EQ(actions.powerOffs, c.powerOffs);
        // A refused open and a refused power-off each leave one message, the folder message first.
        EXPECT_EQ(run.EndActionErrors(), c.errors);
    }
    // No case may have run the power-off on the thread that serves the main-thread hand-overs.
    EXPECT_FALSE(actions.powerOffOnMainThread);
    SetEndActions(nullptr);
    // Clearing the installed actions brings back other actions, not the fake.
    EXPECT_NE(&EndActions(), &actions);
}

} // namespace
} // namespace vantiq::test
