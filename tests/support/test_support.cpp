/*
 * Shared helpers for the test programs. They give fixture paths and fresh per-process folders
 * under the build tree, and load libraries or fail the current test. TWatchdog ends the whole
 * process when a watched operation hangs. ThreadCount and WaitForThreadCount count the process's
 * threads through /proc. EmptyFiles and RandomSeed list zero-size files and supply a seed that can
 * be repeated.
 */
#include "tests/support/test_support.h"

#include "engine/av/library_loader.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace vantiq::test {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
    return std::string(VANTIQ_FIXTURE_DIR) + "/" + name;
}

std::string MakeTempDir(const std::string& tag) {
    // Atomic, so calls from several threads never get the same suffix. The pid separates test
    // programs running at once: tag "ini" gives "ini-<pid>-0", then "ini-<pid>-1".
    static std::atomic<int> counter{0};
    fs::path dir = fs::path(VANTIQ_BINARY_DIR) / "test-tmp" /
                   (tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // Clears anything left by an earlier run that had the same pid.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

void LoadLibrariesOrFail(unsigned mask) {
    auto& loader = engine::TLibraryLoader::Instance();
    // An ASSERT in a void helper ends only this helper. The caller keeps running unless it checks
    // for a fatal failure.
    ASSERT_TRUE(loader.LoadSet(static_cast<engine::TLibraryMask>(mask))) << loader.LastError();
}

TWatchdog::TWatchdog(std::string what, std::chrono::seconds bound) {
    m_thread = std::thread([this, what = std::move(what), bound] {
        std::unique_lock guard(m_lock);
        // The predicate covers spurious wake-ups and a destructor that sets m_over before the wait
        // starts.
        if (m_ended.wait_for(guard, bound, [this] { return m_over; }))
            return;
        // The watched thread is stuck: no test can report from it, so the program ends here.
        std::fprintf(stderr, "\nwatchdog: %s did not end within %lld s: a hang\n", what.c_str(),
                     static_cast<long long>(bound.count()));
        std::fflush(stdout);
        std::fflush(stderr);
        // _Exit runs no destructors or exit handlers, which could block on the stuck thread, so
        // the output is flushed by hand first.
        std::_Exit(EXIT_FAILURE);
    });
}

TWatchdog::~TWatchdog() {
    {
        // Setting the flag under the lock ensures the waiting thread cannot check it and then miss
        // the notification.
        std::lock_guard guard(m_lock);
        m_over = true;
    }
    m_ended.notify_all();
    m_thread.join();
}

int ThreadCount() {
    // The thread checker of the sanitizer builds starts a thread of its own along with the
    // process's first one: one has run before anything is counted.
    static const bool firstThreadRan = [] {
        // Starting one thread up front makes the sanitizer's extra thread exist before any count
        // is taken, so counts taken before and after a test agree.
        std::thread([] {}).join();
        return true;
    }();
    (void)firstThreadRan;
    int count = 0;
    std::error_code error;
    // A read error stops the loop and returns the count so far, which is 0 if /proc cannot be
    // read.
    for (fs::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

int WaitForThreadCount(int count, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    int now = ThreadCount();
    // Returns once the count falls to the target or the time runs out. The caller compares the
    // count that is returned.
    while (now > count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = ThreadCount();
    }
    return now;
}

std::vector<std::string> EmptyFiles(const std::string& folder) {
    std::vector<std::string> empty;
    if (!fs::exists(folder))
        return empty;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.file_size() == 0)
            empty.push_back(entry.path().string());
    return empty;
}

std::uint32_t RandomSeed() {
    std::uint32_t seed;
    // Text that is not a number gives seed 0.
    if (const char* text = std::getenv("VANTIQ_TEST_SEED"))
        seed = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    else
        seed = std::random_device{}();
    // Printed on every run, so a failing run can be repeated by setting VANTIQ_TEST_SEED to this
    // value.
    std::printf("random seed %u (VANTIQ_TEST_SEED repeats it)\n", seed);
    return seed;
}

} // namespace vantiq::test
