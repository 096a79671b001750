// The application core's dialogs on Qt: message boxes with the caller's title, buttons and
// icon; Qt's own file dialog (not the desktop's, whose patterns match letter case, so that
// "*.AVI" lists "clip.avi" too); the folder chooser behind IFolderChooser.
#pragma once

#include "app/dialogs.h"
#include "ui/bridge/folder_chooser.h"

#include <QStringList>
#include <memory>

class QFileDialog;
class QWidget;

namespace vantiq::ui {

// One Qt name filter per entry: label + " (" + the patterns separated by blanks + ")", shown
// as the label alone. "*.*" becomes "*" (a name without a dot is a file too).
QStringList NameFilters(const std::vector<app::TFileFilter>& filters);

// The file-open dialog of a request, not yet shown.
std::unique_ptr<QFileDialog> MakeOpenFilesDialog(const app::TOpenFilesRequest& request,
                                                 QWidget* parent);

class TQtDialogs : public app::IDialogs {
public:
    // chooser: the folder chooser (none: every choice is cancelled).
    explicit TQtDialogs(IFolderChooser* chooser = nullptr);

    app::TMsgResult MessageBox(const std::string& text, const std::string& title,
                               app::TMsgButtons buttons, app::TMsgIcon icon) override;
    bool OpenFiles(const app::TOpenFilesRequest& request, std::vector<std::string>& files) override;
    bool ChooseFolder(const std::string& title, const std::string& initial,
                      std::string& folder) override;

    void SetFolderChooser(IFolderChooser* chooser);

private:
    IFolderChooser* m_chooser;
};

} // namespace vantiq::ui
