// The library contexts on which SetGenericOption tries names (internal to the option code).
#pragma once

#include "engine/av/ffmpeg_ptr.h"
#include "engine/options/option_state.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace vantiq::engine {

struct FormatContextDeleter {
    void operator()(AVFormatContext* p) const { ff::avformat_free_context(p); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;

struct TGenericTemplates {
    // Codec templates by kind: video, audio, data, subtitle, attachment (AVMediaType order).
    std::array<ff::CodecContextPtr, 5> Codec;
    FormatContextPtr Muxer;
    ff::SwsPtr Scaler;
    // Contexts allocated for single encoders and muxers, for their private options, by name.
    std::map<std::string, ff::CodecContextPtr> Encoders;
    std::map<std::string, FormatContextPtr> Muxers;
};

} // namespace vantiq::engine
