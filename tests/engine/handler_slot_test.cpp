// Handler slots: events handed to the main thread holding no lock, and setting a handler
// waiting for the events of the one it replaces, from a main thread that served nothing for
// a while, from inside a handler, and under a stream of events. Every test runs under a
// watchdog: a hang fails it.
#include "engine/av/main_thread.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vantiq::engine;
using std::chrono::milliseconds;
using TEvent = std::function<void(int)>;

namespace {

class HandlerSlotTest : public ::testing::Test {
protected:
    void SetUp() override { SetMainThreadDispatcher(&dispatcher); }
    void TearDown() override { SetMainThreadDispatcher(nullptr); }
    void Serve(int ms) {
        dispatcher.WaitFor([] { return false; }, milliseconds(ms));
    }

    HeadlessDispatcher dispatcher;
    vantiq::test::TWatchdog watchdog{"a handler slot test", std::chrono::seconds(60)};
};

// Workers that raise events until stopped.
struct TRaisers {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    TRaisers(THandlerSlot<TEvent>& slot, int count, bool onMainThread) {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&slot, this, onMainThread, i] {
                while (!stop) {
                    slot.Raise(onMainThread, [i](const TEvent& handler) { handler(i); });
                    std::this_thread::sleep_for(milliseconds(1));
                }
            });
    }
    ~TRaisers() {
        stop = true;
        for (auto& t : threads)
            t.join();
    }
};

// The owner of a handler detaches it after the main thread served nothing for a while (its
// workers are then waiting in hand-overs, or inside calls on their own threads): the detach
// returns, and the handler is not called once it has.
TEST_F(HandlerSlotTest, DetachingFromABusyMainThreadReturnsAndEndsTheCalls) {
    for (bool onMainThread : {true, false}) {
        SCOPED_TRACE(onMainThread ? "handed to the main thread" : "on the workers");
        for (TCallOrder order : {TCallOrder::OneAtATime, TCallOrder::Overlapping}) {
            THandlerSlot<TEvent> slot(order);
            std::atomic<bool> detached{false};
            std::atomic<int> calls{0}, late{0}, offMain{0};
            const auto main = std::this_thread::get_id();
            slot.Set([&](int) {
                ++calls;
                late += detached;
                offMain += std::this_thread::get_id() != main;
                std::this_thread::sleep_for(milliseconds(2));
            });
            TRaisers raisers(slot, 3, onMainThread);
            dispatcher.WaitFor([&] { return calls > 0; }, std::chrono::seconds(30));
            std::this_thread::sleep_for(milliseconds(100)); // serves nothing
            slot.Set(nullptr);
            detached = true;
            Serve(30);
            EXPECT_GT(calls.load(), 0);
            EXPECT_EQ(late.load(), 0);
            if (onMainThread) {
                EXPECT_EQ(offMain.load(), 0);
            }
        }
    }
}

// A new handler while events keep coming: Set is not kept waiting by the new handler's
// events, and the old one is never called once it returned.
TEST_F(HandlerSlotTest, ReplacingUnderAStreamOfEventsRetiresTheOldHandler) {
    for (bool onMainThread : {true, false}) {
        SCOPED_TRACE(onMainThread ? "handed to the main thread" : "on the workers");
        THandlerSlot<TEvent> slot(TCallOrder::Overlapping);
        std::atomic<bool> replaced{false};
        std::atomic<int> oldLate{0}, newCalls{0};
        slot.Set([&](int) {
            oldLate += replaced;
            std::this_thread::sleep_for(milliseconds(1));
        });
        TRaisers raisers(slot, 4, onMainThread);
        Serve(20);
        slot.Set([&](int) { ++newCalls; });
        replaced = true;
        dispatcher.WaitFor([&] { return newCalls > 0; }, std::chrono::seconds(30));
        EXPECT_EQ(oldLate.load(), 0);
        EXPECT_GT(newCalls.load(), 0);
        slot.Set(nullptr);
    }
}

// A handler that detaches itself from inside its call, on the main thread and on a worker
// while other workers wait for their turn (one call at a time).
TEST_F(HandlerSlotTest, AHandlerMayDetachItselfFromInsideItsCall) {
    for (bool onMainThread : {true, false}) {
        SCOPED_TRACE(onMainThread ? "handed to the main thread" : "on the workers");
        THandlerSlot<TEvent> slot(TCallOrder::OneAtATime);
        std::atomic<int> calls{0};
        std::atomic<bool> detached{false};
        std::atomic<int> late{0};
        slot.Set([&](int) {
            late += detached;
            if (++calls == 3) {
                std::this_thread::sleep_for(milliseconds(20)); // the others queue up
                slot.Set(nullptr);
                detached = true;
            }
        });
        {
            TRaisers raisers(slot, 3, onMainThread);
            while (!detached)
                Serve(5);
            Serve(20);
        }
        EXPECT_FALSE(slot.Attached());
        EXPECT_EQ(late.load(), 0);
    }
}

// Calls of one handler off the main thread never overlap in order OneAtATime; a handler's
// exception reaches the thread that raised the event, and the slot can still be detached.
TEST_F(HandlerSlotTest, OneAtATimeAndExceptions) {
    THandlerSlot<TEvent> slot(TCallOrder::OneAtATime);
    std::atomic<int> inside{0}, overlaps{0}, calls{0};
    slot.Set([&](int) {
        overlaps += ++inside > 1;
        std::this_thread::sleep_for(milliseconds(1));
        --inside;
        ++calls;
    });
    {
        TRaisers raisers(slot, 3, false);
        while (calls < 20)
            std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(overlaps.load(), 0);

    slot.Set([](int) { throw std::runtime_error("handler failed"); });
    for (bool onMainThread : {true, false}) {
        std::string caught; // the raiser's until it is over
        std::atomic<bool> over{false};
        std::thread raiser([&] {
            try {
                slot.Raise(onMainThread, [](const TEvent& handler) { handler(0); });
            } catch (const std::runtime_error& e) {
                caught = e.what();
            }
            over = true;
        });
        dispatcher.WaitFor([&] { return over.load(); }, std::chrono::seconds(30));
        raiser.join();
        EXPECT_EQ(caught, "handler failed");
    }
    slot.Set(nullptr);
    EXPECT_FALSE(slot.Raise(true, [](const TEvent& handler) { handler(0); }));
}

} // namespace
