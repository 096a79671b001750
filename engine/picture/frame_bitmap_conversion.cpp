/*
 * Converts between a decoded frame and a 24-bit BGR bitmap of the same size, trying the cheapest
 * route first. A packed BGR frame with even sides and the bitmap's row size is copied with one
 * memcpy. Toward planar YUV 4:2:0 with even sides, the dedicated BGR-to-YUV routine runs.
 * Everything else goes through the band scaler, which receives only the first plane pointer and
 * stride of the bitmap.
 */
#include "engine/picture/frame_bitmap_conversion.h"

#include "engine/picture/bgr_to_yuv420.h"

#include <cstring>

namespace vantiq::engine {

namespace {

// Packed BGR with even dimensions and the bitmap's row size: rows are copied as they are.
bool DirectCopy(const AVFrame* frame, const TBitmap24& bitmap) {
    // Example: a 640x480 BGR24 frame has linesize 1920 and StrideFor(640) is also 1920, so it is
    // copied; a 642-wide row of 1926 bytes pads to 1928 in the bitmap, so a frame with linesize
    // 1926 takes the scaler.
    return frame->format == AV_PIX_FMT_BGR24 && frame->width % 2 == 0 && frame->height % 2 == 0 &&
           frame->linesize[0] == bitmap.Stride;
}

} // namespace

bool FrameToBitmap(const AVFrame* frame, TBitmap24& bitmap, TBandScaler& scaler) {
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return false;
    // Sized before DirectCopy, since that test compares the frame's linesize with the stride of
    // the new size.
    bitmap.SetSize(frame->width, frame->height);
    if (DirectCopy(frame, bitmap)) {
        // Pixels.size() is Stride times Height, so equal strides make the whole picture one
        // contiguous block on both sides.
        std::memcpy(bitmap.Pixels.data(), frame->data[0], bitmap.Pixels.size());
        return true;
    }
    std::uint8_t* dst[4] = {bitmap.Pixels.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {bitmap.Stride, 0, 0, 0};
    return scaler.Convert(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format),
                          dst, dstStride, AV_PIX_FMT_BGR24, frame->width, frame->height);
}

bool BitmapToFrame(const TBitmap24& bitmap, AVFrame* frame, TBandScaler& scaler) {
    // The frame must already have the bitmap's size and its buffers; nothing here allocates or
    // resizes it.
    if (DirectCopy(frame, bitmap)) {
        std::memcpy(frame->data[0], bitmap.Pixels.data(), bitmap.Pixels.size());
        return true;
    }
    // Only even sides take the fast YUV route; odd sizes fall through to the scaler.
    if (frame->format == AV_PIX_FMT_YUV420P && bitmap.Width % 2 == 0 && bitmap.Height % 2 == 0) {
        Bgr24ToYuv420(bitmap.Pixels.data(), bitmap.Stride, frame->data, frame->linesize,
                      bitmap.Width, bitmap.Height);
        return true;
    }
    const std::uint8_t* src[4] = {bitmap.Pixels.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {bitmap.Stride, 0, 0, 0};
    return scaler.Convert(src, srcStride, AV_PIX_FMT_BGR24, frame->data, frame->linesize,
                          static_cast<AVPixelFormat>(frame->format), bitmap.Width, bitmap.Height);
}

} // namespace vantiq::engine
