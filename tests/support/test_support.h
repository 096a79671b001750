// Helpers shared by the test programs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantiq::test {

// Path of a file made by scripts/make-fixtures.sh.
std::string Fixture(const std::string& name);

// A fresh, empty folder under the build folder's test area, unique per call.
std::string MakeTempDir(const std::string& tag);

// Loads the given library set from the system (fails the test when it cannot).
void LoadLibrariesOrFail(unsigned mask);

// A hang detector: when the guarded stretch has not ended within the bound, the program ends
// with a failure and says what hung, rather than never returning. The bound is generous (it
// tells a hang from a slow machine, not a fast run from a slow one).
class TWatchdog {
public:
    TWatchdog(std::string what, std::chrono::seconds bound);
    ~TWatchdog();
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_over = false; // guarded by m_lock
    std::thread m_thread;
};

// The number of threads this process has now.
int ThreadCount();
// Waits until the process has at most `count` threads (threads that have finished their work
// may take a moment to go); returns the number when that holds or the time is up.
int WaitForThreadCount(int count, std::chrono::seconds bound);

// The regular files of zero size in the folder and below it.
std::vector<std::string> EmptyFiles(const std::string& folder);

// Seed of a test's random choices: VANTIQ_TEST_SEED when set, else a fresh one; printed, so
// that a failing run can be repeated.
std::uint32_t RandomSeed();

} // namespace vantiq::test
