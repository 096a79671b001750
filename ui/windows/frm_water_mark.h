// The effect and watermark window (TfrmWaterMark, "Water Mark"): plays the selected file and
// lets the user place text and image watermarks on the moving picture, each shown during a
// range of seconds, and set the picture effects. OK stores the watermarks and the effect
// values in the file's record; Cancel and closing store nothing. Made anew for each opening;
// modal.
//
// The rules live in app::TWaterMarkEdit; positions are frame pixels, so what is placed in the
// preview lands at the same place in the converted file. The preview's picture is rendered by
// the conversion's own code (app::RenderPreview): the player's hook renders each frame on the
// video decode thread from a copy of the window's record taken under m_frameLock, and keeps a
// copy of the frame as it came; a timer on the GUI thread shows the newest picture and sets
// which watermarks can be picked at its time. While playback stands still, every change is
// rendered on the GUI thread from that copy. Closing stops the player and waits for it.
#pragma once

#include "app/water_mark_edit.h"
#include "media/player/player_types.h"
#include "ui/bridge/ui_context.h"

#include <QDialog>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;

namespace vantiq::media {
class TMediaPlayer;
}

namespace vantiq::ui {

class TLayerView;
class TPlayerBinding;
class TPlayerPanel;
class TSeekBar;
class TTrackBar2;

class TfrmWaterMark : public QDialog {
    Q_OBJECT
public:
    TfrmWaterMark(TUiContext& context, int row, QWidget* parent = nullptr);
    ~TfrmWaterMark() override;

    media::TMediaPlayer& Player() { return *m_player; }
    const app::TWaterMarkEdit& Edit() const { return m_edit; }
    bool FileOpened() const { return m_opened; }
    // Pictures the timer put into the view.
    int PicturesShown() const;

    // Watermark page.
    QTabWidget* suiPageControl1() const { return m_pages; }
    TLayerView* ImgView() const { return m_imgView; }
    TPlayerPanel* imgPreview() const { return m_imgPreview; }
    QListWidget* lsbox() const { return m_lsbox; }
    QPushButton* btnAddText() const { return m_btnAddText; }
    QPushButton* btnAddImage() const { return m_btnAddImage; }
    QPushButton* btnDelete() const { return m_btnDelete; }
    QPushButton* btnUp() const { return m_btnUp; }
    QPushButton* btnDown() const { return m_btnDown; }
    QSlider* trcTextHoriz() const { return m_trcTextHoriz; }
    QSlider* trcTextVert() const { return m_trcTextVert; }
    QSlider* trcTextTran() const { return m_trcTextTran; }
    QLineEdit* edtTextHoriz() const { return m_edtTextHoriz; }
    QLineEdit* edtTextVert() const { return m_edtTextVert; }
    QLineEdit* edtTextTran() const { return m_edtTextTran; }
    TTrackBar2* trcRange() const { return m_trcRange; }
    QLineEdit* edtStart() const { return m_edtStart; }
    QLineEdit* edtEnd() const { return m_edtEnd; }
    QToolButton* btnStartUp1() const { return m_btnStartUp1; }
    QToolButton* btnStartUpStartDown() const { return m_btnStartDown; }
    QToolButton* btnStartUpEndUp() const { return m_btnEndUp; }
    QToolButton* btnStartUpEndDown() const { return m_btnEndDown; }
    QRadioButton* rb1() const { return m_rb1; }
    QRadioButton* rb2() const { return m_rb2; }
    QComboBox* suiColorBoxbackground() const { return m_cmbBack; }
    QComboBox* suiColorBoxcmb() const { return m_cmbColor; }
    QComboBox* suiFontCmb() const { return m_cmbFont; }
    QComboBox* suiFontSizeCmb() const { return m_cmbSize; }
    QCheckBox* suiChkBold() const { return m_chkBold; }
    QCheckBox* suiChkItalic() const { return m_chkItalic; }
    QCheckBox* suiChkUnderline() const { return m_chkUnderline; }
    QCheckBox* suiChkStrikeOut() const { return m_chkStrikeOut; }
    QLineEdit* edt1() const { return m_edt1; }
    // Preview.
    QLabel* lblPTS() const { return m_lblPTS; }
    QLabel* lblLength() const { return m_lblLength; }
    QToolButton* spdBtnPlay() const { return m_spdBtnPlay; }
    QToolButton* spdBtnPause() const { return m_spdBtnPause; }
    TSeekBar* trcPreview() const { return m_trcPreview; }
    // Effect page.
    QSlider* trcBrightness() const { return m_trcEffect[0]; }
    QSlider* trcContrast() const { return m_trcEffect[1]; }
    QSlider* trcSaturation() const { return m_trcEffect[2]; }
    QSlider* trcExposure() const { return m_trcEffect[3]; }
    QSpinBox* spedtBrightness() const { return m_spedtEffect[0]; }
    QSpinBox* spedtContrast() const { return m_spedtEffect[1]; }
    QSpinBox* spedtSaturation() const { return m_spedtEffect[2]; }
    QSpinBox* spedtExposure() const { return m_spedtEffect[3]; }
    QPushButton* btnReset() const { return m_btnReset; }
    QCheckBox* chkProcessText() const { return m_chkProcessText; }
    QCheckBox* chkProcessImage() const { return m_chkProcessImage; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }
    QPushButton* btnHelp() const { return m_btnHelp; }

public slots:
    void btnAddTextClick();
    void btnAddImageClick();
    void btnDeleteClick();
    void btnUpClick();
    void btnDownClick();
    void lsboxDblClick();
    void spdBtnPlayClick();
    void spdBtnPauseClick();
    void btnResetClick();
    void btnOkClick();
    void btnCancelClick();
    void btnHelpClick();
    void TimerTimer();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // frm_water_mark.cpp: the controls and the rows.
    void CreateWatermarkPage(QWidget* page);
    void CreateEffectPage(QWidget* page);
    void FormShow();
    void FillRows();
    void lsboxClick();
    void LoadControls();
    void ChangeSelected(const std::function<void()>& change);
    void ShowRange();
    void LayerPressed(int index);
    void LayerDragged(int index, const QRectF& rect, bool final);
    void EditorDone();
    app::TTextStyle CurrentTextStyle() const;
    QPointF ViewCentre() const;
    // frm_water_mark_preview.cpp: the player, the preview's picture and the effect page.
    bool OpenFile();
    void PlayerFileOpen(std::int64_t duration, int frameWidth, int frameHeight);
    void PlayerPosition(std::int64_t position);
    void PlayerState(media::TPlayState state);
    void Hook(media::TBitmap& bitmap, std::int64_t pts);
    void BarReleased(int position);
    void PageChanged(int page);
    void EffectChanged();
    // After any change of the rows or the effects: the layers follow and the preview renders
    // from the new record (at once when playback stands still).
    void Changed();
    void RenderStill();
    void ShowLayerTimes(std::int64_t pts);
    void StopPlayer();

    TUiContext& m_context;
    const int m_row;
    app::TWaterMarkEdit m_edit; // GUI thread only
    app::TViewMapping m_mapping;
    bool m_shown = false;
    bool m_opened = false;
    bool m_loading = false; // the controls are being set from the rows: no write-back
    bool m_playing = false;
    int m_editRow = -1;
    std::int64_t m_shownPts = 0; // the time of the picture the view shows

    // Between the decode thread's hook and the GUI thread.
    mutable std::mutex m_frameLock;
    std::shared_ptr<const app::TlvFilesRecord> m_renderRecord; // guarded by m_frameLock
    media::TBitmap m_lastFrame;  // guarded by m_frameLock: the newest frame as it came
    std::int64_t m_lastPts = 0;  // guarded by m_frameLock
    QImage m_frame;              // guarded by m_frameLock: the newest rendered picture
    std::int64_t m_framePts = 0; // guarded by m_frameLock
    bool m_frameNew = false;     // guarded by m_frameLock
    bool m_hookOn = false;       // guarded by m_frameLock

    QTabWidget* m_pages = nullptr;
    QGroupBox* m_grpPreview = nullptr;
    TLayerView* m_imgView = nullptr;
    TPlayerPanel* m_imgPreview = nullptr;
    QListWidget* m_lsbox = nullptr;
    QPushButton* m_btnAddText = nullptr;
    QPushButton* m_btnAddImage = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnUp = nullptr;
    QPushButton* m_btnDown = nullptr;
    QSlider* m_trcTextHoriz = nullptr;
    QSlider* m_trcTextVert = nullptr;
    QSlider* m_trcTextTran = nullptr;
    QLineEdit* m_edtTextHoriz = nullptr;
    QLineEdit* m_edtTextVert = nullptr;
    QLineEdit* m_edtTextTran = nullptr;
    TTrackBar2* m_trcRange = nullptr;
    QLineEdit* m_edtStart = nullptr;
    QLineEdit* m_edtEnd = nullptr;
    QToolButton* m_btnStartUp1 = nullptr;
    QToolButton* m_btnStartDown = nullptr;
    QToolButton* m_btnEndUp = nullptr;
    QToolButton* m_btnEndDown = nullptr;
    QRadioButton* m_rb1 = nullptr;
    QRadioButton* m_rb2 = nullptr;
    QComboBox* m_cmbBack = nullptr;
    QComboBox* m_cmbColor = nullptr;
    QComboBox* m_cmbFont = nullptr;
    QComboBox* m_cmbSize = nullptr;
    QCheckBox* m_chkBold = nullptr;
    QCheckBox* m_chkItalic = nullptr;
    QCheckBox* m_chkUnderline = nullptr;
    QCheckBox* m_chkStrikeOut = nullptr;
    QLineEdit* m_edt1 = nullptr;
    QLabel* m_lblPTS = nullptr;
    QLabel* m_lblLength = nullptr;
    QToolButton* m_spdBtnPlay = nullptr;
    QToolButton* m_spdBtnPause = nullptr;
    TSeekBar* m_trcPreview = nullptr;
    QSlider* m_trcEffect[4] = {};
    QSpinBox* m_spedtEffect[4] = {};
    QPushButton* m_btnReset = nullptr;
    QSlider* m_trcAutoadjust = nullptr;
    QSpinBox* m_spedtAutoadjust = nullptr;
    QRadioButton* m_rbAudioadjust = nullptr;
    QCheckBox* m_chkProcessText = nullptr;
    QCheckBox* m_chkProcessImage = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnHelp = nullptr;
    QTimer* m_timer = nullptr;

    std::unique_ptr<media::TMediaPlayer> m_player;
    std::unique_ptr<TPlayerBinding> m_binding;
};

} // namespace vantiq::ui
