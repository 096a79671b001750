// The picture handed to hooks and previews by the engine and the player: 24-bit, byte order
// blue-green-red, rows top-down, each row padded to a multiple of 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantiq::engine {

struct TBitmap24 {
    int Width = 0;
    int Height = 0;
    int Stride = 0; // bytes per row, a multiple of 4
    std::vector<std::uint8_t> Pixels;

    // Reallocates only when the size changes; a new size starts black. Negative sizes are 0.
    void SetSize(int width, int height);
    void Clear() { SetSize(0, 0); }
    bool Empty() const { return Width <= 0 || Height <= 0; }
    std::uint8_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * Stride; }
    const std::uint8_t* Row(int y) const { return Pixels.data() + static_cast<size_t>(y) * Stride; }
    static int StrideFor(int width) { return (width * 3 + 3) & ~3; }
};

// The picture turned clockwise by 90, 180 or 270 degrees into to (any other angle copies it).
void TurnBitmap(const TBitmap24& from, int clockwise, TBitmap24& to);

} // namespace vantiq::engine
