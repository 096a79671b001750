// The player component: plays one media file with synchronised audio and video inside a
// window the caller supplies, and reports its progress through events.
//
// Threads: the caller's thread (the user-interface thread) calls Open, Stop, Pause, Resume,
// Seek and CurrentFrame. Per open file the player runs a play thread (the SDL event loop; it
// owns the surface and the overlays) and an event thread (delivers OnPosition and OnState,
// through the user-interface thread when TriggerEventInMainThread), besides the pipeline's
// threads (player_pipeline.h). OnHook runs on the video decode thread; OnPresent and OnKey on
// the play thread.
// Locks: m_playerLock is held by the event loop while it handles one event and briefly by
// Stop; m_channelLock guards the current event ring. No lock of the player is held while a
// handler runs. Setting a handler (nullptr detaches) returns once the one it replaces is no
// longer called: it waits for the events already raised, serving the main thread meanwhile.
#pragma once

#include "engine/av/main_thread.h"
#include "media/player/player_pipeline.h"
#include "media/player/player_types.h"
#include "media/probe/media_probe.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantiq::media {

class TCustomPlayer : private IPlaybackHost {
public:
    TCustomPlayer();
    virtual ~TCustomPlayer();
    TCustomPlayer(const TCustomPlayer&) = delete;
    TCustomPlayer& operator=(const TCustomPlayer&) = delete;

    // Properties (all keep their value across files).
    float AspectRatio() const { return m_aspectRatio; }
    void SetAspectRatio(float value); // a different value redraws
    TAudioDriver AudioDriver() const { return m_audioDriver; }
    void SetAudioDriver(TAudioDriver value) { m_audioDriver = value; }
    TVideoDriver VideoDriver() const { return m_videoDriver; }
    void SetVideoDriver(TVideoDriver value) { m_videoDriver = value; }
    int AudioVolume() const { return m_audioVolume; }
    void SetAudioVolume(int value); // 0..128
    bool Mute() const { return m_mute; }
    void SetMute(bool value) { m_mute = value; }
    bool DisableAudio() const { return m_disableAudio; }
    void SetDisableAudio(bool value) { m_disableAudio = value; }
    bool DisableVideo() const { return m_disableVideo; }
    void SetDisableVideo(bool value) { m_disableVideo = value; }
    bool DisableDisplay() const { return m_disableDisplay; }
    void SetDisableDisplay(bool value) { m_disableDisplay = value; }
    int FrameWidth() const { return m_frameWidth; }
    void SetFrameWidth(int value) { m_frameWidth = value; }
    int FrameHeight() const { return m_frameHeight; }
    void SetFrameHeight(int value) { m_frameHeight = value; }
    int ScreenWidth() const { return m_screenWidth; }
    void SetScreenWidth(int value) { m_screenWidth = value; }
    int ScreenHeight() const { return m_screenHeight; }
    void SetScreenHeight(int value) { m_screenHeight = value; }
    bool Hook() const { return m_hook; }
    void SetHook(bool value) { m_hook = value; }
    bool TriggerEventInMainThread() const { return m_triggerInMainThread; }
    void SetTriggerEventInMainThread(bool value) { m_triggerInMainThread = value; }
    static const char* Version() { return "1.0"; }

    // Events. Set them while no file is open.
    void SetOnFileOpen(TFileOpenEvent handler);
    void SetOnPosition(TPositionEvent handler);
    void SetOnState(TPlayStateEvent handler);
    void SetOnHook(THookEvent handler);
    // Hosts without a native window get every drawn surface here (play thread).
    void SetOnPresent(TPresentEvent handler);
    // Keys pressed in the player's own window (play thread).
    void SetOnKey(TKeyEvent handler);
    void SetMonitor(IPlayerMonitor* monitor) { m_monitor = monitor; }

    // Sets the loader's folder and loads the player's library set.
    bool LoadLibraries(const std::string& folder);
    bool LibrariesLoaded() const;

    // Stops any current file first. False: LastError() says why.
    bool Open(const std::string& fileName, const TPlayerWindow& window, bool startPaused = false);
    // Closes the file; with wait, waits for the play thread (a bounded wait) and shuts SDL down.
    void Stop(bool wait);
    void Pause();
    void Resume();
    // Asks the event loop to draw the picture on screen again (a paused picture after its
    // window was uncovered). Nothing without a file. Any thread.
    void Redraw();
    // flags: kSeekBackward, kSeekByte, kSeekAny; position in microseconds (bytes with
    // kSeekByte). Ignored while another seek is pending.
    void Seek(int flags, bool wait, std::int64_t position);
    bool IsPaused() const;
    // The picture on screen as a 24-bit bitmap (empty without video), owned by the player and
    // overwritten by the next call; position: its time, -1 without video.
    const TBitmap& CurrentFrame(std::int64_t& position);
    const TBitmap& CurrentFrame();

    const std::string& LastError() const { return m_lastError; }
    const std::string& FileName() const { return m_fileName; }
    // The probe attached to the open file (user-interface thread).
    TMediaProbe& Probe() { return m_probe; }
    bool IsOpen() const { return m_playRunning; }

protected:
    // Detaches the handlers and ends playback and its threads; the destructor's work, which a
    // derived player does first in its own destructor (the playback threads call the player's
    // virtual methods until they end). Doing it twice does nothing more.
    void Shutdown();

private:
    // Whether the event loop leaves the player lock free at some moment within the time.
    bool PlayerLockFreeWithin(std::chrono::milliseconds time);

    struct TEventChannel {
        TEventRing Ring;
        std::thread Thread;
        std::atomic<bool> Finished{false};
    };

    // IPlaybackHost
    const void* LogSender() const override { return this; }
    void PostPosition(std::int64_t position) override;
    void PostState(TPlayState state) override;
    bool HookWanted() override;
    void CallHook(TBitmap& bitmap, std::int64_t pts) override;
    bool PresentWanted() override;
    void Present(const TBitmap& surface) override;
    int Volume() override { return m_audioVolume; }
    bool Muted() override { return m_mute; }
    float ForcedAspect() override { return m_aspectRatio; }
    void ScreenSize(int& width, int& height) override;
    IPlayerMonitor* Monitor() override { return m_monitor; }

    bool StartSdl(const TPlayerWindow& window, bool& audioAvailable);
    void StopSdl();
    void PlayThread();
    void EventThread(std::shared_ptr<TEventChannel> channel);
    void CloseFile();
    void ReapChannels(bool all);
    void Fail(const std::string& text);
    void Post(const TEventRing::TEvent& event);

    std::atomic<float> m_aspectRatio{0};
    TAudioDriver m_audioDriver = adDefault;
    TVideoDriver m_videoDriver = vdDefault;
    std::atomic<int> m_audioVolume{128};
    std::atomic<bool> m_mute{false};
    bool m_disableAudio = false, m_disableVideo = false, m_disableDisplay = false;
    int m_frameWidth = 0, m_frameHeight = 0;
    std::atomic<int> m_screenWidth{0}, m_screenHeight{0};
    std::atomic<bool> m_hook{false};
    std::atomic<bool> m_triggerInMainThread{true};
    std::atomic<IPlayerMonitor*> m_monitor{nullptr};

    // The handlers, each with the events in flight to it (each is raised by one thread).
    engine::THandlerSlot<TFileOpenEvent> m_onFileOpen{engine::TCallOrder::Overlapping};
    engine::THandlerSlot<TPositionEvent> m_onPosition{engine::TCallOrder::Overlapping};
    engine::THandlerSlot<TPlayStateEvent> m_onState{engine::TCallOrder::Overlapping};
    engine::THandlerSlot<THookEvent> m_onHook{engine::TCallOrder::Overlapping};
    engine::THandlerSlot<TPresentEvent> m_onPresent{engine::TCallOrder::Overlapping};
    engine::THandlerSlot<TKeyEvent> m_onKey{engine::TCallOrder::Overlapping};
    std::atomic<bool> m_destroying{false};    // set first thing in Shutdown
    std::mutex m_channelLock;                 // guards m_channel
    std::shared_ptr<TEventChannel> m_channel; // guarded by m_channelLock
    // The surface drawn while the event loop handled its current event, shown once it has
    // let go of m_playerLock (play thread only).
    const TBitmap* m_presented = nullptr;

    std::mutex m_playerLock;
    // Created by Open and destroyed only once the play thread has ended (user-interface
    // thread); the play thread and the pipeline use it in between.
    std::unique_ptr<TPlayback> m_playback;
    std::thread m_playThread;
    std::atomic<bool> m_playRunning{false};
    std::vector<std::shared_ptr<TEventChannel>> m_channels; // user-interface thread only
    bool m_sdlStarted = false;                              // user-interface thread only
    std::string m_lastError;
    std::string m_fileName;
    TPlayerWindow m_window;
    TMediaProbe m_probe;
    TBitmap m_currentFrame;
};

class TMediaPlayer : public TCustomPlayer {
public:
    TMediaPlayer() = default;
    ~TMediaPlayer() override { Shutdown(); }
};

} // namespace vantiq::media
