#include "engine/av/main_thread.h"

#include <atomic>
#include <future>

namespace vantiq::engine {

namespace {
std::atomic<IMainThreadDispatcher*> g_dispatcher{nullptr};
}

void SetMainThreadDispatcher(IMainThreadDispatcher* dispatcher) {
    g_dispatcher = dispatcher;
}

IMainThreadDispatcher* MainThreadDispatcher() {
    return g_dispatcher;
}

void RunOnMainThread(std::function<void()> fn, bool wait) {
    IMainThreadDispatcher* d = g_dispatcher;
    if (!d || d->IsMainThread()) {
        fn();
        return;
    }
    d->Run(std::move(fn), wait);
}

bool WaitServingMainThread(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    IMainThreadDispatcher* d = g_dispatcher;
    if (d && d->IsMainThread())
        return d->WaitFor(done, timeout);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

HeadlessDispatcher::HeadlessDispatcher() : m_mainThread(std::this_thread::get_id()) {}

bool HeadlessDispatcher::IsMainThread() const {
    return std::this_thread::get_id() == m_mainThread;
}

void HeadlessDispatcher::Run(std::function<void()> fn, bool wait) {
    if (IsMainThread()) {
        fn();
        return;
    }
    if (!wait) {
        std::lock_guard guard(m_lock);
        m_queue.push_back(std::move(fn));
        m_changed.notify_all();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back([fn = std::move(fn), done] {
            try {
                fn();
                done->set_value();
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        });
        m_changed.notify_all();
    }
    finished.get(); // rethrows what the call raised, on the caller's thread
}

int HeadlessDispatcher::ServePending() {
    int ran = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard guard(m_lock);
            if (m_queue.empty())
                return ran;
            fn = std::move(m_queue.front());
            m_queue.pop_front();
        }
        fn();
        ++ran;
    }
}

void HeadlessDispatcher::Notify() {
    std::lock_guard guard(m_lock);
    m_changed.notify_all();
}

bool HeadlessDispatcher::WaitFor(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ServePending();
        if (done())
            return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::unique_lock guard(m_lock);
        // Short slices: done() may change without a notification.
        m_changed.wait_for(guard,
                           std::min<std::chrono::steady_clock::duration>(
                               deadline - now, std::chrono::milliseconds(5)),
                           [this] { return !m_queue.empty(); });
    }
}

} // namespace vantiq::engine
