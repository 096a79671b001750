/*
 * Keeps a weight and a done amount per job. Reset sets them from the known lengths, Progress and
 * JobEnded advance them, and RemainingUs extrapolates from the done share and the seconds spent
 * converting.
 */
#include "app/remaining_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantiq::app {

void TRemainingTime::Reset(const std::vector<std::int64_t>& jobLengthsUs) {
    m_jobs.assign(jobLengthsUs.size(), TJob{});
    std::int64_t knownSum = 0;
    int known = 0;
    for (size_t i = 0; i < jobLengthsUs.size(); ++i) {
        if (jobLengthsUs[i] > 0) {
            m_jobs[i].Weight = jobLengthsUs[i];
            m_jobs[i].Known = true;
            knownSum += jobLengthsUs[i];
            ++known;
        }
    }
    // Example: lengths of 10 s, unknown and 30 s give the unknown job a weight of 20 s.
    const std::int64_t fallback = known > 0 ? knownSum / known : 1'000'000;
    for (auto& job : m_jobs)
        if (!job.Known)
            job.Weight = std::max<std::int64_t>(fallback, 1);
}

void TRemainingTime::Progress(int task, std::int64_t currentUs, std::int64_t totalUs) {
    // An index outside the jobs set by the last Reset is ignored.
    if (task < 0 || task >= static_cast<int>(m_jobs.size()))
        return;
    TJob& job = m_jobs[static_cast<size_t>(task)];
    // A total of 0 or less keeps the previous weight. Done is clamped to the weight, so it never
    // exceeds it.
    if (totalUs > 0)
        job.Weight = totalUs;
    job.Done = std::clamp<std::int64_t>(currentUs, 0, job.Weight);
}

void TRemainingTime::JobEnded(int task) {
    if (task < 0 || task >= static_cast<int>(m_jobs.size()))
        return;
    TJob& job = m_jobs[static_cast<size_t>(task)];
    job.Done = job.Weight;
}

double TRemainingTime::DoneFraction() const {
    double total = 0, done = 0;
    for (const auto& job : m_jobs) {
        total += static_cast<double>(job.Weight);
        done += static_cast<double>(job.Done);
    }
    return total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
}

std::int64_t TRemainingTime::RemainingUs(double activeSeconds) const {
    const double fraction = DoneFraction();
    if (fraction >= 1.0)
        return 0;
    if (activeSeconds < 1.0 || fraction <= 0.0)
        return -1;
    // Example: 30 s of converting with a quarter done leaves 30 x 0.75 / 0.25 = 90 s. A result
    // above 10^9 s counts as not yet known.
    const double left = activeSeconds * (1.0 - fraction) / fraction;
    if (!std::isfinite(left) || left > 1e9)
        return -1;
    return static_cast<std::int64_t>(left * 1e6);
}

std::string RemainingTimeText(std::int64_t remainingUs) {
    if (remainingUs < 0)
        return {};
    // Rounded up: 1 µs shows "0:00:01", and 90,000,001 µs shows "0:01:31".
    const std::int64_t seconds = (remainingUs + 999'999) / 1'000'000;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

} // namespace vantiq::app
