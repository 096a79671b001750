/*
 * The crop dialog for one row of the file list: it opens the row's file in its own player, shows
 * decoded frames scaled into a fixed preview, and takes four crop margins either from a draggable
 * rectangle tracker or from four arrow-only spin boxes. The player's hook copies each frame on the
 * decode thread under m_frameLock. A 100 ms timer takes the newest copy and paints it on the GUI
 * thread. The tracker and the spins feed each other through m_last, guarded by m_trackerMoving so
 * a change does not echo back. Ok writes the margins, the source crop derived from them and the
 * zoom mode into the row's record; every close goes through done, which stops the player.
 */
#include "ui/windows/frm_crop.h"

#include "app/file_list.h"
#include "app/picture_shape.h"
#include "app/preview_values.h"
#include "media/player/player.h"
#include "ui/bridge/player_binding.h"
#include "ui/bridge/player_events.h"
#include "ui/widgets/player_panel.h"
#include "ui/widgets/rect_tracker.h"
#include "ui/widgets/seek_bar.h"
#include "ui/windows/window_parts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantiq::ui {

namespace {

constexpr int kFormWidth = 615;
constexpr int kFormHeight = 435;
constexpr int kPreviewWidth = 370;
constexpr int kPreviewHeight = 253;
constexpr int kTimerMs = 100;
constexpr int kSourceNameWidth = 290;
const QColor kPreviewFill{166, 202, 240};

// A spin edit changed by its arrows (and arrow keys) only.
class TArrowSpinBox : public QSpinBox {
public:
    explicit TArrowSpinBox(QWidget* parent) : QSpinBox(parent) {
        // The text cannot be typed into, so values change only in steps of 1 within 0..10000.
        lineEdit()->setReadOnly(true);
        setRange(0, 10000);
        setSingleStep(1);
        setValue(0);
    }
};

} // namespace

TfrmCrop::TfrmCrop(TUiContext& context, int row, QWidget* parent)
    : QDialog(parent), m_context(context), m_row(row) {
    setObjectName(QStringLiteral("frmCrop"));
    setWindowTitle(QStringLiteral("Crop"));
    setAccessibleName(QStringLiteral("Crop"));
    setModal(true);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(6);

    m_imgPreview = new QLabel(this);
    m_imgPreview->setObjectName(QStringLiteral("imgPreview"));
    m_imgPreview->setAccessibleName(QStringLiteral("Preview"));
    m_imgPreview->setFixedSize(kPreviewWidth, kPreviewHeight);
    m_imgPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The tracker is a child of the preview label, so its geometry is in preview pixels, the same
    // space as m_picture.
    m_tracker = new TRectTracker(m_imgPreview);
    m_tracker->setObjectName(QStringLiteral("RectTracker"));
    m_tracker->setAccessibleName(QStringLiteral("Crop rectangle"));
    m_tracker->hide();
    connect(m_tracker, &TRectTracker::MouseDown, this, &TfrmCrop::RectTrackerMouseDown);
    connect(m_tracker, &TRectTracker::MouseMove, this, &TfrmCrop::RectTrackerMouseMove);
    layout->addWidget(m_imgPreview, 0, 0, 1, 1, Qt::AlignLeft | Qt::AlignTop);

    // The player's own surface: small and never shown (the pictures come through the hook).
    m_pan1 = new TPlayerPanel(Qt::black, this);
    m_pan1->setObjectName(QStringLiteral("pan1"));
    m_pan1->setAccessibleName(QStringLiteral("Player"));
    m_pan1->setFixedSize(33, 41);
    m_pan1->hide();

    auto* left = new QVBoxLayout();
    m_trcPreview = new TSeekBar(this);
    m_trcPreview->setObjectName(QStringLiteral("trcPreview"));
    m_trcPreview->setAccessibleName(QStringLiteral("Position"));
    m_trcPreview->setFixedWidth(kPreviewWidth);
    // The range stays empty until PlayerFileOpen calls StartFile.
    m_trcPreview->setMaximum(0);
    connect(m_trcPreview, &QSlider::valueChanged, this, &TfrmCrop::BarChanged);
    // During a drag, valueChanged is ignored in BarChanged; the release then seeks once.
    connect(m_trcPreview, &TSeekBar::LeftReleased, this, &TfrmCrop::BarChanged);
    left->addWidget(m_trcPreview);
    auto* times = new QHBoxLayout();
    m_lblPTS = new QLabel(this);
    m_lblPTS->setObjectName(QStringLiteral("lblPTS"));
    m_lblPTS->setAccessibleName(QStringLiteral("Position"));
    m_lblLength = new QLabel(this);
    m_lblLength->setObjectName(QStringLiteral("lblLength"));
    m_lblLength->setAccessibleName(QStringLiteral("Length"));
    m_lblLength->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    times->addWidget(m_lblPTS);
    times->addStretch(1);
    times->addWidget(m_lblLength);
    left->addLayout(times);
    auto* transport = new QHBoxLayout();
    QStyle* s = style();
    m_imgbtnPlay = PictureButton(this, "imgbtnPlay", QStringLiteral("play"),
                                 s->standardIcon(QStyle::SP_MediaPlay));
    m_imgbtnpause = PictureButton(this, "imgbtnpause", QStringLiteral("pause"),
                                  s->standardIcon(QStyle::SP_MediaPause));
    connect(m_imgbtnPlay, &QToolButton::clicked, this, &TfrmCrop::imgbtnPlayClick);
    connect(m_imgbtnpause, &QToolButton::clicked, this, &TfrmCrop::imgbtnpauseClick);
    transport->addWidget(m_imgbtnPlay);
    transport->addWidget(m_imgbtnpause);
    transport->addStretch(1);
    left->addLayout(transport);
    m_lblSourceName = new QLabel(this);
    m_lblSourceName->setObjectName(QStringLiteral("lblSourceName"));
    m_lblSourceName->setAccessibleName(QStringLiteral("Source"));
    // At least the 290 pixels of its design, and the preview's width when the name needs it.
    m_lblSourceName->setMinimumWidth(kSourceNameWidth);
    m_lblSourceName->setMaximumWidth(kPreviewWidth);
    left->addWidget(m_lblSourceName);
    layout->addLayout(left, 1, 0);

    auto* right = new QVBoxLayout();
    m_grpCrop = new QGroupBox(QStringLiteral("Crop Size"), this);
    m_grpCrop->setObjectName(QStringLiteral("grpCropSize"));
    auto* spins = new QGridLayout(m_grpCrop);
    struct {
        const char* Name;
        const char* Caption;
        QSpinBox** Spin;
        app::TCropSide Side;
    } const rows[] = {{"spedUp", "Up", &m_spedUp, app::TCropSide::Up},
                      {"spedDown", "Down", &m_spedDown, app::TCropSide::Down},
                      {"spedLeft", "Left", &m_spedLeft, app::TCropSide::Left},
                      {"spedRight", "Right", &m_spedRight, app::TCropSide::Right}};
    int r = 0;
    for (const auto& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.Caption), m_grpCrop);
        QSpinBox* spin = new TArrowSpinBox(m_grpCrop);
        spin->setObjectName(QString::fromUtf8(row.Name));
        spin->setAccessibleName(QString::fromUtf8(row.Caption));
        label->setBuddy(spin);
        *row.Spin = spin;
        const app::TCropSide side = row.Side;
        connect(spin, &QSpinBox::valueChanged, this,
                [this, side, spin](int value) { SpinChanged(side, spin, value); });
        spins->addWidget(label, r, 0);
        spins->addWidget(spin, r, 1);
        ++r;
    }
    right->addWidget(m_grpCrop);
    m_btnReset = NamedButton(this, "btnReset", QStringLiteral("Reset"));
    m_btnDefault = NamedButton(this, "btnDefault", QStringLiteral("&Default"));
    connect(m_btnReset, &QPushButton::clicked, this, &TfrmCrop::btnResetClick);
    // Default does the same as Reset: both clear the margins to zero.
    connect(m_btnDefault, &QPushButton::clicked, this, &TfrmCrop::btnResetClick);
    auto* resets = new QHBoxLayout();
    resets->addWidget(m_btnReset);
    resets->addWidget(m_btnDefault);
    right->addLayout(resets);
    m_cmbZoom = new QComboBox(this);
    m_cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
    m_cmbZoom->setAccessibleName(QStringLiteral("Zoom"));
    m_cmbZoom->addItems({QStringLiteral("Full screen"), QStringLiteral("Letterbox")});
    // The combo box stays hidden, but FormShow loads it from the record and Ok writes it back.
    m_cmbZoom->hide();
    right->addStretch(1);
    layout->addLayout(right, 0, 1, 2, 1);

    auto* bottom = new QHBoxLayout();
    m_btnOk = NamedButton(this, "btnOk", QStringLiteral("Ok"));
    m_btnCancel = NamedButton(this, "btnCancel", QStringLiteral("Cancel"));
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &TfrmCrop::btnOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &TfrmCrop::btnCancelClick);
    bottom->addStretch(1);
    bottom->addWidget(m_btnOk);
    bottom->addWidget(m_btnCancel);
    layout->addLayout(bottom, 2, 0, 1, 2);
    layout->setRowStretch(1, 1);

    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMs);
    connect(m_timer, &QTimer::timeout, this, &TfrmCrop::TimerTimer);

    m_player = std::make_unique<media::TMediaPlayer>();
    TPlayerEvents events;
    events.StoppedByOther = [this] {
        // The file is marked stopped and Play is enabled, so a later Play click reopens the file
        // unless the window is paused.
        m_stopped = true;
        m_imgbtnPlay->setEnabled(true);
        m_imgbtnpause->setEnabled(false);
    };
    events.FileOpen = [this](std::int64_t duration, int, int, int&, int&) {
        // Only the duration is used; the other arguments are ignored.
        PlayerFileOpen(duration);
    };
    events.Position = [this](std::int64_t position) { PlayerPosition(position); };
    events.State = [this](media::TPlayState state) { PlayerState(state); };
    m_binding = BindPlayer(*m_player, m_pan1, this, std::move(events));
    // Decode thread: only the copy under the lock; the window changes on the GUI thread.
    m_player->SetHook(true);
    m_player->SetOnHook([this](media::TCustomPlayer&, media::TBitmap& bitmap, std::int64_t) {
        // Frames that arrive while paused or stopped are dropped, so the preview keeps the last
        // frame drawn.
        if (m_paused || m_stopped)
            return;
        // The conversion runs before the lock is taken, so the lock is held only for the move.
        QImage copy = ImageFromBitmap24(bitmap);
        std::lock_guard guard(m_frameLock);
        m_frame = std::move(copy);
        // A newer frame overwrites one the timer has not yet drawn, so each tick paints at most
        // the latest frame.
        m_frameNew = true;
    });
    resize(kFormWidth, kFormHeight);
}

TfrmCrop::~TfrmCrop() {
    // Also stops the player for a window destroyed without passing through done.
    StopPlayer();
}

app::TCropMargins TfrmCrop::Margins() const {
    return {m_spedUp->value(), m_spedDown->value(), m_spedLeft->value(), m_spedRight->value()};
}

void TfrmCrop::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first showing loads the file; later showings keep the state they had.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool TfrmCrop::OpenFile() {
    const std::string path = m_context.Files.Caption(m_row);
    // Thanks to short-circuiting, the file is opened only after the libraries load; both steps
    // report failures through Dialogs.
    return LoadPlayerLibraries(*m_player, path, m_context.Dialogs) &&
           OpenPlayerFile(*m_binding, path, m_context.Dialogs);
}

void TfrmCrop::FormShow() {
    resize(kFormWidth, kFormHeight);
    m_lblSourceName->clear();
    m_lblPTS->clear();
    m_lblLength->clear();
    // The window starts paused and stopped with the spins disabled, until the file is shown to
    // have video.
    m_paused = true;
    m_stopped = true;
    for (QSpinBox* spin : {m_spedUp, m_spedDown, m_spedLeft, m_spedRight})
        spin->setEnabled(false);
    m_tracker->hide();
    QPixmap fill(kPreviewWidth, kPreviewHeight);
    fill.fill(kPreviewFill);
    m_imgPreview->setPixmap(fill);
    // An out-of-range row leaves a blank preview and disabled transport buttons; m_opened stays
    // false, so Ok writes nothing.
    if (m_row < 0 || m_row >= m_context.Files.Count()) {
        m_imgbtnPlay->setEnabled(false);
        m_imgbtnpause->setEnabled(false);
        return;
    }
    const app::TlvFilesRecord& record = m_context.Files.Record(m_row);
    m_cmbZoom->setCurrentIndex(app::ZoomIndex(record.ZoomMode));
    if (!OpenFile()) {
        m_imgbtnPlay->setEnabled(false);
        m_imgbtnpause->setEnabled(false);
        return;
    }
    m_opened = true;
    m_paused = false;
    m_stopped = false;
    m_imgbtnPlay->setEnabled(false);
    m_imgbtnpause->setEnabled(true);
    media::TMediaProbe& probe = m_player->Probe();
    m_hasVideo = probe.VideoStreamCount() > 0;
    // A file without video shows zero margins and a hidden, disabled tracker.
    if (!m_hasVideo) {
        m_tracker->hide();
        m_tracker->setEnabled(false);
        ShowMargins({});
        m_last = {};
    } else {
        media::TVideoStreamInfo video;
        probe.GetVideoStreamInfo(-1, video);
        const app::TPictureShape shape =
            app::ShapeOfPicture(video.Width, video.Height, video.SampleAspectNum,
                                video.SampleAspectDen, video.Rotation);
        // The upright size is kept for converting margins to source pixels at Ok; the shown size
        // places the picture in the preview.
        m_videoWidth = shape.UprightWidth;
        m_videoHeight = shape.UprightHeight;
        m_shownWidth = shape.ShownWidth;
        m_shownHeight = shape.ShownHeight;
        FitPicture();
        const app::TCropMargins views{record.CropTopView, record.CropBottomView,
                                      record.CropLeftView, record.CropRightView};
        ShowMargins(views);
        // m_last must hold the record's margins before PlaceTracker derives the rectangle from
        // them.
        m_last = views;
        PlaceTracker();
        m_tracker->setEnabled(true);
        m_tracker->show();
        for (QSpinBox* spin : {m_spedUp, m_spedDown, m_spedLeft, m_spedRight})
            spin->setEnabled(true);
    }
    m_lblSourceName->setText(QString::fromStdString(app::ShortPathText(record.SourceFile, 50, 44)));
    // The label shows a shortened path; the tooltip keeps the full one.
    m_lblSourceName->setToolTip(QString::fromStdString(record.SourceFile));
    media::TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    // PlayerFileOpen also writes this label, in ClockText form.
    m_lblLength->setText(QString::fromStdString(app::SecondsText(file.Duration)));
    // The player plays on; the window needs its probe no more.
    probe.CloseFile();
    // The frame timer starts only after a successful open.
    m_timer->start();
}

void TfrmCrop::FitPicture() {
    const media::TBitmap& frame = m_player->CurrentFrame();
    QImage picture = ImageFromBitmap24(frame);
    // The shape the picture is shown with places it (the decoded picture has the stored
    // pixels, which need not be square); without one, the decoded size.
    const bool shaped = m_shownWidth > 0 && m_shownHeight > 0;
    // A picture with a shown shape is fitted by that shape rather than by its stored pixels; for
    // example, a 720×576 frame with a shown shape of 1024×576 is fitted as 1024×576. With neither
    // a shape nor a frame, the zero shown size is used.
    const int w = shaped || picture.isNull() ? m_shownWidth : picture.width();
    const int h = shaped || picture.isNull() ? m_shownHeight : picture.height();
    m_picture = app::FitCropPicture(w, h, kPreviewWidth, kPreviewHeight);
    if (!picture.isNull())
        DrawFrame(picture);
}

void TfrmCrop::PlaceTracker() {
    // Converts the margins into a rectangle in preview coordinates inside m_picture.
    const app::TCropRect t = app::TrackerFromMargins(m_picture, m_last);
    m_tracker->setGeometry(t.Left, t.Top, t.Width, t.Height);
}

void TfrmCrop::ShowMargins(const app::TCropMargins& margins) {
    // The old flag is saved and restored: the setValue calls then reach SpinChanged and return
    // early, and a caller that had already set the flag keeps it set.
    const bool moving = m_trackerMoving;
    m_trackerMoving = true;
    m_spedUp->setValue(margins.Up);
    m_spedDown->setValue(margins.Down);
    m_spedLeft->setValue(margins.Left);
    m_spedRight->setValue(margins.Right);
    m_trackerMoving = moving;
}

void TfrmCrop::RectTrackerMouseDown() {
    // The press position is the anchor KeepTrackerOnPicture uses while the tracker is dragged.
    m_pressLeft = m_tracker->x();
    m_pressTop = m_tracker->y();
}

void TfrmCrop::RectTrackerMouseMove() {
    m_trackerMoving = true;
    const QRect g = m_tracker->geometry();
    // Keeps the dragged rectangle on the picture, then derives the margins from the kept
    // rectangle.
    const app::TCropRect kept = app::KeepTrackerOnPicture(
        m_picture, {g.x(), g.y(), g.width(), g.height()}, m_pressLeft, m_pressTop);
    m_tracker->setGeometry(kept.Left, kept.Top, kept.Width, kept.Height);
    const app::TCropMargins margins = app::MarginsFromTracker(m_picture, kept);
    ShowMargins(margins);
    m_last = margins;
    m_trackerMoving = false;
}

void TfrmCrop::SpinChanged(app::TCropSide side, QSpinBox* spin, int value) {
    // Ignores the echoes of values set by ShowMargins or by the clamping below.
    if (m_trackerMoving)
        return;
    const QRect g = m_tracker->geometry();
    app::TCropRect t{g.x(), g.y(), g.width(), g.height()};
    // ApplySpinChange moves t and m_last and may accept less than was asked for; the spin box is
    // then set back to the accepted value under the guard, so it shows what the tracker shows.
    const int accepted = app::ApplySpinChange(m_picture, side, value, m_last, t);
    if (accepted != value) {
        m_trackerMoving = true;
        spin->setValue(accepted);
        m_trackerMoving = false;
    }
    m_tracker->setGeometry(t.Left, t.Top, t.Width, t.Height);
    // The anchor moves with the tracker, so a drag that follows starts from its new place.
    m_pressLeft = t.Left;
    m_pressTop = t.Top;
}

void TfrmCrop::btnResetClick() {
    m_last = {};
    ShowMargins({});
    // Without video there is no tracker to place.
    if (m_hasVideo)
        PlaceTracker();
}

void TfrmCrop::TimerTimer() {
    QImage frame;
    {
        std::lock_guard guard(m_frameLock);
        // With no new frame, the tick ends without repainting. The lock's scope ends before
        // drawing, so painting never blocks the decode thread.
        if (!m_frameNew)
            return;
        m_frameNew = false;
        frame = std::move(m_frame);
        // Leaves the moved-from image in a defined empty state.
        m_frame = QImage();
    }
    DrawFrame(frame);
}

void TfrmCrop::DrawFrame(const QImage& frame) {
    QPixmap canvas(kPreviewWidth, kPreviewHeight);
    canvas.fill(kPreviewFill);
    const bool shaped = m_shownWidth > 0 && m_shownHeight > 0;
    // Uses the same fit as FitPicture, so the drawn frame lines up with the rectangle the tracker
    // is measured against.
    const app::TCropRect r =
        app::FitCropPicture(shaped ? m_shownWidth : frame.width(),
                            shaped ? m_shownHeight : frame.height(), kPreviewWidth, kPreviewHeight);
    // An empty fit leaves only the fill colour.
    if (!r.Empty()) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(r.Left, r.Top, r.Width, r.Height), frame);
    }
    m_imgPreview->setPixmap(canvas);
    m_shownFrame = frame;
    ++m_picturesDrawn;
}

void TfrmCrop::PlayerFileOpen(std::int64_t duration) {
    m_duration = duration;
    m_lblLength->setText(QString::fromStdString(app::ClockText(duration)));
    m_lblPTS->setText(QStringLiteral("0.0"));
    // m_barSetting keeps BarChanged from seeking while StartFile changes the bar.
    m_barSetting = true;
    m_trcPreview->StartFile(duration > 0);
    m_barSetting = false;
}

void TfrmCrop::PlayerPosition(std::int64_t position) {
    m_lblPTS->setText(QString::fromStdString(app::ClockText(position)));
}

void TfrmCrop::PlayerState(media::TPlayState state) {
    if (state == media::psPause) {
        m_paused = true;
        m_stopped = false;
        m_imgbtnPlay->setEnabled(true);
        m_imgbtnpause->setEnabled(false);
    } else if (state == media::psEnd) {
        m_imgbtnPlay->setEnabled(true);
        m_imgbtnpause->setEnabled(false);
        m_stopped = true;
        // At the end, the file is rewound to the start and paused.
        m_player->Seek(0, false, 0);
        m_player->Pause();
    }
}

void TfrmCrop::BarChanged(int position) {
    // A drag seeks once, when the button is released.
    if (m_barSetting || m_trcPreview->LeftButtonDown())
        return;
    std::int64_t target = 0;
    // SeekTarget maps the bar position onto the duration; a target of 0 does not seek.
    if (app::SeekTarget(position, m_trcPreview->maximum(), m_duration, target) && target > 0)
        m_player->Seek(0, false, target);
}

void TfrmCrop::imgbtnPlayClick() {
    // From paused, Play resumes. From stopped and not paused, it reopens the file and closes its
    // probe, as FormShow does.
    if (m_paused) {
        m_player->Resume();
        m_paused = false;
        m_stopped = false;
        m_imgbtnPlay->setEnabled(false);
        m_imgbtnpause->setEnabled(true);
    } else if (m_stopped) {
        if (m_row >= 0 && m_row < m_context.Files.Count() && OpenFile()) {
            m_player->Probe().CloseFile();
            m_paused = false;
            m_stopped = false;
            m_imgbtnPlay->setEnabled(false);
            m_imgbtnpause->setEnabled(true);
        } else {
            m_imgbtnPlay->setEnabled(false);
            m_imgbtnpause->setEnabled(false);
        }
    }
}

void TfrmCrop::imgbtnpauseClick() {
    // The flag is set before Pause so the hook drops frames at once.
    m_paused = true;
    m_stopped = false;
    m_player->Pause();
    m_imgbtnPlay->setEnabled(true);
    m_imgbtnpause->setEnabled(false);
}

void TfrmCrop::btnOkClick() {
    // A file that never opened leaves its record as it was.
    if (m_opened && m_row >= 0 && m_row < m_context.Files.Count()) {
        app::TlvFilesRecord& record = m_context.Files.Record(m_row);
        const app::TCropMargins views = Margins();
        // Converts the margins measured on the preview picture into the video's upright pixel
        // size.
        const app::TCropSource source = app::CropToSource(views, m_videoWidth, m_videoHeight,
                                                          m_picture.Width, m_picture.Height);
        app::ApplyCrop(record, views, source);
        record.ZoomMode = app::ZoomModeFromIndex(m_cmbZoom->currentIndex(), record.ZoomMode);
    }
    accept();
}

void TfrmCrop::btnCancelClick() {
    reject();
}

void TfrmCrop::StopPlayer() {
    // The timer stops first so no frame is painted during teardown. The pending frame is then
    // cleared under the lock so a later tick finds nothing stale.
    m_timer->stop();
    m_stopped = true;
    StopAndDetachPlayer(*m_binding);
    std::lock_guard guard(m_frameLock);
    m_frame = QImage();
    m_frameNew = false;
}

void TfrmCrop::done(int result) {
    // Accept and reject both end here, so every close stops the player.
    StopPlayer();
    QDialog::done(result);
}

} // namespace vantiq::ui
