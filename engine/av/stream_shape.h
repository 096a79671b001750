// How a video stream is meant to be shown: its pixel aspect and the turn (a display matrix in
// the stream's side data, else a "rotate" tag) that brings its stored picture upright.
#pragma once

#include "engine/av/ffmpeg_headers.h"

#include <cstdint>

namespace vantiq::engine {

// Clockwise turn, in degrees, that shows the stored picture upright: 0, 90, 180 or 270 (an
// angle off those by more than a degree, or a mirrored matrix, counts as 0). The display
// matrix wins over the tag.
int StreamRotation(const AVStream* stream);

// The angle of a display matrix (nine 32-bit values, 16.16 fixed point for the first two
// columns) as a clockwise turn of 0, 90, 180 or 270; -1 when it is no plain rotation.
int DisplayMatrixRotation(const std::int32_t matrix[9]);

// The stream's sample aspect ratio, else its codec's; 1:1 when neither holds a positive one.
AVRational StreamSampleAspect(const AVStream* stream);

// The shape a picture of width x height with sample aspect sar is shown with after turning it
// by rotation degrees: width and height of the upright picture, and its sample aspect (the
// reciprocal for a quarter turn).
struct TUprightShape {
    int Width = 0;
    int Height = 0;
    AVRational Sar{1, 1};
};
TUprightShape UprightShape(int width, int height, AVRational sar, int rotation);

// Links the filters that turn a picture by rotation degrees clockwise (0, 90, 180, 270) after
// last in graph, and points last at the final one; nothing for 0. The library's error code
// (< 0) when a filter cannot be made or linked, else 0.
int LinkUprightTurn(AVFilterGraph* graph, AVFilterContext*& last, int rotation);

} // namespace vantiq::engine
