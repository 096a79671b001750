// The transcoder's rules that do not need a whole format matrix: the synchronisation and
// volume rules as functions, run control (start, stop, pause, termination), the per-frame
// hook and previews, progress, and bad input and faults ending the job cleanly.
#include "engine/av/library_loader.h"
#include "engine/av/main_thread.h"
#include "engine/transcoder/transcoder_sync.h"
#include "tests/engine/transcoder_checker.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vantiq;
using namespace vantiq::engine;
using vantiq::test::Fixture;
namespace fs = std::filesystem;

namespace {

// ---- rules as functions ----------------------------------------------------------------------

TEST(VideoSyncRule, DecidesDropsDuplicatesAndMoves) {
    // Each row gives the drift d (the existing comments read it in frame durations), the vsync
    // mode, and whether the output format has a variable frame rate. It also gives the expected
    // frame count, the number of copies inserted before the frame, and whether the position moves
    // instead.
    struct Case {
        double d;
        int vsync;
        bool variableFormat;
        int frames, duplicates;
        bool move;
    };
    // With vsync 1 the drop point lies between -1.2 and -1.0, so -1.0 is still encoded. Duplicates
    // start only past 1.0: 2.0 gives 2 and 2.6 gives 3. Mode 2 drops at -0.7 but keeps -0.5, and
    // moves at 0.7 but not 0.5. Mode -1 acts like mode 2 when the format is variable and like mode
    // 1 otherwise. Mode 0 neither drops nor duplicates, even at ±5.
    const Case cases[] = {
        {0.0, 1, false, 1, 0, false},  // on time
        {-1.2, 1, false, 0, 0, false}, // far too early: dropped
        {-1.0, 1, false, 1, 0, false}, // early but kept at constant rate
        {1.0, 1, false, 1, 0, false},  // a little late: no duplicate yet
        {2.0, 1, false, 1, 2, false},  // gap of three frame durations: two copies before
        {2.6, 1, false, 1, 3, false},
        {-0.7, 2, false, 0, 0, false}, // variable rate drops sooner
        {-0.5, 2, false, 1, 0, false}, // half a frame late is still encoded, position kept
        {0.5, 2, false, 1, 0, false},
        {0.7, 2, false, 1, 0, true}, // variable rate moves the position instead
        {0.7, -1, true, 1, 0, true}, // automatic follows the format
        {2.0, -1, false, 1, 2, false},
        {-5.0, 0, false, 1, 0, false}, // passthrough never drops
        {5.0, 0, false, 1, 0, false},
    };
    // Each failure message carries d and vsync, so a failing row can be found in the table.
    for (const Case& c : cases) {
        // DecideVideoSync is a pure function of its three arguments, so no job, file or library is
        // needed here.
        TVideoSyncDecision d = DecideVideoSync(c.d, c.vsync, c.variableFormat);
        EXPECT_EQ(d.Frames, c.frames) << "d=" << c.d << " vsync=" << c.vsync;
        EXPECT_EQ(d.Duplicates, c.duplicates) << "d=" << c.d << " vsync=" << c.vsync;
        EXPECT_EQ(d.MovePosition, c.move) << "d=" << c.d << " vsync=" << c.vsync;
    }
}

// Constant frame rate: the slot nearest a frame's time is its own; of two frames for one slot
// the nearer wins.
TEST(FrameGridRule, NearestFrameTakesTheSlot) {
    // The time is the frame's time in slot units; next is the first slot still free. The held
    // fields describe a frame waiting for its slot, and they matter only when held is true.
    struct Case {
        double time;
        std::int64_t next;
        bool held;
        std::int64_t heldSlot;
        double heldTime;
        TGridAction action;
    };
    // Worked rows: 3.1 and a held 3.4 both round to slot 3, and 0.1 from the slot beats 0.4, so
    // the new frame replaces the held one. With the two swapped the new frame is dropped. -0.7
    // rounds to slot -1, before free slot 0, so it is dropped. 2.6 rounds to slot 3, where the
    // held frame sits exactly at 3.0, so it loses.
    const Case cases[] = {
        {0.0, 0, false, 0, 0, TGridAction::Hold},
        {0.4, 0, false, 0, 0, TGridAction::Hold},
        {-0.7, 0, false, 0, 0, TGridAction::Drop},        // before the first free slot
        {4.4, 3, true, 3, 3.2, TGridAction::EmitAndHold}, // the held frame keeps slot 3
        {4.6, 3, true, 3, 3.2, TGridAction::EmitAndHold}, // slot 4 is skipped: repeated
        {3.1, 3, true, 3, 3.4, TGridAction::Replace},     // same slot, nearer: it wins
        {3.4, 3, true, 3, 3.1, TGridAction::Drop},        // same slot, farther: dropped
        {2.6, 3, true, 3, 3.0, TGridAction::Drop},
        {2.2, 3, true, 3, 3.0, TGridAction::Drop}, // behind the held frame
    };
    // PlaceOnGrid only returns an action; the test does no emitting or holding itself.
    for (const Case& c : cases)
        EXPECT_EQ(PlaceOnGrid(c.time, c.next, c.held, c.heldSlot, c.heldTime), c.action)
            << "time " << c.time << " held " << c.held << " at " << c.heldTime;
}

// Drift and Samples are counted in samples at 48 kHz, so 14400 is 0.3 s and 9600 is 0.2 s. The
// threshold of 0.1 s is 4800 samples.
TEST(AudioSyncRule, InsertsDiscardsCompensatesOrLeaves) {
    const int rate = 48000;
    // first marks the first audio of the stream, which is corrected at once in either direction.
    // async bounds how far a later chunk may be stretched or squeezed.
    struct Case {
        double drift;
        bool first;
        int async;
        TAudioSyncAction action;
        int samples;
    };
    // Later drift smaller than the threshold is compensated by at most async samples: 2000 becomes
    // +100 and -2000 becomes -100. With async 1 it is ignored. Drift past the threshold gets
    // silence whatever async is, and async 0 turns every correction off.
    const Case cases[] = {
        {14400, true, 1, TAudioSyncAction::InsertSilence, 14400}, // 0.3 s late at the start
        {-2000, true, 1, TAudioSyncAction::Discard, 2000},
        {40, true, 1, TAudioSyncAction::None, 0},              // within 50 samples
        {2000, false, 1, TAudioSyncAction::None, 0},           // small later drift left alone
        {2000, false, 100, TAudioSyncAction::Compensate, 100}, // clamped to "async"
        {-30, false, 100, TAudioSyncAction::None, 0},
        {-2000, false, 100, TAudioSyncAction::Compensate, -100},
        {9600, false, 1, TAudioSyncAction::InsertSilence, 9600}, // beyond 0.1 s: silence
        {14400, true, 0, TAudioSyncAction::None, 0},             // no audio sync at all
    };
    for (const Case& c : cases) {
        // 0.1 is the threshold in seconds; the rule multiplies it by the rate to compare it with
        // the drift in samples.
        TAudioSyncDecision d = DecideAudioSync(c.drift, c.first, rate, 0.1, c.async);
        EXPECT_EQ(d.Action, c.action) << "drift=" << c.drift;
        EXPECT_EQ(d.Samples, c.samples) << "drift=" << c.drift;
    }
}

// Volume 256 is unity, because the rule is (s × vol + 128) >> 8, so 512 doubles and 128 halves.
TEST(VolumeRule, Vol512DoublesAndClips) {
    std::int16_t s16[] = {100, -100, 20000, -20000, 32767, -32768, 0, 1};
    // 20000 × 2 = 40000 is clipped to 32767, and -32768 × 2 is clipped to -32768. Sample 1 gives
    // (512 + 128) >> 8 = 2.
    ApplyVolumeToSamples(reinterpret_cast<std::uint8_t*>(s16), 8, AV_SAMPLE_FMT_S16, 512);
    const std::int16_t expected[] = {200, -200, 32767, -32768, 32767, -32768, 0, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s16[i], expected[i]) << i;
    // (s x vol + 128) >> 8 rounds: 3 x 128 / 256 = 1.5 -> 1 (+128 then shift).
    std::int16_t half[] = {3, -3};
    ApplyVolumeToSamples(reinterpret_cast<std::uint8_t*>(half), 2, AV_SAMPLE_FMT_S16, 128);
    // 3 × 128 + 128 = 512, and 512 >> 8 = 2.
    EXPECT_EQ(half[0], 2);
    // -3 × 128 + 128 = -256, and the arithmetic shift gives -1. An exact half rounds up on both
    // signs: 1.5 gives 2 and -1.5 gives -1.
    EXPECT_EQ(half[1], -1);
    float flt[] = {0.25f, 0.75f, -0.75f};
    // Float samples are scaled without rounding and clipped to [-1, 1]: 0.75 × 2 = 1.5 becomes
    // 1.0, and -1.5 becomes -1.0.
    ApplyVolumeToSamples(reinterpret_cast<std::uint8_t*>(flt), 3, AV_SAMPLE_FMT_FLT, 512);
    EXPECT_FLOAT_EQ(flt[0], 0.5f);
    EXPECT_FLOAT_EQ(flt[1], 1.0f);
    EXPECT_FLOAT_EQ(flt[2], -1.0f);
}

// ---- jobs ---------------------------------------------------------------------------------------

class TranscoderRunTest : public ::testing::Test {
protected:
    // Loads the engine libraries once for the whole suite; a missing library fails every test in
    // it.
    static void SetUpTestSuite() { test::LoadLibrariesOrFail(kEngineLibraries); }
    // A fresh directory per test, so an existence check never sees an output file left by another
    // test.
    void SetUp() override { m_dir = test::MakeTempDir("transcoder-run"); }
    std::string Out(const std::string& name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

// Records every termination callback: how many fired, the last info, and the thread that ran it.
struct TTerminations {
    // Atomic because the test thread reads it while a worker thread may be incrementing it.
    std::atomic<int> count{0};
    std::mutex lock;
    TTerminateInfo last; // guarded by lock
    // Compared with the test thread's id to show that the callback ran on the job's worker.
    std::thread::id thread;
    void Attach(TCustomTranscoder& job) {
        job.SetOnTerminate([this](TCustomTranscoder&, const TTerminateInfo& info) {
            // The lock covers last and thread, which the worker writes and the test thread reads.
            std::lock_guard guard(lock);
            last = info;
            thread = std::this_thread::get_id();
            ++count;
        });
    }
};

TEST_F(TranscoderRunTest, JobWithoutOutputOrInputFailsAtOnce) {
    {
        TTranscodeJob job;
        TTerminations t;
        t.Attach(job);
        ASSERT_TRUE(job.AddInput(Fixture("clip.mp4"), nullptr));
        // The threaded start is refused, yet the termination has already been reported when Start
        // returns, so the count can be checked at once.
        EXPECT_FALSE(job.Start(true));
        EXPECT_EQ(t.count, 1);
        EXPECT_TRUE(job.Terminated());
        EXPECT_TRUE(t.last.Exception);
        EXPECT_FALSE(t.last.Finished);
        EXPECT_EQ(t.last.ExceptionMsg, "At least one output file must be specified");
        // A terminated job is not started again.
        job.Start(false);
        EXPECT_EQ(t.count, 1);
    }
    TTranscodeJob job;
    TTerminations t;
    t.Attach(job);
    // AddOutput returns the output's index; a negative value means failure (see the missing-folder
    // case below).
    ASSERT_GE(job.AddOutput(Out("x.mp4"), nullptr), 0);
    // Start(false) runs the job on the calling thread and returns after it has terminated.
    job.Start(false);
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(t.last.ExceptionMsg, "At least one input file must be specified");
    // AddOutput creates the file on disk (see StopOrTerminateEndsAJobThatNeverRan), so a job that
    // fails before writing anything deletes it.
    EXPECT_FALSE(fs::exists(Out("x.mp4"))) << "the empty output is deleted";
}

TEST_F(TranscoderRunTest, ThreadedRunReportsProgressAndEndsOnce) {
    TTranscodeJob job;
    TTerminations t;
    t.Attach(job);
    std::mutex lock;
    std::vector<PProgressInfo> reports; // guarded by lock
    job.SetOnProgress([&](TCustomTranscoder&, const PProgressInfo& p) {
        std::lock_guard guard(lock);
        reports.push_back(p);
    });
    job.SetProgressInterval(1000);
    ASSERT_TRUE(job.AddInput(Fixture("clip.mp4"), nullptr));
    TOutputOptions o = test::Output(Out("t.mp4"), "vcodec=mpeg4\nacodec=aac");
    ASSERT_GE(job.AddOutput(o.FileName, &o), 0);
    // 2000000 for the 2 s clip, so durations and times are in microseconds.
    EXPECT_EQ(job.TotalDuration(), 2000000);
    // Runs on a worker thread at lower priority; Start returns true as soon as the worker is
    // started.
    ASSERT_TRUE(job.Start(true, TThreadPriority::tpLower));
    EXPECT_FALSE(job.Start(true)) << "ignored while running";
    // Polls instead of waiting on the termination event, so the test also checks that Terminated()
    // becomes true.
    while (!job.Terminated())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    job.Stop(true); // returns at once: the run is over
    EXPECT_EQ(t.count, 1);
    // The termination callback comes from the worker, not from the thread that started the job.
    EXPECT_NE(t.thread, std::this_thread::get_id());
    EXPECT_FALSE(t.last.Exception) << t.last.ExceptionMsg;
    EXPECT_TRUE(t.last.Finished);
    std::lock_guard guard(lock);
    // At least one report during the run and a final one.
    ASSERT_GE(reports.size(), 2u);
    const PProgressInfo& last = reports.back();
    // The last report has InputIndex -1, while the first names input 0. FrameNumber 50 is 2 s at
    // 25 frames a second.
    EXPECT_EQ(last.InputIndex, -1);
    EXPECT_EQ(last.FrameNumber, 50);
    EXPECT_EQ(last.TotalDuration, 2000000);
    // CurrentTime is within 50 ms of the clip's end.
    EXPECT_NEAR(static_cast<double>(last.CurrentTime), 2e6, 0.05e6);
    EXPECT_GT(last.TotalSize, 0);
    EXPECT_GT(last.BitRate, 0);
    EXPECT_EQ(reports.front().InputIndex, 0);
}

TEST_F(TranscoderRunTest, StopEndsTheRunUnfinishedWithAPlayableFile) {
    TTranscodeJob job;
    TTerminations t;
    t.Attach(job);
    std::atomic<int> hooked{0};
    // Update = false hands each frame on unchanged, so only the call count matters here.
    job.SetHookCallback([&](TCustomTranscoder& sender, PHookInfo& info) {
        info.Update = false;
        if (++hooked == 10)
            sender.Stop(true); // from inside the job: requests, cannot wait
    });
    ASSERT_TRUE(job.AddInput(Fixture("flash_beep.mp4"), nullptr));
    TOutputOptions o = test::Output(Out("s.mp4"), "vcodec=mpeg4\nacodec=aac");
    o.EnableHook = true;
    ASSERT_GE(job.AddOutput(o.FileName, &o), 0);
    // A same-thread run, so Stop is requested from inside it and Start returns only once it has
    // ended.
    job.Start(false);
    EXPECT_EQ(t.count, 1);
    // A stop is neither a finish nor an error: both flags stay false.
    EXPECT_FALSE(t.last.Finished);
    EXPECT_FALSE(t.last.Exception) << t.last.ExceptionMsg;
    // Stopping at frame 10 must take effect within a few frames; 20 hook calls would show it was
    // ignored.
    EXPECT_LT(hooked, 20);
    auto facts = test::ProbeOutput(Out("s.mp4"));
    ASSERT_TRUE(facts.Opened) << "the trailer is written after a stop";
    EXPECT_LT(facts.First(AVMEDIA_TYPE_VIDEO)->Decoded, 20);
}

// The job never gets a worker, so StopOrTerminate must end it directly.
TEST_F(TranscoderRunTest, StopOrTerminateEndsAJobThatNeverRan) {
    TTranscodeJob job;
    TTerminations t;
    t.Attach(job);
    ASSERT_TRUE(job.AddInput(Fixture("clip.mp4"), nullptr));
    ASSERT_GE(job.AddOutput(Out("never.mp4"), nullptr), 0);
    // The output file exists as soon as AddOutput succeeds.
    EXPECT_TRUE(fs::exists(Out("never.mp4")));
    job.StopOrTerminate(true);
    EXPECT_EQ(t.count, 1);
    // Even without a run, the callback is delivered from another thread, not from inside
    // StopOrTerminate.
    EXPECT_NE(t.thread, std::this_thread::get_id());
    EXPECT_FALSE(t.last.Finished);
    EXPECT_FALSE(t.last.Exception);
    EXPECT_FALSE(fs::exists(Out("never.mp4")));
    // Neither a second StopOrTerminate nor a Start after termination fires the callback again.
    job.StopOrTerminate(true);
    job.Start(false);
    EXPECT_EQ(t.count, 1);
}

// Stop with wait on the main thread while the worker waits inside an event handed to the main
// thread: the pending event runs, then the worker ends, then Stop returns.
TEST_F(TranscoderRunTest, StopFromTheMainThreadServesAPendingEvent) {
    // The headless dispatcher gives RunOnMainThread a queue to post to, and the test thread plays
    // the main thread.
    HeadlessDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    TTranscodeJob job;
    TTerminations t;
    t.Attach(job);
    std::atomic<bool> entered{false};
    std::atomic<int> delivered{0};
    job.SetProgressInterval(1000);
    job.SetOnProgress([&](TCustomTranscoder&, const PProgressInfo&) {
        entered = true;
        // Passing true makes the worker block until the main thread has run the lambda.
        RunOnMainThread([&] { ++delivered; }, true);
    });
    ASSERT_TRUE(job.AddInput(Fixture("flash_beep.mp4"), nullptr));
    TOutputOptions o = test::Output(Out("e.mp4"), "vcodec=mpeg4\nan=1");
    ASSERT_GE(job.AddOutput(o.FileName, &o), 0);
    ASSERT_TRUE(job.Start(true));
    // Waits until the worker is inside the progress callback, where it blocks on the main thread.
    while (!entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Stop(true) has to serve the pending main-thread event while it waits. Otherwise the worker
    // would wait for the main thread and the main thread for the worker.
    job.Stop(true);
    EXPECT_TRUE(job.Terminated());
    EXPECT_EQ(t.count, 1);
    EXPECT_GE(delivered, 1);
    EXPECT_FALSE(t.last.Finished);
    // The dispatcher is a local, so it is unregistered before it goes out of scope.
    SetMainThreadDispatcher(nullptr);
}

TEST_F(TranscoderRunTest, PauseHoldsTheWorkerUntilResume) {
    TTranscodeJob job;
    TTerminations t;
    t.Attach(job);
    std::atomic<int> frames{0};
    job.SetHookCallback([&](TCustomTranscoder&, PHookInfo& info) {
        info.Update = false;
        ++frames;
    });
    ASSERT_TRUE(job.AddInput(Fixture("flash_beep.mp4"), nullptr));
    TOutputOptions o = test::Output(Out("p.mp4"), "vcodec=mpeg4\nan=1");
    o.EnableHook = true;
    ASSERT_GE(job.AddOutput(o.FileName, &o), 0);
    job.Pause(); // no worker yet: no effect
    EXPECT_FALSE(job.Paused());
    ASSERT_TRUE(job.Start(true));
    // Busy-waits until the worker has hooked five frames, so the pause arrives mid-run.
    while (frames < 5)
        std::this_thread::yield();
    job.Pause();
    EXPECT_TRUE(job.Paused());
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the packet in hand ends
    // Counts the frames after the in-flight packet has settled; the count must then stay frozen
    // for another 300 ms.
    int held = frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(frames, held);
    EXPECT_FALSE(job.Terminated());
    job.Resume();
    while (!job.Terminated())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The run is over, so Stop returns at once.
    job.Stop(true);
    // All 150 frames of flash_beep.mp4 are hooked: the pause lost none.
    EXPECT_EQ(frames, 150);
    EXPECT_TRUE(t.last.Finished);
}

// ---- the per-frame hook and previews -----------------------------------------------------

class TranscoderHookTest : public TranscoderRunTest {
protected:
    // Converts clip.mp4 with the hook (when given) and returns the output's luma planes.
    std::vector<std::vector<std::uint8_t>> Convert(const std::string& name, THookCallback hook,
                                                   test::TJobResult* result = nullptr) {
        // Intra-only, so that the coded result depends on nothing but the frame itself.
        TOutputOptions o = test::Output(Out(name), "vcodec=mpeg4\nqscale=2\nintra=1\nan=1");
        // The hook is enabled only when one is given, so a null hook gives the plain reference
        // conversion.
        o.EnableHook = static_cast<bool>(hook);
        // One input with no option lines and one output; the lambda configures the job before
        // RunJob starts it.
        auto r = test::RunJob({{Fixture("clip.mp4"), ""}}, {o}, [&](TTranscodeJob& job) {
            if (hook)
                job.SetHookCallback(hook);
        });
        EXPECT_TRUE(r.Added) << r.AddError;
        EXPECT_EQ(r.Terminations, 1);
        EXPECT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
        if (result)
            *result = r;
        // Decodes at most 100 frames and returns the luma plane of each.
        return test::LumaFrames(Out(name), 100);
    }
    static void PaintWhite(PHookInfo& info) {
        // Paints Width × 3 bytes per row, the 24-bit pixels, and leaves any stride padding alone.
        for (int y = 0; y < info.Bitmap->Height; ++y)
            std::fill_n(info.Bitmap->Row(y), info.Bitmap->Width * 3, 255);
    }
    // Average luma of a plane; used to tell a painted white frame from the clip's own picture.
    static double Mean(const std::vector<std::uint8_t>& plane) {
        double sum = 0;
        for (auto v : plane)
            sum += v;
        return sum / static_cast<double>(plane.size());
    }
};

TEST_F(TranscoderHookTest, HookGetsEveryFrameAsABgrBitmap) {
    std::vector<std::int32_t> numbers;
    std::vector<std::int64_t> times;
    auto frames = Convert("painted.avi", [&](TCustomTranscoder&, PHookInfo& info) {
        EXPECT_EQ(info.Bitmap->Width, 320);
        EXPECT_EQ(info.Bitmap->Height, 240);
        // Rows are padded to a multiple of 4 bytes, so Row(y) must be used rather than Width × 3
        // offsets.
        EXPECT_EQ(info.Bitmap->Stride % 4, 0);
        // Update and StopHook start as true and false on each call.
        EXPECT_TRUE(info.Update);
        EXPECT_FALSE(info.StopHook);
        numbers.push_back(info.FrameNumber);
        times.push_back(info.PTS);
        PaintWhite(info);
    });
    ASSERT_EQ(numbers.size(), 50u);
    for (size_t i = 0; i < numbers.size(); ++i) {
        // FrameNumber counts from 1, while PTS starts at 0 and steps by 40000 µs (25 fps).
        EXPECT_EQ(numbers[i], static_cast<int>(i) + 1);
        EXPECT_NEAR(static_cast<double>(times[i]), i * 40000.0, 1000.0);
    }
    ASSERT_EQ(frames.size(), 50u);
    // A white frame's luma stays above 230 after encoding and decoding.
    for (const auto& f : frames)
        EXPECT_GT(Mean(f), 230) << "painted white";
}

TEST_F(TranscoderHookTest, ThrowingStoppingAndNotUpdatingHooksLeaveFramesAlone) {
    auto plain = Convert("plain.avi", nullptr);
    ASSERT_EQ(plain.size(), 50u);

    {
        test::TLogCapture log;
        auto thrown = Convert("thrown.avi", [](TCustomTranscoder&, PHookInfo& info) {
            PaintWhite(info);
            throw std::runtime_error("drawing failed");
        });
        // The exception is logged once per frame and the job goes on. The frame painted before the
        // throw is discarded, so the output equals the plain one.
        EXPECT_EQ(log.CountContaining("Error occurs OnCustomHook: drawing failed"), 50);
        ASSERT_EQ(thrown.size(), plain.size());
        // Exact equality is possible only because the encoding is intra-only at a fixed qscale.
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(test::MeanDifference(thrown[i], plain[i]), 0.0) << i;
    }

    // Painting with Update = false changes nothing in the output.
    auto untouched = Convert("noupdate.avi", [](TCustomTranscoder&, PHookInfo& info) {
        PaintWhite(info);
        info.Update = false;
    });
    ASSERT_EQ(untouched.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(test::MeanDifference(untouched[i], plain[i]), 0.0) << i;

    int calls = 0;
    // StopHook ends the hook after this call. The first frame keeps its white paint and every
    // later frame is the plain one.
    auto stopped = Convert("stophook.avi", [&](TCustomTranscoder&, PHookInfo& info) {
        ++calls;
        PaintWhite(info);
        info.StopHook = true;
    });
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(stopped.size(), plain.size());
    EXPECT_GT(Mean(stopped[0]), 230);
    for (size_t i = 1; i < plain.size(); ++i)
        EXPECT_EQ(test::MeanDifference(stopped[i], plain[i]), 0.0) << i;
}

TEST_F(TranscoderRunTest, PreviewBitmapsAreThrottledPicturesOfTheOutput) {
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::chrono::steady_clock::time_point> calls;
    int windowCalls = 0;
    std::string caption;
    // s=160x120 scales the output; the previews must show that size, not the source's 320x240.
    TOutputOptions o = test::Output(Out("prev.mp4"), "vcodec=mpeg4\ns=160x120\nan=1");
    // Rate emulation spreads the 2 s clip over 2 s, so that the throttle has work to do.
    auto r = test::RunJob({{Fixture("clip.mp4"), "re=1"}}, {o}, [&](TTranscodeJob& job) {
        job.SetPreviewFlags(kPreviewBitmap);
        job.SetOnPreviewBitmap([&](TCustomTranscoder&, const TPreviewInfo& p) {
            calls.push_back(std::chrono::steady_clock::now());
            sizes.emplace_back(p.Bitmap->Width, p.Bitmap->Height);
            // 160 × 3 = 480 is already a multiple of 4, so no padding is added.
            EXPECT_EQ(p.Bitmap->Stride, 480);
        });
    });
    ASSERT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
    EXPECT_GE(sizes.size(), 2u);
    EXPECT_LT(sizes.size(), 50u) << "fewer previews than frames";
    for (auto [w, h] : sizes) {
        EXPECT_EQ(w, 160);
        EXPECT_EQ(h, 120);
    }
    // At most one preview per 100 ms. The callback comes after the picture's conversion, whose
    // time varies with the machine's load, so a single gap may be shorter than the throttle's;
    // over the run, one conversion's time is the most the previews can gain.
    ASSERT_GE(calls.size(), 2u);
    // n previews spaced by 100 ms span at least (n - 1) × 100 ms. Allowing one gap less absorbs
    // one conversion's delay. For example, 12 previews must span at least 1 s.
    EXPECT_LE(std::chrono::milliseconds(100) * (calls.size() - 2), calls.back() - calls.front())
        << calls.size() << " previews";

    // The preview window: closing it (false) turns the preview off.
    TOutputOptions w = test::Output(Out("win.mp4"), "vcodec=mpeg4\nan=1");
    r = test::RunJob({{Fixture("clip.mp4"), ""}}, {w}, [&](TTranscodeJob& job) {
        job.SetPreviewFlags(kPreviewWindow);
        job.SetOnPreviewWindow([&](TCustomTranscoder&, const TBitmap24&, const std::string& text) {
            ++windowCalls;
            caption = text;
            // Returning false closes the window, so no later frame is shown.
            return false;
        });
    });
    ASSERT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
    EXPECT_EQ(windowCalls, 1);
    // The caption is the time of the one frame shown, the first one at zero.
    EXPECT_EQ(caption, "00:00:00.000");
}

// Video stream copy never decodes: the hook and previews refuse it; so does a volume change
// for audio copy.
TEST_F(TranscoderRunTest, StreamCopyIsRefusedWhenFramesAreNeeded) {
    struct Case {
        const char* lines;
        bool hook;
        int previewFlags;
        const char* message;
    };
    // The video cases need decoded frames for the hook or for either kind of preview. The audio
    // case needs decoded samples to apply the volume.
    const Case cases[] = {
        {"vcodec=copy\nan=1", true, 0,
         "-vcodec copy and CustomHook are incompatible (frames are not decoded)"},
        {"vcodec=copy\nan=1", false, kPreviewBitmap,
         "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
        {"vcodec=copy\nan=1", false, kPreviewWindow,
         "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
        {"acodec=copy\nvn=1\nvol=512", false, 0,
         "-acodec copy and -vol are incompatible (frames are not decoded)"},
    };
    for (const Case& c : cases) {
        TOutputOptions o = test::Output(Out("copy.mkv"), c.lines);
        o.EnableHook = c.hook;
        auto r = test::RunJob({{Fixture("clip.mp4"), ""}}, {o}, [&](TTranscodeJob& job) {
            // The hook is set in every case, but EnableHook decides whether it counts, so only the
            // first row asks for frames through it.
            job.SetHookCallback([](TCustomTranscoder&, PHookInfo&) {});
            job.SetPreviewFlags(c.previewFlags);
        });
        ASSERT_TRUE(r.Added) << r.AddError;
        EXPECT_EQ(r.Terminations, 1);
        EXPECT_TRUE(r.Info.Exception);
        EXPECT_EQ(r.Info.ExceptionMsg, c.message);
        // Every case writes the same name, so this also shows that the failed job removed its
        // file.
        EXPECT_FALSE(fs::exists(Out("copy.mkv")));
    }
}

// ---- output stage rules end to end ------------------------------------------------------------

TEST_F(TranscoderRunTest, ConstantFrameRateFillsAGapWithThePreviousFrame) {
    test::TLogCapture log;
    TOutputOptions o = test::Output(Out("gap.avi"), "vcodec=mpeg4\nqscale=2");
    // Vsync 1 keeps a constant frame rate, duplicating frames to fill gaps.
    o.VideoSyncMethod = 1;
    auto r = test::RunJob({{Fixture("vsync_gap.mp4"), ""}}, {o});
    ASSERT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
    // The statistics line reports the two duplicates that fill the gap.
    EXPECT_TRUE(log.Contains("dup=2 drop=0"));
    auto frames = test::LumaFrames(Out("gap.avi"), 100);
    // 50 output frames even though the source lacks two of them.
    ASSERT_EQ(frames.size(), 50u);
    // Frames 10 and 11 repeat frame 9; frame 12 is the source's own frame 12 again.
    EXPECT_LT(test::MeanDifference(frames[10], frames[9]), 0.5);
    EXPECT_LT(test::MeanDifference(frames[11], frames[9]), 0.5);
    EXPECT_GT(test::MeanDifference(frames[12], frames[9]), 1.0);
    // Compares the output with the unbroken source: frame 12 must look more like source frame 12
    // than like frame 9.
    auto source = test::LumaFrames(Fixture("video_only.mp4"), 13);
    ASSERT_EQ(source.size(), 13u);
    EXPECT_LT(test::MeanDifference(frames[12], source[12]),
              test::MeanDifference(frames[12], source[9]));
}

TEST_F(TranscoderRunTest, VolumeScalesDecodedSamples) {
    // Vol=512 doubles every sample of the tone.
    auto r = test::RunJob({{Fixture("tone.wav"), ""}}, {test::Output(Out("loud.wav"), "vol=512")});
    ASSERT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
    auto in = test::FirstChannel(Fixture("tone.wav"));
    auto out = test::FirstChannel(Out("loud.wav"));
    ASSERT_EQ(in.size(), out.size());
    ASSERT_GT(in.size(), 1000u);
    // Checks every 97th sample. The upper clip is 32767/32768 because 16-bit audio cannot reach
    // +1, and the tolerance is 1.5 steps of 16 bits.
    for (size_t i = 0; i < in.size(); i += 97)
        EXPECT_NEAR(out[i], std::clamp(2 * in[i], -1.0f, 32767 / 32768.0f), 1.5 / 32768) << i;
}

// ---- bad input and faults ------------------------------------------------------------------

TEST_F(TranscoderRunTest, DamagedSourcesConvertWhatDecodes) {
    {
        test::TLogCapture log;
        auto r = test::RunJob({{Fixture("corrupt.mp4"), ""}},
                              {test::Output(Out("c.mp4"), "vcodec=mpeg4\nacodec=aac")});
        ASSERT_TRUE(r.Added) << r.AddError;
        EXPECT_EQ(r.Terminations, 1);
        EXPECT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
        EXPECT_TRUE(r.Info.Finished);
        // The decode error is logged and the run still finishes without an exception.
        EXPECT_TRUE(log.Contains("Error while decoding stream #0.0 (Video)"));
        auto facts = test::ProbeOutput(Out("c.mp4"));
        ASSERT_TRUE(facts.Opened);
        // More than 10 video frames survive the damage.
        EXPECT_GT(facts.First(AVMEDIA_TYPE_VIDEO)->Decoded, 10);
    }
    // A truncated file ends early but without an error; more than 25 frames decode.
    auto r = test::RunJob({{Fixture("truncated.mp4"), ""}},
                          {test::Output(Out("t.mp4"), "vcodec=mpeg4\nacodec=aac")});
    EXPECT_EQ(r.Terminations, 1);
    EXPECT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
    auto facts = test::ProbeOutput(Out("t.mp4"));
    ASSERT_TRUE(facts.Opened);
    EXPECT_GT(facts.First(AVMEDIA_TYPE_VIDEO)->Decoded, 25);
    // With "xerror" the first decoding error ends the job.
    auto strict = test::RunJob({{Fixture("corrupt.mp4"), ""}},
                               {test::Output(Out("x.mp4"), "vcodec=mpeg4\nacodec=aac\nxerror=1")});
    EXPECT_TRUE(strict.Info.Exception);
    EXPECT_NE(strict.Info.ExceptionMsg.find("Error while decoding stream #0."), std::string::npos);
}

TEST_F(TranscoderRunTest, UnreadableSourcesAreRefusedWithTheReason) {
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {Fixture("random.mp4"), ": Invalid data found when processing input"},
        {Fixture("empty.mp4"), ": Invalid data found when processing input"},
        {Fixture("text.avi"), ": Invalid data found when processing input"},
        {Fixture("no_moov.mp4"), ": Invalid data found when processing input"},
        {Out("missing.mp4"), ": No such file or directory"},
    };
    // A fresh job per case, so LastError and InputCount reflect only that file.
    for (const Case& c : cases) {
        TTranscodeJob job;
        EXPECT_FALSE(job.AddInput(c.file, nullptr)) << c.file;
        // The error is the path followed by the reason, with the ": " separator in the expected
        // text.
        EXPECT_EQ(job.LastError(), c.file + c.message);
        EXPECT_EQ(job.InputCount(), 0);
    }
}

TEST_F(TranscoderRunTest, OutputAndEncoderFailuresEndTheJobOnceWithoutEmptyFiles) {
    // An output folder that does not exist.
    {
        TTranscodeJob job;
        ASSERT_TRUE(job.AddInput(Fixture("clip.mp4"), nullptr));
        std::string bad = Out("no/such/folder/x.mp4");
        // A negative index, no output registered, and the path plus the system reason in
        // LastError.
        EXPECT_LT(job.AddOutput(bad, nullptr), 0);
        EXPECT_EQ(job.LastError(), bad + ": No such file or directory");
        EXPECT_EQ(job.OutputCount(), 0);
    }
    // An encoder that refuses its parameters.
    {
        // r=70000 is accepted when the output is added, but the encoder refuses it when it is
        // opened, at run time.
        auto r = test::RunJob({{Fixture("clip.mp4"), ""}},
                              {test::Output(Out("rate.mp4"), "vcodec=mpeg4\nr=70000")});
        EXPECT_EQ(r.Terminations, 1);
        EXPECT_TRUE(r.Info.Exception);
        EXPECT_EQ(r.Info.ExceptionMsg,
                  "Error while opening encoder for output stream #0.0 (Video) - maybe incorrect "
                  "parameters such as bit_rate, rate, width or height. Please check error log "
                  "message to find out more detail information.");
        // The output file created for the refused encoder is deleted.
        EXPECT_FALSE(fs::exists(Out("rate.mp4")));
    }
    // A device that is always full.
    {
        // Every write to /dev/full fails. Only the existence of a message is checked, not its
        // wording.
        auto r =
            test::RunJob({{Fixture("clip.mp4"), ""}},
                         {test::Output("/dev/full", "f=avi\nvcodec=mpeg4\nacodec=libmp3lame")});
        EXPECT_EQ(r.Terminations, 1);
        EXPECT_TRUE(r.Info.Exception);
        EXPECT_FALSE(r.Info.ExceptionMsg.empty());
    }
}

// The disk fills up in the middle of the run (a file-size limit in a child process).
TEST_F(TranscoderRunTest, FullDiskInTheMiddleFailsTheJob) {
    const std::string out = Out("full.avi");
    int pipeFds[2];
    // The child reports its result through this pipe, because the file-size limit must not apply
    // to the test process.
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipeFds[0]);
        // Ignoring SIGXFSZ makes a write past the limit fail with "File too large" instead of
        // killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // A limit of 60000 bytes, reached partway through the run at qscale 1.
        rlimit limit{60000, 60000};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto r = test::RunJob({{Fixture("clip.mp4"), ""}},
                              {test::Output(out, "vcodec=mpeg4\nqscale=1\nacodec=libmp3lame")});
        // For example "1FFile too large…": the count of terminations, F for an exception or S
        // otherwise, then the message.
        std::string text =
            std::to_string(r.Terminations) + (r.Info.Exception ? "F" : "S") + r.Info.ExceptionMsg;
        (void)!write(pipeFds[1], text.data(), text.size());
        // _exit skips the exit handlers and the destructors that would run the test framework's
        // cleanup a second time in the child.
        _exit(0);
    }
    // The parent closes its copy of the write end, so read sees end-of-file once the child exits.
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // Reaps the child so that its exit status can be checked.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(text.substr(0, 2), "1F") << text;
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
}

TEST_F(TranscoderRunTest, FileSizeLimitEndsTheRunInOrder) {
    auto r = test::RunJob({{Fixture("clip.mp4"), ""}},
                          {test::Output(Out("fs.avi"), "vcodec=mpeg4\nqscale=1\nan=1\nfs=100000")});
    ASSERT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
    EXPECT_TRUE(r.Info.Finished);
    auto facts = test::ProbeOutput(Out("fs.avi"));
    ASSERT_TRUE(facts.Opened);
    // Less than 1.5 s of the 2 s clip fits under the limit.
    EXPECT_LT(facts.First(AVMEDIA_TYPE_VIDEO)->DecodedDuration, 1.5);
    // 40000 bytes of slack allow for the frame in progress when the limit is reached, plus the
    // trailer.
    EXPECT_LT(facts.FileSize, 100000 + 40000) << "stops within about one frame of the limit";
}

} // namespace

namespace {

// The picture size changes in the middle of the source: the crop keeps its share of the
// picture and the output keeps its size.
TEST_F(TranscoderRunTest, MidStreamSizeChangeKeepsTheOutputSize) {
    test::TLogCapture log;
    auto r = test::RunJob(
        {{Fixture("size_change.ts"), ""}},
        {test::Output(Out("sc.avi"), "vcodec=mpeg4\nqscale=2\ncroptop=40\ncropbottom=40")});
    ASSERT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
    // The log confirms that the source shrank to 160x120 mid-stream.
    EXPECT_TRUE(log.Contains("Input Stream #0.0 frame size changed to 160x120, yuv420p"));
    auto facts = test::ProbeOutput(Out("sc.avi"));
    ASSERT_TRUE(facts.Opened);
    const auto* v = facts.First(AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(v->Width, 320);
    // The output keeps 320x160 after the change; the smaller frames are cropped by 20 lines a side
    // and scaled up.
    EXPECT_EQ(v->Height, 160);
    EXPECT_GE(v->Decoded, 48);
    // The second half shows the whole width of the smaller picture, cropped by 20 lines a
    // side: its frames look like the first half's, not like a corner of it.
    auto frames = test::LumaFrames(Out("sc.avi"), 50);
    ASSERT_GE(frames.size(), 48u);
    // Frame 47 comes after the change and frame 22 before; a mean difference under 40 shows the
    // same scene.
    EXPECT_LT(test::MeanDifference(frames[47], frames[22]), 40.0);
}

// With "async" 1, audio that starts 0.3 s after its expected place gets 0.3 s of silence
// before it; without audio sync its time stamps simply start later.
TEST_F(TranscoderRunTest, AudioSyncInsertsSilenceForALateStart) {
    // Async 1 first, then 0, each writing its own file.
    for (int async : {1, 0}) {
        const std::string out = Out("async" + std::to_string(async) + ".mkv");
        // Maps video from the first input and audio from the second.
        TOutputOptions o = test::Output(out, "vcodec=mpeg4\nacodec=pcm_s16le\nmap=0.0\nmap=1.0");
        o.AudioSyncMethod = async; // the record's field, always applied
        auto r =
            test::RunJob({{Fixture("clip.mp4"), ""}, {Fixture("tone.wav"), "itsoffset=0.3"}}, {o});
        ASSERT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
        int rate = 0;
        auto samples = test::FirstChannel(out, &rate);
        // tone.wav is 44.1 kHz, and the rate is passed through unchanged.
        ASSERT_EQ(rate, 44100);
        double firstTime = -1;
        test::DecodeFirst(out, AVMEDIA_TYPE_AUDIO, [&](const AVFrame*, double t) {
            if (firstTime < 0)
                firstTime = t;
        });
        if (async == 1) {
            EXPECT_NEAR(firstTime, 0.0, 0.001);
            // 0.3 s of silence plus the 3 s tone gives 3.3 s.
            EXPECT_NEAR(static_cast<double>(samples.size()) / rate, 3.3, 0.01);
            // The first 0.29 s must be exact zeros; the 0.01 s margin keeps the check clear of the
            // tone's onset.
            for (size_t i = 0; i < static_cast<size_t>(0.29 * rate); ++i)
                ASSERT_EQ(samples[i], 0.0f) << "silence at " << i;
            float loud = 0;
            // Between 0.31 s and 0.35 s the tone must be audible, so the silence is not longer
            // than inserted.
            for (size_t i = static_cast<size_t>(0.31 * rate); i < static_cast<size_t>(0.35 * rate);
                 ++i)
                loud = std::max(loud, std::fabs(samples[i]));
            EXPECT_GT(loud, 0.05f);
        } else {
            // Without sync nothing is inserted: the audio starts at 0.3 s and lasts only the
            // tone's 3 s.
            EXPECT_NEAR(firstTime, 0.3, 0.001);
            EXPECT_NEAR(static_cast<double>(samples.size()) / rate, 3.0, 0.01);
        }
    }
}

} // namespace
