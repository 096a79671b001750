// The progress window of a batch run (TfrmProgress): the current file, its progress, the time
// left, a live picture of the converted frames; Pause, Resume, Cancel, a snapshot of the
// picture, and the two end actions to choose. Modal; its show starts the run and it closes
// when the run is over.
//
// Threads: GUI thread only. The batch's events reach it through IBatchView on the GUI thread.
// Cancel (and a close) waits for the running job to stop while serving hand-overs and painting
// but no user input; a close that arrives meanwhile does nothing more.
#pragma once

#include "app/batch_run.h"
#include "ui/bridge/ui_context.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace vantiq::ui {

// Start: prepares the batch of the checked rows (false when there is nothing to run: no
// checked row, or no row could become a job), shows the progress window modally over parent,
// runs the batch and returns when the run is over and the window closed. The end actions'
// failures are shown afterwards, one warning each. The window is made on first use and kept
// as a child of parent (the state of "Shut down computer after conversion" with it).
//
// The hidden main-window buttons btnStop "Stop", btnPause "Pause" and btnResume "Resume" are
// parent's buttons of those object names (made hidden when parent has none): they stay in step
// with the window and act on the running batch.
bool RunBatchWithProgress(TUiContext& context, QWidget* parent);

class TfrmProgress : public QDialog, private app::IBatchView {
    Q_OBJECT
public:
    static constexpr int kPreviewWidth = 372;
    static constexpr int kPreviewHeight = 210;
    static constexpr int kTimerInterval = 100; // milliseconds

    TfrmProgress(TUiContext& context, QWidget* parent);
    ~TfrmProgress() override;

    // Runs the prepared batch: shows the window modally (its show starts the run) and returns
    // when the run is over and the window closed. The batch's view must be View().
    void Execute(app::TBatchRun& batch);
    app::IBatchView& View() { return *this; }

    // The live picture as the window shows it (kPreviewWidth x kPreviewHeight).
    const QImage& ShownPicture() const { return m_shown; }
    bool RunOverSeen() const { return m_runOver; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildControls();
    void AttachHiddenButtons();
    void DetachHiddenButtons();
    void SetPausedState(bool paused);
    void btnPauseClick();
    void btnResumeClick();
    void btnCancelClick();
    void btnStopClick(); // the main window's hidden Stop
    void imgbtnSnapClick();
    void Timer1Timer();
    void ShowPicture();

    // IBatchView (GUI thread)
    void ProgressChanged(const app::TProgressTexts& texts) override;
    void PreviewChanged(const engine::TBitmap24& bitmap) override;
    void JobEnded(const app::TJobResult& result) override;
    void RunOver() override;

    TUiContext& m_context;
    app::TBatchRun* m_batch = nullptr; // during Execute only
    bool m_runPending = false;         // Execute's show has yet to start the run
    bool m_cancelling = false;         // inside Cancel, or Cancel done
    bool m_runOver = false;
    bool m_pictureChanged = false; // a new preview since the timer last drew
    QImage m_shown;                // what imgPreview shows

    QLabel* imgPreview = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblLength = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* lblProgress = nullptr;
    QLabel* lblOutput = nullptr;
    QLabel* lblRemaining = nullptr;
    QLabel* lblOverall = nullptr; // the batch's progress
    QProgressBar* progbarFile = nullptr;
    QCheckBox* ckShutDown = nullptr;
    QCheckBox* ckOpen = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnResume = nullptr;
    QPushButton* btnCancel = nullptr;
    QToolButton* imgbtnSnap = nullptr;
    QTimer* Timer1 = nullptr;

    // The main window's hidden buttons and their connections, while a batch runs.
    QPointer<QAbstractButton> m_mainStop, m_mainPause, m_mainResume;
    QList<QMetaObject::Connection> m_mainConnections;
};

} // namespace vantiq::ui
