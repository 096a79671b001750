// Run control of a transcoder job: start on a worker thread or on the caller's, the pause
// gate, stop, termination, and the guarded steps of the worker body.
#include "engine/transcoder/transcoder.h"

#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/library_lock.h"
#include "engine/av/main_thread.h"
#include "engine/transcoder/transcoder_core.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantiq::engine {

namespace {

// Scheduling policy and nice value of the calling thread. Raising the priority above normal
// needs privileges that a desktop user normally lacks; that failure is not an error.
void ApplyThreadPriority(TThreadPriority priority) {
    if (priority == TThreadPriority::tpIdle) {
        sched_param param{};
        param.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        return;
    }
    int nice = 0;
    switch (priority) {
    case TThreadPriority::tpLowest:
        nice = 10;
        break;
    case TThreadPriority::tpLower:
        nice = 5;
        break;
    case TThreadPriority::tpHigher:
        nice = -5;
        break;
    case TThreadPriority::tpHighest:
        nice = -10;
        break;
    case TThreadPriority::tpTimeCritical:
        nice = -15;
        break;
    default:
        nice = 0;
        break;
    }
    if (nice != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
}

} // namespace

TCustomTranscoder::TCustomTranscoder() : m_core(std::make_unique<TTranscoderCore>(*this)) {}

TCustomTranscoder::~TCustomTranscoder() {
    Shutdown();
    m_core.reset();
}

void TCustomTranscoder::Shutdown() {
    // A worker still inside the job is asked to stop and waited for; the object cannot go
    // while a thread uses it.
    m_stopRequested = true;
    {
        std::lock_guard guard(m_gateLock);
        m_paused = false;
    }
    m_gateChanged.notify_all();
    JoinThreads();
}

void TCustomTranscoder::JoinThreads() {
    // A worker may be waiting for the main thread (a synchronised event): the wait serves it.
    auto done = [this] {
        std::lock_guard guard(m_gateLock);
        return m_runDone && m_terminateDone;
    };
    bool self = OnRunThread() || m_terminateThread.get_id() == std::this_thread::get_id();
    if (!self)
        while (!WaitServingMainThread(done, std::chrono::milliseconds(20))) {
        }
    if (!m_terminateThread.joinable())
        return;
    if (m_terminateThread.get_id() == std::this_thread::get_id())
        m_terminateThread.detach();
    else
        m_terminateThread.join();
}

void TCustomTranscoder::Reset() {
    JoinThreads();
    m_core->Reset();
    m_running = false;
    m_stopRequested = false;
    m_terminated = false;
    m_finished = false;
    m_failed = false;
    {
        std::lock_guard guard(m_stateLock);
        m_failureMessage.clear();
        m_lastError.clear();
        m_keptOutputs.clear();
    }
    {
        std::lock_guard guard(m_gateLock);
        m_paused = false;
        m_runDone = true;
        m_terminateDone = true;
    }
}

void TCustomTranscoder::ResetCore() {
    m_core->Reset();
}

std::vector<std::shared_ptr<TOutputFolder>> TCustomTranscoder::OutputFolders() const {
    return m_core->OutputFolders();
}

TOptionState& TCustomTranscoder::Options() {
    return m_core->Options;
}

bool TCustomTranscoder::OpenInput(const std::string& fileName) {
    try {
        m_core->OpenInput(fileName);
        int index = m_core->InputCount() - 1;
        if (m_onInputOpened)
            m_onInputOpened(*this, index, m_core->InputContext(index));
        return true;
    } catch (const std::exception& e) {
        SetLastError(e.what());
        return false;
    }
}

int TCustomTranscoder::OpenOutput(const std::string& fileName, bool joinInputs) {
    try {
        return m_core->OpenOutput(fileName, joinInputs);
    } catch (const std::exception& e) {
        SetLastError(e.what());
        return -1;
    }
}

void TCustomTranscoder::DiscardLastOutput() {
    m_core->DiscardLastOutput();
}

void TCustomTranscoder::AddStream(AVMediaType kind) {
    m_core->AddStream(kind);
}

std::vector<AVRational> TCustomTranscoder::InputVideoFrameRates() const {
    return m_core->InputVideoFrameRates();
}

void TCustomTranscoder::SetHookEnabled(bool enabled) {
    // The hook works on the decoded frames, which all outputs share: once an output asked
    // for it, the job keeps it.
    if (enabled && m_hook)
        m_core->HookActive = true;
}

int TCustomTranscoder::InputCount() const {
    return m_core->InputCount();
}

int TCustomTranscoder::OutputCount() const {
    return m_core->OutputCount();
}

AVFormatContext* TCustomTranscoder::InputContext(int index) const {
    return m_core->InputContext(index);
}

std::string TCustomTranscoder::LastError() const {
    std::lock_guard guard(m_stateLock);
    return m_lastError;
}

void TCustomTranscoder::SetLastError(const std::string& text) {
    std::lock_guard guard(m_stateLock);
    m_lastError = text;
}

std::int64_t TCustomTranscoder::TotalDuration() const {
    return m_core->TotalDuration;
}

void TCustomTranscoder::SetOnTerminate(TTerminateCallback callback) {
    m_onTerminate = std::move(callback);
}

void TCustomTranscoder::SetOnProgress(TProgressCallback callback) {
    m_onProgress = std::move(callback);
}

void TCustomTranscoder::SetOnPreviewBitmap(TPreviewBitmapCallback callback) {
    m_onPreviewBitmap = std::move(callback);
}

void TCustomTranscoder::SetOnPreviewWindow(TPreviewWindowCallback callback) {
    m_onPreviewWindow = std::move(callback);
}

void TCustomTranscoder::SetOnInputOpened(TInputOpenedCallback callback) {
    m_onInputOpened = std::move(callback);
}

void TCustomTranscoder::SetCodecThreads(int threads) {
    m_core->CodecThreads = threads < 0 ? 0 : threads;
}

void TCustomTranscoder::SetTemporaryOutputNames(bool on) {
    m_core->TemporaryNames = on;
}

void TCustomTranscoder::SetOnNameTaken(TNameTakenCallback callback) {
    m_core->NameTaken = std::move(callback);
}

std::vector<std::string> TCustomTranscoder::KeptOutputs() const {
    std::lock_guard guard(m_stateLock);
    return m_keptOutputs;
}

void TCustomTranscoder::SetHookCallback(THookCallback hook) {
    m_hook = std::move(hook);
    if (!m_hook)
        m_core->HookActive = false;
}

bool TCustomTranscoder::HookAttached() const {
    return m_core->HookActive;
}

void TCustomTranscoder::SetProgressInterval(std::int64_t microseconds) {
    m_progressInterval = microseconds;
}

std::int64_t TCustomTranscoder::ProgressInterval() const {
    return m_progressInterval;
}

void TCustomTranscoder::SetPreviewFlags(int flags) {
    std::lock_guard guard(EngineLock());
    m_previewFlags = flags;
}

int TCustomTranscoder::PreviewFlags() const {
    return m_previewFlags;
}

void TCustomTranscoder::SetVerbosity(int verbosity) {
    m_core->Options.Verbose = verbosity;
}

// ---- run control ---------------------------------------------------------------------------

bool TCustomTranscoder::Start(bool threaded, TThreadPriority priority) {
    if (m_running || m_terminated)
        return false;
    {
        std::lock_guard guard(m_gateLock);
        if (!m_terminateDone)
            return false; // being terminated without a run
    }
    const char* missing = nullptr;
    if (PlannedOutputCount() == 0)
        missing = "At least one output file must be specified";
    else if (PlannedInputCount() == 0)
        missing = "At least one input file must be specified";
    if (missing) {
        Guarded([&] { m_core->Cleanup(); });
        TEngineLogger::Instance().Log(this, llQuiet, missing);
        Fail(missing);
        Guarded([&] { DoTerminate(); });
        return false;
    }
    JoinThreads();
    // Before m_running: a Pause that sees the run sees how it runs.
    m_threaded = threaded;
    m_running = true;
    m_stopRequested = false;
    m_finished = false;
    m_terminated = false;
    {
        std::lock_guard guard(m_gateLock);
        m_paused = false;
        m_runDone = false;
    }
    if (threaded) {
        // Detached: the run's end (m_runDone) is what the job waits for, and an ended job keeps
        // no thread and no stack while the batch goes on (a joinable thread keeps its stack
        // until joined, which a job kept for the batch's end would be only then).
        std::thread([this, priority] {
            ApplyThreadPriority(priority);
            RunBody();
        }).detach();
        return true;
    }
    RunBody();
    return false;
}

void TCustomTranscoder::RunBody() {
    m_runThread = std::this_thread::get_id();
    m_finished = false;
    Guarded([&] {
        BeforeRun();
        m_core->Transcode();
    });
    Guarded([&] { m_core->CloseEncoders(); });
    Guarded([&] { m_core->CloseDecoders(); });
    // A finished job's outputs get their final names; any other job's are removed.
    Guarded([&] { m_core->Cleanup(m_finished && !m_failed); });
    {
        std::lock_guard guard(m_stateLock);
        m_keptOutputs = m_core->KeptOutputs;
    }
    Guarded([&] { AfterRun(); });
    Guarded([&] { DoTerminate(); });
    m_runThread = std::thread::id();
    {
        // Notified under the lock: the job may go as soon as a waiter sees the run done, and
        // the (detached) worker touches nothing of it once the lock is let go.
        std::lock_guard guard(m_gateLock);
        m_runDone = true;
        m_gateChanged.notify_all();
    }
}

void TCustomTranscoder::Guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        TEngineLogger::Instance().Log(this, llQuiet, e.what());
        Fail(e.what());
    } catch (...) {
        TEngineLogger::Instance().Log(this, llQuiet, "Unknown exception");
        Fail("Unknown exception");
    }
}

void TCustomTranscoder::Fail(const std::string& message) {
    {
        std::lock_guard guard(m_stateLock);
        m_failureMessage = message;
        m_lastError = message;
    }
    m_failed = true;
}

void TCustomTranscoder::MarkFinished(bool finished) {
    m_finished = finished;
}

void TCustomTranscoder::DoTerminate() {
    m_running = false;
    m_terminated = true;
    if (m_onTerminate)
        m_onTerminate(*this, TerminateInfo());
}

TTerminateInfo TCustomTranscoder::TerminateInfo() const {
    TTerminateInfo info;
    info.TaskIndex = -1;
    info.Finished = m_finished;
    info.Exception = m_failed;
    info.ExceptionMsg = FailureMessage();
    return info;
}

std::string TCustomTranscoder::FailureMessage() const {
    std::lock_guard guard(m_stateLock);
    return m_failureMessage;
}

bool TCustomTranscoder::OnRunThread() const {
    return m_runThread.load() == std::this_thread::get_id();
}

void TCustomTranscoder::Stop(bool wait) {
    m_stopRequested = true;
    {
        std::lock_guard guard(m_gateLock);
        m_paused = false;
    }
    m_gateChanged.notify_all();
    // A stop from inside the job's own callbacks cannot wait for the job to end.
    if (!wait || OnRunThread())
        return;
    auto done = [this] {
        std::lock_guard guard(m_gateLock);
        return m_runDone;
    };
    while (!WaitServingMainThread(done, std::chrono::milliseconds(20))) {
    }
}

void TCustomTranscoder::StopOrTerminate(bool wait) {
    if (m_running) {
        Stop(wait);
        return;
    }
    bool startThread = false;
    {
        std::lock_guard guard(m_gateLock);
        if (!m_terminated && m_terminateDone) {
            m_terminateDone = false;
            startThread = true;
        }
    }
    if (startThread) {
        m_stopRequested = true;
        if (m_terminateThread.joinable())
            m_terminateThread.join();
        // The job never ran: its files are closed (empty outputs deleted) and its end is
        // announced from a thread of its own, as a run would.
        m_terminateThread = std::thread([this] {
            Guarded([&] { m_core->Cleanup(); });
            Guarded([&] { DoTerminate(); });
            {
                std::lock_guard guard(m_gateLock);
                m_terminateDone = true;
            }
            m_gateChanged.notify_all();
        });
    }
    if (!wait)
        return;
    auto done = [this] {
        std::lock_guard guard(m_gateLock);
        return m_terminateDone;
    };
    while (!WaitServingMainThread(done, std::chrono::milliseconds(20))) {
    }
}

void TCustomTranscoder::Pause() {
    if (!m_threaded || !m_running)
        return;
    std::lock_guard guard(m_gateLock);
    m_paused = true;
}

void TCustomTranscoder::Resume() {
    {
        std::lock_guard guard(m_gateLock);
        m_paused = false;
    }
    m_gateChanged.notify_all();
}

bool TCustomTranscoder::Paused() const {
    std::lock_guard guard(m_gateLock);
    return m_paused;
}

void TCustomTranscoder::WaitWhilePaused() {
    std::unique_lock lock(m_gateLock);
    m_gateChanged.wait(lock, [this] { return !m_paused || m_stopRequested; });
}

} // namespace vantiq::engine
