// Types shared by the player component and its playback pipeline.
#pragma once

#include "engine/picture/bitmap24.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantiq::media {

class TCustomPlayer;

enum TPlayState { psPlay = 0, psPause = 1, psResume = 2, psStep = 3, psStop = 4, psEnd = 5 };

enum TAudioDriver { adDefault, adDirectSound, adWaveOut };
enum TVideoDriver { vdDefault, vdDirectDraw, vdGDI };

// Text of the driver for "SDL_AUDIODRIVER" / "SDL_VIDEODRIVER" ("" for the default).
const char* AudioDriverName(TAudioDriver driver);
const char* VideoDriverName(TVideoDriver driver);

// Seek flags (the library's): backward, by bytes, any frame.
constexpr int kSeekBackward = 1;
constexpr int kSeekByte = 2;
constexpr int kSeekAny = 4;

// The player's pictures are the engine's bitmap type.
using TBitmap = engine::TBitmap24;

// The caller's window: a native window id (an X11 window; 0 = none, SDL then opens a window
// of its own) and its client size in pixels (0 when unknown).
struct TPlayerWindow {
    unsigned long Handle = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
};

using TFileOpenEvent =
    std::function<void(TCustomPlayer& sender, std::int64_t duration, int frameWidth,
                       int frameHeight, int& screenWidth, int& screenHeight)>;
using TPositionEvent = std::function<void(TCustomPlayer& sender, std::int64_t pts)>;
using TPlayStateEvent = std::function<void(TCustomPlayer& sender, TPlayState state)>;
// The hook may draw into the bitmap; what it draws is shown. An exception is logged and the
// picture is shown unchanged.
using THookEvent = std::function<void(TCustomPlayer& sender, TBitmap& bitmap, std::int64_t pts)>;
// The shown surface as a picture, for hosts without a native window (play thread).
using TPresentEvent = std::function<void(TCustomPlayer& sender, const TBitmap& surface)>;
// A key pressed in the player's own window (SDL key symbol, play thread).
using TKeyEvent = std::function<void(TCustomPlayer& sender, int key)>;

// Observes what the pipeline plays, for measurements (both calls on pipeline threads, must
// not block).
class IPlayerMonitor {
public:
    virtual ~IPlayerMonitor() = default;
    // One device buffer of the audio callback: interleaved signed 16-bit samples as handed to
    // the device and the media time (seconds, container time) of its first sample.
    virtual void AudioBuffer(const std::int16_t* samples, int frames, int channels, int sampleRate,
                             double mediaTime) = 0;
    // A picture was drawn: its time and the master clock at that moment (seconds).
    virtual void PictureShown(double pictureTime, double masterClock) = 0;
};

} // namespace vantiq::media
