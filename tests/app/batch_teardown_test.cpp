// The batch run torn down while it works, as a closing window does it: the main thread is
// busy for a moment (it serves no hand-over while the engine raises progress and preview
// events for it), then the run and the engine component are destroyed.
#include "app/batch_run.h"
#include "app/engine_file_opener.h"
#include "engine/av/main_thread.h"
#include "engine/picture/shared_worker.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <random>

namespace vantiq::test {
namespace {

using namespace vantiq::app;
using std::chrono::milliseconds;

// The progress window: it is gone (its destructor has run) before the run it owns goes.
struct TClosingView : IBatchView {
    bool gone = false; // main thread only, like every call below
    int calls = 0;
    int lateCalls = 0;
    void Called() {
        ++calls;
        lateCalls += gone;
    }
    void ProgressChanged(const TProgressTexts&) override { Called(); }
    void PreviewChanged(const engine::TBitmap24&) override { Called(); }
    void JobEnded(const TJobResult&) override { Called(); }
    void RunOver() override { Called(); }
};

class BatchTearDownTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        InstallCatalogue();
        engine::SetMainThreadDispatcher(&dispatcher);
    }
    void TearDown() override {
        engine::SetMainThreadDispatcher(nullptr);
        AppTest::TearDown();
    }

    engine::HeadlessDispatcher dispatcher;
    TScriptedDialogs dialogs;
};

// Every round ends (the watchdog turns a hang into a failure), no view call comes once the
// window is gone, no thread is left behind and no empty output is left. The engine is
// destroyed with the run in half of the rounds; in the others it lives on, as the main
// window's does, and takes the next batch.
TEST_F(BatchTearDownTest, ClosingTheWindowsFromABusyMainThreadEndsEveryRound) {
    std::mt19937 random(RandomSeed());
    engine::ShareWork(2, [](int) {}); // the process's one helper thread stays: started first
    const int threads = ThreadCount();
    auto engine = std::make_unique<engine::TConvertEngine>();
    for (int round = 0; round < 4; ++round) {
        const int serveMs = std::uniform_int_distribution(0, 500)(random);
        const int busyMs = std::uniform_int_distribution(150, 350)(random);
        const bool engineToo = round % 2 == 0;
        SCOPED_TRACE("round " + std::to_string(round) + ": served " + std::to_string(serveMs) +
                     " ms, busy " + std::to_string(busyMs) + " ms" +
                     (engineToo ? ", engine destroyed too" : ""));
        const std::string outDir = m_dir + "/out" + std::to_string(round);
        WriteSettings("[settings]\nOutPutDir=" + outDir + "\nFormatCode=1\n");
        TSettings settings(m_settingsPath);
        TFormatCatalogue catalogue(m_cataloguePath);
        TFileListModel list;
        {
            TEngineFileOpener opener(*engine);
            TAddContext context{settings, catalogue, dialogs, opener};
            TAddReport report = list.AddFiles(
                {Fixture("flash_beep.mp4"), Fixture("clip.mp4"), Fixture("faststart.mp4")},
                context);
            ASSERT_EQ(report.Added, 3);
        }
        {
            TWatchdog watchdog("batch tear-down round " + std::to_string(round),
                               std::chrono::seconds(60));
            TClosingView view;
            auto run = std::make_unique<TBatchRun>(
                TBatchContext{*engine, list, settings, catalogue, dialogs}, &view);
            ASSERT_TRUE(run->Prepare());
            engine->SetProgressInterval(100);
            run->Run();
            dispatcher.WaitFor([] { return false; }, milliseconds(serveMs));
            std::this_thread::sleep_for(milliseconds(busyMs)); // serves nothing meanwhile
            view.gone = true;
            run.reset();
            if (engineToo)
                engine.reset();
            dispatcher.WaitFor([] { return false; }, milliseconds(20));
            EXPECT_EQ(view.lateCalls, 0);
            std::printf("round %d: %d view calls before the close\n", round, view.calls);
        }
        EXPECT_EQ(WaitForThreadCount(threads, std::chrono::seconds(10)), threads);
        if (engine)
            EXPECT_NO_THROW(engine->ClearTasks()); // the next batch may come
        else
            engine = std::make_unique<engine::TConvertEngine>();
        EXPECT_EQ(EmptyFiles(outDir), std::vector<std::string>{});
    }
}

} // namespace
} // namespace vantiq::test
