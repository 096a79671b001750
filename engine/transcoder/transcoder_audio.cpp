// Audio output stage: volume, trimming to the output's time range, resampling, audio sync
// (silence insertion, discarding, drift compensation), the FIFO in the encoder's frame size,
// and encoding.
#include "engine/transcoder/transcoder_core.h"
#include "engine/transcoder/transcoder_sync.h"

#include <algorithm>
#include <cmath>

namespace vantiq::engine {

namespace {
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// Pointers to the samples of a frame from sample "offset" on.
std::vector<const std::uint8_t*> SamplePointers(const AVFrame* frame, int offset) {
    // Each returned pointer is moved on by offset samples: planar formats get one pointer per
    // channel, moved by offset × bytes per sample, while packed formats get a single pointer moved
    // by offset × bytes per sample × channels. For example, packed 16-bit stereo at offset 100
    // starts 400 bytes in.
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const int bps = ff::av_get_bytes_per_sample(fmt);
    const bool planar = ff::av_sample_fmt_is_planar(fmt);
    std::vector<const std::uint8_t*> ptrs(static_cast<size_t>(planar ? channels : 1));
    for (size_t i = 0; i < ptrs.size(); ++i)
        ptrs[i] = frame->extended_data[i] +
                  static_cast<size_t>(offset) * static_cast<size_t>(bps) * (planar ? 1 : channels);
    return ptrs;
}
} // namespace

void TTranscoderCore::ApplyVolume(AVFrame* frame) {
    const int volume = Options.AudioVolume;
    // A volume of 256 leaves the samples as they are, so the frame is not made writable or
    // touched.
    if (volume == 256 || frame->nb_samples <= 0)
        return;
    if (ff::av_frame_make_writable(frame) < 0)
        return;
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    const bool planar = ff::av_sample_fmt_is_planar(fmt);
    const int channels = frame->ch_layout.nb_channels;
    // Packed audio is one plane that holds nb_samples × channels interleaved values; planar audio
    // holds nb_samples values in each of its channel planes. The packed form of the format tells
    // ApplyVolumeToSamples the element type.
    const int planes = planar ? channels : 1;
    const size_t count = static_cast<size_t>(frame->nb_samples) * (planar ? 1 : channels);
    for (int p = 0; p < planes; ++p)
        ApplyVolumeToSamples(frame->extended_data[p], count, ff::av_get_packed_sample_fmt(fmt),
                             volume);
}

void TTranscoderCore::EnsureResampler(TOutputStream& ost, const AVFrame* frame) {
    AVCodecContext* enc = ost.Encoder.get();
    AVChannelLayout inLayout{};
    // An unspecified channel order gets the default layout for its channel count, so that
    // comparing it with the encoder's layout means something.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        ff::av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
    else
        ff::av_channel_layout_copy(&inLayout, &frame->ch_layout);
    bool needed = frame->sample_rate != enc->sample_rate || frame->format != enc->sample_fmt ||
                  ff::av_channel_layout_compare(&inLayout, &enc->ch_layout) != 0 ||
                  Options.AudioSyncMethod > 1;
    // Only the rate, format and channel count of the last input are remembered. The last term
    // rebuilds the resampler when whether one is required no longer matches whether one exists.
    bool same = ost.ResampleInit && ost.ResampleInRate == frame->sample_rate &&
                ost.ResampleInFormat == frame->format &&
                ost.ResampleInChannels == inLayout.nb_channels &&
                (needed == static_cast<bool>(ost.Resampler));
    if (same) {
        ff::av_channel_layout_uninit(&inLayout);
        return;
    }
    // The input changed (or this is the first buffer): what the old resampler holds goes out.
    if (ost.Resampler)
        DrainResampler(ost);
    ost.Resampler.reset();
    ost.ResampleInit = true;
    ost.ResampleInRate = frame->sample_rate;
    ost.ResampleInFormat = static_cast<AVSampleFormat>(frame->format);
    ost.ResampleInChannels = inLayout.nb_channels;
    // With nothing to convert, Resampler stays empty and FeedFifo copies samples straight into the
    // FIFO.
    if (!needed) {
        ff::av_channel_layout_uninit(&inLayout);
        return;
    }
    SwrContext* swr = nullptr;
    int r = ff::swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                                    &inLayout, static_cast<AVSampleFormat>(frame->format),
                                    frame->sample_rate, 0, nullptr);
    // The owner takes the context before the checks, so a failed swr_init frees it when the
    // exception leaves.
    ff::SwrPtr owner(swr);
    ff::av_channel_layout_uninit(&inLayout);
    if (r < 0 || !swr || ff::swr_init(swr) < 0)
        throw FFmpegException(Format("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                     frame->ch_layout.nb_channels, frame->sample_rate,
                                     enc->ch_layout.nb_channels, enc->sample_rate));
    ost.Resampler = std::move(owner);
}

// Converts (or copies) samples into the FIFO.
void TTranscoderCore::FeedFifo(TOutputStream& ost, const std::uint8_t* const* data, int count) {
    AVCodecContext* enc = ost.Encoder.get();
    // Without a resampler the samples already match the encoder's format, rate and layout, because
    // EnsureResampler decided that no resampler was required.
    if (!ost.Resampler) {
        if (count > 0 &&
            ff::av_audio_fifo_write(ost.Fifo.get(),
                                    const_cast<void**>(reinterpret_cast<const void* const*>(data)),
                                    count) < count)
            throw FFmpegException("av_fifo_realloc2() failed");
        return;
    }
    // Null data with a count of 0 asks the resampler for what it still buffers; DrainResampler
    // uses this to flush it.
    int capacity = ff::swr_get_out_samples(ost.Resampler.get(), count);
    if (capacity < 0)
        throw FFmpegException("av_audio_convert() failed");
    if (capacity == 0)
        return;
    const int channels = enc->ch_layout.nb_channels;
    std::vector<std::uint8_t*> out(static_cast<size_t>(std::max(channels, 1)), nullptr);
    if (ff::av_samples_alloc(out.data(), nullptr, channels, capacity, enc->sample_fmt, 0) < 0)
        throw FFmpegException("Out of memory in do_audio_out");
    // The guard frees the temporary buffer when the function returns or throws. av_samples_alloc
    // puts all planes in one block that starts at out[0].
    struct Free {
        std::uint8_t** p;
        ~Free() { ff::av_freep(&p[0]); }
    } release{out.data()};
    int produced = ff::swr_convert(ost.Resampler.get(), out.data(), capacity,
                                   const_cast<const std::uint8_t**>(data), count);
    if (produced < 0)
        throw FFmpegException("av_audio_convert() failed");
    if (produced > 0 &&
        ff::av_audio_fifo_write(ost.Fifo.get(), reinterpret_cast<void**>(out.data()), produced) <
            produced)
        throw FFmpegException("av_fifo_realloc2() failed");
}

void TTranscoderCore::DrainResampler(TOutputStream& ost) {
    if (!ost.Resampler)
        return;
    // Each empty feed may release more buffered samples. Draining stops once the FIFO stops
    // growing, and after at most 64 rounds.
    for (int i = 0; i < 64; ++i) {
        int before = ff::av_audio_fifo_size(ost.Fifo.get());
        FeedFifo(ost, nullptr, 0);
        if (ff::av_audio_fifo_size(ost.Fifo.get()) == before)
            break;
    }
}

void TTranscoderCore::DoAudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame) {
    AVCodecContext* enc = ost.Encoder.get();
    const int inRate = frame->sample_rate;
    const int outRate = enc->sample_rate;
    const int samples = frame->nb_samples;
    if (samples <= 0 || inRate <= 0 || !ost.EncoderOpen)
        return;
    if (ost.FrameNumber >= ost.MaxFrames)
        return;

    // Only what lies inside the output's time range is passed on (to the sample).
    const std::int64_t start = OutputStart(ost);
    const std::int64_t end = OutputEnd(ost);
    const std::int64_t t0 = ist.Pts;
    int skip = 0;
    int last = samples; // one past the last sample used
    if (t0 < start)
        skip = static_cast<int>(
            std::min<std::int64_t>(samples, ff::av_rescale(start - t0, inRate, AV_TIME_BASE)));
    // A frame that ends before the start, or begins after the end, leaves last ≤ skip and is
    // dropped whole.
    if (end != kNoLimit)
        last = static_cast<int>(
            std::clamp<std::int64_t>(ff::av_rescale(end - t0, inRate, AV_TIME_BASE), 0, samples));
    if (last <= skip)
        return;

    EnsureResampler(ost, frame);
    // The encoder's initial padding is read once, before the first audio of the stream, and is
    // kept for the rest of the job.
    if (!ost.AudioStarted)
        ost.Priming = std::max(enc->initial_padding, 0);
    const double inputTime =
        static_cast<double>(t0 - start) / AV_TIME_BASE + static_cast<double>(skip) / inRate;
    std::int64_t buffered = ff::av_audio_fifo_size(ost.Fifo.get());
    // Samples still held in the resampler count as produced, converted to the output rate by
    // swr_get_delay.
    if (ost.Resampler)
        buffered += ff::swr_get_delay(ost.Resampler.get(), outRate);
    // Where these samples belong on the output time line, against what was produced so far;
    // the encoder's priming is made up for by handing the sound over that much earlier.
    const std::int64_t produced = ost.SyncOpts + buffered;
    // Positive drift means the input is ahead of the output. For example, inputTime 2.0 s at 44100
    // Hz gives 88200; with Priming 1024 and produced 86000, the drift is 1176 samples.
    const double drift = inputTime * outRate - static_cast<double>(ost.Priming + produced);

    int silence = 0; // input samples of silence before the buffer
    // Drift is counted in output samples, but dropping happens on input samples. The count is
    // rescaled by inRate/outRate and capped at what is left of the frame.
    auto discard = [&](double outSamples) {
        int drop = static_cast<int>(
            std::min<std::int64_t>(last - skip, std::llround(outSamples * inRate / outRate)));
        if (Options.Verbose > 2)
            LogFmt(llVerbose, "discarding %d audio samples", drop);
        skip += drop;
    };
    // The silence is made in the input's format and rate, so it is rescaled to input samples and
    // later goes through the resampler like the frame itself.
    auto insertSilence = [&](double outSamples) {
        silence = static_cast<int>(std::llround(outSamples * inRate / outRate));
        if (Options.Verbose > 2)
            LogFmt(llVerbose, "adding %d audio samples of silence", silence);
    };
    const int async = Options.AudioSyncMethod;
    if (async != 0) {
        TAudioSyncDecision d =
            DecideAudioSync(drift, produced == 0, outRate, Options.AudioDriftThreshold, async);
        if (d.Action == TAudioSyncAction::Discard) {
            discard(d.Samples);
        } else if (d.Action == TAudioSyncAction::InsertSilence) {
            insertSilence(d.Samples);
        } else if (d.Action == TAudioSyncAction::Compensate && ost.Resampler) {
            if (Options.Verbose > 2)
                LogFmt(llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d",
                       d.Drift, d.Samples, outRate);
            ff::swr_set_compensation(ost.Resampler.get(), d.Samples, outRate);
        }
    } else if (drift > 50) {
        // Without audio sync the output position follows the input time: a stream that starts
        // late, or a gap in it, moves its time stamps on, or, where the container keeps no
        // time per stream (AVI, DV), is filled with silence, which every container keeps.
        const AVFormatContext* oc =
            m_outputFiles[static_cast<size_t>(ost.FileIndex)]->Context.get();
        if (KeepsStreamTimes(oc->oformat))
            ost.SyncOpts += std::llround(drift);
        else
            insertSilence(drift);
    } else if (drift < -50 && produced == 0) {
        // Before anything was produced: what lies before the output's start.
        discard(-drift);
    }
    ost.AudioStarted = true;

    if (silence > 0) {
        const int channels = frame->ch_layout.nb_channels;
        const auto fmt = static_cast<AVSampleFormat>(frame->format);
        std::vector<std::uint8_t*> buf(static_cast<size_t>(std::max(channels, 1)), nullptr);
        if (ff::av_samples_alloc(buf.data(), nullptr, channels, silence, fmt, 0) < 0)
            throw FFmpegException("Out of memory in do_audio_out");
        struct Free {
            std::uint8_t** p;
            ~Free() { ff::av_freep(&p[0]); }
        } release{buf.data()};
        // The silence takes the frame's format and channel count because FeedFifo treats it as
        // input and converts it.
        ff::av_samples_set_silence(buf.data(), 0, silence, channels, fmt);
        FeedFifo(ost, buf.data(), silence);
    }
    if (last > skip) {
        auto ptrs = SamplePointers(frame, skip);
        FeedFifo(ost, ptrs.data(), last - skip);
    }
    EncodeAudioFromFifo(ost, false);
}

void TTranscoderCore::EncodeAudioFromFifo(TOutputStream& ost, bool flushing) {
    AVCodecContext* enc = ost.Encoder.get();
    const bool variable = (ost.Codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    // An encoder with variable frame size also accepts a short last frame.
    const bool smallLast =
        (ost.Codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0 || variable;
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 0;
    AVFrame* frame = m_audioFrame.get();
    for (;;) {
        if (ost.FrameNumber >= ost.MaxFrames)
            return;
        int available = ff::av_audio_fifo_size(ost.Fifo.get());
        if (available <= 0)
            return;
        int take, size;
        if (frameSize > 0) {
            // Outside flushing, a remainder shorter than a frame waits in the FIFO for the next
            // buffer.
            if (available < frameSize && !flushing)
                return;
            take = std::min(available, frameSize);
            // The short last frame: as it is where the encoder allows it, else padded with
            // silence to a whole frame.
            size = take < frameSize && !smallLast ? frameSize : take;
        } else {
            // A frame size of 0 means the encoder takes any count, so the FIFO is handed over in
            // pieces of at most 4096 samples.
            take = size = std::min(available, 4096);
        }
        ff::av_frame_unref(frame);
        frame->nb_samples = size;
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        ff::av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        if (ff::av_frame_get_buffer(frame, 0) < 0)
            throw FFmpegException("Out of memory in do_audio_out");
        if (ff::av_audio_fifo_read(ost.Fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                                   take) < take)
            throw FFmpegException("Internal error, buffer size too small");
        if (size > take)
            ff::av_samples_set_silence(frame->extended_data, take, size - take,
                                       enc->ch_layout.nb_channels, enc->sample_fmt);
        // The pts counts output samples from the start, shifted by the priming. SyncOpts moves on
        // by the padded size, so the padding takes up output time as well.
        frame->pts = ost.SyncOpts + ost.Priming;
        ost.SyncOpts += size;
        int r = ff::avcodec_send_frame(enc, frame);
        ff::av_frame_unref(frame);
        if (r < 0)
            throw FFmpegException("Audio encoding failed", r);
        ++ost.FrameNumber;
        ReceivePackets(ost);
    }
}

void TTranscoderCore::FlushAudio(TOutputStream& ost) {
    DrainResampler(ost);
    // An encoder that cannot be drained keeps its priming's worth of the last samples: silence
    // pushes them out.
    if (ost.Priming > 0 && ost.AudioStarted && !(ost.Codec->capabilities & AV_CODEC_CAP_DELAY)) {
        AVCodecContext* enc = ost.Encoder.get();
        const int count = static_cast<int>(ost.Priming);
        std::vector<std::uint8_t*> buf(static_cast<size_t>(std::max(enc->ch_layout.nb_channels, 1)),
                                       nullptr);
        if (ff::av_samples_alloc(buf.data(), nullptr, enc->ch_layout.nb_channels, count,
                                 enc->sample_fmt, 0) < 0)
            throw FFmpegException("Out of memory in do_audio_out");
        struct Free {
            std::uint8_t** p;
            ~Free() { ff::av_freep(&p[0]); }
        } release{buf.data()};
        ff::av_samples_set_silence(buf.data(), 0, count, enc->ch_layout.nb_channels,
                                   enc->sample_fmt);
        if (ff::av_audio_fifo_write(ost.Fifo.get(), reinterpret_cast<void**>(buf.data()), count) <
            count)
            throw FFmpegException("av_fifo_realloc2() failed");
    }
    // The steps run in order: the resampler is drained, the padding is added, the FIFO is emptied
    // in flushing mode, and only then does the null frame end the encoder. AVERROR_EOF is
    // accepted, for an encoder that has already ended.
    EncodeAudioFromFifo(ost, true);
    int r = ff::avcodec_send_frame(ost.Encoder.get(), nullptr);
    if (r < 0 && r != AVERROR_EOF)
        throw FFmpegException("Audio encoding failed", r);
    ReceivePackets(ost);
}

} // namespace vantiq::engine
