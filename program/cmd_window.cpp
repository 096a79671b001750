// vantiq [FILE...]: the main window, with the files (and the media inside folders) added.
//
// Start-up order: the application object, the hand-over to the GUI thread, the splash
// (painted at once), the application's title, the main window, the event loop. A termination
// signal or the end of the desktop session closes the main window without the exit question.
#include "app/file_list.h"
#include "app/format_catalogue.h"
#include "app/global_object.h"
#include "app/settings.h"
#include "app/startup.h"
#include "convert/convert_engine.h"
#include "platform/system.h"
#include "program/commands.h"
#include "ui/bridge/application.h"
#include "ui/bridge/qt_dialogs.h"
#include "ui/bridge/qt_dispatcher.h"
#include "ui/bridge/ui_context.h"
#include "ui/windows/fm_directory.h"
#include "ui/windows/frm_main.h"
#include "ui/windows/frm_splash.h"

#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantiq::program {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// True when a local X display named by DISPLAY (":N" or "unix:N") answers on its socket;
// other forms of DISPLAY are taken as they are.
bool LocalXDisplayAnswers(const std::string& display) {
    std::string rest = display;
    if (rest.rfind("unix:", 0) == 0)
        rest = rest.substr(4);
    if (rest.empty() || rest[0] != ':')
        return true;
    const std::string number = rest.substr(1, rest.find('.') - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return true;
    const std::string path = "/tmp/.X11-unix/X" + number;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    // An abstract socket may serve the display when the file is missing: let Qt try.
    return ok || access(path.c_str(), F_OK) != 0;
}

// Where the window can be shown; empty when it can, else why not.
std::string NoDisplayReason() {
    const std::string platform = Env("QT_QPA_PLATFORM");
    const std::string x = Env("DISPLAY");
    if (!platform.empty() && platform.rfind("xcb", 0) != 0)
        return {}; // offscreen, wayland, ...: Qt's choice
    if (!x.empty())
        return LocalXDisplayAnswers(x) ? std::string() : "the display " + x + " does not answer";
    if (platform.empty() && !Env("WAYLAND_DISPLAY").empty())
        return {};
    return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
}

// A termination signal is written to a pipe that the event loop watches.
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int RunWindow(int argc, char** argv) {
    const std::string noDisplay = NoDisplayReason();
    if (!noDisplay.empty()) {
        std::fprintf(stderr,
                     "vantiq: %s; to convert without a window use vantiq --convert "
                     "[--format CODE] [--out DIR] FILE...\n",
                     noDisplay.c_str());
        return 2;
    }
    // With an X display the player can show its pictures in the window's panel.
    if (Env("QT_QPA_PLATFORM").empty() && !Env("DISPLAY").empty())
        setenv("QT_QPA_PLATFORM", "xcb", 1);

    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        files.emplace_back(argv[i]);

    int qtArgc = 1;
    ui::TApplication application(qtArgc, argv);
    ui::TQtDispatcher dispatcher;
    dispatcher.SetErrorHandler([&](std::exception_ptr e) { application.ReportError(e); });

    app::TGlobalObject globals;
    globals.InitDefaults();
    ui::TfrmSplash splash(QString::fromStdString(globals.ProductName()),
                          QString::fromStdString(app::TGlobalObject::GetFileVersionText()));
    splash.ShowNow();
    QCoreApplication::setApplicationName(QString::fromStdString(globals.ProductName()));

    app::TStartResult start = app::StartApplication(globals, engine::kPlayerLibraries);
    std::vector<std::string> log;
    if (!start.CatalogueReady)
        log.push_back(start.CatalogueError);
    if (!start.LibrariesLoaded)
        log.push_back(start.LibraryError);
    app::TSettings settings(globals.SettingsFile());
    app::TFormatCatalogue catalogue(globals.FormatFile());
    ui::TQtDialogs dialogs;
    ui::TDirectoryChooser chooser(dialogs);
    dialogs.SetFolderChooser(&chooser);
    application.SetErrorDialogs(&dialogs);
    int status = 0;
    {
        engine::TConvertEngine engine;
        app::TFileListModel list;
        ui::TUiContext context{globals, settings, catalogue, engine, list, dialogs, dispatcher};
        context.OpenWithDesktop = [](const std::string& target, std::string& error) {
            return platform::OpenWithDesktop(target, error);
        };
        ui::TfrmMain window(context, log, files);

        // SIGTERM, SIGINT and SIGHUP close the window as the session's end does.
        std::unique_ptr<QSocketNotifier> notifier;
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
            notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&window] {
                char buffer[16];
                while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
                }
                window.EndSession();
                QCoreApplication::quit();
            });
            struct sigaction action {};
            action.sa_handler = OnTerminationSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                sigaction(s, &action, nullptr);
        }
        QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                         [&window](QSessionManager&) { window.EndSession(); });

        window.show();
        splash.CloseAfter(&window, 1200);
        status = application.exec();
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            std::signal(s, SIG_DFL);
        window.EndSession(); // the close steps, if the loop ended another way
    }
    dispatcher.Close();
    return status;
}

} // namespace vantiq::program
