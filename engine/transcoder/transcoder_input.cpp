// Opening the inputs of a job, and the codec lookup by name shared with the outputs.
#include "engine/av/library_lock.h"
#include "engine/av/stream_shape.h"
#include "engine/options/generic_options.h"
#include "engine/transcoder/transcoder_core.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace vantiq::engine {

// Gives the display name of a media kind for error texts; any value other than the five kinds
// listed gives "Unknown".
const char* MediaKindName(int kind) {
    switch (kind) {
    case AVMEDIA_TYPE_VIDEO:
        return "Video";
    case AVMEDIA_TYPE_AUDIO:
        return "Audio";
    case AVMEDIA_TYPE_DATA:
        return "Data";
    case AVMEDIA_TYPE_SUBTITLE:
        return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT:
        return "Attachment";
    default:
        return "Unknown";
    }
}

namespace {

// Legacy encoder names and their established equivalents, used only when the legacy name
// cannot be used as it is (unknown, or experimental without "strict experimental").
struct TLegacyName {
    const char* legacy;
    const char* current;
};
// Checked only for encoders and only on an exact name match. For example, "libfaac" that is
// unknown or refused is replaced by "aac" when that one passes Usable.
constexpr TLegacyName kLegacyEncoders[] = {{"libfaac", "aac"}, {"vorbis", "libvorbis"}};

// Searches the encoder or the decoder registry, as the flag says; the result is null when no codec
// of that role has the name.
const AVCodec* LookUp(const std::string& name, bool encoder) {
    return encoder ? ff::avcodec_find_encoder_by_name(name.c_str())
                   : ff::avcodec_find_decoder_by_name(name.c_str());
}

// A codec passes only if it was found, is of the requested kind, and is either not experimental or
// the strictness is at or below FF_COMPLIANCE_EXPERIMENTAL. With the normal level (0), an
// experimental codec fails, because 0 is above FF_COMPLIANCE_EXPERIMENTAL.
bool Usable(const AVCodec* codec, AVMediaType kind, int strict) {
    return codec && codec->type == kind &&
           (!(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) ||
            strict <= FF_COMPLIANCE_EXPERIMENTAL);
}

} // namespace

// An empty name returns null, meaning no codec is forced. Otherwise the result is always a codec
// of the given kind that strict allows; every other case throws.
const AVCodec* FindCodecOrDie(const std::string& name, AVMediaType kind, bool encoder, int strict) {
    if (name.empty())
        return nullptr;
    const char* what = encoder ? "encoder" : "decoder";
    const AVCodec* codec = LookUp(name, encoder);
    // A legacy equivalent is returned without any message. When it too is unusable, the checks
    // below run on the codec the user named, so the error names what was written.
    if (encoder && !Usable(codec, kind, strict)) {
        for (const auto& legacy : kLegacyEncoders) {
            if (name != legacy.legacy)
                continue;
            const AVCodec* current = LookUp(legacy.current, true);
            if (Usable(current, kind, strict))
                return current;
        }
    }
    // The checks run in this order: unknown name, wrong kind, then experimental codec refused by
    // strict.
    if (!codec)
        throw FFmpegException(Format("Unknown %s '%s'", what, name.c_str()));
    if (codec->type != kind)
        throw FFmpegException(Format("Invalid %s type '%s'", what, name.c_str()));
    if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && strict > FF_COMPLIANCE_EXPERIMENTAL) {
        std::string text = Format("%s '%s' is experimental and might produce bad results.\r\nAdd "
                                  "'-strict experimental' if you want to use it.",
                                  what, name.c_str());
        void* opaque = nullptr;
        // Walks every registered codec to suggest one with the same id and role that is not
        // experimental; only the first match found is named in the message.
        while (const AVCodec* other = ff::av_codec_iterate(&opaque)) {
            bool sameRole =
                encoder ? ff::av_codec_is_encoder(other) : ff::av_codec_is_decoder(other);
            if (sameRole && other->id == codec->id &&
                !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL)) {
                text += Format("\r\nOr use the non experimental %s '%s'.", what, other->name);
                break;
            }
        }
        throw FFmpegException(text);
    }
    return codec;
}

// ---- TTranscoderCore: construction, logging --------------------------------------------------

TTranscoderCore::TTranscoderCore(TCustomTranscoder& owner) : m_owner(owner) {
    // Log lines of this core are attributed to the owning transcoder.
    Options.LogSender = &owner;
}

TTranscoderCore::~TTranscoderCore() {
    // Cleanup can throw when a temporary output cannot be renamed, and the exception must not
    // leave the destructor.
    try {
        Cleanup();
    } catch (...) {
    }
}

void TTranscoderCore::Reset() {
    Cleanup();
    Options.Reset();
    Options.LogSender = &m_owner;
    TotalDuration = -1;
    HookActive = false;
}

void TTranscoderCore::Log(TLogLevel level, const std::string& text) const {
    TEngineLogger::Instance().Log(&m_owner, level, text);
}

// This is the printf-style form of Log; the arguments are formatted once into a string before
// logging.
void TTranscoderCore::LogFmt(TLogLevel level, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    Log(level, text);
}

AVFormatContext* TTranscoderCore::InputContext(int index) const {
    // An out-of-range index gives null instead of touching m_inputs.
    if (index < 0 || index >= InputCount())
        return nullptr;
    return m_inputs[static_cast<size_t>(index)]->Context.get();
}

// Returns one rate per video stream of every input, in input order and then stream order.
// avg_frame_rate is used when its numerator is positive; otherwise r_frame_rate is used as it is.
std::vector<AVRational> TTranscoderCore::InputVideoFrameRates() const {
    std::vector<AVRational> rates;
    for (const auto& in : m_inputs) {
        AVFormatContext* ic = in->Context.get();
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            AVStream* st = ic->streams[i];
            if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
            rates.push_back(rate);
        }
    }
    return rates;
}

// The strictness in force for codecs of a kind ("strict", a generic codec option).
int StrictLevel(const TOptionState& state, AVMediaType kind) {
    // Named values map to the matching compliance constants. Anything else is parsed as a base-10
    // integer and must be wholly numeric: "-2" gives -2, while "2x" or "high" give the normal
    // level.
    std::string value = TemplateOptionValue(state, kind, "strict");
    if (value.empty())
        return FF_COMPLIANCE_NORMAL;
    if (value == "experimental")
        return FF_COMPLIANCE_EXPERIMENTAL;
    if (value == "unofficial")
        return FF_COMPLIANCE_UNOFFICIAL;
    if (value == "strict")
        return FF_COMPLIANCE_STRICT;
    if (value == "very")
        return FF_COMPLIANCE_VERY_STRICT;
    char* end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    return end && *end == '\0' ? static_cast<int>(n) : FF_COMPLIANCE_NORMAL;
}

// ---- OpenInput -------------------------------------------------------------------------------

namespace {

// Raw and capture formats take their parameters from the current options.
void SetForcedFormatParameters(const TOptionState& o, AVDictionary** params) {
    // Each parameter is set only when its option has a value (positive, not NONE, not empty), so
    // the demuxer's defaults apply otherwise. The rate is written as "num/den" (e.g. "30000/1001")
    // and the size as "WxH" (e.g. "640x480").
    if (o.AudioSampleRate > 0)
        ff::av_dict_set_int(params, "sample_rate", o.AudioSampleRate, 0);
    if (o.AudioChannels > 0)
        ff::av_dict_set_int(params, "channels", o.AudioChannels, 0);
    if (o.FrameRate.num > 0 && o.FrameRate.den > 0)
        ff::av_dict_set(params, "framerate",
                        Format("%d/%d", o.FrameRate.num, o.FrameRate.den).c_str(), 0);
    if (o.FrameWidth > 0 && o.FrameHeight > 0)
        ff::av_dict_set(params, "video_size", Format("%dx%d", o.FrameWidth, o.FrameHeight).c_str(),
                        0);
    if (o.FramePixFmt != AV_PIX_FMT_NONE)
        ff::av_dict_set(params, "pixel_format", ff::av_get_pix_fmt_name(o.FramePixFmt), 0);
    if (o.VideoChannel > 0)
        ff::av_dict_set_int(params, "channel", o.VideoChannel, 0);
    if (!o.TvStandard.empty())
        ff::av_dict_set(params, "standard", o.TvStandard.c_str(), 0);
}

// Keeps the streams of one program of a multi-program input and discards the others.
void KeepOnlyProgram(AVFormatContext* ic, int programId) {
    bool found = false;
    // Everything is discarded first, then the streams of each program with the wanted id are
    // restored. When no program matches, the exception leaves every stream discarded.
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = AVDISCARD_ALL;
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
        AVProgram* program = ic->programs[p];
        if (program->id != programId)
            continue;
        found = true;
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
            ic->streams[program->stream_index[k]]->discard = AVDISCARD_DEFAULT;
    }
    if (!found)
        throw FFmpegException("Specified program id not found");
}

} // namespace

// The per-input options are consumed by this call. ProgramId and StartTime are reset along the
// way, and the codec names, format and offsets are cleared at the end. As a result, each option
// applies only to the next input opened.
void TTranscoderCore::OpenInput(const std::string& fileName) {
    TOptionState& o = Options;
    if (InputCount() >= kMaxFiles)
        throw FFmpegException(Format("max input files %d reached", kMaxFiles));

    // 1. Forced format, the demuxer context, format parameters, forced decoders.
    const AVInputFormat* forced = nullptr;
    if (!o.FileFormat.empty()) {
        forced = ff::av_find_input_format(o.FileFormat.c_str());
        if (!forced)
            throw FFmpegException(Format("Unknown input format: \"%s\"", o.FileFormat.c_str()));
    }
    auto file = std::make_unique<TInputFile>();
    file->FileName = fileName;
    AVFormatContext* ic = ff::avformat_alloc_context();
    if (!ic)
        throw FFmpegException("avformat_alloc_context failed");
    ff::Dictionary params;
    // Format parameters are built only when a format is forced; a probed format gets none.
    if (forced)
        SetForcedFormatParameters(o, params.Address());
    try {
        // These calls can throw while ic belongs to nothing yet, so the catch below frees it
        // before rethrowing.
        ReplayFormatOptions(o, ic, false);
        file->VideoDecoder = FindCodecOrDie(o.VideoCodecName, AVMEDIA_TYPE_VIDEO, false,
                                            StrictLevel(o, AVMEDIA_TYPE_VIDEO));
        file->AudioDecoder = FindCodecOrDie(o.AudioCodecName, AVMEDIA_TYPE_AUDIO, false,
                                            StrictLevel(o, AVMEDIA_TYPE_AUDIO));
        file->SubtitleDecoder = FindCodecOrDie(o.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false,
                                               StrictLevel(o, AVMEDIA_TYPE_SUBTITLE));
    } catch (...) {
        ff::avformat_free_context(ic);
        throw;
    }

    // 2. Open through the wide file name protocol.
    std::string url = UrlForWideName(fileName);
    int r = OpenInputUrl(ic, url, forced, params.Address(), file->Io);
    if (r < 0)
        throw FFmpegException(fileName + ": " + OpenErrorText(r), r);
    // From here the input file owns the context, so later throws release it together with the
    // file.
    file->Context.reset(ic);

    // 3. One program of a multi-program input.
    if (o.ProgramId >= 0) {
        KeepOnlyProgram(ic, o.ProgramId);
        // Consumed by this input, so the next input keeps all of its programs.
        o.ProgramId = -1;
    }

    // 4. Stream information, under the process-wide library lock.
    {
        // Stream probing runs under the process-wide library lock.
        std::lock_guard guard(LibraryLock());
        r = ff::avformat_find_stream_info(ic, nullptr);
    }
    if (r < 0) {
        std::string text = Format("%s: could not find codec parameters", fileName.c_str());
        // The message is logged only at verbosity 0 or above; the throw happens regardless.
        if (o.Verbose >= 0)
            Log(llVerbose, text);
        throw FFmpegException(text, r);
    }

    // 5. Start position.
    const std::int64_t timestamp = SeekInputToStart(ic, fileName);

    // 6. Per stream, by kind.
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        TakeInputStream(ic->streams[i]);

    // 7. Duration, time-stamp offset, description, per-input options cleared.
    if (ic->duration != AV_NOPTS_VALUE && ic->duration > TotalDuration)
        TotalDuration = ic->duration;
    // Unless time stamps are copied, the input is shifted so that its start lands near zero. For
    // example, with start_time 1,400,000 µs, no -ss and no offset, TsOffset is -1,400,000, and
    // ProcessPacket adds this to every packet.
    file->TsOffset = o.InputTsOffset - (o.CopyTs ? 0 : timestamp);
    file->TsScale = o.InputTsScale;
    // Recorded so that ProcessPacket drops packets of streams that appear after opening.
    file->StreamCount = static_cast<int>(ic->nb_streams);
    if (o.Verbose >= 0)
        ff::av_dump_format(ic, InputCount(), url.c_str(), 0);

    m_inputs.push_back(std::move(file));
    ClearInputOptions();
}

std::int64_t TTranscoderCore::SeekInputToStart(AVFormatContext* ic, const std::string& fileName) {
    TOptionState& o = Options;
    // The target is the requested start plus the container's own start. For example, StartTime
    // 2,000,000 and start_time 1,400,000 give 3,400,000. That sum is returned even when no seek
    // happens.
    std::int64_t timestamp = o.StartTime;
    if (ic->start_time != AV_NOPTS_VALUE)
        timestamp += ic->start_time;
    if (o.StartTime != 0) {
        // A backward seek lands on a key frame at or before the target. A failed seek is only
        // logged, at verbosity above 0, and reading starts from the current position.
        int r = ff::av_seek_frame(ic, -1, timestamp, AVSEEK_FLAG_BACKWARD);
        if (r < 0 && o.Verbose > 0)
            LogFmt(llVerbose, "%s: could not seek to position %0.3f", fileName.c_str(),
                   static_cast<double>(timestamp) / AV_TIME_BASE);
    }
    // The start time is consumed by this input.
    o.StartTime = 0;
    return timestamp;
}

void TTranscoderCore::TakeInputStream(AVStream* st) {
    TOptionState& o = Options;
    AVCodecParameters* par = st->codecpar;
    switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        TakeInputVideoStream(st);
        break;
    case AVMEDIA_TYPE_AUDIO:
        // Each audio stream overwrites these options, so the last audio stream of the input sets
        // them. A stream without a channel count or sample rate leaves the earlier value in place.
        if (par->ch_layout.nb_channels > 0)
            o.AudioChannels = par->ch_layout.nb_channels;
        if (par->sample_rate > 0)
            o.AudioSampleRate = par->sample_rate;
        o.AudioSampleFmt = static_cast<AVSampleFormat>(par->format);
        if (o.AudioDisable)
            st->discard = AVDISCARD_ALL;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        if (o.SubtitleDisable)
            st->discard = AVDISCARD_ALL;
        break;
    case AVMEDIA_TYPE_DATA:
    case AVMEDIA_TYPE_ATTACHMENT: // fonts of a Matroska file: nothing to do
        break;
    default:
        // An unknown stream kind aborts OpenInput.
        throw FFmpegException("invalid codec_type");
    }
}

void TTranscoderCore::TakeInputVideoStream(AVStream* st) {
    TOptionState& o = Options;
    const AVCodecParameters* par = st->codecpar;
    // The picture as it is shown: a turned source counts with its upright size and shape.
    const int turn = StreamRotation(st);
    // For example, a 1920x1080 stream turned by 90 is recorded as 1080x1920.
    const bool quarter = turn == 90 || turn == 270;
    o.FrameWidth = quarter ? par->height : par->width;
    o.FrameHeight = quarter ? par->width : par->height;
    AVRational sar =
        st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
    // The aspect ratio is taken from the upright picture. With SAR 1:1, a 1920x1080 stream gives
    // 1.777, or 1080/1920 = 0.5625 when turned by a quarter. Without a SAR, the upright pixel
    // ratio is used; without any size, 4:3.
    if (sar.num > 0 && sar.den > 0 && par->height > 0 && par->width > 0)
        o.FrameAspectRatio = quarter ? par->height / (av_q2d(sar) * par->width)
                                     : av_q2d(sar) * par->width / par->height;
    else if (par->width > 0 && par->height > 0)
        o.FrameAspectRatio = static_cast<double>(o.FrameWidth) / o.FrameHeight;
    else
        o.FrameAspectRatio = 4.0 / 3.0;
    o.FramePixFmt = static_cast<AVPixelFormat>(par->format);
    AVRational codecRate = st->avg_frame_rate;
    // An attached picture (cover art) has no frame rate of its own: its time base's rate
    // (often 90000/1) would stamp the output with it.
    const bool still = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    // The frame rate option is set only from a valid container rate of a stream that is not a
    // cover. The codec rate serves only for the informational message.
    if (!still && st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0) {
        if (codecRate.num > 0 && codecRate.den > 0 && av_cmp_q(codecRate, st->r_frame_rate) != 0 &&
            o.Verbose >= 0)
            LogFmt(llInfo,
                   "Seems stream %d codec frame rate differs from container frame rate: "
                   "%2.2f (%d/%d) -> %2.2f (%d/%d)",
                   st->index, av_q2d(codecRate), codecRate.num, codecRate.den,
                   av_q2d(st->r_frame_rate), st->r_frame_rate.num, st->r_frame_rate.den);
        o.FrameRate = st->r_frame_rate;
    }
    // VideoDisable drops the stream entirely; otherwise a non-zero VideoDiscard is used as the
    // stream's discard level.
    if (o.VideoDisable)
        st->discard = AVDISCARD_ALL;
    else if (o.VideoDiscard)
        st->discard = static_cast<AVDiscard>(o.VideoDiscard);
}

// Only per-input choices are reset. Frame size, rate, pixel format and audio parameters taken from
// the streams stay as they are.
void TTranscoderCore::ClearInputOptions() {
    TOptionState& o = Options;
    o.VideoCodecName.clear();
    o.AudioCodecName.clear();
    o.SubtitleCodecName.clear();
    o.VideoStreamCopy = o.AudioStreamCopy = o.SubtitleStreamCopy = false;
    o.VideoChannel = 0;
    o.FileFormat.clear();
    o.ImagePgmyuv = false;
    o.InputTsOffset = 0;
    o.InputTsScale.fill(0);
}

} // namespace vantiq::engine
