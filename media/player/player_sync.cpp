/*
 * Timing helpers for the player, plus two small state holders. NextTargetTime advances a
 * TFrameTimer by the gap between pictures, adjusted by the clock difference. WantedAudioSize and
 * ResizeAudioBlock together stretch or shrink an audio block using a running average kept in
 * TAudioCorrection; Reset must run first to set its coefficient and threshold. SeekWindow,
 * DisplayAspect and FitPicture are pure computations, and TPositionFilter suppresses small
 * position changes between reports.
 */
#include "media/player/player_sync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantiq::media {

double NextTargetTime(TFrameTimer& timer, double pts, bool syncToOther, double diff) {
    double delay = pts - timer.LastPts;
    // A gap of 0 or less, or of 10 s or more, is taken as a jump and LastDelay is left as it was.
    // Example: LastPts 5.00 and pts 5.04 store a delay of 0.04.
    if (delay <= 0 || delay >= kNoSyncThreshold)
        delay = timer.LastDelay; // a jump: keep the previous pace
    else
        timer.LastDelay = delay;
    timer.LastPts = pts;

    if (syncToOther && std::fabs(diff) < kNoSyncThreshold) {
        // The threshold is at least 10 ms. With a delay of 0.04, a diff of -0.05 gives a delay of
        // 0, a diff of 0.05 gives 0.08, and a diff of 0.02 leaves 0.04.
        double threshold = std::max(delay, 0.01);
        if (diff <= -threshold)
            delay = 0; // video behind: show at once
        else if (diff >= threshold)
            delay = 2 * delay; // video ahead: hold longer
    }
    timer.Timer += delay;
    return timer.Timer;
}

void TAudioCorrection::Reset(int sampleRate) {
    // log10(0.01) is -2, so the coefficient is exp(-0.1).
    Coefficient = std::exp(std::log10(0.01) / 20);
    // Example: at 48000 Hz the threshold is about 0.0427 s. A rate of 0 or less gives 0.
    Threshold = sampleRate > 0 ? 2048.0 / sampleRate : 0;
    Cumulative = 0;
    Count = 0;
}

int WantedAudioSize(TAudioCorrection& state, int size, double diff, int sampleRate,
                    int bytesPerFrame) {
    if (bytesPerFrame <= 0 || sampleRate <= 0)
        return size;
    if (std::fabs(diff) >= kNoSyncThreshold) {
        state.Cumulative = 0;
        state.Count = 0;
        return size;
    }
    // Cumulative is an exponentially weighted sum of the diffs. Multiplying it by (1 -
    // Coefficient) below turns it into a weighted average.
    state.Cumulative = diff + state.Coefficient * state.Cumulative;
    if (state.Count < 20) {
        ++state.Count; // not enough history for a reliable average yet
        return size;
    }
    double average = state.Cumulative * (1 - state.Coefficient);
    if (std::fabs(average) < state.Threshold)
        return size;
    long long frames = size / bytesPerFrame;
    // Example: a 4096-byte block at 4 bytes per frame is 1024 frames. A diff of 0.01 at 48000 Hz
    // adds 480 frames, giving 1504, which the clamp cuts to 1126; the lower bound would be 921.
    long long wanted = frames + std::llround(diff * sampleRate);
    long long minFrames = frames * 90 / 100;
    long long maxFrames = frames * 110 / 100;
    wanted = std::clamp(wanted, minFrames, maxFrames);
    return static_cast<int>(wanted * bytesPerFrame);
}

void ResizeAudioBlock(std::uint8_t* buffer, int size, int wanted, int bytesPerFrame) {
    if (wanted <= size || size < bytesPerFrame)
        return; // shorter: the caller uses only the first wanted bytes
    const std::uint8_t* last = buffer + size - bytesPerFrame;
    // The last whole frame is repeated while another whole frame still fits. Example: size 8,
    // wanted 16 and 4 bytes per frame fill bytes 8 and 12.
    for (std::uint8_t* p = buffer + size; p + bytesPerFrame <= buffer + wanted; p += bytesPerFrame)
        std::memmove(p, last, bytesPerFrame);
}

void SeekWindow(std::int64_t target, std::int64_t relative, std::int64_t& minimum,
                std::int64_t& maximum) {
    // A small relative amount would put the bound past the target itself, which no demuxer
    // accepts; the bound never passes the target.
    minimum = relative > 0 ? std::min(target - relative + 2, target)
                           : std::numeric_limits<std::int64_t>::min();
    // Example: target 1000 with relative 500 gives a minimum of 502 and no maximum. Relative 1
    // gives min(1001, 1000), so the minimum is 1000.
    maximum = relative < 0 ? std::max(target - relative - 2, target)
                           : std::numeric_limits<std::int64_t>::max();
}

double DisplayAspect(float forced, int sarNum, int sarDen, int pictureWidth, int pictureHeight,
                     int surfaceWidth, int surfaceHeight) {
    if (forced > 0)
        return forced;
    if (forced < 0 && surfaceWidth > 0 && surfaceHeight > 0)
        return static_cast<double>(surfaceWidth) / surfaceHeight;
    double sar = (sarNum > 0 && sarDen > 0) ? static_cast<double>(sarNum) / sarDen : 1.0;
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return 1.0;
    // A missing picture size gives 1.0 even when the sample aspect is known.
    return sar * pictureWidth / pictureHeight;
}

TPictureRect FitPicture(int surfaceWidth, int surfaceHeight, double aspect) {
    TPictureRect r;
    if (surfaceWidth <= 0 || surfaceHeight <= 0 || aspect <= 0)
        return r;
    int height = surfaceHeight;
    // & ~1 clears the lowest bit, making the size even. Example: an 800x600 surface at 16/9 gives
    // 1067, then 1066, which is wider than 800, so the width becomes 800 and the height 450,
    // placed at Y 75.
    int width = static_cast<int>(std::lround(height * aspect)) & ~1;
    if (width > surfaceWidth) {
        width = surfaceWidth;
        height = static_cast<int>(std::lround(width / aspect)) & ~1;
    }
    r.Width = std::max(width, 1);
    r.Height = std::max(height, 1);
    r.X = (surfaceWidth - r.Width) / 2;
    r.Y = (surfaceHeight - r.Height) / 2;
    return r;
}

std::int64_t TPositionFilter::Next(std::int64_t position, std::int64_t duration) {
    bool atEnd = false;
    if (duration > 0 && position >= duration) {
        position = duration;
        atEnd = true;
    }
    if (m_posted) {
        std::int64_t change = position > m_last ? position - m_last : m_last - position;
        // The first position that reaches the duration is always reported, even within 10 ms of
        // the last one. Once m_last equals the duration, repeats are filtered out. The first call
        // after construction or Reset always reports.
        bool firstAtEnd = atEnd && m_last != duration;
        if (change <= 10000 && !firstAtEnd)
            return -1;
    }
    m_posted = true;
    m_last = position;
    return position;
}

} // namespace vantiq::media
