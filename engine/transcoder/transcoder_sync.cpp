/*
 * Pure decision and sample functions for the output stage, each working only on its arguments and
 * keeping no state of its own. The video and grid functions get the stream's next output position
 * and any held frame from the caller, which acts on the result. The audio decision turns a sample
 * drift into silence, discarding or resampler compensation, and the volume function scales packed
 * samples in place.
 */
#include "engine/transcoder/transcoder_sync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace vantiq::engine {

TVideoSyncDecision DecideVideoSync(double d, int vsync, bool variableFormat) {
    TVideoSyncDecision out;
    if (vsync == 0)
        return out;
    // Variable timing applies when vsync is 2, or when it is -1 (automatic) and the output format
    // has variable frame rate.
    const bool variable = vsync == 2 || (vsync == -1 && variableFormat);
    // This holds in every mode but passthrough. Example: d = -1.5 means the frame is over a frame
    // late, so it is dropped.
    if (d < -1.1) {
        out.Frames = 0;
    } else if (variable) {
        // The variable window is ±0.6. d = 0.8 moves the position to the frame; d = -0.3 keeps the
        // frame at the current position.
        if (d <= -0.6)
            out.Frames = 0;
        else if (d > 0.6)
            out.MovePosition = true;
    } else if (d > 1.1) {
        // Example: d = 2.4 gives 2 copies of the previous picture to fill the gap.
        out.Duplicates = static_cast<int>(std::lrint(d));
    }
    return out;
}

TGridAction PlaceOnGrid(double time, std::int64_t next, bool held, std::int64_t heldSlot,
                        double heldTime) {
    // llround rounds halves away from zero, so a time of 2.5 goes to slot 3.
    const auto slot = static_cast<std::int64_t>(std::llround(time));
    // A slot below next is already written, so the frame cannot take it.
    if (!held)
        return slot < next ? TGridAction::Drop : TGridAction::Hold;
    if (slot > heldSlot)
        return TGridAction::EmitAndHold;
    // Only a strictly nearer frame replaces the held one; a tie keeps the held one. Example: held
    // 2.8 and new 3.1 both round to slot 3; 0.1 < 0.2, so Replace.
    if (slot == heldSlot && std::fabs(time - static_cast<double>(slot)) <
                                std::fabs(heldTime - static_cast<double>(slot)))
        return TGridAction::Replace;
    return TGridAction::Drop;
}

bool KeepsStreamTimes(const AVOutputFormat* format) {
    if (!format || (format->flags & AVFMT_NOTIMESTAMPS))
        return false;
    // A null name counts as empty, so it is neither excluded name and the format keeps stream
    // times.
    const std::string_view name = format->name ? format->name : "";
    return name != "avi" && name != "dv";
}

TAudioSyncDecision DecideAudioSync(double drift, bool firstBuffer, int rate, double threshold,
                                   int async) {
    TAudioSyncDecision out;
    out.Drift = drift;
    // A drift of 50 samples or less is never acted on.
    if (async == 0 || std::fabs(drift) <= 50)
        return out;
    // Example: at rate 48000 with threshold 0.1, a drift beyond 4800 samples is fixed at once.
    if (firstBuffer || std::fabs(drift) > rate * threshold) {
        long n = std::lrint(std::fabs(drift));
        // The magnitude is capped at INT_MAX so the narrowing cannot overflow.
        out.Samples = static_cast<int>(std::min<long>(n, std::numeric_limits<int>::max()));
        out.Action = drift < 0 ? TAudioSyncAction::Discard : TAudioSyncAction::InsertSilence;
        return out;
    }
    if (async >= 2) {
        long c = std::lrint(drift);
        // Example: async 100 turns a drift of 300 into 100 and a drift of -300 into -100.
        out.Samples = static_cast<int>(std::clamp<long>(c, -async, async));
        out.Action = TAudioSyncAction::Compensate;
    }
    return out;
}

namespace {
template <typename T, typename Wide>
void ScaleInt(std::uint8_t* data, std::size_t count, int volume, Wide lo, Wide hi) {
    for (std::size_t i = 0; i < count; ++i) {
        T s;
        // memcpy reads samples from a byte buffer without needing its alignment.
        std::memcpy(&s, data + i * sizeof(T), sizeof(T));
        // volume 256 is unity gain; +128 rounds before the divide by 256. Example: s = 1000,
        // volume 512 gives 2000.
        Wide v = (static_cast<Wide>(s) * volume + 128) >> 8;
        s = static_cast<T>(std::clamp<Wide>(v, lo, hi));
        std::memcpy(data + i * sizeof(T), &s, sizeof(T));
    }
}
template <typename T> void ScaleFloat(std::uint8_t* data, std::size_t count, int volume) {
    // The gain matches the integer formats' volume/256, and the result is clipped to [-1, 1].
    const T gain = static_cast<T>(volume) / 256;
    for (std::size_t i = 0; i < count; ++i) {
        T s;
        std::memcpy(&s, data + i * sizeof(T), sizeof(T));
        s = std::clamp<T>(s * gain, -1, 1);
        std::memcpy(data + i * sizeof(T), &s, sizeof(T));
    }
}
} // namespace

void ApplyVolumeToSamples(std::uint8_t* data, std::size_t count, AVSampleFormat packedFormat,
                          int volume) {
    switch (packedFormat) {
    case AV_SAMPLE_FMT_S16:
        ScaleInt<std::int16_t, std::int32_t>(data, count, volume, -32768, 32767);
        break;
    case AV_SAMPLE_FMT_S32:
        ScaleInt<std::int32_t, std::int64_t>(data, count, volume,
                                             std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max());
        break;
    case AV_SAMPLE_FMT_U8:
        for (std::size_t i = 0; i < count; ++i) {
            // U8 samples centre on 128, so they are scaled as signed values and shifted back.
            int v = ((static_cast<int>(data[i]) - 128) * volume + 128) >> 8;
            data[i] = static_cast<std::uint8_t>(std::clamp(v, -128, 127) + 128);
        }
        break;
    case AV_SAMPLE_FMT_FLT:
        ScaleFloat<float>(data, count, volume);
        break;
    case AV_SAMPLE_FMT_DBL:
        ScaleFloat<double>(data, count, volume);
        break;
    // Any other format, planar ones included, is left untouched.
    default:
        break;
    }
}

} // namespace vantiq::engine
