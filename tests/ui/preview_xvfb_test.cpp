// The preview panel with SDL drawing into the panel's native window, on a real X server
// (Xvfb): pictures on screen, a paused picture drawn again after it was covered, editors
// opened and closed many times before the main window plays again. With VANTIQ_SHOTS_DIR set,
// screenshots of each window go there.
#include "app/file_list.h"
#include "app/format_catalogue.h"
#include "app/global_object.h"
#include "app/settings.h"
#include "convert/convert_engine.h"
#include "media/player/player.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/bridge/qt_dispatcher.h"
#include "ui/widgets/file_list_view.h"
#include "ui/widgets/player_panel.h"
#include "ui/windows/frm_crop.h"
#include "ui/windows/frm_file_info.h"
#include "ui/windows/frm_main.h"
#include "ui/windows/frm_trim.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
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

// What the X server shows in a widget's area (SDL's pixels included).
QImage ScreenOf(QWidget* widget) {
    // Grabs the screen region under the widget, which includes what SDL drew into the native
    // window; QWidget::grab would miss those pixels.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return screen->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage();
}

// Runs only on xcb. Audio goes to SDL's dummy driver and SDL's video driver is left to its
// default. Two clips are added, and the first one is selected.
class PreviewXvfbTest : public UiTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_VIDEODRIVER");
        MakeFolders("xvfb");
        InstallCatalogue();
        WriteSettings("[settings]\nOutPutDir=" + m_out + "\n");
        MakeContext();
        m_window = std::make_unique<ui::TfrmMain>(*m_context);
        // With modeless editors, mnuTrimClick and mnuCropClick return while the editor is still
        // open, so the test can keep driving it.
        m_window->SetEditorsModeless(true);
        // The window is placed at the origin so the grabs of its panels fall inside the screen.
        m_window->move(0, 0);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->AddPaths({QString::fromStdString(Fixture("clip.mp4")),
                            QString::fromStdString(Fixture("wide_640x360.mp4"))});
        ASSERT_TRUE(SpinUntil([&] { return m_files.Count() == 2 && !m_window->IsAdding(); }));
        m_window->lvFiles()->setCurrentIndex(m_files.index(0, 0));
    }
    void Shot(const char* name) {
        const char* dir = std::getenv("VANTIQ_SHOTS_DIR");
        if (!dir)
            return;
        // The 300 ms wait lets pending drawing reach the screen before the whole screen is saved.
        Spin(300ms);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(dir) + "/" +
                                                             QString::fromUtf8(name) + ".png");
    }
};

TEST_F(PreviewXvfbTest, ThePanelShowsTheMovingPictureAndAPausedOneSurvivesACover) {
    ui::TfrmMain& w = *m_window;
    // The panel's background colour counts as "no picture": pixels that differ from it are the
    // drawn video.
    const QColor grey = w.pan1()->Background();
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton);
    ASSERT_TRUE(w.Player().IsOpen()) << w.LogText().toStdString();
    EXPECT_TRUE(w.pan1()->InNativePlayback());
    // More than 1000 pixels that differ from the grey background count as a picture shown on
    // screen.
    ASSERT_TRUE(SpinUntil([&] { return PixelsOtherThan(ScreenOf(w.pan1()), grey) > 1000; }, 2s))
        << "no picture in pan1 within 2 s";
    const QImage first = ScreenOf(w.pan1());
    const QString time = w.lblTime()->text();
    Spin(400ms);
    EXPECT_NE(ScreenOf(w.pan1()), first); // the picture moves
    EXPECT_NE(w.lblTime()->text(), time); // and so does the time
    Shot("main_playing");

    // Paused, covered by another window and uncovered: the picture is drawn again.
    QTest::mouseClick(w.imgbtnPAuse(), Qt::LeftButton);
    // The player is paused before the magenta frameless window is laid exactly over the panel and
    // then hidden again.
    Spin(300ms);
    QWidget cover;
    cover.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover.setAutoFillBackground(true);
    QPalette p = cover.palette();
    p.setColor(QPalette::Window, QColor(255, 0, 255));
    cover.setPalette(p);
    cover.setGeometry(QRect(w.pan1()->mapToGlobal(QPoint(0, 0)), w.pan1()->size()));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    Spin(300ms);
    cover.hide();
    Spin(500ms);
    const QImage after = ScreenOf(w.pan1());
    // samples is one point per 3 by 3 cell, rounded up in each direction; for example, a 300 x 200
    // panel gives 100 x 67 = 6700.
    const int samples = ((after.width() + 2) / 3) * ((after.height() + 2) / 3);
    EXPECT_GT(samples - PixelsOtherThan(after, QColor(255, 0, 255)), -1);
    // Fewer than one sample in twenty may keep the cover's magenta, and more than half must differ
    // from grey, which means the paused picture was drawn again.
    EXPECT_LT(samples - PixelsOtherThan(after, QColor(255, 0, 255)), samples / 20)
        << "the cover's colour stayed in the panel";
    EXPECT_GT(PixelsOtherThan(after, grey), samples / 2);
    QTest::mouseClick(w.imgbtnStop(), Qt::LeftButton);
    Spin(200ms);
    // After Stop the panel goes back to its background, so no pixel differs from grey.
    EXPECT_EQ(PixelsOtherThan(ScreenOf(w.pan1()), grey), 0); // the grey panel again
}

TEST_F(PreviewXvfbTest, EditorsOpenedAndClosedFiveTimesThenMainPlayShowsPictures) {
    ui::TfrmMain& w = *m_window;
    // Five rounds, each opening the trim editor on row 0 and the crop editor on row 1; even rounds
    // close them with Cancel and odd rounds with close(), and each editor's player must be closed
    // afterwards.
    for (int i = 0; i < 5; ++i) {
        w.mnuTrimClick();
        ui::TfrmTrim* trim = w.TrimWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(trim));
        ASSERT_TRUE(trim->FileOpened());
        Spin(200ms);
        if (i == 0) {
            Spin(600ms);
            Shot("trim");
        }
        if (i % 2)
            trim->close();
        else
            QTest::mouseClick(trim->btnCancel(), Qt::LeftButton);
        EXPECT_FALSE(trim->Player().IsOpen());
        m_window->lvFiles()->setCurrentIndex(m_files.index(1, 0));
        w.mnuCropClick();
        ui::TfrmCrop* crop = w.CropWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(crop));
        ASSERT_TRUE(crop->FileOpened());
        Spin(200ms);
        if (i == 0) {
            // Only in the first round the crop values are changed for the screenshot and then
            // reset, so later rounds start from the defaults.
            crop->spedLeft()->setValue(40);
            crop->spedUp()->setValue(20);
            Spin(600ms);
            Shot("crop");
            crop->btnResetClick();
        }
        if (i % 2)
            crop->close();
        else
            QTest::mouseClick(crop->btnCancel(), Qt::LeftButton);
        EXPECT_FALSE(crop->Player().IsOpen());
        m_window->lvFiles()->setCurrentIndex(m_files.index(0, 0));
    }
    w.popInfoClick();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.FileInfoWindow()));
    Shot("file_info");
    w.FileInfoWindow()->close();

    // After all the editor rounds, playback in the main window must still show a picture within
    // two seconds.
    QTest::mouseClick(w.imgbtnPlay(), Qt::LeftButton);
    ASSERT_TRUE(w.Player().IsOpen()) << w.LogText().toStdString();
    EXPECT_TRUE(SpinUntil(
        [&] { return PixelsOtherThan(ScreenOf(w.pan1()), w.pan1()->Background()) > 1000; }, 2s))
        << "no picture in pan1 within 2 s";
    QTest::mouseClick(w.imgbtnStop(), Qt::LeftButton);
}

} // namespace
} // namespace vantiq::test
