// The two conversions between a decoded picture and the 24-bit BGR bitmap handed to hooks and
// previews, at the same size: the transcoder's hook and preview and the player's hook and
// current frame all go through these. The bicubic band scaler does the general case (the same
// to the bit as a conversion of the whole picture); packed BGR pictures are copied, and the way
// back into planar YUV 4:2:0 takes the fast conversion (bgr_to_yuv420.h).
#pragma once

#include "engine/av/ffmpeg_headers.h"
#include "engine/picture/band_scaler.h"
#include "engine/picture/bitmap24.h"

namespace vantiq::engine {

// The frame's picture into the bitmap, which takes the frame's size. False for a frame without
// a picture, or when the library cannot convert from the frame's pixel format.
bool FrameToBitmap(const AVFrame* frame, TBitmap24& bitmap, TBandScaler& scaler);

// The bitmap into the frame's picture, in the frame's pixel format; the frame has the bitmap's
// size and its buffers. False when the library cannot convert into that pixel format.
bool BitmapToFrame(const TBitmap24& bitmap, AVFrame* frame, TBandScaler& scaler);

} // namespace vantiq::engine
