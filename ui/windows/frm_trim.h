// The trim window (TfrmTrim): plays the selected file, lets the user mark a start and an end
// and stores them as the file's trim range. Made once and reused; modal. It owns its player,
// which draws into imgPreview; closing stops the player and waits for it.
#pragma once

#include "media/player/player_types.h"
#include "ui/bridge/ui_context.h"

#include <QDialog>
#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vantiq::media {
class TMediaPlayer;
}

namespace vantiq::ui {

class TPlayerBinding;
class TPlayerPanel;
class TSeekBar;

class TfrmTrim : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTrim(TUiContext& context, QWidget* parent = nullptr);
    ~TfrmTrim() override;

    // The row whose file the next show opens (-1: none).
    void SetRow(int row) { m_row = row; }
    int Row() const { return m_row; }

    media::TMediaPlayer& Player() { return *m_player; }
    bool FileOpened() const { return m_opened; }
    std::int64_t StartTime() const { return m_start; }
    std::int64_t EndTime() const { return m_end; }
    std::int64_t Duration() const { return m_duration; }
    std::int64_t LastPosition() const { return m_lastPosition; }
    bool Dragging() const { return m_dragging; }

    TPlayerPanel* imgPreview() const { return m_imgPreview; }
    TSeekBar* trcPreview() const { return m_trcPreview; }
    QLabel* lblPTS() const { return m_lblPTS; }
    QLabel* lblLength() const { return m_lblLength; }
    QLineEdit* edtStart() const { return m_edtStart; }
    QLineEdit* edtTrimLength() const { return m_edtTrimLength; }
    QPushButton* btnSetStart() const { return m_btnSetStart; }
    QPushButton* btnSetEnd() const { return m_btnSetEnd; }
    QPushButton* btnDefault() const { return m_btnDefault; }
    QToolButton* imgbtnPlay() const { return m_imgbtnPlay; }
    QToolButton* imgbtnpause() const { return m_imgbtnpause; }
    QToolButton* imgbtnPlayTrim() const { return m_imgbtnPlayTrim; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }

public slots:
    void btnSetStartClick();
    void btnSetEndClick();
    void btnDefaultClick();
    void imgbtnPlayClick();
    void imgbtnpauseClick();
    void imgbtnPlayTrimClick();
    void btnOkClick();
    void btnCancelClick();
    // Closing by any way (Ok, Cancel, Escape, the title bar) stops the player and waits.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void PlayerFileOpen(std::int64_t duration, int& screenWidth, int& screenHeight);
    void PlayerPosition(std::int64_t position);
    void PlayerState(media::TPlayState state);
    void SeekReleased(int position);

    TUiContext& m_context;
    int m_row = -1;
    // Per file, reset at every show.
    bool m_opened = false;
    std::int64_t m_start = 0;
    std::int64_t m_end = 0;
    std::int64_t m_duration = 0;
    std::int64_t m_lastPosition = 0;
    bool m_dragging = false;

    TPlayerPanel* m_imgPreview = nullptr;
    TSeekBar* m_trcPreview = nullptr;
    QLabel* m_lblPTS = nullptr;
    QLabel* m_lblLength = nullptr;
    QLineEdit* m_edtStart = nullptr;
    QLineEdit* m_edtTrimLength = nullptr;
    QPushButton* m_btnSetStart = nullptr;
    QPushButton* m_btnSetEnd = nullptr;
    QPushButton* m_btnDefault = nullptr;
    QToolButton* m_imgbtnPlay = nullptr;
    QToolButton* m_imgbtnpause = nullptr;
    QToolButton* m_imgbtnPlayTrim = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;

    // The player and its binding to imgPreview (the binding goes first).
    std::unique_ptr<media::TMediaPlayer> m_player;
    std::unique_ptr<TPlayerBinding> m_binding;
};

} // namespace vantiq::ui
