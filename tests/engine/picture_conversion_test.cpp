// The hook's picture conversions: banded conversions equal whole-picture ones to the bit, the
// fast way back to 4:2:0 agrees with itself at every width and with the library's scaler, and
// shared work runs every chunk once.
#include "engine/av/ffmpeg_ptr.h"
#include "engine/av/library_loader.h"
#include "engine/picture/band_scaler.h"
#include "engine/picture/bgr_to_yuv420.h"
#include "engine/picture/frame_bitmap_conversion.h"
#include "engine/picture/shared_worker.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

using namespace vantiq;

namespace {

// Loads the engine libraries once for the suite, before any test calls into them through ff::.
class PictureConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::LoadLibrariesOrFail(engine::kEngineLibraries); }
};

// Passing 0 as alignment lets the library choose it, so a plane's linesize can exceed its visible
// bytes. That is why comparisons below go row by row over visible bytes only.
ff::FramePtr NewPicture(int width, int height, AVPixelFormat format) {
    ff::FramePtr f(ff::av_frame_alloc());
    f->format = format;
    f->width = width;
    f->height = height;
    EXPECT_GE(ff::av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

// Random bytes in every plane, with smooth stretches so that filters see both kinds of content.
void Fill(AVFrame* f, unsigned seed) {
    // With the same seed the content is the same. About two bytes in three take i/7, giving runs
    // of seven equal values that rise by one; the rest are random. The whole buffer is written,
    // padding included.
    std::mt19937 rng(seed);
    for (int p = 0; p < 4 && f->buf[p]; ++p)
        for (size_t i = 0; i < f->buf[p]->size; ++i)
            f->buf[p]->data[i] = static_cast<std::uint8_t>(rng() % 3 ? (i / 7) : rng());
}

// Visible rows of every plane, compared byte for byte; returns the first differing plane and
// row, or an empty string.
std::string FirstDifference(const AVFrame* a, const AVFrame* b) {
    // Assumes both frames share a format and size. Only visible bytes are compared, because
    // padding past a row's width may differ between a library result and a banded one.
    const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(a->format));
    int rowBytes[4] = {};
    ff::av_image_fill_linesizes(rowBytes, static_cast<AVPixelFormat>(a->format), a->width);
    for (int p = 0; p < 4 && a->data[p]; ++p) {
        // Only planes 1 and 2 are subsampled vertically; plane 0 and an alpha plane 3 use the full
        // height. For 4:2:0 at height 719, shift is 1, so rows = (719 + 1) >> 1 = 360.
        const int shift = p == 1 || p == 2 ? d->log2_chroma_h : 0;
        const int rows = (a->height + (1 << shift) - 1) >> shift;
        for (int y = 0; y < rows; ++y)
            if (std::memcmp(a->data[p] + y * a->linesize[p], b->data[p] + y * b->linesize[p],
                            static_cast<size_t>(rowBytes[p])) != 0)
                return "plane " + std::to_string(p) + " row " + std::to_string(y);
    }
    return {};
}

// Each case converts four different pictures twice, whole with the library's bicubic scaler and
// with one TBandScaler, and requires the results to be bit-identical. Afterwards it checks whether
// the scaler chose to work in bands.
TEST_F(PictureConversion, BandedEqualsWhole) {
    struct Case {
        AVPixelFormat From, To;
        int Width, Height;
        bool Banded; // whether the picture can go in bands at all
    };
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR24, 1280, 720, true},
        {AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P, 1280, 720, true},
        {AV_PIX_FMT_BGR24, AV_PIX_FMT_YUVJ422P, 1278, 576, true},
        {AV_PIX_FMT_NV12, AV_PIX_FMT_BGR24, 720, 480, true},
        {AV_PIX_FMT_BGR24, AV_PIX_FMT_NV12, 1920, 1080, true},
        {AV_PIX_FMT_YUV444P, AV_PIX_FMT_BGR24, 854, 480, true},
        {AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV410P, 640, 480, true},
        {AV_PIX_FMT_YUVA420P, AV_PIX_FMT_BGR24, 640, 480, true},
        {AV_PIX_FMT_GRAY8, AV_PIX_FMT_BGR24, 641, 301, true},
        // Odd height of a 4:2:0 picture, a height that is not a multiple of 4 for 4:1:0,
        // output packed into bits, and a picture too low to share: converted whole.
        {AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P, 1280, 719, false},
        {AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV410P, 640, 478, false},
        {AV_PIX_FMT_BGR24, AV_PIX_FMT_MONOBLACK, 640, 480, false},
        {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR24, 320, 240, false},
    };
    // The trace names the formats and size, so a failure shows which case it came from.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ff::av_get_pix_fmt_name(c.From)) + " -> " +
                     ff::av_get_pix_fmt_name(c.To) + " " + std::to_string(c.Width) + "x" +
                     std::to_string(c.Height));
        ff::FramePtr src = NewPicture(c.Width, c.Height, c.From);
        ff::FramePtr whole = NewPicture(c.Width, c.Height, c.To);
        ff::SwsPtr ctx(ff::sws_getContext(c.Width, c.Height, c.From, c.Width, c.Height, c.To,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr));
        ASSERT_TRUE(ctx);
        // Zero time is always worth a second thread: bands from the third picture on.
        engine::TBandScaler scaler(SWS_BICUBIC, std::chrono::microseconds(0));
        // Four rounds on the same scaler cover the pictures it converts whole and, from the third
        // on, those it converts in bands.
        for (unsigned round = 0; round < 4; ++round) {
            // The round number is the seed, so each round converts new content.
            Fill(src.get(), round);
            ff::sws_scale(ctx.get(), src->data, src->linesize, 0, c.Height, whole->data,
                          whole->linesize);
            // A fresh output each round, so bytes left from an earlier round cannot hide a band
            // that was never written.
            ff::FramePtr out = NewPicture(c.Width, c.Height, c.To);
            ASSERT_TRUE(scaler.Convert(src->data, src->linesize, c.From, out->data, out->linesize,
                                       c.To, c.Width, c.Height));
            EXPECT_EQ(FirstDifference(whole.get(), out.get()), "") << "picture " << round;
        }
        // Banding is only expected where the case allows it and where WorkCanBeShared() reports
        // that work can be spread.
        EXPECT_EQ(scaler.Banded(), c.Banded && engine::WorkCanBeShared());
    }
}

// A zero width and an unknown source format must both make Convert return false.
TEST_F(PictureConversion, BandScalerRefusesWhatTheLibraryCannotDo) {
    engine::TBandScaler scaler(SWS_BICUBIC);
    std::uint8_t pixel[16] = {};
    std::uint8_t* planes[4] = {pixel, pixel, pixel, nullptr};
    const int strides[4] = {16, 16, 16, 0};
    EXPECT_FALSE(scaler.Convert(planes, strides, AV_PIX_FMT_YUV420P, planes, strides,
                                AV_PIX_FMT_BGR24, 0, 2));
    EXPECT_FALSE(
        scaler.Convert(planes, strides, AV_PIX_FMT_NONE, planes, strides, AV_PIX_FMT_BGR24, 2, 2));
}

// Whole-picture conversion with the library's bicubic scaler, the reference of the pair below
// (from the same rows: the library's result may depend on the source's row size).
ff::FramePtr LibraryConversion(const std::uint8_t* const data[4], const int linesize[4],
                               AVPixelFormat from, int width, int height, AVPixelFormat to) {
    // If no context can be made, the failure is recorded and the untouched frame is returned.
    ff::FramePtr out = NewPicture(width, height, to);
    ff::SwsPtr ctx(ff::sws_getContext(width, height, from, width, height, to, SWS_BICUBIC, nullptr,
                                      nullptr, nullptr));
    EXPECT_TRUE(ctx);
    if (ctx)
        ff::sws_scale(ctx.get(), data, linesize, 0, height, out->data, out->linesize);
    return out;
}

// The bitmap's rows against a packed BGR frame's.
bool SameRows(const engine::TBitmap24& bitmap, const AVFrame* bgr) {
    // Compares Width*3 bytes per row, so padding in the bitmap's or the frame's rows is ignored.
    for (int y = 0; y < bitmap.Height; ++y)
        if (std::memcmp(bitmap.Row(y), bgr->data[0] + y * bgr->linesize[0],
                        static_cast<size_t>(bitmap.Width) * 3) != 0)
            return false;
    return true;
}

// FrameToBitmap must equal the library's conversion to BGR, or a plain copy for BGR input.
// BitmapToFrame must equal the fast 4:2:0 conversion for even-sized 4:2:0 and the library's scaler
// otherwise.
TEST_F(PictureConversion, FrameBitmapPairTakesTheRightWayForEachPicture) {
    struct Case {
        AVPixelFormat Format;
        int Width, Height;
    };
    // 4:2:0 of even size goes back the fast way; odd sizes and other formats through the
    // scaler; packed BGR is copied both ways.
    const Case cases[] = {{AV_PIX_FMT_YUV420P, 320, 240}, {AV_PIX_FMT_YUV420P, 321, 241},
                          {AV_PIX_FMT_NV12, 320, 240},    {AV_PIX_FMT_YUV444P, 1280, 720},
                          {AV_PIX_FMT_BGR24, 320, 240},   {AV_PIX_FMT_BGR24, 321, 240}};
    // One scaler per direction is reused across all cases, so each also faces changing formats and
    // sizes between calls.
    engine::TBandScaler toBitmap(SWS_BICUBIC), toFrame(SWS_BICUBIC);
    engine::TBitmap24 bitmap;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ff::av_get_pix_fmt_name(c.Format)) + " " +
                     std::to_string(c.Width) + "x" + std::to_string(c.Height));
        ff::FramePtr src = NewPicture(c.Width, c.Height, c.Format);
        Fill(src.get(), 7);
        ASSERT_TRUE(engine::FrameToBitmap(src.get(), bitmap, toBitmap));
        // The bitmap takes the picture's size on each call, including the odd 321 and 241.
        ASSERT_EQ(bitmap.Width, c.Width);
        ASSERT_EQ(bitmap.Height, c.Height);
        // For packed BGR input the reference is the source itself, because the bitmap is expected
        // to be a copy.
        ff::FramePtr bgr = c.Format == AV_PIX_FMT_BGR24
                               ? ff::FramePtr(ff::av_frame_clone(src.get()))
                               : LibraryConversion(src->data, src->linesize, c.Format, c.Width,
                                                   c.Height, AV_PIX_FMT_BGR24);
        EXPECT_TRUE(SameRows(bitmap, bgr.get()));

        ff::FramePtr back = NewPicture(c.Width, c.Height, c.Format);
        ASSERT_TRUE(engine::BitmapToFrame(bitmap, back.get(), toFrame));
        // The bitmap is presented as a one-plane BGR picture with its own stride. This lets the
        // reference conversions read the same rows that BitmapToFrame read.
        const std::uint8_t* rows[4] = {bitmap.Pixels.data(), nullptr, nullptr, nullptr};
        const int rowSize[4] = {bitmap.Stride, 0, 0, 0};
        ff::FramePtr expected;
        if (c.Format == AV_PIX_FMT_BGR24) {
            expected.reset(ff::av_frame_clone(src.get()));
        } else if (c.Format == AV_PIX_FMT_YUV420P && c.Width % 2 == 0 && c.Height % 2 == 0) {
            expected = NewPicture(c.Width, c.Height, c.Format);
            engine::Bgr24ToYuv420(rows[0], rowSize[0], expected->data, expected->linesize, c.Width,
                                  c.Height);
        } else {
            expected =
                LibraryConversion(rows, rowSize, AV_PIX_FMT_BGR24, c.Width, c.Height, c.Format);
        }
        EXPECT_EQ(FirstDifference(expected.get(), back.get()), "");
    }

    // No picture, or one the library cannot convert from.
    EXPECT_FALSE(engine::FrameToBitmap(nullptr, bitmap, toBitmap));
    // A frame with no buffers and no format set.
    ff::FramePtr empty(ff::av_frame_alloc());
    EXPECT_FALSE(engine::FrameToBitmap(empty.get(), bitmap, toBitmap));
    ff::FramePtr unknown = NewPicture(16, 16, AV_PIX_FMT_YUV420P);
    // A frame with valid buffers whose format is unknown is refused as well.
    unknown->format = AV_PIX_FMT_NONE;
    EXPECT_FALSE(engine::FrameToBitmap(unknown.get(), bitmap, toBitmap));
}

// Tightly packed planar 4:2:0 planes with chroma at (w/2) x (h/2). Data() and Stride() fill the
// pointer and stride arrays on each call and return them, pointing into Y, U and V.
struct TYuv {
    int Width, Height;
    std::vector<std::uint8_t> Y, U, V;
    TYuv(int w, int h)
        : Width(w), Height(h), Y(size_t(w) * h), U(size_t(w / 2) * (h / 2)),
          V(size_t(w / 2) * (h / 2)) {}
    std::uint8_t* Planes[3];
    int Strides[3];
    std::uint8_t* const* Data() {
        Planes[0] = Y.data();
        Planes[1] = U.data();
        Planes[2] = V.data();
        return Planes;
    }
    const int* Stride() {
        Strides[0] = Width;
        Strides[1] = Strides[2] = Width / 2;
        return Strides;
    }
};

// The vector path handles 16 pixels at a time; strips two pixels wide take the plain path
// only. Both must agree at every width.
TEST(Bgr24ToYuv420, VectorAndPlainPathsAgree) {
    // The fixed seed makes the random BGR input, and therefore any failure, reproducible.
    std::mt19937 rng(7);
    // The widths sit around the 16-pixel step: 14 is below one step, 16 is exactly one, 18 is one
    // plus 2, and 46 is two plus 14.
    for (int width : {2, 14, 16, 18, 46, 1280}) {
        const int height = 6;
        // Rows are padded to a multiple of 4 bytes, e.g. width 14 gives 42 bytes, rounded to 44.
        // This checks that the stride and the width are handled separately.
        const int stride = (width * 3 + 3) & ~3;
        std::vector<std::uint8_t> bgr(size_t(stride) * height);
        for (auto& b : bgr)
            b = static_cast<std::uint8_t>(rng());
        TYuv whole(width, height), strips(width, height);
        engine::Bgr24ToYuv420(bgr.data(), stride, whole.Data(), whole.Stride(), width, height);
        // Converts the picture as strips two pixels wide. Each strip starts x pixels into the BGR
        // rows and writes at x in Y and x/2 in U and V, using the full picture's strides, so every
        // strip lands where the whole conversion puts it.
        for (int x = 0; x < width; x += 2) {
            std::uint8_t* at[3] = {strips.Y.data() + x, strips.U.data() + x / 2,
                                   strips.V.data() + x / 2};
            engine::Bgr24ToYuv420Rows(bgr.data() + 3 * x, stride, at, strips.Stride(), 2, 0,
                                      height);
        }
        EXPECT_EQ(whole.Y, strips.Y) << width;
        EXPECT_EQ(whole.U, strips.U) << width;
        EXPECT_EQ(whole.V, strips.V) << width;
    }
}

TEST(Bgr24ToYuv420, GreyStaysGreyOnTheStudioScale) {
    // Each grey level 0..255 spans two columns and both rows, so every 2x2 chroma block is
    // uniform.
    const int width = 512, height = 2, stride = width * 3;
    std::vector<std::uint8_t> bgr(size_t(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                bgr[size_t(y) * stride + 3 * x + c] = static_cast<std::uint8_t>(x / 2);
    TYuv out(width, height);
    engine::Bgr24ToYuv420(bgr.data(), stride, out.Data(), out.Stride(), width, height);
    for (int x = 0; x < width; ++x) {
        const int level = x / 2;
        // The expected luma maps 0..255 onto 16..235. For example, level 128 gives 16 +
        // 128*219/255 ≈ 125.93, so 126 is required. The extra 1e-9 accepts either rounding of an
        // exact half.
        EXPECT_NEAR(out.Y[size_t(x)], 16 + level * 219 / 255.0, 0.5 + 1e-9) << level;
    }
    // Equal B, G and R must give the neutral chroma value 128 everywhere.
    for (size_t i = 0; i < out.U.size(); ++i) {
        EXPECT_EQ(out.U[i], 128);
        EXPECT_EQ(out.V[i], 128);
    }
}

// Back from a bitmap the library made: close to the original picture and to the library's own
// way back.
TEST_F(PictureConversion, FastWayBackAgreesWithTheLibrary) {
    // The picture goes to BGR with the library, then back both with the library and with
    // Bgr24ToYuv420. The fast result must be within 2 of the original and of the library's result
    // in every plane.
    const int w = 640, h = 360;
    ff::FramePtr yuv = NewPicture(w, h, AV_PIX_FMT_YUV420P);
    // A smooth picture inside the colours RGB can hold.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            yuv->data[0][y * yuv->linesize[0] + x] = static_cast<std::uint8_t>(60 + (x + y) % 120);
    // Chroma moves in 8x8 blocks within 128 ± 15, U and V in opposite directions. Luma ranges over
    // 60..179, keeping the colours away from where RGB would clip.
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x)
                yuv->data[p][y * yuv->linesize[p] + x] = static_cast<std::uint8_t>(
                    128 + (p == 1 ? 1 : -1) * ((x / 8 + y / 8) % 30 - 15));
    ff::FramePtr bgr = NewPicture(w, h, AV_PIX_FMT_BGR24);
    ff::SwsPtr to(ff::sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGR24, SWS_BICUBIC,
                                     nullptr, nullptr, nullptr));
    ff::SwsPtr back(ff::sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUV420P,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr));
    ff::sws_scale(to.get(), yuv->data, yuv->linesize, 0, h, bgr->data, bgr->linesize);
    ff::FramePtr library = NewPicture(w, h, AV_PIX_FMT_YUV420P);
    ff::sws_scale(back.get(), bgr->data, bgr->linesize, 0, h, library->data, library->linesize);
    ff::FramePtr fast = NewPicture(w, h, AV_PIX_FMT_YUV420P);
    engine::Bgr24ToYuv420(bgr->data[0], bgr->linesize[0], fast->data, fast->linesize, w, h);
    for (int p = 0; p < 3; ++p) {
        // Chroma planes are half the width and height of the luma plane.
        const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
        int worstOriginal = 0, worstLibrary = 0;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const int v = fast->data[p][y * fast->linesize[p] + x];
                worstOriginal =
                    std::max(worstOriginal, std::abs(v - yuv->data[p][y * yuv->linesize[p] + x]));
                worstLibrary = std::max(
                    worstLibrary, std::abs(v - library->data[p][y * library->linesize[p] + x]));
            }
        EXPECT_LE(worstOriginal, 2) << "plane " << p;
        EXPECT_LE(worstLibrary, 2) << "plane " << p;
    }
}

// Two threads each run 20 rounds of 500 chunks into their own counters. A chunk that is skipped or
// run twice leaves a count other than 20.
TEST(ShareWork, EveryChunkOnceAlsoWithTwoCallers) {
    constexpr int kChunks = 500;
    // Atomic counters, because chunks may run on other threads at the same time.
    std::vector<std::atomic<int>> first(kChunks), second(kChunks);
    auto run = [](std::vector<std::atomic<int>>& counts) {
        for (int round = 0; round < 20; ++round)
            engine::ShareWork(kChunks, [&](int i) { counts[size_t(i)].fetch_add(1); });
    };
    std::thread other(run, std::ref(second));
    run(first);
    other.join();
    for (int i = 0; i < kChunks; ++i) {
        ASSERT_EQ(first[size_t(i)].load(), 20) << i;
        ASSERT_EQ(second[size_t(i)].load(), 20) << i;
    }
    int calls = 0;
    // With zero chunks the work function must never be called.
    engine::ShareWork(0, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
