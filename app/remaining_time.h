// The time left in a batch, estimated from the progress so far.
//
// Each job weighs its length: a job of unknown length weighs the mean of the known ones (1 s
// when none is known), and a job's own progress events replace its weight with the length the
// engine reports. Work done = the weights of the ended jobs + the converted time of the running
// one; the rate is work done per second of converting (pauses not counted).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantiq::app {

class TRemainingTime {
public:
    // One length per job, in microseconds; <= 0 for unknown.
    void Reset(const std::vector<std::int64_t>& jobLengthsUs);
    // A progress event of job task (current and total as the engine reports them).
    void Progress(int task, std::int64_t currentUs, std::int64_t totalUs);
    // The job ended (finished, failed or stopped): its whole weight counts as done.
    void JobEnded(int task);
    // Share of the batch done, 0..1.
    double DoneFraction() const;
    // Microseconds left after activeSeconds of converting; -1 while it cannot be told yet
    // (less than one second of converting, or nothing done).
    std::int64_t RemainingUs(double activeSeconds) const;

private:
    struct TJob {
        std::int64_t Weight = 0; // microseconds
        std::int64_t Done = 0;   // microseconds, 0..Weight
        bool Known = false;
    };
    std::vector<TJob> m_jobs;
};

// "h:mm:ss" of a time left, rounded up to the next second; "" for -1.
std::string RemainingTimeText(std::int64_t remainingUs);

} // namespace vantiq::app
