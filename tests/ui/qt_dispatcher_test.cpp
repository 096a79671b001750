/*
 * Tests the Qt main-thread dispatcher from a worker thread. The checks are that each call handed
 * to engine::RunOnMainThread runs on the GUI thread in the order it was sent, that a blocking
 * call's exception comes back to its caller while a queued call's exception goes to the error
 * handler, and that engine::WaitServingMainThread keeps serving hand-overs and timers. They also
 * check that Close releases a blocked caller without running its call. Constructing a
 * TQtDispatcher registers it as engine::MainThreadDispatcher, and destroying it clears that
 * registration. SpinUntil pumps Qt events on the test thread, because hand-overs reach the GUI
 * thread only through them.
 */
#include "ui/bridge/qt_dispatcher.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vantiq;
using namespace std::chrono_literals;

namespace {

// Runs the Qt event loop until done() holds or the time is up.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Tested once more after the loop, so a condition that became true exactly at the deadline
    // still counts as done.
    return done();
}

} // namespace

TEST(QtDispatcher, CallsFromWorkersRunOnTheGuiThreadInOrder) {
    ui::TQtDispatcher dispatcher;
    // Construction alone makes this instance the dispatcher that RunOnMainThread uses.
    ASSERT_EQ(engine::MainThreadDispatcher(), &dispatcher);
    const auto gui = std::this_thread::get_id();
    // No lock is needed because every push_back happens on the GUI thread, which is this thread.
    std::vector<int> order;             // GUI thread only
    std::atomic<bool> offThread{false}; // a call ran elsewhere
    std::atomic<int> blockingReturned{0};
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            // Every third call blocks: i = 0, 3, 6, 9, 12, 15 and 18, which is 7 of the 20 and
            // matches the count checked below.
            bool wait = i % 3 == 0;
            engine::RunOnMainThread(
                [&, i] {
                    if (std::this_thread::get_id() != gui)
                        offThread = true;
                    order.push_back(i);
                },
                wait);
            if (wait)
                ++blockingReturned;
        }
    });
    // The GUI thread has to pump events here, or the worker's first blocking call (i = 0) would
    // wait forever.
    EXPECT_TRUE(SpinUntil([&] { return order.size() == 20; }));
    // Joined only after spinning, because the worker may still be inside a blocking call that only
    // the event loop can serve.
    worker.join();
    EXPECT_FALSE(offThread);
    EXPECT_EQ(blockingReturned, 7);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(QtDispatcher, ABlockingCallRethrowsOnItsCallerAndAQueuedFailureGoesToTheHandler) {
    ui::TQtDispatcher dispatcher;
    std::vector<std::string> reported;
    dispatcher.SetErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            reported.push_back(ex.what());
        }
    });
    std::string caught;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        try {
            // The exception is thrown on the GUI thread and carried back to this blocked worker.
            engine::RunOnMainThread([] { throw std::runtime_error("blocking"); }, true);
        } catch (const std::exception& e) {
            caught = e.what();
        }
        // A non-blocking call returns at once, so its exception can only reach the dispatcher's
        // error handler.
        engine::RunOnMainThread([] { throw std::runtime_error("queued"); }, false);
        finished = true;
    });
    // finished alone is not enough, because the queued call may not have run yet when the worker
    // sets it.
    EXPECT_TRUE(SpinUntil([&] { return finished && reported.size() == 1; }));
    worker.join();
    EXPECT_EQ(caught, "blocking");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "queued");
}

TEST(QtDispatcher, AWaitOnTheGuiThreadServesHandOversAndTimers) {
    ui::TQtDispatcher dispatcher;
    std::atomic<int> served{0};
    bool timerFired = false;
    // The timer shows that the wait below also runs Qt timers, not only hand-overs.
    QTimer::singleShot(10, [&] { timerFired = true; });
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            engine::RunOnMainThread([&] { ++served; }, true);
    });
    // A worker blocked in a hand-over while the GUI thread waits for it: no dead-lock.
    EXPECT_TRUE(engine::WaitServingMainThread([&] { return served == 5 && timerFired; }, 10s));
    worker.join();
}

TEST(QtDispatcher, ClosingReleasesBlockedCallersAndDropsLaterCalls) {
    auto dispatcher = std::make_unique<ui::TQtDispatcher>();
    std::atomic<bool> released{false};
    bool ran = false;
    std::thread worker([&] {
        engine::RunOnMainThread([&] { ran = true; }, true);
        released = true;
    });
    // Let the call reach the queue, then close without serving it.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Close is repeated every 20 ms until the worker is released, since the first Close may come
    // before the call is queued.
    while (!released && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        dispatcher->Close();
    }
    worker.join();
    EXPECT_TRUE(released);
    // This thread never processes events here, so the closed dispatcher drops the call instead of
    // running it.
    EXPECT_FALSE(ran);
    dispatcher.reset();
    // Destroying the dispatcher clears the process-wide registration.
    EXPECT_EQ(engine::MainThreadDispatcher(), nullptr);
    // Runs any pending events after destruction, so a drain posted earlier must not reach the
    // destroyed object.
    QCoreApplication::processEvents(); // a drain queued for the dispatcher is gone with it
}
