#include "engine/av/main_thread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace vantiq::engine {

namespace {
std::atomic<IMainThreadDispatcher*> g_dispatcher{nullptr};

// The handler calls this thread is inside, innermost last.
thread_local std::vector<const detail::TEventGate*> t_insideCalls;

int CallsInside(const detail::TEventGate* gate) {
    return static_cast<int>(std::count(t_insideCalls.begin(), t_insideCalls.end(), gate));
}

bool OnMainThread() {
    IMainThreadDispatcher* d = g_dispatcher;
    return d && d->IsMainThread();
}
} // namespace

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

void RunHandler(bool onMainThread, const std::function<void()>& call) {
    if (onMainThread)
        RunOnMainThread(call, true);
    else
        call();
}

namespace detail {

TEventGate::TRaised::~TRaised() {
    std::lock_guard guard(m_gate.m_lock);
    if (--m_gate.m_raised[m_epoch] == 0)
        m_gate.m_raised.erase(m_epoch);
}

TEventGate::TCalling::~TCalling() {
    t_insideCalls.pop_back();
    std::lock_guard guard(m_gate.m_lock);
    if (--m_gate.m_calling[m_epoch] == 0)
        m_gate.m_calling.erase(m_epoch);
}

TEventGate::TOrder::TOrder(TEventGate& gate) : m_turn(gate.m_turn, std::defer_lock) {
    // The main thread runs one call at a time anyway.
    if (gate.m_order == TCallOrder::OneAtATime && !OnMainThread() && CallsInside(&gate) == 0)
        m_turn.lock();
}

std::uint64_t TEventGate::RaiseLocked() {
    ++m_raised[m_epoch];
    return m_epoch;
}

std::uint64_t TEventGate::CallLocked() {
    ++m_calling[m_epoch];
    t_insideCalls.push_back(this);
    return m_epoch;
}

int TEventGate::CountBefore(const std::map<std::uint64_t, int>& counts, std::uint64_t epoch) {
    int n = 0;
    for (auto it = counts.begin(); it != counts.end() && it->first < epoch; ++it)
        n += it->second;
    return n;
}

void TEventGate::WaitBefore(std::uint64_t epoch) {
    // A handler replacing itself waits for the other calls that hold an old handler, not for
    // the events behind them: those may be waiting for this very call (one at a time) and
    // will read the new handler anyway.
    const int mine = CallsInside(this);
    WaitServingMainThread(
        [this, epoch, mine] {
            std::lock_guard guard(m_lock);
            return mine > 0 ? CountBefore(m_calling, epoch) <= mine
                            : CountBefore(m_raised, epoch) == 0;
        },
        std::chrono::hours(24));
}

} // namespace detail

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
    // What the call raised passes to the waiting thread under the call's lock, which then
    // holds it alone: the exception ends on the thread that handles it.
    struct TCall {
        std::mutex Lock; // guards Over and Error
        std::condition_variable Ended;
        bool Over = false;
        std::exception_ptr Error;
    };
    auto call = std::make_shared<TCall>();
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back([fn = std::move(fn), call] {
            std::exception_ptr error;
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard guard(call->Lock);
            call->Error = std::move(error);
            call->Over = true;
            call->Ended.notify_all();
        });
        m_changed.notify_all();
    }
    std::exception_ptr error;
    {
        std::unique_lock guard(call->Lock);
        call->Ended.wait(guard, [&] { return call->Over; });
        error = std::move(call->Error);
    }
    if (error)
        std::rethrow_exception(error); // on the caller's thread
}

int HeadlessDispatcher::ServePending() {
    // Only what is queued now: workers that queue again as soon as they are served must not
    // keep a WaitFor from looking at its condition.
    std::size_t queued;
    {
        std::lock_guard guard(m_lock);
        queued = m_queue.size();
    }
    int ran = 0;
    while (static_cast<std::size_t>(ran) < queued) {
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
    return ran;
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
