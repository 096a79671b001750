// Add without holding up the GUI thread: the files are opened one after another on a worker
// thread with an opener of its own, and each file's result is handed back to the GUI thread
// (the main-thread hand-over, queued) in the order the files were given, where its row is
// appended with the same rules as TFileListModel::AddFiles: folders and files already in the
// list are skipped without being opened, and each remaining file is opened once.
//
// Threads: every member function is called on the GUI thread; the worker only opens files
// and queues their results.
#pragma once

#include "app/file_list.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantiq::app {

// "These files could not be opened:" with one line per file and its reason (at most
// maxLines, then how many more); empty when the list is empty.
std::string AddFailureText(const std::vector<TSkippedFile>& unopened, size_t maxLines = 15);

class TFileAdder {
public:
    // Makes the worker's opener, on the worker thread.
    using TOpenerFactory = std::function<std::unique_ptr<IFileOpener>()>;

    TFileAdder(TFileListModel& list, TOpenerFactory factory);
    // Cancels and waits for the worker.
    ~TFileAdder();
    TFileAdder(const TFileAdder&) = delete;
    TFileAdder& operator=(const TFileAdder&) = delete;

    // Loads the libraries through context.Opener (on this thread), makes the plan and starts
    // the worker on the paths; with expandFolders, a folder stands for the supported files
    // inside it (drag and drop, the command line), else it is skipped. False when nothing was
    // started: the libraries failed (Report().LibrariesFailed) or an Add is running already.
    // context must stay valid until Finished.
    bool Start(const std::vector<std::string>& paths, const TAddContext& context,
               bool expandFolders);
    // Stops at the next file; rows appended so far stay. Finished is called at once.
    void Cancel();

    bool Running() const { return m_running; }
    // Files to open (known once the folders are walked; 0 before) and files handled so far.
    int Total() const { return m_total; }
    int Handled() const { return m_handled; }
    const TAddReport& Report() const { return m_report; }
    // The files that could not be opened, with the opener's reason.
    const std::vector<TSkippedFile>& Unopened() const { return m_unopened; }

    // GUI thread: after each file was handled (a row appended or not), and once at the end.
    void SetOnProgress(std::function<void()> handler) { m_onProgress = std::move(handler); }
    void SetOnFinished(std::function<void()> handler) { m_onFinished = std::move(handler); }

private:
    struct TShared;
    struct TResult;
    void Deliver(const TResult& result); // GUI thread
    void Finish();                       // GUI thread
    void Join();

    TFileListModel& m_list;
    TOpenerFactory m_factory;
    std::shared_ptr<TShared> m_shared; // the run's flags, shared with the worker and its hand-overs
    std::thread m_worker;
    // GUI thread only:
    const TAddContext* m_context = nullptr;
    TAddPlan m_plan;
    TAddReport m_report;
    std::vector<TSkippedFile> m_unopened;
    bool m_running = false;
    int m_total = 0;
    int m_handled = 0;
    std::function<void()> m_onProgress;
    std::function<void()> m_onFinished;
};

// An opener with an engine component of its own, for a thread of its own.
std::unique_ptr<IFileOpener> MakeOwnEngineFileOpener();

} // namespace vantiq::app
