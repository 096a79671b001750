// What the window benchmarks share: the process's CPU time, and the event loop run until
// something holds without a busy loop (which would count as the measured CPU).
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>
#include <sys/resource.h>

namespace vantiq::bench {

// User and system CPU seconds of the process so far.
inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// Runs the event loop, sleeping 10 ms at a time between events, until done() holds or the
// limit (seconds) has passed; done()'s last answer.
inline bool SpinSleeping(const std::function<bool()>& done, double limit) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(limit * 1000));
    while (!done() && std::chrono::steady_clock::now() < end) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

} // namespace vantiq::bench
