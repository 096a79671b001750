// The effect and watermark window on Qt's offscreen platform with the real player and real
// files: rows, OK and Cancel, the effect page, files that cannot play, and watermarks placed
// in the preview then converted to an Xbox format and found in the output where the preview
// showed them.
#include "app/batch_run.h"
#include "app/file_list.h"
#include "app/format_catalogue.h"
#include "app/frame_hook.h"
#include "app/global_object.h"
#include "app/settings.h"
#include "app/water_mark_edit.h"
#include "convert/convert_engine.h"
#include "engine/av/ffmpeg_headers.h"
#include "media/player/player.h"
#include "tests/app/app_test_support.h"
#include "tests/engine/transcoder_checker.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/bridge/qt_dispatcher.h"
#include "ui/widgets/file_list_view.h"
#include "ui/widgets/layer_view.h"
#include "ui/widgets/player_panel.h"
#include "ui/widgets/seek_bar.h"
#include "ui/windows/frm_main.h"
#include "ui/windows/frm_water_mark.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <QFont>
#include <QFontInfo>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vantiq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A left-button drag in a widget, in four steps, with the modifiers held.
void Drag(QWidget* w, QPointF from, QPointF to, Qt::KeyboardModifiers mods = {}) {
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, w->mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        send(QEvent::MouseMove, from + (to - from) * i / 4.0, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The mean of the three channels over a part of a picture.
double MeanLevel(const QImage& image, const QRect& part) {
    double sum = 0;
    int n = 0;
    for (int y = part.top(); y <= part.bottom(); y += 2)
        for (int x = part.left(); x <= part.right(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            sum += c.red() + c.green() + c.blue();
            n += 3;
        }
    return n ? sum / n : 0;
}

std::string WhiteBmp(const std::string& dir, int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(qRgb(255, 255, 255));
    const std::string path = dir + "/logo.bmp";
    EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    return path;
}

app::TWmRec StoredText(const std::string& text, int left, int top) {
    app::TWmRec item;
    item.Kind = 0;
    item.Text = text;
    item.Font.Name = "Liberation Sans";
    item.Font.Size = 20;
    item.TextLeft = left;
    item.TextTop = top;
    item.TextWidth = 80;
    item.TextHeight = 30;
    item.TextOpacity = 200;
    item.StartSec = 0;
    item.EndSec = 1;
    return item;
}

// The luma plane of a decoded frame.
struct TLuma {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Y;
    int At(int x, int y) const { return Y[static_cast<size_t>(y * Width + x)]; }
};

TEST(LayerView, DragRulesHitsAndBackground) {
    using ui::TLayerHandle;
    const QRectF r(100, 50, 40, 20);
    struct Case {
        TLayerHandle Handle;
        QPointF Delta;
        bool KeepCentre;
        QRectF After;
    } const cases[] = {
        {TLayerHandle::Move, {10, -5}, false, {110, 45, 40, 20}},
        {TLayerHandle::BottomRight, {10, 6}, false, {100, 50, 50, 26}},
        {TLayerHandle::Left, {-8, 3}, false, {92, 50, 48, 20}},
        {TLayerHandle::Top, {0, 30}, false, {100, 68, 40, 2}}, // never under 2 pixels
        // Ctrl: half sizes from the centre (120, 60) to the dragged edge.
        {TLayerHandle::Right, {10, 0}, true, {90, 50, 60, 20}},
        {TLayerHandle::TopLeft, {-5, -5}, true, {95, 45, 50, 30}},
        {TLayerHandle::Right, {-50, 0}, true, {119, 50, 2, 20}},
        {TLayerHandle::None, {10, 10}, false, {100, 50, 40, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Handle));
        EXPECT_EQ(ui::LayerDrag(r, c.Handle, c.Delta, c.KeepCentre), c.After);
    }
    EXPECT_EQ(ui::LayerHitTest(r, {100, 50}, true), TLayerHandle::TopLeft);
    EXPECT_EQ(ui::LayerHitTest(r, {120, 70}, true), TLayerHandle::Bottom);
    EXPECT_EQ(ui::LayerHitTest(r, {120, 60}, true), TLayerHandle::Move); // the middle handle
    EXPECT_EQ(ui::LayerHitTest(r, {105, 55}, true), TLayerHandle::Move);
    EXPECT_EQ(ui::LayerHitTest(r, {100, 50}, false), TLayerHandle::Move);
    EXPECT_EQ(ui::LayerHitTest(r, {90, 40}, true), TLayerHandle::None);
    EXPECT_EQ(ui::CheckerColour(0, 0), QColor(176, 176, 176));
    EXPECT_EQ(ui::CheckerColour(13, 0), QColor(Qt::white));
    EXPECT_EQ(ui::CheckerColour(13, 13), QColor(176, 176, 176));
    EXPECT_EQ(ui::CheckerColour(12, 12), QColor(176, 176, 176));
}

class WaterMarkWindowTest : public UiTest {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        MakeFolders("watermark");
        InstallCatalogue();
        WriteSettings("[settings]\nOutPutDir=" + m_out + "\nSnapOutPutDir=" + m_out + "\n");
        MakeContext();
    }
    // Opens the window on a row and waits for its first pictures (when it can play).
    ui::TfrmWaterMark* Open(int row, bool plays = true) {
        m_window->lvFiles()->setCurrentIndex(m_files.index(row, 0));
        m_window->mnuEffectClick();
        ui::TfrmWaterMark* w = m_window->WaterMarkWindow();
        EXPECT_NE(w, nullptr);
        if (w && plays)
            EXPECT_TRUE(SpinUntil([&] { return w->PicturesShown() > 2; }, 10s));
        return w;
    }
    // The luma planes of the video frames nearest to the times (seconds).
    static std::vector<TLuma> Frames(const std::string& path, const std::vector<double>& times) {
        std::vector<TLuma> frames(times.size());
        std::vector<double> best(times.size(), 1e9);
        DecodeFirst(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* f, double t) {
            for (size_t i = 0; i < times.size(); ++i) {
                if (std::abs(t - times[i]) >= best[i])
                    continue;
                best[i] = std::abs(t - times[i]);
                TLuma& l = frames[i];
                l.Width = f->width;
                l.Height = f->height;
                l.Y.resize(static_cast<size_t>(f->width * f->height));
                for (int y = 0; y < f->height; ++y)
                    std::memcpy(&l.Y[static_cast<size_t>(y * f->width)],
                                f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0],
                                static_cast<size_t>(f->width));
            }
        });
        return frames;
    }
};

TEST_F(WaterMarkWindowTest, OpensOnTheStoredRowsAndOnlyOkStoresTheEdits) {
    ui::TfrmMain& main = Show({Fixture("flat_640x360.mp4")});
    const std::vector<app::TWmRec> stored = {StoredText("Vantiq", 40, 50), StoredText("  ", 7, 8)};
    m_files.Record(0).WaterMarks = stored;
    ui::TfrmWaterMark* w = Open(0);
    ASSERT_TRUE(w->FileOpened());
    EXPECT_EQ(w->windowTitle().toStdString(), app::WaterMarkCaption(Fixture("flat_640x360.mp4")));
    EXPECT_EQ(w->size(), QSize(786, 605));
    ASSERT_EQ(w->lsbox()->count(), 2);
    EXPECT_EQ(w->lsbox()->currentRow(), 1); // the last one
    EXPECT_EQ(w->lsbox()->item(0)->text(), "Vantiq");
    EXPECT_TRUE(w->lblLength()->text().startsWith("Duration:    00:00:04."));
    // The stored box sits at its frame pixels in the view: 640x360 fitted into 440x330.
    EXPECT_EQ(w->ImgView()->LayerRect(0), QRectF(40, 50, 80, 30));
    EXPECT_EQ(w->ImgView()->Mapping().map(QPointF(40, 50)), QPointF(27.5, 41 + 50 * 248 / 360.0));
    EXPECT_EQ(w->trcTextHoriz()->maximum(), 640);
    EXPECT_EQ(w->trcTextVert()->maximum(), 360);
    // Every control that takes focus, on both pages, has a name a screen reader can say.
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus && !child->objectName().isEmpty() &&
            !child->objectName().startsWith("qt_"))
            EXPECT_FALSE(child->accessibleName().isEmpty()) << child->objectName().toStdString();
    }
    // The pages turn from the keyboard wherever it is in the window.
    w->activateWindow();
    if (QTest::qWaitForWindowActive(w)) {
        w->btnOk()->setFocus();
        QTest::keyClick(w->btnOk(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(w->suiPageControl1()->currentIndex(), 1);
        QTest::keyClick(w->btnOk(), Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(w->suiPageControl1()->currentIndex(), 0) << "round";
        QTest::keyClick(w->lsbox(), Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(w->suiPageControl1()->currentIndex(), 1);
        QTest::keyClick(w->lsbox(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(w->suiPageControl1()->currentIndex(), 0);
    } else {
        ADD_FAILURE() << "the window never became active";
    }

    // Add Text: a transparent row at the current transparency, the editor open on it.
    w->btnAddTextClick();
    ASSERT_EQ(w->lsbox()->count(), 3);
    EXPECT_EQ(w->lsbox()->item(2)->text(), "Add Text");
    EXPECT_TRUE(w->rb2()->isChecked());
    EXPECT_FALSE(w->suiColorBoxbackground()->isEnabled());
    EXPECT_TRUE(w->edt1()->isVisible());
    EXPECT_EQ(w->Edit().Item(2).TextOpacity, 200); // the transparency shown: the last row's
    const QRect centred = w->Edit().Rect(2);
    EXPECT_NEAR(centred.center().x(), 320, 2);
    EXPECT_NEAR(centred.center().y(), 180, 2);
    w->edt1()->selectAll();
    QTest::keyClicks(w->edt1(), "Hi");
    EXPECT_EQ(w->lsbox()->item(2)->text(), "Hi");
    EXPECT_LT(w->Edit().Rect(2).width(), centred.width());
    EXPECT_EQ(w->ImgView()->LayerRect(2), QRectF(w->Edit().Rect(2)));
    // Style and the range arrows.
    w->suiChkBold()->click();
    EXPECT_EQ(w->Edit().Item(2).Font.Style, app::fsBold);
    const int end = w->Edit().Item(2).EndSec;
    w->btnStartUpEndDown()->click();
    EXPECT_EQ(w->Edit().Item(2).EndSec, end - 1);
    EXPECT_EQ(w->edtEnd()->text().toStdString(), app::FormatSeconds(end - 1));
    w->btnStartUp1()->click();
    EXPECT_EQ(w->edtStart()->text(), "0:00:01");

    // Cancel keeps the record as it was.
    w->btnCancelClick();
    EXPECT_FALSE(w->Player().IsOpen());
    ASSERT_EQ(m_files.Record(0).WaterMarks.size(), 2u);
    EXPECT_EQ(m_files.Record(0).WaterMarks[0].Text, "Vantiq");

    // Again, with the first row moved down, and OK.
    w = Open(0);
    w->lsbox()->setCurrentRow(0);
    w->btnDownClick();
    EXPECT_EQ(w->lsbox()->currentRow(), 1);
    w->btnAddTextClick();
    w->btnOkClick();
    EXPECT_FALSE(w->Player().IsOpen());
    const auto& marks = m_files.Record(0).WaterMarks;
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].Text, "  "); // the blank row kept as stored
    EXPECT_EQ(marks[0].TextLeft, 7);
    EXPECT_EQ(marks[1].Text, "Vantiq");
    EXPECT_EQ(marks[2].Text, "Add Text");
    (void)main;
}

TEST_F(WaterMarkWindowTest, EffectSlidersAndSpinsFollowEachOtherAndThePausedPreviewShowsThem) {
    Show({Fixture("flat_640x360.mp4")});
    ui::TfrmWaterMark* w = Open(0);
    w->suiPageControl1()->setCurrentIndex(1);
    for (QWidget* c :
         std::initializer_list<QWidget*>{w->trcBrightness(), w->spedtBrightness(), w->btnReset()})
        EXPECT_TRUE(c->isEnabled());
    EXPECT_EQ(w->trcBrightness()->value(), 255);
    EXPECT_EQ(w->spedtSaturation()->value(), 255);
    w->spedtContrast()->setValue(-40);
    EXPECT_EQ(w->trcContrast()->value(), -40);
    w->trcExposure()->setValue(120);
    EXPECT_EQ(w->spedtExposure()->value(), 120);
    w->spedtBrightness()->setValue(900); // held to its range
    EXPECT_EQ(w->trcBrightness()->value(), 512);
    w->btnResetClick();
    EXPECT_EQ(w->trcBrightness()->value(), 255);
    EXPECT_EQ(w->trcContrast()->value(), 0);
    EXPECT_EQ(w->spedtExposure()->value(), 0);

    // Paused: a change shows at once in the view.
    w->spdBtnPauseClick();
    ASSERT_TRUE(SpinUntil([&] { return w->spdBtnPlay()->isEnabled(); }, 5s));
    Spin(100ms);
    const QRect middle(150, 120, 100, 80); // frame pixels away from the outline
    const double before = MeanLevel(w->ImgView()->Picture(), middle);
    w->spedtBrightness()->setValue(360);
    EXPECT_TRUE(w->ImgView()->isVisible());
    const double brighter = MeanLevel(w->ImgView()->Picture(), middle);
    EXPECT_GT(brighter, before + 30);
    w->btnOkClick();
    EXPECT_EQ(m_files.Record(0).Brightness, 360);
    EXPECT_EQ(m_files.Record(0).Contrast, 0);
}

// Pixels that are not square and turned pictures are shown with the shape they have on
// screen; watermarks stay in the frame's own pixels.
TEST_F(WaterMarkWindowTest, ThePictureHasItsShownShape) {
    const struct {
        const char* file;
        int frameW, frameH; // the pixels the watermarks are placed in
        double shown;       // the shown width over height
    } cases[] = {{"shape_pal_16x9.mp4", 720, 576, 16.0 / 9},
                 {"shape_ntsc_4x3.mp4", 720, 480, 4.0 / 3},
                 {"shape_hdv.mp4", 1440, 1080, 16.0 / 9},
                 {"shape_rotate_90.mp4", 180, 320, 180.0 / 320},
                 {"shape_square_4x3.mp4", 320, 240, 4.0 / 3}};
    std::vector<std::string> files;
    for (const auto& c : cases)
        files.push_back(Fixture(c.file));
    Show(files);
    for (int row = 0; row < static_cast<int>(files.size()); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(c.file);
        ASSERT_EQ(m_files.Record(row).SourceFile, files[static_cast<size_t>(row)]);
        ui::TfrmWaterMark* w = Open(row);
        ASSERT_TRUE(w->FileOpened());
        const QTransform m = w->ImgView()->Mapping();
        const QPointF topLeft = m.map(QPointF(0, 0));
        const QPointF bottomRight = m.map(QPointF(c.frameW, c.frameH));
        const double width = bottomRight.x() - topLeft.x(), height = bottomRight.y() - topLeft.y();
        ASSERT_GT(height, 0);
        EXPECT_NEAR(width / height, c.shown, 0.02);
        EXPECT_EQ(w->trcTextHoriz()->maximum(), c.frameW);
        EXPECT_EQ(w->trcTextVert()->maximum(), c.frameH);
        // No watermark yet: a new text would get the default face (or the system's own for it).
        const QString face = w->suiFontCmb()->currentText();
        EXPECT_TRUE(face == "Arial" || face == QFontInfo(QFont("Arial")).family())
            << face.toStdString();
        w->btnCancelClick();
    }
}

TEST_F(WaterMarkWindowTest, AFileThatCannotPlayKeepsItsListAndABadImageMakesNoRow) {
    const std::string gone = m_dir + "/gone.mp4";
    fs::copy_file(Fixture("clip.mp4"), gone);
    Show({gone});
    fs::remove(gone);
    m_files.Record(0).WaterMarks = {StoredText("Keep me", 10, 10)};
    m_files.Record(0).Saturation = 100;
    ui::TfrmWaterMark* w = Open(0, false);
    EXPECT_FALSE(w->FileOpened());
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_EQ(w->lsbox()->count(), 1);
    EXPECT_EQ(w->trcSaturation()->value(), 100);
    // An image that is no bitmap: a warning, no row.
    const std::string bad = m_dir + "/x.bmp";
    std::ofstream(bad) << "This is not a picture.\n";
    m_dialogs.FilesToOpen = {bad};
    w->btnAddImageClick();
    EXPECT_EQ(w->lsbox()->count(), 1);
    EXPECT_EQ(m_dialogs.Messages.size(), 2u);
    w->btnOkClick();
    ASSERT_EQ(m_files.Record(0).WaterMarks.size(), 1u);
    EXPECT_EQ(m_files.Record(0).WaterMarks[0].Text, "Keep me");
    EXPECT_EQ(m_files.Record(0).Saturation, 100);
}

// Watermarks dragged to chosen places in the preview, with effects, land in the converted
// Xbox file where the preview showed them (within 2% of the picture), only in their ranges.
TEST_F(WaterMarkWindowTest, PlacedWatermarksLandWhereThePreviewShowedThem) {
    const std::string logo = WhiteBmp(m_dir, 64, 48);
    ui::TfrmMain& main = Show({Fixture("flat_1280x720.mp4"), Fixture("flat_640x360.mp4")});
    struct Placement {
        QPointF TextTo, ImageTo; // view points the layers' centres are dragged to
        int Brightness, Exposure;
        QRectF TextRel, ImageRel; // where the preview showed them, relative to the picture
    } places[] = {{{120, 100}, {330, 230}, 255, -30, {}, {}},
                  {{300, 90}, {100, 250}, 360, 0, {}, {}}};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        Placement& p = places[row];
        ui::TfrmWaterMark* w = Open(row);
        ASSERT_TRUE(w->FileOpened());
        ui::TLayerView* view = w->ImgView();
        const QRectF picture =
            view->Mapping().mapRect(QRectF(QPointF(0, 0), QSizeF(w->Edit().FrameSize())));
        auto relative = [&](const QRectF& r) {
            return QRectF((r.left() - picture.left()) / picture.width(),
                          (r.top() - picture.top()) / picture.height(), r.width() / picture.width(),
                          r.height() / picture.height());
        };
        // Text: white on a black box, in seconds 1 and 2.
        w->suiColorBoxcmb()->setCurrentIndex(15);       // white
        w->suiColorBoxbackground()->setCurrentIndex(0); // black
        w->suiFontSizeCmb()->setCurrentText("40");
        w->btnAddTextClick();
        w->rb1()->click();
        w->trcTextTran()->setValue(255);
        Drag(view, view->SelectedViewRect().center(), p.TextTo);
        if (const char* dir = std::getenv("VANTIQ_SCREENSHOT_DIR")) {
            Spin(300ms);
            if (QScreen* screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(QString::fromUtf8(dir) +
                                           QString("/water_mark_text%1.png").arg(row));
        }
        w->btnStartUp1()->click();
        for (int i = 0; i < 10 && w->Edit().Item(0).EndSec > 2; ++i)
            w->btnStartUpEndDown()->click();
        p.TextRel = relative(view->SelectedViewRect());
        // Image: seconds 0 and 1, made a quarter larger by its corner handle.
        m_dialogs.FilesToOpen = {logo};
        w->btnAddImageClick();
        ASSERT_EQ(w->lsbox()->count(), 2);
        EXPECT_EQ(w->Edit().Item(1).ImageOpacity, 255);
        Drag(view, view->SelectedViewRect().center(), p.ImageTo);
        const QRectF at = view->SelectedViewRect();
        Drag(view, at.bottomRight(), at.bottomRight() + QPointF(at.width(), at.height()) / 4);
        for (int i = 0; i < 10 && w->Edit().Item(1).EndSec > 1; ++i)
            w->btnStartUpEndDown()->click();
        p.ImageRel = relative(view->SelectedViewRect());
        EXPECT_EQ(w->Edit().Item(0).StartSec, 1);
        EXPECT_EQ(w->Edit().Item(0).EndSec, 2);
        EXPECT_EQ(w->Edit().Item(1).EndSec, 1);

        // Effects: the preview, standing still, moves the way the output will.
        w->spdBtnPauseClick();
        ASSERT_TRUE(SpinUntil([&] { return w->spdBtnPlay()->isEnabled(); }, 5s));
        Spin(100ms);
        const QRect corner(4, 4, 40, 30); // frame pixels clear of the watermarks
        const double neutral = MeanLevel(view->Picture(), corner.translated(8, 8));
        w->suiPageControl1()->setCurrentIndex(1);
        w->trcBrightness()->setValue(p.Brightness);
        w->trcExposure()->setValue(p.Exposure);
        const double shown = MeanLevel(view->Picture(), corner.translated(8, 8));
        if (p.Brightness > 255)
            EXPECT_GT(shown, neutral + 20);
        else
            EXPECT_LT(shown, neutral - 20);
        if (const char* dir = std::getenv("VANTIQ_SCREENSHOT_DIR")) {
            w->suiPageControl1()->setCurrentIndex(0);
            w->lsbox()->setCurrentRow(0);
            Spin(300ms);
            if (QScreen* screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(QString::fromUtf8(dir) +
                                           QString("/water_mark_placed%1.png").arg(row));
        }
        w->btnOkClick();
    }
    // Drawn in the preview means drawn in the conversion.
    for (int row = 0; row < 2; ++row)
        EXPECT_TRUE(app::RecordNeedsHook(m_files.Record(row)));

    const std::vector<std::string> outputs = Convert(180s);
    ASSERT_EQ(outputs.size(), 2u);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(outputs[static_cast<size_t>(row)]);
        const Placement& p = places[row];
        const std::vector<double> times{0.5, 1.5, 2.5, 3.5};
        const std::vector<TLuma> frames = Frames(outputs[static_cast<size_t>(row)], times);
        const TLuma source = Frames(m_files.Record(row).SourceFile, {0.5}).front();
        ASSERT_GT(frames[0].Width, 0);
        for (size_t f = 0; f < frames.size(); ++f) {
            SCOPED_TRACE(times[f]);
            const TLuma& l = frames[f];
            // The picture inside the letterbox bars: rows and columns brighter than black at
            // the left edge and along the middle row.
            int top = 0, bottom = l.Height - 1, left = 0, right = l.Width - 1;
            while (top < l.Height && l.At(4, top) < 40)
                ++top;
            while (bottom > top && l.At(4, bottom) < 40)
                --bottom;
            while (left < l.Width && l.At(left, top + 4) < 40)
                ++left;
            while (right > left && l.At(right, top + 4) < 40)
                --right;
            const double pw = right - left + 1, ph = bottom - top + 1;
            ASSERT_GT(pw, l.Width / 2);
            const int background = l.At(left + 6, top + 6);
            // The effects moved the picture's level the way the preview showed.
            const int sourceLevel = source.At(source.Width / 2, 6);
            if (p.Brightness > 255)
                EXPECT_GT(background, sourceLevel + 20);
            else
                EXPECT_LT(background, sourceLevel - 20);
            // Where the picture differs from its background, per watermark area.
            auto found = [&](const QRectF& rel) {
                const QRectF expected(left + rel.left() * pw, top + rel.top() * ph,
                                      rel.width() * pw, rel.height() * ph);
                const QRect around =
                    expected.adjusted(-0.1 * pw, -0.1 * ph, 0.1 * pw, 0.1 * ph)
                        .toRect()
                        .intersected(QRect(left, top, static_cast<int>(pw), static_cast<int>(ph)));
                QRect box;
                for (int y = around.top(); y <= around.bottom(); ++y)
                    for (int x = around.left(); x <= around.right(); ++x)
                        if (std::abs(l.At(x, y) - background) > 45)
                            box |= QRect(x, y, 1, 1);
                return std::make_pair(expected, box);
            };
            const bool textOn = times[f] >= 1 && times[f] < 3, imageOn = times[f] < 2;
            for (const auto& [rel, on, name] : {std::tuple{p.TextRel, textOn, "text"},
                                                std::tuple{p.ImageRel, imageOn, "image"}}) {
                SCOPED_TRACE(name);
                const auto [expected, box] = found(rel);
                if (!on) {
                    EXPECT_TRUE(box.isEmpty() || box.width() * box.height() < 20) << "drawn";
                    continue;
                }
                ASSERT_FALSE(box.isEmpty());
                EXPECT_NEAR(box.left(), expected.left(), 0.02 * pw);
                EXPECT_NEAR(box.right() + 1, expected.right(), 0.02 * pw);
                EXPECT_NEAR(box.top(), expected.top(), 0.02 * ph);
                EXPECT_NEAR(box.bottom() + 1, expected.bottom(), 0.02 * ph);
            }
        }
    }
    (void)main;
}

// At its end the file stands paused at the start with Play on and the bar off; a release at
// the middle of the bar seeks to half the length.
TEST_F(WaterMarkWindowTest, TheEndStandsPausedAtTheStartAndAReleaseSeeks) {
    Show({Fixture("flash_beep.mp4")}); // 6 s, a key frame every second
    ui::TfrmWaterMark* w = Open(0);
    auto seconds = [&] {
        const QString t = w->lblPTS()->text().section(' ', -1);
        const QStringList parts = t.split(':');
        return parts.size() == 3
                   ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toDouble()
                   : -1.0;
    };
    // Paused, a release at three quarters seeks to 4.5 s; Play goes on from there.
    w->spdBtnPauseClick();
    emit w->trcPreview()->LeftReleased(w->trcPreview()->maximum() * 3 / 4);
    w->spdBtnPlayClick();
    EXPECT_TRUE(SpinUntil([&] { return seconds() >= 4.45; }, 1500ms));
    ASSERT_TRUE(SpinUntil([&] { return !w->trcPreview()->isEnabled(); }, 10s));
    EXPECT_TRUE(w->spdBtnPlay()->isEnabled());
    EXPECT_FALSE(w->spdBtnPause()->isEnabled());
    w->spdBtnPlayClick();
    EXPECT_TRUE(w->trcPreview()->isEnabled());
    EXPECT_TRUE(w->spdBtnPause()->isEnabled());
    EXPECT_TRUE(SpinUntil([&] { return seconds() >= 0 && seconds() < 1; }, 1500ms));
}

// Opened, played and closed five times (buttons and title bar), the main preview plays after.
TEST_F(WaterMarkWindowTest, OpenedAndClosedManyTimesLeavesThePreviewWorking) {
    ui::TfrmMain& main = Show({Fixture("clip.mp4")});
    for (int i = 0; i < 5; ++i) {
        ui::TfrmWaterMark* w = Open(0);
        if (i % 3 == 0)
            w->btnOkClick();
        else if (i % 3 == 1)
            w->btnCancelClick();
        else
            w->close();
        EXPECT_FALSE(w->Player().IsOpen());
    }
    QTest::mouseClick(main.imgbtnPlay(), Qt::LeftButton);
    // Pictures follow one another on screen (in the panel's own window on X11).
    std::int64_t position = -1;
    EXPECT_TRUE(SpinUntil(
        [&] {
            main.Player().CurrentFrame(position);
            return main.Player().IsOpen() && position > 500000;
        },
        5s));
}

// For the thread checker: the window plays a clip with two watermarks (one of them changing
// range while it plays) a few seconds.
TEST_F(WaterMarkWindowTest, PlaysAClipWithTwoWatermarksAWhile) {
    Show({Fixture("flash_beep.mp4")});
    const std::string logo = WhiteBmp(m_dir, 32, 24);
    app::TWmRec image;
    image.Kind = 1;
    image.ImageFile = logo;
    image.ImageLeft = 20;
    image.ImageTop = 20;
    image.ImageOpacity = 180;
    image.StartSec = 1;
    image.EndSec = 3;
    m_files.Record(0).WaterMarks = {StoredText("Vantiq", 100, 100), image};
    m_files.Record(0).Contrast = 30;
    ui::TfrmWaterMark* w = Open(0);
    const int shown = w->PicturesShown();
    for (int i = 0; i < 6; ++i) {
        Spin(400ms);
        w->btnStartUpEndDown()->click();
        w->trcBrightness()->setValue(255 + i * 10);
    }
    EXPECT_GT(w->PicturesShown(), shown + 20);
    // Pictures of the window for a look at it, on request.
    if (const char* dir = std::getenv("VANTIQ_SCREENSHOT_DIR")) {
        w->lsbox()->setCurrentRow(0);
        Spin(300ms);
        w->grab().save(QString::fromUtf8(dir) + "/water_mark_page0.png");
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QString::fromUtf8(dir) + "/water_mark_screen0.png");
        w->suiPageControl1()->setCurrentIndex(1);
        Spin(300ms);
        w->grab().save(QString::fromUtf8(dir) + "/water_mark_page1.png");
        // The whole screen too: on X11 the player draws into its own window, which a grab of
        // the widgets does not hold.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QString::fromUtf8(dir) + "/water_mark_screen1.png");
        w->suiPageControl1()->setCurrentIndex(0);
    }
    w->close();
    EXPECT_FALSE(w->Player().IsOpen());
}

} // namespace
} // namespace vantiq::test
