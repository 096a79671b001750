// Applying the option records of a job: the order in which record fields and free option
// lines reach the option table.
#pragma once

#include "engine/options/option_records.h"
#include "engine/options/option_state.h"
#include "engine/options/option_table.h"

namespace vantiq::engine {

// Applies an input record before its input is opened (the caller fills an empty FileName
// and opens the input afterwards): the free lines by the input rule (all but "newvideo",
// "newaudio", "newsubtitle", "apre", "vpre", "spre", "vfilters", "vf"), then "f", "ss" and
// "programid" from the fields that are set. Raises FFmpegException or EConvertError.
void ApplyInputOptions(TOptionState& state, IOptionTarget& job, const TInputOptions& options);

// Applies an output record (FileName filled by the caller): target, codecs and presets, free
// lines by the output rule, the other fields, frame size and filters, the hook, then
// job.OpenOutput(FileName, JoinInputs); when that succeeded, the "newaudio", "newvideo" and
// "newsubtitle" lines are replayed, each after the pending codec, preset, size and filter
// options of its stream kind. Returns the output index, or -1 when OpenOutput failed (its
// reason is in the job's LastError). Raises FFmpegException or EConvertError on a rejected
// option.
int ApplyOutputOptions(TOptionState& state, IOptionTarget& job, const TOutputOptions& options);

} // namespace vantiq::engine
