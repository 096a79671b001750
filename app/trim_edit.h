// The trim window's rules: the range it starts from, the caption, and what OK stores in the
// file's record.
#pragma once

#include "app/files_record.h"

#include <cstdint>
#include <string>

namespace vantiq::app {

struct TTrimRange {
    std::int64_t Start = 0; // microseconds
    std::int64_t End = 0;
};

// The range a file opens with: start = TrimStart when not negative (else 0); end = TrimStart +
// TrimLength when TrimLength is positive, else the duration.
TTrimRange TrimRangeFromRecord(const TlvFilesRecord& record, std::int64_t duration);

// The window caption: the path when it has at most 50 characters, else "Trim   ", its first
// 50 characters, "..", its extension and two blanks.
std::string TrimCaption(const std::string& path);

struct TTrimStore {
    std::int64_t TrimStart = 0;
    std::int64_t TrimLength = 0;
    std::string Cell; // the "Trimmed Length" cell: whole seconds
};

// OK: length = end - start when 0 <= start < end, end > 0 and (the duration is unknown or 0,
// or end <= duration); else the duration. length <= 0 clears the range and the cell shows the
// record's length. Else TrimStart = start (0 when not positive) and TrimLength = length, or 0
// (to the end) when it is under a millisecond, within a millisecond of a known duration or
// the whole duration; the cell shows length in whole seconds.
TTrimStore TrimOk(std::int64_t start, std::int64_t end, std::int64_t duration,
                  std::int32_t lengthSec);

// Writes a TrimOk result into the record.
void ApplyTrim(TlvFilesRecord& record, const TTrimStore& store);

} // namespace vantiq::app
