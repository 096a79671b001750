// The face of the conversion engine: a job list, worker threads and four events.
//
// The front end loads the libraries through the component, adds one job per source file
// (AddTask with the file's TInputOptions), gives each job its outputs (SetOutputFile with a
// TOutputOptions), starts the batch (StartTask), pauses, resumes or stops it, and receives
// progress, preview bitmaps, the per-frame hook and terminations, each with the job's index in
// the list. At most n jobs run at once; a termination starts the next job.
//
// Threads: operations are called on the main thread. OnCustomHook runs on the job's worker
// thread. OnProgress and OnPreviewBitmap run on the main thread through the main-thread
// hand-over when TriggerEventInMainThread (the worker waits), else on the worker. OnTerminate
// runs, in threaded mode, on a short-lived TDoTerminateThread; without threads, on the
// calling thread. No lock of the component is held while a handler runs, and the calls of
// one handler off the main thread come one at a time. Setting a handler (nullptr detaches)
// returns once the one it replaces is no longer called: it waits for the events already
// raised, serving the main thread meanwhile. Lock order: m_terminateLock, then m_listLock;
// the handler slots' own locks, the library and engine locks below them.
#pragma once

#include "engine/av/main_thread.h"
#include "engine/options/option_records.h"
#include "engine/transcoder/transcode_job.h"
#include "engine/transcoder/transcoder.h"
#include "media/probe/media_probe.h"

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantiq::engine {

// Ordered list of owned jobs.
class TJobList {
public:
    int Add(std::unique_ptr<TTranscodeJob> job);
    TTranscodeJob* Get(int index) const;
    int IndexOf(const TCustomTranscoder* job) const;
    int Count() const { return static_cast<int>(m_jobs.size()); }
    void Delete(int index);
    void Clear();
    void PauseAll();
    void ResumeAll();
    void StopAll(bool wait);
    void SetPreview(bool on);
    void SetPreviewBitmap(bool on);

private:
    // Removes the jobs from the list; while StopAll walks the list (a waiting stop serves
    // main-thread hand-overs, whose handlers may clear the list) they are kept alive until the
    // walk is over, since one of them is still inside its stop.
    void Retire(std::vector<std::unique_ptr<TTranscodeJob>>::iterator first,
                std::vector<std::unique_ptr<TTranscodeJob>>::iterator last);

    std::vector<std::unique_ptr<TTranscodeJob>> m_jobs;
    std::vector<std::unique_ptr<TTranscodeJob>> m_retired; // freed when StopAll ends
    int m_walking = 0;                                     // StopAll calls in progress
};

class TCustomConvertEngine;
using TCustomHookEvent = std::function<void(TCustomConvertEngine& sender, PHookInfo& info)>;
using TPreviewBitmapEvent =
    std::function<void(TCustomConvertEngine& sender, const TPreviewInfo& info)>;
using TProgressEvent = std::function<void(TCustomConvertEngine& sender, const PProgressInfo& info)>;
using TTerminateEvent =
    std::function<void(TCustomConvertEngine& sender, const TTerminateInfo& info)>;

class TCustomConvertEngine {
public:
    TCustomConvertEngine();
    virtual ~TCustomConvertEngine();
    TCustomConvertEngine(const TCustomConvertEngine&) = delete;
    TCustomConvertEngine& operator=(const TCustomConvertEngine&) = delete;

    bool LoadLibraries(const std::string& folder);
    // The job's index, or -1 with LastError(). Raises only "Cannot AddTask while working.".
    int AddTask(const std::string& fileName, const TInputOptions* options = nullptr);
    // False with LastError() on failure. Raises only "Cannot SetOutputFile while working.".
    bool SetOutputFile(int taskIndex, const std::string& fileName,
                       const TOutputOptions* options = nullptr);
    void RemoveTask(int taskIndex);
    void ClearTasks();
    // n > 0: threaded, at most n jobs at once; 0: every job in turn on the calling thread.
    void StartTask(int n);
    void PauseAll();
    void ResumeAll();
    void StopAll(bool wait);
    int TaskCount() const;
    // The probe of that input of that job (nullptr for bad indexes).
    media::TMediaProbe* GetProbe(int taskIndex, int inputIndex);
    // The component's own probe, for the front end.
    media::TMediaProbe& Probe() { return *m_probe; }
    TTranscodeJob* Job(int taskIndex) const;

    std::string LastError() const { return m_lastError; }
    bool Working() const;
    bool AllDone() const;

    // Properties.
    std::string About() const { return "Vantiq conversion engine"; }
    std::string Version() const { return "1.0"; }
    bool Preview() const { return m_preview; }
    void SetPreview(bool on);
    bool PreviewBitmap() const { return m_previewBitmap; }
    void SetPreviewBitmap(bool on);
    int ProgressInterval() const { return m_progressInterval; }
    // Milliseconds; values <= 100 become 100.
    void SetProgressInterval(int milliseconds);
    TThreadPriority ThreadPriority() const { return m_priority; }
    void SetThreadPriority(TThreadPriority priority) { m_priority = priority; }
    bool TriggerEventInMainThread() const { return m_triggerInMainThread; }
    void SetTriggerEventInMainThread(bool on) { m_triggerInMainThread = on; }
    int Verbosity() const { return m_verbosity; }
    void SetVerbosity(int verbosity) { m_verbosity = verbosity; }
    // On: a job whose outputs are set lets go of its input and outputs until it starts (see
    // TTranscodeJob::Park), so that a batch of any size holds the same open files and
    // memory; its input probe sees no file meanwhile. Off (the default): the input stays open
    // from AddTask on.
    bool OpenJobsWhenStarted() const { return m_openWhenStarted; }
    void SetOpenJobsWhenStarted(bool on) { m_openWhenStarted = on; }
    // Threads of each decoder and encoder of the jobs added from now on (0: the codec's
    // choice; see TCustomTranscoder::SetCodecThreads).
    int CodecThreads() const { return m_codecThreads; }
    void SetCodecThreads(int threads) { m_codecThreads = threads; }

    // Events: set while no batch is working.
    void SetOnCustomHook(TCustomHookEvent handler);
    void SetOnPreviewBitmap(TPreviewBitmapEvent handler);
    void SetOnProgress(TProgressEvent handler);
    void SetOnTerminate(TTerminateEvent handler);

private:
    void RefuseWhileWorking(const char* operation) const;
    void AttachCallbacks(TTranscodeJob& job);
    void StartNextJob(); // under m_terminateLock or on the main thread before any ran
    void JobTerminated(TCustomTranscoder& job, const TTerminateInfo& info);
    // Under m_terminateLock: counts the queued terminations, starts further jobs.
    void CountTerminations(std::vector<TTerminateInfo>& deliveries);
    // Counts, releases the lock, delivers.
    void FinishTerminateStep(std::unique_lock<std::mutex>& guard,
                             std::vector<TTerminateInfo>& deliveries);
    // Threaded: queues a termination thread (under m_terminateLock, to keep the order);
    // otherwise calls the handler (without the lock).
    void DeliverTermination(const TTerminateInfo& info, bool threaded);
    int IndexOfJob(const TCustomTranscoder* job) const;

    std::string m_lastError;       // main thread only
    TJobList m_jobs;               // structure: main thread; lookups from workers under m_listLock
    mutable std::mutex m_listLock; // guards m_jobs' structure against lookups from workers
    std::unique_ptr<media::TMediaProbe> m_probe;

    // Batch counters: guarded by m_terminateLock (written on the main thread under it too).
    int m_terminatedCount = 0;
    int m_nextIndex = 0;
    int m_jobsToStart = 0;
    bool m_allDone = false;
    bool m_threaded = false;
    bool m_working = false;
    // The thread inside a terminate step (it holds m_terminateLock), and the terminations
    // that arrived on that same thread meanwhile.
    std::atomic<std::thread::id> m_terminateOwner{};
    std::vector<std::pair<TCustomTranscoder*, TTerminateInfo>> m_reentrant; // m_terminateLock

    mutable std::mutex m_terminateLock;

    // The handlers, each with the events in flight to it.
    THandlerSlot<TCustomHookEvent> m_onCustomHook{TCallOrder::OneAtATime};
    THandlerSlot<TPreviewBitmapEvent> m_onPreviewBitmap{TCallOrder::OneAtATime};
    THandlerSlot<TProgressEvent> m_onProgress{TCallOrder::OneAtATime};
    THandlerSlot<TTerminateEvent> m_onTerminate{TCallOrder::OneAtATime};

    std::atomic<bool> m_preview{false};
    std::atomic<bool> m_previewBitmap{false};
    std::atomic<int> m_progressInterval{500};
    std::atomic<TThreadPriority> m_priority{TThreadPriority::tpNormal};
    std::atomic<bool> m_triggerInMainThread{true};
    int m_verbosity = 1;
    bool m_openWhenStarted = false; // main thread only
    int m_codecThreads = 0;         // main thread only

    // Termination threads in flight (TDoTerminateThread); the destructor waits for them.
    std::mutex m_terminateThreadsLock; // guards m_terminateThreads
    std::condition_variable m_terminateThreadsDone;
    int m_terminateThreads = 0; // guarded by m_terminateThreadsLock
};

class TConvertEngine : public TCustomConvertEngine {};

} // namespace vantiq::engine
