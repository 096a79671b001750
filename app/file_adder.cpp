/*
 * Runs an Add on a worker thread: Start prepares the plan on the GUI thread, the worker expands
 * folders, screens each path and opens it with an opener made by the factory, and each result is
 * posted back to the GUI thread, where Deliver appends the row and Finish ends the run. One
 * TShared per run carries the cancel and alive flags to the worker and to every posted call, so
 * calls left over from a cancelled run or a destroyed adder are dropped. AddFailureText formats
 * the unopened files for a message.
 */
#include "app/file_adder.h"

#include "app/dropped_files.h"
#include "app/engine_file_opener.h"
#include "convert/convert_engine.h"
#include "engine/av/main_thread.h"

#include <filesystem>
#include <set>

namespace vantiq::app {

// Example: with 20 unopened files and maxLines 15, fifteen lines are written, then "... and 5
// more.".
std::string AddFailureText(const std::vector<TSkippedFile>& unopened, size_t maxLines) {
    if (unopened.empty())
        return {};
    std::string text = "These files could not be opened:";
    for (size_t i = 0; i < unopened.size() && i < maxLines; ++i) {
        const TSkippedFile& f = unopened[i];
        // The engine's reasons often begin with the file's name already.
        std::string reason = f.Reason;
        // rfind at position 0 is a prefix test: a reason "a.mp4: bad header" for path "a.mp4"
        // becomes "bad header", so the name is not printed twice.
        if (reason.rfind(f.Path + ": ", 0) == 0)
            reason.erase(0, f.Path.size() + 2);
        text += "\n" + f.Path + ": " + (reason.empty() ? "cannot be opened" : reason);
    }
    if (unopened.size() > maxLines)
        text += "\n... and " + std::to_string(unopened.size() - maxLines) + " more.";
    return text;
}

namespace {

// Owns the engine the wrapped opener refers to; m_engine is declared first, so it is built before
// m_opener and destroyed after it.
class TOwnEngineOpener : public IFileOpener {
public:
    TOwnEngineOpener() : m_opener(m_engine) {}
    bool LoadLibraries(std::string& error) override { return m_opener.LoadLibraries(error); }
    void ClearTasks() override { m_opener.ClearTasks(); }
    bool OpenFile(const std::string& path, TProbeResult& result, std::string& error) override {
        return m_opener.OpenFile(path, result, error);
    }

private:
    engine::TConvertEngine m_engine;
    TEngineFileOpener m_opener;
};

} // namespace

std::unique_ptr<IFileOpener> MakeOwnEngineFileOpener() {
    return std::make_unique<TOwnEngineOpener>();
}

struct TFileAdder::TShared {
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> Alive{true}; // cleared by the adder's destructor
};

struct TFileAdder::TResult {
    std::string Path;
    bool Opened = false;
    std::string Skip; // why it was not opened (a folder, already in the list); silent
    std::string Error;
    TProbeResult Probe;
};

TFileAdder::TFileAdder(TFileListModel& list, TOpenerFactory factory)
    : m_list(list), m_factory(std::move(factory)) {}

// Clearing Alive makes every call the worker has already posted skip its body, since those calls
// capture this; Join then waits for the worker to end its current file.
TFileAdder::~TFileAdder() {
    if (m_shared) {
        m_shared->Cancelled = true;
        m_shared->Alive = false;
    }
    Join();
}

void TFileAdder::Join() {
    if (m_worker.joinable())
        m_worker.join();
}

bool TFileAdder::Start(const std::vector<std::string>& paths, const TAddContext& context,
                       bool expandFolders) {
    if (m_running)
        return false;
    m_report = TAddReport();
    m_unopened.clear();
    m_total = 0;
    m_handled = 0;
    if (!m_list.BeginAdd(context, m_plan, m_report))
        return false;
    // A worker left over from a cancelled Add ends its file first.
    if (m_shared)
        m_shared->Cancelled = true;
    // The new run's flags are made only after the old worker has ended, so its posted calls still
    // see the old, cancelled TShared and are dropped.
    Join();
    m_context = &context;
    m_running = true;
    auto shared = std::make_shared<TShared>();
    m_shared = shared;

    // The worker adds each path it opens to its copy of this set, so a path given twice in one Add
    // is opened once and the second is skipped.
    std::set<std::string> inList; // captions at the start: never opened again
    for (int i = 0; i < m_list.Count(); ++i)
        inList.insert(m_list.Caption(i));

    m_worker = std::thread([this, shared, paths, expandFolders, inList = std::move(inList),
                            factory = m_factory]() mutable {
        // Every hand-over is queued to the main thread and runs only while the adder is alive and
        // this run is not cancelled.
        auto post = [this, shared](std::function<void()> fn) {
            engine::RunOnMainThread(
                [shared, fn = std::move(fn)] {
                    if (shared->Alive && !shared->Cancelled)
                        fn();
                },
                false);
        };
        std::vector<std::string> files =
            expandFolders ? ExpandDroppedPaths(paths, &shared->Cancelled) : paths;
        const int total = static_cast<int>(files.size());
        // The count is posted instead of written here, so m_total is only touched on the GUI
        // thread.
        post([this, total] { m_total = total; });
        std::unique_ptr<IFileOpener> opener = factory();
        std::string libraryError;
        // When loading fails, the folder and duplicate checks still run and every other file gets
        // the library error as its reason.
        const bool libraries = opener->LoadLibraries(libraryError);
        for (const auto& path : files) {
            if (shared->Cancelled)
                break;
            TResult result;
            result.Path = path;
            std::error_code ec;
            if (std::filesystem::is_directory(path, ec))
                result.Skip = "is a folder";
            else if (!inList.insert(path).second)
                result.Skip = "is already in the list";
            else if (!libraries)
                result.Error = libraryError;
            else
                result.Opened = opener->OpenFile(path, result.Probe, result.Error);
            // Removes the task the open made, so the worker's engine does not collect tasks across
            // files.
            if (result.Opened)
                opener->ClearTasks();
            post([this, result = std::move(result)] { Deliver(result); });
        }
        // The opener is destroyed on the worker thread that made it, before Finish is posted.
        opener.reset();
        post([this] { Finish(); });
    });
    return true;
}

void TFileAdder::Deliver(const TResult& result) {
    ++m_handled;
    if (!result.Skip.empty()) {
        m_report.Skipped.push_back({result.Path, result.Skip});
    } else if (!result.Opened) {
        m_report.Skipped.push_back({result.Path, result.Error});
        m_unopened.push_back({result.Path, result.Error});
    } else if (m_list.Contains(result.Path)) {
        // Added meanwhile by another way in.
        m_report.Skipped.push_back({result.Path, "is already in the list"});
    } else {
        m_list.AppendOpened(result.Path, result.Probe, m_plan, *m_context, m_report);
    }
    if (m_onProgress)
        m_onProgress();
}

void TFileAdder::Finish() {
    // Guards against a second Finish, as Cancel has already finished the run.
    if (!m_running)
        return;
    m_running = false;
    m_context = nullptr;
    if (m_onFinished)
        m_onFinished();
}

void TFileAdder::Cancel() {
    if (!m_running)
        return;
    // Setting the flag makes all later hand-overs of this run do nothing, including the worker's
    // own Finish.
    m_shared->Cancelled = true;
    m_report.Cancelled = true;
    Finish();
}

} // namespace vantiq::app
