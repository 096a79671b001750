// The per-frame hook: which effects and watermarks a record puts into a frame, text and image
// watermarks, the hook rule, and conversions through the engine with the hook attached.
#include "app/frame_hook.h"

#include "engine/av/ffmpeg_ptr.h"
#include "engine/av/library_loader.h"
#include "engine/av/main_thread.h"
#include "tests/app/qt_gui_environment.h"
#include "tests/support/test_support.h"

#include <QGuiApplication>
#include <QImage>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace vantiq;
using namespace vantiq::app;
using engine::PHookInfo;

namespace {

// Text needs Qt's font system: one QGuiApplication for the whole program, without a display.
::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new test::QtGuiEnvironment("frame_hook_test"));

// Channels are in b, g, r order, matching the byte order that Filled and At use in TBitmap24 rows;
// the defaulted == lets EXPECT_EQ compare colours.
struct Bgr {
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};
// Lets gtest print a colour as its three channels when an expectation fails.
std::ostream& operator<<(std::ostream& os, const Bgr& c) {
    return os << "(b " << c.b << ", g " << c.g << ", r " << c.r << ")";
}

// Writes three bytes per pixel at Row(y) + x * 3, in b, g, r order.
TBitmap24 Filled(int width, int height, Bgr c) {
    TBitmap24 b;
    b.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = b.Row(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(c.b);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.r);
        }
    return b;
}

// Reads one pixel with the same layout that Filled writes.
Bgr At(const TBitmap24& b, int x, int y) {
    const std::uint8_t* p = b.Row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

// out = ((256 - a) * under + a * over) >> 8 per channel.
Bgr Blend(Bgr under, Bgr over, int a) {
    // Because a = 255 keeps 1/256 of the colour below, an opaque 255 over 0 gives (1 * 0 + 255 *
    // 255) >> 8 = 254; that is why the tests expect 254 rather than 255.
    auto one = [a](int u, int o) { return ((256 - a) * u + a * o) >> 8; };
    return {one(under.b, over.b), one(under.g, over.g), one(under.r, over.r)};
}

// Writes a solid image as a .bmp through Qt in the given format (1, 8, 24 or 32 bits).
void SaveBmp(const std::string& path, int width, int height, QImage::Format format,
             const std::vector<Bgr>& pixels) {
    // The image is drawn in RGB32 and then converted, so the format argument alone sets the file's
    // bit depth; qRgb takes r, g, b, so the Bgr fields are reordered here.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Bgr c = pixels[static_cast<size_t>(y * width + x)];
            image.setPixel(x, y, qRgb(c.r, c.g, c.b));
        }
    QImage converted = image.convertToFormat(format);
    // An ASSERT in a void helper only returns from the helper; the calling test keeps running.
    ASSERT_TRUE(converted.save(QString::fromStdString(path), "BMP")) << path;
}

// A 16-bit (5-5-5) .bmp, which Qt does not write.
void SaveBmp16(const std::string& path, int width, int height, const std::vector<Bgr>& pixels) {
    // BMP rows are padded to four bytes: a width of 2 takes 4 bytes, a width of 3 takes 6, padded
    // to 8.
    const int rowBytes = (width * 2 + 3) & ~3;
    // 54 bytes of header, a 14-byte file header and a 40-byte info header, come before the pixel
    // rows.
    std::vector<std::uint8_t> data(static_cast<size_t>(54 + rowBytes * height), 0);
    auto put16 = [&](size_t at, unsigned v) {
        data[at] = v & 0xFF;
        data[at + 1] = (v >> 8) & 0xFF;
    };
    auto put32 = [&](size_t at, unsigned v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    data[0] = 'B';
    data[1] = 'M';
    // Header fields: file size at offset 2, pixel offset 54 at 10, info size 40 at 14, then width,
    // height, one plane and 16 bits per pixel.
    put32(2, static_cast<unsigned>(data.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(width));
    put32(22, static_cast<unsigned>(height));
    put16(26, 1);
    put16(28, 16);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Bgr c = pixels[static_cast<size_t>(y * width + x)];
            // Each channel keeps its top five bits, red highest: r = 255 gives 31 << 10, and b =
            // 255 gives 31.
            const unsigned v = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
            // A positive height means bottom-up rows, so image row y is written at file row height
            // - 1 - y.
            put16(static_cast<size_t>(54 + (height - 1 - y) * rowBytes + x * 2), v);
        }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

// Writes a 24-bit .bmp of w x h pixels in one colour and returns its path.
std::string SolidBmp(const std::string& dir, const std::string& name, int w, int h, Bgr c) {
    const std::string path = dir + "/" + name;
    SaveBmp(path, w, h, QImage::Format_RGB888, std::vector<Bgr>(static_cast<size_t>(w * h), c));
    return path;
}

// A Kind 1 (image) watermark at left and top, shown from second from to second to.
TWmRec ImageItem(const std::string& file, int left, int top, int opacity, int from, int to) {
    TWmRec item;
    item.Kind = 1;
    item.ImageFile = file;
    item.ImageLeft = left;
    item.ImageTop = top;
    item.ImageOpacity = opacity;
    item.StartSec = from;
    item.EndSec = to;
    return item;
}

// A Kind 0 (text) watermark: 24-point bold Liberation Sans, fully opaque, shown from second 0 to
// 100, in the given box.
TWmRec TextItem(const std::string& text, int left, int top, int width, int height) {
    TWmRec item;
    item.Kind = 0;
    item.Text = text;
    item.Font.Name = "Liberation Sans";
    item.Font.Size = 24;
    item.Font.Style = fsBold;
    item.Font.Color = 0x0000FF; // red
    item.TextLeft = left;
    item.TextTop = top;
    item.TextWidth = width;
    item.TextHeight = height;
    item.TextOpacity = 255;
    item.StartSec = 0;
    item.EndSec = 100;
    return item;
}

// Counts the pixels that differ; both bitmaps must be the same size, since only a's size is used.
int CountDifferent(const TBitmap24& a, const TBitmap24& b) {
    int n = 0;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x)
            n += !(At(a, x, y) == At(b, x, y));
    return n;
}

// Each test gets its own temporary folder for the images it writes.
class FrameHookTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = test::MakeTempDir("frame-hook"); }
    std::string m_dir;
};

} // namespace

// Any effect away from 255, 0, 255, 0 turns the hook on. Otherwise only the first watermark
// decides: text, or Kind 1 with a file. An empty first item keeps the hook off even when later
// items would draw.
TEST(RecordNeedsHook, EffectsAndFirstItem) {
    struct Case {
        const char* what;
        int b, c, s, e;
        std::vector<TWmRec> items;
        bool expected;
    };
    TWmRec text, image, empty, emptyImageKind;
    text.Text = "x";
    image.Kind = 1;
    image.ImageFile = "/tmp/a.bmp";
    emptyImageKind.Kind = 1;
    const Case cases[] = {
        {"neutral, no items", 255, 0, 255, 0, {}, false},
        {"brightness 256", 256, 0, 255, 0, {}, true},
        {"contrast 1", 255, 1, 255, 0, {}, true},
        {"contrast -1", 255, -1, 255, 0, {}, true},
        {"saturation 254", 255, 0, 254, 0, {}, true},
        {"exposure -1", 255, 0, 255, -1, {}, true},
        {"first item text", 255, 0, 255, 0, {text}, true},
        {"first item image", 255, 0, 255, 0, {image}, true},
        {"first item empty", 255, 0, 255, 0, {empty, text, image}, false},
        {"first item empty image", 255, 0, 255, 0, {emptyImageKind, image}, false},
        {"empty item, effect on", 255, 0, 255, 3, {empty}, true},
    };
    for (const Case& c : cases) {
        TlvFilesRecord r;
        r.Brightness = c.b;
        r.Contrast = c.c;
        r.Saturation = c.s;
        r.Exposure = c.e;
        r.WaterMarks = c.items;
        EXPECT_EQ(RecordNeedsHook(r), c.expected) << c.what;
    }
    // A default record needs no hook.
    EXPECT_FALSE(RecordNeedsHook(TlvFilesRecord{}));
}

TEST_F(FrameHookTest, NeutralRecordLeavesTheFrameAlone) {
    TBitmap24 frame = Filled(16, 8, {10, 100, 200});
    // One changed byte makes the frame non-uniform, so any rewrite of a pixel would show.
    frame.Row(3)[7] = 1; // not uniform
    const TBitmap24 before = frame;
    TlvFilesRecord r;
    r.WaterMarks.push_back(ImageItem(SolidBmp(m_dir, "w.bmp", 4, 4, {0, 0, 255}), 0, 0, 255, 5, 6));
    // The item is shown from second 5 to 6 and pts is 2 s, so with neutral effects nothing is
    // drawn.
    RenderRecord(r, frame, 2'000'000); // item out of range
    EXPECT_EQ(frame.Pixels, before.Pixels);
}

TEST_F(FrameHookTest, EffectsComeFirstAndTheNeutralColourTripleIsSkipped) {
    const std::string white = SolidBmp(m_dir, "white.bmp", 2, 2, {255, 255, 255});
    // (255, 0, 255) with an exposure: only the exposure runs (the colour effect would lower
    // every level from 2 by one).
    TBitmap24 frame = Filled(6, 4, {40, 128, 250});
    TBitmap24 want = frame;
    ExposureEffect(want, -50);
    TlvFilesRecord r;
    r.Exposure = -50;
    // A 2x2 white image at (4, 2) covers the bottom-right corner of the 6x4 frame, shown in second
    // 0 only.
    r.WaterMarks.push_back(ImageItem(white, 4, 2, 255, 0, 0));
    RenderRecord(r, frame, 0);
    // Pixel (0, 0) is outside the image and must match the exposure-only result.
    EXPECT_EQ(At(frame, 0, 0), At(want, 0, 0));
    // The watermark is drawn after the effects: not darkened.
    EXPECT_EQ(At(frame, 5, 3), Blend(At(want, 5, 3), {255, 255, 255}, 255));

    // Off the neutral triple the colour effect runs before the exposure.
    frame = Filled(6, 4, {40, 128, 250});
    want = frame;
    ColorEffect(want, 300, 20, 100);
    ExposureEffect(want, 80);
    r.Brightness = 300;
    r.Contrast = 20;
    r.Saturation = 100;
    r.Exposure = 80;
    r.WaterMarks.clear();
    RenderRecord(r, frame, 0);
    // The expected frame applies ColorEffect and then ExposureEffect, so this check fixes that
    // order.
    EXPECT_EQ(frame.Pixels, want.Pixels);
}

// The cases fit a rule where pts is cut to whole seconds toward zero and then tested against
// from..to inclusive. -500000 counts as second 0, -1000000 as -1, 2960000 as 2. A range 1..0 is
// never shown, and a huge pts with a huge end does not overflow.
TEST_F(FrameHookTest, WholeSecondRanges) {
    const std::string red = SolidBmp(m_dir, "red.bmp", 2, 2, {0, 0, 255});
    struct Case {
        int from, to;
        std::int64_t pts;
        bool drawn;
    };
    const Case cases[] = {
        {2, 2, 2'900'000, true},    {2, 2, 2'000'000, true},
        {2, 2, 1'999'999, false},   {2, 2, 3'000'000, false},
        {0, 0, -500'000, true},     {0, 0, -1'000'000, false},
        {0, 2, 2'960'000, true},    {1, 0, 1'000'000, false},
        {-1, -1, -1'000'000, true}, {0, 2147483647, 9'000'000'000'000, true},
    };
    for (const Case& c : cases) {
        TBitmap24 frame = Filled(4, 4, {0, 0, 0});
        TlvFilesRecord r;
        r.WaterMarks.push_back(ImageItem(red, 0, 0, 255, c.from, c.to));
        RenderRecord(r, frame, c.pts);
        // Drawn means pixel (1, 1) holds the opaque-red blend (0, 0, 254).
        EXPECT_EQ(At(frame, 1, 1) == Bgr({0, 0, 254}), c.drawn)
            << c.from << ".." << c.to << " at " << c.pts;
    }
}

// Items are drawn in list order at the size of their files; a later item covers an earlier one,
// and Kind 2 draws nothing even with text and an image set.
TEST_F(FrameHookTest, ItemsInListOrderAtTheirOwnSize) {
    const std::string red = SolidBmp(m_dir, "red.bmp", 2, 2, {0, 0, 255});
    const std::string blue = SolidBmp(m_dir, "blue.bmp", 2, 2, {255, 0, 0});
    TlvFilesRecord r;
    r.WaterMarks.push_back(ImageItem(red, 0, 0, 255, 0, 9));
    r.WaterMarks.push_back(ImageItem(blue, 1, 0, 200, 0, 9));
    r.WaterMarks.back().ImageWidth = 100; // the editor's size is not used
    r.WaterMarks.back().ImageHeight = 100;
    TWmRec other; // kinds other than 0 and 1 draw nothing
    other.Kind = 2;
    other.Text = "x";
    other.ImageFile = red;
    r.WaterMarks.push_back(other);
    TBitmap24 frame = Filled(5, 3, {0, 0, 0});
    RenderRecord(r, frame, 0);
    const Bgr redOnBlack = Blend({0, 0, 0}, {0, 0, 255}, 255);
    EXPECT_EQ(At(frame, 0, 0), redOnBlack);
    // Red is drawn first at (0, 0) with 2x2 pixels, and blue at x = 1 with opacity 200 covers the
    // red at (1, 0).
    EXPECT_EQ(At(frame, 1, 0), Blend(redOnBlack, {255, 0, 0}, 200)); // blue over red
    EXPECT_EQ(At(frame, 2, 1), Blend({0, 0, 0}, {255, 0, 0}, 200));
    // (3, 0) is right of the blue image's columns 1..2, and (1, 2) is below both images' rows
    // 0..1.
    EXPECT_EQ(At(frame, 3, 0), Bgr({0, 0, 0}));
    EXPECT_EQ(At(frame, 1, 2), Bgr({0, 0, 0}));
}

// 1-, 8-, 24- and 32-bit files must load as 24 bits with exact colours; the 1-bit case uses only
// black and white.
TEST_F(FrameHookTest, ImagesOfAnyBitDepth) {
    const std::vector<Bgr> four = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    const std::vector<Bgr> mono = {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}};
    struct Case {
        const char* name;
        QImage::Format format;
        const std::vector<Bgr>* pixels;
    };
    const Case cases[] = {{"b1.bmp", QImage::Format_Mono, &mono},
                          {"b8.bmp", QImage::Format_Indexed8, &four},
                          {"b24.bmp", QImage::Format_RGB888, &four},
                          {"b32.bmp", QImage::Format_ARGB32, &four}};
    for (const Case& c : cases) {
        const std::string path = m_dir + "/" + c.name;
        SaveBmp(path, 2, 2, c.format, *c.pixels);
        const TBitmap24 b = LoadBitmap24(path);
        ASSERT_EQ(b.Width, 2) << c.name;
        ASSERT_EQ(b.Height, 2) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(At(b, i % 2, i / 2), (*c.pixels)[static_cast<size_t>(i)])
                << c.name << " pixel " << i;
    }
    SaveBmp16(m_dir + "/b16.bmp", 2, 2, four);
    const TBitmap24 b = LoadBitmap24(m_dir + "/b16.bmp");
    ASSERT_EQ(b.Width, 2);
    // Keeping five of eight bits can lose up to 7 levels per channel, so at most 21 summed over
    // the three channels.
    for (int i = 0; i < 4; ++i) { // 5 bits a channel: within 8 levels
        const Bgr got = At(b, i % 2, i / 2), want = four[static_cast<size_t>(i)];
        EXPECT_LE(std::abs(got.b - want.b) + std::abs(got.g - want.g) + std::abs(got.r - want.r),
                  21)
            << "16 bits, pixel " << i << ": " << got;
    }
}

// Pictures are read once and kept; what is drawn must still follow the file and the size.
TEST_F(FrameHookTest, AnImageIsDrawnAsItsFileAndSizeAreNow) {
    const std::string path = SolidBmp(m_dir, "logo.bmp", 2, 2, {0, 0, 255});
    TlvFilesRecord r;
    r.WaterMarks.push_back(ImageItem(path, 0, 0, 255, 0, 10));
    auto draw = [&] {
        TBitmap24 frame = Filled(6, 6, {0, 0, 0});
        RenderRecord(r, frame, 0);
        return frame;
    };
    const Bgr red = Blend({0, 0, 0}, {0, 0, 255}, 255), green = Blend({0, 0, 0}, {0, 255, 0}, 255);
    TBitmap24 frame = draw();
    EXPECT_EQ(At(frame, 1, 1), red);
    EXPECT_EQ(At(frame, 2, 2), Bgr({0, 0, 0}));

    // The file is replaced by a 3x3 green one: (2, 2) turns green while (3, 3) stays black.
    SolidBmp(m_dir, "logo.bmp", 3, 3, {0, 255, 0}); // replaced on disk
    frame = draw();
    EXPECT_EQ(At(frame, 2, 2), green);
    EXPECT_EQ(At(frame, 3, 3), Bgr({0, 0, 0}));

    // With ImageSized the image is drawn at 5x4, covering x 0..4 and y 0..3.
    r.WaterMarks[0].ImageSized = true; // sized by hand
    r.WaterMarks[0].ImageWidth = 5;
    r.WaterMarks[0].ImageHeight = 4;
    frame = draw();
    EXPECT_EQ(At(frame, 4, 3), green);
    EXPECT_EQ(At(frame, 5, 3), Bgr({0, 0, 0}));
    EXPECT_EQ(At(frame, 4, 4), Bgr({0, 0, 0}));

    std::filesystem::remove(path); // gone: reported, not drawn from memory
    // Once the file is deleted, drawing throws instead of using the earlier picture.
    EXPECT_THROW(draw(), std::runtime_error);
}

// Three bad inputs: a missing file, a text file, and a real .bmp cut to 40 bytes. For each,
// LoadBitmap24 must throw a runtime_error that names the path, and RenderRecord must throw too.
TEST_F(FrameHookTest, AnImageThatCannotBeLoadedRaises) {
    const std::string text = m_dir + "/notes.bmp";
    std::ofstream(text) << "not a picture\n";
    const std::string good = SolidBmp(m_dir, "good.bmp", 8, 8, {1, 2, 3});
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = m_dir + "/cut.bmp";
    // 40 bytes ends inside the 54-byte header.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), 40);

    for (const std::string& path : {m_dir + "/missing.bmp", text, cut}) {
        try {
            LoadBitmap24(path);
            ADD_FAILURE() << path << " loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        TlvFilesRecord r;
        r.WaterMarks.push_back(ImageItem(path, 0, 0, 255, 0, 0));
        TBitmap24 frame = Filled(4, 4, {0, 0, 0});
        EXPECT_THROW(RenderRecord(r, frame, 0), std::runtime_error) << path;
    }
}

// Opacity 0 leaves the frame as it was. Opacity 255 changes pixels only inside the box x 10..129,
// y 10..59, from left plus width and top plus height.
TEST(FrameHookText, TransparentBoxOpacity) {
    const Bgr under{40, 80, 120};
    const TBitmap24 before = Filled(160, 80, under);
    TWmRec item = TextItem("HW", 10, 10, 120, 50);

    TBitmap24 frame = before;
    item.TextOpacity = 0;
    DrawTextWatermark(frame, item);
    EXPECT_EQ(frame.Pixels, before.Pixels);

    item.TextOpacity = 255;
    DrawTextWatermark(frame, item);
    const Bgr glyph = Blend(under, {0, 0, 255}, 255); // 255/256 of the font colour
    int changed = 0, solid = 0;
    for (int y = 0; y < frame.Height; ++y)
        for (int x = 0; x < frame.Width; ++x) {
            const Bgr p = At(frame, x, y);
            if (p == under)
                continue;
            ++changed;
            solid += p == glyph;
            const bool inBox = x >= 10 && x < 130 && y >= 10 && y < 60;
            ASSERT_TRUE(inBox) << "changed outside the box at " << x << "," << y;
        }
    // The thresholds are loose because the glyph shapes depend on the font found.
    EXPECT_GT(changed, 100);
    EXPECT_GT(solid, 50);
}

// Background green at opacity 128 fills the 100x40 box at (20, 5); no pixel outside changes. White
// glyphs take some of the box's 4000 pixels, hence fewer than 4000 background pixels but more than
// 2000.
TEST(FrameHookText, FilledBox) {
    const Bgr under{40, 80, 120};
    TBitmap24 frame = Filled(160, 80, under);
    TWmRec item = TextItem("Hi", 20, 5, 100, 40);
    item.HasBackColor = true;
    item.BackColor = 0x00FF00; // green
    item.Font.Color = 0xFFFFFF;
    item.TextOpacity = 128;
    DrawTextWatermark(frame, item);
    const Bgr back = Blend(under, {0, 255, 0}, 128);
    int backCount = 0;
    for (int y = 0; y < frame.Height; ++y)
        for (int x = 0; x < frame.Width; ++x) {
            const bool inBox = x >= 20 && x < 120 && y >= 5 && y < 45;
            if (!inBox)
                ASSERT_EQ(At(frame, x, y), under) << x << "," << y;
            else
                backCount += At(frame, x, y) == back;
        }
    EXPECT_EQ(At(frame, 119, 44), back); // the far corner has no glyph
    EXPECT_GT(backCount, 2000);
    EXPECT_LT(backCount, 4000); // the glyphs took some
}

TEST(FrameHookText, CutAtEveryEdgeLikeTheWholeBox) {
    // The part of a box that reaches out of the frame looks as it would inside a larger frame.
    const Bgr under{200, 200, 200};
    struct Case {
        int left, top;
    };
    // The boxes cross the left/top, right/bottom, left/bottom and right/top edges, or lie wholly
    // outside: from x = 160 on the right, or ending at x = 0 on the left.
    const Case cases[] = {{-20, -10}, {100, 50}, {-30, 40}, {150, -25}, {160, 0}, {-120, 0}};
    for (const Case& c : cases) {
        for (bool back : {false, true}) {
            TWmRec item = TextItem("Ag", c.left, c.top, 120, 50);
            item.HasBackColor = back;
            item.BackColor = 0x202020;
            TBitmap24 frame = Filled(160, 80, under);
            DrawTextWatermark(frame, item);
            // The same item moved by (150, 100) into a 400x240 frame is the reference; the small
            // frame must equal that window pixel for pixel.
            TBitmap24 big = Filled(400, 240, under);
            TWmRec shifted = item;
            shifted.TextLeft += 150;
            shifted.TextTop += 100;
            DrawTextWatermark(big, shifted);
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 160; ++x)
                    ASSERT_EQ(At(frame, x, y), At(big, x + 150, y + 100))
                        << "box at " << c.left << "," << c.top << " pixel " << x << "," << y;
        }
    }
}

// Each style bit must change more than 20 pixels against plain 18-point text, and 24 points must
// ink more pixels than 18.
TEST(FrameHookText, EveryStyleBitAndTheFontSizeChangeTheGlyphs) {
    const TBitmap24 blank = Filled(200, 60, {255, 255, 255});
    auto render = [&](int style, int size) {
        TWmRec item = TextItem("Style", 0, 0, 200, 60);
        item.Font.Style = style;
        item.Font.Size = size;
        item.Font.Color = 0;
        TBitmap24 frame = blank;
        DrawTextWatermark(frame, item);
        return frame;
    };
    const TBitmap24 plain = render(0, 18);
    EXPECT_GT(CountDifferent(plain, blank), 50);
    for (int style : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
        EXPECT_GT(CountDifferent(render(style, 18), plain), 20) << "style " << style;
    EXPECT_GT(CountDifferent(render(0, 24), blank), CountDifferent(plain, blank));

    // Points at 96 pixels per inch.
    EXPECT_EQ(WatermarkFont({"Arial", 12, 0, 0}).pixelSize(), 16);
    EXPECT_EQ(WatermarkFont({"Arial", 10, 0, 0}).pixelSize(), 13);
    EXPECT_EQ(WatermarkFont({"Arial", 0, 0, 0}).pixelSize(), 1);
}

// Empty text, zero width, negative height, and a box starting at x = 25 right of a 20-pixel frame
// each leave the frame unchanged.
TEST(FrameHookText, EmptyOrDegenerateBoxesDrawNothing) {
    const TBitmap24 before = Filled(20, 20, {9, 9, 9});
    TWmRec items[4] = {TextItem("", 0, 0, 20, 20), TextItem("x", 0, 0, 0, 20),
                       TextItem("x", 0, 0, 20, -5), TextItem("x", 25, 0, 20, 20)};
    for (const TWmRec& item : items) {
        TBitmap24 frame = before;
        DrawTextWatermark(frame, item);
        EXPECT_EQ(frame.Pixels, before.Pixels);
    }
    // A huge box costs only the frame's area.
    TBitmap24 frame = before;
    DrawTextWatermark(frame, TextItem("x", -1000000, -1000000, 2000000000, 2000000000));
}

// The lookup maps task indices to rows: task 0 reaches records[1], which has a red item, task 1
// reaches the neutral records[0], and task 7 gets nullptr. Only task 0 draws, yet every call sets
// Update and leaves StopHook false.
TEST_F(FrameHookTest, HookFindsTheRecordByTaskIndex) {
    const std::string red = SolidBmp(m_dir, "red.bmp", 1, 1, {0, 0, 255});
    TlvFilesRecord records[2];
    records[1].WaterMarks.push_back(ImageItem(red, 0, 0, 255, 0, 0));
    std::vector<std::int32_t> taskToRow = {1, 0}; // job 0 converts row 1
    const TRecordLookup lookup = [&](std::int32_t task) -> const TlvFilesRecord* {
        if (task < 0 || task >= static_cast<int>(taskToRow.size()))
            return nullptr;
        return &records[taskToRow[static_cast<size_t>(task)]];
    };
    for (int task : {0, 1, 7}) {
        TBitmap24 frame = Filled(2, 1, {0, 0, 0});
        PHookInfo info;
        info.TaskIndex = task;
        info.Bitmap = &frame;
        info.PTS = 400000;
        EngineFrameHook(lookup, info);
        EXPECT_EQ(At(frame, 0, 0) == Bgr({0, 0, 254}), task == 0) << "task " << task;
        EXPECT_TRUE(info.Update);
        EXPECT_FALSE(info.StopHook);
    }
    // A hook call without a bitmap, and one with an empty lookup, must both return without
    // drawing.
    PHookInfo noBitmap;
    EngineFrameHook(lookup, noBitmap);
    TBitmap24 frame = Filled(2, 1, {0, 0, 0});
    PHookInfo info;
    info.Bitmap = &frame;
    EngineFrameHook(TRecordLookup{}, info);
    EXPECT_EQ(At(frame, 0, 0), Bgr({0, 0, 0}));
}

// ---- conversions through the engine ----

namespace {

// Decoded frames in order, or the step that failed as Error.
struct Decoded {
    std::vector<TBitmap24> Frames;
    std::string Error;
};

// Every video frame of a file as a 24-bit bitmap at the coded size.
Decoded DecodeAll(const std::string& path) {
    // Opens the file, picks the best video stream and decodes its packets, converting each frame
    // to BGR24 at the same size; any error returns early with the frames so far.
    Decoded result;
    AVFormatContext* raw = nullptr;
    if (ff::avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        result.Error = "cannot open " + path;
        return result;
    }
    ff::InputContextPtr input(raw);
    if (ff::avformat_find_stream_info(input.get(), nullptr) < 0) {
        result.Error = "no stream info";
        return result;
    }
    const int index = ff::av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        result.Error = "no video stream";
        return result;
    }
    const AVCodecParameters* par = input->streams[index]->codecpar;
    const AVCodec* codec = ff::avcodec_find_decoder(par->codec_id);
    ff::CodecContextPtr decoder(ff::avcodec_alloc_context3(codec));
    if (!codec || !decoder || ff::avcodec_parameters_to_context(decoder.get(), par) < 0 ||
        ff::avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        result.Error = "cannot open the decoder";
        return result;
    }
    ff::PacketPtr packet(ff::av_packet_alloc());
    ff::FramePtr frame(ff::av_frame_alloc());
    ff::SwsPtr scaler;
    auto drain = [&] {
        while (ff::avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            TBitmap24 b;
            b.SetSize(frame->width, frame->height);
            // sws_getCachedContext reuses the context it is given when the parameters match, so
            // release hands it over and reset takes back what is returned.
            scaler.reset(ff::sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                                  static_cast<AVPixelFormat>(frame->format),
                                                  frame->width, frame->height, AV_PIX_FMT_BGR24,
                                                  SWS_BICUBIC, nullptr, nullptr, nullptr));
            // BGR24 is one packed plane, so only the first plane and stride are used.
            std::uint8_t* dst[4] = {b.Pixels.data(), nullptr, nullptr, nullptr};
            int stride[4] = {b.Stride, 0, 0, 0};
            ff::sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, dst,
                          stride);
            result.Frames.push_back(std::move(b));
            ff::av_frame_unref(frame.get());
        }
    };
    while (ff::av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index &&
            ff::avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drain();
        ff::av_packet_unref(packet.get());
    }
    // A null packet puts the decoder into draining, so the final drain gets the frames still
    // buffered.
    ff::avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return result;
}

// Mean absolute difference per channel over a rectangle.
double MeanDiff(const TBitmap24& a, const TBitmap24& b, int x0, int y0, int x1, int y1) {
    // Sums the byte differences over columns x0..x1-1 and rows y0..y1-1, three bytes a pixel, and
    // divides by the number of bytes.
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0 * 3; x < x1 * 3; ++x)
            sum += std::abs(a.Row(y)[x] - b.Row(y)[x]);
    return sum / ((x1 - x0) * (y1 - y0) * 3);
}

// Mean absolute difference to one colour over a rectangle.
double MeanDiff(const TBitmap24& a, Bgr c, int x0, int y0, int x1, int y1) {
    // Builds a solid frame of the same size and reuses the two-bitmap form.
    const TBitmap24 solid = Filled(a.Width, a.Height, c);
    return MeanDiff(a, solid, x0, y0, x1, y1);
}

class FrameHookConversion : public FrameHookTest {
protected:
    // Each test loads the engine libraries and installs a headless main-thread dispatcher, which
    // TearDown removes again.
    void SetUp() override {
        FrameHookTest::SetUp();
        test::LoadLibrariesOrFail(engine::kEngineLibraries);
        engine::SetMainThreadDispatcher(&m_dispatcher);
    }
    void TearDown() override { engine::SetMainThreadDispatcher(nullptr); }

    // Converts the fixture clip to a lossless video-only file through the engine, with the
    // hook attached and switched on as asked. Returns the number of hook calls.
    int Convert(const std::string& out, const TRecordLookup& lookup, bool enableHook) {
        engine::TConvertEngine eng;
        std::atomic<int> calls{0};
        // Wraps the lookup to count the hook calls; the counter is atomic because the hook may run
        // on another thread.
        eng.SetOnCustomHook(MakeEngineFrameHook([&](std::int32_t task) {
            ++calls;
            return lookup(task);
        }));
        engine::TTerminateInfo ended;
        // Keeps the terminate info of task 0 so the result can check that the job finished.
        eng.SetOnTerminate([&](engine::TCustomConvertEngine&, const engine::TTerminateInfo& i) {
            if (i.TaskIndex == 0)
                ended = i;
        });
        const int task = eng.AddTask(test::Fixture("clip.mp4"));
        EXPECT_EQ(task, 0) << eng.LastError();
        engine::TOutputOptions o;
        engine::InitOutputOptions(o);
        // FFV1 is lossless, so decoded frames match what the hook drew, apart from colour
        // conversion.
        o.VideoCodec = "ffv1";
        o.DisableAudio = true;
        o.EnableHook = enableHook;
        EXPECT_TRUE(eng.SetOutputFile(task, out, &o)) << eng.LastError();
        eng.StartTask(0);
        EXPECT_TRUE(ended.Finished) << ended.ExceptionMsg;
        return calls;
    }

    const std::vector<TBitmap24>& Reference() {
        // Made once per test with the hook off: it must see zero calls and decode to 50 frames.
        if (m_reference.empty()) {
            const std::string path = m_dir + "/reference.mkv";
            EXPECT_EQ(Convert(
                          path, [](std::int32_t) { return nullptr; }, false),
                      0);
            Decoded d = DecodeAll(path);
            EXPECT_EQ(d.Error, "");
            EXPECT_EQ(d.Frames.size(), 50u); // 2 s at 25 fps
            m_reference = std::move(d.Frames);
        }
        return m_reference;
    }

    engine::HeadlessDispatcher m_dispatcher;
    std::vector<TBitmap24> m_reference;
};

} // namespace

// Brightness 128 applies on every frame. The text box shows from second 1, frame 25 at 25 fps. The
// 40x30 blue image sits at (250, 190) for the whole length.
TEST_F(FrameHookConversion, EffectAndWatermarksInExactlyTheirFramesAndPlaces) {
    const auto& reference = Reference();
    ASSERT_EQ(reference.size(), 50u);

    TlvFilesRecord r;
    r.LengthSec = 2;
    r.Brightness = 128;
    TWmRec text = TextItem("Hi", 20, 20, 100, 40);
    text.HasBackColor = true;
    text.BackColor = 0x00FFFF; // yellow
    text.Font.Color = 0;
    text.StartSec = 1;
    text.EndSec = 2;
    r.WaterMarks.push_back(text);
    const Bgr blue{255, 0, 0};
    r.WaterMarks.push_back(
        ImageItem(SolidBmp(m_dir, "logo.bmp", 40, 30, blue), 250, 190, 255, 0, r.LengthSec));
    ASSERT_TRUE(RecordNeedsHook(r));

    const std::string out = m_dir + "/hooked.mkv";
    EXPECT_EQ(Convert(
                  out, [&](std::int32_t task) { return task == 0 ? &r : nullptr; }, true),
              50);
    const Decoded got = DecodeAll(out);
    ASSERT_EQ(got.Error, "");
    ASSERT_EQ(got.Frames.size(), 50u);

    // 254 rather than 255 comes from drawing at opacity 255, as Blend shows.
    const Bgr yellow{0, 254, 254}, blueish{254, 0, 0};
    for (size_t k = 0; k < 50; ++k) {
        const TBitmap24& frame = got.Frames[k];
        TBitmap24 expected = reference[k];
        // The expected frame is the reference frame with the brightness effect alone.
        ColorEffect(expected, 128, 0, 255);
        SCOPED_TRACE("frame " + std::to_string(k));
        // The image from second 0 to the end, at (250, 190), 40 x 30 (inside, away from the
        // colour subsampling at its edges).
        EXPECT_LT(MeanDiff(frame, blueish, 252, 192, 288, 218), 6.0);
        EXPECT_LT(MeanDiff(frame, expected, 252, 222, 288, 236), 6.0); // just below it
        // The text box's background (right of the glyphs) only from second 1.
        const bool textShown = k >= 25;
        EXPECT_EQ(MeanDiff(frame, yellow, 82, 22, 118, 58) < 6.0, textShown);
        EXPECT_EQ(MeanDiff(frame, expected, 82, 22, 118, 58) < 6.0, !textShown);
        // Left of the box, the effect alone, on every frame.
        EXPECT_LT(MeanDiff(frame, expected, 0, 20, 18, 100), 6.0);
        EXPECT_LT(MeanDiff(frame, expected, 130, 60, 240, 180), 6.0);
        // The region must differ from the untouched reference by more than 8, which shows that the
        // effect really ran.
        EXPECT_GT(MeanDiff(frame, reference[k], 130, 60, 240, 180), 8.0);
    }
}

// An empty first item makes RecordNeedsHook false, so the hook stays switched off: zero calls and
// frames identical to the reference.
TEST_F(FrameHookConversion, NeutralRecordWithAnEmptyFirstItemLeavesTheHookOff) {
    const auto& reference = Reference();
    ASSERT_EQ(reference.size(), 50u);
    TlvFilesRecord r;
    r.WaterMarks.push_back(TWmRec{}); // neither text nor image file
    r.WaterMarks.push_back(
        ImageItem(SolidBmp(m_dir, "logo.bmp", 40, 30, {255, 0, 0}), 10, 10, 255, 0, 2));
    ASSERT_FALSE(RecordNeedsHook(r));
    const std::string out = m_dir + "/unhooked.mkv";
    EXPECT_EQ(Convert(
                  out, [&](std::int32_t) { return &r; }, RecordNeedsHook(r)),
              0);
    const Decoded got = DecodeAll(out);
    ASSERT_EQ(got.Frames.size(), reference.size());
    for (size_t k = 0; k < reference.size(); ++k)
        ASSERT_EQ(got.Frames[k].Pixels, reference[k].Pixels) << "frame " << k;
}

TEST_F(FrameHookConversion, AnImageThatCannotBeLoadedLeavesThoseFramesUnchanged) {
    const auto& reference = Reference();
    ASSERT_EQ(reference.size(), 50u);
    // The file appears while the job runs: frames before it are encoded unchanged (the effect
    // too), each later frame loads it again.
    const std::string path = m_dir + "/late.bmp";
    TlvFilesRecord r;
    r.Exposure = 100;
    r.WaterMarks.push_back(ImageItem(path, 0, 0, 255, 0, 2));
    int calls = 0;
    const std::string out = m_dir + "/late.mkv";
    const int hooked = Convert(
        out,
        [&](std::int32_t) {
            // Lookups 1 to 10 find no file, so frames 0 to 9 are left unchanged; the 11th lookup
            // writes a white 32x32 image before frame 10 is drawn.
            if (++calls == 11)
                SolidBmp(m_dir, "late.bmp", 32, 32, {255, 255, 255});
            return &r;
        },
        true);
    EXPECT_EQ(hooked, 50);
    const Decoded got = DecodeAll(out);
    ASSERT_EQ(got.Frames.size(), 50u);
    for (size_t k = 0; k < 50; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const bool loaded = k >= 10;
        // The window 2..29 lies inside the 32x32 image, away from its edges; white at opacity 255
        // gives 254.
        EXPECT_EQ(MeanDiff(got.Frames[k], Bgr{254, 254, 254}, 2, 2, 30, 30) < 4.0, loaded);
        if (!loaded) {
            // The unchanged frames must match the reference over the whole 320x240 frame, so the
            // exposure was not applied to them either.
            EXPECT_LT(MeanDiff(got.Frames[k], reference[k], 0, 0, 320, 240), 2.0);
        }
    }
}
