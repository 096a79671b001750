/*
 * Sizes the pixel buffer of a 24-bit bitmap and copies one bitmap into another turned a quarter,
 * half or three-quarter turn clockwise.
 */
#include "engine/picture/bitmap24.h"

#include <algorithm>

namespace vantiq::engine {

void TBitmap24::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size keeps the existing pixels. Any new size reallocates the buffer and clears
    // it to zero.
    if (width == Width && height == Height && !Pixels.empty())
        return;
    Width = width;
    Height = height;
    Stride = StrideFor(width);
    Pixels.assign(static_cast<size_t>(Stride) * static_cast<size_t>(height), 0);
}

// from and to must be different bitmaps, since resizing to may discard the pixels being read.
// Angles other than 90, 180 or 270 copy the picture unturned.
void TurnBitmap(const TBitmap24& from, int clockwise, TBitmap24& to) {
    const bool quarter = clockwise == 90 || clockwise == 270;
    to.SetSize(quarter ? from.Height : from.Width, quarter ? from.Width : from.Height);
    const int w = from.Width, h = from.Height;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = from.Row(y);
        for (int x = 0; x < w; ++x) {
            int tx = x, ty = y;
            if (clockwise == 90) {
                // For 90 degrees, in a 4x2 source, pixel (0,0) lands at (1,0) of the 2x4 result,
                // and the bottom-left corner becomes the top-left.
                tx = h - 1 - y;
                ty = x;
            } else if (clockwise == 180) {
                tx = w - 1 - x;
                ty = h - 1 - y;
            } else if (clockwise == 270) {
                tx = y;
                ty = w - 1 - x;
            }
            std::copy_n(src + 3 * x, 3, to.Row(ty) + 3 * tx);
        }
    }
}

} // namespace vantiq::engine
