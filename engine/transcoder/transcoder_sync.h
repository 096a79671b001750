// The synchronisation and sample rules of the output stage as plain functions, so that their
// thresholds can be checked without media.
#pragma once

#include "engine/av/ffmpeg_headers.h"

#include <cstddef>
#include <cstdint>

namespace vantiq::engine {

// What to do with one decoded video frame for one output stream.
struct TVideoSyncDecision {
    int Frames = 1;            // copies of this frame to emit (0: dropped)
    int Duplicates = 0;        // copies of the previous picture to emit before it (fill a gap)
    bool MovePosition = false; // the output position jumps to the frame's time first
};

// d is the frame's time minus the output stream's next position, both in output frame
// units. vsync: 0 passthrough, 1 constant frame rate, 2 variable, -1 automatic
// (variableFormat says whether the output format has variable frame rate).
//   - d < -1.1: the frame is dropped (vsync != 0);
//   - variable frame rate: d <= -0.6 drops it, d > 0.6 moves the position to the frame;
//   - constant frame rate: d > 1.1 fills the gap with round(d) copies of the previous
//     picture, so that the frame itself keeps its place on the time line;
//   - passthrough: the position follows the frame time.
TVideoSyncDecision DecideVideoSync(double d, int vsync, bool variableFormat);

// Constant frame rate: every frame goes to the slot of the output's frame grid nearest its
// time (time in output frame units, slot = round(time)); of two frames for one slot the nearer
// wins. A frame is held back until the next one shows that its slot is its own; slots that no
// frame takes repeat the picture before them.
enum class TGridAction {
    Hold,        // no frame held: hold this one
    EmitAndHold, // the held frame goes out at its slot (after repeats for the slots before it)
    Replace,     // same slot as the held frame, and nearer: it takes the held frame's place
    Drop,        // its slot is taken (by the held frame, which is nearer, or already written)
};
// next: the first slot not written yet; held: whether a frame is held, with its slot and time.
TGridAction PlaceOnGrid(double time, std::int64_t next, bool held, std::int64_t heldSlot,
                        double heldTime);

// Whether a container keeps the time of each stream's packets, so that a stream may start
// late or pause. AVI and DV place audio by its sample count alone, and formats without time
// stamps keep none: there a late start or a gap has to be filled.
bool KeepsStreamTimes(const AVOutputFormat* format);

enum class TAudioSyncAction { None, InsertSilence, Discard, Compensate };

struct TAudioSyncDecision {
    TAudioSyncAction Action = TAudioSyncAction::None;
    int Samples = 0;  // output samples to insert or discard, or the compensation
    double Drift = 0; // the drift that was looked at
};

// drift: expected output sample position minus the samples already produced and queued.
// Beyond 50 samples: on the first buffer, or beyond rate x threshold, silence is inserted
// (positive drift) or samples discarded (negative); otherwise with "async" >= 2 the
// resampler compensates by the drift clamped to +-async; "async" 1 leaves it.
TAudioSyncDecision DecideAudioSync(double drift, bool firstBuffer, int rate, double threshold,
                                   int async);

// "vol": every sample s becomes (s x volume + 128) >> 8, clipped to the format's range (for
// 16-bit samples exactly; the other formats scale the same way). count is the number of
// samples (all channels) of a packed format.
void ApplyVolumeToSamples(std::uint8_t* data, std::size_t count, AVSampleFormat packedFormat,
                          int volume);

} // namespace vantiq::engine
