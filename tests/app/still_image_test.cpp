// Still images: the bitmap <-> image conversion, the writer (24-bit BMP, JPEG quality, the
// temporary file renamed over the name), the fitted live picture and the snapshot files.
#include "app/picture_fit.h"
#include "app/snapshot.h"
#include "app/still_image_writer.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"

#include <QImageReader>

#include <filesystem>
#include <fstream>
#include <set>

namespace vantiq::test {
namespace {

using namespace vantiq::app;
namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// the failed stream yields an empty iterator range.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects the bare names of the folder's direct entries, folders included, into a sorted set, so
// comparisons ignore listing order.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Each pixel's colour comes from its place, for example (127, 127, 56) at (32, 24) of 64x48. The
// varied content makes JPEG size depend on quality and lets lossless round trips be checked pixel
// by pixel.
QImage Gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor((x * 255) / width, (y * 255) / height, (x + y) % 256));
    return image;
}

TEST(StillImage, BitmapAndImageConvertBothWaysWithRowPadding) {
    engine::TBitmap24 bitmap;
    bitmap.SetSize(5, 3); // 15 bytes of pixels in a row of 16
    // Five pixels of three bytes fill 15 bytes, so the one byte left in each row is padding that
    // both conversions have to step over.
    ASSERT_EQ(bitmap.Stride, 16);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* p = bitmap.Row(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(10 * x);      // blue
            p[1] = static_cast<std::uint8_t>(100 + y);     // green
            p[2] = static_cast<std::uint8_t>(200 + x + y); // red
        }
    // The bitmap keeps bytes in blue, green, red order while QColor takes red, green, blue: at x =
    // 2, y = 1 the bytes 20, 101, 203 must read back as QColor(203, 101, 20).
    QImage image = ImageFromBitmap(bitmap);
    ASSERT_EQ(image.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.pixelColor(x, y), QColor(200 + x + y, 100 + y, 10 * x))
                << x << "," << y;
    engine::TBitmap24 back = BitmapFromImage(image);
    EXPECT_EQ(back.Width, 5);
    EXPECT_EQ(back.Height, 3);
    EXPECT_EQ(back.Stride, 16);
    // Comparing the whole Pixels vectors also compares the padding bytes, so converting back has
    // to leave them as SetSize made them.
    EXPECT_EQ(back.Pixels, bitmap.Pixels);

    EXPECT_TRUE(ImageFromBitmap(engine::TBitmap24()).isNull());
    engine::TBitmap24 torn = bitmap;
    torn.Pixels.resize(20); // shorter than its rows
    // Three rows of 16 bytes need 48, so 20 bytes cannot hold the picture and the conversion gives
    // a null image.
    EXPECT_TRUE(ImageFromBitmap(torn).isNull());
}

TEST(StillImage, WritesA24BitBmpAndAJpegOfTheGivenQuality) {
    std::string dir = MakeTempDir("still-image");
    QImage image = Gradient(64, 48);
    std::string error;

    std::string bmp = dir + "/picture.bmp";
    ASSERT_TRUE(WriteStillImage(image, bmp, TStillFormat::Bmp, 30, error)) << error;
    std::string bytes = ReadFile(bmp);
    // A BMP starts with a 14-byte file header and a 40-byte information header, so pixels must
    // follow them; the bit count sits at offset 28.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24u); // bits per pixel
    QImage bmpBack(QString::fromStdString(bmp));
    ASSERT_EQ(bmpBack.size(), image.size());
    // The loaded BMP may come back in another pixel format, so it is converted before the exact
    // comparison that proves BMP loses nothing.
    EXPECT_EQ(bmpBack.convertToFormat(QImage::Format_RGB888), image);

    std::string low = dir + "/low.jpg", high = dir + "/high.jpg";
    ASSERT_TRUE(WriteStillImage(image, low, TStillFormat::Jpeg, 5, error)) << error;
    ASSERT_TRUE(WriteStillImage(image, high, TStillFormat::Jpeg, 95, error)) << error;
    EXPECT_EQ(QImageReader(QString::fromStdString(low)).format(), "jpeg");
    EXPECT_EQ(QImage(QString::fromStdString(high)).size(), image.size());
    // The same picture must take fewer bytes at quality 5 than at 95, which shows the quality
    // value reaches the encoder.
    EXPECT_LT(fs::file_size(low), fs::file_size(high));

    // Only the pictures: no temporary file left behind.
    EXPECT_EQ(Names(dir), (std::set<std::string>{"picture.bmp", "low.jpg", "high.jpg"}));
}

TEST(StillImage, ReplacesALinkWithoutFollowingItAndReportsFailures) {
    std::string dir = MakeTempDir("still-image-link");
    std::string outside = dir + "/outside.txt";
    std::ofstream(outside) << "keep";
    fs::create_directory(dir + "/snap");
    std::string target = dir + "/snap/Snapshot_full.bmp";
    fs::create_symlink(outside, target);
    std::string error;
    ASSERT_TRUE(WriteStillImage(Gradient(8, 8), target, TStillFormat::Bmp, 30, error)) << error;
    EXPECT_EQ(ReadFile(outside), "keep");
    // The linked file keeps its text, and symlink_status, which looks at the name itself rather
    // than its target, finds a regular file: the link was replaced, not written through.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));

    // A file of that name is replaced as a whole.
    ASSERT_TRUE(WriteStillImage(Gradient(4, 4), target, TStillFormat::Bmp, 30, error));
    EXPECT_EQ(QImage(QString::fromStdString(target)).size(), QSize(4, 4));

    std::ofstream(dir + "/plainfile") << "x";
    fs::create_directory(dir + "/snap/taken.jpg");
    const struct {
        QImage image;
        std::string path;
    } failures[] = {
        {Gradient(8, 8), dir + "/plainfile/sub/x.bmp"}, // the folder cannot exist
        {Gradient(8, 8), dir + "/missing/x.jpg"},
        {Gradient(8, 8), dir + "/snap/taken.jpg"}, // a folder of that name
        {QImage(), dir + "/snap/empty.bmp"},
    };
    for (const auto& f : failures) {
        error.clear();
        for (TStillFormat format : {TStillFormat::Bmp, TStillFormat::Jpeg}) {
            EXPECT_FALSE(WriteStillImage(f.image, f.path, format, 30, error)) << f.path;
            EXPECT_FALSE(error.empty()) << f.path;
        }
    }
    // After the failures the folder named taken.jpg is still there and the snap folder holds only
    // the two earlier names, so no temporary file outlived a failed write.
    EXPECT_TRUE(fs::is_directory(dir + "/snap/taken.jpg"));
    EXPECT_EQ(Names(dir + "/snap"), (std::set<std::string>{"Snapshot_full.bmp", "taken.jpg"}));
}

TEST(PictureFit, MarginsRoundHalfToEven) {
    const struct {
        int w, h;
        TFitRect fit;
    } cases[] = {
        {100, 100, {81, 0, 210, 210}},  // (372 - 210) / 2 = 81
        {211, 210, {80, 0, 212, 210}},  // 80.5 -> 80
        {213, 210, {80, 0, 212, 210}},  // 79.5 -> 80
        {372, 210, {0, 0, 372, 210}},   // the box's own shape
        {744, 100, {0, 80, 372, 50}},   // full width: (210 - 50) / 2
        {372, 209, {0, 0, 372, 210}},   // 0.5 -> 0
        {372, 207, {0, 2, 372, 206}},   // 1.5 -> 2
        {1920, 1080, {0, 0, 372, 210}}, // 209.25 high: margin 0.375 -> 0
        {0, 5, {0, 0, 372, 210}},       // nothing to fit
        {5, -1, {0, 0, 372, 210}},
    };
    // The fitted size is the box less twice the rounded margin, which keeps the picture centred:
    // for 211x210 the margin 80.5 rounds to 80 and the width becomes 372 - 160 = 212. Zero or
    // negative sizes give the whole box.
    for (const auto& c : cases) {
        TFitRect f = FitPicture(c.w, c.h, 372, 210);
        EXPECT_EQ(f.Left, c.fit.Left) << c.w << "x" << c.h;
        EXPECT_EQ(f.Top, c.fit.Top) << c.w << "x" << c.h;
        EXPECT_EQ(f.Width, c.fit.Width) << c.w << "x" << c.h;
        EXPECT_EQ(f.Height, c.fit.Height) << c.w << "x" << c.h;
    }
    TFitRect none = FitPicture(100, 100, 0, 210);
    EXPECT_EQ(none.Width, 0);
}

TEST(PictureFit, ThePictureSitsInTheBackgroundAtItsPlace) {
    const struct {
        int w, h;
        int lastBackground, firstPicture; // columns
    } cases[] = {{100, 100, 80, 81}, {211, 210, 79, 80}};
    // The columns follow the fit test: 100x100 sits at left 81, so column 80 is background;
    // 211x210 sits at 80 with width 212, so column 79 is background and 80 + 212 - 1 = 291 is its
    // last column.
    for (const auto& c : cases) {
        QImage canvas(372, 210, QImage::Format_RGB888);
        QImage picture(c.w, c.h, QImage::Format_RGB888);
        picture.fill(QColor(255, 0, 0));
        PaintFitted(canvas, picture, kPreviewBackground);
        const int mirror = 371 - c.firstPicture; // last picture column on the right
        EXPECT_EQ(canvas.pixelColor(c.lastBackground, 105), kPreviewBackground) << c.w;
        EXPECT_EQ(canvas.pixelColor(c.firstPicture, 105), QColor(255, 0, 0)) << c.w;
        EXPECT_EQ(canvas.pixelColor(mirror, 0), QColor(255, 0, 0)) << c.w;
        EXPECT_EQ(canvas.pixelColor(mirror + 1, 209), kPreviewBackground) << c.w;
    }
    QImage canvas(372, 210, QImage::Format_RGB888);
    PaintFitted(canvas, QImage(), kPreviewBackground);
    EXPECT_EQ(canvas.pixelColor(186, 105), QColor(166, 202, 240));
}

class SnapshotTest : public AppTest {};

TEST_F(SnapshotTest, TheSwitchesChooseTheFiles) {
    QImage full = Gradient(320, 240);
    QImage small(372, 210, QImage::Format_RGB888);
    PaintFitted(small, full, kPreviewBackground);
    // The four low bits switch full size, small size, BMP and JPEG; 5 asks for the full picture as
    // BMP only, 3 for both sizes in no format.
    for (int bits = 0; bits < 16; ++bits) {
        const bool fullSize = bits & 1, smallSize = bits & 2, bmp = bits & 4, jpg = bits & 8;
        // Each combination gets its own folder; Names lists it even when nothing is expected, so
        // the folder has to exist then too, or directory_iterator would throw.
        std::string folder = m_dir + "/snap" + std::to_string(bits);
        WriteSettings(
            "[settings]\nSnapOutPutDir=" + folder + "\nsnapFullSize=" + std::to_string(fullSize) +
            "\nsnapSmallSize=" + std::to_string(smallSize) + "\nsnapBmp=" + std::to_string(bmp) +
            "\nsnapJpg=" + std::to_string(jpg) + "\n");
        TSettings settings(m_settingsPath);
        TScriptedDialogs dialogs;
        TSnapshotReport report = SaveSnapshots(settings, dialogs, full, small);
        std::set<std::string> expected;
        if (fullSize && bmp)
            expected.insert("Snapshot_full.bmp");
        if (smallSize && bmp)
            expected.insert("Snapshot_small.bmp");
        if (fullSize && jpg)
            expected.insert("Snapshot_full.jpg");
        if (smallSize && jpg)
            expected.insert("Snapshot_small.jpg");
        EXPECT_TRUE(dialogs.Messages.empty()) << bits;
        EXPECT_EQ(report.Written.size(), expected.size()) << bits;
        EXPECT_EQ(Names(folder), expected) << bits;
        if (bits == 15) {
            EXPECT_EQ(QImage(QString::fromStdString(folder + "/Snapshot_small.jpg")).size(),
                      QSize(372, 210));
            EXPECT_EQ(QImage(QString::fromStdString(folder + "/Snapshot_full.bmp")).size(),
                      QSize(320, 240));
            // The small BMP reads back exactly equal to the painted canvas in RGB32, so the
            // written small picture is the canvas with nothing lost.
            EXPECT_EQ(QImage(QString::fromStdString(folder + "/Snapshot_small.bmp")),
                      small.convertToFormat(QImage::Format_RGB32));
        }
    }
}

TEST_F(SnapshotTest, AFolderThatCannotBeMadeFallsBackAndEachFailedFileIsShown) {
    std::ofstream(m_dir + "/plainfile") << "x";
    WriteSettings("[settings]\nSnapOutPutDir=" + m_dir + "/plainfile/sub\n");
    TSettings settings(m_settingsPath);
    TScriptedDialogs dialogs;
    const std::string fallback = m_home + "/vavedadarudure";
    // With only the folder set, three files are written and one fails, so all four switches must
    // be on by default; the folder named Snapshot_full.jpg blocks that one file.
    fs::create_directories(fallback + "/Snapshot_full.jpg"); // a folder in the way of one file
    TSnapshotReport report = SaveSnapshots(settings, dialogs, Gradient(64, 48), Gradient(372, 210));
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Cannot create output directory:" + m_dir +
                                            "/plainfile/sub.It will create default directory " +
                                            fallback + "!");
    EXPECT_EQ(dialogs.Messages[1].Title, "Warning");
    // rfind with position 0 matches only at the start, so this checks the message begins with that
    // text while the reason after the colon may vary.
    EXPECT_EQ(dialogs.Messages[1].Text.rfind(
                  "Cannot save snapshot picture " + fallback + "/Snapshot_full.jpg: ", 0),
              0u)
        << dialogs.Messages[1].Text;
    EXPECT_EQ(report.Errors.size(), 1u);
    EXPECT_EQ(report.Written.size(), 3u);
    EXPECT_EQ(settings.SnapOutputDir(), fallback);

    // Nothing to save: no folder made, nothing written, nothing said.
    TScriptedDialogs quiet;
    EXPECT_TRUE(SaveSnapshots(settings, quiet, QImage(), QImage()).Written.empty());
    EXPECT_TRUE(quiet.Messages.empty());
}

} // namespace
} // namespace vantiq::test
