// Hand-over of calls to the main (user-interface) thread.
//
// Events that must run on the main thread go through the one dispatcher installed by the
// program: Qt's queued calls in the windowed program, HeadlessDispatcher in tests and on the
// command line. A main thread that waits for workers must keep serving hand-overs (WaitFor),
// or a worker blocked in RunOnMainThread would never return. Never hand over while holding a
// lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vantiq::engine {

class IMainThreadDispatcher {
public:
    virtual ~IMainThreadDispatcher() = default;
    virtual bool IsMainThread() const = 0;
    // Runs fn on the main thread; returns after it ran (blocking) or at once (queued).
    virtual void Run(std::function<void()> fn, bool wait) = 0;
    // Main thread only: runs whatever is waiting, until done() holds or the timeout passes.
    // Returns done().
    virtual bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) = 0;
};

// The installed dispatcher (none by default; the caller keeps ownership).
void SetMainThreadDispatcher(IMainThreadDispatcher* dispatcher);
IMainThreadDispatcher* MainThreadDispatcher();

// Runs fn on the main thread through the installed dispatcher. Without a dispatcher, or when
// already on the main thread, fn runs at once on the calling thread.
void RunOnMainThread(std::function<void()> fn, bool wait = true);

// Waits until done() holds, serving hand-overs when called on the main thread.
bool WaitServingMainThread(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A simple queue served by the thread that created it.
class HeadlessDispatcher : public IMainThreadDispatcher {
public:
    HeadlessDispatcher();
    bool IsMainThread() const override;
    void Run(std::function<void()> fn, bool wait) override;
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) override;
    // Main thread only: runs everything queued now; returns how many ran.
    int ServePending();
    // Wakes a WaitFor so that it checks its condition again.
    void Notify();

private:
    std::thread::id m_mainThread;
    std::mutex m_lock; // guards m_queue
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue; // guarded by m_lock
};

} // namespace vantiq::engine
