// The batch run: Start turns every checked row of the file list into one engine job and the
// jobs run, several at once ("jobsAtOnce"); the engine's progress, preview and termination
// events are routed to their rows through the task-to-row map; the progress window follows
// the oldest running job and the whole batch; the end actions run once, after every job
// ended, when the last job in list order finished. A job opens its input and makes its output
// only when it starts, so that a batch of any size holds the same files and memory.
//
// The progress window (and, without windows, the command line) watches the run through
// IBatchView. Threads: every operation and every IBatchView call happen on the main thread;
// the engine's termination events, which arrive on termination threads, are handed to the main
// thread before they touch anything. The per-frame hook runs on the job's worker thread and
// reads the rows' records, which do not change while a batch runs.
#pragma once

#include "app/dialogs.h"
#include "app/file_list.h"
#include "app/format_catalogue.h"
#include "app/output_path.h"
#include "app/remaining_time.h"
#include "app/settings.h"
#include "convert/convert_engine.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vantiq::app {

inline constexpr const char* kNoCheckedRowText = "Please select a file by clicking the check box!";

// What the progress window shows for one progress event.
struct TProgressTexts {
    int Row = -1;
    int Percent = 0;
    std::string Time;      // lblTime: "45 Second"
    std::string Length;    // lblLength: "90 Second"
    std::string Size;      // lblSize: "1234 kb"
    std::string Progress;  // lblProgress: "[1/3]"
    std::string Output;    // lblOutput: the row caption, shortened
    std::string Remaining; // the batch's time left, "h:mm:ss"; "" while it cannot be told
    int Overall = 0;       // the batch's progress, 0..100
};

// current x 100 div total; 0 while the total is unknown or 0, never outside 0..100.
int ProgressPercent(std::int64_t currentUs, std::int64_t totalUs);
TProgressTexts MakeProgressTexts(const engine::PProgressInfo& info, int jobCount,
                                 const std::string& caption);
// The caption when shorter than 51 characters, else its first 44 characters, ".." and its
// extension with the dot.
std::string OutputLabelText(const std::string& caption);
// "priority": 0 idle, 1 normal, 2 lower, 3 lowest; false for any other value.
bool PriorityFromSetting(int value, engine::TThreadPriority& priority);

// How many files to convert at once and with how many codec threads each.
struct TJobsAtOnce {
    int Jobs = 1;
    int CodecThreads = 0; // 0: the codec's own choice
};
// setting: "jobsAtOnce" (0 automatic, else that many); cores: the machine's; jobs: the
// batch's. Never more than the jobs of the batch, at least 1.
TJobsAtOnce ChooseJobsAtOnce(int setting, int cores, int jobs);
// The processor cores of this machine (at least 1).
int MachineCores();

// How one row of the run ended.
struct TJobResult {
    int Row = -1;
    std::string Source;
    std::string Output;
    bool Started = false;  // became an engine job
    bool Finished = false; // ran to its end
    bool Failed = false;
    std::string Message; // the engine's or the preparation's reason
};
// A failed job marks its row TRowStatus::Failed, a row that could not become a job
// TRowStatus::Skipped, both with the reason (see TFileListModel::SetRowStatus).

class IBatchView {
public:
    virtual ~IBatchView() = default;
    virtual void ProgressChanged(const TProgressTexts& texts) {}
    // A new picture of the converted frames (the preview bitmap).
    virtual void PreviewChanged(const engine::TBitmap24& bitmap) {}
    virtual void JobEnded(const TJobResult& result) {}
    // All jobs ended: the progress window closes, the main window's buttons come back.
    virtual void RunOver() {}
};

struct TBatchContext {
    engine::TConvertEngine& Engine;
    TFileListModel& List;
    TSettings& Settings;
    const TFormatCatalogue& Catalogue;
    IDialogs& Dialogs;
    // The format the main window shows; -1: "FormatCode" of the settings file.
    int FormatCode = -1;
    // Files converted at once (0 automatic); -1: "jobsAtOnce" of the settings file.
    int JobsAtOnce = -1;
};

class TBatchRun {
public:
    explicit TBatchRun(const TBatchContext& context, IBatchView* view = nullptr);
    ~TBatchRun();
    TBatchRun(const TBatchRun&) = delete;
    TBatchRun& operator=(const TBatchRun&) = delete;

    // Start: the jobs of the checked rows are made and handed to the engine. False when
    // there is nothing to run (no checked row: the warning is shown; or no row could be
    // made into a job: see Results()).
    bool Prepare();
    // The progress window's show: the jobs run on worker threads, JobsAtOnce() at a time.
    void Run();
    // Pause, Resume and Stop act on every running job.
    void Pause();
    void Resume();
    // Cancel / Stop: no further job starts, the running ones stop; waits for them.
    void Stop();
    // What Run uses (known after Prepare).
    TJobsAtOnce JobsAtOnce() const { return m_jobsAtOnce; }
    bool Running() const { return m_running; }
    bool Paused() const { return m_paused; }

    void SetOpenFolderAtEnd(bool on) { m_openFolderAtEnd = on; }
    void SetShutDownAtEnd(bool on) { m_shutDownAtEnd = on; }

    const std::vector<int>& TaskToRow() const { return m_taskToRow; }
    const std::vector<TJobResult>& Results() const { return m_results; }
    const engine::TBitmap24& PreviewBitmap() const { return m_preview; }
    // Messages of the end actions that failed (open folder, shut down), to be shown after the
    // run is over. The power-off runs on a thread of its own (EndActions().PowerOff may wait
    // for the user's password); its failure joins the list in WaitEndActions.
    const std::vector<std::string>& EndActionErrors() const { return m_endActionErrors; }
    bool EndActionsPending() const { return m_powerOff.joinable() && !m_powerOffDone; }
    // Waits, serving main-thread hand-overs, until a power-off request returned.
    void WaitEndActions();

private:
    void OnProgress(const engine::PProgressInfo& info);
    void OnPreview(const engine::TPreviewInfo& info);
    void OnTerminate(const engine::TTerminateInfo& info); // main thread
    void RunEndActions();
    int RowOfTask(int task) const;
    double ActiveSeconds() const;
    // The job the progress window follows: the oldest running one (-1 none).
    int FollowedTask() const;

    TBatchContext m_context;
    IBatchView* m_view;
    std::vector<int> m_taskToRow;      // main thread; read by the hook while a batch runs
    std::vector<TJobResult> m_results; // main thread; one per checked row, in row order
    std::vector<int> m_resultOfTask;   // main thread: task index -> index in m_results
    // The output names of the run; the jobs ask it again from their worker threads.
    std::shared_ptr<TOutputNames> m_names = std::make_shared<TOutputNames>();
    engine::TBitmap24 m_preview; // main thread
    std::vector<std::string> m_endActionErrors;
    bool m_openFolderAtEnd = false;
    bool m_shutDownAtEnd = false;
    bool m_running = false;
    bool m_paused = false;
    // The time left: job lengths from Prepare, progress so far, converting time without pauses
    // (main thread).
    std::vector<std::int64_t> m_jobLengths;
    TRemainingTime m_remaining;
    std::chrono::steady_clock::duration m_activeBefore{};
    std::chrono::steady_clock::time_point m_activeSince;
    TProgressTexts m_lastTexts;     // of the latest progress event shown (main thread)
    TJobsAtOnce m_jobsAtOnce;       // main thread
    std::set<int> m_runningTasks;   // main thread: jobs that reported progress and did not end
    bool m_stopped = false;         // main thread: Stop was called during the run
    bool m_lastJobFinished = false; // main thread: the last job in list order finished
    // The power-off request: the thread object on the main thread only.
    std::thread m_powerOff;
    std::atomic<bool> m_powerOffDone{false};
    std::mutex m_powerOffLock;
    std::string m_powerOffError; // guarded by m_powerOffLock
    // Cleared by the destructor: progress and preview events served while it detaches the
    // handlers, and termination hand-overs still queued, then do nothing.
    std::shared_ptr<std::atomic<bool>> m_alive;
};

} // namespace vantiq::app
