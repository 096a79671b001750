/*
 * Exercises the conversion engine end to end against fixture clips: rejected inputs and the output
 * limit, running jobs one at a time or on worker threads, stopping, pausing, tearing the engine
 * down mid-run, how outputs get their final names, and which files jobs hold open. Each test
 * builds a TConvertEngine and attaches a Recorder, which logs every termination and progress event
 * with the thread it came on, all under one mutex. It then adds short jobs through AddJob, starts
 * them and waits on the headless dispatcher until the final all-done event with task index -1
 * arrives. SetUp installs that dispatcher as the main-thread dispatcher, so events the engine
 * hands to the main thread run only while a test is inside a dispatcher wait.
 */
#include "convert/convert_engine.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/library_loader.h"
#include "engine/av/main_thread.h"
#include "engine/picture/shared_worker.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace vantiq::engine;
namespace fs = std::filesystem;

namespace {

// Everything the component reported, with the thread each event came on.
struct Recorder {
    std::mutex lock; // guards every member below
    // One entry per termination event, in arrival order; a job's entry carries its task index, and
    // the final all-done entry carries -1.
    std::vector<TTerminateInfo> terminations;
    // Parallel to terminations: the thread each termination handler ran on, compared with the test
    // thread to tell worker delivery from main-thread delivery.
    std::vector<std::thread::id> terminateThreads;
    std::vector<std::thread::id> progressThreads;
    // Progress events counted per task index, so a test can check that every job reported at least
    // once.
    std::map<int, int> progressPerTask;
    int hooks = 0;

    // Both handlers capture this, so the Recorder must outlive the engine. Each handler takes the
    // lock because termination handlers can run on worker threads while the test thread reads the
    // vectors.
    void Attach(TConvertEngine& engine) {
        engine.SetOnTerminate([this](TCustomConvertEngine&, const TTerminateInfo& info) {
            std::lock_guard g(lock);
            terminations.push_back(info);
            terminateThreads.push_back(std::this_thread::get_id());
        });
        engine.SetOnProgress([this](TCustomConvertEngine&, const PProgressInfo& info) {
            std::lock_guard g(lock);
            progressThreads.push_back(std::this_thread::get_id());
            ++progressPerTask[info.TaskIndex];
        });
    }
    // Termination events so far, the all-done one included; used to wait until a given number of
    // jobs have ended.
    size_t Count() {
        std::lock_guard g(lock);
        return terminations.size();
    }
    // True once the last recorded termination has task index -1, the single event that ends a run.
    bool AllDone() {
        std::lock_guard g(lock);
        return !terminations.empty() && terminations.back().TaskIndex == -1;
    }
};

class ConvertEngineTest : public ::testing::Test {
protected:
    // Fails the test if the engine libraries cannot be loaded, routes main-thread hand-overs to
    // this fixture's dispatcher and keeps the output folder path in out.
    void SetUp() override {
        vantiq::test::LoadLibrariesOrFail(kEngineLibraries);
        SetMainThreadDispatcher(&dispatcher);
        out = vantiq::test::MakeTempDir("engine");
    }
    // Unhooks the dispatcher, so a later test never hands work to this fixture's destroyed member.
    void TearDown() override { SetMainThreadDispatcher(nullptr); }

    // A short job: the first half second of the clip to a small AVI.
    static TOutputOptions ShortOutput() {
        // Starts from the engine defaults, then overrides codecs, size and duration; 500000 is the
        // half second in microseconds.
        TOutputOptions o;
        InitOutputOptions(o);
        o.VideoCodec = "mpeg4";
        o.AudioCodec = "mp2";
        o.FrameSize = "160x120";
        o.Duration = 500000;
        return o;
    }

    // Adds one task for the fixture source plus one short output in out. A failure in either step
    // is recorded as non-fatal, with the engine's last error. Returns the task index, which is -1
    // if AddTask refused the source.
    int AddJob(TConvertEngine& engine, const std::string& outName,
               const std::string& source = "clip.mp4") {
        int index = engine.AddTask(vantiq::test::Fixture(source));
        EXPECT_GE(index, 0) << engine.LastError();
        TOutputOptions o = ShortOutput();
        EXPECT_TRUE(engine.SetOutputFile(index, out + "/" + outName, &o)) << engine.LastError();
        return index;
    }

    // Serves the dispatcher's queue on this thread until done returns true or the timeout passes,
    // and returns whether done became true.
    bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
        return dispatcher.WaitFor(done, std::chrono::seconds(seconds));
    }

    HeadlessDispatcher dispatcher;
    std::string out;
};

// Checks the defaults and the progress interval floor: 50 is raised to 100, while 101 is kept as
// given, so 100 is the lowest value accepted.
TEST_F(ConvertEngineTest, PropertiesAndLibraries) {
    TConvertEngine engine;
    EXPECT_EQ(engine.Version(), "1.0");
    EXPECT_EQ(engine.ProgressInterval(), 500);
    engine.SetProgressInterval(50);
    EXPECT_EQ(engine.ProgressInterval(), 100);
    engine.SetProgressInterval(101);
    EXPECT_EQ(engine.ProgressInterval(), 101);
    EXPECT_TRUE(engine.TriggerEventInMainThread());
    EXPECT_FALSE(engine.Preview());
    EXPECT_FALSE(engine.PreviewBitmap());
    // Loading again from the default folder succeeds even though SetUp has already loaded the
    // libraries.
    EXPECT_TRUE(engine.LoadLibraries(TLibraryLoader::DefaultLibraryFolder()));
}

// A rejected AddTask returns -1, names the cause in LastError and adds nothing. One task then
// accepts exactly 20 outputs, and the 21st is refused with a fixed message.
TEST_F(ConvertEngineTest, BadInputLeavesTheListUnchangedAndOutputsAreLimited) {
    TConvertEngine engine;
    EXPECT_EQ(engine.AddTask(vantiq::test::Fixture("text.avi")), -1);
    EXPECT_NE(engine.LastError().find("text.avi"), std::string::npos) << engine.LastError();
    EXPECT_EQ(engine.AddTask(out + "/missing.mp4"), -1);
    EXPECT_NE(engine.LastError().find("No such file or directory"), std::string::npos)
        << engine.LastError();
    EXPECT_EQ(engine.TaskCount(), 0);

    int index = engine.AddTask(vantiq::test::Fixture("clip.mp4"));
    ASSERT_EQ(index, 0) << engine.LastError();
    // Only probe 0 exists for a task with a single source; asking for probe 1 gives null.
    ASSERT_NE(engine.GetProbe(0, 0), nullptr);
    EXPECT_EQ(engine.GetProbe(0, 0)->VideoStreamCount(), 1);
    EXPECT_EQ(engine.GetProbe(0, 1), nullptr);
    for (int i = 0; i < 20; ++i) {
        TOutputOptions o = ShortOutput();
        ASSERT_TRUE(engine.SetOutputFile(0, out + "/o" + std::to_string(i) + ".avi", &o))
            << i << ": " << engine.LastError();
    }
    TOutputOptions o = ShortOutput();
    EXPECT_FALSE(engine.SetOutputFile(0, out + "/o20.avi", &o));
    EXPECT_EQ(engine.LastError(), "max output files 20 reached");
}

// StartTask(1) runs the three jobs one after another off the test thread. While it works, AddTask,
// a second StartTask and RemoveTask each throw FFmpegException. Terminations arrive in task order,
// then one all-done event.
TEST_F(ConvertEngineTest, OneAtATimeInThreadsEndsWithOneAllDoneEvent) {
    Recorder rec; // outlives the engine
    TConvertEngine engine;
    rec.Attach(engine);
    for (int i = 0; i < 3; ++i)
        AddJob(engine, "one" + std::to_string(i) + ".avi");
    engine.StartTask(1);
    EXPECT_TRUE(engine.Working());
    // try/catch instead of EXPECT_THROW, so that the exact message can be compared.
    try {
        engine.AddTask(vantiq::test::Fixture("clip.mp4"));
        ADD_FAILURE() << "AddTask while working";
    } catch (const FFmpegException& e) {
        EXPECT_STREQ(e.what(), "Cannot AddTask while working.");
    }
    EXPECT_THROW(engine.StartTask(1), FFmpegException);
    EXPECT_THROW(engine.RemoveTask(0), FFmpegException);
    ASSERT_TRUE(WaitFor([&] { return rec.AllDone(); }));
    // Declared after the engine, so it is released before the engine is destroyed at the end of
    // the test.
    std::lock_guard g(rec.lock);
    ASSERT_EQ(rec.terminations.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.terminations[static_cast<size_t>(i)].TaskIndex, i);
        EXPECT_TRUE(rec.terminations[static_cast<size_t>(i)].Finished);
        EXPECT_FALSE(rec.terminations[static_cast<size_t>(i)].Exception)
            << rec.terminations[static_cast<size_t>(i)].ExceptionMsg;
        EXPECT_TRUE(fs::file_size(out + "/one" + std::to_string(i) + ".avi") > 0);
    }
    EXPECT_EQ(rec.terminations[3].TaskIndex, -1);
    EXPECT_TRUE(rec.terminations[3].Finished);
    // Termination handlers ran off the test thread, unlike the progress handlers checked below.
    for (auto id : rec.terminateThreads)
        EXPECT_NE(id, std::this_thread::get_id());
    // Progress reached the main thread, for every job.
    EXPECT_EQ(rec.progressPerTask.size(), 3u);
    for (auto id : rec.progressThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_TRUE(engine.AllDone());
    // Clearing after the run leaves the engine idle and accepting tasks again.
    engine.ClearTasks();
    EXPECT_EQ(engine.TaskCount(), 0);
    EXPECT_FALSE(engine.Working());
    EXPECT_GE(engine.AddTask(vantiq::test::Fixture("clip.mp4")), 0); // accepted again
}

// StartTask(0) runs every job before it returns, so all events are already recorded without any
// waiting, and every termination came on the test thread.
TEST_F(ConvertEngineTest, WithoutThreadsEveryJobRunsOnTheCallingThread) {
    Recorder rec; // outlives the engine
    TConvertEngine engine;
    rec.Attach(engine);
    std::thread::id hookThread;
    // Every hook call sets StopHook; the run still ends with one termination per job plus the
    // all-done event.
    engine.SetOnCustomHook([&](TCustomConvertEngine&, PHookInfo& info) {
        hookThread = std::this_thread::get_id();
        info.StopHook = true;
    });
    AddJob(engine, "a.avi");
    AddJob(engine, "b.avi");
    engine.StartTask(0);
    std::lock_guard g(rec.lock);
    ASSERT_EQ(rec.terminations.size(), 3u);
    EXPECT_EQ(rec.terminations[0].TaskIndex, 0);
    EXPECT_EQ(rec.terminations[1].TaskIndex, 1);
    EXPECT_EQ(rec.terminations[2].TaskIndex, -1);
    for (auto id : rec.terminateThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

// StopAll(true) before any StartTask still yields a termination for each waiting job, marked not
// Finished, then the all-done event, all delivered through the dispatcher.
TEST_F(ConvertEngineTest, StopAllBeforeAnyJobRanTerminatesEachJobThenAllDone) {
    Recorder rec; // outlives the engine
    TConvertEngine engine;
    rec.Attach(engine);
    AddJob(engine, "s0.avi");
    AddJob(engine, "s1.avi");
    engine.StopAll(true);
    ASSERT_TRUE(WaitFor([&] { return rec.AllDone(); }, 20));
    std::lock_guard g(rec.lock);
    ASSERT_EQ(rec.terminations.size(), 3u);
    EXPECT_FALSE(rec.terminations[0].Finished);
    EXPECT_FALSE(rec.terminations[1].Finished);
    EXPECT_EQ(rec.terminations[2].TaskIndex, -1);
    // Nothing half-made is left behind.
    EXPECT_FALSE(fs::exists(out + "/s0.avi") && fs::file_size(out + "/s0.avi") == 0);
}

// Many short jobs, some failing, with pause, resume and a stop in the middle: every round
// delivers exactly one termination per job and one all-done event.
TEST_F(ConvertEngineTest, StressOneTerminationPerJobEveryRound) {
    // Each round has its own engine and Recorder, so counts never carry over between rounds.
    for (int round = 0; round < 3; ++round) {
        Recorder rec;
        TConvertEngine engine;
        rec.Attach(engine);
        // Throwing from the hook for task 3 must still leave that task with exactly one
        // termination.
        engine.SetOnCustomHook([](TCustomConvertEngine&, PHookInfo& info) {
            if (info.TaskIndex == 3)
                throw std::runtime_error("hook failure");
        });
        int jobs = 0;
        for (int i = 0; i < 20; ++i) {
            // For i = 5, 12 and 19 the output path points into a folder that is never created.
            std::string folder = (i % 7 == 5) ? out + "/missing-folder" : out;
            int index = engine.AddTask(vantiq::test::Fixture("clip.mp4"));
            ASSERT_GE(index, 0);
            // Every job is counted, including those whose output could not be set, because each
            // still owes one termination.
            ++jobs;
            TOutputOptions o = ShortOutput();
            engine.SetOutputFile(
                index, folder + "/r" + std::to_string(round) + "_" + std::to_string(i) + ".avi",
                &o); // may fail for the missing folder: the job then fails
        }
        engine.SetProgressInterval(100);
        // Two jobs run at a time.
        engine.StartTask(2);
        // The results of these waits are ignored: if the jobs end sooner, the pause and the stop
        // simply find fewer jobs running.
        WaitFor([&] { return rec.Count() >= 3; }, 60);
        engine.PauseAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine.ResumeAll();
        WaitFor([&] { return rec.Count() >= 6; }, 60);
        // Alternates StopAll(true) and StopAll(false) between rounds, so both paths must give one
        // termination per job.
        engine.StopAll(round % 2 == 0);
        ASSERT_TRUE(WaitFor([&] { return rec.AllDone(); }, 60)) << "round " << round;
        std::lock_guard g(rec.lock);
        ASSERT_EQ(rec.terminations.size(), static_cast<size_t>(jobs) + 1) << "round " << round;
        std::map<int, int> perTask;
        // Skips the last entry, the all-done event, which is checked separately below.
        for (size_t i = 0; i + 1 < rec.terminations.size(); ++i)
            ++perTask[rec.terminations[i].TaskIndex];
        EXPECT_EQ(perTask.size(), static_cast<size_t>(jobs));
        for (auto& [task, n] : perTask)
            EXPECT_EQ(n, 1) << "task " << task;
        EXPECT_EQ(rec.terminations.back().TaskIndex, -1);
    }
    // Across all rounds, no file in out is empty, whether its job finished, failed or was stopped.
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.is_regular_file()) {
            EXPECT_GT(entry.file_size(), 0u) << entry.path();
        }
    }
}

// A window closing during a run: the main thread is busy for a moment (it serves no
// hand-over, while the workers raise progress and preview events for it), then detaches the
// handlers and destroys the component, at a random point of a run of two jobs at once. Every
// round ends (the watchdog turns a hang into a failure), no handler runs once detached, no
// thread is left behind and no empty output is left.
TEST_F(ConvertEngineTest, TearDownFromABusyMainThreadEndsEveryRound) {
    using std::chrono::milliseconds;
    // The random serve and busy times move the point in the run where the tear-down lands.
    std::mt19937 random(vantiq::test::RandomSeed());
    ShareWork(2, [](int) {}); // the process's one helper thread stays: started before counting
    // Baseline taken after the helper thread started, so each round must come back to exactly this
    // count.
    const int threads = vantiq::test::ThreadCount();
    for (int round = 0; round < 6; ++round) {
        // How long the main thread serves hand-overs before it goes busy; with 0, the workers meet
        // a busy main thread right away.
        const int serveMs = std::uniform_int_distribution(0, 400)(random);
        const int busyMs = std::uniform_int_distribution(150, 350)(random);
        const bool detachFirst = round % 2 == 0; // else the destructor detaches them
        SCOPED_TRACE("round " + std::to_string(round) + ": served " + std::to_string(serveMs) +
                     " ms, busy " + std::to_string(busyMs) + " ms" +
                     (detachFirst ? ", handlers detached first" : ""));
        {
            // Destroyed at the end of the block, after the engine, so its 60 seconds cover the
            // whole tear-down.
            vantiq::test::TWatchdog watchdog("engine tear-down round " + std::to_string(round),
                                             std::chrono::seconds(60));
            bool ownerGone = false; // main thread only
            // lateCalls counts handler calls made after ownerGone was set, and must stay 0.
            int progress = 0, previews = 0, lateCalls = 0;
            auto engine = std::make_unique<TConvertEngine>();
            // Preview bitmaps on, so the workers also raise preview events for the main thread.
            engine->SetPreviewBitmap(true);
            engine->SetProgressInterval(100);
            engine->SetOnProgress([&](TCustomConvertEngine&, const PProgressInfo&) {
                ++progress;
                lateCalls += ownerGone;
            });
            engine->SetOnPreviewBitmap([&](TCustomConvertEngine&, const TPreviewInfo& info) {
                ++previews;
                lateCalls += ownerGone;
                EXPECT_GT(info.Bitmap->Width, 0);
            });
            for (int i = 0; i < 3; ++i) {
                int index = engine->AddTask(vantiq::test::Fixture("flash_beep.mp4"));
                ASSERT_GE(index, 0) << engine->LastError();
                TOutputOptions o = ShortOutput();
                o.Duration = kNoTime; // the whole file
                ASSERT_TRUE(engine->SetOutputFile(
                    index, out + "/t" + std::to_string(round) + "_" + std::to_string(i) + ".avi",
                    &o))
                    << engine->LastError();
            }
            engine->StartTask(2);
            // The predicate is never true, so this serves hand-overs for exactly serveMs.
            dispatcher.WaitFor([] { return false; }, milliseconds(serveMs));
            std::this_thread::sleep_for(milliseconds(busyMs)); // serves nothing meanwhile
            if (detachFirst) {
                // In even rounds the handlers are cleared by hand. In odd rounds ownerGone is set
                // only after reset, so the destructor alone must keep them from running.
                engine->SetOnProgress(nullptr);
                engine->SetOnPreviewBitmap(nullptr);
                ownerGone = true;
            }
            // Runs on the test thread, which is not serving the dispatcher, while two jobs may be
            // mid-run and waiting on it; destruction still has to finish.
            engine.reset();
            ownerGone = true;
            // A short last serve runs anything still queued; a handler reached here counts as a
            // late call.
            dispatcher.WaitFor([] { return false; }, milliseconds(20));
            EXPECT_EQ(lateCalls, 0);
            std::printf("round %d: %d progress and %d preview events\n", round, progress, previews);
        }
        // Every thread the engine started must be gone within 10 seconds.
        EXPECT_EQ(vantiq::test::WaitForThreadCount(threads, std::chrono::seconds(10)), threads);
        EXPECT_EQ(vantiq::test::EmptyFiles(out), std::vector<std::string>{});
    }
}

} // namespace

namespace {

// The files in a folder, by name.
std::vector<std::string> FolderNames(const std::string& folder) {
    // Sorted, so comparisons with expected lists do not depend on directory order.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// True if a name begins with stem plus a dot and ends in .partial; for stem taken.avi, the name
// taken.avi.1.partial matches, while taken.avi itself does not.
bool HasPartial(const std::vector<std::string>& names, const std::string& stem) {
    for (const auto& n : names)
        if (n.rfind(stem + ".", 0) == 0 && n.size() > 8 && n.ends_with(".partial"))
            return true;
    return false;
}

// A job's file exists under its name only once the job finished: before, it is a temporary
// file beside it; a stopped job and a job that never ran leave nothing; a name another
// program takes during the run is never replaced when the job asks for the next name.
TEST_F(ConvertEngineTest, OutputsGetTheirNamesOnlyWhenTheJobFinished) {
    Recorder rec;
    TConvertEngine engine;
    rec.Attach(engine);
    std::vector<std::vector<std::string>> seen; // the folder at each progress event
    bool stopAtFirst = false;
    // On the first progress event, if it comes from task 0, creates two files under the jobs'
    // final names as another program would. In the second part, every progress event stops all
    // jobs from inside the handler.
    engine.SetOnProgress([&](TCustomConvertEngine& sender, const PProgressInfo& info) {
        seen.push_back(FolderNames(out));
        if (seen.size() == 1 && info.TaskIndex == 0 && !stopAtFirst) {
            std::ofstream(out + "/taken.avi") << "the user's file";
            std::ofstream(out + "/replaced.avi") << "an older file";
        }
        if (stopAtFirst)
            sender.StopAll(false);
    });
    AddJob(engine, "taken.avi");
    AddJob(engine, "replaced.avi");
    EXPECT_EQ(FolderNames(out), std::vector<std::string>{}) << "no placeholder before the start";
    // Only job 0 gets a callback: when its name is found taken, it is given taken_1.avi. Job 1 has
    // no callback and ends up written under replaced.avi.
    engine.Job(0)->SetOnNameTaken([&](const std::string& name) {
        EXPECT_EQ(name, out + "/taken.avi");
        return out + "/taken_1.avi";
    });
    engine.SetProgressInterval(100);
    engine.StartTask(1);
    ASSERT_TRUE(WaitFor([&] { return rec.AllDone(); }));
    for (const auto& t : rec.terminations)
        EXPECT_FALSE(t.Exception) << t.TaskIndex << ": " << t.ExceptionMsg;
    ASSERT_FALSE(seen.empty());
    // By the first progress event, job 0 is writing a temporary file beside taken.avi.
    EXPECT_TRUE(HasPartial(seen.front(), "taken.avi"));
    // At no progress event did any other name appear in the folder.
    for (const auto& names : seen)
        for (const auto& n : names)
            EXPECT_TRUE(n.ends_with(".partial") || n == "taken.avi" || n == "replaced.avi" ||
                        n == "taken_1.avi")
                << n;
    EXPECT_EQ(FolderNames(out),
              (std::vector<std::string>{"replaced.avi", "taken.avi", "taken_1.avi"}));
    std::ifstream user(out + "/taken.avi");
    std::string text((std::istreambuf_iterator<char>(user)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "the user's file");
    EXPECT_GT(fs::file_size(out + "/taken_1.avi"), 1000u);
    EXPECT_GT(fs::file_size(out + "/replaced.avi"), 1000u) << "no callback: the name is taken back";
    // KeptOutputs reports the name the output was finally stored under.
    EXPECT_EQ(engine.Job(0)->KeptOutputs(), std::vector<std::string>{out + "/taken_1.avi"});
    engine.ClearTasks();

    // Stopped in the middle, and never started: nothing is left.
    fs::remove_all(out);
    fs::create_directories(out);
    stopAtFirst = true;
    seen.clear();
    {
        std::lock_guard g(rec.lock);
        rec.terminations.clear();
    }
    // Job 0 converts all of flash_beep and is stopped at its first progress event; job 1 never
    // starts.
    int index = engine.AddTask(vantiq::test::Fixture("flash_beep.mp4"));
    ASSERT_GE(index, 0) << engine.LastError();
    TOutputOptions o = ShortOutput();
    o.Duration = kNoTime; // the whole file: long enough to be stopped in the middle
    ASSERT_TRUE(engine.SetOutputFile(index, out + "/stopped.avi", &o)) << engine.LastError();
    AddJob(engine, "never.avi");
    engine.StartTask(1);
    ASSERT_TRUE(WaitFor([&] { return rec.AllDone(); }));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(HasPartial(seen.front(), "stopped.avi"));
    // The stopped job removed its temporary file, and the job that never ran created nothing.
    EXPECT_EQ(FolderNames(out), std::vector<std::string>{});
}

} // namespace

namespace {

// Counts this process's open descriptors by listing /proc/self/fd, which needs Linux. The
// iterator's own descriptor is in every listing, so differences between counts are unaffected.
int OpenFileCount() {
    return static_cast<int>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

} // namespace

// With SetOpenJobsWhenStarted(true), an added job is parked: it keeps only its records and opens
// its files only while it runs.
TEST_F(ConvertEngineTest, JobsOpenedWhenStartedHoldNoFileBeforeOrAfterTheirRun) {
    Recorder rec;
    TConvertEngine engine;
    rec.Attach(engine);
    engine.SetOpenJobsWhenStarted(true);
    const int before = OpenFileCount();
    for (int i = 0; i < 5; ++i) {
        // Only a job given records for its input and outputs can be opened again later.
        TInputOptions in;
        InitInputOptions(in);
        int index = engine.AddTask(vantiq::test::Fixture("clip.mp4"), &in);
        ASSERT_EQ(index, i) << engine.LastError();
        TOutputOptions o = ShortOutput();
        ASSERT_TRUE(engine.SetOutputFile(index, out + "/parked" + std::to_string(i) + ".avi", &o))
            << engine.LastError();
    }
    // The one output folder is held (by every job writing into it), no file of any job.
    EXPECT_EQ(OpenFileCount(), before + 1) << "waiting jobs hold their files";
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(engine.Job(i)->Parked()) << i;
    // Two jobs at a time.
    engine.StartTask(2);
    ASSERT_TRUE(WaitFor([&] { return rec.AllDone(); }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(fs::file_size(out + "/parked" + std::to_string(i) + ".avi"), 1000u) << i;
        // Ended, the job holds its records only, as before it started.
        EXPECT_TRUE(engine.Job(i)->Parked()) << i;
        EXPECT_EQ(engine.Job(i)->InputOptions(0).FileName, vantiq::test::Fixture("clip.mp4"));
    }
    // The count falls back to the starting value, one below the count while the jobs waited: the
    // output folder is no longer held either.
    EXPECT_EQ(OpenFileCount(), before) << "ended jobs hold their files";
    std::lock_guard g(rec.lock);
    for (const auto& t : rec.terminations)
        EXPECT_FALSE(t.Exception) << t.TaskIndex << ": " << t.ExceptionMsg;
}
