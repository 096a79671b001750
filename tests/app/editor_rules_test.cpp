// The preview and editor rules of the application core: the seek bar <-> time mapping, the
// time texts and shortened names, trim OK, the crop geometry and OK scaling, the information
// window's texts and the snapshot files.
#include "app/crop_edit.h"
#include "app/file_info.h"
#include "app/preview_snapshot.h"
#include "app/preview_values.h"
#include "app/trim_edit.h"
#include "convert/convert_engine.h"
#include "engine/av/library_loader.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"

#include <QImage>
#include <QImageReader>

#include <filesystem>
#include <fstream>

namespace vantiq::test {
namespace {

using namespace vantiq::app;
namespace fs = std::filesystem;
// Times in these tests are in microseconds.
constexpr std::int64_t kSecond = 1000000;

// SeekTarget maps a bar position to position × duration / maximum, truncated and kept between 0
// and the duration: 1/3 of 10 gives 3. With no bar width or no positive duration it returns false
// and leaves target as it was. The last case, about 2.1e9 positions over a year in microseconds,
// would overflow 64 bits if multiplied directly, yet must give the exact end.
TEST(PreviewValuesTest, SeekBarAndTimeMapOnlyWhenBothHaveASize) {
    struct Case {
        int Position, Maximum;
        std::int64_t Duration;
        bool Seeks;
        std::int64_t Target;
    };
    const Case cases[] = {
        {100, 200, 2 * kSecond, true, kSecond},     // half way
        {5, 0, 10 * kSecond, false, 0},             // a bar of no width
        {5, 200, 0, false, 0},                      // a still image
        {5, 200, -1, false, 0},                     // unknown duration
        {0, 200, 2 * kSecond, true, 0},             // the start
        {250, 200, 2 * kSecond, true, 2 * kSecond}, // past the end: the end
        {-3, 200, 2 * kSecond, true, 0},
        {1, 3, 10, true, 3}, // truncated
        {2147483647, 2147483647, 86400LL * 365 * kSecond, true, 86400LL * 365 * kSecond},
    };
    for (const Case& c : cases) {
        // -7 is no possible result, so it shows when target was left as it was.
        std::int64_t target = -7;
        EXPECT_EQ(SeekTarget(c.Position, c.Maximum, c.Duration, target), c.Seeks)
            << c.Position << "/" << c.Maximum << " of " << c.Duration;
        if (c.Seeks)
            EXPECT_EQ(target, c.Target) << c.Position << "/" << c.Maximum;
        else
            EXPECT_EQ(target, -7); // untouched
    }
    // BarPosition is the reverse mapping, kept between 0 and the maximum: 1 s of 2 s on a 200-wide
    // bar gives 100. It gives 0 when there is no duration or no bar.
    EXPECT_EQ(BarPosition(kSecond, 200, 2 * kSecond), 100);
    EXPECT_EQ(BarPosition(kSecond, 200, 0), 0);
    EXPECT_EQ(BarPosition(kSecond, 200, -1), 0);
    EXPECT_EQ(BarPosition(kSecond, 0, 2 * kSecond), 0);
    EXPECT_EQ(BarPosition(3 * kSecond, 200, 2 * kSecond), 200);
    EXPECT_EQ(BarPosition(-5, 200, 2 * kSecond), 0);
}

// ClockText rounds to whole seconds, half to even, so 1.5 s and 2.5 s both show as 2. 3661.6 s
// rounds to 3662 s, which is 1:01:02. Negative times show as zero.
TEST(PreviewValuesTest, TimeTexts) {
    EXPECT_EQ(ClockText(3661600000LL), "1:01:02");
    EXPECT_EQ(ClockText(0), "0:00:00");
    EXPECT_EQ(ClockText(-1), "0:00:00");
    EXPECT_EQ(ClockText(2 * kSecond), "0:00:02");
    EXPECT_EQ(ClockText(1500000), "0:00:02"); // half to even
    EXPECT_EQ(ClockText(2500000), "0:00:02");
    EXPECT_EQ(ClockText(100LL * 3600 * kSecond), "100:00:00"); // hours not wrapped
    // SecondsText truncates to milliseconds, so 2.999999 s shows as 2.999. Negative times show as
    // 0.000.
    EXPECT_EQ(SecondsText(2500000), "2.500 Second");
    EXPECT_EQ(SecondsText(2999999), "2.999 Second");
    EXPECT_EQ(SecondsText(-1), "0.000 Second");
    EXPECT_EQ(SecondsText(-2500000), "0.000 Second");
}

TEST(PreviewValuesTest, PathsAreShortenedByCharacters) {
    const std::string dir = "/media/";
    // pathOf gives a path of exactly the given number of characters, ending in ".mp4".
    auto pathOf = [&](size_t characters) {
        return dir + std::string(characters - dir.size() - 4, 'a') + ".mp4";
    };
    // A path no longer than the first limit (45) is kept as it is. A longer one becomes its first
    // 40 characters, "..", its extension with the dot, and two blanks.
    EXPECT_EQ(ShortPathText(pathOf(45), 45, 40), pathOf(45));
    EXPECT_EQ(ShortPathText(pathOf(46), 45, 40), pathOf(46).substr(0, 40) + "..." + "mp4  ");
    // A two-byte letter where the cut falls: kept whole, 40 characters.
    std::string accented = "/media/" + std::string(32, 'b') + "\xC3\xA9\xC3\xA9" + "cccccccc.mkv";
    // The cut counts characters, not bytes: 7 + 32 characters, then the first two-byte letter is
    // the 40th.
    const std::string cut = ShortPathText(accented, 45, 40);
    EXPECT_EQ(cut, "/media/" + std::string(32, 'b') + "\xC3\xA9" + ".." + ".mkv  ");
    // With no extension, the shortened path ends in ".." and two blanks: 3 + 41 = 44 characters.
    EXPECT_EQ(ShortPathText("/a/" + std::string(60, 'x'), 50, 44),
              "/a/" + std::string(41, 'x') + "..  "); // no extension
    // Only the last path component is searched, and only its last dot: a dot in a folder name
    // gives no extension.
    EXPECT_EQ(ExtensionOf("/a.b/c"), "");
    EXPECT_EQ(ExtensionOf("/a/c.tar.gz"), ".gz");
    // The trim caption adds its prefix only to a shortened path.
    EXPECT_EQ(TrimCaption(pathOf(50)), pathOf(50));
    // The trim caption shortens at 50 characters, and only then does it add "Trim" and three
    // blanks.
    EXPECT_EQ(TrimCaption(pathOf(51)), "Trim   " + pathOf(51).substr(0, 50) + ".." + ".mp4  ");
    // The information window shortens with the same 45 and 40 limits as the first cases.
    EXPECT_EQ(FileInfoSourceName(pathOf(46)), pathOf(46).substr(0, 40) + "...mp4  ");
}

// TrimOk stores TrimLength 0 for "from TrimStart to the end": when the end is not after the start,
// when it passes the duration, or when the range is shorter than a millisecond. A range within a
// millisecond of the whole file is stored as no trim, yet its cell shows the range's whole seconds
// (1.9995 s shows as "1"). With no stored length, the cell shows LengthSec.
TEST(TrimEditTest, OkStoresTheRangeAsThePartsSay) {
    struct Case {
        const char* What;
        std::int64_t Start, End, Duration;
        std::int32_t LengthSec;
        std::int64_t TrimStart, TrimLength;
        const char* Cell;
    };
    const std::int64_t d = 2 * kSecond;
    const Case cases[] = {
        {"whole file", 0, d, d, 2, 0, 0, "2"},
        {"end before start", 1500000, 500000, d, 2, 1500000, 0, "2"},
        {"inside", 500000, 1500000, d, 2, 500000, 1000000, "1"},
        {"end past the duration", 500000, d + 1, d, 2, 500000, 0, "2"},
        {"under a millisecond", 1000000, 1000500, d, 2, 1000000, 0, "0"},
        {"within a millisecond of the whole", 0, d - 500, d, 2, 0, 0, "1"},
        {"unknown duration keeps the range", 500000, 1500000, -1, 0, 500000, 1000000, "1"},
        {"unknown duration, no range", 0, 0, -1, 0, 0, 0, "0"},
        {"still image", 0, 0, 0, 0, 0, 0, "0"},
        {"still image with a length", 0, 0, 0, 7, 0, 0, "7"},
    };
    for (const Case& c : cases) {
        const TTrimStore s = TrimOk(c.Start, c.End, c.Duration, c.LengthSec);
        EXPECT_EQ(s.TrimStart, c.TrimStart) << c.What;
        EXPECT_EQ(s.TrimLength, c.TrimLength) << c.What;
        EXPECT_EQ(s.Cell, c.Cell) << c.What;
    }
    TlvFilesRecord record;
    // An untouched record gives the whole file, 0 to the duration. A stored trim gives start to
    // start + length: 300000 + 700000 = 1000000.
    EXPECT_EQ(TrimRangeFromRecord(record, d).Start, 0);
    EXPECT_EQ(TrimRangeFromRecord(record, d).End, d);
    record.TrimStart = 300000;
    record.TrimLength = 700000;
    EXPECT_EQ(TrimRangeFromRecord(record, d).Start, 300000);
    EXPECT_EQ(TrimRangeFromRecord(record, d).End, 1000000);
    // Storing a whole-file range clears the record's trim.
    ApplyTrim(record, TrimOk(0, d, d, 2));
    EXPECT_EQ(record.TrimStart, 0);
    EXPECT_EQ(record.TrimLength, 0);
}

// FitCropPicture scales the picture to fit its box and centres it. The margin is rounded half to
// even, and the picture's size is the box minus two margins: 640x360 in 370x253 is 208.1 high, so
// the margin is 22.4, rounded to 22, and the height 253 - 44 = 209. A size of zero or less on
// either side gives an empty rectangle.
TEST(CropEditTest, PicturesFitTheirBox) {
    // 640x360 in 370x253: full width, 22 above and below.
    EXPECT_EQ(FitCropPicture(640, 360, 370, 253), (TCropRect{0, 22, 370, 209}));
    // 4:3 in 370x253: full height, 16 at each side.
    EXPECT_EQ(FitCropPicture(320, 240, 370, 253), (TCropRect{16, 0, 338, 253}));
    EXPECT_EQ(FitCropPicture(100, 99, 100, 100), (TCropRect{0, 0, 100, 100})); // 0.5 -> 0
    EXPECT_EQ(FitCropPicture(100, 97, 100, 100), (TCropRect{0, 2, 100, 96}));  // 1.5 -> 2
    EXPECT_TRUE(FitCropPicture(0, 0, 370, 253).Empty());
    EXPECT_TRUE(FitCropPicture(-1, -1, 370, 253).Empty());
    EXPECT_TRUE(FitCropPicture(640, 360, 0, 253).Empty());
}

// CropToSource scales each view margin by the source size over the fitted picture size, rounds it,
// and lowers it to an even number: 5 × 1.5 = 7.5 gives 8, and 4 × 360/209 ≈ 6.9 gives 7 and then
// 6. With no fitted picture or no known video size, every margin is 0.
TEST(CropEditTest, OkScalesToEvenSourcePixels) {
    struct Case {
        TCropMargins View;
        int VideoW, VideoH, W, H;
        TCropSource Source;
    };
    const Case cases[] = {
        {{7, 7, 7, 7}, 740, 506, 370, 253, {14, 14, 14, 14}}, // half size: 7 -> 14
        {{5, 5, 5, 5}, 555, 380, 370, 253, {8, 8, 8, 8}},     // 5 x 1.5 = 7.5 -> 8
        {{9, 0, 3, 0}, 370, 253, 370, 253, {8, 0, 2, 0}},     // 9 -> 8, 3 -> 2
        {{4, 2, 6, 0}, 640, 360, 370, 209, {6, 2, 10, 0}},
        {{5, 5, 5, 5}, 640, 360, 0, 0, {}},   // no picture fitted
        {{5, 5, 5, 5}, -1, -1, 370, 253, {}}, // unknown video size
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropToSource(c.View, c.VideoW, c.VideoH, c.W, c.H), c.Source)
            << c.View.Up << " at " << c.VideoW << "x" << c.VideoH << " in " << c.W << "x" << c.H;
    TlvFilesRecord record;
    // Both margin sets are stored in the order top, bottom, left, right.
    ApplyCrop(record, {1, 2, 3, 4}, {6, 8, 10, 12});
    EXPECT_EQ(record.CropTopView, 1);
    EXPECT_EQ(record.CropBottomView, 2);
    EXPECT_EQ(record.CropLeftView, 3);
    EXPECT_EQ(record.CropRightView, 4);
    EXPECT_EQ(record.CropTop, 6);
    EXPECT_EQ(record.CropBottom, 8);
    EXPECT_EQ(record.CropLeft, 10);
    EXPECT_EQ(record.CropRight, 12);
    // Only "full" and "lbox" have indexes. Index -1 keeps the current mode, whatever it is.
    EXPECT_EQ(ZoomIndex("full"), 0);
    EXPECT_EQ(ZoomIndex("lbox"), 1);
    EXPECT_EQ(ZoomIndex("pan"), -1);
    EXPECT_EQ(ZoomModeFromIndex(-1, "pan"), "pan");
    EXPECT_EQ(ZoomModeFromIndex(0, "pan"), "full");
    EXPECT_EQ(ZoomModeFromIndex(1, "full"), "lbox");
}

// The picture spans x 0 to 370 and y 22 to 231. A tracker past the right or bottom edge is cut to
// it. A left or top edge outside the picture, or within 3 pixels inside it, goes to the picture's
// edge. Past both right and bottom, the tracker goes back to where the press began and is cut
// there. Width and height never drop under 10.
TEST(CropEditTest, TheTrackerStaysOnThePicture) {
    const TCropRect p{0, 22, 370, 209}; // X0, Y0, W, H
    struct Case {
        const char* What;
        TCropRect Tracker;
        int PressLeft, PressTop;
        TCropRect Kept;
    };
    const Case cases[] = {
        {"inside stays", {20, 40, 100, 80}, 20, 40, {20, 40, 100, 80}},
        {"right edge 50 past is cut", {20, 40, 400, 80}, 20, 40, {20, 40, 350, 80}},
        {"bottom past is cut", {20, 40, 100, 200}, 20, 40, {20, 40, 100, 191}},
        {"left within 3 snaps", {1, 40, 100, 80}, 20, 40, {0, 40, 100, 80}},
        {"left beyond snaps", {-30, 40, 100, 80}, 20, 40, {0, 40, 100, 80}},
        {"top within 3 snaps", {20, 23, 100, 80}, 20, 40, {20, 22, 100, 80}},
        {"past right and bottom: back to the press, cut",
         {300, 200, 100, 80},
         250,
         150,
         {250, 150, 100, 80}},
        {"past both from a press near the corner",
         {300, 200, 100, 80},
         330,
         220,
         {330, 220, 40, 11}},
        {"never under the minimum", {365, 40, 40, 80}, 20, 40, {360, 40, 10, 80}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepTrackerOnPicture(p, c.Tracker, c.PressLeft, c.PressTop), c.Kept) << c.What;
    // Margins from a tracker and back.
    const TCropMargins m = MarginsFromTracker(p, {10, 32, 300, 150});
    EXPECT_EQ(m, (TCropMargins{10, 49, 10, 60}));
    EXPECT_EQ(TrackerFromMargins(p, m), (TCropRect{10, 32, 300, 150}));
    // A tracker larger than the picture gives negative margins, which become 0.
    EXPECT_EQ(MarginsFromTracker(p, {-5, 0, 400, 300}), TCropMargins{}); // negative -> 0
}

// ApplySpinChange sets one margin, updates the tracker and the last margins, and returns the value
// the spin box should show. It keeps the picture's height or width at 10 or more. With top 104 and
// bottom 95, the height is already 10, so Up 105 is refused and shows 104. Right 400 with left 50
// stops at 370 - 50 - 10 = 310.
TEST(CropEditTest, SpinEditsMoveOneEdgeAndKeepTheMinimum) {
    const TCropRect p{0, 22, 370, 209};
    struct Case {
        const char* What;
        TCropSide Side;
        int Value;
        TCropMargins Last;
        int Shown;
        TCropRect Tracker;
    };
    const Case cases[] = {
        {"up moves the top", TCropSide::Up, 10, {}, 10, {0, 32, 370, 199}},
        {"down lowers the height", TCropSide::Down, 9, {}, 9, {0, 22, 370, 200}},
        {"left moves the left", TCropSide::Left, 5, {}, 5, {5, 22, 365, 209}},
        {"right narrows", TCropSide::Right, 70, {}, 70, {0, 22, 300, 209}},
        {"negative gives 0", TCropSide::Up, -4, {}, 0, {0, 22, 370, 209}},
        {"at the minimum height Up is refused",
         TCropSide::Up,
         105,
         {104, 95, 0, 0},
         104,
         {0, 126, 370, 10}},
        {"at the minimum height a smaller value is taken",
         TCropSide::Up,
         103,
         {104, 95, 0, 0},
         103,
         {0, 125, 370, 11}},
        {"a jump past the minimum stops at it",
         TCropSide::Right,
         400,
         {0, 0, 50, 0},
         310,
         {50, 22, 10, 209}},
    };
    for (const Case& c : cases) {
        TCropMargins last = c.Last;
        TCropRect tracker = TrackerFromMargins(p, last);
        EXPECT_EQ(ApplySpinChange(p, c.Side, c.Value, last, tracker), c.Shown) << c.What;
        EXPECT_EQ(tracker, c.Tracker) << c.What;
        // After every change, the tracker and the stored margins must describe the same rectangle.
        EXPECT_EQ(MarginsFromTracker(p, tracker), last) << c.What;
    }
}

// The audio format is the text after "Audio: " up to the next comma, on a stream line. A metadata
// line that also holds "Audio: " is skipped. No comma, or no blank after the colon, gives an empty
// format.
TEST(FileInfoTest, AudioFormatComesFromTheStreamLineOnly) {
    struct Case {
        const char* Report;
        const char* Format;
    };
    const Case cases[] = {
        {"Stream #1, 1/44100: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo\r\n",
         "aac (LC) (mp4a / 0x6134706D)"},
        {"Stream #0, 1/44100: Audio:", ""},     // no "Audio: " with its blank
        {"Stream #0, 1/44100: Audio: mp3", ""}, // no comma
        {"  title           : Audio: x, y\r\nStream #0, 1/25: Video: h264, yuv420p\r\n"
         "Stream #1, 1/48000: Audio: ac3, 48000 Hz\r\n",
         "ac3"},
        {"Stream #0, 1/25: Video: h264 (High), yuv420p\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioFormatFromReport(c.Report), c.Format) << c.Report;
}

class FileInfoReadTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The engine libraries are loaded before each test, because ReadFileInfo opens files
        // through the engine.
        LoadLibrariesOrFail(engine::kEngineLibraries);
    }
    engine::TConvertEngine m_engine;
};

TEST_F(FileInfoReadTest, VideoAudioAndMissingFiles) {
    // ReadFileInfo fills the information window's texts as strings, which is why numbers are
    // compared as text.
    TFileInfoTexts clip = ReadFileInfo(m_engine, Fixture("clip.mp4"));
    ASSERT_TRUE(clip.Opened) << clip.Error;
    EXPECT_EQ(clip.Resolution, "320x240");
    EXPECT_EQ(clip.FrameRate, "25");
    EXPECT_EQ(clip.TotalFrame, "1");
    EXPECT_EQ(clip.AudioFormat, "aac (LC) (mp4a / 0x6134706D)");
    EXPECT_EQ(clip.SampleRate, "44100");
    EXPECT_EQ(clip.Channel, "2");
    EXPECT_EQ(clip.FileLength.substr(0, 2), "2.");
    EXPECT_NE(clip.Format.find("mp4"), std::string::npos);
    // Reading a file leaves one task in the engine, and the next read replaces it, which is why
    // the count stays at 1.
    EXPECT_EQ(m_engine.TaskCount(), 1);

    TFileInfoTexts video = ReadFileInfo(m_engine, Fixture("video_only.mp4"));
    ASSERT_TRUE(video.Opened);
    EXPECT_EQ(video.Resolution, "320x240");
    EXPECT_TRUE(video.AudioFormat.empty() && video.AudioBitRate.empty() &&
                video.SampleRate.empty() && video.Channel.empty());
    EXPECT_EQ(m_engine.TaskCount(), 1); // the earlier job went

    TFileInfoTexts tone = ReadFileInfo(m_engine, Fixture("tone.mp3"));
    // A file that cannot be shown is reported as not opened, with no error text and empty fields.
    // A missing file also carries an error.
    EXPECT_FALSE(tone.Opened);
    EXPECT_TRUE(tone.Error.empty());
    EXPECT_TRUE(tone.Resolution.empty() && tone.SourceName.empty());

    TFileInfoTexts gone = ReadFileInfo(m_engine, m_dir + "/gone.mp4");
    EXPECT_FALSE(gone.Opened);
    EXPECT_FALSE(gone.Error.empty());
    m_engine.ClearTasks();
    EXPECT_EQ(m_engine.TaskCount(), 0);
}

class SnapshotTest : public AppTest {
protected:
    // A plain, solid-colour picture, so the colour can be checked again after writing and reading
    // back.
    QImage Picture(int w, int h) {
        QImage image(w, h, QImage::Format_RGB888);
        image.fill(QColor(200, 40, 10));
        return image;
    }
    std::set<std::string> Files(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }
};

// One Snapshot_full and one Snapshot_small are written for each file type the settings turn on.
// The folder comes back with a trailing slash.
TEST_F(SnapshotTest, WritesExactlyTheFilesTheSettingsAskFor) {
    const std::string snap = m_dir + "/snap";
    WriteSettings("[settings]\nSnapOutPutDir=" + snap + "\nsnapBmp=0\nsnapJpg=1\n");
    TSettings settings(m_settingsPath);
    TScriptedDialogs dialogs;
    TPreviewSnapshot report =
        SavePreviewSnapshots(settings, dialogs, Picture(320, 240), Picture(256, 183));
    EXPECT_EQ(report.Folder, snap + "/");
    EXPECT_EQ(Files(snap), (std::set<std::string>{"Snapshot_full.jpg", "Snapshot_small.jpg"}));
    EXPECT_EQ(report.Written.size(), 2u);
    EXPECT_TRUE(dialogs.Messages.empty());
    // The small picture keeps its own size; it is not scaled to the full one.
    EXPECT_EQ(QImage(QString::fromStdString(snap + "/Snapshot_small.jpg")).size(), QSize(256, 183));

    // All four, replacing the earlier files; the BMP has 24 bits per pixel.
    settings.Ini().WriteString("settings", "snapBmp", "1");
    report = SavePreviewSnapshots(settings, dialogs, Picture(320, 240), Picture(256, 183));
    EXPECT_EQ(Files(snap), (std::set<std::string>{"Snapshot_full.bmp", "Snapshot_small.bmp",
                                                  "Snapshot_full.jpg", "Snapshot_small.jpg"}));
    std::ifstream bmp(snap + "/Snapshot_full.bmp", std::ios::binary);
    char header[30] = {};
    bmp.read(header, sizeof header);
    // A BMP file starts with 'B', and byte 28 of its header holds the bits per pixel.
    EXPECT_EQ(header[0], 'B');
    EXPECT_EQ(static_cast<int>(header[28]), 24);
    const QImage back(QString::fromStdString(snap + "/Snapshot_full.bmp"));
    EXPECT_EQ(back.size(), QSize(320, 240));
    EXPECT_EQ(back.pixelColor(10, 10), QColor(200, 40, 10));
    // A link of that name is replaced, not followed.
    fs::remove(snap + "/Snapshot_small.jpg");
    std::ofstream(m_dir + "/victim") << "keep";
    fs::create_symlink(m_dir + "/victim", snap + "/Snapshot_small.jpg");
    SavePreviewSnapshots(settings, dialogs, Picture(320, 240), Picture(256, 183));
    // The file is written in place of the link, and the link's target keeps its contents.
    EXPECT_FALSE(fs::is_symlink(snap + "/Snapshot_small.jpg"));
    std::ifstream victim(m_dir + "/victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");
}

TEST_F(SnapshotTest, NoPictureWritesNothingAndABadFolderFallsBack) {
    const std::string snap = m_dir + "/snap";
    WriteSettings("[settings]\nSnapOutPutDir=" + snap + "\n");
    TSettings settings(m_settingsPath);
    TScriptedDialogs dialogs;
    // With empty pictures nothing is written and the folder is not even created.
    TPreviewSnapshot report = SavePreviewSnapshots(settings, dialogs, QImage(), QImage());
    EXPECT_TRUE(report.Folder.empty());
    EXPECT_TRUE(report.Written.empty());
    EXPECT_FALSE(fs::exists(snap));

    std::ofstream(m_dir + "/plain") << "x";
    // A folder under a plain file cannot be created, so the pictures go to the fallback folder
    // under the home folder, with one warning. With no snap settings, all four files are written.
    settings.SetSnapOutputDir(m_dir + "/plain/sub");
    report = SavePreviewSnapshots(settings, dialogs, Picture(32, 24), Picture(16, 12));
    EXPECT_EQ(report.Folder, m_home + "/vavedadarudure/");
    EXPECT_EQ(report.Written.size(), 4u);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Title, "Warning");
    EXPECT_EQ(dialogs.Messages[0].Text.rfind("Cannot create output directory:", 0), 0u);

    // A write that fails is shown with the path and the reason.
    std::string error;
    // Writing under a plain file fails, and the error text must say why.
    EXPECT_FALSE(WriteStillPicture(Picture(4, 4), m_dir + "/plain/x.bmp", "bmp", 30, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace vantiq::test
