#include "engine/picture/bitmap24.h"

#include <algorithm>

namespace vantiq::engine {

void TBitmap24::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == Width && height == Height && !Pixels.empty())
        return;
    Width = width;
    Height = height;
    Stride = StrideFor(width);
    Pixels.assign(static_cast<size_t>(Stride) * static_cast<size_t>(height), 0);
}

} // namespace vantiq::engine
