/*
 * Plays one file at a time through SDL and reports to the owner through handler slots. Open starts
 * SDL, builds a TPlayback and starts two threads: an event thread that takes position and state
 * events from its ring and raises the owner's handlers, and a play thread that runs SDL's event
 * loop, handing quit, resize, expose, allocate, refresh and redraw events to the playback under
 * m_playerLock. Present and key handlers run on the play thread only after that lock is released.
 * Stop pushes quit events and waits for the play thread, then drops the playback, reaps finished
 * event threads and quits SDL. Shutdown detaches every handler before stopping, so teardown calls
 * none of them.
 */
#include "media/player/player.h"

#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/library_loader.h"
#include "engine/av/main_thread.h"
#include "engine/av/sdl_api.h"

#include <chrono>
#include <cstdlib>

namespace vantiq::media {

using engine::Format;
using engine::TEngineLogger;

TCustomPlayer::TCustomPlayer() = default;

TCustomPlayer::~TCustomPlayer() {
    Shutdown();
}

void TCustomPlayer::Shutdown() {
    // No handler is called from here on: the owner may already have destroyed what its
    // handlers use. The handlers are detached all at once, then the calls in progress on the
    // player's threads are waited for; events queued for the main thread are dropped when
    // they run.
    m_destroying = true;
    // All six slots are emptied before any wait, so a handler still running cannot trigger another
    // one. Each ticket lets WaitReplaced wait for the calls made before that replacement.
    const std::uint64_t tickets[] = {m_onFileOpen.Replace(nullptr), m_onPosition.Replace(nullptr),
                                     m_onState.Replace(nullptr),    m_onHook.Replace(nullptr),
                                     m_onPresent.Replace(nullptr),  m_onKey.Replace(nullptr)};
    m_onFileOpen.WaitReplaced(tickets[0]);
    m_onPosition.WaitReplaced(tickets[1]);
    m_onState.WaitReplaced(tickets[2]);
    m_onHook.WaitReplaced(tickets[3]);
    m_onPresent.WaitReplaced(tickets[4]);
    m_onKey.WaitReplaced(tickets[5]);
    // The handlers are already detached, so the quit and stop events raised while stopping reach
    // no handler.
    Stop(true);
    if (m_playThread.joinable()) {
        // Waits without a practical limit, serving the main thread meanwhile, because handlers and
        // playback work may be waiting on it.
        engine::WaitServingMainThread([this] { return !m_playRunning.load(); },
                                      std::chrono::hours(24));
        m_playThread.join();
    }
    m_playback.reset();
    // all=true forces every event thread that has not finished to end before it is joined.
    ReapChannels(true);
    StopSdl();
}

void TCustomPlayer::SetAspectRatio(float value) {
    // An unchanged value pushes no redraw event.
    if (value == m_aspectRatio.load())
        return;
    m_aspectRatio = value;
    // The redraw event is pushed only while the play thread is there to take it.
    if (m_playRunning) {
        SDL_Event event{};
        event.type = kEventRedraw;
        event.user.type = kEventRedraw;
        sdl::SDL_PushEvent(&event);
    }
}

void TCustomPlayer::SetAudioVolume(int value) {
    // Clamped to 0..128: for example 200 becomes 128 and -5 becomes 0.
    m_audioVolume = std::clamp(value, 0, 128);
}

void TCustomPlayer::SetOnFileOpen(TFileOpenEvent handler) {
    m_onFileOpen.Set(std::move(handler));
}
void TCustomPlayer::SetOnPosition(TPositionEvent handler) {
    m_onPosition.Set(std::move(handler));
}
void TCustomPlayer::SetOnState(TPlayStateEvent handler) {
    m_onState.Set(std::move(handler));
}
void TCustomPlayer::SetOnHook(THookEvent handler) {
    m_onHook.Set(std::move(handler));
}
void TCustomPlayer::SetOnPresent(TPresentEvent handler) {
    m_onPresent.Set(std::move(handler));
}
void TCustomPlayer::SetOnKey(TKeyEvent handler) {
    m_onKey.Set(std::move(handler));
}

bool TCustomPlayer::LoadLibraries(const std::string& folder) {
    auto& loader = engine::TLibraryLoader::Instance();
    loader.SetLibraryFolder(folder);
    if (!loader.LoadSet(engine::kPlayerLibraries)) {
        m_lastError = loader.LastError();
        return false;
    }
    return true;
}

bool TCustomPlayer::LibrariesLoaded() const {
    return engine::TLibraryLoader::Instance().AllLoaded(engine::kPlayerLibraries);
}

void TCustomPlayer::Fail(const std::string& text) {
    m_lastError = text;
    TEngineLogger::Instance().Log(this, engine::llError, text);
}

bool TCustomPlayer::StartSdl(const TPlayerWindow& window, bool& audioAvailable) {
    // A default driver leaves the environment alone (the user's choice stays in force).
    if (*AudioDriverName(m_audioDriver))
        setenv("SDL_AUDIODRIVER", AudioDriverName(m_audioDriver), 1);
    if (*VideoDriverName(m_videoDriver))
        setenv("SDL_VIDEODRIVER", VideoDriverName(m_videoDriver), 1);
    // Without a display only SDL's event queue is needed: its dummy video driver gives that
    // on any machine.
    std::string savedVideoDriver;
    bool hadVideoDriver = false;
    // Any SDL_VIDEODRIVER the user had set is saved, so it is restored once SDL has started.
    if (m_disableDisplay && !*VideoDriverName(m_videoDriver)) {
        if (const char* v = getenv("SDL_VIDEODRIVER")) {
            savedVideoDriver = v;
            hadVideoDriver = true;
        }
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    // SDL draws into the caller's window when it finds its id here while it starts.
    if (window.Handle != 0)
        setenv("SDL_WINDOWID", std::to_string(window.Handle).c_str(), 1);
    int r = sdl::SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    // An X server that has just lost its last client resets and refuses connections for a
    // moment (SDL connects twice while it starts): try again briefly.
    for (int retry = 0; r < 0 && retry < 3; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        r = sdl::SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    }
    // SDL_WINDOWID is set only for the duration of SDL_Init.
    if (window.Handle != 0)
        unsetenv("SDL_WINDOWID");
    if (m_disableDisplay && !*VideoDriverName(m_videoDriver)) {
        if (hadVideoDriver)
            setenv("SDL_VIDEODRIVER", savedVideoDriver.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    if (r < 0) {
        Fail(Format("Could not initialize SDL with ScreenHandle(%u): %s",
                    static_cast<unsigned>(window.Handle), sdl::SDL_GetError()));
        // SDL_Quit is called even after a failed init, to undo whatever part of SDL started.
        sdl::SDL_Quit();
        return false;
    }
    m_sdlStarted = true;
    // Without a sound device the file still plays, silently.
    audioAvailable = sdl::SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!audioAvailable)
        TEngineLogger::Instance().Log(this, engine::llWarning,
                                      std::string("no audio device, playing without sound: ") +
                                          sdl::SDL_GetError());
    char name[64] = {0};
    if (audioAvailable && sdl::SDL_AudioDriverName(name, sizeof(name)))
        TEngineLogger::Instance().LogFmt(this, engine::llInfo, "using audio driver: %s\n", name);
    // The buffer is cleared so a failed video-name query cannot log the audio driver name again.
    name[0] = 0;
    if (sdl::SDL_VideoDriverName(name, sizeof(name)))
        TEngineLogger::Instance().LogFmt(this, engine::llInfo, "using video driver: %s\n", name);
    return true;
}

void TCustomPlayer::StopSdl() {
    if (m_sdlStarted) {
        sdl::SDL_Quit();
        m_sdlStarted = false;
    }
}

bool TCustomPlayer::Open(const std::string& fileName, const TPlayerWindow& window,
                         bool startPaused) {
    if (!LibrariesLoaded()) {
        Fail("libav or libsdl not loaded.");
        return false;
    }
    // Any previous file is stopped with waiting. If its play thread outlived Stop's bounded wait,
    // this Open is refused.
    Stop(true);
    if (m_playRunning) {
        Fail("the previous file is still closing.");
        return false;
    }
    bool audioAvailable = false;
    if (!StartSdl(window, audioAvailable))
        return false;
    TPlaybackSettings settings;
    settings.FileName = fileName;
    settings.DisableAudio = m_disableAudio || !audioAvailable;
    settings.DisableVideo = m_disableVideo || m_disableDisplay;
    settings.Display = !m_disableDisplay;
    settings.FrameWidth = m_frameWidth;
    settings.FrameHeight = m_frameHeight;
    settings.StartPaused = startPaused;
    settings.WindowEmbedded = window.Handle != 0;
    // Video info is checked only when a display is wanted.
    if (!m_disableDisplay && !sdl::SDL_GetVideoInfo()) {
        Fail("SDL_GetVideoInfo() failed");
        StopSdl();
        return false;
    }
    // Only what the player pushes itself arrives of these kinds.
    sdl::SDL_EventState(SDL_ACTIVEEVENT, SDL_IGNORE);
    sdl::SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    sdl::SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    sdl::SDL_EventState(SDL_USEREVENT, SDL_IGNORE);

    IPlaybackHost& host = *this;
    std::unique_ptr<TPlayback> playback;
    try {
        playback = std::make_unique<TPlayback>(host, settings);
    } catch (const std::bad_alloc&) {
        Fail("av_mallocz() failed.");
        StopSdl();
        return false;
    }
    if (startPaused)
        playback->TogglePause(); // before any thread runs: simply paused
    auto channel = std::make_shared<TEventChannel>();
    {
        std::lock_guard guard(m_channelLock);
        // The channel is published before Start, so events the playback posts while starting land
        // in this file's ring.
        m_channel = channel;
    }
    if (!playback->Start()) {
        m_lastError = playback->LastError();
        playback.reset();
        StopSdl();
        return false;
    }
    m_playback = std::move(playback);
    m_fileName = fileName;
    m_window = window;
    // The probe views the playback's input context; Stop detaches it before the playback is freed.
    m_probe.AttachContext(m_playback->Input());
    // An audio-only file with a display shows a visualisation instead of frames.
    if (!m_playback->HasVideo() && settings.Display)
        m_playback->SetShowVisualisation(true);
    m_playback->StartRefresh();

    {
        // A still image reports a duration of 0.
        std::int64_t duration = m_playback->IsStill() ? 0 : m_playback->Duration();
        int frameWidth = m_playback->FrameWidth(), frameHeight = m_playback->FrameHeight();
        // The handler may propose a screen size through w and h. If it leaves either at 0, the
        // window's client size is used instead.
        m_onFileOpen.Raise(m_triggerInMainThread, [&](const TFileOpenEvent& onFileOpen) {
            int w = m_screenWidth, h = m_screenHeight;
            onFileOpen(*this, duration, frameWidth, frameHeight, w, h);
            m_screenWidth = w;
            m_screenHeight = h;
        });
    }
    if (m_screenWidth == 0 || m_screenHeight == 0) {
        m_screenWidth = window.ClientWidth;
        m_screenHeight = window.ClientHeight;
    }
    try {
        // The event thread goes into m_channels so ReapChannels can join it later. m_playRunning
        // is set before the play thread starts, so Stop and Open see a running player at once.
        channel->Thread = std::thread([this, channel] { EventThread(channel); });
        m_channels.push_back(channel);
        m_playRunning = true;
        m_playThread = std::thread([this] { PlayThread(); });
    } catch (const std::exception&) {
        m_playRunning = false;
        Fail("SDL_CreateThread() failed.");
        // The terminate event ends the event thread if it already started; the channel stays in
        // m_channels for reaping.
        channel->Ring.Post({TEventRing::ekTerminate, psStop, 0});
        CloseFile();
        m_playback.reset();
        StopSdl();
        return false;
    }
    return true;
}

void TCustomPlayer::PlayThread() {
    // psPlay is posted before any event is handled, so the state handler sees play first.
    PostState(psPlay);
    try {
        bool quit = false;
        while (!quit) {
            SDL_Event event;
            // An SDL_WaitEvent error backs off 10 ms instead of spinning.
            if (!sdl::SDL_WaitEvent(&event)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            int key = -1;
            // Cleared for each event; Present sets it during dispatch under the lock, and it is
            // raised below.
            m_presented = nullptr;
            {
                std::lock_guard guard(m_playerLock);
                TPlayback* playback = m_playback.get();
                switch (event.type) {
                case SDL_QUIT:
                case kEventQuit:
                    // The file is closed under the player lock, then the loop ends.
                    CloseFile();
                    quit = true;
                    break;
                case SDL_VIDEORESIZE:
                    m_screenWidth = event.resize.w;
                    m_screenHeight = event.resize.h;
                    if (playback)
                        playback->HandleResize(event.resize.w, event.resize.h);
                    break;
                case SDL_VIDEOEXPOSE:
                    if (playback)
                        playback->HandleRedraw(false);
                    break;
                case kEventAllocate:
                    if (playback)
                        playback->HandleAllocate(event.user.code);
                    break;
                case kEventRefresh:
                    if (playback)
                        playback->HandleRefresh();
                    break;
                case kEventRedraw:
                    if (playback)
                        playback->HandleRedraw(true);
                    break;
                case SDL_KEYDOWN:
                    key = event.key.keysym.sym;
                    break;
                default:
                    break;
                }
            }
            // The handlers come after the lock is let go: they may wait for the main thread,
            // which may be stopping the player.
            if (m_presented)
                m_onPresent.Raise(
                    false, [&](const TPresentEvent& onPresent) { onPresent(*this, *m_presented); });
            if (key >= 0)
                m_onKey.Raise(false, [&](const TKeyEvent& onKey) { onKey(*this, key); });
        }
    } catch (const std::exception& e) {
        // After an exception the file is closed, and the thread still falls through to clear
        // m_playRunning and post psStop.
        TEngineLogger::Instance().Log(this, engine::llFatal,
                                      std::string("PlayThread Exception: ") + e.what());
        CloseFile();
    }
    // Stop and Shutdown wait for this flag, so it is cleared before the final state event.
    m_playRunning = false;
    PostState(psStop);
}

void TCustomPlayer::CloseFile() {
    if (!m_playback)
        return;
    // Threads first: the decoder writes into the overlays until it has ended.
    m_playback->Close();
    // The display is freed only after Close has ended the threads.
    m_playback->FreeDisplay();
}

// Polled rather than a timed lock: the thread checker of the sanitizer builds cannot follow
// the C++ library's timed locks.
bool TCustomPlayer::PlayerLockFreeWithin(std::chrono::milliseconds time) {
    // Succeeds as soon as one try_lock succeeds, trying every 5 ms until the deadline.
    const auto end = std::chrono::steady_clock::now() + time;
    for (;;) {
        if (m_playerLock.try_lock()) {
            m_playerLock.unlock();
            return true;
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void TCustomPlayer::Stop(bool wait) {
    if (m_playback && m_playRunning) {
        // A paused playback is resumed before the quit event is pushed.
        if (m_playback->Paused())
            m_playback->TogglePause();
        SDL_Event event{};
        event.type = kEventQuit;
        event.user.type = kEventQuit;
        sdl::SDL_PushEvent(&event);
    }
    // wait=false only pushes the quit event.
    if (!wait)
        return;
    if (m_playThread.joinable()) {
        // Poll for the end of the play thread; each poll whose player lock is free means the
        // event loop is idle yet still running, so the quit event goes out again. Bounded:
        // after 10 polls while the read thread hangs in a read, or after 20 polls, the file
        // is closed from here.
        int tries = 0;
        while (!engine::WaitServingMainThread([this] { return !m_playRunning.load(); },
                                              std::chrono::milliseconds(100))) {
            ++tries;
            if (PlayerLockFreeWithin(std::chrono::milliseconds(100))) {
                SDL_Event event{};
                event.type = kEventQuit;
                event.user.type = kEventQuit;
                sdl::SDL_PushEvent(&event);
            }
            // Each try is a 100 ms wait plus up to 100 ms of lock polling. The file is
            // force-closed after 10 tries while the read is blocking, or after 20 tries in any
            // case, followed by another 500 ms wait for the thread to end.
            if ((tries >= 10 && m_playback && m_playback->InBlockingRead()) || tries >= 20) {
                TEngineLogger::Instance().Log(this, engine::llWarning,
                                              "the play thread does not end: closing the file");
                CloseFile();
                engine::WaitServingMainThread([this] { return !m_playRunning.load(); },
                                              std::chrono::milliseconds(500));
                break;
            }
        }
        if (m_playRunning)
            return; // still ending: the next Open or the destructor waits for it
        m_playThread.join();
    }
    // The input lives as long as the pipeline object, so the probe can view it until here.
    // (A probe that views nothing is left alone: detaching checks the libraries, which a
    // player that never opened a file may not have.)
    if (m_probe.IsLoaded())
        m_probe.AttachContext(nullptr);
    m_playback.reset();
    m_fileName.clear();
    // false reaps only threads that have finished; running ones stay for a later call.
    ReapChannels(false);
    StopSdl();
}

void TCustomPlayer::Pause() {
    // Acts only while playing and not paused, so psPause is posted only after a real toggle.
    if (!m_playback || !m_playRunning || m_playback->Paused())
        return;
    m_playback->TogglePause();
    PostState(psPause);
}

void TCustomPlayer::Resume() {
    if (!m_playback || !m_playRunning || !m_playback->Paused())
        return;
    m_playback->TogglePause();
    PostState(psResume);
}

void TCustomPlayer::Redraw() {
    if (!m_playRunning)
        return;
    SDL_Event event{};
    event.type = SDL_VIDEOEXPOSE;
    sdl::SDL_PushEvent(&event);
}

void TCustomPlayer::Seek(int flags, bool wait, std::int64_t position) {
    if (!m_playback || !m_playRunning)
        return;
    // A refused seek is never waited for.
    if (!m_playback->RequestSeek(position, flags))
        return;
    if (wait)
        m_playback->WaitSeek();
}

bool TCustomPlayer::IsPaused() const {
    // A player with no playback counts as paused.
    return !m_playback || !m_playRunning || m_playback->Paused();
}

const TBitmap& TCustomPlayer::CurrentFrame(std::int64_t& position) {
    // When nothing plays, the result is an empty bitmap with position -1.
    if (!m_playback || !m_playRunning) {
        m_currentFrame.Clear();
        position = -1;
        return m_currentFrame;
    }
    m_playback->CurrentFrame(m_currentFrame, position);
    return m_currentFrame;
}

const TBitmap& TCustomPlayer::CurrentFrame() {
    std::int64_t position;
    return CurrentFrame(position);
}

void TCustomPlayer::Post(const TEventRing::TEvent& event) {
    std::shared_ptr<TEventChannel> channel;
    {
        std::lock_guard guard(m_channelLock);
        // The shared_ptr is copied under m_channelLock and the post happens outside it, so the
        // channel stays alive even if Open replaces m_channel meanwhile.
        channel = m_channel;
    }
    if (channel)
        channel->Ring.Post(event);
}

void TCustomPlayer::PostPosition(std::int64_t position) {
    // Positions are queued only when a position handler is attached.
    if (m_onPosition.Attached())
        Post({TEventRing::ekPosition, psPlay, position});
}

void TCustomPlayer::PostState(TPlayState state) {
    if (m_onState.Attached())
        Post({TEventRing::ekState, state, 0});
    else if (state == psStop)
        Post({TEventRing::ekTerminate, psStop, 0});
}

void TCustomPlayer::EventThread(std::shared_ptr<TEventChannel> channel) {
    for (;;) {
        TEventRing::TEvent event;
        // A timed Take; an empty ring loops back and waits again.
        if (!channel->Ring.Take(event, 100))
            continue;
        if (event.Kind == TEventRing::ekTerminate)
            break;
        try {
            if (event.Kind == TEventRing::ekPosition)
                m_onPosition.Raise(m_triggerInMainThread, [&](const TPositionEvent& handler) {
                    // m_destroying is checked inside the raise, so events queued before Shutdown
                    // are dropped.
                    if (!m_destroying)
                        handler(*this, event.Position);
                });
            else if (event.Kind == TEventRing::ekState)
                m_onState.Raise(m_triggerInMainThread, [&](const TPlayStateEvent& handler) {
                    if (!m_destroying)
                        handler(*this, event.State);
                });
        } catch (const std::exception& e) {
            TEngineLogger::Instance().Log(this, engine::llError,
                                          std::string("event handler failed: ") + e.what());
        }
        // psStop ends the thread after its handler has run.
        if (event.Kind == TEventRing::ekState && event.State == psStop)
            break;
    }
    // Finished lets ReapChannels join this thread.
    channel->Finished = true;
}

void TCustomPlayer::ReapChannels(bool all) {
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        auto& channel = *it;
        if (all && !channel->Finished) {
            // The ring may never see its end when the play thread did not start.
            channel->Ring.Post({TEventRing::ekTerminate, psStop, 0});
            engine::WaitServingMainThread([&] { return channel->Finished.load(); },
                                          std::chrono::hours(24));
        }
        if (channel->Finished) {
            if (channel->Thread.joinable()) {
                // A thread cannot join itself, so it is detached when the reap runs on the
                // channel's own thread.
                if (channel->Thread.get_id() == std::this_thread::get_id())
                    channel->Thread.detach();
                else
                    channel->Thread.join();
            }
            it = m_channels.erase(it);
        } else {
            ++it;
        }
    }
}

bool TCustomPlayer::HookWanted() {
    // The hook needs both the switch and an attached handler.
    return m_hook && m_onHook.Attached();
}

void TCustomPlayer::CallHook(TBitmap& bitmap, std::int64_t pts) {
    // Raise(false) runs the handler on the calling thread.
    m_onHook.Raise(false, [&](const THookEvent& handler) { handler(*this, bitmap, pts); });
}

bool TCustomPlayer::PresentWanted() {
    return m_onPresent.Attached();
}

void TCustomPlayer::Present(const TBitmap& surface) {
    // Drawn by the event loop, which holds m_playerLock: shown when it lets go.
    m_presented = &surface;
}

void TCustomPlayer::ScreenSize(int& width, int& height) {
    // Reports the size from the open handler, the window or the last resize event.
    width = m_screenWidth;
    height = m_screenHeight;
}

} // namespace vantiq::media
