// The effect and watermark window's rules without the window: the view/frame mapping, the
// rows and their selection, time ranges, sizing, what OK stores, and the preview's picture.
#include "app/water_mark_edit.h"

#include "app/frame_hook.h"
#include "tests/app/qt_gui_environment.h"
#include "tests/support/test_support.h"

#include <QGuiApplication>
#include <QImage>
#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>

using namespace vantiq;
using namespace vantiq::app;

namespace {

// Text extents need Qt's font system (offscreen, no display).
::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new test::QtGuiEnvironment("water_mark_edit_test"));

// Builds a text row with the given box; Kind 0 is the text kind here, as Kind 1 with an ImageFile
// is the image kind in the preview test.
TWmRec Text(const std::string& text, int left, int top, int width, int height) {
    TWmRec item;
    item.Kind = 0;
    item.Text = text;
    item.Font.Name = "Liberation Sans";
    item.Font.Size = 20;
    item.TextLeft = left;
    item.TextTop = top;
    item.TextWidth = width;
    item.TextHeight = height;
    return item;
}

// Always writes logo.bmp in the folder, so a second call there replaces the first picture; a
// failed save is recorded as a test failure but the path is still returned.
std::string SolidBmp(const std::string& dir, int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    const std::string path = dir + "/logo.bmp";
    EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    return path;
}

// Only the w * 3 pixel bytes of each row are filled, leaving the padding as SetSize made it.
TBitmap24 Grey(int w, int h, std::uint8_t level) {
    TBitmap24 b;
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        std::fill(b.Row(y), b.Row(y) + w * 3, level);
    return b;
}

TEST(WaterMarkMapping, ViewAndFramePixels) {
    struct Case {
        int viewW, viewH, frameW, frameH;
        QPointF view;               // a point of the view
        QPointF frame;              // the frame pixel under it
        int shownW = 0, shownH = 0; // the shape it is shown with, when not its own
    } const cases[] = {
        // 16:9 in 440x330: full width, 41 pixels above and below (41.25 rounded).
        {440, 330, 1280, 720, {220, 165}, {640, 360}},
        {440, 330, 1280, 720, {0, 41}, {0, 0}},
        {440, 330, 1280, 720, {440, 289}, {1280, 720}},
        {440, 330, 640, 360, {110, 165}, {160, 180}},
        // 4:3 in 440x330: the whole view.
        {440, 330, 320, 240, {440, 330}, {320, 240}},
        {440, 330, 320, 240, {11, 33}, {8, 24}},
        // Portrait: full height, centred across.
        {440, 330, 360, 640, {220, 0}, {180, 0}},
        {440, 330, 360, 640, {220, 330}, {180, 640}},
        // A frame smaller than the view is scaled up.
        {440, 330, 160, 120, {220, 165}, {80, 60}},
        // Pixels that are not square: a 16:9 PAL DVD frame fills the width like 1024x576,
        // a 4:3 one the whole view; a point keeps its place in the frame's own pixels.
        {440, 330, 720, 576, {440, 289}, {720, 576}, 1024, 576},
        {440, 330, 720, 576, {110, 165}, {180, 288}, 1024, 576},
        {440, 330, 720, 576, {0, 41}, {0, 0}, 1024, 576},
        {440, 330, 720, 576, {440, 330}, {720, 576}, 768, 576},
    };
    // For 16:9 in 440x330, 440 / 1280 = 0.34375 scales 720 rows to 247.5 view pixels with 41.25
    // above, so (0, 41) is frame (0, 0). A 720x576 frame shown as 1024x576 takes the same place,
    // yet (110, 165) maps to 110 / 440 * 720 = 180 of its own pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewW << "x" << c.viewH << " " << c.frameW << "x"
                                        << c.frameH << " at " << c.view.x() << "," << c.view.y());
        // A zero shown width and height, as the cases that do not set them leave them, means the
        // frame is shown with its own shape.
        const TViewMapping m =
            MapViewToFrame(c.viewW, c.viewH, c.frameW, c.frameH, c.shownW, c.shownH);
        ASSERT_TRUE(m.Valid());
        const QPointF f = m.ToFrame(c.view);
        // Within one frame pixel per view pixel of rounding in the fitted place.
        const double tol = std::max(1.0, static_cast<double>(c.frameW) / c.viewW);
        EXPECT_NEAR(f.x(), c.frame.x(), tol);
        EXPECT_NEAR(f.y(), c.frame.y(), tol);
        // ToView must undo ToFrame to within 1e-6, so any rounding belongs to the fitted place and
        // none to the conversion itself.
        const QPointF back = m.ToView(f);
        EXPECT_NEAR(back.x(), c.view.x(), 1e-6);
        EXPECT_NEAR(back.y(), c.view.y(), 1e-6);
    }
    EXPECT_FALSE(MapViewToFrame(440, 330, 0, 0).Valid());
    EXPECT_FALSE(MapViewToFrame(0, 330, 640, 360).Valid());
}

TEST(WaterMarkEdit, LoadShowsStoredRowsAndAddTextStartsCentredTransparentToTheEnd) {
    TlvFilesRecord record;
    record.WaterMarks = {Text("one", 10, 10, 50, 20), Text("two", 30, 40, 60, 24)};
    TWaterMarkEdit edit;
    edit.Load(record);
    ASSERT_EQ(edit.Count(), 2);
    EXPECT_EQ(edit.Selected(), 1); // the last row
    EXPECT_EQ(edit.Rect(0), QRect(10, 10, 50, 20));

    // File lengths are in microseconds: 7'900'000 is 7.9 s, so a new row ends at whole second 7.
    edit.SetFileInfo(7'900'000, 640, 360);
    TTextStyle style;
    style.Font.Name = "Liberation Sans";
    style.Font.Size = 26;
    style.Opacity = 125;
    // A new text row is appended after the loaded ones, becomes the selection and takes the
    // style's opacity with no background colour.
    const int row = edit.AddText(style, QPointF(320, 180));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(edit.Selected(), 2);
    const TWmRec& item = edit.Item(row);
    EXPECT_EQ(item.Text, "Add Text");
    EXPECT_FALSE(item.HasBackColor);
    EXPECT_EQ(item.TextOpacity, 125);
    EXPECT_EQ(item.StartSec, 0);
    EXPECT_EQ(item.EndSec, 7); // the last whole second
    const QSize extent = TextExtent("Add Text", style.Font);
    // The box is the text's measured extent, centred on the point given to AddText to within a
    // pixel of rounding.
    EXPECT_EQ(edit.Rect(row).size(), extent);
    EXPECT_NEAR(edit.Rect(row).center().x(), 320, 1);
    EXPECT_NEAR(edit.Rect(row).center().y(), 180, 1);

    // Typing resizes the box from its corner; a blank text keeps the box.
    const QRect before = edit.Rect(row);
    edit.SetLabel("Hi");
    EXPECT_EQ(edit.Rect(row).topLeft(), before.topLeft());
    EXPECT_LT(edit.Rect(row).width(), before.width());
    const QRect hi = edit.Rect(row);
    // Blank text keeps the last box but is stored as typed, spaces included.
    edit.SetLabel("   ");
    EXPECT_EQ(edit.Rect(row), hi);
    EXPECT_EQ(edit.Label(row), "   ");
}

TEST(WaterMarkEdit, ANewItemOnAFileOfUnknownLengthLastsToTheEnd) {
    TlvFilesRecord record;
    TWaterMarkEdit edit;
    edit.Load(record);
    // A negative length makes the new row last to the largest int32; after loading a record with
    // LengthSec 12, a zero length gives 12 instead.
    edit.SetFileInfo(-1, 640, 360);
    EXPECT_EQ(edit.Item(edit.AddText({}, {})).EndSec, std::numeric_limits<std::int32_t>::max());
    record.LengthSec = 12;
    edit.Load(record);
    edit.SetFileInfo(0, 640, 360);
    EXPECT_EQ(edit.Item(edit.AddText({}, {})).EndSec, 12);
}

TEST(WaterMarkEdit, AddImageAtItsOwnSizeAndAnUnreadableFileMakesNoRow) {
    const std::string dir = test::MakeTempDir("wm_image");
    const std::string logo = SolidBmp(dir, 40, 30, qRgb(255, 255, 255));
    const std::string text = dir + "/x.bmp";
    std::ofstream(text) << "not a picture";
    TWaterMarkEdit edit;
    edit.Load({});
    edit.SetFileInfo(3'000'000, 640, 360);
    std::string error;
    // A file that is not a picture fails with a message and adds no row; a missing file fails the
    // same way.
    EXPECT_FALSE(edit.AddImage(text, 200, {320, 180}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(edit.Count(), 0);
    EXPECT_FALSE(edit.AddImage(dir + "/missing.bmp", 200, {320, 180}, error));
    EXPECT_EQ(edit.Count(), 0);
    ASSERT_TRUE(edit.AddImage(logo, 200, {320, 180}, error)) << error;
    // The 40x30 picture is centred on (320, 180): left 320 - 20 = 300, top 180 - 15 = 165, at the
    // file's own size.
    EXPECT_EQ(edit.Rect(0), QRect(300, 165, 40, 30));
    EXPECT_EQ(edit.Item(0).ImageOpacity, 200);
    EXPECT_EQ(edit.Label(0), logo);
    EXPECT_EQ(edit.Item(0).EndSec, 3);
}

TEST(WaterMarkEdit, DeleteSelectsThePreviousRowAndUpDownSetTheDrawingOrder) {
    TlvFilesRecord record;
    record.WaterMarks = {Text("a", 0, 0, 5, 5), Text("b", 0, 0, 5, 5), Text("c", 0, 0, 5, 5)};
    TWaterMarkEdit edit;
    edit.Load(record);
    // Deleting selects the row before the deleted one, or the new first row when the first was
    // deleted.
    edit.Select(0);
    ASSERT_TRUE(edit.Delete());
    EXPECT_EQ(edit.Selected(), 0); // the first went: the new first
    EXPECT_EQ(edit.Label(0), "b");
    // Each Load replaces the rows with the record's three, so every part starts again from a, b,
    // c.
    edit.Load(record);
    edit.Select(2);
    ASSERT_TRUE(edit.Delete());
    EXPECT_EQ(edit.Selected(), 1);
    edit.Select(-1);
    EXPECT_FALSE(edit.Delete());

    edit.Load(record);
    edit.Select(1);
    // MoveUp swaps the selected row with the one above and the selection follows it; nothing moves
    // at either end.
    EXPECT_TRUE(edit.MoveUp());
    EXPECT_EQ(edit.Selected(), 0);
    EXPECT_FALSE(edit.MoveUp()); // at the top
    edit.Select(2);
    EXPECT_FALSE(edit.MoveDown()); // at the bottom
    TlvFilesRecord out = record;
    edit.Apply(out);
    ASSERT_EQ(out.WaterMarks.size(), 3u);
    EXPECT_EQ(out.WaterMarks[0].Text, "b"); // drawn first, under the others
    EXPECT_EQ(out.WaterMarks[1].Text, "a");
}

TEST(WaterMarkEdit, RangeArrowsStayInsideTheFileAndBeforeEachOther) {
    TlvFilesRecord record;
    record.WaterMarks = {Text("a", 0, 0, 5, 5)};
    record.WaterMarks[0].StartSec = 0;
    record.WaterMarks[0].EndSec = 4;
    TWaterMarkEdit edit;
    edit.Load(record);
    // 5'500'000 microseconds is 5.5 s, so no end may pass whole second 5.
    edit.SetFileInfo(5'500'000, 640, 360);
    edit.StepStart(-1);
    EXPECT_EQ(edit.Item(0).StartSec, 0);
    edit.StepEnd(1);
    EXPECT_EQ(edit.Item(0).EndSec, 5);
    edit.StepEnd(1); // past the file's last second
    EXPECT_EQ(edit.Item(0).EndSec, 5);
    // Ten steps stop at 4, one below the end of 5, since the start stays before the end.
    for (int i = 0; i < 10; ++i)
        edit.StepStart(1);
    EXPECT_EQ(edit.Item(0).StartSec, 4);
    edit.StepEnd(-1); // would meet the start
    EXPECT_EQ(edit.Item(0).EndSec, 5);
    edit.SetRange(2, 3);
    EXPECT_EQ(edit.Item(0).StartSec, 2);
    EXPECT_EQ(edit.Item(0).EndSec, 3);
    // InRange takes the end second whole: with the range 2 to 3 it holds from 2'000'000 up to
    // 3'999'999 and not at 4'000'000.
    EXPECT_FALSE(edit.InRange(0, 1'999'999));
    EXPECT_TRUE(edit.InRange(0, 2'000'000));
    EXPECT_TRUE(edit.InRange(0, 3'999'999));
    EXPECT_FALSE(edit.InRange(0, 4'000'000));
}

TEST(WaterMarkEdit, ResizingScalesAnImageAndChangesATextsFontSize) {
    const std::string dir = test::MakeTempDir("wm_resize");
    const std::string logo = SolidBmp(dir, 40, 30, qRgb(255, 255, 255));
    TWaterMarkEdit edit;
    edit.Load({});
    edit.SetFileInfo(3'000'000, 640, 360);
    std::string error;
    ASSERT_TRUE(edit.AddImage(logo, 255, {100, 100}, error));
    // Moving without changing size only rounds the position (60.2 to 60, 80.4 to 80), and the
    // image still counts as at its file's size.
    edit.SetRect(QRectF(60.2, 80.4, 40, 30)); // moved: still at the file's own size
    EXPECT_EQ(edit.Rect(0), QRect(60, 80, 40, 30));
    EXPECT_FALSE(edit.Item(0).ImageSized);
    // A new size rounds each value, 20.6 to 21 and 59.5 to 60, and marks the image as sized by
    // hand.
    edit.SetRect(QRectF(10.4, 20.6, 80.2, 59.5));
    EXPECT_EQ(edit.Rect(0), QRect(10, 21, 80, 60));
    EXPECT_TRUE(edit.Item(0).ImageSized);

    TTextStyle style;
    style.Font.Name = "Liberation Sans";
    style.Font.Size = 20;
    const int row = edit.AddText(style, {300, 200});
    const QRect small = edit.Rect(row);
    const QRectF doubled(small.left(), small.top(), small.width() * 2.0, small.height() * 2.0);
    // Doubling a text box doubles the font from 20 to 40; the box then becomes that font's
    // measured extent, centred where the doubled box was.
    edit.SetRect(doubled);
    EXPECT_EQ(edit.Item(row).Font.Size, 40);
    EXPECT_EQ(edit.Rect(row).size(), TextExtent("Add Text", edit.Item(row).Font));
    EXPECT_NEAR(edit.Rect(row).center().x(), doubled.center().x(), 1);
    EXPECT_NEAR(edit.Rect(row).center().y(), doubled.center().y(), 1);
}

TEST(WaterMarkEdit, TextSettingsChangeOnlyTheSelectedTextRow) {
    TlvFilesRecord record;
    record.WaterMarks = {Text("Vantiq", 0, 0, 5, 5)};
    TWaterMarkEdit edit;
    edit.Load(record);
    struct {
        std::int32_t Bit;
        std::int32_t After;
    } const bits[] = {{fsBold, 1}, {fsItalic, 3}, {fsUnderline, 7}, {fsStrikeOut, 15}};
    // Each bit adds to the style as the values 1, 2, 4 and 8 would, so the sum climbs 1, 3, 7, 15;
    // clearing italic leaves 15 - 2 = 13.
    for (const auto& b : bits) {
        edit.SetStyleBit(b.Bit, true);
        EXPECT_EQ(edit.Item(0).Font.Style, b.After);
    }
    edit.SetStyleBit(fsItalic, false);
    EXPECT_EQ(edit.Item(0).Font.Style, 13);
    edit.SetStyleBit(fsItalic, false); // not set: stays off
    EXPECT_EQ(edit.Item(0).Font.Style, 13);
    edit.SetFontSize(30);
    EXPECT_EQ(edit.Rect(0).size(), TextExtent("Vantiq", edit.Item(0).Font));
    edit.SetHasBackColor(true);
    edit.SetBackColor(0x00FFFF);
    edit.SetFontColor(0x0000FF);
    EXPECT_TRUE(edit.Item(0).HasBackColor);
    EXPECT_EQ(edit.Item(0).BackColor, 0x00FFFFu);
    EXPECT_EQ(edit.Item(0).Font.Color, 0x0000FFu);
    edit.Select(-1);
    edit.SetFontSize(50); // no selected row: nothing
    EXPECT_EQ(edit.Item(0).Font.Size, 30);
}

TEST(WaterMarkEdit, OkStoresRowsAndEffectsAndKeepsBlankRowsAsTheyWere) {
    TlvFilesRecord record;
    TWmRec blank = Text("  ", 7, 8, 9, 10);
    blank.StartSec = 3;
    blank.EndSec = 4;
    record.WaterMarks = {blank, Text("x", 1, 2, 3, 4)};
    record.CropTop = 6;
    TWaterMarkEdit edit;
    // Row 0 has blank text with its own place and times, and the crop comes only from the record,
    // not from the edit's effects.
    edit.Load(record);
    edit.Effects().Brightness = 300;
    edit.Effects().Exposure = -20;
    edit.Effects().ProcessText = true;
    // The preview renders what OK would store.
    const TlvFilesRecord preview = edit.PreviewRecord();
    EXPECT_EQ(preview.Brightness, 300);
    EXPECT_EQ(preview.CropTop, 6);
    TlvFilesRecord out = record;
    edit.Apply(out);
    ASSERT_EQ(out.WaterMarks.size(), 2u);
    EXPECT_EQ(out.WaterMarks[0].Text, "  ");
    EXPECT_EQ(out.WaterMarks[0].TextLeft, 7);
    EXPECT_EQ(out.WaterMarks[0].StartSec, 3);
    EXPECT_EQ(out.Brightness, 300);
    EXPECT_EQ(out.Contrast, 0);
    EXPECT_EQ(out.Exposure, -20);
    EXPECT_TRUE(out.ProcessText);
    EXPECT_FALSE(out.ProcessImage);
    // Neutral effects stay neutral: the hook stays off for an untouched record.
    TWaterMarkEdit untouched;
    untouched.Load({});
    TlvFilesRecord plain;
    untouched.Apply(plain);
    EXPECT_FALSE(RecordNeedsHook(plain));
}

TEST(WaterMarkPreview, IsTheConversionsPictureWithTheCropOutline) {
    const std::string dir = test::MakeTempDir("wm_preview");
    TlvFilesRecord record;
    record.Brightness = 320;
    record.Exposure = 40;
    TWmRec image;
    image.Kind = 1;
    image.ImageFile = SolidBmp(dir, 20, 10, qRgb(255, 0, 0));
    image.ImageLeft = 100;
    image.ImageTop = 100;
    image.ImageWidth = 40; // sized by hand: drawn at that size
    image.ImageHeight = 20;
    image.ImageSized = true;
    image.EndSec = 10;
    record.WaterMarks = {image};
    record.CropLeft = record.CropTop = record.CropRight = record.CropBottom = 10;

    TBitmap24 converted = Grey(320, 240, 100);
    // Both renders use 1.5 s, inside the image row's 0 to 10 second range, and the same record, so
    // they differ only where the preview draws.
    RenderRecord(record, converted, 1'500'000);
    TBitmap24 preview = Grey(320, 240, 100);
    RenderPreview(record, preview, 1'500'000);
    auto at = [](const TBitmap24& b, int x, int y) {
        // Bytes come in blue, green, red order, so index 2 is red and the green outline is 128 in
        // the middle byte.
        const std::uint8_t* p = b.Row(y) + x * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> green{0, 128, 0};
    // The outline shows at columns 10, 11 and 309 and rows 11 and 229 around the 10-pixel crop;
    // the loop below checks the inner area from 12 to 307 across and 12 to 227 down.
    EXPECT_EQ(at(preview, 10, 120), green);
    EXPECT_EQ(at(preview, 11, 120), green);
    EXPECT_EQ(at(preview, 309, 120), green);
    EXPECT_EQ(at(preview, 160, 11), green);
    EXPECT_EQ(at(preview, 160, 229), green);
    // Everywhere else the preview is exactly the converted frame.
    for (int y = 12; y < 228; ++y)
        for (int x = 12; x < 308; ++x)
            ASSERT_EQ(at(preview, x, y), at(converted, x, y)) << x << "," << y;
    // The image at its placed size.
    EXPECT_GT(at(converted, 138, 118)[2], 200);
    EXPECT_EQ(at(converted, 141, 118), at(converted, 60, 60));
}

TEST(WaterMarkTexts, SecondsCaptionAndColours) {
    struct {
        std::int64_t Seconds;
        const char* Text;
    } const times[] = {
        {0, "0:00:00"}, {1, "0:00:01"}, {3725, "1:02:05"}, {-5, "0:00:00"}, {360000, "100:00:00"}};
    // Seconds print as hours, minutes, seconds with hours unpadded and uncapped: 3725 is 1:02:05,
    // 360000 is 100:00:00, and a negative value shows as zero.
    for (const auto& t : times)
        EXPECT_EQ(FormatSeconds(t.Seconds), t.Text);
    const std::string p55 = "/v/" + std::string(48, 'a') + ".mp4";
    ASSERT_EQ(p55.size(), 55u);
    // A path of 55 characters is shown whole; at 56 it becomes its first 50 characters, three dots
    // and the extension without its dot, followed by two spaces.
    EXPECT_EQ(WaterMarkCaption(p55), "Water Mark  " + p55);
    const std::string p56 = "/v/" + std::string(49, 'a') + ".mp4";
    EXPECT_EQ(WaterMarkCaption(p56), "Water Mark  " + p56.substr(0, 50) + "...mp4  ");
    const auto& colours = WatermarkColors();
    ASSERT_GT(colours.size(), 20u);
    EXPECT_EQ(colours[2].Color, 0x008000u);  // green
    EXPECT_EQ(colours[12].Color, 0xFF0000u); // blue
    // ColorRow gives the index of a colour in the list, or -1 when none has it.
    EXPECT_EQ(ColorRow(0xFF0000), 12);
    EXPECT_EQ(ColorRow(0x123456), -1);
}

} // namespace
