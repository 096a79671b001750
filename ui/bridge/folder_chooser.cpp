/*
 * Implements the folder chooser with Qt's own non-native directory dialog, modal over the active
 * window, and returns the cleaned path of the first selected entry.
 */
#include "ui/bridge/folder_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace vantiq::ui {

bool TQtFolderChooser::ChooseFolder(const std::string& title, const std::string& initial,
                                    std::string& folder) {
    QString start = QString::fromStdString(initial);
    // An empty start, or a path that is not an existing folder, falls back to the home folder.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title), start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // cleanPath drops trailing separators and dot segments, so /a/b/ comes back as /a/b.
    folder = QDir::cleanPath(dialog.selectedFiles().first()).toStdString();
    return true;
}

} // namespace vantiq::ui
