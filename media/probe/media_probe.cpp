/*
 * Opens a media container through the FFmpeg libraries, or adopts a format context opened
 * elsewhere, and answers questions about it: container and per-stream facts, stream counts, and a
 * multi-line text report. LoadFile and AttachContext both call CloseFile first. CloseFile runs the
 * BeforeClose hook and then Refresh, so the cached size, counts and first-stream indexes are
 * rebuilt on every open or close and are -1 while nothing is loaded. Each query checks the context
 * first and reports problems through Fail, which keeps the last message and may also log it. Steps
 * that open or free codec state take the process-wide library lock through LockLibrary, and
 * TMediaProbe extends Refresh and BeforeClose to keep its decoder and default stream in step with
 * the container.
 */
#include "media/probe/media_probe.h"

#include "engine/av/error_text.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/library_loader.h"
#include "engine/av/library_lock.h"
#include "engine/av/main_thread.h"
#include "engine/av/stream_shape.h"
#include "platform/text.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace vantiq::media {

using engine::Format;
using engine::llError;
using engine::llWarning;

namespace {

// Message for any query made while no context is held; it is logged as a warning, not an error.
constexpr const char* kNotLoaded = "file not loaded.";
// Each report line, metadata lines included, ends with CR LF.
constexpr const char* kLineEnd = "\r\n";
// Target time base for ToMicroseconds: one tick per microsecond.
constexpr AVRational kMicroseconds{1, 1000000};

// Narrows 64-bit library values such as bit rates to the int32 record fields, saturating instead
// of wrapping: 5000000000 gives INT32_MAX.
std::int32_t ClampToInt32(std::int64_t value) {
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// A time base whose denominator is 0 gets the numerator as denominator, or 1 when that is 0.
AVRational RepairedTimeBase(AVRational tb) {
    // Examples: 1/0 becomes 1/1 and 0/0 becomes 0/1, so the rescale below never gets a zero
    // denominator.
    if (tb.den == 0)
        tb.den = tb.num != 0 ? tb.num : 1;
    return tb;
}

// A stream time in microseconds; -1 for the library's no-value time.
std::int64_t ToMicroseconds(std::int64_t value, AVRational timeBase) {
    if (value == AV_NOPTS_VALUE)
        return -1;
    // Example: 180000 ticks in a 1/90000 time base give 2000000 microseconds.
    return ff::av_rescale_q(value, RepairedTimeBase(timeBase), kMicroseconds);
}

// "%d.%.6d" of seconds and microseconds; a negative time keeps its sign in front.
std::string SecondsText(std::int64_t microseconds) {
    const char* sign = microseconds < 0 ? "-" : "";
    // The sign is split off so the fraction is formatted from a positive value: -1500000 gives
    // "-1.500000". Otherwise the remainder would carry a minus sign of its own.
    std::int64_t magnitude = microseconds < 0 ? -microseconds : microseconds;
    return Format("%s%lld.%.6d", sign, static_cast<long long>(magnitude / 1000000),
                  static_cast<int>(magnitude % 1000000));
}

std::string DictValue(const AVDictionary* dict, const char* key) {
    if (!dict)
        return std::string();
    // Flags 0 ask for an exact key without matching case. A missing key and an entry without a
    // value both give an empty string.
    const AVDictionaryEntry* e = ff::av_dict_get(dict, key, nullptr, 0);
    return e && e->value ? std::string(e->value) : std::string();
}

// The leading integer of a metadata value ("2010-05-01" gives 2010, "3/12" gives 3); 0 when
// there is none.
std::int32_t LeadingInteger(const std::string& text) {
    // Text that starts with a sign or a space counts as having no number, so strtoll only sees
    // text that begins with a digit; huge values are clamped.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return 0;
    return ClampToInt32(std::strtoll(text.c_str(), nullptr, 10));
}

// ID3 frame names shown under their common names in metadata blocks.
const char* CommonTagName(const char* key) {
    static const struct {
        const char* tag;
        const char* name;
    } kTags[] = {
        {"TALB", "album"},     {"TAL", "album"},      {"TCOM", "composer"},  {"TCON", "genre"},
        {"TCO", "genre"},      {"TCOP", "copyright"}, {"TDRL", "date"},      {"TENC", "encoder"},
        {"TEN", "encoder"},    {"TIT2", "title"},     {"TT2", "title"},      {"TLAN", "language"},
        {"TPE1", "artist"},    {"TP1", "artist"},     {"TPOS", "disc"},      {"TPUB", "publisher"},
        {"TRCK", "track"},     {"TRK", "track"},      {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
        {"TSOT", "titlesort"}, {"TYER", "year"}};
    // Linear search over the 22 entries; a key not in the table is shown unchanged.
    for (const auto& t : kTags)
        if (std::strcmp(key, t.tag) == 0)
            return t.name;
    return key;
}

// One rate of a stream line: ", 25 fps", ", 29.97 fps", ", 90k tbn".
std::string RateText(AVRational rate, const char* unit) {
    double v = av_q2d(rate);
    // The rate is rounded to hundredths and then tested. 29.97 gives 2997, not a multiple of 100,
    // so it keeps two decimals. 25 gives 2500, so it prints as "25". 90000 gives 9000000, a
    // multiple of 100000, so it prints as "90k".
    long long r = llround(v * 100);
    if (r % 100 != 0)
        return Format(", %3.2f %s", v, unit);
    if (r % 100000 != 0)
        return Format(", %1.0f %s", v, unit);
    return Format(", %1.0fk %s", v / 1000, unit);
}

// Creation time ("creation_time", ISO 8601) in seconds since 1970; 0 when absent or unreadable.
std::int64_t CreationTime(const AVDictionary* metadata) {
    std::string text = DictValue(metadata, "creation_time");
    if (text.empty())
        return 0;
    std::int64_t us = 0;
    // With flag 0, av_parse_time reads the text as a date and yields microseconds since 1970,
    // which are cut to whole seconds below.
    if (ff::av_parse_time(&us, text.c_str(), 0) < 0)
        return 0;
    return us / 1000000;
}

// Local time by the standard time-zone bias (no daylight-saving correction).
std::string LocalTimeText(std::int64_t utcSeconds) {
    // tzset loads the global timezone offset (seconds west of UTC) before it is subtracted.
    // gmtime_r of the shifted value then yields local wall-clock fields.
    tzset();
    time_t local = static_cast<time_t>(utcSeconds - timezone);
    struct tm parts {};
    if (!gmtime_r(&local, &parts))
        return std::string();
    char text[64];
    // The 64-byte buffer easily holds the 19-character result of this format.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Takes the process-wide library lock. On the main thread the wait keeps serving hand-overs:
// a worker may hold the lock while it waits for the main thread (its log lines go there).
std::unique_lock<std::mutex> LockLibrary() {
    // The lock is deferred so the main-thread path can take it with try_lock inside the serving
    // wait.
    std::unique_lock<std::mutex> lock(engine::LibraryLock(), std::defer_lock);
    engine::IMainThreadDispatcher* d = engine::MainThreadDispatcher();
    if (!d || !d->IsMainThread()) {
        lock.lock();
        return lock;
    }
    // The loop repeats the one-second wait until it reports success. owns_lock short-circuits, so
    // a lock already won by try_lock is never locked twice.
    while (!engine::WaitServingMainThread([&] { return lock.owns_lock() || lock.try_lock(); },
                                          std::chrono::seconds(1)))
        ;
    return lock;
}

} // namespace

// Falls back step by step. A known encoder or decoder gives "name(long name)", or just the name
// when the long name is blank. MPEG-2 TS then gets a fixed name, then the codec descriptor's name
// is tried, and last the raw codec tag. A null parameter set gives an empty string.
std::string CodecNameText(const AVCodecParameters* codec, bool encoder) {
    if (!codec)
        return std::string();
    const AVCodec* c = encoder ? ff::avcodec_find_encoder(codec->codec_id)
                               : ff::avcodec_find_decoder(codec->codec_id);
    if (c) {
        std::string longName = platform::TrimWhiteSpace(c->long_name ? c->long_name : "");
        if (longName.empty())
            return c->name;
        return Format("%s(%s)", c->name, longName.c_str());
    }
    if (codec->codec_id == AV_CODEC_ID_MPEG2TS)
        return "mpeg2ts";
    // The codec's own name as the library knows it, without a decoder.
    if (const AVCodecDescriptor* d = ff::avcodec_descriptor_get(codec->codec_id)) {
        std::string name = platform::TrimWhiteSpace(d->name ? d->name : "");
        if (!name.empty())
            return name;
    }
    unsigned tag = codec->codec_tag;
    // The tag's bytes are taken low byte first, the order in which its four characters read.
    unsigned char b[4] = {static_cast<unsigned char>(tag & 0xFF),
                          static_cast<unsigned char>((tag >> 8) & 0xFF),
                          static_cast<unsigned char>((tag >> 16) & 0xFF),
                          static_cast<unsigned char>((tag >> 24) & 0xFF)};
    bool printable = true;
    for (unsigned char ch : b)
        printable = printable && ch >= 32 && ch <= 126;
    // Only when all four bytes are printable ASCII are they shown as characters, followed by the
    // tag in hex; otherwise the hex value alone is shown.
    if (printable)
        return Format("%c%c%c%c / 0x%04X", b[0], b[1], b[2], b[3], tag);
    return Format("0x%04x", tag);
}

// Binary units with strict thresholds: exactly 1024 bytes prints "1024 Byte", and 1536 prints
// "1.50 KB".
std::string FileSizeText(std::int64_t bytes) {
    if (bytes > 1073741824LL)
        return Format("%.2f GB", static_cast<double>(bytes) / 1073741824.0);
    if (bytes > 1048576)
        return Format("%.2f MB", static_cast<double>(bytes) / 1048576.0);
    if (bytes > 1024)
        return Format("%.2f KB", static_cast<double>(bytes) / 1024.0);
    return Format("%d Byte", static_cast<int>(bytes));
}

// ---------------------------------------------------------------------------------------------

TCustomMediaProbe::TCustomMediaProbe() = default;

TCustomMediaProbe::~TCustomMediaProbe() {
    // During destruction the virtual BeforeClose reached through CloseFile resolves to this
    // class's version, so derived classes release their own state in their own destructors.
    CloseFile();
}

void TCustomMediaProbe::Fail(bool log, engine::TLogLevel level, const std::string& message) {
    // The message is stored even when it is not logged, so callers can always read the last
    // failure.
    m_lastError = message;
    if (log)
        engine::TEngineLogger::Instance().Log(this, level, message);
}

namespace {

// Throws on the first missing library, in the listed order, instead of returning a failure. This
// keeps LoadFile and AttachContext from calling into a library that is not loaded.
void CheckLibraries() {
    static const struct {
        int index;
        const char* message;
    } kRequired[] = {{engine::libAvcodec, "LibAVCodec not loaded."},
                     {engine::libAvformat, "LibAVFormat not loaded."},
                     {engine::libAvutil, "LibAVUtil not loaded."},
                     {engine::libSwscale, "LibSwScale not loaded."}};
    auto& loader = engine::TLibraryLoader::Instance();
    for (const auto& r : kRequired)
        if (!loader.IsLoaded(r.index))
            throw engine::FFmpegException(r.message);
}

} // namespace

// Returns false on every failure, with m_lastError set and the probe left closed; a missing
// library throws instead. A non-empty formatName forces a demuxer by its short name, while an
// empty one lets the library detect the format.
bool TCustomMediaProbe::LoadFile(const std::string& fileName, const std::string& formatName) {
    CheckLibraries();
    // The previous file is released before opening, so a failed load also leaves nothing loaded.
    CloseFile();

    const AVInputFormat* format = nullptr;
    if (!formatName.empty()) {
        format = ff::av_find_input_format(formatName.c_str());
        if (!format) {
            // Not logged, unlike the open failures below: the caller gets only the return value
            // and the stored message.
            Fail(false, llError, Format("Unknown input format: %s", formatName.c_str()));
            return false;
        }
    }

    AVFormatContext* context = ff::avformat_alloc_context();
    if (!context) {
        Fail(true, llError, fileName + ": " + engine::OpenErrorText(AVERROR(ENOMEM)));
        return false;
    }
    context->flags |= AVFMT_FLAG_NONBLOCK;
    std::unique_ptr<engine::TWideIO> io;
    // io receives the I/O object made for the wide file name; m_wideIO keeps it only if the open
    // succeeds.
    int r = engine::OpenInputUrl(context, engine::UrlForWideName(fileName), format, nullptr, io);
    if (r < 0) {
        // The library (or OpenInputUrl) has freed the context.
        Fail(true, llError, fileName + ": " + engine::OpenErrorText(r));
        CloseFile();
        return false;
    }
    // Ownership passes to the probe only after a successful open; from here on CloseFile frees
    // both.
    m_wideIO = std::move(io);
    m_ownedContext.reset(context);
    m_context = context;
    m_fileName = engine::WideNameFromUrl(fileName);

    {
        // Reading stream information opens and closes decoders.
        auto guard = LockLibrary();
        // A negative result means no stream parameters could be read, and the file is closed
        // again.
        r = ff::avformat_find_stream_info(context, nullptr);
    }
    if (r < 0) {
        Fail(false, llError, Format("%s: could not find codec parameters", fileName.c_str()));
        CloseFile();
        return false;
    }
    // Counts are rebuilt only after the stream-info pass, so they include any streams that pass
    // added.
    Refresh();
    // Set last because CloseFile clears it; it therefore holds a value only while a file is
    // loaded.
    m_forcedFormat = formatName;
    return true;
}

// Adopts a context without taking ownership: m_ownedContext stays empty, so CloseFile later drops
// the pointer but does not free it. No stream-info pass is run, and a null context just leaves the
// probe closed.
void TCustomMediaProbe::AttachContext(AVFormatContext* context) {
    CheckLibraries();
    CloseFile();
    m_context = context;
    if (context)
        m_fileName = engine::WideNameFromUrl(context->url ? context->url : "");
    Refresh();
}

void TCustomMediaProbe::CloseFile() {
    // Runs while the context is still set, so hooks such as TMediaProbe's can release decoder
    // state tied to it.
    BeforeClose();
    m_forcedFormat.clear();
    m_context = nullptr;
    // The owned context is freed before the I/O object it was opened with.
    m_ownedContext.reset();
    m_wideIO.reset();
    m_fileName.clear();
    // With no context, Refresh puts every count and index back to -1.
    Refresh();
}

void TCustomMediaProbe::Refresh() {
    // -1 means "not loaded" for every cached value below.
    m_fileSize = -1;
    m_streamCount = m_programCount = -1;
    m_audioStreamCount = m_videoStreamCount = m_subtitleStreamCount = -1;
    m_firstAudioStream = m_firstVideoStream = m_firstSubtitleStream = -1;
    if (!m_context)
        return;

    // The container's size: what its I/O reports, 0 when it cannot tell.
    std::int64_t size = m_context->pb ? ff::avio_size(m_context->pb) : 0;
    if (size < 0)
        size = 0;
    struct stat st {};
    // The I/O size is used first. Failing that, a regular file on disk gives its stat size, and
    // anything else (a failed stat or a non-regular file) keeps 0.
    if (size > 0)
        m_fileSize = size;
    else if (!m_fileName.empty() && ::stat(m_fileName.c_str(), &st) == 0)
        m_fileSize = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : size;
    else
        m_fileSize = size;

    m_streamCount = static_cast<int>(m_context->nb_streams);
    m_programCount = static_cast<int>(m_context->nb_programs);
    // Counts start at 0 only once a context exists, which separates "no streams of this kind" from
    // "not loaded".
    m_audioStreamCount = m_videoStreamCount = m_subtitleStreamCount = 0;
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        int index = static_cast<int>(i);
        // Data, attachment and other stream types are counted only in m_streamCount.
        switch (m_context->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            ++m_videoStreamCount;
            if (m_firstVideoStream < 0)
                m_firstVideoStream = index;
            break;
        case AVMEDIA_TYPE_AUDIO:
            ++m_audioStreamCount;
            if (m_firstAudioStream < 0)
                m_firstAudioStream = index;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ++m_subtitleStreamCount;
            if (m_firstSubtitleStream < 0)
                m_firstSubtitleStream = index;
            break;
        default:
            break;
        }
    }
}

void TCustomMediaProbe::GetFileStreamInfo(TFileStreamInfo& info) {
    // The record is reset first, so on failure the caller sees defaults, not stale values.
    info = TFileStreamInfo();
    if (!m_context) {
        Fail(true, llWarning, kNotLoaded);
        return;
    }
    const AVFormatContext* c = m_context;
    // Container times stay in the library's AV_TIME_BASE units (microseconds), with -1 for
    // unknown.
    info.StartTime = c->start_time == AV_NOPTS_VALUE ? -1 : c->start_time;
    info.Duration = c->duration == AV_NOPTS_VALUE ? -1 : c->duration;
    info.BitRate = ClampToInt32(c->bit_rate);
    info.Timestamp = CreationTime(c->metadata);
    std::string year = DictValue(c->metadata, "year");
    // Year falls back to "date" when "year" is empty: "2010-05-01" gives 2010.
    info.Year = LeadingInteger(year.empty() ? DictValue(c->metadata, "date") : year);
    info.Track = LeadingInteger(DictValue(c->metadata, "track"));
    info.Title = DictValue(c->metadata, "title");
    info.Author = DictValue(c->metadata, "author");
    info.Copyright = DictValue(c->metadata, "copyright");
    info.Comment = DictValue(c->metadata, "comment");
    info.Album = DictValue(c->metadata, "album");
    info.Genre = DictValue(c->metadata, "genre");
}

// A negative index is replaced, through the reference, by the first stream of the wanted type; any
// other index is range-checked. Every type other than audio is treated as video for the default
// pick and the messages.
bool TCustomMediaProbe::ResolveStream(int& index, int wantedType) {
    bool audio = wantedType == AVMEDIA_TYPE_AUDIO;
    if (!m_context) {
        Fail(true, llWarning, kNotLoaded);
        return false;
    }
    if (index < 0) {
        index = audio ? m_firstAudioStream : m_firstVideoStream;
        if (index < 0) {
            Fail(true, llError, audio ? "no audio stream." : "no video stream.");
            return false;
        }
    } else if (index >= m_streamCount) {
        // Negative indexes were handled above, so only the upper bound is checked here.
        Fail(true, llError, Format("stream index #%d is invalid.", index));
        return false;
    }
    // Both a default pick and an explicit index must point at a stream of the wanted type.
    if (m_context->streams[index]->codecpar->codec_type != wantedType) {
        Fail(true, llError,
             Format(audio ? "stream #%d is not audio stream." : "stream #%d is not video stream.",
                    index));
        return false;
    }
    return true;
}

namespace {

// The fields audio and video records share.
template <typename Info> void FillCommon(AVStream* st, Info& info) {
    info.Language = DictValue(st->metadata, "language");
    info.CodecName = CodecNameText(st->codecpar);
    st->time_base = RepairedTimeBase(st->time_base); // repaired in place
    info.StreamStartTime = st->start_time;
    // StreamStartTime and StreamDuration keep raw ticks of the repaired time base, while StartTime
    // and Duration are microseconds, -1 when unknown.
    info.StartTime = ToMicroseconds(st->start_time, st->time_base);
    info.StreamDuration = st->duration;
    info.Duration = ToMicroseconds(st->duration, st->time_base);
    info.BitRate = ClampToInt32(st->codecpar->bit_rate);
}

} // namespace

void TCustomMediaProbe::GetAudioStreamInfo(int index, TAudioStreamInfo& info) {
    info = TAudioStreamInfo();
    // On failure the record stays at its defaults and the reason is in m_lastError.
    if (!ResolveStream(index, AVMEDIA_TYPE_AUDIO))
        return;
    AVStream* st = m_context->streams[index];
    FillCommon(st, info);
    info.Channels = st->codecpar->ch_layout.nb_channels;
    info.SampleRate = st->codecpar->sample_rate;
    // SampleFormat is the raw sample-format value from the codec parameters.
    info.SampleFormat = st->codecpar->format;
}

void TCustomMediaProbe::GetVideoStreamInfo(int index, TVideoStreamInfo& info) {
    info = TVideoStreamInfo();
    if (!ResolveStream(index, AVMEDIA_TYPE_VIDEO))
        return;
    AVStream* st = m_context->streams[index];
    FillCommon(st, info);
    const AVCodecParameters* p = st->codecpar;
    // AspectRatio below is the display aspect, SAR times width over height: SAR 1/1 at 1920x1080
    // and SAR 4/3 at 1440x1080 both give about 1.7778.
    info.Height = p->height;
    info.Width = p->width;
    // A zero height would divide by zero: no aspect can be told then.
    if (p->sample_aspect_ratio.num == 0 || p->sample_aspect_ratio.den == 0 || p->height == 0)
        info.AspectRatio = 0.0f;
    else
        info.AspectRatio =
            static_cast<float>(av_q2d(p->sample_aspect_ratio) * p->width / p->height);
    info.PixelFormat = p->format;
    info.FrameRateNum = st->r_frame_rate.num;
    info.FrameRateDen = st->r_frame_rate.den;
    // These sample aspect fields come from engine::StreamSampleAspect, separately from the
    // codec-parameter SAR used for AspectRatio.
    const AVRational sar = engine::StreamSampleAspect(st);
    info.SampleAspectNum = sar.num;
    info.SampleAspectDen = sar.den;
    info.Rotation = engine::StreamRotation(st);
    info.AttachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

// Unlike ResolveStream, this treats a negative index as an error, not a request for a default
// stream.
bool TCustomMediaProbe::IsAudioStream(int index) {
    if (!m_context) {
        Fail(true, llWarning, kNotLoaded);
        return false;
    }
    if (index < 0 || index >= m_streamCount) {
        Fail(true, llError, Format("stream index #%d is invalid.", index));
        return false;
    }
    return m_context->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

bool TCustomMediaProbe::IsVideoStream(int index) {
    if (!m_context) {
        Fail(true, llWarning, kNotLoaded);
        return false;
    }
    if (index < 0 || index >= m_streamCount) {
        Fail(true, llError, Format("stream index #%d is invalid.", index));
        return false;
    }
    return m_context->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

// Returns the name as converted by WideNameFromUrl, not the string given to LoadFile.
std::string TCustomMediaProbe::GetFileName() {
    if (!m_context) {
        Fail(true, llWarning, kNotLoaded);
        return std::string();
    }
    return m_fileName;
}

std::string TCustomMediaProbe::GetFormatName() {
    if (!m_context) {
        Fail(true, llWarning, kNotLoaded);
        return std::string();
    }
    return m_context->iformat && m_context->iformat->name ? m_context->iformat->name : "";
}

// ---------------------------------------------------------------------------------------------
// The text report

std::string TCustomMediaProbe::MetadataBlock(const AVDictionary* metadata,
                                             const std::string& prefix) const {
    if (!metadata)
        return std::string();
    // A dictionary that holds only "language" yields no block, because the language is printed on
    // the stream line and skipped below.
    if (ff::av_dict_count(metadata) == 1 &&
        ff::av_dict_get(metadata, "language", nullptr, AV_DICT_MATCH_CASE))
        return std::string();
    std::string out = prefix + "Metadata:" + kLineEnd;
    const AVDictionaryEntry* e = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // walks them in order.
    while ((e = ff::av_dict_get(metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
        if (std::strcmp(e->key, "language") == 0)
            continue;
        // Keys are padded to 16 columns after the prefix and two spaces, and ID3 frame names are
        // shown under their common names.
        out += Format("%s  %-16s: %s", prefix.c_str(), CommonTagName(e->key),
                      e->value ? e->value : "");
        out += kLineEnd;
    }
    return out;
}

// Builds one report line for a stream, followed by its metadata block. It needs a loaded context
// and a valid index; GetInfoText checks both before it calls this.
std::string TCustomMediaProbe::StreamLine(int index) const {
    const AVStream* st = m_context->streams[index];
    const AVCodecParameters* p = st->codecpar;
    std::string line = Format("Stream #%d", index);
    // The stream id is shown only for formats whose flags ask for ids to be shown.
    if (m_context->iformat && (m_context->iformat->flags & AVFMT_SHOW_IDS))
        line += Format("[0x%x]", static_cast<unsigned>(st->id));
    std::string language = DictValue(st->metadata, "language");
    if (!language.empty())
        line += "(" + language + ")";
    // The time base is reduced for display, so 2/50 prints as 1/25. A zero gcd (from 0/0) is
    // replaced by 1 so nothing is divided by zero.
    std::int64_t g = ff::av_gcd(st->time_base.num, st->time_base.den);
    if (g == 0)
        g = 1;
    line += Format(", %d/%d", static_cast<int>(st->time_base.num / g),
                   static_cast<int>(st->time_base.den / g));

    // The codec description comes from a codec context filled from the stream's parameters.
    ff::CodecContextPtr codec(ff::avcodec_alloc_context3(nullptr));
    AVRational codecTimeBase{0, 1};
    char description[256] = "";
    // If allocation or the parameter copy fails, the description stays empty and the codec time
    // base stays 0/1, which the tbc test below then skips.
    if (codec && ff::avcodec_parameters_to_context(codec.get(), p) >= 0) {
        ff::avcodec_string(description, sizeof description, codec.get(), 0);
        codecTimeBase = codec->time_base;
    }
    line += ": ";
    line += description;

    // PAR and DAR are added only when the stream-level SAR is set and differs from the codec's.
    // Example: 720x576 with SAR 16:15 reduces 11520:8640 to DAR 4:3.
    if (st->sample_aspect_ratio.num != 0 &&
        av_cmp_q(st->sample_aspect_ratio, p->sample_aspect_ratio) != 0) {
        int darNum = 0, darDen = 0;
        ff::av_reduce(
            &darNum, &darDen, static_cast<std::int64_t>(p->width) * st->sample_aspect_ratio.num,
            static_cast<std::int64_t>(p->height) * st->sample_aspect_ratio.den, 1024 * 1024);
        line = Format("%s, PAR %d:%d DAR %d:%d", line.c_str(), st->sample_aspect_ratio.num,
                      st->sample_aspect_ratio.den, darNum, darDen);
    }

    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
        auto nonZero = [](AVRational q) { return q.num != 0 && q.den != 0; };
        // tbn and tbc are the inverses of the stream and codec time bases, so 1/90000 gives 90000
        // and prints as "90k tbn".
        AVRational tbn{st->time_base.den, st->time_base.num};
        AVRational tbc{codecTimeBase.den, codecTimeBase.num};
        if (nonZero(st->avg_frame_rate))
            line += RateText(st->avg_frame_rate, "fps");
        if (nonZero(st->r_frame_rate))
            line += RateText(st->r_frame_rate, "tbr");
        if (nonZero(tbn))
            line += RateText(tbn, "tbn");
        if (nonZero(tbc))
            line += RateText(tbc, "tbc");
        if (const int turn = engine::StreamRotation(st))
            line += Format(", rotated %d degrees clockwise", turn);
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
            line += " (attached picture)";
    }

    // StartTime appears only when it is known, while Duration is always written.
    if (st->start_time != AV_NOPTS_VALUE)
        line += ", StartTime: " + SecondsText(ToMicroseconds(st->start_time, st->time_base));
    // An unknown duration becomes -1 here and prints as N/A.
    std::int64_t duration = ToMicroseconds(st->duration, st->time_base);
    line += ", Duration: ";
    line += duration >= 0 ? platform::DurationText(duration) : std::string("N/A");
    line += kLineEnd;
    line += MetadataBlock(st->metadata, "  ");
    return line;
}

// Report order: file facts, container metadata, each program with its streams, then every stream
// that no program listed.
std::string TCustomMediaProbe::GetInfoText() {
    if (!m_context) {
        Fail(true, llWarning, kNotLoaded);
        return std::string();
    }
    const AVFormatContext* c = m_context;
    std::string out;
    auto add = [&out](const std::string& line) {
        out += line;
        out += kLineEnd;
    };
    add("File Name: " + m_fileName);
    const AVInputFormat* f = c->iformat;
    add(Format("Format Name: %s", f && f->name ? f->name : ""));
    add(Format("Format Long Name: %s", f && f->long_name ? f->long_name : ""));
    add("File Size: " + FileSizeText(m_fileSize));
    // Negative container durations count as unknown, like the no-value marker.
    bool durationKnown = c->duration != AV_NOPTS_VALUE && c->duration >= 0;
    add(durationKnown ? "Duration: " + platform::DurationText(c->duration)
                      : std::string("Duration: N/A"));
    if (c->start_time != AV_NOPTS_VALUE && c->start_time >= 0)
        add("StartTime: " + SecondsText(c->start_time));
    // Whole kilobits, rounded down: 128000 b/s prints "128 kb/s".
    if (c->bit_rate >= 1)
        add(Format("Bit Rate: %d kb/s", static_cast<int>(c->bit_rate / 1000)));
    else
        add("Bit Rate: N/A");
    std::int64_t created = CreationTime(c->metadata);
    // Zero means absent or unreadable, so no line is written in that case.
    if (created > 0)
        add("Time Stamp: " + LocalTimeText(created));
    out += MetadataBlock(c->metadata, "");

    // Marks streams already printed under a program so the final loop lists only the rest.
    std::vector<bool> shown(c->nb_streams, false);
    for (unsigned i = 0; i < c->nb_programs; ++i) {
        const AVProgram* program = c->programs[i];
        // The 5.1 demuxers name these "service_provider" and "service_name".
        std::string provider = DictValue(program->metadata, "provider_name");
        if (provider.empty())
            provider = DictValue(program->metadata, "service_provider");
        std::string name = DictValue(program->metadata, "name");
        if (name.empty())
            name = DictValue(program->metadata, "service_name");
        add(Format("Program %d %s@%s", program->id, provider.empty() ? "N/A" : provider.c_str(),
                   name.empty() ? "N/A" : name.c_str()));
        out += MetadataBlock(program->metadata, "  ");
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
            unsigned s = program->stream_index[k];
            // Program stream indexes beyond the stream array are skipped rather than read.
            if (s >= c->nb_streams)
                continue;
            out += StreamLine(static_cast<int>(s));
            shown[s] = true;
        }
    }
    for (unsigned s = 0; s < c->nb_streams; ++s)
        if (!shown[s])
            out += StreamLine(static_cast<int>(s));
    return out;
}

// ---------------------------------------------------------------------------------------------
// TMediaProbe

TMediaProbe::~TMediaProbe() {
    // The base destructor's close no longer reaches this class: release here.
    ReleaseDecoderState();
}

// Replaces the decoder. The old one is freed under the library lock, while the new one is only
// moved in.
void TMediaProbe::SetDecoderContext(ff::CodecContextPtr decoder) {
    if (m_decoder) {
        auto guard = LockLibrary();
        m_decoder.reset();
    }
    m_decoder = std::move(decoder);
}

void TMediaProbe::ReleaseDecoderState() {
    if (m_decoder) {
        auto guard = LockLibrary();
        m_decoder.reset(); // closes and frees the decoder
    }
    // Picture conversion and decode position go back to their default state, so a later file
    // starts from scratch.
    m_picture = TPictureConversion();
    m_position = TDecodePosition();
}

void TMediaProbe::BeforeClose() {
    // Called from CloseFile before the context is dropped, so the decoder is freed before its
    // container.
    ReleaseDecoderState();
}

void TMediaProbe::Refresh() {
    TCustomMediaProbe::Refresh();
    // Video is preferred, files with only audio use their first audio stream, and -1 means neither
    // kind exists.
    m_defaultStream = FirstVideoStream() >= 0 ? FirstVideoStream() : FirstAudioStream();
    m_defaultStartTime = 0;
    const AVFormatContext* c = FormatContext();
    if (!c)
        return;
    if (m_defaultStream >= 0) {
        // This start is in the chosen stream's time base. Without a default stream the container
        // start, in microseconds, is used, and an unknown start gives 0.
        std::int64_t start = c->streams[m_defaultStream]->start_time;
        m_defaultStartTime = start == AV_NOPTS_VALUE ? 0 : start;
    } else if (c->start_time != AV_NOPTS_VALUE) {
        m_defaultStartTime = c->start_time;
    }
}

} // namespace vantiq::media
