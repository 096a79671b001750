// Conversion of a 24-bit BGR picture into planar YUV 4:2:0 (studio range, BT.601 weights,
// each chroma sample from the mean of its 2x2 block): the way back from the hook's bitmap for
// the pixel format most decoders deliver, several times faster than the general scaler.
#pragma once

#include <cstdint>

namespace vantiq::engine {

// Converts rows [firstRow, endRow) of a width x height BGR picture; firstRow and endRow are
// even, width and height are even. dst holds the Y, U and V planes.
void Bgr24ToYuv420Rows(const std::uint8_t* bgr, int bgrStride, std::uint8_t* const dst[3],
                       const int dstStride[3], int width, int firstRow, int endRow);

// The whole picture, shared with the helper thread on large pictures.
void Bgr24ToYuv420(const std::uint8_t* bgr, int bgrStride, std::uint8_t* const dst[3],
                   const int dstStride[3], int width, int height);

} // namespace vantiq::engine
