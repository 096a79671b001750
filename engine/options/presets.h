// Presets: named lists of encoder options, built in or read from a file.
#pragma once

#include "engine/options/option_state.h"

#include <string>
#include <vector>

namespace vantiq::engine {

struct TOptionsPreset {
    const char* Name;    // "libx264-..."
    const char* Options; // lines of name=value, separated by LF
};

// The 40 built-in presets.
const std::vector<TOptionsPreset>& BuiltinPresets();

// Applies the preset of the kind "apre", "vpre", "spre" or "fpre". Nothing happens when kind
// or name is empty. Raises FFmpegException ("Preset "%s" not found", "%s: Invalid syntax:
// "%s"", "%s: Invalid option or argument: "%s", parsed as "%s" = "%s"").
void ApplyPreset(TOptionState& state, const std::string& kind, const std::string& presetName);

} // namespace vantiq::engine
