/*
 * Hands calls from worker threads to the Qt GUI thread through one mutex-guarded queue. Run queues
 * a call and asks Qt, once per drain, to run ServePending from its event loop. ServePending
 * empties the queue and wakes the callers waiting on the condition variable. WaitFor serves the
 * queue while the GUI thread waits, and Close releases everyone still waiting.
 */
#include "ui/bridge/qt_dispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>

namespace vantiq::ui {

struct TQtDispatcher::TCall {
    std::function<void()> Fn;
    bool Blocking = false;
    bool Done = false;        // guarded by the dispatcher's m_lock
    std::exception_ptr Error; // guarded by the dispatcher's m_lock; set before Done
};

TQtDispatcher::TQtDispatcher() : m_guiThread(std::this_thread::get_id()) {
    engine::SetMainThreadDispatcher(this);
}

TQtDispatcher::~TQtDispatcher() {
    if (engine::MainThreadDispatcher() == this)
        engine::SetMainThreadDispatcher(nullptr);
    Close();
}

bool TQtDispatcher::IsMainThread() const {
    return std::this_thread::get_id() == m_guiThread;
}

void TQtDispatcher::SetErrorHandler(std::function<void(std::exception_ptr)> handler) {
    m_onError = std::move(handler);
}

void TQtDispatcher::Post() {
    // Called with m_lock released; one drain queued at a time is enough.
    QMetaObject::invokeMethod(
        this, [this] { ServePending(); }, Qt::QueuedConnection);
}

void TQtDispatcher::Run(std::function<void()> fn, bool wait) {
    // On the GUI thread the call runs at once, because waiting here for a drain that this same
    // thread must serve would never end.
    if (IsMainThread()) {
        fn();
        return;
    }
    auto call = std::make_shared<TCall>();
    call->Fn = std::move(fn);
    call->Blocking = wait;
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        if (m_closed)
            return;
        m_queue.push_back(call);
        // Only the first call since the last drain posts to Qt; later ones join the queue that
        // drain empties.
        post = !m_posted;
        m_posted = true;
        m_changed.notify_all();
    }
    if (post)
        Post();
    if (!wait)
        return;
    std::exception_ptr error;
    {
        std::unique_lock guard(m_lock);
        // Done is set under m_lock by both ServePending and Close, so this wakes whether the call
        // ran or was discarded.
        m_changed.wait(guard, [&] { return call->Done; });
        error = call->Error;
    }
    if (error)
        std::rethrow_exception(error);
}

int TQtDispatcher::ServePending() {
    int ran = 0;
    for (;;) {
        std::shared_ptr<TCall> call;
        {
            std::lock_guard guard(m_lock);
            if (m_queue.empty()) {
                // This is cleared under the lock with the queue empty, so any later Run posts a
                // new drain.
                m_posted = false;
                return ran;
            }
            call = std::move(m_queue.front());
            m_queue.pop_front();
        }
        std::exception_ptr error;
        try {
            call->Fn();
        } catch (...) {
            error = std::current_exception();
        }
        call->Fn = nullptr; // the handler's captures go on the GUI thread
        ++ran;
        {
            std::lock_guard guard(m_lock);
            // Only a blocking caller gets the exception back; otherwise it goes to the error
            // handler after the lock is released.
            if (call->Blocking)
                call->Error = error;
            call->Done = true;
            m_changed.notify_all();
        }
        if (error && !call->Blocking) {
            if (m_onError)
                m_onError(error);
            else
                std::fputs("vantiq: an event handler failed\n", stderr);
        }
    }
}

bool TQtDispatcher::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ServePending();
        // Painting, timers and posted events, but no keyboard or mouse input.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (done())
            return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // With 12 ms left, the waits last at most 5, 5 and 2 ms; a new call or Close ends one
        // early.
        std::unique_lock guard(m_lock);
        // Short slices: done() and Qt's own events change without a notification here.
        m_changed.wait_for(guard,
                           std::min<std::chrono::steady_clock::duration>(
                               deadline - now, std::chrono::milliseconds(5)),
                           [this] { return !m_queue.empty() || m_closed; });
    }
}

// Discarded calls are marked done without running, which releases their callers blocked in Run.
void TQtDispatcher::Close() {
    std::lock_guard guard(m_lock);
    m_closed = true;
    for (auto& call : m_queue) {
        call->Fn = nullptr;
        call->Done = true;
    }
    m_queue.clear();
    m_changed.notify_all();
}

} // namespace vantiq::ui
