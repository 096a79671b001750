/*
 * Inspects encoded files for the transcoder tests through libavformat and libavcodec. Each file is
 * opened afresh with Open, which hands ownership of the context to InputContextPtr. ProbeOutput
 * gathers container and per-stream facts and can decode each audio and video stream to count
 * frames or samples and derive the time they cover. DecodeStream is the shared core: it decodes
 * one stream to the end of the file and passes each frame with its time in seconds to a callback.
 * DecodeFirst picks a stream of one kind for it, and FlashOnsets, BeepOnsets, LumaFrames and
 * FirstChannel are built on DecodeFirst. The same file also hooks the engine logger singleton for
 * log capture and builds and runs a transcode job.
 */
#include "tests/engine/transcoder_checker.h"

#include "engine/av/ffmpeg_ptr.h"

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace vantiq::test {

namespace ff = vantiq::ff;

// Adds the bool comparison as 0 or 1 for each stream of the kind.
int TOutputFacts::Count(int kind) const {
    int n = 0;
    for (const auto& s : Streams)
        n += s.Kind == kind;
    return n;
}

// Returns the first matching key, so an absent key and an empty value both give an empty string.
std::string TOutputFacts::Tag(const std::string& key) const {
    for (const auto& [k, v] : Tags)
        if (k == key)
            return v;
    return {};
}

// Returns a pointer into Streams; it stays valid only while that vector is not resized.
const TStreamFacts* TOutputFacts::First(int kind) const {
    for (const auto& s : Streams)
        if (s.Kind == kind)
            return &s;
    return nullptr;
}

namespace {

// The codec tag stores its first character in the low byte, so the loop reads bytes from least to
// most significant.
std::string TagText(std::uint32_t tag) {
    if (!tag)
        return {};
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((tag >> (8 * i)) & 0xFF);
    return s;
}

// Sample i of channel 0 as a float in -1..1.
float Sample(const AVFrame* f, int i) {
    const int channels = f->ch_layout.nb_channels;
    switch (f->format) {
    case AV_SAMPLE_FMT_FLTP:
        return reinterpret_cast<const float*>(f->extended_data[0])[i];
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(f->extended_data[0])[i * channels];
    case AV_SAMPLE_FMT_DBLP:
        return static_cast<float>(reinterpret_cast<const double*>(f->extended_data[0])[i]);
    case AV_SAMPLE_FMT_DBL:
        return static_cast<float>(
            reinterpret_cast<const double*>(f->extended_data[0])[i * channels]);
    case AV_SAMPLE_FMT_S16P:
        return reinterpret_cast<const std::int16_t*>(f->extended_data[0])[i] / 32768.0f;
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const std::int16_t*>(f->extended_data[0])[i * channels] / 32768.0f;
    case AV_SAMPLE_FMT_S32P:
        return static_cast<float>(reinterpret_cast<const std::int32_t*>(f->extended_data[0])[i] /
                                  2147483648.0);
    case AV_SAMPLE_FMT_S32:
        return static_cast<float>(
            reinterpret_cast<const std::int32_t*>(f->extended_data[0])[i * channels] /
            2147483648.0);
    case AV_SAMPLE_FMT_U8P:
        return (f->extended_data[0][i] - 128) / 128.0f;
    case AV_SAMPLE_FMT_U8:
        return (f->extended_data[0][i * channels] - 128) / 128.0f;
    default:
        return 0;
    }
}

// Decodes stream `index` of an open input.
void DecodeStream(AVFormatContext* ic, int index,
                  const std::function<void(const AVFrame*, double)>& fn) {
    // If no decoder exists or it fails to open, the function returns without calling fn, so
    // callers see no frames rather than an error.
    AVStream* st = ic->streams[index];
    const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return;
    ff::CodecContextPtr dec(ff::avcodec_alloc_context3(codec));
    ff::avcodec_parameters_to_context(dec.get(), st->codecpar);
    // Gives the decoder the stream's time base, so best_effort_timestamp comes out in that base
    // and can be scaled to seconds.
    dec->pkt_timebase = st->time_base;
    if (ff::avcodec_open2(dec.get(), codec, nullptr) < 0)
        return;
    ff::PacketPtr pkt(ff::av_packet_alloc());
    ff::FramePtr frame(ff::av_frame_alloc());
    // End time of the last audio frame, used for an audio frame without a timestamp. Only audio
    // advances it, so untimed video frames get 0 here; ProbeOutput re-times those frames itself.
    double next = 0;
    auto drain = [&] {
        while (ff::avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            double t = frame->best_effort_timestamp != AV_NOPTS_VALUE
                           ? frame->best_effort_timestamp * av_q2d(st->time_base)
                           : next;
            if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0)
                next = t + static_cast<double>(frame->nb_samples) / frame->sample_rate;
            fn(frame.get(), t);
            // Unref after each callback because the same frame object is reused for the next
            // receive.
            ff::av_frame_unref(frame.get());
        }
    };
    // Reads every packet of the file and decodes only the chosen stream, so each call costs one
    // full read of the file.
    while (ff::av_read_frame(ic, pkt.get()) >= 0) {
        if (pkt->stream_index == index) {
            ff::avcodec_send_packet(dec.get(), pkt.get());
            drain();
        }
        ff::av_packet_unref(pkt.get());
    }
    // A null packet enters draining mode, so frames still held by the decoder, for example delayed
    // by reordering, reach fn.
    ff::avcodec_send_packet(dec.get(), nullptr);
    drain();
}

// On failure, error, when given, gets a message naming the path, and nullptr is returned.
ff::InputContextPtr Open(const std::string& path, std::string* error) {
    AVFormatContext* ic = nullptr;
    int r = ff::avformat_open_input(&ic, path.c_str(), nullptr, nullptr);
    if (r < 0) {
        if (error)
            *error = "cannot open " + path;
        return nullptr;
    }
    // Ownership passes to owner before the stream-info call, so the early return below also hands
    // the context to owner's destructor.
    ff::InputContextPtr owner(ic);
    if (ff::avformat_find_stream_info(ic, nullptr) < 0) {
        if (error)
            *error = "no stream info in " + path;
        return nullptr;
    }
    return owner;
}

} // namespace

// The size comes from stat before opening, so a file that is not media still reports FileSize; the
// two-pass test relies on this for its log file.
TOutputFacts ProbeOutput(const std::string& path, bool decode) {
    TOutputFacts facts;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        facts.FileSize = info.st_size;
    auto ic = Open(path, &facts.Error);
    if (!ic)
        return facts;
    facts.Opened = true;
    facts.Format = ic->iformat->name;
    // The container duration is in AV_TIME_BASE microseconds; it is 0 when unknown.
    facts.Duration = ic->duration != AV_NOPTS_VALUE ? ic->duration / 1e6 : 0;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks all container
    // metadata in order.
    for (const AVDictionaryEntry* e = nullptr;
         (e = ff::av_dict_get(ic->metadata, "", e, AV_DICT_IGNORE_SUFFIX));)
        facts.Tags.emplace_back(e->key, e->value);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const AVCodecParameters* par = st->codecpar;
        TStreamFacts s;
        s.Kind = par->codec_type;
        s.Codec = ff::avcodec_get_name(par->codec_id);
        s.Tag = TagText(par->codec_tag);
        s.Width = par->width;
        s.Height = par->height;
        s.SampleRate = par->sample_rate;
        s.Channels = par->ch_layout.nb_channels;
        // Prefers the average rate and falls back to r_frame_rate; the den > 0 check keeps av_q2d
        // from dividing by zero on an unset 0/0 rate.
        AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        s.FrameRate = rate.den > 0 ? av_q2d(rate) : 0;
        facts.Streams.push_back(s);
    }
    if (!decode)
        return facts;
    // Streams line up with facts.Streams by index because both loops walk nb_streams in the same
    // order.
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        TStreamFacts& s = facts.Streams[i];
        if (s.Kind != AVMEDIA_TYPE_VIDEO && s.Kind != AVMEDIA_TYPE_AUDIO)
            continue;
        // Opens the file again for each stream, since DecodeStream reads to the end of the file
        // and leaves the context there.
        auto again = Open(path, nullptr);
        if (!again)
            continue;
        // Sentinels, so the first timed frame sets both bounds.
        double first = 1e300, last = -1e300;
        // One frame's length is added to the last frame time so the span covers that frame's
        // display.
        const double frame = s.FrameRate > 0 ? 1.0 / s.FrameRate : 0;
        DecodeStream(again.get(), static_cast<int>(i), [&](const AVFrame* f, double t) {
            if (s.Kind == AVMEDIA_TYPE_VIDEO) {
                // Frames without a time follow the previous one.
                if (f->best_effort_timestamp == AV_NOPTS_VALUE)
                    t = s.Decoded ? last + frame : 0;
                first = std::min(first, t);
                last = std::max(last, t);
                ++s.Decoded;
            } else {
                s.Decoded += f->nb_samples;
            }
        });
        // Video covers the first frame start to the last frame end: 50 frames at 25 fps starting
        // at 0 give 1.96 + 0.04 - 0 = 2.0 s. Audio is samples over rate: 88200 / 44100 = 2.0 s.
        if (s.Kind == AVMEDIA_TYPE_VIDEO)
            s.DecodedDuration = s.Decoded ? last + frame - first : 0;
        else
            s.DecodedDuration =
                s.SampleRate > 0 ? static_cast<double>(s.Decoded) / s.SampleRate : 0;
    }
    return facts;
}

// av_find_best_stream chooses the best stream of the kind, not necessarily the first in file
// order. The result is false only when the file will not open or has no such stream; it is true
// even if nothing decodes.
bool DecodeFirst(const std::string& path, int kind,
                 const std::function<void(const AVFrame*, double)>& fn) {
    auto ic = Open(path, nullptr);
    if (!ic)
        return false;
    int index =
        ff::av_find_best_stream(ic.get(), static_cast<AVMediaType>(kind), -1, -1, nullptr, 0);
    if (index < 0)
        return false;
    DecodeStream(ic.get(), index, fn);
    return true;
}

// Reads packets without decoding. If no stream of the kind exists, index is negative and the
// result is empty.
std::vector<bool> KeyFlags(const std::string& path, int kind) {
    std::vector<bool> flags;
    auto ic = Open(path, nullptr);
    if (!ic)
        return flags;
    int index =
        ff::av_find_best_stream(ic.get(), static_cast<AVMediaType>(kind), -1, -1, nullptr, 0);
    ff::PacketPtr pkt(ff::av_packet_alloc());
    while (index >= 0 && ff::av_read_frame(ic.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == index)
            flags.push_back((pkt->flags & AV_PKT_FLAG_KEY) != 0);
        ff::av_packet_unref(pkt.get());
    }
    return flags;
}

// Averages plane 0, which is luma for YUV frames. Rows start at linesize steps, so padding is
// skipped. Only a dark-to-bright change records a time, so a flash lasting several frames counts
// once.
std::vector<double> FlashOnsets(const std::string& path) {
    std::vector<double> onsets;
    bool bright = false;
    DecodeFirst(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* f, double t) {
        double sum = 0;
        for (int y = 0; y < f->height; ++y) {
            const std::uint8_t* row = f->data[0] + static_cast<size_t>(y) * f->linesize[0];
            for (int x = 0; x < f->width; ++x)
                sum += row[x];
        }
        bool now = sum / (static_cast<double>(f->width) * f->height) > 128;
        if (now && !bright)
            onsets.push_back(t);
        bright = now;
    });
    return onsets;
}

std::vector<double> BeepOnsets(const std::string& path) {
    std::vector<double> onsets;
    // Starting at 0 rather than -1 counts the file as quiet from time 0, so a first sound at 0.1 s
    // or later can already be an onset.
    double quietStart = 0;      // start of the current run of quiet samples (-1: none)
    double lastQuietLength = 0; // length of the quiet run that ended last
    bool inBeep = false;
    DecodeFirst(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame* f, double t) {
        for (int i = 0; i < f->nb_samples; ++i) {
            // Each sample's time is the frame time plus its offset; at 48000 Hz sample 480 is 0.01
            // s after t.
            double time = t + static_cast<double>(i) / f->sample_rate;
            float v = std::fabs(Sample(f, i));
            if (v < 0.05f) {
                if (quietStart < 0)
                    quietStart = time;
                // A beep ends only after more than 0.02 s of quiet, so a short dip inside a tone
                // does not split it into two onsets.
                if (inBeep && time - quietStart > 0.02)
                    inBeep = false;
                continue;
            }
            // Any sample at or above 0.05 closes the quiet run and records its length, even if it
            // is too weak to start a beep.
            if (quietStart >= 0) {
                lastQuietLength = time - quietStart;
                quietStart = -1;
            }
            // For example, quiet from 1.0 s to 1.5 s followed by a sample of 0.3 at 1.5 s gives a
            // quiet length of 0.5 and an onset at 1.5 s; a sample of 0.1 would close the run
            // without an onset.
            if (v > 0.2f && !inBeep && lastQuietLength >= 0.1) {
                onsets.push_back(time);
                inBeep = true;
            }
        }
    });
    return onsets;
}

// Each plane is copied row by row at width bytes, dropping linesize padding. After maxFrames,
// decoding still runs to the end of the file but frames are ignored.
std::vector<std::vector<std::uint8_t>> LumaFrames(const std::string& path, int maxFrames) {
    std::vector<std::vector<std::uint8_t>> frames;
    DecodeFirst(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* f, double) {
        if (static_cast<int>(frames.size()) >= maxFrames)
            return;
        std::vector<std::uint8_t> plane(static_cast<size_t>(f->width) * f->height);
        for (int y = 0; y < f->height; ++y)
            std::copy(f->data[0] + static_cast<size_t>(y) * f->linesize[0],
                      f->data[0] + static_cast<size_t>(y) * f->linesize[0] + f->width,
                      plane.begin() + static_cast<std::ptrdiff_t>(y) * f->width);
        frames.push_back(std::move(plane));
    });
    return frames;
}

// The sample rate is overwritten by every frame, so it ends as the last frame's rate and is left
// untouched when nothing decodes.
std::vector<float> FirstChannel(const std::string& path, int* sampleRate) {
    std::vector<float> out;
    DecodeFirst(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame* f, double) {
        if (sampleRate)
            *sampleRate = f->sample_rate;
        for (int i = 0; i < f->nb_samples; ++i)
            out.push_back(Sample(f, i));
    });
    return out;
}

// Different sizes or empty planes give 1e9, large enough to fail any closeness threshold.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return sum / static_cast<double>(a.size());
}

} // namespace vantiq::test

namespace vantiq::test {

// Sets the global logger, so two captures alive at once would replace each other's callback. Lines
// are appended under m_lock because the callback can run on whichever thread logs.
TLogCapture::TLogCapture() {
    auto& logger = engine::TEngineLogger::Instance();
    logger.SetTriggerEventInMainThread(false);
    logger.SetLogLevel(engine::llVerbose);
    logger.SetOnLog([this](const void*, std::uint32_t, engine::TLogLevel, const std::string& text) {
        std::lock_guard guard(m_lock);
        m_lines.push_back(text);
    });
}

TLogCapture::~TLogCapture() {
    auto& logger = engine::TEngineLogger::Instance();
    // The callback is removed before the capture is destroyed so the logger never calls into a
    // dead object; the level goes back to llWarning whatever it was before.
    logger.SetOnLog(nullptr);
    logger.SetLogLevel(engine::llWarning);
}

// Returns a copy taken under the lock, so callers can read it while logging goes on.
std::vector<std::string> TLogCapture::Lines() const {
    std::lock_guard guard(m_lock);
    return m_lines;
}

int TLogCapture::CountContaining(const std::string& text) const {
    std::lock_guard guard(m_lock);
    int n = 0;
    for (const auto& line : m_lines)
        n += line.find(text) != std::string::npos;
    return n;
}

engine::TOutputOptions Output(const std::string& file, const std::string& lines) {
    engine::TOutputOptions o;
    o.FileName = file;
    o.ExtOptions = lines;
    return o;
}

// The terminate callback writes into result by reference; it counts every call and keeps only the
// last info. prepare runs before any input or output is added. The first input (bool false) or
// output (negative result) that is rejected stops the setup and returns with Added false and the
// job's LastError.
TJobResult RunJob(const std::vector<TJobInput>& inputs,
                  const std::vector<engine::TOutputOptions>& outputs,
                  const std::function<void(engine::TTranscodeJob&)>& prepare) {
    TJobResult result;
    engine::TTranscodeJob job;
    job.SetOnTerminate([&](engine::TCustomTranscoder&, const engine::TTerminateInfo& info) {
        ++result.Terminations;
        result.Info = info;
    });
    if (prepare)
        prepare(job);
    for (const auto& in : inputs) {
        engine::TInputOptions record;
        record.FileName = in.File;
        record.ExtOptions = in.Lines;
        if (!job.AddInput(in.File, &record)) {
            result.AddError = job.LastError();
            return result;
        }
    }
    for (const auto& out : outputs) {
        if (job.AddOutput(out.FileName, &out) < 0) {
            result.AddError = job.LastError();
            return result;
        }
    }
    result.Added = true;
    job.Start(false);
    return result;
}

} // namespace vantiq::test
