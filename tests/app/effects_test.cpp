// The pixel operations of the picture effects and the watermark blend.
#include "app/effects.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace vantiq::app;

namespace {

// A bitmap with every channel value somewhere, in random pixels (fixed seed). The width is
// odd so that rows carry padding bytes.
TBitmap24 RandomBitmap(int width = 37, int height = 23, unsigned seed = 7) {
    TBitmap24 b;
    b.SetSize(width, height);
    std::mt19937 rng(seed);
    for (auto& byte : b.Pixels)
        byte = static_cast<std::uint8_t>(rng());
    return b;
}

TBitmap24 Filled(int width, int height, std::uint8_t value) {
    TBitmap24 b;
    b.SetSize(width, height);
    std::fill(b.Pixels.begin(), b.Pixels.end(), value);
    return b;
}

// One pixel per level: pixel i holds (i, 255 - i, (i * 7) & 255).
TBitmap24 AllLevels() {
    TBitmap24 b;
    b.SetSize(256, 1);
    for (int i = 0; i < 256; ++i) {
        b.Row(0)[i * 3] = static_cast<std::uint8_t>(i);
        b.Row(0)[i * 3 + 1] = static_cast<std::uint8_t>(255 - i);
        b.Row(0)[i * 3 + 2] = static_cast<std::uint8_t>((i * 7) & 255);
    }
    return b;
}

} // namespace

TEST(ColorEffect, IdentityAt256AndContrastZero) {
    TBitmap24 b = RandomBitmap();
    const TBitmap24 before = b;
    ColorEffect(b, 256, 0, 256);
    EXPECT_EQ(b.Pixels, before.Pixels);
    ExposureEffect(b, 0);
    EXPECT_EQ(b.Pixels, before.Pixels);
}

TEST(ColorEffect, NeutralTripleLowersEveryLevelFromTwoByOne) {
    TBitmap24 b = AllLevels();
    const TBitmap24 before = b;
    ColorEffect(b, 255, 0, 255);
    for (size_t i = 0; i < 256 * 3; ++i) {
        const int level = before.Pixels[i];
        EXPECT_EQ(b.Pixels[i], level < 2 ? level : level - 1) << "byte " << i;
    }
    // Saturation 255 on its own is an identity (brightness 256 leaves the levels alone).
    b = before;
    ColorEffect(b, 256, 0, 255);
    EXPECT_EQ(b.Pixels, before.Pixels);
}

TEST(ColorEffect, ContrastCurve) {
    // Contrast 100 is the same curve as 99.
    const TColorTables t100 = MakeColorTables(255, 100, 255);
    const TColorTables t99 = MakeColorTables(255, 99, 255);
    EXPECT_EQ(t100.L1, t99.L1);
    EXPECT_EQ(t100.L2, t99.L2);
    TBitmap24 a = RandomBitmap(), b = a;
    ColorEffect(a, 300, 100, 200);
    ColorEffect(b, 300, 99, 200);
    EXPECT_EQ(a.Pixels, b.Pixels);

    struct Case {
        int contrast, level, expected;
    };
    const Case cases[] = {
        {50, 0, 0},     {50, 100, 71},   {50, 130, 113},  {50, 200, 212},   {50, 255, 255},
        {-50, 0, 50},   {-50, 100, 121}, {-50, 200, 191}, {-50, 255, 230},  {99, 169, 106},
        {99, 170, 170}, {99, 171, 234},  {-100, 0, 170},  {-100, 255, 170}, {0, 77, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeColorTables(256, c.contrast, 256).L1[static_cast<size_t>(c.level)],
                  c.expected)
            << "contrast " << c.contrast << " level " << c.level;
}

TEST(ColorEffect, SaturationZeroGivesGrey) {
    TBitmap24 b = RandomBitmap();
    const TBitmap24 before = b;
    ColorEffect(b, 256, 0, 0);
    for (int y = 0; y < b.Height; ++y)
        for (int x = 0; x < b.Width; ++x) {
            const std::uint8_t* s = before.Row(y) + x * 3;
            const int grey = (s[0] + s[1] + s[2]) / 3;
            const std::uint8_t* p = b.Row(y) + x * 3;
            ASSERT_EQ(p[0], grey) << x << "," << y;
            ASSERT_EQ(p[1], grey);
            ASSERT_EQ(p[2], grey);
        }
    // Grey comes before the brightness and contrast tables.
    b = before;
    ColorEffect(b, 200, 40, 0);
    const TColorTables t = MakeColorTables(200, 40, 0);
    const std::uint8_t* s = before.Row(3) + 5 * 3;
    const std::uint8_t grey = t.L2[static_cast<size_t>((s[0] + s[1] + s[2]) / 3)];
    const std::uint8_t* p = b.Row(3) + 5 * 3;
    EXPECT_EQ(p[0], grey);
    EXPECT_EQ(p[1], grey);
    EXPECT_EQ(p[2], grey);
}

TEST(ColorEffect, BrightnessZeroMapsEveryLevelToL1OfOne) {
    for (int contrast : {0, 60, -60}) {
        TBitmap24 b = AllLevels();
        ColorEffect(b, 0, contrast, 256);
        const std::uint8_t want = MakeColorTables(0, contrast, 256).L1[1];
        for (size_t i = 0; i < 256 * 3; ++i)
            ASSERT_EQ(b.Pixels[i], want) << "contrast " << contrast << " byte " << i;
    }
}

TEST(ColorEffect, EveryPixelFollowsTheTables) {
    // Each channel c of a pixel becomes L2[clamp(Grey[c0 + c1 + c2] + Sat[c], 0, 255)],
    // across the ranges and beyond them, on a small bitmap and on one large enough to be
    // worked in two bands; with an exposure the byte then goes through its curve.
    struct Case {
        int b, c, s, e;
    };
    const Case cases[] = {{255, 0, 255, 0},     {512, 100, 512, -255},     {0, -100, 0, 512},
                          {300, 37, 411, 77},   {90, -63, 140, -20},       {-40, 0, -300, 0},
                          {700, 250, 20000, 5}, {255, 0, -2000000000, 300}};
    const TBitmap24 sources[] = {RandomBitmap(), RandomBitmap(701, 401, 11)};
    for (const TBitmap24& before : sources)
        for (const Case& cs : cases) {
            TBitmap24 color = before, both = before;
            ColorEffect(color, cs.b, cs.c, cs.s);
            ColorExposureEffect(both, cs.b, cs.c, cs.s, cs.e);
            const TColorTables t = MakeColorTables(cs.b, cs.c, cs.s);
            const auto curve = MakeExposureTable(cs.e);
            for (int y = 0; y < before.Height; ++y)
                for (int x = 0; x < before.Width * 3; ++x) {
                    const std::uint8_t* s = before.Row(y) + x / 3 * 3;
                    const int g = t.Grey[static_cast<size_t>(s[0] + s[1] + s[2])];
                    const int n = std::clamp(g + t.Sat[before.Row(y)[x]], 0, 255);
                    const std::uint8_t want = t.L2[static_cast<size_t>(n)];
                    ASSERT_EQ(color.Row(y)[x], want)
                        << cs.b << "/" << cs.c << "/" << cs.s << " at byte " << x << " row " << y;
                    ASSERT_EQ(both.Row(y)[x], curve[want])
                        << cs.b << "/" << cs.c << "/" << cs.s << "/" << cs.e << " at byte " << x
                        << " row " << y;
                }
        }
}

TEST(ColorEffect, PaddingBytesAreLeftAlone) {
    TBitmap24 b = Filled(5, 3, 200); // 15 bytes of pixels in rows of 16
    ColorEffect(b, 0, 0, 0);
    ExposureEffect(b, -255);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(b.Row(y)[15], 200);
}

TEST(ExposureEffect, Curve) {
    struct Case {
        int exposure, level, expected;
    };
    const Case cases[] = {
        {-255, 128, 0},  {-255, 64, 0},  {-255, 0, 0},    {-255, 255, 255},
        {255, 0, 0},     {255, 64, 184}, {255, 128, 237}, {255, 200, 252},
        {255, 255, 255}, {512, 1, 8},    {512, 128, 252}, {0, 99, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeExposureTable(c.exposure)[static_cast<size_t>(c.level)], c.expected)
            << "exposure " << c.exposure << " level " << c.level;

    for (const TBitmap24& before : {AllLevels(), RandomBitmap(701, 401, 5)}) {
        TBitmap24 b = before;
        ExposureEffect(b, -255);
        const auto table = MakeExposureTable(-255);
        for (int y = 0; y < b.Height; ++y)
            for (int x = 0; x < b.Width * 3; ++x)
                ASSERT_EQ(b.Row(y)[x], table[before.Row(y)[x]]) << x << "," << y;
    }
}

TEST(BlendBitmap, CutAtEveryEdge) {
    // An 8 x 6 target of level 10 and a 4 x 3 overlay whose pixels all differ.
    struct Case {
        int x, y;
    };
    const Case cases[] = {
        {2, 1},   // inside
        {6, 1},   // past the right edge
        {2, 4},   // past the bottom edge
        {-2, 1},  // past the left edge
        {2, -2},  // past the top edge
        {-3, -2}, // past the top-left corner
        {6, 4},   // past the bottom-right corner
        {8, 0},   // exactly at the width: no columns
        {0, 6},   // exactly at the height: no rows
        {-4, 0},  // exactly left of the frame
        {0, -3},  // exactly above the frame
        {-100, 100},
    };
    TBitmap24 overlay;
    overlay.SetSize(4, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k)
                overlay.Row(r)[c * 3 + k] = static_cast<std::uint8_t>(40 + 50 * c + 10 * r + k);
    for (const Case& cs : cases) {
        TBitmap24 target = Filled(8, 6, 10);
        TBitmap24 want = target;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                const int tx = cs.x + c, ty = cs.y + r;
                if (tx < 0 || ty < 0 || tx >= 8 || ty >= 6)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    std::uint8_t& w = want.Row(ty)[tx * 3 + k];
                    w = static_cast<std::uint8_t>((156 * w + 100 * overlay.Row(r)[c * 3 + k]) >> 8);
                }
            }
        BlendBitmap(target, overlay, cs.x, cs.y, 100);
        EXPECT_EQ(target.Pixels, want.Pixels) << "at " << cs.x << "," << cs.y;
    }
}

TEST(BlendBitmap, Opacity) {
    const TBitmap24 overlay = Filled(3, 3, 255);
    struct Case {
        int opacity;
        std::uint8_t expected; // over level 0
    };
    const Case cases[] = {{0, 0}, {1, 0}, {128, 127}, {255, 254}, {-5, 0}, {300, 254}};
    for (const Case& c : cases) {
        TBitmap24 target = Filled(3, 3, 0);
        BlendBitmap(target, overlay, 0, 0, c.opacity);
        EXPECT_EQ(target.Row(1)[4], c.expected) << "opacity " << c.opacity;
    }
    // A pixel blended with itself stays exactly as it was, at any opacity.
    for (int opacity : {0, 77, 255}) {
        TBitmap24 target = RandomBitmap(), same = target;
        BlendBitmap(target, same, 0, 0, opacity);
        EXPECT_EQ(target.Pixels, same.Pixels);
    }
}

TEST(ResolveColor, PlainAndSystemColours) {
    EXPECT_EQ(ResolveColor(0x00123456u), 0x00123456u);
    EXPECT_EQ(ResolveColor(0x01123456u), 0x00123456u); // stray high bits dropped
    EXPECT_EQ(ResolveColor(0x80000005u), 0x00FFFFFFu); // window background
    EXPECT_EQ(ResolveColor(0x80000008u), 0x00000000u); // window text
    EXPECT_EQ(ResolveColor(0x8000000Du), 0x00D77800u); // highlight, as 0x00BBGGRR
    EXPECT_EQ(ResolveColor(0x80000018u), 0x00E1FFFFu); // info background
    EXPECT_EQ(ResolveColor(0x800000FFu), 0x00000000u); // unknown
}
