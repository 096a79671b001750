// The main window: the file list with its commands and menus, the output format picker, the
// output folder controls, the skin and help menus, and the close question. The window only
// gathers what the user did and calls the application core (file list, picker, adder, output
// folder rules); the sources are split by concern: frm_main.cpp (shell, start-up steps, skin,
// help, close), frm_main_picker.cpp (format picker), frm_main_files.cpp (list, Add, Start),
// frm_main_output.cpp (output folder), frm_main_preview.cpp (the preview panel: play, seek,
// volume, snapshot) and frm_main_editors.cpp (the trim, crop and information windows).
#pragma once

#include "app/engine_file_opener.h"
#include "app/file_adder.h"
#include "app/file_list.h"
#include "app/format_picker.h"
#include "media/player/player_types.h"
#include "ui/bridge/format_picker_binding.h"
#include "ui/bridge/ui_context.h"

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QSlider;
class QMenu;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QToolButton;

namespace vantiq::media {
class TMediaPlayer;
}

namespace vantiq::ui {

class TPlayerBinding;
class TPlayerPanel;
class TSeekBar;
class TfrmCrop;
class TfrmWaterMark;
class TfrmFileInfo;
class TfrmTrim;

class TFileListView;
class TFormatDropDown;
class TfrmAbout;
class TfrmPreference;
class TfrmSettings;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: builds the window, applies the stored skin, installs the top-level error
    // handler and writes startLog (library or catalogue failures at start) to the hidden log.
    // files: added when the window is first shown (folders stand for the media inside them).
    TfrmMain(TUiContext& context, const std::vector<std::string>& startLog = {},
             std::vector<std::string> files = {});
    ~TfrmMain() override;

    // Session end or a termination signal: the close steps run without the exit question.
    void EndSession();

    // The hidden log memo (mmoLog).
    QString LogText() const;
    void AppendLog(const QString& line);

    // The format the window shows.
    int CurrentFormatCode() const { return m_picker.CurrentCode(); }
    const app::TFormatPicker& Picker() const { return m_picker; }
    bool IsAdding() const { return m_adder.Running(); }

    // Controls by their names, for tests and accessibility.
    TFileListView* lvFiles() const { return m_lvFiles; }
    QLineEdit* edt1() const { return m_edt1; }
    QToolButton* imgbtn1() const { return m_imgbtn1; }
    TFormatDropDown* lst1() const { return m_lst1; }
    // The settings and preferences windows once made (null before).
    TfrmSettings* SettingsWindow() const { return m_settingsWindow; }
    TfrmPreference* PreferenceWindow() const { return m_preferenceWindow; }
    QLineEdit* edDirectory() const { return m_edDirectory; }
    QMenu* EditMenu() const { return m_editMenu; }
    QMenu* PopupMenu() const { return m_popup; }
    QMenu* SkinMenu() const { return m_skinMenu; }
    // The preview panel.
    TPlayerPanel* pan1() const { return m_pan1; }
    TSeekBar* trcPreview() const { return m_trcPreview; }
    QLabel* lblTime() const { return m_lblTime; }
    QLabel* lblPTS() const { return m_lblPTS; }
    QToolButton* imgbtnPlay() const { return m_imgbtnPlay; }
    QToolButton* imgbtnPAuse() const { return m_imgbtnPAuse; }
    QToolButton* imgbtnStop() const { return m_imgbtnStop; }
    QToolButton* imgbtnSnap() const { return m_imgbtnSnap; }
    QCheckBox* ckMute() const { return m_ckMute; }
    QSlider* trcVolume() const { return m_trcVolume; }
    media::TMediaPlayer& Player() { return *m_player; }
    bool PreviewPaused() const { return m_previewPaused; }
    bool PreviewStopped() const { return m_previewStopped; }
    // The editors, once made (the crop window only while it is open).
    TfrmTrim* TrimWindow() const { return m_trim.get(); }
    TfrmFileInfo* FileInfoWindow() const { return m_info.get(); }
    TfrmCrop* CropWindow() const { return m_crop.get(); }
    TfrmWaterMark* WaterMarkWindow() const { return m_waterMark.get(); }
    // Tests: the editors are shown without their modal loop (they stay open until closed).
    void SetEditorsModeless(bool on) { m_editorsModeless = on; }

public slots:
    void btnAddClick();
    void btnRemoveClick();
    void btnClearClick();
    void btnStartClick();
    void btnEditClick();
    void btnBrowsClick();
    void btnOpenClick();
    // The settings window (btnSettings, btnOptions, Tools > Settings): the picker's group
    // states are saved, the window opens; after its OK the picker is filled again with the
    // format now stored. Tools > Preference: the preferences window.
    void btnSettingsClick();
    void mnuPreferenceClick();
    void mnuCheckAllClick();
    void mnuUncheckAllClick();
    void mnuReverseCheckClick();
    void mnuCheckClick();
    void mnuUncheckClick();
    void mnuAboutClick();
    // The preview panel.
    void imgbtnPlayClick();
    void imgbtnPAuseClick();
    void imgbtnStopClick();
    void imgbtnSnapClick();
    void ckMuteClick();
    // The editors.
    void mnuTrimClick();
    void mnuCropClick();
    void mnuEffectClick();
    void popInfoClick();
    // Adds paths as a drop does: folders stand for the supported media inside them.
    void AddPaths(const QStringList& paths);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // frm_main.cpp
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateCentral();
    void FormShow();
    void RunCloseSteps();
    void SkinMenuAboutToShow();
    void SkinChosen(int index, bool checkedNow);
    void OpenAddress(const std::string& address);
    // frm_main_picker.cpp
    void FillPicker();
    void TogglePicker(bool rereadField, bool warpPointer);
    void ClosePicker();
    void PickerChose();
    void PlacePicker();
    // frm_main_files.cpp
    void StartAdd(const std::vector<std::string>& paths, bool expandFolders);
    void AddProgress();
    void AddFinished();
    bool LoadLibrariesForAdd();
    void UpdateCommands();
    void EditMenuAboutToShow();
    void PopupAboutToShow();
    int SelectedRow() const;
    void SelectRow(int row);
    void ApplyListSkin();
    // frm_main_preview.cpp
    QWidget* CreatePreview(QWidget* parent);
    void PlayerFileOpen(std::int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                        int& screenHeight);
    void PlayerPosition(std::int64_t position);
    void PlayerState(media::TPlayState state);
    void ShowPreviewStopped();
    void PreviewSeekReleased(int position);
    void VolumeChanged(int value);
    // The row to open: the first selected, else row 0 made the selected one; -1 when empty.
    int RowToOpen();
    // frm_main_editors.cpp
    // Stops the preview and gives the row an editor works on (-1: the list is empty).
    int PrepareEditor();
    void RunEditor(QDialog& editor);

    TUiContext& m_context;
    app::TFormatPicker m_picker;
    // m_picker bound to edt1, imgbtn1 and lst1.
    TFormatPickerBinding m_pickerBinding;
    app::TEngineFileOpener m_opener; // Add's libraries and the engine's task list
    app::TFileAdder m_adder;
    std::unique_ptr<app::TAddContext> m_addContext; // the running Add's
    std::vector<std::string> m_startFiles;
    bool m_shown = false;     // FormShow ran
    bool m_closeDone = false; // the close steps ran
    bool m_skipQuestion = false;
    bool m_running = false; // a batch runs (Start)
    // The preview: the main window's player and its binding to pan1 (the binding goes first).
    std::unique_ptr<media::TMediaPlayer> m_player;
    std::unique_ptr<TPlayerBinding> m_binding;
    bool m_previewPaused = false;
    bool m_previewStopped = true;
    std::int64_t m_previewDuration = 0; // microseconds
    bool m_playAfterAdd = false;        // Add was started by Play on an empty list
    bool m_writingVolume = false;       // the volume bar is being set, not moved by the user
    // The editors.
    std::unique_ptr<TfrmTrim> m_trim;
    std::unique_ptr<TfrmFileInfo> m_info;
    std::unique_ptr<TfrmCrop> m_crop;
    std::unique_ptr<TfrmWaterMark> m_waterMark;
    bool m_editorsModeless = false;

    // Controls.
    TFileListView* m_lvFiles = nullptr;
    QLineEdit* m_edt1 = nullptr;
    QToolButton* m_imgbtn1 = nullptr;
    TFormatDropDown* m_lst1 = nullptr;
    QPushButton* m_btnOptions = nullptr;
    QLineEdit* m_edDirectory = nullptr;
    QPushButton* m_btnBrows = nullptr;
    QPushButton* m_btnOpen = nullptr;
    QPushButton* m_btnStart = nullptr;
    QPlainTextEdit* m_mmoLog = nullptr;
    QToolButton* m_btnEdit = nullptr;
    TPlayerPanel* m_pan1 = nullptr;
    TSeekBar* m_trcPreview = nullptr;
    QLabel* m_lblTime = nullptr;
    QLabel* m_lblPTS = nullptr;
    QToolButton* m_imgbtnPlay = nullptr;
    QToolButton* m_imgbtnPAuse = nullptr;
    QToolButton* m_imgbtnStop = nullptr;
    QToolButton* m_imgbtnSnap = nullptr;
    QCheckBox* m_ckMute = nullptr;
    QSlider* m_trcVolume = nullptr;
    QProgressDialog* m_addProgress = nullptr;
    TfrmAbout* m_about = nullptr;
    TfrmSettings* m_settingsWindow = nullptr;     // made on first use, kept
    TfrmPreference* m_preferenceWindow = nullptr; // made on first use, kept

    // Menus and commands.
    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QMenu* m_skinMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_popup = nullptr;
    QAction* m_actAdd = nullptr;
    QAction* m_actRemove = nullptr;
    QAction* m_actClear = nullptr;
    QAction* m_actEdit = nullptr;
    QAction* m_actStart = nullptr;
    QAction* m_actSettings = nullptr;
    QAction* m_actExit = nullptr;
    QAction* m_mnuSettings = nullptr;
    QAction* m_mnuPreference = nullptr;
    // Edit menu.
    QAction* m_mnuCheckAll = nullptr;
    QAction* m_mnuUncheckAll = nullptr;
    QAction* m_mnuReverseCheck = nullptr;
    QAction* m_mnuCheck = nullptr;
    QAction* m_mnuUncheck = nullptr;
    QAction* m_mnuCrop = nullptr;
    QAction* m_mnuTrim = nullptr;
    QAction* m_mnuEffect = nullptr;
    // Pop-up.
    QAction* m_popAdd = nullptr;
    QAction* m_popRemove = nullptr;
    QAction* m_popClear = nullptr;
    QAction* m_popCrop = nullptr;
    QAction* m_popTrim = nullptr;
    QAction* m_popEffect = nullptr;
    QAction* m_popInfo = nullptr;
    QAction* m_popStart = nullptr;
    std::vector<QAction*> m_skinActions;
};

} // namespace vantiq::ui
