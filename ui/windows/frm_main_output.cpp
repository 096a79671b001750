// The main window's output folder controls: edDirectory, Brows and Open.
#include "app/output_folder.h"
#include "ui/windows/frm_main.h"

#include <QLineEdit>

namespace vantiq::ui {

// The folder dialog starts at the folder shown, and a cancel changes nothing. ApplyChosenFolder
// decides, using the settings and dialogs, whether the choice is taken, and the field changes only
// when the result reports Changed.
void TfrmMain::btnBrowsClick() {
    std::string chosen;
    const std::string shown = m_edDirectory->text().toStdString();
    if (!m_context.Dialogs.ChooseFolder("Output folder", shown, chosen))
        return;
    const app::TBrowseResult result = app::ApplyChosenFolder(m_context.Settings, m_context.Dialogs,
                                                             app::kKeyOutputDir, shown, chosen);
    if (result.Changed)
        m_edDirectory->setText(QString::fromStdString(result.Folder));
}

// A failure to open the folder is written only to the hidden log; no message box appears.
void TfrmMain::btnOpenClick() {
    std::string error;
    if (!app::OpenOutputFolder(m_context.Settings, m_edDirectory->text().toStdString(),
                               m_context.OpenWithDesktop, error))
        AppendLog(QString::fromStdString("Cannot open the output folder: " + error));
}

} // namespace vantiq::ui
