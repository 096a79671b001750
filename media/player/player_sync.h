// The player's timing rules as plain functions: when a picture is due, how audio is stretched
// to follow another clock, where a seek may land, where a picture is drawn, which positions
// are reported. Times are seconds unless a name says otherwise.
#pragma once

#include <cstdint>

namespace vantiq::media {

// Past this difference (seconds) two clocks are taken as unrelated and not synchronised.
constexpr double kNoSyncThreshold = 10.0;

// Display timing of the picture queue.
struct TFrameTimer {
    double LastPts = 0;   // time of the previous queued picture
    double LastDelay = 0; // its delay
    double Timer = 0;     // wall-clock time (seconds) at which the newest picture is due
};

// The target display time of a picture with time pts. syncToOther: the master clock is not
// the video; diff: the video clock minus the master clock (seconds).
double NextTargetTime(TFrameTimer& timer, double pts, bool syncToOther, double diff);

// Averaging state of the audio correction.
struct TAudioCorrection {
    double Coefficient = 0; // e ^ (log10(0.01) / 20), about 0.9048
    double Threshold = 0;   // seconds: 2048 / sample rate
    double Cumulative = 0;
    int Count = 0;

    void Reset(int sampleRate);
};

// The wanted byte size of a decoded audio block of size bytes when audio follows another
// clock (diff: audio clock minus master clock). Stays within 90 % to 110 % of the block, in
// whole sample frames.
int WantedAudioSize(TAudioCorrection& state, int size, double diff, int sampleRate,
                    int bytesPerFrame);

// Brings a block of size bytes in buffer to wanted bytes: a shorter block drops samples at its
// end, a longer one repeats its last sample frame. The buffer must hold wanted bytes.
void ResizeAudioBlock(std::uint8_t* buffer, int size, int wanted, int bytesPerFrame);

// The window a seek to target may land in. relative > 0 asks for a landing at or after the
// target, < 0 at or before it, 0 anywhere.
void SeekWindow(std::int64_t target, std::int64_t relative, std::int64_t& minimum,
                std::int64_t& maximum);

struct TPictureRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// The display aspect: a positive forced value as it is; 0 from the picture (sample aspect
// num/den, taken as 1 when unknown or not positive, times width / height); negative stretches
// to the surface (or as 0 while the surface has no size).
double DisplayAspect(float forced, int sarNum, int sarDen, int pictureWidth, int pictureHeight,
                     int surfaceWidth, int surfaceHeight);

// The largest rectangle of the given aspect inside the surface, centred, even sizes.
TPictureRect FitPicture(int surfaceWidth, int surfaceHeight, double aspect);

// Decides which positions (microseconds) are reported: only changes of more than 10 ms, with
// the position clamped to a known duration and the duration itself reported once.
class TPositionFilter {
public:
    // The position to report, or -1 when nothing is to be reported.
    std::int64_t Next(std::int64_t position, std::int64_t duration);
    void Reset() { m_posted = false; }

private:
    bool m_posted = false;
    std::int64_t m_last = 0;
};

} // namespace vantiq::media
