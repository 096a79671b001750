// The effect and watermark window's preview: the player, the picture it renders in its hook,
// the view's layers at the picture's time, and the effect page.
#include "app/dialogs.h"
#include "app/file_list.h"
#include "app/preview_values.h"
#include "app/startup.h"
#include "media/player/player.h"
#include "ui/bridge/player_binding.h"
#include "ui/bridge/player_events.h"
#include "ui/widgets/layer_view.h"
#include "ui/widgets/player_panel.h"
#include "ui/widgets/seek_bar.h"
#include "ui/windows/frm_water_mark.h"

#include "app/picture_shape.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <cstring>

namespace vantiq::ui {

namespace {

// The frame as a QImage (a copy; the bitmap's bytes are blue, green, red).
QImage ImageOfFrame(const media::TBitmap& bitmap) {
    if (bitmap.Empty())
        return {};
    QImage image(bitmap.Width, bitmap.Height, QImage::Format_BGR888);
    const size_t rowBytes = static_cast<size_t>(bitmap.Width) * 3;
    for (int y = 0; y < bitmap.Height; ++y)
        std::memcpy(image.scanLine(y), bitmap.Row(y), rowBytes);
    return image;
}

std::string PlayTimeText(std::int64_t microseconds) {
    const std::int64_t t = std::max<std::int64_t>(microseconds, 0);
    const std::int64_t seconds = t / 1000000;
    char text[48];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld.%.3lld",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60),
                  static_cast<long long>(t % 1000000 * 1000 / 1000000));
    return text;
}

} // namespace

int TfrmWaterMark::PicturesShown() const {
    return m_imgView->PicturesShown();
}

bool TfrmWaterMark::OpenFile() {
    const std::string path = m_context.Files.Caption(m_row);
    if (!LoadPlayerLibraries(*m_player, path, m_context.Dialogs))
        return false;
    {
        std::lock_guard guard(m_frameLock);
        m_hookOn = true;
    }
    return OpenPlayerFile(*m_binding, path, m_context.Dialogs);
}

void TfrmWaterMark::PlayerFileOpen(std::int64_t duration, int frameWidth, int frameHeight) {
    m_edit.SetFileInfo(duration, frameWidth, frameHeight);
    // Pixels that are not square (a DVD at 16:9, HDV) are shown stretched, as the conversion
    // and the player show them; watermarks are still placed in the frame's own pixels.
    media::TVideoStreamInfo video;
    if (m_player->Probe().VideoStreamCount() > 0)
        m_player->Probe().GetVideoStreamInfo(-1, video);
    const app::TPictureShape shape = app::ShapeOfPicture(
        video.Width, video.Height, video.SampleAspectNum, video.SampleAspectDen, video.Rotation);
    const bool sameFrame = shape.UprightWidth == frameWidth && shape.UprightHeight == frameHeight;
    m_mapping =
        app::MapViewToFrame(m_imgView->width(), m_imgView->height(), frameWidth, frameHeight,
                            sameFrame ? shape.ShownWidth : 0, sameFrame ? shape.ShownHeight : 0);
    m_imgView->SetMapping(m_mapping.FrameToView());
    m_lblLength->setText(QStringLiteral("Duration:    ") +
                         QString::fromStdString(PlayTimeText(duration)));
    m_lblPTS->setText(QStringLiteral("0.0"));
    m_trcPreview->StartFile(duration > 0);
    m_loading = true;
    m_trcTextHoriz->setRange(0, std::max(frameWidth, 0));
    m_trcTextVert->setRange(0, std::max(frameHeight, 0));
    m_loading = false;
    LoadControls();
    Changed();
}

void TfrmWaterMark::PlayerPosition(std::int64_t position) {
    m_lblPTS->setText(QStringLiteral("Time:    ") + QString::fromStdString(PlayTimeText(position)));
}

void TfrmWaterMark::PlayerState(media::TPlayState state) {
    // The buttons follow the player's own states, in their order.
    if (state == media::psPause) {
        m_playing = false;
        m_spdBtnPlay->setEnabled(true);
        m_spdBtnPause->setEnabled(false);
    } else if (state == media::psPlay || state == media::psResume) {
        m_playing = true;
        m_spdBtnPlay->setEnabled(false);
        m_spdBtnPause->setEnabled(true);
    } else if (state == media::psEnd) {
        // At the end the player stands paused at the start.
        m_trcPreview->setValue(0);
        m_player->Seek(media::kSeekAny, false, 0);
        m_player->Pause();
        m_playing = false;
        m_spdBtnPlay->setEnabled(true);
        m_spdBtnPause->setEnabled(false);
        m_trcPreview->SetSelection(0, 0);
        m_trcPreview->setEnabled(false);
    }
}

void TfrmWaterMark::Hook(media::TBitmap& bitmap, std::int64_t pts) {
    // Video decode thread: the window's record is a copy, taken under the lock; nothing of
    // the window is touched here.
    std::shared_ptr<const app::TlvFilesRecord> record;
    {
        std::lock_guard guard(m_frameLock);
        if (!m_hookOn)
            return;
        record = m_renderRecord;
        m_lastFrame = bitmap; // into the buffer it had: no allocation per frame
        m_lastPts = pts;
    }
    std::exception_ptr failure;
    if (record) {
        try {
            app::RenderPreview(*record, bitmap, pts);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    QImage picture = ImageOfFrame(bitmap);
    {
        std::lock_guard guard(m_frameLock);
        m_frame = std::move(picture);
        m_framePts = pts;
        m_frameNew = true;
    }
    // The player logs it and shows the frame as it came.
    if (failure)
        std::rethrow_exception(failure);
}

void TfrmWaterMark::TimerTimer() {
    QImage picture;
    std::int64_t pts = 0;
    {
        std::lock_guard guard(m_frameLock);
        if (!m_frameNew)
            return;
        m_frameNew = false;
        picture = std::move(m_frame);
        m_frame = QImage();
        pts = m_framePts;
    }
    m_imgView->SetPicture(picture);
    ShowLayerTimes(pts);
}

void TfrmWaterMark::ShowLayerTimes(std::int64_t pts) {
    m_shownPts = pts;
    for (int i = 0; i < m_edit.Count() && i < m_imgView->LayerCount(); ++i)
        m_imgView->SetLayerVisible(i, m_edit.InRange(i, pts));
}

void TfrmWaterMark::Changed() {
    auto record = std::make_shared<const app::TlvFilesRecord>(m_edit.PreviewRecord());
    {
        std::lock_guard guard(m_frameLock);
        m_renderRecord = std::move(record);
    }
    std::vector<QRectF> rects;
    if (m_mapping.Valid())
        for (int i = 0; i < m_edit.Count(); ++i)
            rects.emplace_back(m_edit.Rect(i));
    m_imgView->SetLayers(rects);
    m_imgView->SetSelected(m_edit.Selected());
    ShowLayerTimes(m_shownPts);
    if (!m_playing)
        RenderStill();
}

void TfrmWaterMark::RenderStill() {
    media::TBitmap frame;
    std::int64_t pts = 0;
    std::shared_ptr<const app::TlvFilesRecord> record;
    {
        std::lock_guard guard(m_frameLock);
        frame = m_lastFrame;
        pts = m_lastPts;
        record = m_renderRecord;
    }
    if (frame.Empty() || !record)
        return;
    try {
        app::RenderPreview(*record, frame, pts);
    } catch (const std::exception&) {
        // An image that cannot be read now: the picture shows what could be drawn.
    }
    m_imgView->SetPicture(ImageOfFrame(frame));
    ShowLayerTimes(pts);
    // Paused on the effect page: the view shows the changed picture (the player's does not
    // change while it stands still).
    if (m_pages->currentIndex() == 1) {
        m_imgPreview->hide();
        m_imgView->show();
    }
}

void TfrmWaterMark::BarReleased(int position) {
    std::int64_t target = 0;
    if (app::SeekTarget(position, m_trcPreview->maximum(), m_edit.DurationUs(), target))
        m_player->Seek(0, false, target);
}

void TfrmWaterMark::spdBtnPlayClick() {
    if (!m_opened)
        return;
    m_player->Resume();
    m_playing = true;
    m_spdBtnPlay->setEnabled(false);
    m_spdBtnPause->setEnabled(true);
    m_trcPreview->setEnabled(true);
    PageChanged(m_pages->currentIndex());
}

void TfrmWaterMark::spdBtnPauseClick() {
    if (!m_opened)
        return;
    m_player->Pause();
    m_playing = false;
    m_spdBtnPause->setEnabled(false);
    m_spdBtnPlay->setEnabled(true);
}

void TfrmWaterMark::PageChanged(int page) {
    EditorDone();
    // The watermark page shows the layers; the effect page the player's own picture (while
    // it plays) without the layers' handles.
    const bool effects = page == 1;
    m_imgView->setAttribute(Qt::WA_TransparentForMouseEvents, effects);
    m_imgView->SetSelected(effects ? -1 : m_edit.Selected());
    const bool player = effects && m_playing;
    m_imgPreview->setVisible(player);
    m_imgView->setVisible(!player);
}

void TfrmWaterMark::EffectChanged() {
    app::TEffectValues& e = m_edit.Effects();
    e.Brightness = m_trcEffect[0]->value();
    e.Contrast = m_trcEffect[1]->value();
    e.Saturation = m_trcEffect[2]->value();
    e.Exposure = m_trcEffect[3]->value();
    Changed();
}

void TfrmWaterMark::btnResetClick() {
    const app::TEffectRange ranges[] = {app::kBrightnessRange, app::kContrastRange,
                                        app::kSaturationRange, app::kExposureRange};
    for (int i = 0; i < 4; ++i)
        m_trcEffect[i]->setValue(ranges[i].Neutral);
    m_chkProcessText->setChecked(false);
    m_chkProcessImage->setChecked(false);
}

void TfrmWaterMark::btnOkClick() {
    EditorDone();
    if (m_row >= 0 && m_row < m_context.Files.Count())
        m_edit.Apply(m_context.Files.Record(m_row));
    accept();
}

void TfrmWaterMark::btnCancelClick() {
    reject();
}

void TfrmWaterMark::btnHelpClick() {
    const std::string address = m_context.Global.HelpAddress();
    std::string error;
    if (!m_context.OpenWithDesktop || !m_context.OpenWithDesktop(address, error))
        m_context.Dialogs.MessageBox("Cannot open " + address + ": " + error, app::kWarningTitle,
                                     app::TMsgButtons::Ok, app::TMsgIcon::Warning);
}

void TfrmWaterMark::StopPlayer() {
    m_timer->stop();
    {
        std::lock_guard guard(m_frameLock);
        m_hookOn = false;
    }
    m_playing = false;
    StopAndDetachPlayer(*m_binding);
    std::lock_guard guard(m_frameLock);
    m_frame = QImage();
    m_frameNew = false;
    m_lastFrame = media::TBitmap();
}

void TfrmWaterMark::done(int result) {
    StopPlayer();
    QDialog::done(result);
}

} // namespace vantiq::ui
