// The playback pipeline of one open file: a read thread fills per-stream packet queues, a
// video decode thread fills a picture queue of 2, SDL's audio thread pulls audio through a
// callback, a refresh thread asks the play thread (the component's event loop) to show the
// next picture when it is due. Three clocks (audio, video, external) and a master clock keep
// the streams in step; late pictures are dropped and the decoder skips pictures under a skip
// factor so that the audio never waits for the video.
//
// Threads and what they touch:
//   read thread      the input, the packet queues (writer), seek and pause of the input
//   video thread     the video decoder, the filter graph, the picture queue (writer), OnHook
//   subtitle thread  the subtitle decoder, the subtitle queue (writer)
//   refresh thread   only pushes refresh events
//   audio thread     (SDL's) the audio decoder and the audio buffer, in AudioCallback
//   play thread      the SDL surface and overlays, the picture queue (reader), the display
//   caller's thread  Start, Close, RequestSeek, TogglePause, CurrentFrame
// Lock order: m_pictLock before m_clockLock; every other lock is a leaf. No lock is held
// while calling the host.
#pragma once

#include "engine/av/ffmpeg_ptr.h"
#include "engine/av/sdl_api.h"
#include "engine/av/wide_file.h"
#include "engine/picture/band_scaler.h"
#include "media/player/player_queues.h"
#include "media/player/player_sync.h"
#include "media/player/player_types.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantiq::media {

// The SDL event kinds the player pushes to its own event loop.
constexpr int kEventAllocate = 24; // SDL_USEREVENT: allocate the overlay of a picture slot
constexpr int kEventRefresh = 25;
constexpr int kEventQuit = 26;
constexpr int kEventRedraw = 27;

enum class TMasterClock { Audio, Video, External };

// What the pipeline needs from the component that owns it.
class IPlaybackHost {
public:
    virtual ~IPlaybackHost() = default;
    virtual const void* LogSender() const = 0;
    virtual void PostPosition(std::int64_t position) = 0;
    virtual void PostState(TPlayState state) = 0;
    virtual bool HookWanted() = 0;
    // Runs OnHook; exceptions pass to the caller.
    virtual void CallHook(TBitmap& bitmap, std::int64_t pts) = 0;
    virtual bool PresentWanted() = 0;
    // The surface as drawn (play thread, while it handles an event); the host shows it to
    // OnPresent once the event is handled. The bitmap stays until the next event.
    virtual void Present(const TBitmap& surface) = 0;
    virtual int Volume() = 0;
    virtual bool Muted() = 0;
    virtual float ForcedAspect() = 0;
    virtual void ScreenSize(int& width, int& height) = 0;
    virtual IPlayerMonitor* Monitor() = 0;
};

struct TPlaybackSettings {
    std::string FileName;
    bool DisableAudio = false;
    bool DisableVideo = false;
    bool Display = true; // false: no surface at all
    int FrameWidth = 0;
    int FrameHeight = 0;
    bool StartPaused = false;
    bool FrameDrop = true;
    TMasterClock Master = TMasterClock::Audio;
    bool WindowEmbedded = false; // SDL draws into a window of the caller
};

class TPlayback {
public:
    TPlayback(IPlaybackHost& host, TPlaybackSettings settings);
    ~TPlayback(); // closes
    TPlayback(const TPlayback&) = delete;
    TPlayback& operator=(const TPlayback&) = delete;

    // Starts the read thread and waits (serving the main thread) until the input is open and
    // the streams are started. False: the error is in LastError() and everything is stopped.
    bool Start();
    void StartRefresh();
    // Ends every thread of the pipeline and frees the file; any thread but the pipeline's own,
    // more than once.
    void Close();

    // Play thread: the event handlers of the event loop.
    void HandleAllocate(int slot);
    void HandleRefresh();
    void HandleRedraw(bool recreateSurface);
    void HandleResize(int width, int height);
    void FreeDisplay(); // overlays and surface (SDL must still be up)

    // Seek: position in microseconds (or bytes with kSeekByte), stored for the read thread.
    // False when another seek is still pending.
    bool RequestSeek(std::int64_t position, int flags);
    // Waits (serving the main thread) for the pending seek and, with video, its first picture.
    void WaitSeek();
    void TogglePause();
    bool Paused() const { return m_paused; }

    // The shown picture (else the next one) as a bitmap; its time minus the start, -1 without
    // video. False when there is no video or the conversion fails.
    bool CurrentFrame(TBitmap& bitmap, std::int64_t& position);

    const std::string& LastError() const { return m_lastError; }
    AVFormatContext* Input() const { return m_input.get(); }
    std::int64_t Duration() const { return m_duration; }   // µs, -1 unknown
    std::int64_t StartTime() const { return m_startTime; } // µs, 0 when unknown
    bool HasVideo() const { return m_videoStream >= 0; }
    bool HasAudio() const { return m_audioStream >= 0; }
    bool IsStill() const { return m_still; }
    bool IsLive() const { return m_live; }
    int FrameWidth() const;
    int FrameHeight() const;
    bool InBlockingRead() const { return m_inBlockingRead; }
    void SetShowVisualisation(bool on) { m_showVisualisation = on; }
    bool ShowVisualisation() const { return m_showVisualisation; }

    double AudioClock() const;
    double VideoClock() const;
    double ExternalClock() const;
    double MasterClock() const;

private:
    struct TPictureSlot {
        SDL_Overlay* Overlay = nullptr; // play thread creates and frees it
        int Width = 0, Height = 0;
        bool Allocated = false;
        double Pts = 0;
        std::int64_t Pos = -1;
        double Target = 0;
        int Serial = 0;
        ff::FramePtr Frame; // the picture as shown (after the hook)
        int SarNum = 0, SarDen = 1;
    };
    struct TSubtitleItem {
        AVSubtitle Sub{};
        double Pts = 0;
    };

    // read thread
    void ReadThread();
    bool OpenInput();
    bool OpenStream(int index);
    void CloseStreams();
    void ReadLoop();
    void DoSeek();
    static int InterruptCallback(void* opaque);

    // video thread
    void VideoThread();
    bool ConfigureFilters(const AVFrame* frame);
    bool QueuePicture(AVFrame* frame, double pts, std::int64_t pos, int serial);
    void WaitPictureQueueEmpty();

    // subtitle thread
    void SubtitleThread();
    void BlendSubtitles(TPictureSlot& slot);
    void RetireSubtitles(double now);

    // audio
    static void AudioCallbackEntry(void* opaque, Uint8* stream, int length);
    void AudioCallback(Uint8* stream, int length);
    int DecodeAudioBlock();
    int ConvertAudio(AVFrame* frame);

    // refresh thread and play thread
    void RefreshThread();
    bool EnsureSurface(int width, int height, bool force);
    void Display(TPictureSlot& slot);
    void DrawVisualisation();
    void PresentSurface();
    void UpdatePosition();

    void Log(int level, const std::string& text);
    void Fail(const std::string& text);
    static void PushEvent(int type, int code);
    static double Now(); // wall clock, seconds
    void SignalSeekDone();

    IPlaybackHost& m_host;
    const TPlaybackSettings m_settings;
    std::string m_lastError; // written by the read thread before the start result is set

    // Owned by the read thread after Start; read by others once the start result is 1.
    std::unique_ptr<engine::TWideIO> m_io;
    ff::InputContextPtr m_input;
    int m_audioStream = -1, m_videoStream = -1, m_subtitleStream = -1;
    ff::CodecContextPtr m_audioCodec, m_videoCodec, m_subtitleCodec;
    AVRational m_videoTimeBase{0, 1};
    int m_rotation = 0;            // clockwise turn that shows the video upright
    double m_frameDuration = 0.04; // seconds per picture
    std::int64_t m_duration = -1;
    std::int64_t m_startTime = 0;
    bool m_still = false, m_live = false;

    TPacketQueue m_audioq, m_videoq, m_subtitleq;

    std::atomic<int> m_startResult{0}; // 0 running, 1 ready, -1 failed, -2 cleaned up
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_inBlockingRead{false};
    std::atomic<bool> m_eof{false};
    std::atomic<bool> m_drained{false}; // end of input reached and every queue empty
    std::atomic<bool> m_endReported{false};
    std::atomic<bool> m_refreshPending{false};
    std::atomic<bool> m_showVisualisation{false};
    std::atomic<bool> m_frequencyBars{false};
    std::atomic<bool> m_decoderBusy{false};
    std::atomic<int> m_queuedPictures{0};         // since open, for the start-paused report
    std::atomic<int> m_lastQueuedSerial{-1};      // serial of the newest queued picture
    std::atomic<bool> m_firstPictureShown{false}; // since the newest flush
    std::atomic<int> m_readPauseResult{0};        // last av_read_pause / av_read_play

    // Seek request and its completion.
    std::mutex m_seekLock;
    std::condition_variable m_seekChanged;
    bool m_seekRequested = false;    // guarded by m_seekLock
    std::int64_t m_seekTarget = 0;   // guarded by m_seekLock
    std::int64_t m_seekRelative = 0; // guarded by m_seekLock
    int m_seekFlags = 0;             // guarded by m_seekLock
    bool m_seekDone = true;          // guarded by m_seekLock

    // Picture queue.
    mutable std::mutex m_pictLock;
    std::condition_variable m_pictChanged;
    TPictureSlot m_slots[2];   // guarded by m_pictLock (overlay pixels: see QueuePicture)
    int m_pictSize = 0;        // guarded by m_pictLock
    int m_pictRead = 0;        // guarded by m_pictLock
    int m_pictWrite = 0;       // guarded by m_pictLock
    int m_lastShown = -1;      // guarded by m_pictLock
    int m_slotWriting = -1;    // guarded by m_pictLock: the slot the decoder fills
    int m_slotRedrawing = -1;  // guarded by m_pictLock: an unqueued slot being redrawn
    ff::FramePtr m_shownFrame; // guarded by m_pictLock
    double m_shownPts = 0;     // guarded by m_pictLock
    double m_skipFactor = 1;   // guarded by m_pictLock
    double m_skipCount = 0;    // video thread only

    // Video clock and display timing.
    mutable std::mutex m_clockLock;
    double m_videoCurrent = 0;     // guarded by m_clockLock: time of the shown picture
    double m_videoDrift = 0;       // guarded by m_clockLock
    bool m_videoStarted = false;   // guarded by m_clockLock: a picture was shown
    TFrameTimer m_frameTimer;      // guarded by m_clockLock
    double m_videoDecodeClock = 0; // video thread only: the next picture's expected time
    double m_externalBase = 0;     // guarded by m_clockLock
    double m_externalSetAt = 0;    // guarded by m_clockLock

    // Audio: the buffer belongs to the audio thread; the clock fields are read by others.
    std::vector<std::uint8_t> m_audioBuffer; // audio thread only
    int m_audioBufferSize = 0;               // audio thread only
    int m_audioBufferIndex = 0;              // audio thread only
    bool m_audioPacketPending = false;       // audio thread only
    ff::FramePtr m_audioFrame;               // audio thread only
    ff::SwrPtr m_swr;                        // audio thread only
    int m_swrFormat = -1, m_swrRate = 0;     // audio thread only
    AVChannelLayout m_swrLayout{};           // audio thread only
    TAudioCorrection m_correction;           // audio thread only
    int m_audioChannels = 0, m_audioRate = 0;
    int m_deviceBufferBytes = 0;
    mutable std::mutex m_audioClockLock;
    double m_audioClock = 0;        // guarded by m_audioClockLock: end of the decoded data
    double m_bufferStartTime = 0;   // guarded by m_audioClockLock: media time of the last
                                    // device buffer's first sample
    double m_bufferDuration = 0;    // guarded by m_audioClockLock
    double m_callbackTime = 0;      // guarded by m_audioClockLock: wall clock of that callback
    bool m_audioClockValid = false; // guarded by m_audioClockLock
    bool m_audioOpen = false;       // read thread

    // Visualisation samples (mono).
    static constexpr int kVisualSamples = 131072;
    std::mutex m_visLock;
    std::vector<std::int16_t> m_visSamples; // guarded by m_visLock
    int m_visIndex = 0;                     // guarded by m_visLock
    double m_lastVisualisation = 0;         // play thread only

    // Subtitles.
    std::mutex m_subLock;
    std::condition_variable m_subChanged;
    std::deque<TSubtitleItem> m_subtitles; // guarded by m_subLock, at most 4

    // Video thread only.
    ff::FilterGraphPtr m_graph;
    AVFilterContext* m_bufferSource = nullptr;
    AVFilterContext* m_bufferSink = nullptr;
    int m_graphWidth = 0, m_graphHeight = 0, m_graphFormat = -1;
    engine::TBandScaler m_hookToRgb{SWS_BICUBIC};   // video thread only
    engine::TBandScaler m_hookFromRgb{SWS_BICUBIC}; // video thread only
    TBitmap m_hookBitmap;                           // video thread only

    // Play thread only.
    SDL_Surface* m_screen = nullptr;
    int m_screenWidth = 0, m_screenHeight = 0;
    SwsContext* m_presentScaler = nullptr;
    TBitmap m_presentBitmap;
    TPositionFilter m_positionFilter;
    engine::TBandScaler m_frameScaler{SWS_BICUBIC}; // CurrentFrame's, under m_pictLock

    std::thread m_readThread, m_videoThread, m_subtitleThread, m_refreshThread;
    std::mutex m_closeLock; // serialises Close
    bool m_closed = false;  // guarded by m_closeLock
};

} // namespace vantiq::media
