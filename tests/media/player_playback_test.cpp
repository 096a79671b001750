// The player end to end on the fixture media, with SDL's dummy video and audio drivers (no
// display, no sound card needed).
#include "engine/av/engine_logger.h"
#include "engine/av/library_loader.h"
#include "engine/av/main_thread.h"
#include "media/player/player.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace vantiq;
using namespace vantiq::media;
using std::chrono::milliseconds;

namespace {

// Collects what a player reports; events are delivered on the test's main thread.
class Recorder {
public:
    explicit Recorder(TCustomPlayer& player) : m_player(player) {
        player.SetOnFileOpen([this](TCustomPlayer&, std::int64_t d, int w, int h, int&, int&) {
            std::lock_guard g(lock);
            duration = d;
            width = w;
            height = h;
            opened = true;
        });
        player.SetOnPosition([this](TCustomPlayer&, std::int64_t pts) {
            std::lock_guard g(lock);
            positions.push_back(pts);
        });
        player.SetOnState([this](TCustomPlayer&, TPlayState s) {
            std::lock_guard g(lock);
            states.push_back(s);
        });
    }
    // The handlers point here: detached (which waits for events on their way, such as the
    // stop state a Stop posts) before the recorder goes, while the player may live on.
    ~Recorder() {
        m_player.SetOnFileOpen(nullptr);
        m_player.SetOnPosition(nullptr);
        m_player.SetOnState(nullptr);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    int Count(TPlayState s) {
        std::lock_guard g(lock);
        int n = 0;
        for (auto x : states)
            n += x == s;
        return n;
    }
    std::vector<TPlayState> States() {
        std::lock_guard g(lock);
        return states;
    }
    std::vector<std::int64_t> Positions() {
        std::lock_guard g(lock);
        return positions;
    }

    std::mutex lock;
    bool opened = false;
    std::int64_t duration = -2;
    int width = 0, height = 0;
    std::vector<std::int64_t> positions;
    std::vector<TPlayState> states;

private:
    TCustomPlayer& m_player;
};

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void SetUp() override {
        test::LoadLibrariesOrFail(engine::kPlayerLibraries);
        engine::SetMainThreadDispatcher(&m_dispatcher);
        engine::TEngineLogger::Instance().SetTriggerEventInMainThread(false);
    }
    void TearDown() override { engine::SetMainThreadDispatcher(nullptr); }

    // Serves the main thread until done() or the time is up.
    bool WaitUntil(const std::function<bool()>& done, int ms) {
        return m_dispatcher.WaitFor(done, milliseconds(ms));
    }
    void Serve(int ms) {
        m_dispatcher.WaitFor([] { return false; }, milliseconds(ms));
    }

    engine::HeadlessDispatcher m_dispatcher;
};

double MeanLuma(const TBitmap& b) {
    if (b.Empty())
        return 0;
    double sum = 0;
    for (int y = 0; y < b.Height; y += 4)
        for (int x = 0; x < b.Width; x += 4) {
            const std::uint8_t* p = b.Row(y) + x * 3;
            sum += (p[0] + p[1] + p[2]) / 3.0;
        }
    return sum / (((b.Height + 3) / 4) * ((b.Width + 3) / 4));
}

} // namespace

TEST_F(PlayerTest, AudioAndVideoPlayToTheEndWithRisingPositions) {
    TMediaPlayer player;
    EXPECT_STREQ(player.Version(), "1.0");
    Recorder rec(player);
    std::int64_t framePosition = 0;
    ASSERT_TRUE(player.Open(test::Fixture("clip.mp4"), TPlayerWindow{}, false))
        << player.LastError();
    EXPECT_TRUE(rec.opened);
    EXPECT_NEAR(static_cast<double>(rec.duration), 2000000, 100000);
    EXPECT_EQ(rec.width, 320);
    EXPECT_EQ(rec.height, 240);
    ASSERT_TRUE(WaitUntil([&] { return rec.Count(psEnd) > 0; }, 15000)) << "no psEnd";
    const TBitmap& frame = player.CurrentFrame(framePosition);
    EXPECT_EQ(frame.Width, 320);
    EXPECT_EQ(frame.Height, 240);
    EXPECT_GT(framePosition, 1500000);
    player.Stop(true);
    Serve(50);

    auto states = rec.States();
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), psPlay);
    EXPECT_EQ(states.back(), psStop);
    EXPECT_EQ(rec.Count(psEnd), 1);
    auto positions = rec.Positions();
    ASSERT_GE(positions.size(), 20u);
    for (size_t i = 1; i < positions.size(); ++i) {
        EXPECT_GT(positions[i], positions[i - 1]) << "at " << i;
        bool endClamp = positions[i] == rec.duration;
        if (!endClamp) {
            EXPECT_GT(positions[i] - positions[i - 1], 10000) << "at " << i;
        }
    }
    EXPECT_GE(positions.back(), 1800000);
    EXPECT_TRUE(player.IsPaused()); // no file
}

TEST_F(PlayerTest, AudioOnlyHasNoPictureAndDrawsTheVisualisation) {
    TMediaPlayer player;
    player.SetTriggerEventInMainThread(false);
    Recorder rec(player);
    std::atomic<int> presents{0};
    std::atomic<double> brightest{0};
    player.SetOnPresent([&](TCustomPlayer&, const TBitmap& surface) {
        ++presents;
        double luma = MeanLuma(surface);
        if (luma > brightest)
            brightest = luma;
    });
    ASSERT_TRUE(player.Open(test::Fixture("tone.mp3"), TPlayerWindow{}, false))
        << player.LastError();
    EXPECT_EQ(rec.width, -1);
    EXPECT_EQ(rec.height, -1);
    EXPECT_NEAR(static_cast<double>(rec.duration), 3000000, 100000);
    std::int64_t position = 0;
    const TBitmap& frame = player.CurrentFrame(position);
    EXPECT_TRUE(frame.Empty());
    EXPECT_EQ(position, -1);
    // Near the end, to be quick.
    player.Seek(0, true, 2500000);
    ASSERT_TRUE(WaitUntil([&] { return rec.Count(psEnd) > 0; }, 10000));
    Serve(200);
    EXPECT_EQ(rec.Count(psEnd), 1); // reported once, also without video
    EXPECT_GT(presents.load(), 0);
    EXPECT_GT(brightest.load(), 0.0); // the waveform was drawn
    auto positions = rec.Positions();
    ASSERT_FALSE(positions.empty());
    EXPECT_GE(positions.back(), 2500000);
    player.Stop(true);
}

TEST_F(PlayerTest, PauseAndResumePostOnceAndRepeatsDoNothing) {
    TMediaPlayer player;
    Recorder rec(player);
    std::mutex lock;
    TBitmap surface;
    player.SetOnPresent([&](TCustomPlayer&, const TBitmap& b) {
        std::lock_guard g(lock);
        surface = b;
    });
    ASSERT_TRUE(player.Open(test::Fixture("clip.mp4"), TPlayerWindow{}, false));
    ASSERT_TRUE(WaitUntil([&] { return rec.Positions().size() >= 3; }, 5000));
    EXPECT_FALSE(player.IsPaused());
    player.Resume(); // while playing: nothing
    player.Pause();
    player.Pause(); // while paused: nothing
    EXPECT_TRUE(player.IsPaused());
    Serve(100);
    std::int64_t before = 0, after = 0;
    player.CurrentFrame(before);
    size_t postedBefore = rec.Positions().size();
    Serve(300);
    player.CurrentFrame(after);
    EXPECT_EQ(before, after); // the picture stands still while paused
    EXPECT_EQ(rec.Positions().size(), postedBefore);
    // A new aspect redraws the paused picture: 2:1 in the 4:3 surface leaves bars.
    player.SetAspectRatio(2.0f);
    Serve(200);
    {
        std::lock_guard g(lock);
        ASSERT_EQ(surface.Width, 320);
        ASSERT_EQ(surface.Height, 240);
        const std::uint8_t* bar = surface.Row(10) + 160 * 3;
        const std::uint8_t* picture = surface.Row(120) + 40 * 3;
        EXPECT_EQ(bar[0] + bar[1] + bar[2], 0);
        EXPECT_GT(picture[0] + picture[1] + picture[2], 100);
    }
    player.Resume();
    player.Resume();
    EXPECT_FALSE(player.IsPaused());
    ASSERT_TRUE(WaitUntil([&] { return rec.Count(psEnd) > 0; }, 10000));
    player.Stop(true);
    Serve(50);
    EXPECT_EQ(rec.Count(psPause), 1);
    EXPECT_EQ(rec.Count(psResume), 1);
}

TEST_F(PlayerTest, OpenedPausedShowsItsFirstPictureAndReportsPause) {
    TMediaPlayer player;
    Recorder rec(player);
    ASSERT_TRUE(player.Open(test::Fixture("clip.mp4"), TPlayerWindow{}, true));
    ASSERT_TRUE(WaitUntil([&] { return rec.Count(psPause) > 0; }, 5000));
    EXPECT_TRUE(player.IsPaused());
    Serve(200);
    std::int64_t position = -1;
    const TBitmap& frame = player.CurrentFrame(position);
    EXPECT_EQ(frame.Width, 320);
    EXPECT_EQ(position, 0);
    player.Stop(true);
}

TEST_F(PlayerTest, SeekLandsOnTheTargetAndNoOlderPictureFollows) {
    TMediaPlayer player;
    player.SetHook(true);
    std::mutex lock;
    std::vector<std::int64_t> hooked;
    // The hook also paints a red square; what it paints must be what is shown.
    player.SetOnHook([&](TCustomPlayer&, TBitmap& b, std::int64_t pts) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                std::uint8_t* p = b.Row(y) + x * 3;
                p[0] = 0;
                p[1] = 0;
                p[2] = 255;
            }
        std::lock_guard g(lock);
        hooked.push_back(pts);
    });
    Recorder rec(player);
    // flash_beep.mp4 has a key frame every second.
    ASSERT_TRUE(player.Open(test::Fixture("flash_beep.mp4"), TPlayerWindow{}, false));
    ASSERT_TRUE(WaitUntil([&] { return rec.Positions().size() >= 3; }, 5000));
    player.Seek(0, true, 3000000);
    std::int64_t newestWhenSeekReturned;
    {
        std::lock_guard g(lock);
        newestWhenSeekReturned = hooked.back();
    }
    Serve(400);
    std::int64_t position = 0;
    const TBitmap& frame = player.CurrentFrame(position);
    player.Stop(true);

    // A waiting seek returns once the first picture after it has been decoded.
    EXPECT_GE(newestWhenSeekReturned, 3000000);
    EXPECT_LT(newestWhenSeekReturned, 3200000);
    std::lock_guard g(lock);
    auto landed =
        std::find_if(hooked.begin(), hooked.end(), [](std::int64_t pts) { return pts >= 2000000; });
    ASSERT_NE(landed, hooked.end());
    EXPECT_NEAR(static_cast<double>(*landed), 3000000, 1000);
    for (auto it = landed; it != hooked.end(); ++it)
        EXPECT_GE(*it, *landed) << "a picture from before the seek reached the hook";
    EXPECT_GT(hooked.end() - landed, 3);
    EXPECT_GE(position, 3000000);
    ASSERT_FALSE(frame.Empty());
    const std::uint8_t* p = frame.Row(4) + 4 * 3;
    EXPECT_GT(p[2], 200);
    EXPECT_LT(p[1], 60);
    EXPECT_LT(p[0], 60);
}

TEST_F(PlayerTest, ASecondOpenStopsTheFirstFile) {
    TMediaPlayer player;
    Recorder rec(player);
    ASSERT_TRUE(player.Open(test::Fixture("clip.mp4"), TPlayerWindow{}, false));
    ASSERT_TRUE(WaitUntil([&] { return rec.Positions().size() >= 2; }, 5000));
    ASSERT_TRUE(player.Open(test::Fixture("clip.avi"), TPlayerWindow{}, false))
        << player.LastError();
    ASSERT_TRUE(WaitUntil([&] { return rec.Count(psPlay) == 2; }, 5000));
    auto states = rec.States();
    // psPlay (first) ... psStop (first) ... psPlay (second)
    ASSERT_GE(states.size(), 3u);
    size_t stop = 0, secondPlay = 0;
    for (size_t i = 1; i < states.size(); ++i) {
        if (states[i] == psStop && !stop)
            stop = i;
        if (states[i] == psPlay)
            secondPlay = i;
    }
    EXPECT_GT(stop, 0u);
    EXPECT_GT(secondPlay, stop);
    EXPECT_EQ(player.FileName(), test::Fixture("clip.avi"));
    player.Stop(true);
}

TEST_F(PlayerTest, StillPicturesReportDurationZeroAndNoPositions) {
    for (const char* name : {"still.png", "seq_%03d.png"}) {
        SCOPED_TRACE(name);
        TMediaPlayer player;
        Recorder rec(player);
        ASSERT_TRUE(player.Open(test::Fixture(name), TPlayerWindow{}, false)) << player.LastError();
        EXPECT_EQ(rec.duration, 0);
        EXPECT_EQ(rec.width, 160 + (std::string(name) == "still.png" ? 160 : 0));
        Serve(300);
        EXPECT_TRUE(rec.Positions().empty());
        std::int64_t position;
        EXPECT_FALSE(player.CurrentFrame(position).Empty());
        player.Stop(true);
    }
}

TEST_F(PlayerTest, BadInputFailsWithTheReasonAndLeavesNoFile) {
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.mp4", "No such file or directory"},
        {"empty.mp4", ""},
        {"random.mp4", ""},
        {"text.avi", ""},
        {"no_moov.mp4", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TMediaPlayer player;
        Recorder rec(player);
        std::string path = test::Fixture(c.file);
        EXPECT_FALSE(player.Open(path, TPlayerWindow{}, false));
        EXPECT_NE(player.LastError().find(path), std::string::npos) << player.LastError();
        EXPECT_NE(player.LastError().find(c.reason), std::string::npos) << player.LastError();
        EXPECT_TRUE(player.IsPaused());
        EXPECT_FALSE(rec.opened);
        Serve(20);
        EXPECT_TRUE(rec.States().empty());
    }
}

TEST_F(PlayerTest, DamagedFilesAndASeekPastTheEndStillReachTheEnd) {
    struct Case {
        const char* file;
        std::int64_t seek; // -1: none
    } cases[] = {
        {"truncated.mp4", -1},
        {"corrupt.mp4", -1},
        {"clip.mp4", 60000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TMediaPlayer player;
        Recorder rec(player);
        ASSERT_TRUE(player.Open(test::Fixture(c.file), TPlayerWindow{}, false))
            << player.LastError();
        if (c.seek >= 0)
            player.Seek(0, true, c.seek);
        EXPECT_TRUE(WaitUntil([&] { return rec.Count(psEnd) > 0; }, 15000));
        player.Stop(true);
        Serve(20);
        EXPECT_EQ(rec.States().back(), psStop);
    }
}

TEST_F(PlayerTest, StopReturnsWhileAHandlerIsBeingDeliveredToTheWaitingThread) {
    TMediaPlayer player;
    std::atomic<int> delivered{0};
    player.SetOnPosition([&](TCustomPlayer&, std::int64_t) {
        ++delivered;
        std::this_thread::sleep_for(milliseconds(30)); // a slow handler on the main thread
    });
    std::atomic<bool> stopped{false};
    player.SetOnState([&](TCustomPlayer&, TPlayState s) {
        if (s == psStop)
            stopped = true;
    });
    ASSERT_TRUE(player.Open(test::Fixture("clip.mp4"), TPlayerWindow{}, false));
    ASSERT_TRUE(WaitUntil([&] { return delivered >= 2; }, 5000));
    player.Stop(true); // would hang if the wait did not serve the main thread
    EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }, 2000));
    EXPECT_TRUE(player.IsPaused());
}

// Audio and video in step, on flash_beep.mp4: a beep starts at 0.5 s, 1.5 s, ... and its
// flash is the first picture from then on (0.52 s at 25 fps: 20 ms after the beep). The
// audio device's buffers carry the pipeline's own time of their first sample, so a beep's
// onset in the samples gives the audio clock at that beep; the hook gives the flash pictures'
// times; and when a flash is drawn, the master (audio) clock is read.
// The owner goes first: what its handlers use is gone while events still wait for the main
// thread. Destroying the player then calls none of them.
TEST_F(PlayerTest, DestructionCallsNoHandler) {
    auto player = std::make_unique<TMediaPlayer>();
    bool ownerGone = false; // main thread only
    int lateCalls = 0;
    player->SetOnState([&](TCustomPlayer&, TPlayState) { lateCalls += ownerGone; });
    player->SetOnPosition([&](TCustomPlayer&, std::int64_t) { lateCalls += ownerGone; });
    ASSERT_TRUE(player->Open(test::Fixture("clip.mp4"), TPlayerWindow{}, false));
    // Playing without serving the main thread: state and position events queue up.
    std::this_thread::sleep_for(milliseconds(300));
    ownerGone = true;
    player.reset();
    EXPECT_EQ(lateCalls, 0);
}

// A player window closed during playback: the main thread is busy for a moment (it serves no
// hand-over while the player's threads raise events for it), then the player is closed at a
// random point of the file, with every handler set: the position and state events, the hook
// on the decode thread and the drawn surfaces, which a host without a native window hands to
// the main thread. Each round closes it another way: stopped then destroyed, destroyed at
// once, or its handlers detached first. Every round ends (the watchdog turns a hang into a
// failure), no handler runs once detached, and no thread is left behind.
TEST_F(PlayerTest, ClosingFromABusyMainThreadEndsEveryRound) {
    std::mt19937 random(test::RandomSeed());
    const int threads = test::ThreadCount();
    for (int round = 0; round < 6; ++round) {
        const int serveMs = std::uniform_int_distribution(0, 400)(random);
        const int busyMs = std::uniform_int_distribution(150, 350)(random);
        const int way = round % 3;
        const char* ways[] = {"stopped then destroyed", "destroyed", "handlers detached first"};
        SCOPED_TRACE("round " + std::to_string(round) + ": served " + std::to_string(serveMs) +
                     " ms, busy " + std::to_string(busyMs) + " ms, " + ways[way]);
        {
            test::TWatchdog watchdog("player close round " + std::to_string(round),
                                     std::chrono::seconds(60));
            // The owner's state goes before the player (as in DestructionCallsNoHandler) for
            // the events of the main thread; the hook and the surfaces come on the player's
            // own threads, which may be inside a call until the detach or the destruction
            // returns: none may start after it.
            bool ownerGone = false; // main thread only
            std::atomic<bool> detached{false};
            int calls = 0, lateCalls = 0; // main thread only
            std::atomic<int> threadCalls{0}, lateThreadCalls{0};
            auto onMain = [&] {
                ++calls;
                lateCalls += ownerGone;
            };
            auto onThread = [&] {
                ++threadCalls;
                lateThreadCalls += detached;
            };
            auto player = std::make_unique<TMediaPlayer>();
            player->SetHook(true);
            player->SetOnPosition([&](TCustomPlayer&, std::int64_t) { onMain(); });
            player->SetOnState([&](TCustomPlayer&, TPlayState) { onMain(); });
            player->SetOnHook([&](TCustomPlayer&, TBitmap&, std::int64_t) { onThread(); });
            player->SetOnPresent([&](TCustomPlayer&, const TBitmap& surface) {
                onThread();
                engine::RunOnMainThread([&] { EXPECT_GT(surface.Width, 0); }, true);
            });
            ASSERT_TRUE(player->Open(test::Fixture("flash_beep.mp4"), TPlayerWindow{}, false))
                << player->LastError();
            Serve(serveMs);
            std::this_thread::sleep_for(milliseconds(busyMs)); // serves nothing meanwhile
            if (way == 2) {
                player->SetOnPosition(nullptr);
                player->SetOnState(nullptr);
                player->SetOnHook(nullptr);
                player->SetOnPresent(nullptr);
                ownerGone = true;
                detached = true;
                Serve(100); // plays on, without handlers
            }
            if (way == 0)
                player->Stop(true);
            ownerGone = true;
            player.reset();
            detached = true;
            Serve(20);
            EXPECT_EQ(lateCalls, 0);
            EXPECT_EQ(lateThreadCalls.load(), 0);
            std::printf("round %d: %d + %d handler calls before the close\n", round, calls,
                        threadCalls.load());
        }
        EXPECT_EQ(test::WaitForThreadCount(threads, std::chrono::seconds(10)), threads);
    }
}

TEST_F(PlayerTest, FlashesAndBeepsAgreeWithinOneFrame) {
    struct Monitor : IPlayerMonitor {
        std::mutex lock;
        std::vector<double> onsets, shown;
        double lastLoud = -10;
        std::vector<std::pair<double, double>> pictures; // picture time, master clock
        void AudioBuffer(const std::int16_t* s, int frames, int channels, int rate,
                         double mediaTime) override {
            std::lock_guard g(lock);
            for (int i = 0; i < frames; ++i) {
                double t = mediaTime + static_cast<double>(i) / rate;
                if (std::abs(s[i * channels]) > 4000) {
                    if (t - lastLoud > 0.3)
                        onsets.push_back(t);
                    lastLoud = t;
                }
            }
        }
        void PictureShown(double pictureTime, double masterClock) override {
            std::lock_guard g(lock);
            pictures.emplace_back(pictureTime, masterClock);
        }
    } monitor;
    TMediaPlayer player;
    player.SetMonitor(&monitor);
    player.SetHook(true);
    std::mutex lock;
    std::vector<double> flashes;
    player.SetOnHook([&](TCustomPlayer&, TBitmap& b, std::int64_t pts) {
        if (MeanLuma(b) > 128) {
            std::lock_guard g(lock);
            flashes.push_back(pts / 1e6);
        }
    });
    Recorder rec(player);
    ASSERT_TRUE(player.Open(test::Fixture("flash_beep.mp4"), TPlayerWindow{}, false));
    ASSERT_TRUE(WaitUntil(
        [&] {
            auto p = rec.Positions();
            return !p.empty() && p.back() > 3000000;
        },
        10000));
    player.Stop(true);

    std::lock_guard g1(lock);
    std::lock_guard g2(monitor.lock);
    ASSERT_GE(flashes.size(), 3u);
    ASSERT_GE(monitor.onsets.size(), 3u);
    double worstBeep = 0, worstShown = 0;
    for (double flash : flashes) {
        double nearest = 1e9;
        for (double onset : monitor.onsets)
            if (std::abs(onset - flash) < std::abs(nearest))
                nearest = onset - flash;
        if (flash > monitor.onsets.back() + 0.5)
            continue; // its beep was not played before the stop
        EXPECT_LT(std::abs(nearest), 0.040) << "flash at " << flash;
        worstBeep = std::max(worstBeep, std::abs(nearest));
    }
    // When a flash was drawn, the audio clock stood near its time: the pictures follow the
    // audio clock and are only corrected once they are a frame (40 ms) off, and the audio
    // clock moves in device buffers, so two frames is the bound here.
    int flashesShown = 0;
    for (const auto& [picture, master] : monitor.pictures) {
        for (double flash : flashes)
            if (std::abs(picture - flash) < 1e-6) {
                ++flashesShown;
                EXPECT_LT(std::abs(master - picture), 0.080) << "flash at " << picture;
                worstShown = std::max(worstShown, std::abs(master - picture));
            }
    }
    EXPECT_GE(flashesShown, 2);
    std::printf("flashes %zu, beeps %zu: largest flash/beep difference %.1f ms, largest "
                "audio clock offset at a drawn flash %.1f ms\n",
                flashes.size(), monitor.onsets.size(), worstBeep * 1000, worstShown * 1000);
}

TEST_F(PlayerTest, RedrawShowsThePausedPictureAgainAndIsHarmlessWithoutAFile) {
    TMediaPlayer player;
    Recorder rec(player);
    std::mutex lock;
    int presents = 0;
    TBitmap surface;
    player.SetOnPresent([&](TCustomPlayer&, const TBitmap& b) {
        std::lock_guard g(lock);
        ++presents;
        surface = b;
    });
    player.Redraw(); // no file: nothing happens
    ASSERT_TRUE(player.Open(test::Fixture("clip.mp4"), TPlayerWindow{}, true));
    ASSERT_TRUE(WaitUntil([&] { return rec.Count(psPause) > 0; }, 5000));
    Serve(300);
    int before;
    TBitmap shown;
    {
        std::lock_guard g(lock);
        before = presents;
        shown = surface;
    }
    ASSERT_GT(before, 0);
    player.Redraw();
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard g(lock);
            return presents > before;
        },
        3000));
    {
        std::lock_guard g(lock);
        ASSERT_EQ(surface.Width, shown.Width);
        ASSERT_EQ(surface.Height, shown.Height);
        // A picture again (the pipeline redraws the slot last shown; the decoder may have
        // written the next picture into it meanwhile, so the pixels are not compared).
        EXPECT_GT(MeanLuma(surface), 20.0);
    }
    EXPECT_TRUE(player.IsPaused());
    player.Stop(true);
    player.Redraw();
}

// A turned recording (a phone's portrait video, stored lying) is shown standing: the size
// reported at open and the pictures are upright, the marker of its top left corner there.
TEST_F(PlayerTest, TurnedSourcesAreShownUpright) {
    for (const char* name :
         {"shape_rotate_90.mp4", "shape_rotate_180.mp4", "shape_rotate_270.mp4"}) {
        SCOPED_TRACE(name);
        TMediaPlayer player;
        Recorder rec(player);
        ASSERT_TRUE(player.Open(test::Fixture(name), TPlayerWindow{}, true));
        ASSERT_TRUE(WaitUntil([&] { return rec.Count(psPause) > 0; }, 5000));
        Serve(200);
        const bool standing = std::string(name) != "shape_rotate_180.mp4";
        {
            std::lock_guard g(rec.lock);
            EXPECT_EQ(rec.width, standing ? 180 : 320);
            EXPECT_EQ(rec.height, standing ? 320 : 180);
        }
        std::int64_t position = -1;
        const TBitmap& frame = player.CurrentFrame(position);
        ASSERT_EQ(frame.Width, standing ? 180 : 320);
        ASSERT_EQ(frame.Height, standing ? 320 : 180);
        auto red = [&](int x, int y) {
            const std::uint8_t* p = frame.Row(y) + x * 3; // blue, green, red
            return p[2] > 180 && p[1] < 80 && p[0] < 80;
        };
        EXPECT_TRUE(red(4, 4));
        EXPECT_FALSE(red(frame.Width - 5, 4));
        EXPECT_FALSE(red(4, frame.Height - 5));
        EXPECT_FALSE(red(frame.Width - 5, frame.Height - 5));
        player.Stop(true);
    }
}
