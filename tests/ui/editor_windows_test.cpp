// The main window's preview panel and the trim, crop and information windows on Qt's
// offscreen platform, with the real player (SDL's dummy drivers; the panels paint the
// pictures the player presents) and real files; trim and crop are converted afterwards.
#include "app/batch_run.h"
#include "app/file_list.h"
#include "app/format_catalogue.h"
#include "app/global_object.h"
#include "app/settings.h"
#include "convert/convert_engine.h"
#include "media/player/player.h"
#include "media/probe/media_probe.h"
#include "platform/text.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/bridge/player_binding.h"
#include "ui/bridge/qt_dispatcher.h"
#include "ui/widgets/file_list_view.h"
#include "ui/widgets/player_panel.h"
#include "ui/widgets/rect_tracker.h"
#include "ui/widgets/seek_bar.h"
#include "ui/windows/frm_crop.h"
#include "ui/windows/frm_file_info.h"
#include "ui/windows/frm_main.h"
#include "ui/windows/frm_trim.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vantiq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
// Times in these tests are microseconds: one second is 1000000, so 0.3 s is 300000, and a frame at
// 25 pictures a second lasts 40000.
constexpr std::int64_t kSecond = 1000000;

// The mean difference per channel of two pictures brought to one small size.
double MeanDifference(const QImage& a, const QImage& b) {
    // Both pictures are scaled to 48x36 with their shape ignored, so pictures of different sizes
    // can be compared point by point, such as part of a source against a whole output frame.
    const QImage x = a.scaled(48, 36, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.scaled(48, 36, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Absolute red, green and blue differences are summed over all 1728 points. The result is the
    // mean per channel, from 0 for equal pictures up to 255 for black against white.
    double sum = 0;
    for (int j = 0; j < 36; ++j)
        for (int i = 0; i < 48; ++i) {
            const QColor p = x.pixelColor(i, j), q = y.pixelColor(i, j);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                   std::abs(p.blue() - q.blue());
        }
    return sum / (48 * 36 * 3);
}

// The first picture of a file, through a player of its own (no other player may run).
QImage FirstPicture(const std::string& path) {
    // The player is local and is stopped before returning, so each picture is read while no other
    // player runs.
    media::TMediaPlayer player;
    bool paused = false;
    // The flag latches: once any pause state has been reported, it stays true even if later states
    // arrive before the wait below looks.
    player.SetOnState([&](media::TCustomPlayer&, media::TPlayState state) {
        paused = paused || state == media::psPause;
    });
    // A video driver already chosen in the environment is kept. The dummy one is set only when
    // none is set.
    if (!std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    // A file that cannot be opened gives a null image, and callers check for that with isNull.
    if (!player.Open(path, media::TPlayerWindow{}, true))
        return {};
    // A pause state is taken as the sign that the first picture is ready. The wait gives up after
    // 5 s even without one, and the frame is still read.
    SpinUntil([&] { return paused; }, 5s);
    Spin(200ms);
    QImage picture = ui::ImageFromBitmap24(player.CurrentFrame());
    player.Stop(true);
    return picture;
}

// "hh:mm:ss.mmm" in microseconds.
std::int64_t ParseTime(const QString& text) {
    // Exactly three colon-separated fields are needed; anything else gives -1, which is below
    // every threshold these tests wait for. For example, "00:01:02.500" gives (0 + 60 + 2.5) x
    // 1000000 = 62500000.
    const QStringList parts = text.split(':');
    if (parts.size() != 3)
        return -1;
    return static_cast<std::int64_t>(
        (parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toDouble()) * kSecond);
}

class EditorWindowsTest : public UiTest {
protected:
    void SetUp() override {
        // Audio goes to SDL's dummy driver, overwriting any setting, so playback needs no sound
        // device.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        MakeFolders("editors");
        // The snapshot folder is a subfolder of m_dir and starts empty, so the snapshot test can
        // list exactly what a capture wrote.
        m_snap = m_dir + "/snap";
        fs::create_directories(m_snap);
        InstallCatalogue();
        // These are the default settings for every test: conversions write to m_out and snapshots
        // to m_snap. Tests that need other keys rewrite the whole text before Show.
        WriteSettings("[settings]\nOutPutDir=" + m_out + "\nSnapOutPutDir=" + m_snap + "\n");
        MakeContext();
    }
    // Sets the list view's current index to column 0 of the given row in m_files.
    void Select(int row) { m_window->lvFiles()->setCurrentIndex(m_files.index(row, 0)); }
    // A copy of a fixture in the test's folder (to be removed, or with a name of a length).
    std::string Copy(const std::string& fixture, const std::string& name) {
        // The copy goes into m_dir so a test can delete it after Show and so hold a list row whose
        // file has gone.
        const std::string path = m_dir + "/" + name;
        fs::copy_file(Fixture(fixture), path);
        return path;
    }
    // The video stream's duration and one frame of it.
    static std::int64_t VideoDurationOf(const std::string& path, std::int64_t& frame) {
        media::TMediaProbe probe;
        // A file that fails to load is recorded as a test failure naming the path, but the
        // function still goes on and returns whatever the info holds.
        EXPECT_TRUE(probe.LoadFile(path)) << path;
        media::TVideoStreamInfo info;
        probe.GetVideoStreamInfo(-1, info);
        // The frame length comes from the rate held as a fraction. A rate of 25/1 gives 1000000 x
        // 1 / 25 = 40000, and a numerator of zero or less gives 0 instead of a division.
        frame = info.FrameRateNum > 0 ? kSecond * info.FrameRateDen / info.FrameRateNum : 0;
        // This is the video stream's own duration, whereas DurationOf below reads the whole
        // file's.
        return info.Duration;
    }
    static std::int64_t DurationOf(const std::string& path) {
        media::TMediaProbe probe;
        EXPECT_TRUE(probe.LoadFile(path)) << path;
        media::TFileStreamInfo info;
        probe.GetFileStreamInfo(info);
        return info.Duration;
    }

    std::string m_snap;
};

// ---- the main window's preview ----

// Every control of a window that takes focus has a name a screen reader can say.
void ExpectNamedControls(QWidget* window) {
    // Widgets that never take focus, that have no object name, or whose names start with "qt_" are
    // skipped. Every widget left must have a non-empty accessible name.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus && !child->objectName().isEmpty() &&
            !child->objectName().startsWith("qt_"))
            EXPECT_FALSE(child->accessibleName().isEmpty()) << child->objectName().toStdString();
}

TEST_F(EditorWindowsTest, PlayShowsMovingPicturesAndTheEndReturnsToStopped) {
    ui::TfrmMain& w = Show({Fixture("clip.mp4")});
    // Before anything plays, the panel has its fixed 256x183 size, the seek bar is disabled, Stop
    // is disabled and the time reads zero.
    EXPECT_EQ(w.pan1()->size(), QSize(256, 183));
    EXPECT_FALSE(w.trcPreview()->isEnabled());
    EXPECT_EQ(w.lblTime()->text(), "00:00:00");
    EXPECT_EQ(w.imgbtnPlay()->toolTip(), "play");
    EXPECT_EQ(w.imgbtnPAuse()->accessibleName(), "pause");
    EXPECT_EQ(w.imgbtnStop()->toolTip(), "stop");
    EXPECT_EQ(w.imgbtnSnap()->toolTip(), "capture image");
    EXPECT_FALSE(w.imgbtnStop()->isEnabled());
    // With the selection cleared, the Play click below goes through the path that selects row 0
    // itself.
    w.lvFiles()->clearSelection();
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton);
    // No row selected: row 0 is selected and played.
    EXPECT_EQ(w.lvFiles()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(w.Player().FileName(), Fixture("clip.mp4"));
    // While playing, the duration label shows the 2 s clip as "0:00:02", a different form from the
    // "00:00:00" shown once stopped.
    EXPECT_EQ(w.lblPTS()->text(), "0:00:02");
    EXPECT_TRUE(w.LogText().contains("duration: 2.0"));
    EXPECT_TRUE(w.LogText().contains("frame size: 320x240"));
    EXPECT_TRUE(w.trcPreview()->isEnabled());
    // The bar's maximum equals its width in pixels, so a place on the bar maps to one step per
    // pixel.
    EXPECT_EQ(w.trcPreview()->maximum(), w.trcPreview()->width());
    EXPECT_TRUE(w.trcPreview()->ThumbVisible());
    EXPECT_FALSE(w.imgbtnPlay()->isEnabled());
    EXPECT_TRUE(w.imgbtnStop()->isEnabled() && w.imgbtnPAuse()->isEnabled() &&
                w.imgbtnSnap()->isEnabled());
    // Pictures reach the panel and the time moves.
    ASSERT_TRUE(SpinUntil([&] { return ParseTime(w.lblTime()->text()) > 300000; }, 5s));
    const QString early = w.lblTime()->text();
    // The time label has passed 0.3 s above. Now more than 10 pictures must reach the panel, and
    // at least 500 of its pixels must differ from the panel's background.
    ASSERT_TRUE(SpinUntil([&] { return w.pan1()->PicturesShown() > 10; }, 5s));
    EXPECT_GT(PixelsOtherThan(w.pan1()->grab().toImage(), w.pan1()->Background()), 500);
    ASSERT_TRUE(SpinUntil([&] { return w.lblTime()->text() != early; }, 5s));
    // The end: stopped, the player left on the start.
    ASSERT_TRUE(SpinUntil([&] { return w.PreviewStopped(); }, 10s));
    EXPECT_EQ(w.lblTime()->text(), "00:00:00");
    EXPECT_EQ(w.lblPTS()->text(), "00:00:00");
    EXPECT_TRUE(w.imgbtnPlay()->isEnabled());
    EXPECT_FALSE(w.imgbtnPAuse()->isEnabled() || w.imgbtnStop()->isEnabled() ||
                 w.imgbtnSnap()->isEnabled() || w.trcPreview()->isEnabled());
    EXPECT_TRUE(w.Player().IsPaused());
    // Play again opens the file anew and Stop ends it.
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton);
    EXPECT_TRUE(w.Player().IsOpen());
    // Stop closes the player entirely, unlike the end of the file, which left it open and paused.
    QTest::mouseClick(w.imgbtnStop(), Qt::LeftButton);
    EXPECT_FALSE(w.Player().IsOpen());
    EXPECT_TRUE(w.PreviewStopped());
    EXPECT_FALSE(w.trcPreview()->isEnabled());
}

TEST_F(EditorWindowsTest, PauseAndPlayResumeTheSameFileAndAReleaseSeeks) {
    ui::TfrmMain& w = Show({Fixture("flash_beep.mp4")});
    std::vector<media::TPlayState> states;
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton);
    // The file plays 0.2 s in before the pause, so there is a position to resume from.
    ASSERT_TRUE(SpinUntil([&] { return ParseTime(w.lblTime()->text()) > 200000; }, 5s));
    QTest::mouseClick(w.imgbtnPAuse(), Qt::LeftButton);
    EXPECT_TRUE(w.PreviewPaused());
    EXPECT_TRUE(w.Player().IsPaused());
    EXPECT_TRUE(w.imgbtnPlay()->isEnabled() && w.imgbtnStop()->isEnabled() &&
                w.imgbtnSnap()->isEnabled());
    EXPECT_FALSE(w.imgbtnPAuse()->isEnabled());
    // Play after Pause resumes: the player is unpaused and keeps the same file name.
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton);
    EXPECT_FALSE(w.Player().IsPaused());
    EXPECT_EQ(w.Player().FileName(), Fixture("flash_beep.mp4")); // resumed, not reopened
    // A release at three quarters of the bar seeks to three quarters of the 6 s.
    const int x = w.trcPreview()->width() * 3 / 4;
    // Press and release happen at the same point, three quarters of the bar's width. On the 6 s
    // file the time must then pass 4 s and stay under 5.5 s, around the 4.5 s aimed at.
    QTest::mousePress(w.trcPreview(), Qt::LeftButton, {}, QPoint(x, 8));
    QTest::mouseRelease(w.trcPreview(), Qt::LeftButton, {}, QPoint(x, 8));
    ASSERT_TRUE(SpinUntil([&] { return ParseTime(w.lblTime()->text()) > 4 * kSecond; }, 5s));
    EXPECT_LT(ParseTime(w.lblTime()->text()), 5500000);
    QTest::mouseClick(w.imgbtnStop(), Qt::LeftButton);
}

TEST_F(EditorWindowsTest, VolumeAndMuteAreStoredHoweverTheyChange) {
    // The stored volume of 200 shows as 64 on the slider and in the player, and mute=1 shows as
    // checked. The first settings check below shows this adjusted value was not written back when
    // the window opened.
    WriteSettings("[settings]\nOutPutDir=" + m_out + "\nvolume=200\nmute=1\n");
    ui::TfrmMain& w = Show();
    EXPECT_EQ(w.trcVolume()->value(), 64);
    EXPECT_EQ(w.Player().AudioVolume(), 64);
    EXPECT_TRUE(w.ckMute()->isChecked());
    EXPECT_TRUE(w.Player().Mute());
    EXPECT_EQ(SettingsText().find("volume=64"), std::string::npos); // nothing written at start
    w.trcVolume()->setFocus();
    // One Right key on the focused slider raises the volume by one, from 64 to 65, and the new
    // value is in the settings text at once. The same holds for mute=0 after the mute box is
    // clicked.
    QTest::keyClick(w.trcVolume(), Qt::Key_Right);
    EXPECT_EQ(w.Player().AudioVolume(), 65);
    EXPECT_NE(SettingsText().find("volume=65"), std::string::npos);
    QTest::mouseClick(w.ckMute(), Qt::LeftButton);
    EXPECT_FALSE(w.Player().Mute());
    EXPECT_NE(SettingsText().find("mute=0"), std::string::npos);
}

TEST_F(EditorWindowsTest, AStillImageHasNoThumbAndPlayOnAnEmptyListAdds) {
    ui::TfrmMain& w = Show();
    // The list starts empty, so Play goes through the test's open dialog, which is called exactly
    // once. The file it yields is the one that gets played.
    m_dialogs.FilesToOpen = {Fixture("still.png")};
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton);
    EXPECT_EQ(m_dialogs.OpenCalls, 1);
    ASSERT_TRUE(SpinUntil([&] { return w.Player().IsOpen(); }, 10s));
    EXPECT_EQ(w.Player().FileName(), Fixture("still.png"));
    // A still image gets no thumb on the bar, and its duration label reads zero.
    EXPECT_FALSE(w.trcPreview()->ThumbVisible());
    EXPECT_EQ(w.lblPTS()->text(), "0:00:00");
    // No seek anywhere on a still image.
    QTest::mouseClick(w.trcPreview(), Qt::LeftButton, {}, QPoint(100, 8));
    // Beyond Stop completing, nothing is checked after the click on the bar at x = 100.
    QTest::mouseClick(w.imgbtnStop(), Qt::LeftButton);
}

TEST_F(EditorWindowsTest, SnapshotWritesTheFilesAskedForAndOpensTheFolderOnlyThen) {
    // Only JPEG output is asked for (BMP is off), at both full and small size, so exactly two
    // files are expected.
    WriteSettings("[settings]\nOutPutDir=" + m_out + "\nSnapOutPutDir=" + m_snap +
                  "\nsnapBmp=0\nsnapJpg=1\nsnapFullSize=1\nsnapSmallSize=1\n");
    ui::TfrmMain& w = Show({Fixture("tone.wav"), Fixture("clip.mp4")});
    Select(0);
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton);
    // Row 0 is the WAV file, which has audio only. After 300 ms of play, a capture must write
    // nothing and open no folder; m_opened is cleared just before, so only this capture counts.
    Spin(300ms);
    m_opened.clear();
    QTest::mouseClick(w.imgbtnSnap(), Qt::LeftButton); // audio only: no picture
    EXPECT_TRUE(fs::is_empty(m_snap));
    EXPECT_TRUE(m_opened.empty());
    QTest::mouseClick(w.imgbtnStop(), Qt::LeftButton);

    Select(1);
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton);
    // The video plays past 0.5 s and is paused, so the capture takes a frame from within the
    // playback.
    ASSERT_TRUE(SpinUntil([&] { return ParseTime(w.lblTime()->text()) > 500000; }, 5s));
    QTest::mouseClick(w.imgbtnPAuse(), Qt::LeftButton);
    Spin(200ms);
    ASSERT_TRUE(w.imgbtnSnap()->isEnabled());
    QTest::mouseClick(w.imgbtnSnap(), Qt::LeftButton);
    EXPECT_TRUE(m_dialogs.Messages.empty());
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(m_snap))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Snapshot_full.jpg", "Snapshot_small.jpg"}));
    const QImage full(QString::fromStdString(m_snap + "/Snapshot_full.jpg"));
    const QImage small(QString::fromStdString(m_snap + "/Snapshot_small.jpg"));
    // The full capture has the source's 320x240 size, and the small one has the panel's 256x183.
    EXPECT_EQ(full.size(), QSize(320, 240));
    EXPECT_EQ(small.size(), QSize(256, 183));
    // The picture on screen: the panel (the picture between two narrow bars) and the small
    // picture (stretched over the panel) agree in the large.
    const QImage shown =
        w.pan1()->grab().toImage().scaled(8, 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Both pictures are brought to 8x6, so the narrow bars beside the picture in the panel weigh
    // little. The mean channel difference must stay below 40 out of 255.
    const QImage saved = small.scaled(8, 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double difference = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const QColor a = shown.pixelColor(x, y), b = saved.pixelColor(x, y);
            difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                          std::abs(a.blue() - b.blue());
        }
    EXPECT_LT(difference / (8 * 6 * 3), 40.0);
    // After a capture that wrote files, exactly one folder opening is recorded: m_snap with a
    // trailing slash.
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], m_snap + "/");
    QTest::mouseClick(w.imgbtnStop(), Qt::LeftButton);
}

// ---- trim ----

TEST_F(EditorWindowsTest, TrimMarksARangeThatTheConversionKeeps) {
    ui::TfrmMain& w = Show({Fixture("flash_beep.mp4")});
    Select(0);
    // Playing first gives the trim window a running preview to stop, and the check after opening
    // the window shows that it did.
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton); // the trim window stops the preview
    // Emitting the edit menu's aboutToShow runs the window's handler for that menu appearing, as
    // happens before a real click on Trim.
    emit w.EditMenu()->aboutToShow();
    w.mnuTrimClick();
    EXPECT_TRUE(w.PreviewStopped());
    ui::TfrmTrim* trim = w.TrimWindow();
    ASSERT_NE(trim, nullptr);
    ASSERT_TRUE(trim->FileOpened());
    ExpectNamedControls(trim);
    // The title must equal the fixture's path only when that path has at most 50 characters. The
    // shortened caption of a longer name is checked in the next test.
    EXPECT_EQ(trim->windowTitle().toStdString(), Fixture("flash_beep.mp4").size() <= 50
                                                     ? Fixture("flash_beep.mp4")
                                                     : trim->windowTitle().toStdString());
    EXPECT_EQ(trim->size(), QSize(598, 460));
    EXPECT_EQ(trim->imgPreview()->size(), QSize(564, 275));
    EXPECT_TRUE(trim->lblLength()->text().startsWith("Duration:    00:00:06"));
    EXPECT_EQ(trim->edtStart()->text(), "00:00:00.000");
    // Only the first eight characters, "00:00:06", are checked, leaving the fraction of the 6 s
    // length free.
    EXPECT_EQ(trim->edtTrimLength()->text().left(8), "00:00:06");
    EXPECT_FALSE(trim->imgbtnPlay()->isEnabled());
    EXPECT_TRUE(trim->imgbtnpause()->isEnabled());
    EXPECT_EQ(trim->btnSetStart()->text(), "<- &Set Start");
    EXPECT_EQ(trim->btnSetEnd()->text(), "Set &End ->");
    EXPECT_EQ(trim->btnDefault()->text(), "&Reset");
    // Set Start before any position came: nothing changes.
    trim->btnSetStartClick();
    // Set Start pressed before any play position has arrived leaves the start at 0 and the text
    // unchanged.
    EXPECT_EQ(trim->StartTime(), 0);
    EXPECT_EQ(trim->edtStart()->text(), "00:00:00.000");
    // Pictures reach the panel; mark 1.2 s .. 3.4 s by seeking there.
    ASSERT_TRUE(SpinUntil([&] { return trim->imgPreview()->PicturesShown() > 3; }, 5s));
    // The test seeks to 1.2 s and waits for a reported position from 1.2 s up to 1.5 s. A pause
    // and 150 ms then come before Set Start, so the start marked is the paused position.
    trim->Player().Seek(0, true, 1200000);
    ASSERT_TRUE(SpinUntil(
        [&] { return trim->LastPosition() >= 1200000 && trim->LastPosition() < 1500000; }, 5s));
    trim->imgbtnpauseClick();
    Spin(150ms);
    trim->btnSetStartClick();
    const std::int64_t start = trim->StartTime();
    // The start text uses the same form as DurationText, and the bar's selection begins past 0.
    EXPECT_EQ(trim->edtStart()->text().toStdString(), platform::DurationText(start));
    EXPECT_GT(trim->trcPreview()->SelectionStart(), 0);
    trim->imgbtnPlayClick();
    // Play resumes and a seek to 3.4 s follows. After a pause, Set End marks the end, which must
    // lie after the start.
    trim->Player().Seek(0, true, 3400000);
    ASSERT_TRUE(SpinUntil([&] { return trim->LastPosition() >= 3400000; }, 5s));
    trim->imgbtnpauseClick();
    Spin(150ms);
    trim->btnSetEndClick();
    const std::int64_t end = trim->EndTime();
    ASSERT_GT(end, start);
    // OK hides the window, closes its player and writes the start and length into record 0. The
    // trimmed-length column shows whole seconds: for example, 2200000 µs gives "2".
    QTest::mouseClick(trim->btnOk(), Qt::LeftButton);
    EXPECT_FALSE(trim->isVisible());
    EXPECT_FALSE(trim->Player().IsOpen());
    const app::TlvFilesRecord& record = m_files.Record(0);
    EXPECT_EQ(record.TrimStart, start);
    EXPECT_EQ(record.TrimLength, end - start);
    EXPECT_EQ(m_files.CellText(0, app::colTrimmedLength), std::to_string((end - start) / kSecond));

    // The conversion (at the source's 25 pictures a second) lasts the trimmed length within
    // a frame.
    m_settings->Ini().WriteString("formatInfo1", "paraFrameRate", "25");
    // The output is set to 25 pictures a second, the source's rate, so one frame lasts 40000 µs.
    const std::vector<std::string> outputs = Convert(120s);
    ASSERT_EQ(outputs.size(), 1u);
    std::int64_t frame = 0;
    const std::int64_t video = VideoDurationOf(outputs[0], frame);
    EXPECT_EQ(frame, 40000);
    // Exactly the source pictures on screen during the range: from the one showing at the
    // start to the one showing at the end (so never more than a frame off at either end).
    const std::int64_t shown = ((end + frame - 1) / frame - start / frame) * frame;
    // The output's video must match that frame count within 1 ms, and the marked length within two
    // frames.
    EXPECT_NEAR(static_cast<double>(video), static_cast<double>(shown), 1000.0)
        << video << " for " << start << ".." << end;
    EXPECT_LT(std::abs(video - (end - start)), 2 * frame);

    // Reset and OK: the whole file again.
    w.mnuTrimClick();
    // Opening Trim again on the same row loads the range held in the record, so the start is the
    // one marked before.
    ASSERT_TRUE(trim->FileOpened());
    EXPECT_EQ(trim->StartTime(), start); // the range the record holds
    trim->btnDefaultClick();
    // After Reset, the start reads "00:00:00" without milliseconds, the length is the whole
    // duration and the selection runs to the bar's end.
    EXPECT_EQ(trim->edtStart()->text(), "00:00:00");
    EXPECT_EQ(trim->edtTrimLength()->text().toStdString(),
              platform::DurationText(trim->Duration()));
    EXPECT_EQ(trim->trcPreview()->SelectionEnd(), trim->trcPreview()->maximum());
    QTest::mouseClick(trim->btnOk(), Qt::LeftButton);
    // OK after Reset stores 0/0, meaning the whole file, and the trimmed-length column shows the
    // full 6 s.
    EXPECT_EQ(m_files.Record(0).TrimStart, 0);
    EXPECT_EQ(m_files.Record(0).TrimLength, 0);
    EXPECT_EQ(m_files.CellText(0, app::colTrimmedLength), "6");
}

TEST_F(EditorWindowsTest, TheReusedTrimWindowNeverWritesAFileItCouldNotOpen) {
    // The copy is deleted after Show, giving a list row whose file is gone.
    const std::string gone = Copy("clip.mp4", "gone.mp4");
    // A name of 51 characters: the caption is shortened.
    char shortDir[] = "/tmp/vq-XXXXXX";
    // A short folder under /tmp lets the full path be exactly 51 characters long.
    ASSERT_NE(mkdtemp(shortDir), nullptr);
    std::string longName = std::string(shortDir) + "/";
    // "/tmp/vq-XXXXXX/" is 15 characters, so 51 - 15 - 4 = 32 'n' characters go before ".mp4", for
    // a total of 15 + 32 + 4 = 51.
    longName += std::string(51 - longName.size() - 4, 'n') + ".mp4";
    ASSERT_EQ(longName.size(), 51u);
    fs::copy_file(Fixture("clip.mp4"), longName);
    ui::TfrmMain& w = Show({longName, gone, Fixture("still.png")});
    fs::remove(gone);
    Select(0);
    w.mnuTrimClick();
    ui::TfrmTrim* trim = w.TrimWindow();
    ASSERT_TRUE(trim->FileOpened());
    EXPECT_EQ(trim->windowTitle().toStdString(),
              "Trim   " + longName.substr(0, 50) + ".." + ".mp4  ");
    trim->btnCancelClick();
    // The second file is gone: a message, and OK leaves its record and cell alone.
    m_files.Record(1).TrimStart = 123;
    // Marker values in the record and the cell show whether OK writes anything for a file that
    // could not be opened.
    m_files.Record(1).TrimLength = 456;
    m_files.SetCellText(1, app::colTrimmedLength, "9");
    Select(1);
    m_dialogs.Messages.clear();
    w.mnuTrimClick();
    // The same trim window is reused. Opening the missing file leaves it unopened, with one
    // Warning message and the caption back to plain "Trim".
    EXPECT_FALSE(trim->FileOpened());
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_EQ(m_dialogs.Messages[0].Title, "Warning");
    // rfind from position 0 returns 0 only when the message text starts with the given prefix.
    EXPECT_EQ(m_dialogs.Messages[0].Text.rfind("Cannot play " + gone + ": ", 0), 0u);
    EXPECT_EQ(trim->windowTitle(), "Trim");
    trim->btnOkClick();
    EXPECT_EQ(m_files.Record(1).TrimStart, 123);
    EXPECT_EQ(m_files.Record(1).TrimLength, 456);
    EXPECT_EQ(m_files.CellText(1, app::colTrimmedLength), "9");
    // A still image: duration 0, no thumb, OK stores 0/0.
    Select(2);
    w.mnuTrimClick();
    ASSERT_TRUE(trim->FileOpened());
    // A still image opens with zero duration and no thumb. Set End, Reset and OK then store 0/0.
    EXPECT_EQ(trim->Duration(), 0);
    EXPECT_FALSE(trim->trcPreview()->ThumbVisible());
    trim->btnSetEndClick();
    trim->btnDefaultClick();
    trim->btnOkClick();
    EXPECT_EQ(m_files.Record(2).TrimStart, 0);
    EXPECT_EQ(m_files.Record(2).TrimLength, 0);
    // The /tmp folder made above is removed here.
    fs::remove_all(shortDir);
}

// ---- crop ----

TEST_F(EditorWindowsTest, CropPlacesTheTrackerOnThePictureAndStoresEvenSourceMargins) {
    ui::TfrmMain& w = Show({Fixture("wide_640x360.mp4")});
    Select(0);
    // "pan" has no item in the zoom box, so the box shows index -1, and the record's mode is still
    // "pan" after OK.
    m_files.Record(0).ZoomMode = "pan";
    w.mnuCropClick();
    ui::TfrmCrop* crop = w.CropWindow();
    ASSERT_NE(crop, nullptr);
    ASSERT_TRUE(crop->FileOpened());
    ExpectNamedControls(crop);
    EXPECT_EQ(crop->size(), QSize(615, 435));
    EXPECT_EQ(crop->imgPreview()->size(), QSize(370, 253));
    // The 640x360 picture fills the preview's 370-pixel width. Its height is 370 x 360 / 640 =
    // 208.1, shown as 209, and it is centred in the 253-pixel height at top (253 - 209) / 2 = 22.
    EXPECT_EQ(crop->PictureRect(), (app::TCropRect{0, 22, 370, 209}));
    EXPECT_EQ(crop->VideoWidth(), 640);
    EXPECT_EQ(crop->RectTracker()->geometry(), QRect(0, 22, 370, 209));
    EXPECT_TRUE(crop->RectTracker()->isVisible());
    EXPECT_EQ(crop->cmbZoom()->currentIndex(), -1); // "pan": no item
    EXPECT_TRUE(crop->lblLength()->text().endsWith(" Second"));
    EXPECT_EQ(crop->lblSourceName()->text().toStdString(),
              Fixture("wide_640x360.mp4").size() <= 50
                  ? Fixture("wide_640x360.mp4")
                  : crop->lblSourceName()->text().toStdString());
    // The timer draws the hooked pictures into the preview.
    ASSERT_TRUE(SpinUntil([&] { return crop->PicturesDrawn() > 2; }, 5s));
    // Once the timer has drawn more than two pictures, at least 500 preview pixels must differ
    // from the colour (166, 202, 240).
    EXPECT_GT(PixelsOtherThan(crop->imgPreview()->grab().toImage(), QColor(166, 202, 240)), 500);

    // The right handle dragged 50 pixels past the picture: the right edge stops at it.
    ui::TRectTracker* t = crop->RectTracker();
    // The press lands 3 pixels inside the tracker's right edge, on its right handle.
    const QPoint right(t->width() - 3, t->height() / 2);
    QTest::mousePress(t, Qt::LeftButton, {}, right);
    // The moves are built and sent by hand so each one carries the held left button. Moving 60
    // pixels left sets the right margin box to 60.
    QMouseEvent in(QEvent::MouseMove, QPointF(right - QPoint(60, 0)),
                   t->mapToGlobal(QPointF(right - QPoint(60, 0))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
    QApplication::sendEvent(t, &in);
    EXPECT_EQ(crop->spedRight()->value(), 60);
    // The second move goes 110 pixels right of there, 50 pixels past the picture's right edge. The
    // edge stops at 370, and the right margin returns to 0.
    const QPoint past = right - QPoint(60, 0) + QPoint(110, 0);
    QMouseEvent out(QEvent::MouseMove, QPointF(past), t->mapToGlobal(QPointF(past)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t, &out);
    QTest::mouseRelease(t, Qt::LeftButton, {}, past);
    EXPECT_EQ(t->geometry().right() + 1, 370);
    EXPECT_EQ(crop->spedRight()->value(), 0);

    // Spin edits: 7 at the top, 20 on the left; the tracker follows.
    crop->spedUp()->setValue(7);
    crop->spedLeft()->setValue(20);
    // Margins of top 7 and left 20 inside the picture rectangle (0, 22, 370, 209) give left 20,
    // top 22 + 7 = 29, width 370 - 20 = 350 and height 209 - 7 = 202.
    EXPECT_EQ(t->geometry(), QRect(20, 29, 350, 202));
    // At the minimum height the Up arrow changes nothing.
    crop->spedDown()->setValue(209 - 7 - 10);
    EXPECT_EQ(t->height(), 10);
    crop->spedUp()->stepUp();
    EXPECT_EQ(crop->spedUp()->value(), 7);
    EXPECT_EQ(t->height(), 10);
    // The bottom margin is set to 4 before OK. The view margins are stored as set, and the source
    // margins are scaled from them.
    crop->spedDown()->setValue(4);
    QTest::mouseClick(crop->btnOk(), Qt::LeftButton);
    const app::TlvFilesRecord& r = m_files.Record(0);
    EXPECT_EQ(r.CropTopView, 7);
    EXPECT_EQ(r.CropLeftView, 20);
    EXPECT_EQ(r.CropBottomView, 4);
    EXPECT_EQ(r.CropRightView, 0);
    EXPECT_EQ(r.CropTop, 12);   // 7 x 360 / 209 = 12.06
    EXPECT_EQ(r.CropBottom, 6); // 4 x 360 / 209 = 6.89 -> 7 -> 6
    EXPECT_EQ(r.CropLeft, 34);  // 20 x 640 / 370 = 34.6 -> 35 -> 34
    EXPECT_EQ(r.CropRight, 0);
    EXPECT_EQ(r.ZoomMode, "pan");
    EXPECT_FALSE(crop->Player().IsOpen());

    // A wide cut on the left, converted with the picture stretched over the frame: the
    // output shows the part kept, not the whole picture.
    m_settings->Ini().WriteString("formatInfo1", "parazoom", "full");
    // With the kept part stretched over the whole output frame, an output that showed the whole
    // source would fail the comparison below.
    w.mnuCropClick();
    crop = w.CropWindow();
    ASSERT_TRUE(crop->FileOpened());
    EXPECT_EQ(crop->spedLeft()->value(), 20); // the record's view margins
    crop->btnResetClick();
    crop->spedLeft()->setValue(150);
    crop->btnOkClick();
    ASSERT_EQ(m_files.Record(0).CropLeft, 258); // 150 x 640 / 370 = 259.5 -> 259 -> 258
    const std::vector<std::string> outputs = Convert(120s);
    ASSERT_EQ(outputs.size(), 1u);
    // FirstPicture runs each file in its own player, one after the other, after the conversion has
    // finished.
    const QImage source = FirstPicture(Fixture("wide_640x360.mp4"));
    const QImage output = FirstPicture(outputs[0]);
    ASSERT_FALSE(source.isNull());
    ASSERT_FALSE(output.isNull());
    // The kept part is the source from x = 258, 382 pixels wide and full height. The output must
    // be close to it (a mean under 25) and at most half as far from it as from the whole source.
    const double kept = MeanDifference(source.copy(258, 0, 640 - 258, 360), output);
    const double whole = MeanDifference(source, output);
    EXPECT_LT(kept, 25.0);
    EXPECT_LT(kept * 2, whole) << kept << " against " << whole;
}

// The crop window shows a picture with the shape it is shown with (a 16:9 DVD stored 720x576,
// a phone's portrait recording stored lying) and counts the margins in the upright picture.
TEST_F(EditorWindowsTest, CropShowsThePictureWithItsShownShape) {
    ui::TfrmMain& w = Show({Fixture("shape_pal_16x9.mp4"), Fixture("shape_rotate_90.mp4")});
    Select(0);
    w.mnuCropClick();
    ui::TfrmCrop* crop = w.CropWindow();
    ASSERT_NE(crop, nullptr);
    ASSERT_TRUE(crop->FileOpened());
    // The PAL file, stored 720x576, is shown at 16:9, so its picture rectangle matches the 640x360
    // file's. Margins are still counted against the stored width of 720: 37 view pixels give 37 x
    // 720 / 370 = 72.
    EXPECT_EQ(crop->PictureRect(), (app::TCropRect{0, 22, 370, 209})); // 16:9, not 5:4
    EXPECT_EQ(crop->VideoWidth(), 720);
    crop->spedLeft()->setValue(37);
    crop->btnOkClick();
    EXPECT_EQ(m_files.Record(0).CropLeft, 72); // 37 x 720 / 370

    Select(1);
    w.mnuCropClick();
    crop = w.CropWindow();
    ASSERT_TRUE(crop->FileOpened());
    // The rotated file is shown upright: 253 pixels high and 253 x 180 / 320 = 142.3 wide, shown
    // as 142 and centred at (370 - 142) / 2 = 114. Its width and height are reported as 180 and
    // 320.
    EXPECT_EQ(crop->PictureRect(), (app::TCropRect{114, 0, 142, 253})); // standing
    EXPECT_EQ(crop->VideoWidth(), 180);
    EXPECT_EQ(crop->VideoHeight(), 320);
    crop->spedUp()->setValue(22);
    crop->btnOkClick();
    EXPECT_EQ(m_files.Record(1).CropTop, 28); // 22 x 320 / 253 = 27.8, in the standing picture
}

TEST_F(EditorWindowsTest, CropOfAFileWithoutVideoOrThatIsGoneStoresNothingBad) {
    const std::string gone = Copy("clip.mp4", "gone.mp4");
    ui::TfrmMain& w = Show({Fixture("tone.wav"), gone});
    fs::remove(gone);
    Select(0);
    // A top margin of 40 is preset on the audio-only row, so the check below shows that OK writes
    // zeros over it.
    m_files.Record(0).CropTop = 40;
    w.mnuCropClick();
    ui::TfrmCrop* crop = w.CropWindow();
    ASSERT_TRUE(crop->FileOpened());
    // Without video, the tracker is hidden and the four margin boxes are disabled at 0. OK then
    // leaves all eight margin fields summing to 0.
    EXPECT_FALSE(crop->HasVideo());
    EXPECT_FALSE(crop->RectTracker()->isVisible());
    for (QSpinBox* s : {crop->spedUp(), crop->spedDown(), crop->spedLeft(), crop->spedRight()}) {
        EXPECT_FALSE(s->isEnabled());
        EXPECT_EQ(s->value(), 0);
    }
    crop->btnOkClick();
    const app::TlvFilesRecord& r = m_files.Record(0);
    EXPECT_EQ(r.CropTop + r.CropBottom + r.CropLeft + r.CropRight + r.CropTopView +
                  r.CropBottomView + r.CropLeftView + r.CropRightView,
              0);
    // A file that is gone: a message; OK leaves the record alone.
    Select(1);
    // A view margin of 5 is preset on the missing file's row. It must survive OK, which comes
    // after one message and with Play and Pause disabled.
    m_files.Record(1).CropTopView = 5;
    m_dialogs.Messages.clear();
    w.mnuCropClick();
    crop = w.CropWindow();
    EXPECT_FALSE(crop->FileOpened());
    EXPECT_FALSE(crop->imgbtnPlay()->isEnabled() || crop->imgbtnpause()->isEnabled());
    EXPECT_EQ(m_dialogs.Messages.size(), 1u);
    crop->btnOkClick();
    EXPECT_EQ(m_files.Record(1).CropTopView, 5);
}

TEST_F(EditorWindowsTest, EditorsOpenedAndClosedManyTimesLeaveThePreviewWorking) {
    ui::TfrmMain& w = Show({Fixture("clip.mp4")});
    Select(0);
    // The five rounds alternate the two ways out: Cancel on even rounds and the window's close on
    // odd ones. Either way must leave the editor's player closed.
    for (int i = 0; i < 5; ++i) {
        w.mnuTrimClick();
        ASSERT_TRUE(w.TrimWindow()->FileOpened());
        Spin(100ms);
        if (i % 2)
            w.TrimWindow()->close(); // the title bar's close
        else
            w.TrimWindow()->btnCancelClick();
        EXPECT_FALSE(w.TrimWindow()->Player().IsOpen());
        w.mnuCropClick();
        ASSERT_TRUE(w.CropWindow()->FileOpened());
        Spin(100ms);
        if (i % 2)
            w.CropWindow()->close();
        else
            w.CropWindow()->btnCancelClick();
        EXPECT_FALSE(w.CropWindow()->Player().IsOpen());
    }
    // The count is taken before playing, so the check needs more than 5 new pictures rather than
    // counting pictures shown before the editors ran.
    const int before = w.pan1()->PicturesShown();
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return w.pan1()->PicturesShown() > before + 5; }, 5s));
    // An editor opened while the preview plays stops it first.
    w.mnuCropClick();
    // Opening Crop while the main preview plays stops the preview and closes the main player, and
    // the crop window's own player is open.
    EXPECT_TRUE(w.PreviewStopped());
    EXPECT_FALSE(w.Player().IsOpen());
    EXPECT_TRUE(w.CropWindow()->Player().IsOpen());
    w.CropWindow()->btnCancelClick();
}

// Each window plays a clip for a few seconds (the crop window's hook and timer running): the
// thread checker's build runs this one.
TEST_F(EditorWindowsTest, EachPlayerWindowPlaysAWhile) {
    ui::TfrmMain& w = Show({Fixture("flash_beep.mp4")});
    Select(0);
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton);
    // Each window plays for 2.5 s. The main panel and the trim preview must each show more than 10
    // pictures, and the crop window must draw more than 5.
    Spin(2500ms);
    EXPECT_GT(w.pan1()->PicturesShown(), 10);
    w.mnuTrimClick();
    Spin(2500ms);
    EXPECT_GT(w.TrimWindow()->imgPreview()->PicturesShown(), 10);
    w.TrimWindow()->btnCancelClick();
    w.mnuCropClick();
    Spin(2500ms);
    EXPECT_GT(w.CropWindow()->PicturesDrawn(), 5);
    w.CropWindow()->close();
    // Closing the crop window through close also closes its player.
    EXPECT_FALSE(w.CropWindow()->Player().IsOpen());
}

// ---- file information ----

TEST_F(EditorWindowsTest, TheInformationWindowShowsWhatTheFileHas) {
    // Row 3 is a copy removed after Show, for the missing-file case.
    const std::string gone = Copy("clip.mp4", "gone.mp4");
    ui::TfrmMain& w =
        Show({Fixture("video_only.mp4"), Fixture("tone.mp3"), Fixture("clip.mp4"), gone});
    fs::remove(gone);
    Select(0);
    // The popup menu's aboutToShow is emitted before its Info item is used.
    emit w.PopupMenu()->aboutToShow();
    w.popInfoClick();
    ui::TfrmFileInfo* info = w.FileInfoWindow();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->windowTitle(), "File infomation");
    EXPECT_EQ(info->size(), QSize(420, 460));
    // For the video-only file, the video fields are filled and read-only, and all four audio boxes
    // stay empty.
    EXPECT_EQ(info->edtResloution()->text(), "320x240");
    EXPECT_EQ(info->edtFrameRate()->text(), "25");
    EXPECT_EQ(info->edtTotalFrame()->text(), "1");
    EXPECT_FALSE(info->edtFormat()->text().isEmpty());
    EXPECT_TRUE(info->lblFileLength()->text().endsWith(" Second"));
    for (QLineEdit* e : {info->edtAudioForamt(), info->edtAudioBitRate(), info->edtSampleRate(),
                         info->edtChannel()})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(info->edtResloution()->isReadOnly());
    info->btn1Click();
    // After btn1Click, the window's engine has no task left; the same must hold after close at the
    // end.
    EXPECT_EQ(info->Engine().TaskCount(), 0);

    // Row 1 has audio only, and the window shows nothing for it: no source name, no video text and
    // no audio text.
    Select(1); // audio only: nothing
    w.popInfoClick();
    EXPECT_TRUE(info->lblSourceName()->text().isEmpty());
    EXPECT_TRUE(info->edtResloution()->text().isEmpty());
    EXPECT_TRUE(info->edtAudioForamt()->text().isEmpty());
    info->btn1Click();

    Select(2);
    w.popInfoClick();
    // Row 2 has both streams, so the audio format, sample rate and channel boxes are filled.
    EXPECT_EQ(info->edtAudioForamt()->text(), "aac (LC) (mp4a / 0x6134706D)");
    EXPECT_EQ(info->edtSampleRate()->text(), "44100");
    EXPECT_EQ(info->edtChannel()->text(), "2");
    info->btn1Click();

    // A missing file gives exactly one message and clears the boxes that were filled for the
    // previous row.
    Select(3); // gone: a message, cleared boxes
    m_dialogs.Messages.clear();
    w.popInfoClick();
    EXPECT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_TRUE(info->edtResloution()->text().isEmpty());
    EXPECT_TRUE(info->lblSourceName()->text().isEmpty());
    info->close();
    EXPECT_EQ(info->Engine().TaskCount(), 0);
}

} // namespace
} // namespace vantiq::test
