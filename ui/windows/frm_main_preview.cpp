// The main window's preview panel: Play, Pause, Stop, seeking on release, the volume and mute
// (stored), the player's file-opened, position and state events, and the snapshot.
#include "app/preview_snapshot.h"
#include "app/preview_values.h"
#include "app/settings.h"
#include "app/startup.h"
#include "engine/av/library_loader.h"
#include "media/player/player.h"
#include "platform/text.h"
#include "ui/bridge/player_binding.h"
#include "ui/bridge/player_events.h"
#include "ui/widgets/file_list_view.h"
#include "ui/widgets/player_panel.h"
#include "ui/widgets/seek_bar.h"
#include "ui/windows/frm_main.h"
#include "ui/windows/window_parts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace vantiq::ui {

namespace {

constexpr int kPanelWidth = 256;
constexpr int kPanelHeight = 183;
const QColor kPanelGrey{128, 128, 128};
const char* const kZeroTime = "00:00:00";

} // namespace

QWidget* TfrmMain::CreatePreview(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("PreviewPanel"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_pan1 = new TPlayerPanel(kPanelGrey, box);
    m_pan1->setObjectName(QStringLiteral("pan1"));
    m_pan1->setAccessibleName(QStringLiteral("Preview"));
    m_pan1->setFixedSize(kPanelWidth, kPanelHeight);
    layout->addWidget(m_pan1);

    m_trcPreview = new TSeekBar(box);
    m_trcPreview->setObjectName(QStringLiteral("trcPreview"));
    m_trcPreview->setAccessibleName(QStringLiteral("Position"));
    m_trcPreview->setFixedWidth(kPanelWidth);
    m_trcPreview->setEnabled(false);
    m_trcPreview->setMaximum(0);
    connect(m_trcPreview, &TSeekBar::LeftReleased, this, &TfrmMain::PreviewSeekReleased);
    layout->addWidget(m_trcPreview);

    auto* times = new QHBoxLayout();
    m_lblTime = new QLabel(QString::fromUtf8(kZeroTime), box);
    m_lblTime->setObjectName(QStringLiteral("lblTime"));
    m_lblTime->setAccessibleName(QStringLiteral("Position"));
    m_lblPTS = new QLabel(QString::fromUtf8(kZeroTime), box);
    m_lblPTS->setObjectName(QStringLiteral("lblPTS"));
    m_lblPTS->setAccessibleName(QStringLiteral("Duration"));
    m_lblPTS->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    times->addWidget(m_lblTime);
    times->addStretch(1);
    times->addWidget(m_lblPTS);
    layout->addLayout(times);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    QStyle* s = style();
    m_imgbtnPlay = PictureButton(box, "imgbtnPlay", QStringLiteral("play"),
                                 s->standardIcon(QStyle::SP_MediaPlay));
    m_imgbtnPAuse = PictureButton(box, "imgbtnPAuse", QStringLiteral("pause"),
                                  s->standardIcon(QStyle::SP_MediaPause));
    m_imgbtnStop = PictureButton(box, "imgbtnStop", QStringLiteral("stop"),
                                 s->standardIcon(QStyle::SP_MediaStop));
    m_imgbtnSnap = PictureButton(box, "imgbtnSnap", QStringLiteral("capture image"),
                                 CameraIcon(palette().color(QPalette::ButtonText)));
    connect(m_imgbtnPlay, &QToolButton::clicked, this, &TfrmMain::imgbtnPlayClick);
    connect(m_imgbtnPAuse, &QToolButton::clicked, this, &TfrmMain::imgbtnPAuseClick);
    connect(m_imgbtnStop, &QToolButton::clicked, this, &TfrmMain::imgbtnStopClick);
    connect(m_imgbtnSnap, &QToolButton::clicked, this, &TfrmMain::imgbtnSnapClick);
    for (QToolButton* b : {m_imgbtnPlay, m_imgbtnPAuse, m_imgbtnStop, m_imgbtnSnap})
        buttons->addWidget(b);
    buttons->addStretch(1);
    m_ckMute = new QCheckBox(QStringLiteral("Mute"), box);
    m_ckMute->setObjectName(QStringLiteral("ckMute"));
    m_ckMute->setAccessibleName(QStringLiteral("Mute"));
    connect(m_ckMute, &QCheckBox::clicked, this, &TfrmMain::ckMuteClick);
    buttons->addWidget(m_ckMute);
    layout->addLayout(buttons);

    auto* volumeRow = new QHBoxLayout();
    auto* volumeLabel = new QLabel(QStringLiteral("Volume:"), box);
    m_trcVolume = new QSlider(Qt::Horizontal, box);
    m_trcVolume->setObjectName(QStringLiteral("trcVolume"));
    m_trcVolume->setAccessibleName(QStringLiteral("Volume"));
    m_trcVolume->setRange(0, app::kMaxVolume);
    m_trcVolume->setPageStep(16);
    volumeLabel->setBuddy(m_trcVolume);
    connect(m_trcVolume, &QSlider::valueChanged, this, &TfrmMain::VolumeChanged);
    connect(m_trcVolume, &QSlider::sliderReleased, this,
            [this] { m_context.Settings.SetVolume(m_trcVolume->value()); });
    volumeRow->addWidget(volumeLabel);
    volumeRow->addWidget(m_trcVolume, 1);
    layout->addLayout(volumeRow);
    layout->addStretch(1);

    // The player: its events arrive on this thread; the hook is on with a handler that leaves
    // the picture alone.
    m_player = std::make_unique<media::TMediaPlayer>();
    TPlayerEvents events;
    events.StoppedByOther = [this] { ShowPreviewStopped(); };
    events.FileOpen = [this](std::int64_t duration, int w, int h, int& sw, int& sh) {
        PlayerFileOpen(duration, w, h, sw, sh);
    };
    events.Position = [this](std::int64_t position) { PlayerPosition(position); };
    events.State = [this](media::TPlayState state) { PlayerState(state); };
    m_binding = BindPlayer(*m_player, m_pan1, this, std::move(events));
    m_player->SetHook(true);
    m_player->SetOnHook([](media::TCustomPlayer&, media::TBitmap&, std::int64_t) {});

    // A double click on a row plays that row.
    connect(m_lvFiles, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        SelectRow(index.row());
        m_previewPaused = false;
        imgbtnPlayClick();
    });

    // Start-up: nothing plays; the stored volume and mute.
    m_writingVolume = true;
    m_trcVolume->setValue(m_context.Settings.Volume());
    m_writingVolume = false;
    m_player->SetAudioVolume(m_trcVolume->value());
    m_ckMute->setChecked(m_context.Settings.Mute());
    m_player->SetMute(m_ckMute->isChecked());
    ShowPreviewStopped();
    return box;
}

void TfrmMain::ShowPreviewStopped() {
    m_trcPreview->setValue(0);
    m_trcPreview->SetSelection(0, 0);
    m_trcPreview->setEnabled(false);
    m_previewStopped = true;
    m_previewPaused = false;
    m_imgbtnPlay->setEnabled(true);
    m_imgbtnStop->setEnabled(false);
    m_imgbtnPAuse->setEnabled(false);
    m_imgbtnSnap->setEnabled(false);
    m_lblTime->setText(QString::fromUtf8(kZeroTime));
    m_lblPTS->setText(QString::fromUtf8(kZeroTime));
    m_pan1->update();
}

int TfrmMain::RowToOpen() {
    if (m_context.Files.Count() <= 0)
        return -1;
    int row = SelectedRow();
    if (row < 0) {
        m_lvFiles->clearSelection();
        SelectRow(0);
        row = SelectedRow();
    }
    return row;
}

void TfrmMain::imgbtnPlayClick() {
    if (m_previewPaused) {
        m_previewPaused = false;
        m_previewStopped = false;
        m_imgbtnPAuse->setEnabled(true);
        m_imgbtnSnap->setEnabled(true);
        m_imgbtnPlay->setEnabled(false);
        m_player->Resume();
        return;
    }
    if (!m_player->LibrariesLoaded()) {
        std::string error;
        if (!app::LoadStartLibraries(engine::kPlayerLibraries, error)) {
            AppendLog(QString::fromStdString(error));
            return;
        }
    }
    if (m_context.Files.Count() <= 0) {
        m_playAfterAdd = true;
        btnAddClick();
        if (!IsAdding())
            m_playAfterAdd = false;
        return;
    }
    const int row = RowToOpen();
    if (row < 0)
        return;
    if (!m_binding->Open(m_context.Files.Caption(row), false)) {
        // Nothing plays: the panel stays stopped and the reason goes to the log.
        AppendLog(QString::fromStdString(m_player->LastError()));
        ShowPreviewStopped();
        return;
    }
    m_previewStopped = false;
    m_previewPaused = false;
    m_trcPreview->setEnabled(true);
    m_imgbtnStop->setEnabled(true);
    m_imgbtnPAuse->setEnabled(true);
    m_imgbtnSnap->setEnabled(true);
    m_imgbtnPlay->setEnabled(false);
}

void TfrmMain::imgbtnPAuseClick() {
    if (m_previewPaused)
        return;
    m_player->Pause();
    m_previewPaused = true;
    m_previewStopped = false;
    m_imgbtnPlay->setEnabled(true);
    m_imgbtnStop->setEnabled(true);
    m_imgbtnSnap->setEnabled(true);
    m_imgbtnPAuse->setEnabled(false);
}

void TfrmMain::imgbtnStopClick() {
    if (m_previewStopped)
        return;
    m_binding->Stop();
    ShowPreviewStopped();
}

void TfrmMain::PlayerFileOpen(std::int64_t duration, int frameWidth, int frameHeight,
                              int& screenWidth, int& screenHeight) {
    AppendLog(QString::fromStdString(m_player->Probe().GetInfoText()).trimmed());
    char line[128];
    std::snprintf(line, sizeof line, "duration: %f, frame size: %dx%d", duration / 1e6, frameWidth,
                  frameHeight);
    AppendLog(QString::fromUtf8(line));
    screenWidth = m_pan1->width();
    screenHeight = m_pan1->height();
    m_previewDuration = duration;
    m_lblPTS->setText(QString::fromStdString(app::ClockText(duration)));
    m_trcPreview->StartFile(duration > 0);
}

void TfrmMain::PlayerPosition(std::int64_t position) {
    // A position that arrives after the end or a stop does not undo the stopped labels.
    if (m_previewStopped)
        return;
    m_lblTime->setText(QString::fromStdString(platform::DurationText(position)));
}

void TfrmMain::PlayerState(media::TPlayState state) {
    if (state != media::psEnd)
        return;
    m_trcPreview->setValue(0);
    m_player->Seek(media::kSeekAny, false, 0);
    m_player->Pause();
    ShowPreviewStopped();
}

void TfrmMain::PreviewSeekReleased(int position) {
    std::int64_t target = 0;
    if (app::SeekTarget(position, m_trcPreview->maximum(), m_previewDuration, target))
        m_player->Seek(0, false, target);
}

void TfrmMain::VolumeChanged(int value) {
    m_player->SetAudioVolume(value);
    // A change by keys or the wheel is stored at once; a drag when it is released.
    if (!m_writingVolume && !m_trcVolume->isSliderDown())
        m_context.Settings.SetVolume(value);
}

void TfrmMain::ckMuteClick() {
    m_player->SetMute(m_ckMute->isChecked());
    m_context.Settings.SetMute(m_ckMute->isChecked());
}

void TfrmMain::imgbtnSnapClick() {
    const media::TBitmap& frame = m_player->CurrentFrame();
    if (frame.Width <= 0)
        return;
    const QImage full = ImageFromBitmap24(frame);
    QImage small(m_pan1->size(), QImage::Format_RGB888);
    small.fill(m_pan1->Background());
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(small.rect(), full);
    }
    const app::TPreviewSnapshot report =
        app::SavePreviewSnapshots(m_context.Settings, m_context.Dialogs, full, small);
    for (const auto& error : report.Errors)
        AppendLog(QString::fromStdString(error));
    // The folder is shown only when something was written into it.
    if (!report.Written.empty())
        OpenAddress(report.Folder);
}

} // namespace vantiq::ui
