// Target presets: the settings of VCD, SVCD, DVD and DV outputs for a TV norm.
#pragma once

#include "engine/options/option_state.h"
#include "engine/options/option_table.h"

#include <string>

namespace vantiq::engine {

// Applies the target "vcd", "svcd", "dvd", "dv" or "dv50" with the norm "pal", "ntsc",
// "film" or anything else for automatic (from the frame rate set, else the inputs' video
// frame rates, else defaultNorm: "film", "ntsc", anything else PAL). Raises FFmpegException
// ("frame_rate is invalid.", "Unknown target type").
void ApplyTarget(TOptionState& state, IOptionTarget& job, const std::string& type,
                 const std::string& norm, const std::string& defaultNorm);

} // namespace vantiq::engine
