/*
 * Runs a batch conversion inside a modal dialog that shows its progress. RunBatchWithProgress
 * prepares a TBatchRun whose events go to a TViewRelay. It then reuses or creates the window,
 * points the relay at the window's view, and calls Execute, which blocks in exec(). The batch
 * itself starts from showEvent. ProgressChanged fills the labels, while PreviewChanged only raises
 * a flag, and Timer1 redraws the picture when that flag is set. Cancel, closing the window, Escape
 * and the main window's hidden Stop button all lead to btnCancelClick, which stops the batch and
 * leaves closing to RunOver. After Execute returns, any end-action errors are shown in message
 * boxes.
 */
#include "ui/windows/frm_progress.h"

#include "app/picture_fit.h"
#include "app/snapshot.h"
#include "app/still_image_writer.h"
#include "engine/av/main_thread.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantiq::ui {

namespace {

constexpr const char* kWindowTitle = "Progress";
constexpr const char* kSnapHint = "Save snapshot picture";
constexpr const char* kPreviewName = "Live picture";
constexpr const char* kProgressBarName = "File progress";

// The snapshot button's picture: a small camera.
QIcon CameraIcon() {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(90, 90, 90));
    QPainterPath body;
    body.addRoundedRect(QRectF(2.5, 7.5, 19, 13), 2.5, 2.5);
    body.addRect(QRectF(8, 4.5, 8, 3.5));
    p.drawPath(body.simplified());
    p.setBrush(QColor(200, 220, 240));
    p.drawEllipse(QPointF(12, 14), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 200, 60));
    p.drawRect(QRectF(17, 9.5, 2.5, 1.5));
    return QIcon(pixmap);
}

// A value label with the caption beside it: screen readers name it by its caption.
QLabel* AddValueRow(QGridLayout* grid, QWidget* owner, int row, const char* caption,
                    const char* name) {
    auto* title = new QLabel(QString::fromUtf8(caption), owner);
    title->setObjectName(QString::fromUtf8(name) + "Caption");
    auto* value = new QLabel(owner);
    value->setObjectName(name);
    value->setAccessibleName(QString::fromUtf8(caption));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long text is cut at the window's edge; it never widens the fixed-size window.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setBuddy(value);
    grid->addWidget(title, row, 0);
    grid->addWidget(value, row, 1);
    return value;
}

QPushButton* MakeButton(QWidget* owner, const char* caption, const char* name) {
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(name);
    button->setAccessibleName(QString::fromUtf8(caption));
    button->setAutoDefault(false);
    return button;
}

// The main window's hidden button of that name (not one of the progress window's own); a
// hidden one is made when parent has none.
QAbstractButton* MainButton(QWidget* parent, QWidget* progress, const char* name,
                            const char* caption) {
    if (!parent)
        return nullptr;
    for (auto* button : parent->findChildren<QAbstractButton*>(QString::fromUtf8(name)))
        if (!progress->isAncestorOf(button))
            return button;
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    button->setAccessibleName(QString::fromUtf8(caption));
    button->setEnabled(false);
    button->hide();
    return button;
}

// Hands the batch's events to the window once it exists (the batch is made before it).
class TViewRelay : public app::IBatchView {
public:
    app::IBatchView* Target = nullptr;
    void ProgressChanged(const app::TProgressTexts& texts) override {
        if (Target)
            Target->ProgressChanged(texts);
    }
    void PreviewChanged(const engine::TBitmap24& bitmap) override {
        if (Target)
            Target->PreviewChanged(bitmap);
    }
    void JobEnded(const app::TJobResult& result) override {
        if (Target)
            Target->JobEnded(result);
    }
    void RunOver() override {
        if (Target)
            Target->RunOver();
    }
};

} // namespace

// m_shown is a fixed-size RGB888 image filled with the background. It is the small picture shown
// in imgPreview and also the small image saved by the snapshot button.
TfrmProgress::TfrmProgress(TUiContext& context, QWidget* parent)
    : QDialog(parent), m_context(context),
      m_shown(kPreviewWidth, kPreviewHeight, QImage::Format_RGB888) {
    setObjectName("frmProgress");
    setWindowTitle(kWindowTitle);
    setModal(true);
    // The main window's skin (palette and font) passes to this window.
    setAttribute(Qt::WA_WindowPropagation);
    m_shown.fill(app::kPreviewBackground);
    BuildControls();
    setFixedSize(420, 460);
}

// Removes any connections AttachHiddenButtons left to the main window's buttons, since this window
// does not own those buttons.
TfrmProgress::~TfrmProgress() {
    DetachHiddenButtons();
}

void TfrmProgress::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    imgPreview = new QLabel(this);
    imgPreview->setObjectName("imgPreview");
    imgPreview->setAccessibleName(kPreviewName);
    imgPreview->setFixedSize(kPreviewWidth, kPreviewHeight);
    imgPreview->setPixmap(QPixmap::fromImage(m_shown));
    layout->addWidget(imgPreview, 0, Qt::AlignHCenter);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);
    lblTime = AddValueRow(grid, this, 0, "Current Time:", "lblTime");
    lblLength = AddValueRow(grid, this, 1, "Length:", "lblLength");
    lblSize = AddValueRow(grid, this, 2, "File Size:", "lblSize");
    lblProgress = AddValueRow(grid, this, 3, "Progress:", "lblProgress");
    lblRemaining = AddValueRow(grid, this, 4, "Time Remaining:", "lblRemaining");
    lblOverall = AddValueRow(grid, this, 5, "All Files:", "lblOverall");
    // The file's row gets the whole width: its text may be 50 characters long.
    auto* fileRow = new QGridLayout;
    fileRow->setHorizontalSpacing(8);
    fileRow->setColumnStretch(1, 1);
    lblOutput = AddValueRow(fileRow, this, 0, "File:", "lblOutput");
    layout->addLayout(grid);
    layout->addLayout(fileRow);

    progbarFile = new QProgressBar(this);
    progbarFile->setObjectName("progbarFile");
    progbarFile->setAccessibleName(kProgressBarName);
    progbarFile->setRange(0, 100);
    progbarFile->setTextVisible(true);
    layout->addWidget(progbarFile);

    ckShutDown = new QCheckBox("Shut down computer after conversion", this);
    ckShutDown->setObjectName("ckShutDown");
    ckShutDown->setAccessibleName(ckShutDown->text());
    ckOpen = new QCheckBox("Open the output folder after conversion", this);
    ckOpen->setObjectName("ckOpen");
    ckOpen->setAccessibleName(ckOpen->text());
    layout->addWidget(ckShutDown);
    layout->addWidget(ckOpen);
    layout->addStretch(1);

    // In the order of the keyboard's Tab: snapshot, Pause, Resume, Cancel.
    auto* buttons = new QHBoxLayout;
    imgbtnSnap = new QToolButton(this);
    imgbtnSnap->setObjectName("imgbtnSnap");
    imgbtnSnap->setIcon(CameraIcon());
    imgbtnSnap->setIconSize(QSize(24, 24));
    imgbtnSnap->setToolTip(kSnapHint);
    imgbtnSnap->setAccessibleName(kSnapHint);
    imgbtnSnap->setAutoRaise(true);
    buttons->addWidget(imgbtnSnap);
    buttons->addStretch(1);
    btnPause = MakeButton(this, "Pause", "btnPause");
    btnResume = MakeButton(this, "Resume", "btnResume");
    btnCancel = MakeButton(this, "Cancel", "btnCancel");
    buttons->addWidget(btnPause);
    buttons->addWidget(btnResume);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // The timer is only created here. showEvent starts it, and Cancel and RunOver stop it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kTimerInterval);

    connect(btnPause, &QPushButton::clicked, this, &TfrmProgress::btnPauseClick);
    connect(btnResume, &QPushButton::clicked, this, &TfrmProgress::btnResumeClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);
    connect(imgbtnSnap, &QToolButton::clicked, this, &TfrmProgress::imgbtnSnapClick);
    connect(Timer1, &QTimer::timeout, this, &TfrmProgress::Timer1Timer);
    // These handlers forward user changes to a batch while one is attached. At other times m_batch
    // is null and the change is only kept by the checkbox.
    connect(ckOpen, &QCheckBox::toggled, this, [this](bool on) {
        if (m_batch)
            m_batch->SetOpenFolderAtEnd(on);
    });
    connect(ckShutDown, &QCheckBox::toggled, this, [this](bool on) {
        if (m_batch)
            m_batch->SetShutDownAtEnd(on);
    });
}

// m_runPending makes the next showEvent start the run. exec() returns once RunOver has called
// done(). If it returned earlier while the batch is still running, the batch is stopped and the
// main thread keeps serving events for up to 30 seconds so RunOver can arrive. Setting m_batch to
// null afterwards turns late clicks and toggles into no-ops.
void TfrmProgress::Execute(app::TBatchRun& batch) {
    m_batch = &batch;
    m_runPending = true;
    m_cancelling = false;
    m_runOver = false;
    m_pictureChanged = false;
    AttachHiddenButtons();
    exec();
    // Closed: by the run-over event, or (a window closed from outside) before it.
    Timer1->stop();
    if (!m_runOver && batch.Running()) {
        m_cancelling = true;
        batch.Stop();
        engine::WaitServingMainThread([this] { return m_runOver; }, std::chrono::seconds(30));
    }
    DetachHiddenButtons();
    m_batch = nullptr;
}

void TfrmProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show after Execute starts a run. A later show, such as after the window was
    // minimised, finds m_runPending cleared.
    if (!m_runPending || !m_batch)
        return;
    m_runPending = false;
    for (QLabel* label :
         {lblTime, lblLength, lblSize, lblProgress, lblOutput, lblRemaining, lblOverall})
        label->clear();
    // setChecked emits toggled only when the state actually changes. That is why both end-of-run
    // choices are passed to the batch again explicitly before Run.
    ckOpen->setChecked(true);
    SetPausedState(false);
    btnCancel->setEnabled(true);
    imgbtnSnap->setEnabled(false); // until the first picture
    m_shown.fill(app::kPreviewBackground);
    imgPreview->setPixmap(QPixmap::fromImage(m_shown));
    Timer1->start();
    progbarFile->setValue(0);
    m_batch->SetOpenFolderAtEnd(ckOpen->isChecked());
    m_batch->SetShutDownAtEnd(ckShutDown->isChecked());
    if (m_mainStop)
        m_mainStop->setEnabled(true);
    // Run is called last, after the labels, buttons, timer and end-of-run choices are ready for
    // the first events.
    m_batch->Run();
}

// The main window's Stop, Pause and Resume buttons are connected to this window's handlers for the
// length of one run. The connections are collected so DetachHiddenButtons can remove exactly
// these.
void TfrmProgress::AttachHiddenButtons() {
    QWidget* owner = parentWidget();
    m_mainStop = MainButton(owner, this, "btnStop", "Stop");
    m_mainPause = MainButton(owner, this, "btnPause", "Pause");
    m_mainResume = MainButton(owner, this, "btnResume", "Resume");
    if (m_mainStop)
        m_mainConnections << connect(m_mainStop, &QAbstractButton::clicked, this,
                                     &TfrmProgress::btnStopClick);
    if (m_mainPause)
        m_mainConnections << connect(m_mainPause, &QAbstractButton::clicked, this,
                                     &TfrmProgress::btnPauseClick);
    if (m_mainResume)
        m_mainConnections << connect(m_mainResume, &QAbstractButton::clicked, this,
                                     &TfrmProgress::btnResumeClick);
}

void TfrmProgress::DetachHiddenButtons() {
    for (const auto& c : m_mainConnections)
        disconnect(c);
    m_mainConnections.clear();
}

// Keeps the main window's Pause and Resume buttons in step with the dialog's own. For example,
// true enables only the Resume buttons.
void TfrmProgress::SetPausedState(bool paused) {
    btnPause->setEnabled(!paused);
    btnResume->setEnabled(paused);
    if (m_mainPause)
        m_mainPause->setEnabled(!paused);
    if (m_mainResume)
        m_mainResume->setEnabled(paused);
}

// Pause and Resume are ignored without a batch, during cancelling and after the run is over.
void TfrmProgress::btnPauseClick() {
    if (!m_batch || m_cancelling || m_runOver)
        return;
    m_batch->Pause();
    SetPausedState(true);
}

void TfrmProgress::btnResumeClick() {
    if (!m_batch || m_cancelling || m_runOver)
        return;
    m_batch->Resume();
    SetPausedState(false);
}

void TfrmProgress::btnCancelClick() {
    // A second Cancel, or a close that arrives while the first one waits, does nothing more.
    if (!m_batch || m_cancelling || m_runOver)
        return;
    m_cancelling = true;
    btnCancel->setEnabled(false);
    btnPause->setEnabled(false);
    btnResume->setEnabled(false);
    m_batch->Stop(); // the running job stops; none starts after it
    Timer1->stop();
    // The window closes at the run-over event (it may have come during the wait).
}

// The main window's buttons are turned off first, so that none of them stays enabled while the
// cancel waits for the run-over event.
void TfrmProgress::btnStopClick() {
    if (!m_batch || m_cancelling || m_runOver)
        return;
    for (QAbstractButton* b : {m_mainStop.data(), m_mainPause.data(), m_mainResume.data()})
        if (b)
            b->setEnabled(false);
    btnCancelClick();
}

// Once the run is over, or when no batch is attached, the window closes normally.
void TfrmProgress::closeEvent(QCloseEvent* event) {
    if (m_runOver || !m_batch) {
        QDialog::closeEvent(event);
        return;
    }
    // Closing during the run is Cancel; the window goes at the run-over event.
    event->ignore();
    btnCancelClick();
}

// Escape reaches QDialog::reject, so during a run it works the same as Cancel.
void TfrmProgress::reject() {
    if (m_runOver || !m_batch)
        QDialog::reject();
    else
        btnCancelClick();
}

// The batch's latest frame is painted to fit onto m_shown over the background colour. Clearing the
// flag lets the timer skip ticks that bring no new frame.
void TfrmProgress::ShowPicture() {
    if (!m_batch || m_batch->PreviewBitmap().Empty())
        return;
    app::PaintFitted(m_shown, app::ImageFromBitmap(m_batch->PreviewBitmap()),
                     app::kPreviewBackground);
    imgPreview->setPixmap(QPixmap::fromImage(m_shown));
    m_pictureChanged = false;
}

// However many PreviewChanged events arrive, the picture is redrawn at most once per timer
// interval.
void TfrmProgress::Timer1Timer() {
    if (m_pictureChanged)
        ShowPicture();
}

void TfrmProgress::imgbtnSnapClick() {
    if (!m_batch || m_batch->PreviewBitmap().Empty())
        return;
    ShowPicture(); // the small picture shows the same frame as the full one
    // The full frame and the small fitted picture are passed to SaveSnapshots together.
    app::SaveSnapshots(m_context.Settings, m_context.Dialogs,
                       app::ImageFromBitmap(m_batch->PreviewBitmap()), m_shown);
}

void TfrmProgress::ProgressChanged(const app::TProgressTexts& texts) {
    progbarFile->setValue(texts.Percent);
    lblTime->setText(QString::fromStdString(texts.Time));
    lblLength->setText(QString::fromStdString(texts.Length));
    lblSize->setText(QString::fromStdString(texts.Size));
    lblProgress->setText(QString::fromStdString(texts.Progress));
    lblOutput->setText(QString::fromStdString(texts.Output));
    lblRemaining->setText(QString::fromStdString(texts.Remaining));
    // Overall is an integer, so for example 42 is shown as "42%".
    lblOverall->setText(QString::number(texts.Overall) + "%");
}

void TfrmProgress::PreviewChanged(const engine::TBitmap24&) {
    // The batch keeps the picture; the timer draws it.
    m_pictureChanged = true;
    imgbtnSnap->setEnabled(true);
}

void TfrmProgress::JobEnded(const app::TJobResult&) {}

// m_runOver is set before done(). That way Execute skips its stop-and-wait step, and the guarded
// handlers ignore any clicks that are still queued.
void TfrmProgress::RunOver() {
    m_runOver = true;
    Timer1->stop();
    for (QAbstractButton* b : {m_mainStop.data(), m_mainPause.data(), m_mainResume.data()})
        if (b)
            b->setEnabled(false);
    done(QDialog::Accepted);
}

// Returns false when Prepare fails, and in that case no window is shown. Otherwise it returns true
// once the run and its end actions have finished.
bool RunBatchWithProgress(TUiContext& context, QWidget* parent) {
    TViewRelay relay;
    // The format the main window shows, even when the settings file could not be written.
    const int formatCode = context.CurrentFormatCode ? context.CurrentFormatCode() : -1;
    app::TBatchRun batch({context.Engine, context.Files, context.Settings, context.Catalogue,
                          context.Dialogs, formatCode},
                         &relay);
    if (!batch.Prepare())
        return false;
    TfrmProgress* window = nullptr;
    // A window made with a parent is kept by that parent, and because the constructor names it
    // "frmProgress", this lookup finds it on later runs.
    if (parent)
        window = parent->findChild<TfrmProgress*>("frmProgress", Qt::FindDirectChildrenOnly);
    std::unique_ptr<TfrmProgress> owned; // without a parent, the window lives for this run
    if (!window) {
        if (parent) {
            window = new TfrmProgress(context, parent);
        } else {
            owned = std::make_unique<TfrmProgress>(context, nullptr);
            window = owned.get();
        }
    }
    // The relay reaches the window only while Execute runs. Clearing it afterwards means events
    // that arrive after the dialog has closed go nowhere.
    relay.Target = &window->View();
    window->Execute(batch);
    relay.Target = nullptr;
    // End actions are waited for before their errors are read. Each error is then shown in its own
    // warning box.
    batch.WaitEndActions();
    for (const std::string& error : batch.EndActionErrors())
        context.Dialogs.MessageBox(error, app::kWarningTitle, app::TMsgButtons::Ok,
                                   app::TMsgIcon::Warning);
    return true;
}

} // namespace vantiq::ui
