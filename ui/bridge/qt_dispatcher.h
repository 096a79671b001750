// The hand-over of calls to the GUI thread in the windowed program: the engine's, the player's
// and the batch run's events reach the windows through it (engine::RunOnMainThread).
//
// Calls from other threads are queued and run by the Qt event loop, in the order they came;
// a blocking call returns when its function ran on the GUI thread (and rethrows what it threw).
// A wait on the GUI thread (WaitFor, reached through engine::WaitServingMainThread while a
// batch or a player is torn down) keeps serving hand-overs, painting and timers, but no user
// input: a second Cancel or Close cannot run inside the first.
#pragma once

#include "engine/av/main_thread.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vantiq::ui {

class TQtDispatcher : public QObject, public engine::IMainThreadDispatcher {
    Q_OBJECT
public:
    // Made on the GUI thread, after the QApplication. Installs itself as the engine's
    // dispatcher; the destructor uninstalls it.
    TQtDispatcher();
    ~TQtDispatcher() override;
    TQtDispatcher(const TQtDispatcher&) = delete;
    TQtDispatcher& operator=(const TQtDispatcher&) = delete;

    bool IsMainThread() const override;
    void Run(std::function<void()> fn, bool wait) override;
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) override;

    // What a queued call threw, on the GUI thread (default: the application's top-level error
    // handler is reached through a rethrow-free report; set by the program).
    void SetErrorHandler(std::function<void(std::exception_ptr)> handler);

    // Runs every call waiting now, on the GUI thread; returns how many ran.
    int ServePending();

    // From now on calls are dropped: those queued are discarded and their blocking callers
    // released, later ones return at once. The program calls it when its windows are gone.
    void Close();

private:
    struct TCall;
    void Post();

    const std::thread::id m_guiThread;
    std::mutex m_lock;                                 // guards m_queue, m_closed, m_posted
    std::condition_variable m_changed;                 // new calls, a call done, closed
    std::deque<std::shared_ptr<TCall>> m_queue;        // guarded by m_lock
    bool m_closed = false;                             // guarded by m_lock
    bool m_posted = false;                             // guarded by m_lock: a drain is queued in Qt
    std::function<void(std::exception_ptr)> m_onError; // GUI thread only
};

} // namespace vantiq::ui
