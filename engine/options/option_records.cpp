/*
 * Resets the option records to their default-made values and converts the record date-time to Unix
 * seconds using the current local offset.
 */
#include "engine/options/option_records.h"

#include <cmath>
#include <ctime>

namespace vantiq::engine {

void InitInputOptions(TInputOptions& options) {
    options = TInputOptions{};
}

void InitOutputOptions(TOutputOptions& options) {
    options = TOutputOptions{};
}

namespace {

// The local time-zone offset east of UTC in seconds, now.
long LocalOffsetSeconds() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // If local time cannot be worked out, the offset is 0 and the value is read as UTC.
    if (!localtime_r(&now, &local))
        return 0;
    return local.tm_gmtoff;
}

} // namespace

std::int64_t TimestampToUnixSeconds(double value) {
    constexpr double kUnixEpochDays = 25569.0; // 1970-01-01 in days since 1899-12-30
    const double bias = static_cast<double>(LocalOffsetSeconds()) / 86400.0;
    const double seconds = (value - kUnixEpochDays - bias) * 86400.0;
    // Example at offset 0: 25569.5 gives 43200; NaN, infinities and results beyond the int64 range
    // give 0.
    if (!std::isfinite(seconds) || seconds >= 9.2e18 || seconds <= -9.2e18)
        return 0;
    return static_cast<std::int64_t>(std::llround(seconds));
}

} // namespace vantiq::engine
