#include "convert/convert_engine.h"

#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/library_loader.h"
#include "engine/av/library_lock.h"

#include <thread>

namespace vantiq::engine {

namespace {

// An input's probe slot holds the media probe, which views the job's opened demuxer.
class TJobInputProbe : public IInputProbe {
public:
    void AttachContext(AVFormatContext* context) override { probe.AttachContext(context); }
    media::TMediaProbe probe;
};

} // namespace

// ---- TJobList ----

int TJobList::Add(std::unique_ptr<TTranscodeJob> job) {
    m_jobs.push_back(std::move(job));
    return Count() - 1;
}

TTranscodeJob* TJobList::Get(int index) const {
    return index >= 0 && index < Count() ? m_jobs[static_cast<size_t>(index)].get() : nullptr;
}

int TJobList::IndexOf(const TCustomTranscoder* job) const {
    for (int i = 0; i < Count(); ++i)
        if (m_jobs[static_cast<size_t>(i)].get() == job)
            return i;
    return -1;
}

void TJobList::Retire(std::vector<std::unique_ptr<TTranscodeJob>>::iterator first,
                      std::vector<std::unique_ptr<TTranscodeJob>>::iterator last) {
    if (m_walking > 0)
        for (auto i = first; i != last; ++i)
            m_retired.push_back(std::move(*i));
    m_jobs.erase(first, last);
}

void TJobList::Delete(int index) {
    if (index >= 0 && index < Count())
        Retire(m_jobs.begin() + index, m_jobs.begin() + index + 1);
}

void TJobList::Clear() {
    Retire(m_jobs.begin(), m_jobs.end());
}

void TJobList::PauseAll() {
    for (auto& j : m_jobs)
        j->Pause();
}

void TJobList::ResumeAll() {
    for (auto& j : m_jobs)
        j->Resume();
}

void TJobList::StopAll(bool wait) {
    // By index: a handler served during a waiting stop may clear the list under the walk.
    struct TWalk {
        TJobList& List;
        explicit TWalk(TJobList& list) : List(list) { ++List.m_walking; }
        ~TWalk() {
            if (--List.m_walking == 0)
                List.m_retired.clear();
        }
    } walk(*this);
    for (std::size_t i = 0; i < m_jobs.size(); ++i)
        m_jobs[i]->StopOrTerminate(wait);
}

// The job changes its flags under the engine lock itself.
void TJobList::SetPreview(bool on) {
    for (auto& j : m_jobs) {
        int flags = j->PreviewFlags();
        j->SetPreviewFlags(on ? flags | kPreviewWindow : flags & ~kPreviewWindow);
    }
}

void TJobList::SetPreviewBitmap(bool on) {
    for (auto& j : m_jobs) {
        int flags = j->PreviewFlags();
        j->SetPreviewFlags(on ? flags | kPreviewBitmap : flags & ~kPreviewBitmap);
    }
}

// ---- TCustomConvertEngine ----

namespace {

// Deliveries of threaded terminations keep the order in which the jobs ended, although each
// comes on a thread of its own.
struct TerminateOrder {
    std::mutex lock; // guards next, issued
    std::condition_variable turn;
    std::uint64_t issued = 0;
    std::uint64_t next = 0;
};

TerminateOrder& Order() {
    static TerminateOrder order;
    return order;
}

} // namespace

TCustomConvertEngine::TCustomConvertEngine() : m_probe(std::make_unique<media::TMediaProbe>()) {}

TCustomConvertEngine::~TCustomConvertEngine() {
    // No job may call back into a half-destroyed component, nor into handlers whose owners
    // are going away: the handlers are detached all at once, the events in flight waited
    // out, then the jobs stopped and the termination threads waited for (every wait serves
    // main-thread hand-overs).
    {
        std::lock_guard guard(m_terminateLock);
        m_jobsToStart = 0;
    }
    const std::uint64_t hook = m_onCustomHook.Replace(nullptr);
    const std::uint64_t preview = m_onPreviewBitmap.Replace(nullptr);
    const std::uint64_t progress = m_onProgress.Replace(nullptr);
    const std::uint64_t terminate = m_onTerminate.Replace(nullptr);
    m_onCustomHook.WaitReplaced(hook);
    m_onPreviewBitmap.WaitReplaced(preview);
    m_onProgress.WaitReplaced(progress);
    m_onTerminate.WaitReplaced(terminate);
    m_jobs.StopAll(true);
    WaitServingMainThread(
        [this] {
            std::lock_guard guard(m_terminateThreadsLock);
            return m_terminateThreads == 0;
        },
        std::chrono::hours(24));
    { std::lock_guard g(m_terminateLock); } // a terminate step still counting
    std::lock_guard guard(m_listLock);
    m_jobs.Clear();
}

bool TCustomConvertEngine::LoadLibraries(const std::string& folder) {
    auto& loader = TLibraryLoader::Instance();
    loader.SetLibraryFolder(folder);
    if (loader.LoadSet(kEngineLibraries))
        return true;
    m_lastError = loader.LastError();
    return false;
}

bool TCustomConvertEngine::Working() const {
    std::lock_guard guard(m_terminateLock);
    return m_working;
}

bool TCustomConvertEngine::AllDone() const {
    std::lock_guard guard(m_terminateLock);
    return m_allDone;
}

void TCustomConvertEngine::RefuseWhileWorking(const char* operation) const {
    if (Working())
        throw FFmpegException(Format("Cannot %s while working.", operation));
}

int TCustomConvertEngine::IndexOfJob(const TCustomTranscoder* job) const {
    std::lock_guard guard(m_listLock);
    return m_jobs.IndexOf(job);
}

TTranscodeJob* TCustomConvertEngine::Job(int taskIndex) const {
    std::lock_guard guard(m_listLock);
    return m_jobs.Get(taskIndex);
}

int TCustomConvertEngine::TaskCount() const {
    std::lock_guard guard(m_listLock);
    return m_jobs.Count();
}

void TCustomConvertEngine::AttachCallbacks(TTranscodeJob& job) {
    // On the worker thread, whatever TriggerEventInMainThread.
    job.SetHookCallback([this](TCustomTranscoder& sender, PHookInfo& info) {
        m_onCustomHook.Raise(false, [&](const TCustomHookEvent& handler) {
            info.TaskIndex = IndexOfJob(&sender);
            handler(*this, info);
        });
    });
    job.SetOnPreviewBitmap([this](TCustomTranscoder& sender, const TPreviewInfo& info) {
        m_onPreviewBitmap.Raise(m_triggerInMainThread, [&](const TPreviewBitmapEvent& handler) {
            TPreviewInfo record = info;
            record.TaskIndex = IndexOfJob(&sender);
            handler(*this, record);
        });
    });
    job.SetOnProgress([this](TCustomTranscoder& sender, const PProgressInfo& info) {
        m_onProgress.Raise(m_triggerInMainThread, [&](const TProgressEvent& handler) {
            PProgressInfo record = info;
            record.TaskIndex = IndexOfJob(&sender);
            handler(*this, record);
        });
    });
    job.SetOnTerminate([this](TCustomTranscoder& sender, const TTerminateInfo& info) {
        JobTerminated(sender, info);
    });
}

int TCustomConvertEngine::AddTask(const std::string& fileName, const TInputOptions* options) {
    RefuseWhileWorking("AddTask");
    auto job = std::make_unique<TTranscodeJob>();
    try {
        job->Reset();
        job->SetVerbosity(m_verbosity);
        // A file under its final name is always a whole conversion.
        job->SetTemporaryOutputNames(true);
        job->SetCodecThreads(m_codecThreads);
        job->SetPreviewFlags((m_preview ? kPreviewWindow : 0) |
                             (m_previewBitmap ? kPreviewBitmap : 0));
        int inputIndex = job->InputCount();
        if (!job->AddInput(fileName, options)) {
            m_lastError = job->LastError();
            return -1;
        }
        job->SetProbe(inputIndex, std::make_unique<TJobInputProbe>());
        AttachCallbacks(*job);
    } catch (const std::exception& e) {
        m_lastError = e.what();
        return -1;
    }
    std::lock_guard guard(m_listLock);
    return m_jobs.Add(std::move(job));
}

bool TCustomConvertEngine::SetOutputFile(int taskIndex, const std::string& fileName,
                                         const TOutputOptions* options) {
    RefuseWhileWorking("SetOutputFile");
    TTranscodeJob* job = Job(taskIndex);
    if (!job) {
        m_lastError = Format("Invalid task index %d", taskIndex);
        return false;
    }
    if (job->AddOutput(fileName, options) < 0) {
        m_lastError = job->LastError();
        return false;
    }
    if (m_openWhenStarted)
        job->Park();
    return true;
}

void TCustomConvertEngine::RemoveTask(int taskIndex) {
    RefuseWhileWorking("RemoveTask");
    std::lock_guard guard(m_listLock);
    m_jobs.Delete(taskIndex);
}

void TCustomConvertEngine::ClearTasks() {
    {
        std::lock_guard guard(m_terminateLock);
        if (m_working && !m_allDone)
            throw FFmpegException("Cannot ClearTasks while working.");
    }
    // Termination threads of the finished batch may still be delivering.
    WaitServingMainThread(
        [this] {
            std::lock_guard guard(m_terminateThreadsLock);
            return m_terminateThreads == 0;
        },
        std::chrono::hours(24));
    {
        std::lock_guard guard(m_listLock);
        m_jobs.Clear();
    }
    m_lastError.clear();
    std::lock_guard guard(m_terminateLock);
    m_terminatedCount = 0;
    m_nextIndex = 0;
    m_jobsToStart = 0;
    m_allDone = false;
    m_threaded = false;
    m_working = false;
}

void TCustomConvertEngine::StartTask(int n) {
    RefuseWhileWorking("StartTask");
    int count = TaskCount();
    {
        std::lock_guard guard(m_terminateLock);
        m_terminatedCount = 0;
        m_nextIndex = 0;
        m_jobsToStart = count;
        m_allDone = false;
        m_threaded = n > 0;
        m_working = true;
    }
    if (count == 0) {
        // Nothing to run: the batch is done at once.
        {
            std::lock_guard guard(m_terminateLock);
            m_allDone = true;
            if (n > 0)
                DeliverTermination(TTerminateInfo{-1, true, false, {}}, true);
        }
        if (n <= 0)
            DeliverTermination(TTerminateInfo{-1, true, false, {}}, false);
        return;
    }
    if (n > 0) {
        std::unique_lock guard(m_terminateLock);
        m_terminateOwner = std::this_thread::get_id();
        for (int started = 0; started < n && m_jobsToStart > 0; ++started)
            StartNextJob();
        std::vector<TTerminateInfo> deliveries;
        FinishTerminateStep(guard, deliveries);
        return;
    }
    // Not threaded: each job runs to its end here before the next starts.
    for (;;) {
        TTranscodeJob* job = nullptr;
        {
            std::lock_guard guard(m_terminateLock);
            if (m_jobsToStart <= 0)
                break;
            --m_jobsToStart;
            job = Job(m_nextIndex++);
        }
        if (!job)
            break;
        job->SetProgressInterval(static_cast<std::int64_t>(m_progressInterval) * 1000);
        job->Start(false, m_priority);
    }
}

void TCustomConvertEngine::StartNextJob() {
    --m_jobsToStart;
    TTranscodeJob* job = Job(m_nextIndex++);
    if (!job)
        return;
    job->SetProgressInterval(static_cast<std::int64_t>(m_progressInterval) * 1000);
    job->Start(true, m_priority);
}

void TCustomConvertEngine::DeliverTermination(const TTerminateInfo& info, bool threaded) {
    auto deliver = [this, &info] {
        m_onTerminate.Raise(false, [&](const TTerminateEvent& handler) { handler(*this, info); });
    };
    if (!threaded) {
        // Called without m_terminateLock (see JobTerminated), on the thread that ran the job.
        deliver();
        return;
    }
    if (!m_onTerminate.Attached())
        return;
    std::uint64_t ticket;
    {
        std::lock_guard guard(Order().lock);
        ticket = Order().issued++;
    }
    {
        std::lock_guard guard(m_terminateThreadsLock);
        ++m_terminateThreads;
    }
    // TDoTerminateThread: its own copy of the record, the handler on its own thread, in the
    // order in which the terminations happened.
    std::thread([this, info, ticket] {
        {
            std::unique_lock lock(Order().lock);
            Order().turn.wait(lock, [&] { return Order().next == ticket; });
        }
        try {
            m_onTerminate.Raise(false,
                                [&](const TTerminateEvent& handler) { handler(*this, info); });
        } catch (const std::exception& e) {
            TEngineLogger::Instance().LogFmt(this, llError, "Error occurs OnTerminate: %s",
                                             e.what());
        }
        {
            std::lock_guard lock(Order().lock);
            ++Order().next;
        }
        Order().turn.notify_all();
        {
            std::lock_guard guard(m_terminateThreadsLock);
            --m_terminateThreads;
            m_terminateThreadsDone.notify_all();
        }
    }).detach();
}

void TCustomConvertEngine::CountTerminations(std::vector<TTerminateInfo>& deliveries) {
    // A job started here may end at once on this thread (a job without an output fails in
    // Start): its termination was queued in m_reentrant instead of locking again.
    while (!m_reentrant.empty()) {
        TTerminateInfo record = m_reentrant.front().second;
        record.TaskIndex = IndexOfJob(m_reentrant.front().first);
        m_reentrant.erase(m_reentrant.begin());
        deliveries.push_back(record);
        ++m_terminatedCount;
        if (m_jobsToStart <= 0 && m_terminatedCount >= TaskCount()) {
            if (!m_allDone) {
                deliveries.push_back(TTerminateInfo{-1, true, false, {}});
                m_allDone = true;
            }
        } else if (m_jobsToStart > 0 && m_threaded) {
            StartNextJob();
        }
    }
}

void TCustomConvertEngine::FinishTerminateStep(std::unique_lock<std::mutex>& guard,
                                               std::vector<TTerminateInfo>& deliveries) {
    CountTerminations(deliveries);
    m_terminateOwner = std::thread::id();
    bool direct = !m_threaded;
    if (!direct)
        for (const auto& d : deliveries)
            DeliverTermination(d, true); // queues threads in termination order
    guard.unlock();
    if (direct)
        for (const auto& d : deliveries)
            DeliverTermination(d, false);
}

void TCustomConvertEngine::JobTerminated(TCustomTranscoder& job, const TTerminateInfo& info) {
    // The counting and the start of the next job happen under the terminate lock; handlers
    // are called after it is released, so that they may use the component (a handler that
    // clears the list after the all-done event, for example).
    if (m_terminateOwner == std::this_thread::get_id()) {
        m_reentrant.emplace_back(&job, info); // this thread holds the lock: see CountTerminations
        return;
    }
    std::unique_lock guard(m_terminateLock);
    m_terminateOwner = std::this_thread::get_id();
    m_reentrant.emplace_back(&job, info);
    std::vector<TTerminateInfo> deliveries;
    FinishTerminateStep(guard, deliveries);
}

void TCustomConvertEngine::PauseAll() {
    std::lock_guard guard(m_listLock);
    m_jobs.PauseAll();
}

void TCustomConvertEngine::ResumeAll() {
    std::lock_guard guard(m_listLock);
    m_jobs.ResumeAll();
}

void TCustomConvertEngine::StopAll(bool wait) {
    {
        std::lock_guard guard(m_terminateLock);
        m_jobsToStart = 0;
    }
    // The list does not change while the batch works (its operations are refused), so it is
    // walked without m_listLock: a waiting stop serves main-thread hand-overs, whose handlers
    // may look jobs up.
    m_jobs.StopAll(wait);
}

media::TMediaProbe* TCustomConvertEngine::GetProbe(int taskIndex, int inputIndex) {
    TTranscodeJob* job = Job(taskIndex);
    if (!job || inputIndex < 0 || inputIndex >= job->InputCount())
        return nullptr;
    auto* slot = dynamic_cast<TJobInputProbe*>(job->Probe(inputIndex));
    return slot ? &slot->probe : nullptr;
}

void TCustomConvertEngine::SetPreview(bool on) {
    m_preview = on;
    std::lock_guard guard(m_listLock);
    m_jobs.SetPreview(on);
}

void TCustomConvertEngine::SetPreviewBitmap(bool on) {
    m_previewBitmap = on;
    std::lock_guard guard(m_listLock);
    m_jobs.SetPreviewBitmap(on);
}

void TCustomConvertEngine::SetProgressInterval(int milliseconds) {
    m_progressInterval = milliseconds <= 100 ? 100 : milliseconds;
}

void TCustomConvertEngine::SetOnCustomHook(TCustomHookEvent handler) {
    m_onCustomHook.Set(std::move(handler));
}

void TCustomConvertEngine::SetOnPreviewBitmap(TPreviewBitmapEvent handler) {
    m_onPreviewBitmap.Set(std::move(handler));
}

void TCustomConvertEngine::SetOnProgress(TProgressEvent handler) {
    m_onProgress.Set(std::move(handler));
}

void TCustomConvertEngine::SetOnTerminate(TTerminateEvent handler) {
    m_onTerminate.Set(std::move(handler));
}

} // namespace vantiq::engine
