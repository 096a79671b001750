// vantiq --convert [--format CODE] [--out DIR] [--jobs N] FILE...
//
// The batch conversion without windows, through the same path as the main window's Start:
// the settings file of the data folder (used and updated as the main window would), the
// format catalogue, the file list's Add, the option builder and the engine.
#include "app/batch_run.h"
#include "app/engine_file_opener.h"
#include "app/format_list.h"
#include "app/global_object.h"
#include "app/startup.h"
#include "engine/av/main_thread.h"
#include "program/commands.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantiq::program {

namespace {

int Usage() {
    std::fprintf(stderr, "usage: vantiq --convert [--format CODE] [--out DIR] [--jobs N] FILE...\n"
                         "  (vantiq --list-formats shows the codes)\n");
    return 2;
}

// A test hook, off unless the environment variable VANTIQ_TEST_HOOK names a program (only the
// bad-input batch test sets it): the program is run and waited for with the argument "added"
// after the files were added and before the run starts, and with "ended" and the count of
// ended jobs after each job, so that a test can change the files and folders at those points.
void RunTestHook(const std::string& stage, int count = -1) {
    const char* hook = std::getenv("VANTIQ_TEST_HOOK");
    if (!hook || !*hook)
        return;
    std::string number = std::to_string(count);
    std::vector<char*> args{const_cast<char*>(hook), const_cast<char*>(stage.c_str())};
    if (count >= 0)
        args.push_back(number.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, hook, nullptr, nullptr, args.data(), environ) != 0)
        return;
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
}

// SIGINT, SIGTERM, SIGHUP: the first stops the batch (the running jobs stop and remove their
// temporary files, no new job starts), a second ends the program at once (only temporary
// files can be left then, never a broken file under a final name).
std::atomic<int> g_signal{0};

extern "C" void OnStopSignal(int number) {
    int expected = 0;
    if (!g_signal.compare_exchange_strong(expected, number))
        _exit(128 + expected);
}

class TStopSignals {
public:
    TStopSignals() {
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int s : kSignals)
            sigaction(s, &action, nullptr);
    }
    ~TStopSignals() {
        for (int s : kSignals)
            std::signal(s, SIG_DFL);
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
};

const char* SignalName(int number) {
    switch (number) {
    case SIGINT:
        return "interrupt";
    case SIGTERM:
        return "termination signal";
    default:
        return "hang-up";
    }
}

// Progress on the terminal: one line per file, rewritten in place on a terminal.
class TConsoleView : public app::IBatchView {
public:
    TConsoleView(const app::TFileListModel& list, int jobs)
        : m_list(list), m_jobs(jobs), m_tty(isatty(fileno(stdout)) != 0) {}

    void ProgressChanged(const app::TProgressTexts& t) override {
        if (t.Row < 0)
            return;
        if (t.Row != m_row) {
            m_row = t.Row;
            m_lastShown = -1;
            ++m_index;
        }
        if (!m_tty && t.Percent / 25 == m_lastShown / 25 && m_lastShown >= 0)
            return;
        m_lastShown = t.Percent;
        std::printf("%s[%d/%d] %s  %3d%%%s", m_tty ? "\r" : "", m_index, m_jobs,
                    app::OutputLabelText(m_list.Caption(t.Row)).c_str(), t.Percent,
                    m_tty ? "" : "\n");
        std::fflush(stdout);
    }
    void JobEnded(const app::TJobResult& r) override {
        if (m_tty)
            std::printf("\n");
        if (r.Finished && !r.Failed)
            std::printf("  -> %s\n", r.Output.c_str());
        else if (!r.Failed)
            std::printf("  stopped: %s\n", r.Source.c_str());
        else
            std::printf("  failed: %s: %s\n", r.Source.c_str(),
                        r.Message.empty() ? "stopped" : r.Message.c_str());
        std::fflush(stdout);
        RunTestHook("ended", ++m_ended);
    }

private:
    const app::TFileListModel& m_list;
    int m_jobs;
    bool m_tty;
    int m_row = -1;
    int m_index = 0;
    int m_lastShown = -1;
    int m_ended = 0;
};

} // namespace

int RunConvert(int argc, char** argv) {
    int code = -1;
    int jobs = -1; // -1: the setting
    std::string outDir;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || v < 0 || v > 100000)
                return Usage();
            code = static_cast<int>(v);
        } else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || v < 0 || v > 1024)
                return Usage();
            jobs = static_cast<int>(v);
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            outDir = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return Usage();
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty())
        return Usage();

    app::TGlobalObject globals;
    app::TStartResult start = app::StartApplication(globals, engine::kEngineLibraries);
    if (!start.CatalogueReady) {
        std::fprintf(stderr, "vantiq: %s\n", start.CatalogueError.c_str());
        return 1;
    }
    if (!start.LibrariesLoaded) {
        std::fprintf(stderr, "vantiq: %s\n", start.LibraryError.c_str());
        return 1;
    }
    app::TSettings settings(globals.SettingsFile());
    app::TFormatCatalogue catalogue(globals.FormatFile());
    if (code >= 0) {
        const app::TFormatEntry* entry = app::FindFormat(code);
        if (!entry || !catalogue.HasSection(code)) {
            std::fprintf(stderr, "vantiq: unknown format code %d (see vantiq --list-formats)\n",
                         code);
            return 2;
        }
        settings.SetFormatCode(code);
        settings.SetFormatName(entry->Name);
    }
    if (!outDir.empty()) {
        // The folder asked for on the command line is made when missing.
        std::error_code ec;
        std::filesystem::create_directories(outDir, ec);
        if (ec) {
            std::fprintf(stderr, "vantiq: cannot create %s: %s\n", outDir.c_str(),
                         ec.message().c_str());
            return 1;
        }
        settings.SetOutputDir(std::filesystem::absolute(outDir).lexically_normal().string());
    }
    app::CheckOutputFolders(settings);

    engine::HeadlessDispatcher dispatcher;
    engine::SetMainThreadDispatcher(&dispatcher);
    TStopSignals stopSignals;
    int status = 0;
    {
        engine::TConvertEngine engine;
        app::TConsoleDialogs dialogs(stderr, true);
        app::TFileListModel list;
        app::TEngineFileOpener opener(engine);
        app::TAddContext addContext{settings, catalogue, dialogs, opener};
        app::TAddReport added = list.AddFiles(files, addContext);
        for (const auto& s : added.Skipped) {
            std::fprintf(stderr, "vantiq: skipped %s: %s\n", s.Path.c_str(), s.Reason.c_str());
            status = 1;
        }
        std::printf("Converting %d file(s) to %s (format %d) into %s\n", list.Count(),
                    settings.FormatName().c_str(), settings.FormatCode(),
                    settings.OutputDir().c_str());
        RunTestHook("added");
        if (list.Count() > 0) {
            TConsoleView view(list, list.CheckedCount());
            app::TBatchRun run({engine, list, settings, catalogue, dialogs, -1, jobs}, &view);
            if (g_signal == 0 && run.Prepare() && g_signal == 0) {
                run.Run();
                bool stopping = false;
                while (run.Running()) {
                    dispatcher.WaitFor(
                        [&] { return !run.Running() || (g_signal != 0 && !stopping); },
                        std::chrono::milliseconds(100));
                    if (run.Running() && g_signal != 0 && !stopping) {
                        stopping = true;
                        std::fprintf(stderr, "vantiq: %s: stopping the conversions\n",
                                     SignalName(g_signal));
                        run.Stop();
                    }
                }
            }
            int converted = 0;
            for (const auto& r : run.Results()) {
                if (r.Finished && !r.Failed) {
                    ++converted;
                } else {
                    status = 1;
                    if (!r.Started)
                        std::printf("  failed: %s: %s\n", r.Source.c_str(), r.Message.c_str());
                }
            }
            if (g_signal != 0) {
                for (const auto& r : run.Results())
                    if (r.Finished && !r.Failed)
                        std::printf("converted: %s -> %s\n", r.Source.c_str(), r.Output.c_str());
                    else if (r.Started && !r.Failed)
                        std::printf("stopped: %s\n", r.Source.c_str());
            }
            std::printf("%d of %zu file(s) converted\n", converted, files.size());
        }
    }
    engine::SetMainThreadDispatcher(nullptr);
    if (g_signal != 0)
        return 128 + g_signal;
    return status;
}

} // namespace vantiq::program
