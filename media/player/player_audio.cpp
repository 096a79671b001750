// The audio side of the pipeline: the SDL audio callback, decoding into signed 16-bit
// samples, the audio correction and the visualisation samples.
#include "media/player/player_pipeline.h"

#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_exception.h"

#include <algorithm>
#include <cstring>

namespace vantiq::media {

using engine::Format;

// SDL calls this as a plain function on its audio thread; opaque is the playback object that
// OpenStream set as the device's userdata, and the call goes on to the member.
void TPlayback::AudioCallbackEntry(void* opaque, Uint8* stream, int length) {
    static_cast<TPlayback*>(opaque)->AudioCallback(stream, length);
}

// Fills one device buffer of length bytes from decoded blocks. It then records where that buffer
// starts on the audio clock and when it was handed over, so AudioClock can interpolate between
// callbacks.
void TPlayback::AudioCallback(Uint8* stream, int length) {
    double callTime = Now();
    // The stream is zeroed first because SDL_MixAudio adds into it. A muted pass or an aborted
    // queue therefore leaves silence.
    std::memset(stream, 0, length);
    // Two bytes per signed 16-bit sample, times channels, times rate; stereo at 44100 Hz gives
    // 176400 bytes per second.
    const int bytesPerSecond = 2 * m_audioChannels * m_audioRate;
    Uint8* out = stream;
    int left = length;
    while (left > 0) {
        // Once the current block is used up, the next one is decoded. The index and size carry
        // leftover bytes from one callback to the next.
        if (m_audioBufferIndex >= m_audioBufferSize) {
            int size = DecodeAudioBlock();
            if (size == -2)
                return; // the queue was aborted: the file is closing
            if (size < 0) {
                // Paused, or nothing to play yet: silence.
                m_audioBufferSize = 1024;
                std::memset(m_audioBuffer.data(), 0, m_audioBufferSize);
            } else {
                m_audioBufferSize = size;
            }
            m_audioBufferIndex = 0;
        }
        // Copies what the device still needs or what the block still holds, whichever is less;
        // with 4096 bytes left and 1000 unread, 1000 are mixed and the next block is decoded.
        int n = std::min(left, m_audioBufferSize - m_audioBufferIndex);
        // When muted the block is still consumed, so the audio clock keeps running while the
        // zeroed stream stays silent.
        if (!m_host.Muted())
            sdl::SDL_MixAudio(out, m_audioBuffer.data() + m_audioBufferIndex, n,
                              std::clamp(m_host.Volume(), 0, SDL_MIX_MAXVOLUME));
        left -= n;
        out += n;
        m_audioBufferIndex += n;
    }
    double start;
    {
        std::lock_guard guard(m_audioClockLock);
        // The device plays this buffer from now on; the rest of the decoded block follows.
        double end = m_audioClock -
                     static_cast<double>(m_audioBufferSize - m_audioBufferIndex) / bytesPerSecond;
        // m_audioClock stands at the end of the decoded block, so subtracting the unread bytes
        // gives the end of this device buffer. With a clock of 10.0 s and 17640 unread bytes at
        // 176400 B/s, the end is 9.9 s, and a 4096-byte buffer starts about 0.0232 s earlier.
        m_bufferDuration = static_cast<double>(length) / bytesPerSecond;
        m_bufferStartTime = end - m_bufferDuration;
        m_callbackTime = callTime;
        start = m_bufferStartTime;
    }
    // The monitor gets the mixed samples, after volume and mute, counted in frames per channel,
    // with the buffer's start time.
    if (IPlayerMonitor* monitor = m_host.Monitor())
        monitor->AudioBuffer(reinterpret_cast<const std::int16_t*>(stream),
                             length / (2 * m_audioChannels), m_audioChannels, m_audioRate, start);
}

// Returns the byte size of the next block in m_audioBuffer. It returns -1 for silence (paused, or
// the queue is empty for now) and -2 once the queue is aborted. All frames are drained from the
// decoder before the next packet is taken.
int TPlayback::DecodeAudioBlock() {
    AVCodecContext* codec = m_audioCodec.get();
    const int bytesPerFrame = 2 * m_audioChannels;
    for (;;) {
        while (m_audioPacketPending) {
            int r = ff::avcodec_receive_frame(codec, m_audioFrame.get());
            // EAGAIN or EOF means the decoder wants another packet.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                m_audioPacketPending = false;
                break;
            }
            // On a receive error the decoder's remaining output is given up and the next packet is
            // fetched.
            if (r < 0) {
                Log(engine::llInfo, "avcodec_decode_audio2() failed");
                m_audioPacketPending = false;
                break;
            }
            AVFrame* frame = m_audioFrame.get();
            std::int64_t ts = frame->best_effort_timestamp;
            int size = ConvertAudio(frame);
            ff::av_frame_unref(frame);
            // A frame that converts to nothing, or fails to convert, is skipped and the next frame
            // is received.
            if (size <= 0)
                continue;
            {
                // The decoded block's own time (the packet's, carried through the decoder)
                // sets the clock; the clock then stands at the end of the block.
                std::lock_guard guard(m_audioClockLock);
                if (ts != AV_NOPTS_VALUE)
                    m_audioClock = ts * av_q2d(codec->pkt_timebase);
                // Without a timestamp the clock runs on from the previous block. Each block adds
                // its length, e.g. 4096 bytes of stereo at 44100 Hz add 4096 / (4 × 44100) ≈
                // 0.0232 s.
                m_audioClock += static_cast<double>(size) / (bytesPerFrame * m_audioRate);
                m_audioClockValid = true;
            }
            {
                // Mono samples for the visualisation.
                std::lock_guard guard(m_visLock);
                const std::int16_t* s = reinterpret_cast<const std::int16_t*>(m_audioBuffer.data());
                int frames = size / bytesPerFrame;
                for (int i = 0; i < frames; ++i) {
                    // Stereo is averaged into one sample. The ring wraps at kVisualSamples, so it
                    // holds the latest samples from before any correction.
                    int v = m_audioChannels == 2 ? (s[2 * i] + s[2 * i + 1]) / 2 : s[i];
                    m_visSamples[m_visIndex] = static_cast<std::int16_t>(v);
                    m_visIndex = (m_visIndex + 1) % kVisualSamples;
                }
            }
            // When audio is not the master, the block is stretched or shrunk toward the master
            // clock. The wanted size is capped at the buffer, which the constructor sized at 1.2
            // times ConvertAudio's cap.
            if (m_settings.Master != TMasterClock::Audio) {
                double diff = AudioClock() - MasterClock();
                int wanted = WantedAudioSize(m_correction, size, diff, m_audioRate, bytesPerFrame);
                wanted = std::min<int>(wanted, static_cast<int>(m_audioBuffer.size()));
                ResizeAudioBlock(m_audioBuffer.data(), size, wanted, bytesPerFrame);
                size = wanted;
            }
            return size;
        }
        // While paused no packet is taken, so the queue keeps its packets for resuming.
        if (m_paused)
            return -1;
        TPacketQueue::TEntry entry;
        int got = m_audioq.Get(entry, false);
        // Get without blocking: negative means aborted, zero means empty.
        if (got < 0)
            return -2;
        if (got == 0)
            return -1;
        // A flush entry follows a seek; the decoder drops its old frames and the correction starts
        // over.
        if (entry.Kind == TPacketQueue::pkFlush) {
            ff::avcodec_flush_buffers(codec);
            m_correction.Reset(m_audioRate);
            continue;
        }
        if (entry.Kind != TPacketQueue::pkData)
            continue;
        int r = ff::avcodec_send_packet(codec, entry.Packet.get());
        if (r < 0 && r != AVERROR(EAGAIN)) {
            Log(engine::llInfo, "avcodec_decode_audio2() failed");
            continue;
        }
        // Also set on EAGAIN, so the frames the decoder still holds get received.
        m_audioPacketPending = true;
    }
}

// Writes the frame as interleaved signed 16-bit samples with the device's channel count and rate,
// and returns the byte count, or -1 on failure. Output is capped at 288000 bytes, e.g. 72000
// frames for stereo.
int TPlayback::ConvertAudio(AVFrame* frame) {
    const int bytesPerFrame = 2 * m_audioChannels;
    const int maxFrames = 288000 / bytesPerFrame;
    AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
    // When format, channels and rate already match, plane 0 is copied as it is.
    if (format == AV_SAMPLE_FMT_S16 && frame->ch_layout.nb_channels == m_audioChannels &&
        frame->sample_rate == m_audioRate) {
        int frames = std::min(frame->nb_samples, maxFrames);
        std::memcpy(m_audioBuffer.data(), frame->data[0],
                    static_cast<size_t>(frames) * bytesPerFrame);
        return frames * bytesPerFrame;
    }
    // The resampler is rebuilt only when the format, rate or layout differs from the last frame's.
    // Otherwise it is reused and keeps its buffered state.
    if (!m_swr || m_swrFormat != frame->format || m_swrRate != frame->sample_rate ||
        ff::av_channel_layout_compare(&m_swrLayout, &frame->ch_layout) != 0) {
        m_swr.reset();
        AVChannelLayout outLayout{};
        ff::av_channel_layout_default(&outLayout, m_audioChannels);
        SwrContext* swr = nullptr;
        int r = ff::swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, m_audioRate,
                                        &frame->ch_layout, format, frame->sample_rate, 0, nullptr);
        ff::av_channel_layout_uninit(&outLayout);
        if (r >= 0 && swr)
            r = ff::swr_init(swr);
        if (r < 0 || !swr) {
            ff::swr_free(&swr);
            const char* name = ff::av_get_sample_fmt_name(format);
            Log(engine::llError,
                Format("Cannot convert %s sample format to %s sample format",
                       name ? name : "unknown", ff::av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)));
            return -1;
        }
        m_swr.reset(swr);
        m_swrFormat = frame->format;
        m_swrRate = frame->sample_rate;
        // The old layout is uninitialised before the copy, so it releases what it holds.
        ff::av_channel_layout_uninit(&m_swrLayout);
        ff::av_channel_layout_copy(&m_swrLayout, &frame->ch_layout);
    }
    std::uint8_t* out[1] = {m_audioBuffer.data()};
    // swr_convert returns the frames per channel it wrote, at most maxFrames.
    int frames =
        ff::swr_convert(m_swr.get(), out, maxFrames,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (frames < 0) {
        Log(engine::llError, "av_audio_convert() failed");
        return -1;
    }
    return frames * bytesPerFrame;
}

} // namespace vantiq::media
