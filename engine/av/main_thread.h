// Hand-over of calls to the main (user-interface) thread.
//
// Events that must run on the main thread go through the one dispatcher installed by the
// program: Qt's queued calls in the windowed program, HeadlessDispatcher in tests and on the
// command line. A main thread that waits for workers must keep serving hand-overs (WaitFor),
// or a worker blocked in RunOnMainThread would never return. Never hand over while holding a
// lock: the main thread may be waiting for that lock. Components keep their event handlers in
// THandlerSlot, which hands events over holding no lock and lets detaching wait for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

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

// Runs a handler's call on the main thread, the calling thread waiting for it, when
// onMainThread (the components' TriggerEventInMainThread), else at once on the calling
// thread. Call it holding no lock.
void RunHandler(bool onMainThread, const std::function<void()>& call);

// Whether the calls of one handler may run at the same time on different threads, or one
// after the other.
enum class TCallOrder { Overlapping, OneAtATime };

namespace detail {

// The bookkeeping of a THandlerSlot, apart from the handler's type. Every Replace opens a new
// epoch; events and calls are counted by the epoch in which they were raised and in which
// they read the handler, so that Set waits only for those that may still call a handler it
// replaced (a stream of newer events cannot keep it waiting).
class TEventGate {
public:
    explicit TEventGate(TCallOrder order) : m_order(order) {}
    TEventGate(const TEventGate&) = delete;
    TEventGate& operator=(const TEventGate&) = delete;

protected:
    // One event from its raise to its end.
    class TRaised {
    public:
        TRaised(TEventGate& gate, std::uint64_t epoch) : m_gate(gate), m_epoch(epoch) {}
        ~TRaised();
        TRaised(const TRaised&) = delete;
        TRaised& operator=(const TRaised&) = delete;

    private:
        TEventGate& m_gate;
        std::uint64_t m_epoch;
    };
    // One call, from the moment it read the handler to its end; this thread is marked as
    // inside it meanwhile.
    class TCalling {
    public:
        TCalling(TEventGate& gate, std::uint64_t epoch) : m_gate(gate), m_epoch(epoch) {}
        ~TCalling();
        TCalling(const TCalling&) = delete;
        TCalling& operator=(const TCalling&) = delete;

    private:
        TEventGate& m_gate;
        std::uint64_t m_epoch;
    };
    // Held around a call off the main thread in order OneAtATime (not by a call nested in
    // another of the same handler on the same thread).
    class TOrder {
    public:
        explicit TOrder(TEventGate& gate);

    private:
        std::unique_lock<std::mutex> m_turn;
    };

    // Under m_lock: counts an event raised now; returns its epoch.
    std::uint64_t RaiseLocked();
    // Under m_lock: counts a call that has just read the handler; returns its epoch.
    std::uint64_t CallLocked();
    // Under m_lock, with the handler just replaced: opens the next epoch and returns it.
    std::uint64_t NextEpochLocked() { return ++m_epoch; }
    // Waits, serving the main thread, until no event raised before that epoch is in flight;
    // when this thread is itself inside a call (a handler replacing itself), until no other
    // call holds a handler read before it.
    void WaitBefore(std::uint64_t epoch);

    mutable std::mutex m_lock; // guards the members below and the slot's handler

private:
    static int CountBefore(const std::map<std::uint64_t, int>& counts, std::uint64_t epoch);

    std::uint64_t m_epoch = 0;              // guarded by m_lock
    std::map<std::uint64_t, int> m_raised;  // guarded by m_lock: events in flight per epoch
    std::map<std::uint64_t, int> m_calling; // guarded by m_lock: calls per epoch
    const TCallOrder m_order;
    std::mutex m_turn; // see TOrder
};

} // namespace detail

// One event handler of a component: set on the main thread, called from the component's
// threads. A handler is called holding no lock (handed over to the main thread or not),
// and never once replaced: each call reads the handler when it runs (on the main thread,
// for a handed-over event), and Set waits, serving the main thread, until the events
// raised for the handler it replaced are over. Set must not be called holding a lock that
// a handler may wait for. A handler may replace or detach itself from inside its call.
template <class Handler> class THandlerSlot : private detail::TEventGate {
public:
    explicit THandlerSlot(TCallOrder order) : TEventGate(order) {}

    // Attaches the handler (nullptr detaches); returns once the one it replaced is no more
    // called.
    void Set(Handler handler) { WaitReplaced(Replace(std::move(handler))); }

    // Set in two steps, for detaching several handlers at once (so that none of them runs
    // while the others are waited for): Replace attaches the handler at once and returns a
    // ticket; WaitReplaced(ticket) returns once no handler replaced before it is called.
    [[nodiscard]] std::uint64_t Replace(Handler handler) {
        std::uint64_t ticket;
        {
            std::lock_guard guard(m_lock);
            std::swap(m_handler, handler);
            ticket = NextEpochLocked();
        }
        return ticket; // the old handler goes here, outside the lock
    }
    void WaitReplaced(std::uint64_t ticket) { WaitBefore(ticket); }

    bool Attached() const {
        std::lock_guard guard(m_lock);
        return static_cast<bool>(m_handler);
    }

    // Raises one event: call(handler) runs with the handler attached at that moment, on the
    // main thread when onMainThread (this thread waits for it), else here; nothing happens
    // without a handler. Returns whether the handler was called; what the handler throws
    // reaches the caller.
    template <class Call> bool Raise(bool onMainThread, Call&& call) {
        std::optional<TRaised> raised;
        {
            std::lock_guard guard(m_lock);
            if (!m_handler)
                return false;
            raised.emplace(Gate(), RaiseLocked());
        }
        bool called = false;
        RunHandler(onMainThread, [&] {
            TOrder order(*this);
            std::optional<TCalling> calling;
            Handler handler; // goes before the call stops counting
            {
                std::lock_guard guard(m_lock);
                if (!m_handler)
                    return;
                handler = m_handler;
                calling.emplace(Gate(), CallLocked());
            }
            call(handler);
            called = true;
        });
        return called;
    }

private:
    detail::TEventGate& Gate() { return *this; }

    Handler m_handler; // guarded by m_lock
};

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
