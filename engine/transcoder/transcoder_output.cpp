// Creating the outputs of a job and their streams from the current option state.
#include "engine/options/generic_options.h"
#include "engine/transcoder/transcoder_core.h"

#include <cmath>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace vantiq::engine {

namespace {

// "start,end,q/start,end,q/...": a q below 1 is a quality factor of -q/100.
void ParseRcOverride(AVCodecContext* enc, const std::string& text) {
    // An empty text leaves the encoder's override list as it was.
    if (text.empty())
        return;
    std::vector<RcOverride> entries;
    size_t pos = 0;
    // Each pass takes one '/'-separated item. A trailing '/' gives an empty item, which the scan
    // rejects. For example, "0,99,5/100,199,-150" yields two entries.
    while (pos <= text.size()) {
        size_t end = text.find('/', pos);
        std::string item =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        int start = 0, stop = 0, q = 0;
        // Each item needs exactly three integers. Any other shape aborts the whole list, and
        // nothing is stored in the encoder.
        if (std::sscanf(item.c_str(), "%d,%d,%d", &start, &stop, &q) != 3)
            throw FFmpegException("error parsing rc_override");
        RcOverride entry{};
        entry.start_frame = start;
        entry.end_frame = stop;
        // For example, "0,99,5" forces qscale 5 with factor 1 on frames 0 to 99. "100,199,-150"
        // leaves qscale at 0 and sets factor 1.5. A q of 0 goes to the else branch and gives
        // factor 0.
        if (q > 0) {
            entry.qscale = q;
            entry.quality_factor = 1.0f;
        } else {
            entry.qscale = 0;
            entry.quality_factor = -q / 100.0f;
        }
        entries.push_back(entry);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    // The entries are copied into an array from the library's allocator, which the encoder context
    // then holds along with its count.
    auto* array = static_cast<RcOverride*>(ff::av_mallocz(sizeof(RcOverride) * entries.size()));
    if (!array)
        throw FFmpegException("error parsing rc_override");
    for (size_t i = 0; i < entries.size(); ++i)
        array[i] = entries[i];
    enc->rc_override = array;
    enc->rc_override_count = static_cast<int>(entries.size());
}

// Returns null for any size other than 64 (an 8x8 matrix) or when allocation fails. The callers
// check the size first.
std::uint16_t* CopyMatrix(const std::vector<std::uint16_t>& m) {
    if (m.size() != 64)
        return nullptr;
    auto* out = static_cast<std::uint16_t*>(ff::av_malloc(64 * sizeof(std::uint16_t)));
    if (out)
        for (int i = 0; i < 64; ++i)
            out[i] = m[static_cast<size_t>(i)];
    return out;
}

bool PixFmtListed(const AVCodec* codec, AVPixelFormat fmt) {
    // Walks the codec's list up to its AV_PIX_FMT_NONE terminator. The caller must make sure
    // pix_fmts is non-null.
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == fmt)
            return true;
    return false;
}

bool SampleFmtListed(const AVCodec* codec, AVSampleFormat fmt) {
    // Walks the list up to its AV_SAMPLE_FMT_NONE terminator. The caller must make sure
    // sample_fmts is non-null.
    for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
        if (*p == fmt)
            return true;
    return false;
}

// A channel layout the encoder takes: the default layout of the channel count when listed,
// else a listed layout with that count, else the listed layout with the most channels not
// above the count, else the first listed.
void ChooseChannelLayout(const AVCodec* codec, int channels, AVChannelLayout* out) {
    AVChannelLayout wanted{};
    ff::av_channel_layout_default(&wanted, channels);
    // With no codec, or a codec that lists no layouts, the default layout for the count is used
    // unchanged.
    if (!codec || !codec->ch_layouts) {
        ff::av_channel_layout_copy(out, &wanted);
        return;
    }
    const AVChannelLayout* best = nullptr;
    // The codec's list ends at an entry with zero channels.
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
        if (ff::av_channel_layout_compare(l, &wanted) == 0) {
            best = l;
            break;
        }
        // An entry with exactly the channel count replaces any best that lacks that count. For
        // example, asking for 3 channels from {mono, stereo, 5.1} takes mono, then stereo (more
        // channels, still under 3), then skips 5.1, so stereo is chosen.
        if (l->nb_channels == channels && (!best || best->nb_channels != channels))
            best = l;
        else if (l->nb_channels < channels &&
                 (!best || (best->nb_channels < l->nb_channels && best->nb_channels != channels)))
            best = l;
    }
    // When no listed layout has the count or fewer channels, the first listed layout is used. For
    // example, 1 channel against {stereo, 5.1} gives stereo.
    if (!best)
        best = codec->ch_layouts;
    ff::av_channel_layout_copy(out, best);
    // The default layout is released only after the chosen one has been copied out.
    ff::av_channel_layout_uninit(&wanted);
}

} // namespace

// ---- OpenOutput -------------------------------------------------------------------------------

namespace {

// The forced output format, or the one the file name suggests.
const AVOutputFormat* ChooseOutputFormat(const TOptionState& o, const std::string& fileName) {
    // A forced format name takes precedence over the file name, and the error text names the
    // rejected format.
    if (!o.FileFormat.empty()) {
        const AVOutputFormat* fmt = ff::av_guess_format(o.FileFormat.c_str(), nullptr, nullptr);
        if (!fmt)
            throw FFmpegException(
                Format("Requested output format '%s' is not a suitable output format",
                       o.FileFormat.c_str()));
        return fmt;
    }
    // Otherwise the format is guessed from the file name alone.
    const AVOutputFormat* fmt = ff::av_guess_format(nullptr, fileName.c_str(), nullptr);
    if (!fmt)
        throw FFmpegException(
            Format("Unable to find a suitable output format for '%s'", fileName.c_str()));
    return fmt;
}

void SetRecordingMetadata(const TOptionState& o, AVFormatContext* oc) {
    // Zero means no recording time. The value is read as seconds since the epoch and written in
    // UTC as ISO 8601 with zero microseconds.
    if (o.RecordingTimestamp != 0) {
        std::time_t t = static_cast<std::time_t>(o.RecordingTimestamp);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &tm);
        ff::av_dict_set(&oc->metadata, "creation_time", text, 0);
    }
    // User metadata is set after the timestamp, so a "creation_time" key in Metadata replaces it.
    for (const auto& [key, value] : o.Metadata)
        ff::av_dict_set(&oc->metadata, key.c_str(), value.c_str(), 0);
}

// Opens the library's writer on url for an output.
void OpenWriter(TOutputFile& file, const std::string& url) {
    AVFormatContext* oc = file.Context.get();
    // A Unicode URL is written through the IO object kept in file.Io. The custom IO flag tells the
    // library that the caller owns pb and closes it.
    if (IsUnicodeUrl(url)) {
        int error = 0;
        file.Io = TWideIO::Open(url, AVIO_FLAG_WRITE, error);
        if (!file.Io)
            throw FFmpegException(file.FileName + ": " + OpenErrorText(error), error);
        oc->pb = file.Io->Context();
        oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else {
        // Other URLs are opened by the library directly into oc->pb.
        int r = ff::avio_open2(&oc->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
        if (r < 0)
            throw FFmpegException(file.FileName + ": " + OpenErrorText(r), r);
    }
}

// Creates the temporary file of a deferred output and opens the writer on it.
void CreatePartialFile(TOutputFile& file) {
    // The temporary file is made first. If the writer then fails to open, it is discarded so that
    // no temporary file stays behind.
    auto partial = std::make_unique<TPartialFile>();
    if (!partial->Create(file.FileName))
        throw FFmpegException(file.FileName + ": " + OpenErrorText(AVERROR(partial->ErrorCode())),
                              AVERROR(partial->ErrorCode()));
    try {
        OpenWriter(file, UrlForWideName(partial->OpenPath()));
    } catch (...) {
        partial->Discard();
        throw;
    }
    // The partial file is stored on the output only after its writer is open.
    file.Partial = std::move(partial);
}

// The file of an output that has one. With temporaryNames a plain file is written under a
// temporary name in its folder (see TPartialFile), created when the job starts: here the folder is
// only tried (a temporary file made and removed), so that a folder that cannot take the file fails
// now, and the output is marked Deferred. Anything else (a device, a protocol, numbered names) is
// opened now, in place; true when such a file was opened.
bool CreateOutputFile(TOutputFile& file, const AVOutputFormat* fmt, bool temporaryNames) {
    // Formats that need numbered names require a number pattern in the URL. Without one the output
    // fails with EDOM.
    if ((fmt->flags & AVFMT_NEEDNUMBER) && !ff::av_filename_number_test(file.Url.c_str()))
        throw FFmpegException(file.FileName + ": " + OpenErrorText(AVERROR(EDOM)));
    // Formats that take no file open nothing here, and the call reports that no file was created.
    if (fmt->flags & AVFMT_NOFILE)
        return false;
    if (temporaryNames && !(fmt->flags & AVFMT_NEEDNUMBER) &&
        TPartialFile::Applies(file.FileName)) {
        TPartialFile trial;
        if (!trial.Create(file.FileName))
            throw FFmpegException(file.FileName + ": " + OpenErrorText(AVERROR(trial.ErrorCode())),
                                  AVERROR(trial.ErrorCode()));
        file.Folder = trial.Folder(); // the file is made in this folder, even if it moves
        // The trial file is removed at once; only its folder is kept on the output.
        trial.Discard();
        file.Deferred = true;
        return false;
    }
    // Devices, protocols, numbered names and outputs without temporary naming are opened now, in
    // place.
    OpenWriter(file, file.Url);
    return true;
}

void SetMuxerParameters(const TOptionState& o, AVFormatContext* oc) {
    // Seconds are converted to AV_TIME_BASE units. For example, 0.7 s gives 700000.
    oc->max_delay = static_cast<int>(o.MuxMaxDelay * AV_TIME_BASE);
    ff::av_opt_set_int(oc, "preload", static_cast<std::int64_t>(o.MuxPreload * AV_TIME_BASE),
                       AV_OPT_SEARCH_CHILDREN);
    // A negative loop count means the option is not set, so the muxer keeps its own default.
    if (o.LoopOutput >= 0)
        ff::av_opt_set_int(oc, "loop", o.LoopOutput, AV_OPT_SEARCH_CHILDREN);
    oc->flags |= AVFMT_FLAG_NONBLOCK;
    ReplayFormatOptions(o, oc, true);
}

} // namespace

int TTranscoderCore::OpenOutput(const std::string& fileName, bool join) {
    TOptionState& o = Options;
    // Once an output has been joined, no further output can be opened.
    if (m_joinedOutput >= 0)
        throw FFmpegException("Cannot join more than one output file.");
    if (OutputCount() >= kMaxFiles)
        throw FFmpegException(Format("max output files %d reached", kMaxFiles));

    // 2. The format.
    const AVOutputFormat* fmt = ChooseOutputFormat(o, fileName);
    std::string url = UrlForWideName(fileName);

    auto file = std::make_unique<TOutputFile>();
    file->FileName = fileName;
    file->Url = url;
    file->Join = join;
    AVFormatContext* oc = nullptr;
    // The chosen format is passed explicitly, so the context uses it rather than guessing again.
    int r = ff::avformat_alloc_output_context2(&oc, fmt, nullptr, url.c_str());
    if (r < 0 || !oc)
        throw FFmpegException("avformat_alloc_context failed");
    file->Context.reset(oc);

    // The index is the count before this output is appended, which becomes its position in
    // m_outputFiles.
    const int fileIndex = OutputCount();
    // Recorded so that a failure can drop every stream this output added.
    const size_t streamsBefore = m_outputStreams.size();
    bool fileCreated = false;
    try {
        // 4. Which stream kinds the output gets.
        AddDefaultStreams(*file, fileIndex, fmt, join);
        // 5. Recording time stamp and metadata.
        SetRecordingMetadata(o, oc);
        // 6. Numbered names; the file itself.
        fileCreated = CreateOutputFile(*file, fmt, TemporaryNames);
        // 7. Muxer parameters.
        SetMuxerParameters(o, oc);
    } catch (...) {
        // Streams are added to the end of m_outputStreams, so cutting back to the earlier size
        // removes only this output's streams.
        m_outputStreams.resize(streamsBefore);
        // Only a file opened in place is removed. Deferred outputs and outputs that take no file
        // have nothing on disk at this point.
        if (fileCreated) {
            std::string name = IsUnicodeUrl(url) ? WideNameFromUrl(url) : url;
            // The output is destroyed before its file is unlinked, and the name is worked out
            // beforehand.
            file.reset();
            ::unlink(name.c_str());
        }
        throw;
    }

    // Limits are copied onto the output before the per-output options below are cleared.
    file->StartTime = o.StartTime;
    file->RecordingTime = o.RecordingTime;
    file->LimitFileSize = o.LimitFileSize;
    // These options apply to one output only and are cleared so that the next output starts
    // without them. Start time, recording time and size limit stay set.
    o.StreamIds.clear();
    o.Metadata.clear();
    o.FileFormat.clear();
    o.ImagePgmyuv = false;

    // 8. Joined inputs; the job's duration for progress.
    TakeOutputDuration(*file, fileIndex, join);
    // The output is appended last, so its position matches the fileIndex its streams already
    // carry.
    m_outputFiles.push_back(std::move(file));
    return fileIndex;
}

// Lists the folders of outputs that have one, in output order.
std::vector<std::shared_ptr<TOutputFolder>> TTranscoderCore::OutputFolders() const {
    std::vector<std::shared_ptr<TOutputFolder>> folders;
    for (const auto& of : m_outputFiles)
        if (of->Folder)
            folders.push_back(of->Folder);
    return folders;
}

// Only deferred outputs that have no partial file and no writer are created, so a second call
// creates nothing more.
void TTranscoderCore::CreateDeferredFiles() {
    for (auto& of : m_outputFiles)
        if (of->Deferred && !of->Partial && !of->Context->pb)
            CreatePartialFile(*of);
}

void TTranscoderCore::TakeOutputDuration(const TOutputFile& file, int fileIndex, bool join) {
    // Joined inputs: one output slot per input segment, one after another.
    if (join && InputCount() > 1) {
        std::int64_t sum = 0;
        for (const auto& in : m_inputs) {
            std::int64_t d = in->Context->duration;
            if (d != AV_NOPTS_VALUE && d > 0)
                sum += d;
        }
        TotalDuration = sum > 0 ? sum : -1;
        m_joinMode = true;
    }
    // The joined output's index is recorded, which makes OpenOutput refuse any further output.
    if (join)
        m_joinedOutput = fileIndex;
    // The recording time bounds the job's duration for progress.
    if (TotalDuration > 0 && file.StartTime > 0)
        TotalDuration = std::max<std::int64_t>(TotalDuration - file.StartTime, 0);
    // The maximum value means no recording limit.
    if (file.RecordingTime != std::numeric_limits<std::int64_t>::max())
        TotalDuration =
            TotalDuration > 0 ? std::min(TotalDuration, file.RecordingTime) : file.RecordingTime;
}

void TTranscoderCore::AddDefaultStreams(TOutputFile& file, int fileIndex, const AVOutputFormat* fmt,
                                        bool join) {
    const TOptionState& o = Options;
    bool inputHas[AVMEDIA_TYPE_NB] = {};
    try {
        // For a joined output only the first input is inspected.
        size_t inputsToCheck = join ? std::min<size_t>(1, m_inputs.size()) : m_inputs.size();
        for (size_t i = 0; i < inputsToCheck; ++i) {
            AVFormatContext* ic = m_inputs[i]->Context.get();
            for (unsigned s = 0; s < ic->nb_streams; ++s) {
                AVMediaType t = ic->streams[s]->codecpar->codec_type;
                switch (t) {
                case AVMEDIA_TYPE_VIDEO:
                case AVMEDIA_TYPE_AUDIO:
                case AVMEDIA_TYPE_DATA:
                case AVMEDIA_TYPE_SUBTITLE:
                case AVMEDIA_TYPE_ATTACHMENT:
                    inputHas[t] = true;
                    break;
                default:
                    // Any other media type, such as an unknown one, makes the input unusable here.
                    throw FFmpegException("invalid codec_type of input file");
                }
            }
        }
    } catch (const std::exception& e) {
        // Every failure while checking the inputs is reported under one prefix.
        throw FFmpegException(Format("check_audio_video_sub_inputs fail: %s", e.what()));
    }
    // A kind is used when the format has a default codec for it or a codec or copy was requested,
    // the inputs carry it, and it is not disabled. Data and attachments never get a stream here.
    bool useVideo =
        (fmt->video_codec != AV_CODEC_ID_NONE || !o.VideoCodecName.empty() || o.VideoStreamCopy) &&
        inputHas[AVMEDIA_TYPE_VIDEO] && !o.VideoDisable;
    bool useAudio =
        (fmt->audio_codec != AV_CODEC_ID_NONE || !o.AudioCodecName.empty() || o.AudioStreamCopy) &&
        inputHas[AVMEDIA_TYPE_AUDIO] && !o.AudioDisable;
    bool useSubtitle = (fmt->subtitle_codec != AV_CODEC_ID_NONE || !o.SubtitleCodecName.empty() ||
                        o.SubtitleStreamCopy) &&
                       inputHas[AVMEDIA_TYPE_SUBTITLE] && !o.SubtitleDisable;
    struct Kind {
        bool use;
        AVMediaType type;
        const char* failure;
    };
    const Kind kinds[] = {{useVideo, AVMEDIA_TYPE_VIDEO, "new_video_stream fail: %s"},
                          {useAudio, AVMEDIA_TYPE_AUDIO, "new_audio_stream fail: %s"},
                          {useSubtitle, AVMEDIA_TYPE_SUBTITLE, "new_subtitle_stream fail: %s"}};
    // Streams are added in the order video, audio, subtitle, so their indexes in the muxer follow
    // that order.
    for (const Kind& k : kinds) {
        if (!k.use)
            continue;
        try {
            AddStreamTo(file, fileIndex, k.type);
        } catch (const std::exception& e) {
            throw FFmpegException(Format(k.failure, e.what()));
        }
    }
}

void TTranscoderCore::DiscardLastOutput() {
    if (m_outputFiles.empty())
        return;
    auto file = std::move(m_outputFiles.back());
    m_outputFiles.pop_back();
    // After the pop, the removed output's index equals the new output count.
    const int index = OutputCount();
    // Only the streams of the removed output are erased.
    std::erase_if(m_outputStreams, [&](const auto& ost) { return ost->FileIndex == index; });
    // Undoing the join lets another output be joined or opened.
    if (m_joinedOutput == index) {
        m_joinedOutput = -1;
        m_joinMode = false;
    }
    // The name is worked out before the output is destroyed.
    std::string name = IsUnicodeUrl(file->Url) ? WideNameFromUrl(file->Url) : file->Url;
    bool hasFile = file->Context && !(file->Context->oformat->flags & AVFMT_NOFILE);
    // A deferred output's trial file was already removed, so nothing is left on disk.
    if (file->Deferred)
        return; // its file is made when the job starts
    file.reset();
    struct stat info {};
    // Only an empty regular file is removed, so a file that already holds data stays in place.
    if (hasFile && ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
        ::unlink(name.c_str());
}

// ---- AddStream ------------------------------------------------------------------------------

void TTranscoderCore::AddStream(AVMediaType kind) {
    // Streams always go to the most recently opened output.
    if (m_outputFiles.empty())
        throw FFmpegException("Could not alloc stream");
    AddStreamTo(*m_outputFiles.back(), OutputCount() - 1, kind);
}

namespace {

// What the option state asks of the next stream of a kind.
struct TStreamRequest {
    bool Copy = false;
    std::string CodecName;
    std::uint32_t Tag = 0;
    std::string Language;
};

// Picks the per-kind copy flag, codec name, tag and language from the option state. Kinds other
// than video, audio and subtitle are rejected.
TStreamRequest StreamRequest(const TOptionState& o, AVMediaType kind) {
    switch (kind) {
    case AVMEDIA_TYPE_VIDEO:
        return {o.VideoStreamCopy, o.VideoCodecName, o.VideoCodecTag, o.VideoLanguage};
    case AVMEDIA_TYPE_AUDIO:
        return {o.AudioStreamCopy, o.AudioCodecName, o.AudioCodecTag, o.AudioLanguage};
    case AVMEDIA_TYPE_SUBTITLE:
        return {o.SubtitleStreamCopy, o.SubtitleCodecName, o.SubtitleCodecTag, o.SubtitleLanguage};
    default:
        throw FFmpegException("invalid codec_type");
    }
}

} // namespace

void TTranscoderCore::AddStreamTo(TOutputFile& file, int fileIndex, AVMediaType kind) {
    TOptionState& o = Options;
    AVFormatContext* oc = file.Context.get();
    // The stream limit is checked before any codec lookup or allocation.
    if (static_cast<int>(oc->nb_streams) >= kMaxStreams)
        throw FFmpegException("Could not alloc stream");
    const int strict = StrictLevel(o, kind);
    const TStreamRequest request = StreamRequest(o, kind);
    const bool copy = request.Copy;

    const AVCodec* codec = nullptr;
    // Stream copy leaves the codec null.
    if (!copy) {
        if (!request.CodecName.empty()) {
            codec = FindCodecOrDie(request.CodecName, kind, true, strict);
        } else {
            // Without a codec name, the codec is guessed from the muxer and the file name. If
            // nothing is found, the codec stays null.
            AVCodecID id =
                ff::av_guess_codec(oc->oformat, nullptr, file.FileName.c_str(), nullptr, kind);
            if (id != AV_CODEC_ID_NONE)
                codec = ff::avcodec_find_encoder(id);
        }
    }

    auto ost = std::make_unique<TOutputStream>();
    AVStream* st = ff::avformat_new_stream(oc, nullptr);
    if (!st)
        throw FFmpegException("Could not alloc stream");
    // From here a failure leaves a stream in the muxer that nothing uses; the whole output is
    // discarded by the caller in that case (OpenOutput), or the job fails at start.
    ost->FileIndex = fileIndex;
    ost->Index = st->index;
    ost->Kind = kind;
    ost->Stream = st;
    ost->Codec = codec;
    ost->StreamCopy = copy;
    // Each entry whose index matches the new stream sets its id, so a later matching entry wins.
    for (const auto& [index, id] : o.StreamIds)
        if (index == st->index)
            st->id = id;

    // The codec may be null here, for example with stream copy or no guess.
    AVCodecContext* enc = ff::avcodec_alloc_context3(codec);
    if (!enc)
        throw FFmpegException("avcodec_alloc_context failed");
    ost->Encoder.reset(enc);
    enc->codec_type = kind;
    if (codec)
        enc->codec_id = codec->id;
    // Codec options are replayed only when the stream is encoded.
    if (!copy)
        ReplayCodecOptions(o, enc, kind, true);
    enc->codec_tag = request.Tag;
    if (!request.Language.empty())
        ff::av_dict_set(&st->metadata, "language", request.Language.c_str(), 0);
    const bool globalHeader = (oc->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    if (kind == AVMEDIA_TYPE_VIDEO)
        SetUpVideoStream(*ost, globalHeader);
    else if (kind == AVMEDIA_TYPE_AUDIO)
        SetUpAudioStream(*ost, globalHeader);
    else
        SetUpSubtitleStream(*ost, globalHeader);
    // file.Streams holds positions in m_outputStreams, taken before the push.
    file.Streams.push_back(static_cast<int>(m_outputStreams.size()));
    m_outputStreams.push_back(std::move(ost));
}

void TTranscoderCore::SetUpVideoStream(TOutputStream& ost, bool globalHeader) {
    TOptionState& o = Options;
    const AVCodec* codec = ost.Codec;
    AVCodecContext* enc = ost.Encoder.get();
    AVStream* st = ost.Stream;
    // The default is 25 fps. Unless ForceFps is set, the rate snaps to the codec's nearest
    // supported rate.
    AVRational rate = o.FrameRate.num > 0 && o.FrameRate.den > 0 ? o.FrameRate : AVRational{25, 1};
    if (codec && codec->supported_framerates && !o.ForceFps) {
        int idx = ff::av_find_nearest_q_idx(rate, codec->supported_framerates);
        rate = codec->supported_framerates[idx];
    }
    enc->framerate = rate;
    // The time base is the inverse of the rate, for example 25/1 gives 1/25.
    enc->time_base = av_inv_q(rate);
    enc->width = o.FrameWidth;
    enc->height = o.FrameHeight;
    if (o.FrameAspectRatio > 0) {
        // The sample aspect comes from the display aspect and the frame size. For example, 16/9 at
        // 720x576 gives 1.4222, which becomes 64/45. Without a size, a 4:3 frame is assumed.
        double sar = o.FrameWidth > 0 && o.FrameHeight > 0
                         ? o.FrameAspectRatio * o.FrameHeight / o.FrameWidth
                         : o.FrameAspectRatio * 3.0 / 4.0;
        enc->sample_aspect_ratio = ff::av_d2q(sar, 255);
        st->sample_aspect_ratio = enc->sample_aspect_ratio;
    }
    AVPixelFormat pixFmt = o.FramePixFmt;
    if (codec && codec->pix_fmts) {
        // MJPEG at unofficial or looser strictness keeps yuv420p or yuv422p even if the codec does
        // not list them.
        bool mjpegLoose = codec->id == AV_CODEC_ID_MJPEG &&
                          enc->strict_std_compliance <= FF_COMPLIANCE_UNOFFICIAL &&
                          (pixFmt == AV_PIX_FMT_YUV420P || pixFmt == AV_PIX_FMT_YUV422P);
        // Otherwise an unset or unlisted format falls back to the codec's first listed format.
        if (!mjpegLoose && (pixFmt == AV_PIX_FMT_NONE || !PixFmtListed(codec, pixFmt)))
            pixFmt = codec->pix_fmts[0];
    }
    if (pixFmt == AV_PIX_FMT_NONE)
        pixFmt = AV_PIX_FMT_YUV420P;
    enc->pix_fmt = pixFmt;
    if (o.IntraOnly)
        enc->gop_size = 0;
    // SameQuant without a qscale uses q 1. Lambda is q times FF_QP2LAMBDA (118), so q 3 gives 354.
    if (o.VideoQScale > 0 || o.SameQuant) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        float q = o.VideoQScale > 0 ? o.VideoQScale : 1.0f;
        enc->global_quality = static_cast<int>(FF_QP2LAMBDA * q);
        ost.QScale = q;
    }
    if (o.IntraMatrix.size() == 64)
        enc->intra_matrix = CopyMatrix(o.IntraMatrix);
    if (o.InterMatrix.size() == 64)
        enc->inter_matrix = CopyMatrix(o.InterMatrix);
    ParseRcOverride(enc, o.VideoRcOverride);
    // The precision is stored relative to 8 bits: 8 gives 0 and 10 gives 2.
    enc->intra_dc_precision = o.IntraDcPrecision - 8;
    if (o.DoPsnr)
        enc->flags |= AV_CODEC_FLAG_PSNR;
    if (o.DoPass == 1)
        enc->flags |= AV_CODEC_FLAG_PASS1;
    else if (o.DoPass == 2)
        enc->flags |= AV_CODEC_FLAG_PASS2;
    // Bit 1 asks for global headers and bit 2 for local headers. A non-zero value overrides what
    // the muxer needs.
    if (o.VideoGlobalHeader) {
        if (o.VideoGlobalHeader & 1)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (o.VideoGlobalHeader & 2)
            enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    } else if (globalHeader) {
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    ost.CropTop = o.FrameTopBand;
    ost.CropBottom = o.FrameBottomBand;
    ost.CropLeft = o.FrameLeftBand;
    ost.CropRight = o.FrameRightBand;
    ost.Filters = o.VideoFilters;
    ost.TopFieldFirst = o.TopFieldFirst;
    ost.MaxFrames = o.MaxVideoFrames;
    ost.BsfNames = o.BitstreamFilters.Video;
    st->time_base = enc->time_base;
    st->avg_frame_rate = rate;
    // The options of one video stream are used up.
    o.VideoCodecName.clear();
    o.VideoStreamCopy = false;
    o.VideoCodecTag = 0;
    o.VideoFilters.clear();
    o.FrameTopBand = o.FrameBottomBand = o.FrameLeftBand = o.FrameRightBand = 0;
    o.BitstreamFilters.Video.clear();
}

void TTranscoderCore::SetUpAudioStream(TOutputStream& ost, bool globalHeader) {
    TOptionState& o = Options;
    const AVCodec* codec = ost.Codec;
    AVCodecContext* enc = ost.Encoder.get();
    // The default is 2 channels.
    int channels = o.AudioChannels > 0 ? o.AudioChannels : 2;
    ChooseChannelLayout(codec, channels, &enc->ch_layout);
    AVSampleFormat fmt = o.AudioSampleFmt;
    // An unset or unlisted sample format falls back to the codec's first listed format.
    if (codec && codec->sample_fmts && (fmt == AV_SAMPLE_FMT_NONE || !SampleFmtListed(codec, fmt)))
        fmt = codec->sample_fmts[0];
    if (fmt == AV_SAMPLE_FMT_NONE)
        fmt = AV_SAMPLE_FMT_S16;
    enc->sample_fmt = fmt;
    int rate = o.AudioSampleRate > 0 ? o.AudioSampleRate : 44100;
    if (codec && codec->supported_samplerates) {
        // Picks the closest rate from the zero-terminated list, and ties keep the earlier entry.
        // For example, 22050 against {44100, 48000, 32000} gives 32000.
        int best = codec->supported_samplerates[0];
        for (const int* p = codec->supported_samplerates; *p; ++p)
            if (std::abs(*p - rate) < std::abs(best - rate))
                best = *p;
        if (best != rate)
            LogFmt(llWarning, "Requested sampling rate unsupported using closest supported (%d)",
                   best);
        rate = best;
    }
    enc->sample_rate = rate;
    // The time base is one sample, for example 1/44100.
    enc->time_base = AVRational{1, rate};
    // kQScaleNone marks an unset audio quality, so only a set value enables fixed quality.
    if (o.AudioQScale != TOptionState::kQScaleNone) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = static_cast<int>(FF_QP2LAMBDA * o.AudioQScale);
    }
    if (globalHeader)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ost.MaxFrames = o.MaxAudioFrames;
    ost.BsfNames = o.BitstreamFilters.Audio;
    ost.Stream->time_base = enc->time_base;
    // The options of one audio stream are used up.
    o.AudioCodecName.clear();
    o.AudioStreamCopy = false;
    o.AudioCodecTag = 0;
    o.BitstreamFilters.Audio.clear();
}

void TTranscoderCore::SetUpSubtitleStream(TOutputStream& ost, bool globalHeader) {
    TOptionState& o = Options;
    AVCodecContext* enc = ost.Encoder.get();
    // Subtitles use a millisecond time base.
    enc->time_base = AVRational{1, 1000};
    if (globalHeader)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ost.BsfNames = o.BitstreamFilters.Subtitle;
    // The options of one subtitle stream are used up.
    o.SubtitleCodecName.clear();
    o.SubtitleStreamCopy = false;
    o.SubtitleCodecTag = 0;
    o.BitstreamFilters.Subtitle.clear();
}

} // namespace vantiq::engine
