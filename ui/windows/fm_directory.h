// The folder chooser of the Browse buttons (the output folder's and the snapshot folder's): a
// tree of the file system's folders rooted at "/" (the root itself not drawn), opened at the
// folder the caller shows (the home folder when that does not exist). Ok takes the selected
// folder unless it lies on an optical disc, which is refused with a message while the chooser
// stays open; Cancel, Escape and the title bar's close all cancel. Made on first use and kept
// (TDirectoryChooser).
#pragma once

#include "app/dialogs.h"
#include "ui/bridge/folder_chooser.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QFileSystemModel;
class QPushButton;
class QTreeView;

namespace vantiq::ui {

inline constexpr const char* kCdRomRefusedText =
    "Output folder cannot be located in CD-ROM.Please select another folder.";

class TfmDirectory : public QDialog {
    Q_OBJECT
public:
    // dialogs: where the refusal is shown.
    explicit TfmDirectory(app::IDialogs& dialogs, QWidget* parent = nullptr);

    // The mount table the optical-disc test reads (the text of /proc/self/mounts); unset: the
    // system's own.
    void SetMountTable(std::function<std::string()> mountTable);

    // The folder chosen at the last Ok; empty after Cancel or a refused choice.
    const std::string& ChosenPath() const { return m_chosenPath; }

    // The folder the tree opens at when shown next.
    void SetStartFolder(const std::string& folder);
    // Selects a folder in the tree (expanding the folders above it).
    void SelectFolder(const QString& path);
    // The selected folder's path (empty when none).
    QString SelectedFolder() const;

    QTreeView* stview_selectdir() const { return m_tree; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }

public slots:
    void btnOkClick();
    void btnCancelClick();
    // Escape and the title bar's close: a Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stview_selectdirClick();
    // Expands the folders above the selected one and scrolls it into the middle.
    void ShowSelected();
    // The same once the model's changes of now have been laid out, while following.
    void FollowSelected();

    app::IDialogs& m_dialogs;
    std::function<std::string()> m_mountTable;
    std::string m_chosenPath;
    QString m_startFolder;
    bool m_followSelected = false; // the selected folder is kept in sight (until the user moves)
    bool m_followPosted = false;
    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
};

// The chooser behind IFolderChooser: the window is made on first use and kept.
class TDirectoryChooser : public IFolderChooser {
public:
    explicit TDirectoryChooser(app::IDialogs& dialogs) : m_dialogs(dialogs) {}
    ~TDirectoryChooser() override;

    bool ChooseFolder(const std::string& title, const std::string& initial,
                      std::string& folder) override;

    // The window (made now when it was not yet).
    TfmDirectory& Window();

private:
    app::IDialogs& m_dialogs;
    std::unique_ptr<TfmDirectory> m_window;
};

} // namespace vantiq::ui
