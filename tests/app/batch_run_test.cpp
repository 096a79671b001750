// The batch run: Start's map, the progress texts, the run through the real engine, cancel.
#include "app/batch_run.h"
#include "app/engine_file_opener.h"
#include "engine/av/main_thread.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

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
    TProgressTexts t = MakeProgressTexts(info, 3, "/videos/a.avi");
    EXPECT_EQ(t.Percent, 50);
    EXPECT_EQ(t.Time, "45 Second");
    EXPECT_EQ(t.Length, "90 Second");
    EXPECT_EQ(t.Size, "1234 kb");
    EXPECT_EQ(t.Progress, "[2/3]");
    EXPECT_EQ(t.Output, "/videos/a.avi");

    EXPECT_EQ(ProgressPercent(1, -1), 0); // unknown length
    EXPECT_EQ(ProgressPercent(5, 0), 0);
    EXPECT_EQ(ProgressPercent(120, 100), 100);

    std::string caption60 = "/" + std::string(55, 'x') + ".avi"; // 60 characters
    ASSERT_EQ(caption60.size(), 60u);
    EXPECT_EQ(OutputLabelText(caption60), caption60.substr(0, 44) + "...avi");
    std::string caption50 = "/" + std::string(45, 'y') + ".avi";
    EXPECT_EQ(OutputLabelText(caption50), caption50);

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
    void SetUp() override {
        AppTest::SetUp();
        InstallCatalogue();
        WriteSettings("[settings]\nOutPutDir=" + m_dir + "/out\nFormatCode=1\n");
        engine::SetMainThreadDispatcher(&dispatcher);
    }
    void TearDown() override {
        engine::SetMainThreadDispatcher(nullptr);
        AppTest::TearDown();
    }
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
    context.FormatCode = 105; // the window shows WMV although the file could not be written
    TBatchRun run(context);
    ASSERT_TRUE(run.Prepare());
    ASSERT_EQ(run.Results().size(), 1u);
    EXPECT_EQ(run.Results()[0].Output, m_dir + "/out/clip_(new).wmv");
    EXPECT_EQ(list.CellText(0, colDestination), "clip_(new).wmv");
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
    EXPECT_EQ(run.TaskToRow(), (std::vector<int>{0, 2}));
    EXPECT_EQ(engine.TaskCount(), 2);
    EXPECT_EQ(engine.ThreadPriority(), engine::TThreadPriority::tpLower);
    run.Run();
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
    EXPECT_EQ(list.CellText(0, colProgress), "100%");
    EXPECT_EQ(list.CellText(1, colProgress), "");
    EXPECT_EQ(list.CellText(2, colProgress), "100%");
    // Progress of job 1 went to row 2.
    bool sawRow2 = false;
    for (const auto& p : view.progress) {
        EXPECT_NE(p.Row, 1);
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
    engine.SetProgressInterval(100);
    run.Run();
    ASSERT_TRUE(dispatcher.WaitFor(
        [&] {
            if (view.sawFirstJob && !view.cancelled) {
                view.cancelled = true;
                run.Stop();
            }
            return view.runOver > 0;
        },
        std::chrono::seconds(120)));
    EXPECT_TRUE(view.cancelled);
    ASSERT_EQ(view.ended.size(), 3u);
    for (const auto& r : view.ended)
        EXPECT_FALSE(r.Finished) << r.Row;
    EXPECT_NE(list.CellText(0, colProgress), "100%");
}

} // namespace
} // namespace vantiq::test
