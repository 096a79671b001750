// The pipeline's life cycle: the read thread, seeking, pausing, the clocks, the refresh
// thread, positions and close. Video is in player_video.cpp, audio in player_audio.cpp.
#include "media/player/player_pipeline.h"

#include "engine/av/engine_logger.h"
#include "engine/av/error_text.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/library_lock.h"
#include "engine/av/main_thread.h"
#include "engine/av/stream_shape.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantiq::media {

using engine::Format;
using engine::TEngineLogger;

namespace {

// The read thread's limits: all queues together, and "well stocked" per stream.
constexpr std::int64_t kMaxQueueBytes = 15728640;
// A stream counts as stocked when its queue holds more than kAudioStocked bytes (audio) or more
// than kPacketsStocked packets (video, subtitles); an absent stream counts as stocked. ReadLoop
// sleeps once all three are stocked or all queues together exceed kMaxQueueBytes.
constexpr std::int64_t kAudioStocked = 327680;
constexpr int kPacketsStocked = 5;

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Capture devices: no end, no frame dropping.
bool IsLiveFormat(const std::string& name) {
    // The demuxer name must match one entry exactly. The m_live flag set from this list stops
    // UpdatePosition from reporting an end.
    static const char* const kLive[] = {
        "vfwcap", "vfwcapture", "video4linux2,v4l2", "v4l2", "x11grab", "alsa", "pulse", "lavfi"};
    for (const char* n : kLive)
        if (name == n)
            return true;
    return false;
}

// Does nothing for a thread that was never started or is already joined.
void JoinThread(std::thread& t) {
    if (!t.joinable())
        return;
    // A thread joining itself would throw, so it is detached instead.
    if (t.get_id() == std::this_thread::get_id())
        t.detach(); // closing from inside one of our own threads: it ends by itself
    else
        t.join();
}

} // namespace

TPlayback::TPlayback(IPlaybackHost& host, TPlaybackSettings settings)
    : m_host(host), m_settings(std::move(settings)) {
    m_visSamples.assign(kVisualSamples, 0);
    // 288000 is ConvertAudio's cap on a block. The extra fifth leaves room for WantedAudioSize to
    // lengthen a block.
    m_audioBuffer.resize(288000 * 12 / 10); // decoded block plus room for the correction
}

// Close ends and joins every thread first. The input is released only after that, and before the
// I/O context it reads through.
TPlayback::~TPlayback() {
    Close();
    m_input.reset();
    m_io.reset();
}

// av_gettime gives microseconds; every clock here works in seconds as a double.
double TPlayback::Now() {
    return ff::av_gettime() / 1000000.0;
}

void TPlayback::Log(int level, const std::string& text) {
    TEngineLogger::Instance().Log(m_host.LogSender(), static_cast<engine::TLogLevel>(level), text);
}

void TPlayback::Fail(const std::string& text) {
    m_lastError = text;
    Log(engine::llError, text);
}

// Posts an SDL user event to the play thread's event loop. The type is narrowed to Uint8.
void TPlayback::PushEvent(int type, int code) {
    SDL_Event event{};
    event.type = static_cast<Uint8>(type);
    event.user.type = static_cast<Uint8>(type);
    event.user.code = code;
    sdl::SDL_PushEvent(&event);
}

// Starts the read thread, which opens the input, and waits for m_startResult: 1 means success; -1
// or -2 means failure, after which the thread is joined, Close runs and false is returned.
bool TPlayback::Start() {
    try {
        m_readThread = std::thread([this] { ReadThread(); });
    } catch (const std::exception&) {
        Fail("SDL_CreateThread() failed.");
        return false;
    }
    // The main thread is served during the wait, so the user-interface thread is not stalled while
    // the file opens.
    engine::WaitServingMainThread([this] { return m_startResult.load() != 0; },
                                  std::chrono::hours(24));
    if (m_startResult.load() == 1)
        return true;
    // The read thread cleans up and ends by itself (-2).
    JoinThread(m_readThread);
    Close();
    return false;
}

void TPlayback::StartRefresh() {
    m_refreshThread = std::thread([this] { RefreshThread(); });
}

int TPlayback::InterruptCallback(void* opaque) {
    return static_cast<TPlayback*>(opaque)->m_quit.load() ? 1 : 0;
}

// Setting -1 ends Start's wait at once. Start then joins this thread, which closes the streams and
// sets -2.
void TPlayback::ReadThread() {
    if (!OpenInput()) {
        m_startResult = -1;
        CloseStreams();
        m_startResult = -2;
        return;
    }
    // Set only once every stream is open. The loop then runs until m_quit, and this thread closes
    // the streams itself on its way out.
    m_startResult = 1;
    ReadLoop();
    CloseStreams();
}

// Opens the file with the interrupt callback installed, reads the stream info, then picks and
// opens the best streams. It fails only when neither audio nor video opens; m_lastError then holds
// the reason.
bool TPlayback::OpenInput() {
    const std::string& name = m_settings.FileName;
    AVFormatContext* context = ff::avformat_alloc_context();
    if (!context) {
        Fail(name + ": " + engine::OpenErrorText(AVERROR(ENOMEM)));
        return false;
    }
    context->interrupt_callback.callback = &TPlayback::InterruptCallback;
    context->interrupt_callback.opaque = this;
    ff::Dictionary options;
    // The size and a frame rate of 25 are passed as demuxer options only when both sizes are
    // positive.
    if (m_settings.FrameWidth > 0 && m_settings.FrameHeight > 0) {
        ff::av_dict_set(options.Address(), "video_size",
                        Format("%dx%d", m_settings.FrameWidth, m_settings.FrameHeight).c_str(), 0);
        ff::av_dict_set(options.Address(), "framerate", "25", 0);
    }
    int r = engine::OpenInputUrl(context, engine::UrlForWideName(name), nullptr, options.Address(),
                                 m_io);
    if (r < 0) {
        Fail(name + ": " + engine::OpenErrorText(r));
        return false;
    }
    m_input.reset(context);
    {
        // Stream probing runs under the library lock, the same lock that guards avcodec_open2 and
        // the freeing of codecs.
        std::lock_guard guard(engine::LibraryLock());
        r = ff::avformat_find_stream_info(context, nullptr);
    }
    if (r < 0) {
        Fail(Format("%s: could not find codec parameters", name.c_str()));
        return false;
    }

    std::string formatName = context->iformat ? context->iformat->name : "";
    // A picture file is a sequence of one picture.
    m_still =
        formatName == "image2" || (formatName.ends_with("_pipe") && context->nb_streams == 1 &&
                                   context->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO);
    m_live = IsLiveFormat(formatName);
    // start_time and duration are in microseconds. An unknown start counts as 0, an unknown
    // duration as -1.
    m_startTime = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    m_duration = context->duration != AV_NOPTS_VALUE ? context->duration : -1;

    // Every stream starts out discarded. OpenStream re-enables only the streams it opens, so the
    // demuxer drops packets of all the others.
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = AVDISCARD_ALL;
    // The library ranks streams by the frames seen while analysing them (then by rate); the
    // earlier stream wins a tie.
    int video = -1, audio = -1, subtitle = -1;
    if (!m_settings.DisableVideo)
        video = ff::av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (!m_settings.DisableAudio)
        audio = ff::av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (!m_settings.DisableVideo)
        subtitle = ff::av_find_best_stream(context, AVMEDIA_TYPE_SUBTITLE, -1,
                                           audio >= 0 ? audio : video, nullptr, 0);
    if (audio >= 0)
        OpenStream(audio);
    // A video stream that fails to open while display is on sets m_frequencyBars.
    if (video >= 0 && !OpenStream(video) && m_settings.Display)
        m_frequencyBars = true;
    if (subtitle >= 0)
        OpenStream(subtitle);
    // A subtitle stream alone is not enough to play.
    if (m_audioStream < 0 && m_videoStream < 0) {
        Fail(Format("%s: could not open codecs, no stream to play.", name.c_str()));
        return false;
    }
    {
        // The external clock starts at the file's start time.
        std::lock_guard guard(m_clockLock);
        m_externalBase = m_startTime / 1000000.0;
        m_externalSetAt = Now();
    }
    return true;
}

// Opens the decoder for one stream and starts what consumes it: the SDL audio device for audio, or
// a decode thread for video or subtitles. On failure it returns false and the stream's queue is
// aborted, or the stream is discarded.
bool TPlayback::OpenStream(int index) {
    AVStream* stream = m_input->streams[index];
    const AVCodec* codec = ff::avcodec_find_decoder(stream->codecpar->codec_id);
    ff::CodecContextPtr context(codec ? ff::avcodec_alloc_context3(codec) : nullptr);
    int r = -1;
    if (context && ff::avcodec_parameters_to_context(context.get(), stream->codecpar) >= 0) {
        context->pkt_timebase = stream->time_base;
        context->thread_count = 1;
        context->error_concealment = 3;
        std::lock_guard guard(engine::LibraryLock());
        r = ff::avcodec_open2(context.get(), codec, nullptr);
    }
    if (r < 0) {
        Log(engine::llError, "avcodec_open() failed.");
        return false;
    }
    stream->discard = AVDISCARD_DEFAULT;
    switch (context->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
        int channels = context->ch_layout.nb_channels;
        // Anything but mono is opened as stereo; ConvertAudio's resampler maps the frames to that
        // layout.
        m_audioChannels = channels == 1 ? 1 : 2; // at most 2 channels
        m_audioRate = context->sample_rate;
        SDL_AudioSpec wanted{};
        wanted.freq = m_audioRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = static_cast<Uint8>(m_audioChannels);
        wanted.silence = 0;
        wanted.samples = 1024;
        wanted.callback = &TPlayback::AudioCallbackEntry;
        wanted.userdata = this;
        // 1024 sample frames per device buffer, times channels, times 2 bytes; 4096 bytes for
        // stereo.
        m_deviceBufferBytes = 1024 * m_audioChannels * 2;
        m_correction.Reset(m_audioRate);
        m_audioFrame.reset(ff::av_frame_alloc());
        m_audioCodec = std::move(context);
        m_audioStream = index;
        m_audioq.Start();
        // A rate of zero or less counts as a failed open, the same as an SDL error.
        if (m_audioRate <= 0 || sdl::SDL_OpenAudio(&wanted, nullptr) < 0) {
            Log(engine::llError, std::string("SDL_OpenAudio() failed: ") + sdl::SDL_GetError());
            m_audioq.Abort();
            m_audioStream = -1;
            stream->discard = AVDISCARD_ALL;
            std::lock_guard guard(engine::LibraryLock());
            m_audioCodec.reset();
            return false;
        }
        m_audioOpen = true;
        // Unpausing starts the callback on SDL's audio thread.
        sdl::SDL_PauseAudio(0);
        return true;
    }
    case AVMEDIA_TYPE_VIDEO: {
        m_videoTimeBase = stream->time_base;
        m_rotation = engine::StreamRotation(stream);
        AVRational rate = ff::av_guess_frame_rate(m_input.get(), stream, nullptr);
        // The frame duration changes only for a valid guessed rate; 30000/1001 gives about 0.0334
        // s.
        if (rate.num > 0 && rate.den > 0)
            m_frameDuration = static_cast<double>(rate.den) / rate.num;
        m_videoCodec = std::move(context);
        m_videoStream = index;
        m_videoq.Start();
        try {
            m_videoThread = std::thread([this] { VideoThread(); });
        } catch (const std::exception&) {
            Log(engine::llError, "SDL_CreateThread() failed.");
            m_videoq.Abort();
            m_videoStream = -1;
            return false;
        }
        return true;
    }
    case AVMEDIA_TYPE_SUBTITLE: {
        m_subtitleCodec = std::move(context);
        m_subtitleStream = index;
        m_subtitleq.Start();
        try {
            m_subtitleThread = std::thread([this] { SubtitleThread(); });
        } catch (const std::exception&) {
            Log(engine::llError, "SDL_CreateThread() failed.");
            m_subtitleq.Abort();
            m_subtitleStream = -1;
            return false;
        }
        return true;
    }
    // Other stream types are never played.
    default:
        stream->discard = AVDISCARD_ALL;
        std::lock_guard guard(engine::LibraryLock());
        context.reset();
        return false;
    }
}

// Ends every stream's decoding. Aborting the queues and waking the condition variables releases
// any decoder blocked on them, and SDL_CloseAudio stops the callback. Only after the threads are
// joined are the queues emptied and the codecs freed under the library lock.
void TPlayback::CloseStreams() {
    m_audioq.Abort();
    m_videoq.Abort();
    m_subtitleq.Abort();
    {
        std::lock_guard guard(m_pictLock);
        m_pictChanged.notify_all();
    }
    {
        std::lock_guard guard(m_subLock);
        m_subChanged.notify_all();
    }
    if (m_audioOpen) {
        sdl::SDL_CloseAudio(); // waits for the audio thread to leave the callback
        m_audioOpen = false;
    }
    JoinThread(m_videoThread);
    JoinThread(m_subtitleThread);
    m_audioq.Flush();
    m_videoq.Flush();
    m_subtitleq.Flush();
    std::lock_guard guard(engine::LibraryLock());
    m_audioCodec.reset();
    m_videoCodec.reset();
    m_subtitleCodec.reset();
}

// Each pass handles, in order, a change of pause state, a seek request, back-pressure and the end
// of input, then reads one packet into its stream's queue, until m_quit.
void TPlayback::ReadLoop() {
    const std::string& name = m_settings.FileName;
    AVFormatContext* ic = m_input.get();
    ff::PacketPtr packet(ff::av_packet_alloc());
    bool lastPaused = false;
    bool errorReported = false;
    bool endQueued = false;
    while (!m_quit) {
        bool paused = m_paused;
        // The demuxer hears only of changes. TogglePause reads the result and handles ENOSYS
        // apart.
        if (paused != lastPaused) {
            lastPaused = paused;
            m_readPauseResult = paused ? ff::av_read_pause(ic) : ff::av_read_play(ic);
        }
        bool seek;
        {
            std::lock_guard guard(m_seekLock);
            seek = m_seekRequested;
        }
        // After a seek the end marker may be queued again.
        if (seek) {
            DoSeek();
            endQueued = false;
            continue;
        }
        std::int64_t total = m_audioq.Size() + m_videoq.Size() + m_subtitleq.Size();
        bool audioStocked = m_audioStream < 0 || m_audioq.Size() > kAudioStocked;
        bool videoStocked = m_videoStream < 0 || m_videoq.Count() > kPacketsStocked;
        bool subtitleStocked = m_subtitleStream < 0 || m_subtitleq.Count() > kPacketsStocked;
        if (total > kMaxQueueBytes || (audioStocked && videoStocked && subtitleStocked)) {
            Sleep(10);
            continue;
        }
        // At the end nothing more is read. Once all queues are empty, m_drained lets
        // UpdatePosition report the end.
        if (m_eof || (ic->pb && ic->pb->eof_reached)) {
            if (m_videoStream >= 0 && !endQueued) {
                // An empty packet makes the decoder give out its last pictures.
                m_videoq.PutEnd();
                endQueued = true;
            }
            {
                std::lock_guard guard(m_pictLock);
                m_pictChanged.notify_all();
            }
            Sleep(10);
            if (m_audioq.Count() == 0 && m_videoq.Count() == 0 && m_subtitleq.Count() == 0)
                m_drained = true;
            continue;
        }
        // On close, the interrupt callback is what ends a blocking read.
        m_inBlockingRead = true;
        int r = ff::av_read_frame(ic, packet.get());
        m_inBlockingRead = false;
        if (r == AVERROR(EAGAIN)) {
            Sleep(10);
            continue;
        }
        if (r < 0) {
            if (m_quit)
                break;
            if (!m_still && !errorReported) {
                errorReported = true;
                if (r == AVERROR_EOF)
                    Log(engine::llInfo, Format("reach end of file: %s", name.c_str()));
                else
                    Log(engine::llError,
                        Format("error #%d while reading file: %s", r, name.c_str()));
            }
            // Read no further: the end branch above drains the queues and reports the end;
            // a seek reads again.
            m_eof = true;
            // After an error other than EOF, while the I/O context shows no error, the loop waits
            // 100 ms before the next pass.
            if (r != AVERROR_EOF && !(ic->pb && ic->pb->error))
                Sleep(100);
            continue;
        }
        // The data moves into a fresh packet, so the reused one is empty for the next read. A
        // packet from an unopened stream is freed when queued goes out of scope.
        ff::PacketPtr queued(ff::av_packet_alloc());
        ff::av_packet_move_ref(queued.get(), packet.get());
        if (queued->stream_index == m_audioStream)
            m_audioq.Put(std::move(queued));
        else if (queued->stream_index == m_videoStream)
            m_videoq.Put(std::move(queued));
        else if (queued->stream_index == m_subtitleStream)
            m_subtitleq.Put(std::move(queued));
    }
}

// Runs the pending seek on the read thread. It takes a snapshot of the request, seeks within
// SeekWindow's bounds, and on success empties each queue and puts a flush marker so the decoders
// reset. The end state is cleared and completion is signalled even when the seek fails.
void TPlayback::DoSeek() {
    std::int64_t target, relative;
    int flags;
    {
        std::lock_guard guard(m_seekLock);
        target = m_seekTarget;
        relative = m_seekRelative;
        flags = m_seekFlags;
    }
    std::int64_t minimum, maximum;
    SeekWindow(target, relative, minimum, maximum);
    int r = ff::avformat_seek_file(m_input.get(), -1, minimum, target, maximum, flags);
    // The retry drops the lower bound, letting the demuxer land earlier than the window allows.
    if (r < 0 && minimum != std::numeric_limits<std::int64_t>::min())
        r = ff::avformat_seek_file(m_input.get(), -1, std::numeric_limits<std::int64_t>::min(),
                                   target, maximum, flags);
    if (r < 0) {
        Log(engine::llError, Format("%s: error while seeking", m_settings.FileName.c_str()));
    } else {
        if (m_audioStream >= 0) {
            m_audioq.Flush();
            m_audioq.PutFlush();
        }
        if (m_subtitleStream >= 0) {
            m_subtitleq.Flush();
            m_subtitleq.PutFlush();
        }
        if (m_videoStream >= 0) {
            m_videoq.Flush();
            m_videoq.PutFlush();
        }
    }
    // Cleared even after a failed seek, so reading goes on from wherever the input now stands.
    m_eof = false;
    m_drained = false;
    m_endReported = false;
    {
        // A decoder waiting for room in the picture queue sees the new serial.
        std::lock_guard guard(m_pictLock);
        m_pictChanged.notify_all();
    }
    {
        std::lock_guard guard(m_clockLock);
        m_externalBase = 0;
        m_externalSetAt = Now();
    }
    SignalSeekDone();
}

void TPlayback::SignalSeekDone() {
    std::lock_guard guard(m_seekLock);
    m_seekRequested = false;
    m_seekDone = true;
    m_seekChanged.notify_all();
}

// Records a seek for the read thread; it returns false while another is pending. A time from the
// file start becomes absolute by adding m_startTime. With a 60 s duration, 90 s is clamped to 60
// s; a position of zero or less marks the seek relative.
bool TPlayback::RequestSeek(std::int64_t position, int flags) {
    std::int64_t relative = 0;
    if (!(flags & kSeekByte)) {
        // A position past the end goes to the end; an unknown duration leaves it alone.
        if (m_duration > 0 && position > m_duration)
            position = m_duration;
        relative = position <= 0 ? 1 : 0;
        position += m_startTime;
    }
    std::lock_guard guard(m_seekLock);
    if (m_seekRequested)
        return false;
    m_seekRequested = true;
    m_seekDone = false;
    m_seekTarget = position;
    m_seekRelative = relative;
    m_seekFlags = flags;
    // Cleared so the first picture after the seek is treated as the first again.
    m_firstPictureShown = false;
    return true;
}

// Blocks the caller, serving the main thread, until the seek is done. With video it also waits
// until a picture of the new serial is queued, the input has drained or the queue is aborted.
// Quitting or a failed start ends the wait too.
void TPlayback::WaitSeek() {
    bool video = HasVideo();
    // Seek done, then (with video) a picture decoded after the seek, or the end.
    engine::WaitServingMainThread(
        [this, video] {
            if (m_quit || m_startResult.load() != 1)
                return true;
            {
                std::lock_guard guard(m_seekLock);
                if (!m_seekDone)
                    return false;
            }
            return !video || m_lastQueuedSerial.load() == m_videoq.Serial() || m_drained ||
                   m_videoq.Aborted();
        },
        std::chrono::hours(24));
}

// Flips the pause state after waiting up to 250 ms for a pending seek to finish.
void TPlayback::TogglePause() {
    {
        std::unique_lock guard(m_seekLock);
        m_seekChanged.wait_for(guard, std::chrono::milliseconds(250),
                               [this] { return !m_seekRequested; });
    }
    if (m_paused) {
        {
            // Takes m_pictLock before m_clockLock.
            std::lock_guard pictGuard(m_pictLock);
            std::lock_guard guard(m_clockLock);
            double now = Now();
            if (m_videoStarted) {
                // Paused at a video clock of 5.0 with now at 100 and drift at -95, a resume at now
                // 103 gives 103 - 95 - 5 = 3 s of pause. The frame timer and every queued picture
                // move that much later, so they do not all come due at once.
                double pausedFor = now + m_videoDrift - m_videoCurrent;
                m_frameTimer.Timer += pausedFor;
                // Pictures queued before the pause are due that much later too.
                for (int i = 0; i < m_pictSize; ++i)
                    m_slots[(m_pictRead + i) % 2].Target += pausedFor;
                // The drift is recomputed so that VideoClock runs on from m_videoCurrent. Unless
                // the input's pause reported ENOSYS, m_videoCurrent is first set to the clock's
                // unpaused value.
                if (m_readPauseResult != AVERROR(ENOSYS))
                    m_videoCurrent = now + m_videoDrift;
                m_videoDrift = m_videoCurrent - now;
            } else {
                m_frameTimer.Timer = now;
            }
        }
        m_paused = false;
    } else {
        // Pausing waits up to 250 ms for the video decoder to be idle.
        if (HasVideo())
            engine::WaitServingMainThread([this] { return !m_decoderBusy.load() || m_quit; },
                                          std::chrono::milliseconds(250));
        {
            std::lock_guard guard(m_clockLock);
            if (m_videoStarted) // the clock stands still from here
                m_videoCurrent = std::min(Now() + m_videoDrift, m_videoCurrent + m_frameDuration);
        }
        m_paused = true;
    }
}

// Interpolates within the last buffer handed to the device. With a buffer start of 9.8768, a
// duration of 0.0232 and a callback 10 ms ago, it gives 9.8868. Before the first block it returns
// the file's start time.
double TPlayback::AudioClock() const {
    std::lock_guard guard(m_audioClockLock);
    if (!m_audioClockValid)
        return m_startTime / 1000000.0;
    if (m_paused)
        return m_bufferStartTime + m_bufferDuration;
    // The device plays the last buffer from the callback on.
    double elapsed = std::clamp(Now() - m_callbackTime, 0.0, m_bufferDuration);
    return m_bufferStartTime + elapsed;
}

double TPlayback::VideoClock() const {
    std::lock_guard guard(m_clockLock);
    if (!m_videoStarted)
        return m_startTime / 1000000.0;
    if (m_paused)
        return m_videoCurrent;
    // Runs on from the shown picture, but not past the time of the next one: a picture shown
    // late never makes the clock step back.
    return std::min(Now() + m_videoDrift, m_videoCurrent + m_frameDuration);
}

// Runs with wall time from its last anchor, which Open and each seek set.
double TPlayback::ExternalClock() const {
    std::lock_guard guard(m_clockLock);
    return m_externalBase + (Now() - m_externalSetAt);
}

// The clock named by the settings is used when its stream exists; otherwise the other stream's
// clock is used. External always runs on wall time.
double TPlayback::MasterClock() const {
    switch (m_settings.Master) {
    case TMasterClock::Audio:
        return HasAudio() ? AudioClock() : VideoClock();
    case TMasterClock::Video:
        return HasVideo() ? VideoClock() : AudioClock();
    case TMasterClock::External:
        break;
    }
    return ExternalClock();
}

// At most one refresh event is in flight; another is posted only after m_refreshPending is cleared
// again.
void TPlayback::RefreshThread() {
    while (!m_quit) {
        if (!m_refreshPending.exchange(true))
            PushEvent(kEventRefresh, 0);
        // Posts every 20 ms for the visualisation without video, otherwise every 5 ms.
        Sleep(m_showVisualisation && !HasVideo() ? 20 : 5);
    }
}

// Posts the position in microseconds from the file start through m_positionFilter, which returns a
// negative value to skip the post. Stills and inputs without audio or video post nothing.
void TPlayback::UpdatePosition() {
    if (!m_input || (!HasVideo() && !HasAudio()) || m_still)
        return;
    double clock = HasVideo() ? VideoClock() : AudioClock();
    // A clock of 12.5 s with a start time of 1000000 gives 11500000.
    std::int64_t position = std::llround(clock * 1000000.0) - m_startTime;
    std::int64_t posted = m_positionFilter.Next(position, m_duration);
    if (posted >= 0)
        m_host.PostPosition(posted);
    // Reported once per end, with or without video; a seek re-arms it.
    if (!m_live && m_drained && !m_endReported.exchange(true))
        m_host.PostState(psEnd);
}

// The size of the pictures shown: the stored size, turned upright.
int TPlayback::FrameWidth() const {
    // -1 without a video stream.
    if (m_videoStream < 0 || !m_input)
        return -1;
    const AVCodecParameters* p = m_input->streams[m_videoStream]->codecpar;
    return m_rotation == 90 || m_rotation == 270 ? p->height : p->width;
}

int TPlayback::FrameHeight() const {
    if (m_videoStream < 0 || !m_input)
        return -1;
    const AVCodecParameters* p = m_input->streams[m_videoStream]->codecpar;
    return m_rotation == 90 || m_rotation == 270 ? p->width : p->height;
}

// Ends playback once: m_closeLock and m_closed make a repeat call return at once. It sets m_quit,
// aborts the queues and wakes every waiter so each thread can leave, joins them, then frees
// subtitles, filters, scalers, frames and the resampler.
void TPlayback::Close() {
    std::lock_guard closeGuard(m_closeLock);
    if (m_closed)
        return;
    m_closed = true;
    m_quit = true;
    m_audioq.Abort();
    m_videoq.Abort();
    m_subtitleq.Abort();
    {
        std::lock_guard guard(m_pictLock);
        m_pictChanged.notify_all();
    }
    {
        std::lock_guard guard(m_subLock);
        m_subChanged.notify_all();
    }
    {
        std::lock_guard guard(m_seekLock);
        m_seekChanged.notify_all();
    }
    // The read thread's exit path also closes the streams and the audio device.
    JoinThread(m_readThread); // closes the streams on its way out
    JoinThread(m_refreshThread);
    JoinThread(m_videoThread);
    JoinThread(m_subtitleThread);
    {
        std::lock_guard guard(m_subLock);
        for (auto& item : m_subtitles)
            ff::avsubtitle_free(&item.Sub);
        m_subtitles.clear();
    }
    m_graph.reset();
    m_hookToRgb.Reset();
    m_hookFromRgb.Reset();
    ff::sws_freeContext(m_presentScaler);
    m_presentScaler = nullptr;
    {
        // The picture slots and the shown frame are freed under m_pictLock, the lock that guards
        // them.
        std::lock_guard guard(m_pictLock);
        m_frameScaler.Reset();
        for (auto& slot : m_slots)
            slot.Frame.reset();
        m_shownFrame.reset();
    }
    ff::av_channel_layout_uninit(&m_swrLayout);
    m_swr.reset();
    m_audioFrame.reset();
    // The input itself stays until the object goes: the owner's probe may still view it.
}

} // namespace vantiq::media
