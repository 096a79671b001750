// One conversion job: inputs, outputs, the option state, and the run on a worker thread.
//
// A job is filled on the main thread (OpenInput after the input options are applied,
// OpenOutput after the output options, AddStream for "newvideo" / "newaudio" /
// "newsubtitle"), then run once with Start. The run reads packets from the inputs in time
// order, decodes, passes video frames through the optional per-frame hook, keeps audio and
// video in step, encodes and writes, and reports progress and preview pictures. Whatever
// happens, a started (or stopped-before-start) job ends with exactly one call of the
// terminate callback.
//
// Threads: the set-up operations and the run-control calls (Start, Stop, StopOrTerminate,
// Pause, Resume) belong to the owner's thread (the main thread in the program). The hook,
// progress and preview-bitmap callbacks come on the worker thread; the terminate callback
// comes on the thread that ends the job (the worker, the caller of a non-threaded Start, or a
// short-lived termination thread for a job that never ran). Callbacks are set before Start
// and not changed while the job runs.
#pragma once

#include "engine/options/option_state.h"
#include "engine/options/option_table.h"
#include "engine/picture/bitmap24.h"
#include "engine/transcoder/partial_file.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantiq::engine {

class TTranscoderCore;
class TCustomTranscoder;

// The end of a job (or, with task index -1, of the whole batch).
struct TTerminateInfo {
    std::int32_t TaskIndex = -1;
    bool Finished = false;  // ran to its end without a stop request
    bool Exception = false; // failed
    std::string ExceptionMsg;
};

// One decoded video frame offered to the per-frame hook. The hook may draw into Bitmap; with
// Update left true the bitmap goes back into the frame. StopHook true detaches the hook for
// the rest of the job.
struct PHookInfo {
    std::int32_t TaskIndex = 0;
    TBitmap24* Bitmap = nullptr;  // the decoded frame at its decoded size
    std::int32_t FrameNumber = 0; // 1 for the first hooked frame of the job
    std::int64_t PTS = 0;         // microseconds, the input stream's current time
    bool Update = true;
    bool StopHook = false;
};

// A picture handed to the encoder, at the output size.
struct TPreviewInfo {
    std::int32_t TaskIndex = 0;
    const TBitmap24* Bitmap = nullptr;
    std::int32_t FrameNumber = 0;
    std::int64_t PTS = 0; // microseconds
};

struct PProgressInfo {
    std::int32_t TaskIndex = 0;
    std::int32_t InputIndex = 0;     // current input file; -1 in the last report
    std::int32_t FrameNumber = -1;   // -1 without a video output stream
    std::int32_t FPS = -1;           // -1 without a video output stream
    float Quantizer = -1.0f;         // -1 without a video output stream
    float BitRate = 0.0f;            // kbit/s
    std::int64_t TotalSize = 0;      // bytes
    std::int64_t CurrentTime = 0;    // microseconds
    std::int64_t TotalDuration = -1; // microseconds, -1 unknown
};

// Worker priorities, mapped onto scheduling policy and nice value.
enum class TThreadPriority {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

using TTerminateCallback = std::function<void(TCustomTranscoder& sender, const TTerminateInfo&)>;
using THookCallback = std::function<void(TCustomTranscoder& sender, PHookInfo& info)>;
using TPreviewBitmapCallback =
    std::function<void(TCustomTranscoder& sender, const TPreviewInfo& info)>;
using TProgressCallback = std::function<void(TCustomTranscoder& sender, const PProgressInfo&)>;
// The preview window of the Preview flag, shown by the front end (the engine has no windows):
// called on the worker thread with the picture and its caption ("hh:mm:ss.zzz"); returns
// false once the user closed the window, which turns Preview off for the job.
using TPreviewWindowCallback = std::function<bool(
    TCustomTranscoder& sender, const TBitmap24& bitmap, const std::string& caption)>;
// An input was opened: the demuxer is handed out (the component gives it to the input's
// probe). It stays valid until the job is cleaned up or reset.
using TInputOpenedCallback =
    std::function<void(TCustomTranscoder& sender, int inputIndex, AVFormatContext* context)>;

// Preview flags.
constexpr int kPreviewWindow = 1; // bit 0: a preview window
constexpr int kPreviewBitmap = 2; // bit 1: preview bitmaps to the component

constexpr int kMaxFiles = 20; // inputs and outputs per job (streams per file: kMaxStreams)

class TCustomTranscoder : public IOptionTarget {
public:
    TCustomTranscoder();
    virtual ~TCustomTranscoder();
    TCustomTranscoder(const TCustomTranscoder&) = delete;
    TCustomTranscoder& operator=(const TCustomTranscoder&) = delete;

    // ---- set-up (owner's thread, before Start) ----

    // Back to empty: inputs and outputs closed, option state at its defaults, run state
    // cleared (a terminated job can then be started again).
    void Reset();
    // The current option state that option application writes into.
    TOptionState& Options();
    // Opens an input with the current options; false with LastError() on failure.
    bool OpenInput(const std::string& fileName);
    // Creates an output with its streams; its index, or -1 with LastError() on failure.
    int OpenOutput(const std::string& fileName, bool joinInputs) override;
    // Adds one more stream of that kind (video, audio or subtitle) to the last output;
    // raises FFmpegException on failure.
    void AddStream(AVMediaType kind) override;
    std::vector<AVRational> InputVideoFrameRates() const override;
    // "EnableHook" of the output about to be created: true attaches the hook set by
    // SetHookCallback. The hook works on the decoded frames all outputs share, so false
    // leaves a hook that an earlier output attached in place.
    void SetHookEnabled(bool enabled) override;
    // Removes the output created last (its streams, and its file when nothing was written).
    void DiscardLastOutput();
    int InputCount() const;
    int OutputCount() const;
    // The demuxer of an opened input (nullptr for a bad index).
    AVFormatContext* InputContext(int index) const;
    std::string LastError() const;
    void SetLastError(const std::string& text);
    // Total duration for progress, microseconds (-1 unknown).
    std::int64_t TotalDuration() const;

    // ---- callbacks and per-job settings (before Start) ----
    void SetOnTerminate(TTerminateCallback callback);
    void SetOnProgress(TProgressCallback callback);
    void SetOnPreviewBitmap(TPreviewBitmapCallback callback);
    void SetOnPreviewWindow(TPreviewWindowCallback callback);
    void SetOnInputOpened(TInputOpenedCallback callback);
    // On: outputs added from now on are written under temporary names in their folders,
    // created when the run starts, renamed to their names when the job finished and removed
    // when it failed or was stopped (see TPartialFile). Off (the default): written in place
    // from OpenOutput on. Survives Reset.
    void SetTemporaryOutputNames(bool on);
    // With temporary names: without this callback the final rename replaces a file that took
    // the name meanwhile; with it nothing is replaced and the callback (on the worker thread)
    // names the next name to try. Survives Reset.
    void SetOnNameTaken(TNameTakenCallback callback);
    // Threads of each decoder and encoder of the job (0, the default: as many as the codec
    // likes; several jobs at once on few cores do better with fewer). Survives Reset.
    void SetCodecThreads(int threads);
    // The files a finished job left under their final names (after its termination).
    std::vector<std::string> KeptOutputs() const;
    // The per-frame hook that "EnableHook" attaches (SetHookEnabled).
    void SetHookCallback(THookCallback hook);
    bool HookAttached() const;
    // Microseconds between progress reports (default 500000).
    void SetProgressInterval(std::int64_t microseconds);
    std::int64_t ProgressInterval() const;
    // Preview flags (kPreviewWindow | kPreviewBitmap); changed under the engine lock, also
    // while the job runs.
    void SetPreviewFlags(int flags);
    int PreviewFlags() const;
    void SetVerbosity(int verbosity);

    // ---- run control ----

    // Starts the job: on a worker thread with the given priority when threaded (returns true
    // when a worker thread was started), else runs it to its end on the calling thread.
    // Ignored while running or once terminated. Without inputs or outputs the job fails and
    // terminates at once, without a thread.
    bool Start(bool threaded, TThreadPriority priority = TThreadPriority::tpNormal);
    // Requests the stop; a paused worker is resumed. With wait, returns when the worker left
    // the job; on the main thread pending hand-overs are served meanwhile.
    void Stop(bool wait);
    // A running job is stopped; a job that never ran is terminated on a termination thread
    // of its own (its terminate callback still comes, with Finished false).
    void StopOrTerminate(bool wait);
    // Holds the worker between two packets / lets it go on. No effect without a worker.
    void Pause();
    void Resume();

    bool Running() const { return m_running; }
    bool Terminated() const { return m_terminated; }
    bool Paused() const;
    bool StopRequested() const { return m_stopRequested; }
    bool Finished() const { return m_finished; }
    bool Failed() const { return m_failed; }
    std::string FailureMessage() const;
    // The termination record of this job (task index left at -1 for the owner to fill).
    TTerminateInfo TerminateInfo() const;

protected:
    // Stops a running job and waits for its threads (derived classes call it first in their
    // destructors, before their own members go).
    void Shutdown();
    // Called before the inputs are closed (at the clean-up after a run, on the thread that
    // ends the job, and on Reset): whatever views an input's demuxer lets go of it here.
    virtual void InputsClosing() {}
    // Called first in the run, on the thread that runs the job; an exception fails the job
    // with its text.
    virtual void BeforeRun() {}
    // Called last in the run, after the clean-up and before the termination is delivered, on
    // the thread that runs the job.
    virtual void AfterRun() {}
    // The inputs and outputs the run will have (Start refuses a job without either).
    virtual int PlannedInputCount() const { return InputCount(); }
    virtual int PlannedOutputCount() const { return OutputCount(); }
    // Closes the inputs and outputs and clears the option state, keeping the run state, the
    // callbacks and the hook (owner's thread, or the run's own thread before it transcodes or
    // after its clean-up).
    void ResetCore();
    // The folders the outputs will be made in (held so that they are found again by path).
    std::vector<std::shared_ptr<TOutputFolder>> OutputFolders() const;

private:
    friend class TTranscoderCore;

    void RunBody();
    void Guarded(const std::function<void()>& fn);
    void Fail(const std::string& message);
    void MarkFinished(bool finished);
    void DoTerminate();
    // The worker checks the pause gate once per loop pass.
    void WaitWhilePaused();
    void JoinThreads();
    bool OnRunThread() const;

    std::unique_ptr<TTranscoderCore> m_core; // owner's thread before Start, worker while running

    // Run state. Flags are read from any thread.
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_failed{false};
    std::atomic<std::thread::id> m_runThread{}; // the thread inside RunBody, if any

    mutable std::mutex m_stateLock;         // guards m_failureMessage, m_lastError, m_keptOutputs
    std::string m_failureMessage;           // guarded by m_stateLock
    std::string m_lastError;                // guarded by m_stateLock
    std::vector<std::string> m_keptOutputs; // guarded by m_stateLock

    // Pause gate and the two "done" events.
    mutable std::mutex m_gateLock; // guards m_paused, m_runDone, m_terminateDone
    std::condition_variable m_gateChanged;
    bool m_paused = false;       // guarded by m_gateLock
    bool m_runDone = true;       // guarded by m_gateLock; false while a run is under way
    bool m_terminateDone = true; // guarded by m_gateLock; false while a termination thread runs

    std::thread m_terminateThread; // owner's thread only
    // Set by Start (which the engine component also calls from a termination thread to start
    // the next job), read by Pause on the owner's thread.
    std::atomic<bool> m_threaded{false};

    // Callbacks: set before Start, read by the worker.
    TTerminateCallback m_onTerminate;
    TProgressCallback m_onProgress;
    TPreviewBitmapCallback m_onPreviewBitmap;
    TPreviewWindowCallback m_onPreviewWindow;
    TInputOpenedCallback m_onInputOpened;
    THookCallback m_hook;

    std::atomic<std::int64_t> m_progressInterval{500000}; // microseconds
    std::atomic<int> m_previewFlags{0}; // written under EngineLock(), read by the preview step
};

} // namespace vantiq::engine
