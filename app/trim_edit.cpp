/*
 * Turns a record's trim fields, in microseconds, into the trim window's starting range and
 * caption, and its OK result back into them: TrimOk computes a TTrimStore and ApplyTrim copies its
 * two numbers into the record, where TrimLength 0 means to the end.
 */
#include "app/trim_edit.h"

#include "app/preview_values.h"

namespace vantiq::app {

namespace {
constexpr size_t kCaptionLimit = 50;
constexpr std::int64_t kMillisecond = 1000;
} // namespace

TTrimRange TrimRangeFromRecord(const TlvFilesRecord& record, std::int64_t duration) {
    TTrimRange range;
    range.Start = record.TrimStart >= 0 ? record.TrimStart : 0;
    // With TrimStart 2000000 and TrimLength 5000000 the range ends at 7000000.
    range.End = record.TrimLength > 0 ? record.TrimStart + record.TrimLength : duration;
    return range;
}

std::string TrimCaption(const std::string& path) {
    if (!PathNeedsShortening(path, kCaptionLimit))
        return path;
    return "Trim   " + ShortPathText(path, kCaptionLimit, kCaptionLimit);
}

TTrimStore TrimOk(std::int64_t start, std::int64_t end, std::int64_t duration,
                  std::int32_t lengthSec) {
    // An unknown duration (or a still image's 0) cannot bound the end: the range the user
    // marked is kept rather than replaced by "the whole file".
    const bool durationKnown = duration > 0;
    std::int64_t length = duration;
    if (start >= 0 && end > 0 && start < end && (!durationKnown || end <= duration))
        length = end - start;
    TTrimStore store;
    if (length <= 0) {
        store.Cell = std::to_string(lengthSec);
        return store;
    }
    store.TrimStart = start > 0 ? start : 0;
    // kMillisecond is 1000 microseconds: with duration 10000000, start 0 and end 9999500 the gap
    // is 500, so TrimLength becomes 0 and the cell shows "9".
    const bool whole = length < kMillisecond ||
                       (durationKnown && (duration - length < kMillisecond || length == duration));
    store.TrimLength = whole ? 0 : length;
    store.Cell = std::to_string(length / 1000000);
    return store;
}

void ApplyTrim(TlvFilesRecord& record, const TTrimStore& store) {
    record.TrimStart = store.TrimStart;
    record.TrimLength = store.TrimLength;
}

} // namespace vantiq::app
