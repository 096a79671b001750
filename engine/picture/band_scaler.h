// Same-size pixel format conversion of whole pictures with the library's scaler (the hook's
// and the preview's conversions to and from the 24-bit bitmap).
//
// Tall pictures whose conversion is slow are cut into two bands converted at the same time
// (shared with the helper thread). Each band is converted as a picture of its own, with a margin of
// rows past the cut, and only its rows up to the cut are kept: every kept row sees the same
// neighbours, chroma positions and dither phase as in a conversion of the whole picture, so the
// result is the same to the bit. Pictures that do not meet the conditions for that are converted
// whole.
#pragma once

#include "engine/av/ffmpeg_ptr.h"

#include <chrono>
#include <cstdint>

namespace vantiq::engine {

class TBandScaler {
public:
    // worthBanding: how long a whole conversion must take before the picture goes in bands.
    explicit TBandScaler(int flags,
                         std::chrono::microseconds worthBanding = std::chrono::microseconds(800))
        : m_flags(flags), m_worthBanding(worthBanding) {}

    // Converts a width x height picture from srcFormat into dstFormat. False when the library
    // has no context for the conversion (or no memory for it).
    bool Convert(const std::uint8_t* const src[4], const int srcStride[4], AVPixelFormat srcFormat,
                 std::uint8_t* const dst[4], const int dstStride[4], AVPixelFormat dstFormat,
                 int width, int height);
    // Frees the contexts and the scratch picture.
    void Reset();

    // Whether a picture of this height and these formats is converted in bands (when the
    // machine has a second core).
    static bool Bandable(int height, AVPixelFormat srcFormat, AVPixelFormat dstFormat);
    // Whether the current geometry is converted in bands.
    bool Banded() const { return m_banded; }

private:
    bool Prepare(int width, int height, AVPixelFormat srcFormat, AVPixelFormat dstFormat);
    void MakeBands();

    const int m_flags;
    const std::chrono::microseconds m_worthBanding;
    // The geometry the contexts were made for.
    int m_width = 0, m_height = 0;
    AVPixelFormat m_srcFormat = AV_PIX_FMT_NONE, m_dstFormat = AV_PIX_FMT_NONE;
    bool m_banded = false;
    int m_wholeConversions = 0; // pictures converted whole since the geometry changed (up to 2)
    int m_cut = 0;              // first row of the bottom band
    int m_topRows = 0;          // rows the top band converts (the cut and its margin)
    int m_bottomFirst = 0; // first source row the bottom band converts (its margin above the cut)
    ff::SwsPtr m_whole;
    ff::SwsPtr m_top;
    ff::SwsPtr m_bottom;
    ff::FramePtr m_scratch; // the bottom band's output, kept rows copied out after the pass
};

} // namespace vantiq::engine
