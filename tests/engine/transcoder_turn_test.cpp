// Turned sources through the transcoder: the output stands as the source is shown, and the
// per-frame hook draws on the standing picture.
#include "engine/av/ffmpeg_headers.h"
#include "engine/av/library_loader.h"
#include "engine/picture/bitmap24.h"
#include "tests/engine/transcoder_checker.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace vantiq::engine {
namespace {

using vantiq::test::Fixture;

// Where a colour lies in a 4:2:0 picture: which quarter corner of it holds the colour (the
// red-difference plane above 180 for red, the blue-difference plane for blue).
std::string CornerOf(const AVFrame* f, bool blue) {
    const int plane = blue ? 1 : 2;
    auto at = [&](int x, int y) { return f->data[plane][(y / 2) * f->linesize[plane] + x / 2]; };
    std::string corners;
    const int w = f->width, h = f->height;
    const std::pair<const char*, std::pair<int, int>> points[] = {{"top left", {4, 4}},
                                                                  {"top right", {w - 5, 4}},
                                                                  {"bottom left", {4, h - 5}},
                                                                  {"bottom right", {w - 5, h - 5}}};
    for (const auto& [name, p] : points)
        if (at(p.first, p.second) > 180)
            corners += corners.empty() ? name : std::string("+") + name;
    return corners;
}

TEST(TranscoderTurnTest, TurnedSourcesComeOutStandingAndTheHookDrawsOnTheStandingPicture) {
    test::LoadLibrariesOrFail(kEngineLibraries);
    const std::string dir = test::MakeTempDir("transcoder-turn");
    for (const auto& [name, standing] :
         {std::pair{"shape_rotate_90.mp4", true}, std::pair{"shape_rotate_180.mp4", false},
          std::pair{"shape_rotate_270.mp4", true}}) {
        SCOPED_TRACE(name);
        const std::string out = dir + "/" + std::string(name) + ".avi";
        int hooked = 0;
        TOutputOptions o = test::Output(out, "vcodec=mpeg4\nqscale=2\nan=1");
        o.EnableHook = true;
        auto r = test::RunJob({{Fixture(name), ""}}, {o}, [&](TTranscodeJob& job) {
            job.SetHookCallback([&](TCustomTranscoder&, PHookInfo& info) {
                TBitmap24& b = *info.Bitmap;
                ++hooked;
                EXPECT_EQ(b.Width, standing ? 180 : 320);
                EXPECT_EQ(b.Height, standing ? 320 : 180);
                // The red marker of the source's top left corner is there; the hook paints a
                // blue one into the top right corner.
                const std::uint8_t* p = b.Row(4) + 4 * 3;
                EXPECT_TRUE(p[2] > 180 && p[1] < 80 && p[0] < 80);
                for (int y = 0; y < 20; ++y)
                    for (int x = b.Width - 20; x < b.Width; ++x) {
                        std::uint8_t* q = b.Row(y) + 3 * x;
                        q[0] = 255;
                        q[1] = 0;
                        q[2] = 0;
                    }
            });
        });
        ASSERT_TRUE(r.Added) << r.AddError;
        EXPECT_FALSE(r.Info.Exception) << r.Info.ExceptionMsg;
        EXPECT_EQ(hooked, 5);
        bool looked = false;
        test::DecodeFirst(out, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* f, double) {
            if (looked)
                return;
            looked = true;
            EXPECT_EQ(f->width, standing ? 180 : 320);
            EXPECT_EQ(f->height, standing ? 320 : 180);
            EXPECT_EQ(CornerOf(f, false), "top left");
            EXPECT_EQ(CornerOf(f, true), "top right");
        });
        EXPECT_TRUE(looked);
    }
}

// Turning a bitmap: each corner goes where the turn takes it, and four quarter turns give
// the picture back.
TEST(TranscoderTurnTest, TurnBitmap) {
    TBitmap24 b;
    b.SetSize(3, 2); // pixels numbered 1..6 row by row, in the blue byte
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b.Row(y)[3 * x] = static_cast<std::uint8_t>(1 + y * 3 + x);
    auto pixels = [](const TBitmap24& t) {
        std::vector<int> v;
        for (int y = 0; y < t.Height; ++y)
            for (int x = 0; x < t.Width; ++x)
                v.push_back(t.Row(y)[3 * x]);
        return v;
    };
    TBitmap24 t;
    TurnBitmap(b, 90, t);
    EXPECT_EQ(pixels(t), (std::vector<int>{4, 1, 5, 2, 6, 3}));
    TurnBitmap(b, 180, t);
    EXPECT_EQ(pixels(t), (std::vector<int>{6, 5, 4, 3, 2, 1}));
    TurnBitmap(b, 270, t);
    EXPECT_EQ(pixels(t), (std::vector<int>{3, 6, 2, 5, 1, 4}));
    TBitmap24 round = b;
    for (int i = 0; i < 4; ++i) {
        TurnBitmap(round, 90, t);
        round = t;
    }
    EXPECT_EQ(pixels(round), pixels(b));
}

} // namespace
} // namespace vantiq::engine
