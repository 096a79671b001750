// The player's queues and timing rules, without playing anything.
#include "engine/av/ffmpeg_ptr.h"
#include "engine/av/library_loader.h"
#include "media/player/player.h"
#include "media/player/player_queues.h"
#include "media/player/player_sync.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using namespace vantiq;
using namespace vantiq::media;

namespace {

ff::PacketPtr MakePacket(int size) {
    ff::PacketPtr p(ff::av_packet_alloc());
    EXPECT_EQ(ff::av_new_packet(p.get(), size), 0);
    return p;
}

class PacketQueueTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadLibrariesOrFail(engine::kEngineLibraries); }
};

} // namespace

// First in this program, before any test loads the libraries: a window may own a player in a
// process whose libraries failed to load, and must still close.
TEST(PlayerWithoutLibrariesTest, StopsAndGoesAwayQuietly) {
    if (engine::TLibraryLoader::Instance().AllLoaded(engine::kEngineLibraries))
        GTEST_SKIP() << "the libraries are loaded already";
    auto player = std::make_unique<TMediaPlayer>();
    EXPECT_FALSE(player->Open("nothing.mp4", TPlayerWindow{}, false));
    EXPECT_EQ(player->LastError(), "libav or libsdl not loaded.");
    player->Stop(true);
    player->Stop(false);
    EXPECT_NO_THROW(player.reset());
}

TEST_F(PacketQueueTest, CountsPayloadPlusOverheadAndFlushStartsANewSerial) {
    TPacketQueue q;
    q.Start(); // the flush entry of the open
    EXPECT_EQ(q.Count(), 1);
    EXPECT_EQ(q.Size(), 72);
    int openSerial = q.Serial();
    ASSERT_TRUE(q.Put(MakePacket(1000)));
    EXPECT_EQ(q.Size(), 72 + 1072);

    TPacketQueue::TEntry e;
    ASSERT_EQ(q.Get(e, false), 1);
    EXPECT_EQ(e.Kind, TPacketQueue::pkFlush);
    ASSERT_EQ(q.Get(e, false), 1);
    EXPECT_EQ(e.Kind, TPacketQueue::pkData);
    EXPECT_EQ(e.Serial, openSerial);
    EXPECT_EQ(q.Size(), 0);
    EXPECT_EQ(q.Get(e, false), 0); // empty, not blocking

    // A seek: everything queued goes, the flush entry carries the new serial.
    q.Put(MakePacket(10));
    q.Put(MakePacket(20));
    q.Flush();
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.Size(), 0);
    q.PutFlush();
    q.Put(MakePacket(5));
    ASSERT_EQ(q.Get(e, false), 1);
    EXPECT_EQ(e.Kind, TPacketQueue::pkFlush);
    ASSERT_EQ(q.Get(e, false), 1);
    EXPECT_EQ(e.Serial, openSerial + 1);
}

TEST_F(PacketQueueTest, AbortWakesABlockedReaderAndRefusesPackets) {
    TPacketQueue q;
    q.Start();
    TPacketQueue::TEntry e;
    ASSERT_EQ(q.Get(e, true), 1); // the flush entry
    int result = 0;
    std::thread reader([&] { result = q.Get(e, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    q.Abort();
    reader.join();
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(q.Put(MakePacket(1)));
    EXPECT_EQ(q.Get(e, false), -1);
}

TEST(EventRingTest, SameKindOverwritesTheNewestAndAFullRingDropsTheOldest) {
    TEventRing ring;
    ring.Post({TEventRing::ekPosition, psPlay, 1});
    ring.Post({TEventRing::ekPosition, psPlay, 2}); // overwrites 1
    ring.Post({TEventRing::ekState, psPause, 0});
    ring.Post({TEventRing::ekPosition, psPlay, 3});
    ASSERT_EQ(ring.Count(), 3);
    TEventRing::TEvent e;
    ASSERT_TRUE(ring.Take(e, 0));
    EXPECT_EQ(e.Position, 2);
    ASSERT_TRUE(ring.Take(e, 0));
    EXPECT_EQ(e.State, psPause);
    ASSERT_TRUE(ring.Take(e, 0));
    EXPECT_EQ(e.Position, 3);
    EXPECT_FALSE(ring.Take(e, 0));

    // Alternating kinds never overwrite: 12 posts into 10 slots keep the newest 10.
    for (int i = 0; i < 12; ++i)
        ring.Post({i % 2 ? TEventRing::ekState : TEventRing::ekPosition, psPlay, i});
    ASSERT_EQ(ring.Count(), TEventRing::kCapacity);
    ASSERT_TRUE(ring.Take(e, 0));
    EXPECT_EQ(e.Position, 2);
}

TEST(FrameTimerTest, DelayFollowsThePicturesAndTheMasterClock) {
    struct Case {
        const char* name;
        double lastPts, lastDelay, pts;
        bool sync;
        double diff;
        double expectedDelay;
    } cases[] = {
        {"steady pace", 1.00, 0.04, 1.04, false, 0, 0.04},
        {"a jump back reuses the last delay", 1.00, 0.04, 0.20, false, 0, 0.04},
        {"a jump of 10 s reuses the last delay", 1.00, 0.04, 11.0, false, 0, 0.04},
        {"video behind the master: at once", 1.00, 0.04, 1.04, true, -0.05, 0},
        {"video ahead of the master: twice as long", 1.00, 0.04, 1.04, true, 0.05, 0.08},
        {"within the threshold: unchanged", 1.00, 0.04, 1.04, true, 0.03, 0.04},
        {"clocks 10 s apart are not synchronised", 1.00, 0.04, 1.04, true, -12, 0.04},
    };
    for (const auto& c : cases) {
        TFrameTimer t{c.lastPts, c.lastDelay, 100.0};
        double target = NextTargetTime(t, c.pts, c.sync, c.diff);
        EXPECT_NEAR(target - 100.0, c.expectedDelay, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(t.LastPts, c.pts) << c.name;
    }
}

TEST(AudioCorrectionTest, StretchesWithinTenPercentInWholeSampleFrames) {
    const int rate = 48000, bytesPerFrame = 4, size = 4096; // 1024 sample frames
    TAudioCorrection state;
    state.Reset(rate);
    EXPECT_NEAR(state.Coefficient, 0.9048, 1e-4);
    // The first 20 blocks only build up the average.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(WantedAudioSize(state, size, 0.5, rate, bytesPerFrame), size);
    // Audio 0.5 s ahead wants 24000 more frames: held at 110 % (1126 whole frames).
    EXPECT_EQ(WantedAudioSize(state, size, 0.5, rate, bytesPerFrame), 1126 * bytesPerFrame);
    // Far behind: at 90 % (921 frames).
    EXPECT_EQ(WantedAudioSize(state, size, -0.5, rate, bytesPerFrame), 921 * bytesPerFrame);
    // 10 s apart: the averaging starts over.
    EXPECT_EQ(WantedAudioSize(state, size, 11, rate, bytesPerFrame), size);
    EXPECT_EQ(state.Count, 0);

    // Lengthening repeats the last sample frame.
    std::vector<std::uint8_t> block(1126 * bytesPerFrame, 0);
    for (int i = 0; i < size; ++i)
        block[i] = static_cast<std::uint8_t>(i);
    ResizeAudioBlock(block.data(), size, 1126 * bytesPerFrame, bytesPerFrame);
    for (int f = 1024; f < 1126; ++f)
        for (int b = 0; b < bytesPerFrame; ++b)
            ASSERT_EQ(block[f * bytesPerFrame + b], block[1023 * bytesPerFrame + b]);
}

TEST(SeekWindowTest, TheWindowAlwaysHoldsTheTarget) {
    const auto lo = std::numeric_limits<std::int64_t>::min();
    const auto hi = std::numeric_limits<std::int64_t>::max();
    std::int64_t mn, mx;
    SeekWindow(5000000, 0, mn, mx);
    EXPECT_EQ(mn, lo);
    EXPECT_EQ(mx, hi);
    // A seek to the start asks for a landing at or after it; the bound stays at the target.
    SeekWindow(0, 1, mn, mx);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, hi);
    SeekWindow(10000000, 2000000, mn, mx);
    EXPECT_EQ(mn, 8000002);
    SeekWindow(10000000, -2000000, mn, mx);
    EXPECT_EQ(mn, lo);
    EXPECT_EQ(mx, 11999998);
}

TEST(PictureGeometryTest, AspectAndPlacement) {
    // 4:3 picture in a 16:9 surface: full height, centred, even width.
    TPictureRect r = FitPicture(640, 360, DisplayAspect(0, 1, 1, 320, 240, 640, 360));
    EXPECT_EQ(r.Height, 360);
    EXPECT_EQ(r.Width, 480);
    EXPECT_EQ(r.X, 80);
    EXPECT_EQ(r.Y, 0);
    // Wide picture in a square surface: full width.
    r = FitPicture(400, 400, 16.0 / 9);
    EXPECT_EQ(r.Width, 400);
    EXPECT_EQ(r.Height, 224); // 225 with its lowest bit cleared
    EXPECT_EQ(r.Y, 88);
    // Anamorphic sample aspect, a forced aspect, a stretch, an unknown sample aspect.
    EXPECT_NEAR(DisplayAspect(0, 16, 11, 720, 576, 0, 0), 720.0 * 16 / 11 / 576, 1e-9);
    EXPECT_FLOAT_EQ(DisplayAspect(2.35f, 16, 11, 720, 576, 0, 0), 2.35f);
    EXPECT_NEAR(DisplayAspect(-1, 1, 1, 320, 240, 500, 100), 5.0, 1e-9);
    EXPECT_NEAR(DisplayAspect(0, 0, 0, 320, 240, 0, 0), 4.0 / 3, 1e-9);
}

TEST(PositionFilterTest, PostsChangesOverTenMillisecondsAndTheEndOnce) {
    TPositionFilter f;
    const std::int64_t duration = 2000000;
    EXPECT_EQ(f.Next(0, duration), 0);
    EXPECT_EQ(f.Next(9000, duration), -1);
    EXPECT_EQ(f.Next(10000, duration), -1);
    EXPECT_EQ(f.Next(10001, duration), 10001);
    EXPECT_EQ(f.Next(1995000, duration), 1995000);
    EXPECT_EQ(f.Next(2100000, duration), duration); // clamped; within 10 ms but first at end
    EXPECT_EQ(f.Next(2200000, duration), -1);
    EXPECT_EQ(f.Next(500000, -1), 500000); // unknown duration: no clamp
}
