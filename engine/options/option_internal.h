// Helpers shared by the option table, the presets and the targets (internal).
#pragma once

#include "engine/av/ffmpeg_headers.h"
#include "engine/options/option_state.h"

#include <string>

namespace vantiq::engine {

// "vcodec", "acodec", "scodec": an encoder name, or "copy" for stream copy (either one
// replaces the other).
void SetCodecOption(TOptionState& state, AVMediaType kind, const std::string& value);

} // namespace vantiq::engine
