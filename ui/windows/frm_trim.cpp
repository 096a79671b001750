/*
 * Runs the reusable modal trim dialog for one row of the file list. On every show it resets
 * itself, opens the row's file in its own media player and lets the user take the start and end
 * from the play position. Player events arrive through the binding as PlayerFileOpen,
 * PlayerPosition and PlayerState. The seek bar's press and release drive m_dragging, so position
 * updates don't move the thumb against a drag. Ok writes the range into the row's record and its
 * trimmed-length cell, and every close passes through done, which stops the player first.
 */
#include "ui/windows/frm_trim.h"
#include "platform/text.h"

#include "app/file_list.h"
#include "app/preview_values.h"
#include "app/trim_edit.h"
#include "media/player/player.h"
#include "ui/bridge/player_binding.h"
#include "ui/bridge/player_events.h"
#include "ui/widgets/player_panel.h"
#include "ui/widgets/seek_bar.h"
#include "ui/windows/window_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantiq::ui {

namespace {

constexpr int kFormWidth = 598;
constexpr int kFormHeight = 460;
constexpr int kPanelWidth = 564;
constexpr int kPanelHeight = 275;
// How long after a seek the bar stops ignoring positions.
constexpr int kDragHoldMs = 300;

// Formats a time in microseconds as text using platform::DurationText.
QString TimeText(std::int64_t microseconds) {
    return QString::fromStdString(platform::DurationText(microseconds));
}

} // namespace

TfrmTrim::TfrmTrim(TUiContext& context, QWidget* parent) : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("frmTrim"));
    setWindowTitle(QStringLiteral("Trim"));
    setAccessibleName(QStringLiteral("Trim"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);

    m_imgPreview = new TPlayerPanel(Qt::black, this);
    m_imgPreview->setObjectName(QStringLiteral("imgPreview"));
    m_imgPreview->setAccessibleName(QStringLiteral("Preview"));
    m_imgPreview->setFixedSize(kPanelWidth, kPanelHeight);
    layout->addWidget(m_imgPreview, 0, Qt::AlignHCenter);

    m_trcPreview = new TSeekBar(this);
    m_trcPreview->setObjectName(QStringLiteral("trcPreview"));
    m_trcPreview->setAccessibleName(QStringLiteral("Position"));
    m_trcPreview->setFixedWidth(kPanelWidth);
    m_trcPreview->SetThumbLength(25);
    m_trcPreview->setMaximum(0);
    // While the left button is held down, PlayerPosition stops moving the thumb.
    connect(m_trcPreview, &TSeekBar::LeftPressed, this, [this] { m_dragging = true; });
    connect(m_trcPreview, &TSeekBar::LeftReleased, this, &TfrmTrim::SeekReleased);
    // Dragging is cleared only kDragHoldMs after the button comes up. The QPointer keeps the
    // delayed call from touching a dialog that was deleted in the meantime.
    connect(m_trcPreview, &TSeekBar::LeftUp, this, [this] {
        QPointer<TfrmTrim> self(this);
        QTimer::singleShot(kDragHoldMs, this, [self] {
            if (self)
                self->m_dragging = false;
        });
    });
    layout->addWidget(m_trcPreview, 0, Qt::AlignHCenter);

    auto* labels = new QHBoxLayout();
    m_lblPTS = new QLabel(QStringLiteral("Play Time"), this);
    m_lblPTS->setObjectName(QStringLiteral("lblPTS"));
    m_lblPTS->setAccessibleName(QStringLiteral("Play Time"));
    m_lblLength = new QLabel(QStringLiteral("Length"), this);
    m_lblLength->setObjectName(QStringLiteral("lblLength"));
    m_lblLength->setAccessibleName(QStringLiteral("Length"));
    m_lblLength->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels->addWidget(m_lblPTS);
    labels->addStretch(1);
    labels->addWidget(m_lblLength);
    layout->addLayout(labels);

    auto* transport = new QHBoxLayout();
    transport->setSpacing(2);
    QStyle* s = style();
    m_imgbtnPlay = PictureButton(this, "imgbtnPlay", QStringLiteral("play"),
                                 s->standardIcon(QStyle::SP_MediaPlay));
    m_imgbtnpause = PictureButton(this, "imgbtnpause", QStringLiteral("pause"),
                                  s->standardIcon(QStyle::SP_MediaPause));
    m_imgbtnPlayTrim = PictureButton(this, "imgbtnPlayTrim", QStringLiteral("play"),
                                     s->standardIcon(QStyle::SP_MediaSeekForward));
    // Two buttons hinted "play": the accessible name tells them apart.
    m_imgbtnPlayTrim->setAccessibleName(QStringLiteral("play trimmed part"));
    connect(m_imgbtnPlay, &QToolButton::clicked, this, &TfrmTrim::imgbtnPlayClick);
    connect(m_imgbtnpause, &QToolButton::clicked, this, &TfrmTrim::imgbtnpauseClick);
    connect(m_imgbtnPlayTrim, &QToolButton::clicked, this, &TfrmTrim::imgbtnPlayTrimClick);
    transport->addWidget(m_imgbtnPlay);
    transport->addWidget(m_imgbtnpause);
    transport->addWidget(m_imgbtnPlayTrim);
    transport->addStretch(1);
    layout->addLayout(transport);

    auto* range = new QHBoxLayout();
    m_edtStart = new QLineEdit(QStringLiteral("0"), this);
    m_edtStart->setObjectName(QStringLiteral("edtStart"));
    m_edtStart->setAccessibleName(QStringLiteral("Start"));
    m_edtStart->setReadOnly(true);
    m_edtTrimLength = new QLineEdit(QStringLiteral("0"), this);
    m_edtTrimLength->setObjectName(QStringLiteral("edtTrimLength"));
    m_edtTrimLength->setAccessibleName(QStringLiteral("End"));
    m_edtTrimLength->setReadOnly(true);
    m_btnSetStart = NamedButton(this, "btnSetStart", QStringLiteral("<- &Set Start"));
    m_btnSetEnd = NamedButton(this, "btnSetEnd", QStringLiteral("Set &End ->"));
    m_btnDefault = NamedButton(this, "btnDefault", QStringLiteral("&Reset"));
    connect(m_btnSetStart, &QPushButton::clicked, this, &TfrmTrim::btnSetStartClick);
    connect(m_btnSetEnd, &QPushButton::clicked, this, &TfrmTrim::btnSetEndClick);
    connect(m_btnDefault, &QPushButton::clicked, this, &TfrmTrim::btnDefaultClick);
    range->addWidget(m_edtStart, 1);
    range->addWidget(m_btnSetStart);
    range->addSpacing(12);
    range->addWidget(m_btnSetEnd);
    range->addWidget(m_edtTrimLength, 1);
    range->addSpacing(12);
    range->addWidget(m_btnDefault);
    layout->addLayout(range);
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout();
    m_btnOk = NamedButton(this, "btnOk", QStringLiteral("Ok"));
    m_btnCancel = NamedButton(this, "btnCancel", QStringLiteral("Cancel"));
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &TfrmTrim::btnOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &TfrmTrim::btnCancelClick);
    bottom->addStretch(1);
    bottom->addWidget(m_btnOk);
    bottom->addWidget(m_btnCancel);
    layout->addLayout(bottom);

    // The player is created last because its event handlers use widgets that must already exist.
    m_player = std::make_unique<media::TMediaPlayer>();
    TPlayerEvents events;
    events.StoppedByOther = [this] {
        m_imgbtnPlay->setEnabled(false);
        m_imgbtnpause->setEnabled(false);
    };
    // Makes the player draw at the preview panel's size. The source width and height, and the
    // third int, are ignored.
    events.FileOpen = [this](std::int64_t duration, int, int, int& sw, int& sh) {
        PlayerFileOpen(duration, sw, sh);
    };
    events.Position = [this](std::int64_t position) { PlayerPosition(position); };
    events.State = [this](media::TPlayState state) { PlayerState(state); };
    m_binding = BindPlayer(*m_player, m_imgPreview, this, std::move(events));
    resize(kFormWidth, kFormHeight);
}

// Members are destroyed in reverse order, so m_binding goes before the m_player it is bound to.
TfrmTrim::~TfrmTrim() = default;

void TfrmTrim::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Runs on every show, so the reused dialog starts clean. Everything is reset before the row is
// checked, and a row out of range leaves the dialog empty with Play and Pause disabled.
void TfrmTrim::FormShow() {
    resize(kFormWidth, kFormHeight);
    m_lblPTS->clear();
    m_lblLength->clear();
    // Nothing of the previous file may reach this one's record.
    m_opened = false;
    m_start = m_end = m_duration = m_lastPosition = 0;
    m_dragging = false;
    m_edtStart->setText(QStringLiteral("0"));
    m_edtTrimLength->setText(QStringLiteral("0"));
    m_trcPreview->setMaximum(0);
    m_trcPreview->SetSelection(0, 0);
    m_imgbtnPlay->setEnabled(false);
    m_imgbtnpause->setEnabled(false);
    m_imgbtnPlayTrim->setEnabled(true);
    setWindowTitle(QStringLiteral("Trim"));
    if (m_row < 0 || m_row >= m_context.Files.Count())
        return;
    const std::string path = m_context.Files.Caption(m_row);
    // If either step fails, m_opened stays false and Ok later leaves the record as it was.
    if (!LoadPlayerLibraries(*m_player, path, m_context.Dialogs) ||
        !OpenPlayerFile(*m_binding, path, m_context.Dialogs))
        return;
    m_opened = true;
    setWindowTitle(QString::fromStdString(app::TrimCaption(path)));
    // The range is taken after opening, because PlayerFileOpen sets m_start and m_end back to 0.
    // It is computed from the record and from m_duration as it stands at this point.
    const app::TTrimRange range =
        app::TrimRangeFromRecord(m_context.Files.Record(m_row), m_duration);
    m_start = range.Start;
    m_end = range.End;
    m_imgbtnPlay->setEnabled(false);
    m_imgbtnpause->setEnabled(true);
    m_edtStart->setText(TimeText(m_start));
    m_edtTrimLength->setText(TimeText(m_end));
    const int max = m_trcPreview->maximum();
    m_trcPreview->SetSelection(app::BarPosition(m_start, max, m_duration),
                               app::BarPosition(m_end, max, m_duration));
}

// Sets the trim back to 0 and shows the duration. The out-parameters make the player draw at the
// panel's size.
void TfrmTrim::PlayerFileOpen(std::int64_t duration, int& screenWidth, int& screenHeight) {
    screenWidth = m_imgPreview->width();
    screenHeight = m_imgPreview->height();
    m_duration = duration;
    m_start = m_end = 0;
    m_edtStart->setText(QStringLiteral("0"));
    m_edtTrimLength->setText(QStringLiteral("0"));
    m_lblLength->setText(QStringLiteral("Duration:    ") + TimeText(duration));
    m_lblPTS->setText(QStringLiteral("0.0"));
    // m_dragging is forced true during StartFile so that no position arriving meanwhile moves the
    // thumb. It is then restored, so a drag already in progress carries on.
    const bool dragging = m_dragging;
    m_dragging = true;
    m_trcPreview->setEnabled(true);
    m_trcPreview->StartFile(duration > 0);
    m_dragging = dragging;
}

// Every position is stored for Set Start and Set End, but the thumb follows it only while no drag
// is active.
void TfrmTrim::PlayerPosition(std::int64_t position) {
    m_lastPosition = position;
    m_lblPTS->setText(QStringLiteral("Time:    ") + TimeText(position));
    if (!m_dragging)
        m_trcPreview->setValue(app::BarPosition(position, m_trcPreview->maximum(), m_duration));
}

// Only the end of play is handled. The player is rewound to 0 and paused, Play is enabled, and the
// bar is cleared and disabled until Play is pressed again.
void TfrmTrim::PlayerState(media::TPlayState state) {
    if (state != media::psEnd)
        return;
    m_trcPreview->setValue(0);
    m_player->Seek(media::kSeekAny, false, 0);
    m_player->Pause();
    m_imgbtnPlay->setEnabled(true);
    m_imgbtnpause->setEnabled(false);
    m_trcPreview->SetSelection(0, 0);
    m_trcPreview->setEnabled(false);
    m_lblPTS->setText(QStringLiteral("00:00:00"));
    m_lblLength->setText(QStringLiteral("00:00:00"));
}

// Seeks only when SeekTarget reports a target for the bar position where the button was released.
void TfrmTrim::SeekReleased(int position) {
    std::int64_t target = 0;
    if (app::SeekTarget(position, m_trcPreview->maximum(), m_duration, target))
        m_player->Seek(0, false, target);
}

// A position of 0 or less is ignored, whether nothing has played yet or play is at the very start.
// The selection start moves to the thumb and its end stays where it was.
void TfrmTrim::btnSetStartClick() {
    if (m_lastPosition <= 0)
        return;
    m_start = m_lastPosition;
    m_edtStart->setText(TimeText(m_start));
    m_trcPreview->SetSelection(m_trcPreview->value(), m_trcPreview->SelectionEnd());
}

// Follows the same rule as Set Start, but keeps the selection start and moves its end to the
// thumb.
void TfrmTrim::btnSetEndClick() {
    if (m_lastPosition <= 0)
        return;
    m_end = m_lastPosition;
    m_edtTrimLength->setText(TimeText(m_end));
    m_trcPreview->SetSelection(m_trcPreview->SelectionStart(), m_trcPreview->value());
}

// Selects the whole file: start 0, end equal to the duration, and the selection across the full
// bar.
void TfrmTrim::btnDefaultClick() {
    m_start = 0;
    m_end = m_duration;
    m_edtStart->setText(QStringLiteral("00:00:00"));
    m_edtTrimLength->setText(TimeText(m_duration));
    m_trcPreview->SetSelection(0, m_trcPreview->maximum());
}

void TfrmTrim::imgbtnPlayClick() {
    m_player->Resume();
    m_imgbtnPlay->setEnabled(false);
    m_imgbtnpause->setEnabled(true);
    // Re-enables the bar that reaching the end disabled.
    m_trcPreview->setEnabled(true);
}

void TfrmTrim::imgbtnpauseClick() {
    m_player->Pause();
    m_imgbtnpause->setEnabled(false);
    m_imgbtnPlay->setEnabled(true);
}

// Only disables its own button; FormShow enables it again on the next show.
void TfrmTrim::imgbtnPlayTrimClick() {
    m_imgbtnPlayTrim->setEnabled(false);
}

void TfrmTrim::btnOkClick() {
    // A file that never opened leaves its record as it was.
    if (m_opened && m_row >= 0 && m_row < m_context.Files.Count()) {
        app::TlvFilesRecord& record = m_context.Files.Record(m_row);
        // TrimOk combines start, end, duration and the record's LengthSec into the stored values
        // and the cell text.
        const app::TTrimStore store = app::TrimOk(m_start, m_end, m_duration, record.LengthSec);
        app::ApplyTrim(record, store);
        m_context.Files.SetCellText(m_row, app::colTrimmedLength, store.Cell);
    }
    accept();
}

void TfrmTrim::btnCancelClick() {
    reject();
}

// Every way of closing passes through here, so the player is stopped before the dialog goes away.
void TfrmTrim::done(int result) {
    m_binding->Stop();
    QDialog::done(result);
}

} // namespace vantiq::ui
