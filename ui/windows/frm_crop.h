// The crop window (TfrmCrop): plays the selected file and lets the user mark the part of the
// picture to keep, with the rectangle tracker over the picture or with four spin edits, and
// stores the margins in the file's record. Made anew for each opening; modal.
//
// The player draws into the small hidden panel pan1; its hook copies each picture (on the
// video decode thread, under m_frameLock) and a 100 ms timer draws the newest one fitted into
// imgPreview on the GUI thread. Closing stops the player and waits for it.
#pragma once

#include "app/crop_edit.h"
#include "media/player/player_types.h"
#include "ui/bridge/ui_context.h"

#include <QDialog>
#include <QImage>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;

namespace vantiq::media {
class TMediaPlayer;
}

namespace vantiq::ui {

class TPlayerBinding;
class TPlayerPanel;
class TRectTracker;
class TSeekBar;

class TfrmCrop : public QDialog {
    Q_OBJECT
public:
    TfrmCrop(TUiContext& context, int row, QWidget* parent = nullptr);
    ~TfrmCrop() override;

    media::TMediaPlayer& Player() { return *m_player; }
    bool FileOpened() const { return m_opened; }
    bool HasVideo() const { return m_hasVideo; }
    // The picture's place in imgPreview (X0, Y0, W, H) and the source video's size.
    const app::TCropRect& PictureRect() const { return m_picture; }
    int VideoWidth() const { return m_videoWidth; }
    int VideoHeight() const { return m_videoHeight; }
    app::TCropMargins Margins() const;
    // Pictures the timer drew into imgPreview.
    int PicturesDrawn() const { return m_picturesDrawn; }

    QLabel* imgPreview() const { return m_imgPreview; }
    TRectTracker* RectTracker() const { return m_tracker; }
    TPlayerPanel* pan1() const { return m_pan1; }
    QSpinBox* spedUp() const { return m_spedUp; }
    QSpinBox* spedDown() const { return m_spedDown; }
    QSpinBox* spedLeft() const { return m_spedLeft; }
    QSpinBox* spedRight() const { return m_spedRight; }
    QPushButton* btnReset() const { return m_btnReset; }
    QPushButton* btnDefault() const { return m_btnDefault; }
    QComboBox* cmbZoom() const { return m_cmbZoom; }
    TSeekBar* trcPreview() const { return m_trcPreview; }
    QLabel* lblSourceName() const { return m_lblSourceName; }
    QLabel* lblPTS() const { return m_lblPTS; }
    QLabel* lblLength() const { return m_lblLength; }
    QToolButton* imgbtnPlay() const { return m_imgbtnPlay; }
    QToolButton* imgbtnpause() const { return m_imgbtnpause; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }

public slots:
    void btnResetClick();
    void imgbtnPlayClick();
    void imgbtnpauseClick();
    void btnOkClick();
    void btnCancelClick();
    void TimerTimer();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    bool OpenFile();
    void FitPicture();
    void PlaceTracker();
    void RectTrackerMouseDown();
    void RectTrackerMouseMove();
    void SpinChanged(app::TCropSide side, QSpinBox* spin, int value);
    void ShowMargins(const app::TCropMargins& margins);
    void PlayerFileOpen(std::int64_t duration);
    void PlayerPosition(std::int64_t position);
    void PlayerState(media::TPlayState state);
    void BarChanged(int position);
    void DrawFrame(const QImage& frame);
    void StopPlayer();

    TUiContext& m_context;
    const int m_row;
    bool m_shown = false;
    bool m_opened = false;
    bool m_hasVideo = false;
    app::TCropRect m_picture; // in imgPreview's coordinates
    int m_videoWidth = 0;     // the picture turned upright, in source pixels (what crops count in)
    int m_videoHeight = 0;
    int m_shownWidth = 0; // the shape it is shown with (pixel aspect applied)
    int m_shownHeight = 0;
    app::TCropMargins m_last; // the margins last accepted
    int m_pressLeft = 0;      // the tracker's left and top at the last press
    int m_pressTop = 0;
    bool m_trackerMoving = false; // silences the spin edits' handlers
    bool m_barSetting = false;
    std::int64_t m_duration = 0;
    int m_picturesDrawn = 0;
    // Read by the hook on the video decode thread.
    std::atomic<bool> m_paused{true};
    std::atomic<bool> m_stopped{true};

    // The newest picture of the hook (decode thread) for the timer (GUI thread).
    std::mutex m_frameLock;
    QImage m_frame;          // guarded by m_frameLock
    bool m_frameNew = false; // guarded by m_frameLock
    QImage m_shownFrame;     // GUI thread only: the picture imgPreview shows

    QLabel* m_imgPreview = nullptr;
    TRectTracker* m_tracker = nullptr;
    TPlayerPanel* m_pan1 = nullptr;
    QGroupBox* m_grpCrop = nullptr;
    QSpinBox* m_spedUp = nullptr;
    QSpinBox* m_spedDown = nullptr;
    QSpinBox* m_spedLeft = nullptr;
    QSpinBox* m_spedRight = nullptr;
    QPushButton* m_btnReset = nullptr;
    QPushButton* m_btnDefault = nullptr;
    QComboBox* m_cmbZoom = nullptr;
    TSeekBar* m_trcPreview = nullptr;
    QLabel* m_lblSourceName = nullptr;
    QLabel* m_lblPTS = nullptr;
    QLabel* m_lblLength = nullptr;
    QToolButton* m_imgbtnPlay = nullptr;
    QToolButton* m_imgbtnpause = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QTimer* m_timer = nullptr;

    std::unique_ptr<media::TMediaPlayer> m_player;
    std::unique_ptr<TPlayerBinding> m_binding;
};

} // namespace vantiq::ui
