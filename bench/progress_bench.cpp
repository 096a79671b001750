// How long the GUI thread goes without serving its event loop while files are added and while
// a batch runs with its progress window and live picture, and how many files are added per
// second. A 1 ms timer on the GUI thread measures the gaps between its firings.
//
//   progress_bench [--files N] [--convert N] [--priority P] [--screenshot FILE.png] [--gaps MS]
//                  FIXTURE_DIR
//
// N links to FIXTURE_DIR/clip.mp4 (default 200) are added one file per event-loop turn, then
// the first --convert of them (default all) are converted through the progress window (the
// Start the main window calls), previews on. Qt's offscreen platform unless QT_QPA_PLATFORM
// says otherwise. --priority is the setting "priority" (0 idle, 1 normal: the default, 2 lower,
// 3 lowest) of the worker threads. --screenshot saves the progress window three seconds into the
// batch; --gaps lists every gap of at least MS milliseconds with the job then shown.
#include "app/end_actions.h"
#include "app/engine_file_opener.h"
#include "app/global_object.h"
#include "ui/bridge/qt_dispatcher.h"
#include "ui/windows/frm_progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <time.h>
#include <vector>

using namespace vantiq;
namespace fs = std::filesystem;

namespace {

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Gaps between the firings of a 1 ms timer on the GUI thread.
class TGapMeter {
public:
    TGapMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double cpu = ThreadCpuMs();
            if (m_last >= 0) {
                const double gap = (now - m_last) / 1e6;
                m_gaps.push_back(gap);
                // The GUI thread's own CPU time in the gap tells work from waiting.
                if (m_report > 0 && gap >= m_report)
                    std::printf("  gap %.1f ms (GUI thread busy %.1f ms) ending at %.3f s%s\n", gap,
                                cpu - m_lastCpu, now / 1e9,
                                m_where ? (" " + m_where()).c_str() : "");
            }
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    // Prints every gap of at least ms milliseconds, with where() telling what was going on.
    void ReportGaps(double ms, std::function<std::string()> where) {
        m_report = ms;
        m_where = std::move(where);
    }
    void Start() {
        m_gaps.clear();
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }
    double Longest() const {
        return m_gaps.empty() ? 0 : *std::max_element(m_gaps.begin(), m_gaps.end());
    }
    double Percentile(double p) const {
        if (m_gaps.empty())
            return 0;
        std::vector<double> sorted = m_gaps;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<size_t>(p * (sorted.size() - 1))];
    }
    size_t Count() const { return m_gaps.size(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    double m_lastCpu = 0;
    std::vector<double> m_gaps;
    double m_report = 0;
    std::function<std::string()> m_where;
};

// No folder opened, no power-off, from a benchmark.
struct TNoEndActions : app::IEndActions {
    bool OpenFolder(const std::string&, std::string&) override { return true; }
    bool PowerOff(std::string& error) override {
        error = "not from a benchmark";
        return false;
    }
};

constexpr double kGoalMs = 50.0;

} // namespace

int main(int argc, char** argv) {
    int files = 200, convert = -1;
    std::string screenshot, fixtures;
    double reportGaps = 0;
    int priority = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--files" && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (a == "--convert" && i + 1 < argc)
            convert = std::atoi(argv[++i]);
        else if (a == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (a == "--priority" && i + 1 < argc)
            priority = std::atoi(argv[++i]);
        else if (a == "--gaps" && i + 1 < argc)
            reportGaps = std::atof(argv[++i]);
        else
            fixtures = a;
    }
    if (fixtures.empty() || files <= 0 || !fs::is_regular_file(fixtures + "/clip.mp4")) {
        std::fprintf(stderr, "usage: progress_bench [--files N] [--convert N] [--priority P] "
                             "[--screenshot FILE.png] [--gaps MS] FIXTURE_DIR (with clip.mp4)\n");
        return 2;
    }
    convert = convert < 0 ? files : std::min(convert, files);

    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "progress_bench: no temporary folder\n");
        return 1;
    }
    const std::string dir = work.path().toStdString();
    setenv("VANTIQ_DATA_DIR", (dir + "/data").c_str(), 1);
    setenv("HOME", (dir + "/home").c_str(), 1);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        fs::create_directories(dir + "/runtime");
        fs::permissions(dir + "/runtime", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);

    fs::create_directories(dir + "/data");
    fs::create_directories(dir + "/home");
    fs::create_directories(dir + "/sources");
    fs::copy_file(VANTIQ_CATALOGUE, dir + "/data/" + app::kFormatFileName);
    const std::string out = dir + "/out";
    app::TSettings settings(dir + "/data/" + app::kSettingsFileName);
    settings.SetOutputDir(out);
    settings.SetPriority(priority);
    app::TFormatCatalogue catalogue(dir + "/data/" + app::kFormatFileName);
    const std::string clip = fs::absolute(fixtures + "/clip.mp4").string();
    std::vector<std::string> sources;
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/sources/bench_clip_%04d.mp4", i + 1);
        fs::create_symlink(clip, dir + name);
        sources.push_back(dir + name);
    }

    ui::TQtDispatcher dispatcher;
    engine::TConvertEngine engine;
    app::TGlobalObject global;
    app::TFileListModel list;
    app::TConsoleDialogs dialogs(stderr, true);
    TNoEndActions endActions;
    app::SetEndActions(&endActions);
    ui::TUiContext context{global, settings, catalogue, engine, list, dialogs, dispatcher};
    QWidget mainWindow;
    TGapMeter meter;
    meter.ReportGaps(reportGaps, [&] {
        auto* w = mainWindow.findChild<ui::TfrmProgress*>("frmProgress");
        auto* label = w ? w->findChild<QLabel*>("lblProgress") : nullptr;
        auto* bar = w ? w->findChild<QProgressBar*>("progbarFile") : nullptr;
        if (!label || !bar || !w->isVisible())
            return std::string("(adding, or no window)");
        return "(job " + label->text().toStdString() + " at " + std::to_string(bar->value()) + "%)";
    });

    // Add: one file per turn of the event loop, as a window that never freezes adds them.
    app::TEngineFileOpener opener(engine);
    std::string error;
    if (!opener.LoadLibraries(error)) {
        std::fprintf(stderr, "progress_bench: %s\n", error.c_str());
        return 1;
    }
    app::TAddContext addContext{settings, catalogue, dialogs, opener};
    size_t next = 0;
    QElapsedTimer addClock;
    QTimer adder;
    adder.setInterval(0);
    QObject::connect(&adder, &QTimer::timeout, [&] {
        list.AddFiles({sources[next++]}, addContext);
        if (next == sources.size()) {
            adder.stop();
            qt.quit();
        }
    });
    meter.Start();
    addClock.start();
    adder.start();
    qt.exec();
    const double addSeconds = addClock.nsecsElapsed() / 1e9;
    meter.Stop();
    const double addGap = meter.Longest(), addP99 = meter.Percentile(0.99);
    std::printf("add: %d files in %.2f s: %.1f files/s (one file per event-loop turn on the GUI "
                "thread); longest GUI gap %.1f ms, 99th percentile %.1f ms (goal %.0f ms, "
                "ratio %.2f)\n",
                list.Count(), addSeconds, list.Count() / addSeconds, addGap, addP99, kGoalMs,
                addGap / kGoalMs);
    if (list.Count() != files) {
        std::fprintf(stderr, "progress_bench: only %d of %d files were added\n", list.Count(),
                     files);
        return 1;
    }

    // The batch: the first `convert` rows, through the progress window, previews on.
    for (int row = convert; row < list.Count(); ++row)
        list.SetChecked(row, false);
    // The moment the window shows (Start's preparation is over); the screenshot 3 s later.
    QElapsedTimer batchClock;
    double shownAt = -1;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* w = mainWindow.findChild<ui::TfrmProgress*>("frmProgress");
        if (!w || !w->isVisible())
            return;
        watch.stop();
        shownAt = batchClock.nsecsElapsed() / 1e9;
        if (screenshot.empty())
            return;
        QTimer::singleShot(3000, w, [w, &screenshot] {
            if (w->isVisible() && !w->grab().save(QString::fromStdString(screenshot)))
                std::fprintf(stderr, "progress_bench: cannot save %s\n", screenshot.c_str());
        });
    });
    watch.start();
    meter.Start();
    batchClock.start();
    const bool ran = ui::RunBatchWithProgress(context, &mainWindow);
    const double batchSeconds = batchClock.nsecsElapsed() / 1e9;
    meter.Stop();
    int finished = 0;
    for (int row = 0; row < convert; ++row)
        finished += list.CellText(row, app::colProgress) == "100%" ? 1 : 0;
    const double batchGap = meter.Longest();
    std::printf("start: %.2f s from Start to the window (%.1f ms a job made on the GUI thread, "
                "which serves timers and painting meanwhile)\n",
                shownAt, shownAt * 1000 / std::max(convert, 1));
    std::printf("batch: %d of %d jobs finished in %.1f s (%.2f s a job), previews on; longest GUI "
                "gap %.1f ms, 99th percentile %.1f ms, %zu timer firings (goal %.0f ms, ratio "
                "%.2f)\n",
                finished, convert, batchSeconds, batchSeconds / std::max(convert, 1), batchGap,
                meter.Percentile(0.99), meter.Count(), kGoalMs, batchGap / kGoalMs);
    app::SetEndActions(nullptr);
    return ran && finished == convert ? 0 : 1;
}
