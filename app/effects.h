// Pixel operations of the picture effects and watermarks, on 24-bit BGR bitmaps.
//
// The conversion hook (app/frame_hook.h) and the watermark window's preview both use these,
// so that what the preview shows is what the conversion writes. Every call rebuilds its
// tables; the per-pixel work is table look-ups and integer additions. No state, no locks:
// callable from any thread on bitmaps that thread owns. On large bitmaps a helper thread takes
// a share of the rows; the call returns when every row is done.
#pragma once

#include "app/files_record.h"
#include "engine/transcoder/transcoder.h"

#include <array>
#include <cstdint>

namespace vantiq::app {

using engine::TBitmap24;

// The colour effect's tables for Brightness B (0..512, 256 = identity gain), Contrast C
// (-100..100) and Saturation S (0..512, 256 = identity).
struct TColorTables {
    std::array<std::uint8_t, 256> L1{};   // contrast curve about level 170
    std::array<std::uint8_t, 256> L2{};   // brightness gain, then the contrast curve
    std::array<std::int32_t, 256> Sat{};  // ((x + 1) * S) >> 8
    std::array<std::int32_t, 768> Grey{}; // (n / 3) - Sat[n / 3], n = sum of the channels
};
TColorTables MakeColorTables(std::int32_t brightness, std::int32_t contrast,
                             std::int32_t saturation);

// The exposure curve for Exposure E (-255..512, 0 = identity).
std::array<std::uint8_t, 256> MakeExposureTable(std::int32_t exposure);

// Brightness, contrast and saturation, in place. Each channel c becomes
// L2[clamp(Grey[c0 + c1 + c2] + Sat[c], 0, 255)].
void ColorEffect(TBitmap24& bitmap, std::int32_t brightness, std::int32_t contrast,
                 std::int32_t saturation);
// Exposure, in place: every channel byte c becomes T[c].
void ExposureEffect(TBitmap24& bitmap, std::int32_t exposure);
// ColorEffect and then ExposureEffect, with the same result, in one pass over the pixels.
void ColorExposureEffect(TBitmap24& bitmap, std::int32_t brightness, std::int32_t contrast,
                         std::int32_t saturation, std::int32_t exposure);
// Blends the overlay into the target with the overlay's top-left corner at (x, y):
// out = ((256 - opacity) * target + opacity * overlay) >> 8 per channel. The overlay is cut
// at every edge of the target (x or y may be negative). Opacity is held to 0..255.
void BlendBitmap(TBitmap24& target, const TBitmap24& overlay, int x, int y, int opacity);

// A colour of the records (0x00BBGGRR, or a system colour: 0x80000000 | index of the
// platform's standard colour list) as 0x00BBGGRR. Unknown system colours give black.
TColor ResolveColor(TColor color);

} // namespace vantiq::app
