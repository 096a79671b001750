/*
 * Holds the system's end-of-batch actions and a swappable global pointer that decides which
 * implementation EndActions returns. When no pointer is installed, the static system instance is
 * used.
 */
#include "app/end_actions.h"

#include "platform/system.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <atomic>

namespace vantiq::app {

namespace {

TSystemEndActions g_systemActions;
// The pointer is atomic so that the power-off thread reads a value the main thread fully stored.
// It never owns its target.
std::atomic<IEndActions*> g_actions{nullptr};

} // namespace

bool TSystemEndActions::OpenFolder(const std::string& folder, std::string& error) {
    const QString path = QString::fromStdString(folder);
    if (folder.empty() || !QFileInfo(path).isDir()) {
        error = "the folder does not exist";
        return false;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // qobject_cast yields null both when there is no application object and when it is a non-GUI
    // QCoreApplication; both cases take the platform route.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // No desktop session of ours (the command line): the handler is started directly.
        return platform::OpenWithDesktop(QUrl::fromLocalFile(absolute).toString().toStdString(),
                                         error);
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(absolute))) {
        error = "the desktop has no program to open it";
        return false;
    }
    return true;
}

bool TSystemEndActions::PowerOff(std::string& error) {
    return platform::PowerOff(error);
}

IEndActions& EndActions() {
    IEndActions* actions = g_actions.load();
    // A null pointer falls back to the system instance.
    return actions ? *actions : g_systemActions;
}

void SetEndActions(IEndActions* actions) {
    g_actions = actions;
}

std::string OpenFolderFailedText(const std::string& folder, const std::string& reason) {
    return "Cannot open the output folder " + folder + ": " + reason + ".";
}

std::string PowerOffFailedText(const std::string& reason) {
    return "Cannot shut down the computer: " + reason + ".";
}

} // namespace vantiq::app
