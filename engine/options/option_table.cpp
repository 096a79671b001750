/*
 * Maps option names to handlers that parse a text value and write it into the option state, or act
 * on the job. SetOption scans kTable in order and calls the first entry whose name matches
 * exactly. A name not in the table goes to the generic option layer, which throws only on a value
 * it rejects. Handlers raise EConvertError for malformed numbers and FFmpegException for rejected
 * values. OptionTakesValue and OptionTableNames read the same table to report whether an entry
 * takes a value and to list the names.
 */
#include "engine/options/option_table.h"

#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_api.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/options/generic_options.h"
#include "engine/options/presets.h"
#include "engine/options/targets.h"
#include "platform/text.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace vantiq::engine {

// --- helpers --------------------------------------------------------------------------------

using platform::TrimBlanks;

namespace {

[[noreturn]] void ThrowNotInteger(const std::string& text) {
    throw EConvertError("'" + text + "' is not a valid integer value");
}

// Trims blanks, allows one leading "+", and requires from_chars to consume all the rest in base
// 10; out-of-range values fail too. For example, " +42 " gives 42, while "42k", "" and
// "99999999999" for int32 throw EConvertError quoting the untrimmed text.
template <typename T> T ParseInteger(const std::string& text) {
    const std::string trimmed = TrimBlanks(text);
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    if (begin != end && *begin == '+')
        ++begin;
    T value{};
    const auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    if (begin == end || ec != std::errc() || ptr != end)
        ThrowNotInteger(text);
    return value;
}

} // namespace

std::int32_t StrToInt(const std::string& text) {
    return ParseInteger<std::int32_t>(text);
}

std::int64_t StrToInt64(const std::string& text) {
    return ParseInteger<std::int64_t>(text);
}

// Follows the same rules as ParseInteger for a double in fixed or exponent form; "inf" and "nan"
// parse but fail the finiteness test, so "1e3" gives 1000 and "inf" throws.
double StrToFloat(const std::string& text) {
    const std::string trimmed = TrimBlanks(text);
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (begin == end || ec != std::errc() || ptr != end || !std::isfinite(value))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return value;
}

namespace {

// strtol-like: an optional sign and decimal digits from pos (0 when there are none), clamped
// to the int range; pos ends after the digits.
int LeadingInt(const std::string& text, std::size_t& pos) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Accumulation stops once the value passes INT_MAX, so the long long never overflows and
        // the clamp below applies: "-3000000000" gives INT_MIN. With no digits the result is 0,
        // and pos stays after any sign.
        if (value <= INT_MAX)
            value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Skips one separator character, if any.
void SkipSeparator(const std::string& text, std::size_t& pos) {
    // Any character counts as the separator, so "0:1" and "0.1" both parse as 0 then 1.
    if (pos < text.size())
        ++pos;
}

// Holds the arguments of one handler call; the references point at SetOption's parameters and live
// only for that call.
struct TCall {
    TOptionState& State;
    IOptionTarget& Job;
    const std::string& Name;
    const std::string& Value;

    void Log(TLogLevel level, const std::string& text) const {
        TEngineLogger::Instance().Log(State.LogSender, level, text);
    }
    // Any value except exactly "0" turns a flag on, including an empty one.
    bool Flag() const { return Value != "0"; }
};

using THandler = void (*)(const TCall&);

// --- handlers, one per group of the table ----------------------------------------------------

void DoNothing(const TCall& c) {
    // The option is accepted and logged; its value, if any, is ignored.
    c.Log(llInfo, "Do nothing: option - " + c.Name);
}

void NotImplemented(const TCall& c) {
    // For "threads" this always raises FFmpegException, so the option cannot be given at all.
    throw FFmpegException("TODO: option - " + c.Name);
}

void TimeLimit(const TCall& c) {
    c.Log(llWarning, "Warning: -timelimit not implemented on Windows");
}

// Every pad option throws, pointing the caller to the pad filter instead.
void Padding(const TCall&) {
    throw FFmpegException("Please use vfilters=pad");
}

void LogLevel(const TCall& c) {
    // The trimmed value must be a level name the logger knows; otherwise the call throws.
    if (!TEngineLogger::Instance().SetLogLevelName(TrimBlanks(c.Value)))
        throw FFmpegException(Format("Invalid loglevel \"%s\"", c.Value.c_str()));
}

void FileFormat(const TCall& c) {
    // "pgmyuv" becomes "image2" with the pgmyuv flag; any other value clears the flag, so a later
    // format does not inherit it.
    if (c.Value == "pgmyuv") {
        c.State.FileFormat = "image2";
        c.State.ImagePgmyuv = true;
        c.Log(llInfo, "pgmyuv format is deprecated, use image2");
    } else {
        c.State.FileFormat = c.Value;
        c.State.ImagePgmyuv = false;
    }
}

void Map(const TCall& c) {
    TStreamMap map;
    std::size_t pos = 0;
    map.FileIndex = LeadingInt(c.Value, pos);
    SkipSeparator(c.Value, pos);
    map.StreamIndex = LeadingInt(c.Value, pos);
    // Text left after the stream index means a sync pair follows. "0:1" syncs to itself (0,1),
    // while "0:1:1:0" gives sync file 1, stream 0.
    if (pos < c.Value.size()) {
        SkipSeparator(c.Value, pos);
        map.SyncFileIndex = LeadingInt(c.Value, pos);
        SkipSeparator(c.Value, pos);
        map.SyncStreamIndex = LeadingInt(c.Value, pos);
    } else {
        map.SyncFileIndex = map.FileIndex;
        map.SyncStreamIndex = map.StreamIndex;
    }
    c.State.StreamMaps.push_back(map);
}

// "1:0" copies the tags of input file 1 into output file 0; a missing number reads as 0.
void MapMetaData(const TCall& c) {
    TMetaDataMap map;
    std::size_t pos = 0;
    map.OutFile = LeadingInt(c.Value, pos);
    SkipSeparator(c.Value, pos);
    map.InFile = LeadingInt(c.Value, pos);
    c.State.MetaDataMaps.push_back(map);
}

void TimeValue(const TCall& c) {
    // Every name except "timestamp" is parsed as a duration, so "ss=1:30" gives 90000000
    // microseconds; "timestamp" is parsed as a date.
    const bool isDuration = c.Name != "timestamp";
    std::int64_t us = 0;
    if (ff::av_parse_time(&us, c.Value.c_str(), isDuration ? 1 : 0) < 0)
        throw FFmpegException(Format("Invalid %s speci"
                                     "fication for %s: %s",
                                     isDuration ? "duration" : "date", c.Name.c_str(),
                                     c.Value.c_str()));
    // The final branch is "timestamp", which is stored in whole seconds after dividing the
    // microseconds.
    if (c.Name == "t")
        c.State.RecordingTime = us;
    else if (c.Name == "ss")
        c.State.StartTime = us;
    else if (c.Name == "itsoffset")
        c.State.InputTsOffset = us;
    else
        c.State.RecordingTimestamp = us / 1000000;
}

// "1:1.5" sets the scale of stream 1 to 1.5. The scale is parsed before the index is checked, so a
// bad number throws EConvertError first.
void TsScale(const TCall& c) {
    std::size_t pos = 0;
    const int stream = LeadingInt(c.Value, pos);
    SkipSeparator(c.Value, pos);
    const double scale = StrToFloat(c.Value.substr(pos));
    // A negative index would address memory before the table just as a large one after it.
    if (stream < 0 || stream >= kMaxStreams)
        throw FFmpegException(Format("stream index over MAX_STREAMS(%d)", kMaxStreams));
    c.State.InputTsScale[stream] = scale;
}

// Bytes as a plain integer; no unit suffix is accepted, so "10M" throws EConvertError.
void FileSizeLimit(const TCall& c) {
    c.State.LimitFileSize = StrToInt64(c.Value);
}

// Splits at the first "=", so "title=a=b" stores key "title" with value "a=b". A repeated key
// replaces its value in place, keeping the order in which keys were first seen.
void Metadata(const TCall& c) {
    const std::size_t eq = c.Value.find('=');
    if (eq == std::string::npos)
        throw FFmpegException("Missing =");
    std::string key = c.Value.substr(0, eq);
    std::string value = c.Value.substr(eq + 1);
    for (auto& pair : c.State.Metadata) {
        if (pair.first == key) {
            pair.second = std::move(value);
            return;
        }
    }
    c.State.Metadata.emplace_back(std::move(key), std::move(value));
}

// Only "dframes" and "vframes" are checked by name; any other name routed here by the table, which
// is "aframes", sets the audio limit.
void MaxFrames(const TCall& c) {
    const std::int64_t value = StrToInt64(c.Value);
    if (c.Name == "dframes")
        c.State.MaxDataFrames = value;
    else if (c.Name == "vframes")
        c.State.MaxVideoFrames = value;
    else
        c.State.MaxAudioFrames = value;
}

// Maps a switch name to its bool member through a member-pointer table; a name it does not list
// gives null, and Switch then does nothing.
bool* SwitchField(TOptionState& s, const std::string& name) {
    static const std::pair<const char*, bool TOptionState::*> kFields[] = {
        {"dump", &TOptionState::DoPktDump},
        {"hex", &TOptionState::DoHexDump},
        {"re", &TOptionState::RateEmu},
        {"loop_input", &TOptionState::LoopInput},
        {"shortest", &TOptionState::Shortest},
        {"intra", &TOptionState::IntraOnly},
        {"vn", &TOptionState::VideoDisable},
        {"an", &TOptionState::AudioDisable},
        {"sn", &TOptionState::SubtitleDisable},
        {"sameq", &TOptionState::SameQuant},
        {"deinterlace", &TOptionState::DoDeinterlace},
        {"psnr", &TOptionState::DoPsnr},
        {"qphist", &TOptionState::QpHist},
        {"force_fps", &TOptionState::ForceFps},
        {"isync", &TOptionState::InputSync},
        {"copyts", &TOptionState::CopyTs},
        {"xerror", &TOptionState::ExitOnError},
    };
    for (const auto& [fieldName, field] : kFields)
        if (name == fieldName)
            return &(s.*field);
    return nullptr;
}

void Switch(const TCall& c) {
    // So "an=0" clears the audio switch, while "an" alone or with any other value sets it.
    bool* field = SwitchField(c.State, c.Name);
    if (!field)
        return;
    // "copyts" and "xerror" are switched on by their mere presence.
    *field = (c.Name == "copyts" || c.Name == "xerror") ? true : c.Flag();
}

// The value is parsed before the name lookup, so a malformed number throws EConvertError and no
// field changes; "vol=512" sets AudioVolume to 512.
void Integer(const TCall& c) {
    static const std::pair<const char*, int TOptionState::*> kFields[] = {
        {"loop_output", &TOptionState::LoopOutput},
        {"vsync", &TOptionState::VideoSyncMethod},
        {"async", &TOptionState::AudioSyncMethod},
        {"vglobal", &TOptionState::VideoGlobalHeader},
        {"programid", &TOptionState::ProgramId},
        {"copyinkf", &TOptionState::CopyInitialNonKeyframes},
        {"vdt", &TOptionState::VideoDiscard},
        {"top", &TOptionState::TopFieldFirst},
        {"dc", &TOptionState::IntraDcPrecision},
        {"vol", &TOptionState::AudioVolume},
        {"vc", &TOptionState::VideoChannel},
        {"me_threshold", &TOptionState::MeThreshold},
        {"v", &TOptionState::Verbose},
    };
    const int value = StrToInt(c.Value);
    for (const auto& [fieldName, field] : kFields)
        if (c.Name == fieldName)
            c.State.*field = value;
}

// Works like Integer but uses StrToFloat: "muxdelay=0.2" sets MuxMaxDelay to 0.2 seconds.
void Floating(const TCall& c) {
    static const std::pair<const char*, double TOptionState::*> kFields[] = {
        {"adrift_threshold", &TOptionState::AudioDriftThreshold},
        {"dts_delta_threshold", &TOptionState::DtsDeltaThreshold},
        {"aq", &TOptionState::AudioQScale},
        {"muxdelay", &TOptionState::MuxMaxDelay},
        {"muxpreload", &TOptionState::MuxPreload},
    };
    const double value = StrToFloat(c.Value);
    for (const auto& [fieldName, field] : kFields)
        if (c.Name == fieldName)
            c.State.*field = value;
}

// A leading "pal-", "ntsc-" or "film-" is split off as the norm: "pal-dvd" gives norm "pal" and
// type "dvd", while "dvd" keeps the whole value as the type with an empty norm. ApplyTarget also
// receives "ntsc" as its last argument.
void Target(const TCall& c) {
    static const char* const kNorms[] = {"pal", "ntsc", "film"};
    std::string norm;
    std::string type = c.Value;
    for (const char* n : kNorms) {
        const std::string prefix = std::string(n) + "-";
        if (c.Value.compare(0, prefix.size(), prefix) == 0) {
            norm = n;
            type = c.Value.substr(prefix.size());
            break;
        }
    }
    ApplyTarget(c.State, c.Job, type, norm, "ntsc");
}

[[noreturn]] void ThrowInvalidValue(const std::string& name, const std::string& value) {
    throw FFmpegException(
        Format("Invalid value \"%s\" for option \"%s\"", value.c_str(), name.c_str()));
}

// The value goes to the generic layer first, and only a rejection throws. Afterwards the "b" value
// held by the video and audio templates is read back, and any that is below 1000 triggers the
// warning: 64 warns, 64000 does not.
void Bitrate(const TCall& c) {
    if (SetGenericOptionEx(c.State, c.Name, c.Value) == TGenericResult::Rejected)
        ThrowInvalidValue(c.Name, c.Value);
    // The value is in bits per second; a small one was most likely meant as kbit/s.
    bool low = false;
    // "ab" skips the video template and "vb" skips the audio one; plain "b" checks both.
    for (AVMediaType kind : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        if ((kind == AVMEDIA_TYPE_VIDEO && c.Name == "ab") ||
            (kind == AVMEDIA_TYPE_AUDIO && c.Name == "vb"))
            continue;
        const std::string text = TemplateOptionValue(c.State, kind, "b");
        if (text.empty())
            continue;
        // Text that is not a plain integer is skipped without a warning.
        try {
            if (StrToInt64(text) < 1000)
                low = true;
        } catch (const std::exception&) {
        }
    }
    if (low)
        c.Log(llWarning, "WARNING: The bitrate parameter is set too low. It takes bits/s as "
                         "argument, not kbits/s");
}

// The library parser takes forms such as "25" or "30000/1001"; a zero or negative part is
// rejected, just like a parse failure.
void FrameRate(const TCall& c) {
    AVRational rate{0, 0};
    if (ff::av_parse_video_rate(&rate, c.Value.c_str()) < 0 || rate.num <= 0 || rate.den <= 0)
        throw FFmpegException("Incorrect frame rate");
    c.State.FrameRate = rate;
}

// "640x480" gives 640 by 480; the state is written only after both sides prove positive.
void FrameSize(const TCall& c) {
    int width = 0;
    int height = 0;
    if (ff::av_parse_video_size(&width, &height, c.Value.c_str()) < 0 || width <= 0 || height <= 0)
        throw FFmpegException("Incorrect frame size");
    c.State.FrameWidth = width;
    c.State.FrameHeight = height;
}

// "16:9" gives 16/9 (about 1.778) and "1.333" gives 1.333. A colon form whose first number does
// not end exactly at the colon, such as " 16:9" or "16.0:9", or whose second number is not
// positive, leaves the ratio at 0 and throws.
void Aspect(const TCall& c) {
    double ratio = 0;
    const std::size_t colon = c.Value.find(':');
    if (colon != std::string::npos) {
        std::size_t pos = 0;
        const int x = LeadingInt(c.Value, pos);
        if (pos == colon) {
            ++pos;
            const int y = LeadingInt(c.Value, pos);
            if (y > 0)
                ratio = static_cast<double>(x) / y;
        }
    } else {
        try {
            ratio = StrToFloat(c.Value);
        } catch (const EConvertError&) {
            ratio = 0;
        }
    }
    // Zero, and also a negative ratio, describes no picture.
    if (!(ratio > 0) || !std::isfinite(ratio))
        throw FFmpegException("Incorrect aspect ratio speci"
                              "fication.");
    c.State.FrameAspectRatio = ratio;
}

// "list" logs every pixel or sample format name at info level and changes nothing; otherwise an
// unknown name throws.
void PixelOrSampleFormat(const TCall& c) {
    const bool pixel = c.Name == "pix_fmt";
    if (c.Value == "list") {
        if (pixel) {
            for (const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_next(nullptr); d;
                 d = ff::av_pix_fmt_desc_next(d))
                c.Log(llInfo, d->name);
        } else {
            for (int f = 0; f < AV_SAMPLE_FMT_NB; ++f)
                if (const char* name = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(f)))
                    c.Log(llInfo, name);
        }
        return;
    }
    if (pixel) {
        const AVPixelFormat format = ff::av_get_pix_fmt(c.Value.c_str());
        if (format == AV_PIX_FMT_NONE)
            throw FFmpegException(Format("Unknown pixel format requested: %s", c.Value.c_str()));
        c.State.FramePixFmt = format;
    } else {
        const AVSampleFormat format = ff::av_get_sample_fmt(c.Value.c_str());
        if (format == AV_SAMPLE_FMT_NONE)
            throw FFmpegException(Format("Unknown sample format requested: %s", c.Value.c_str()));
        c.State.AudioSampleFmt = format;
    }
}

// Values of 0 or less are ignored. A crop is checked against the current FrameWidth or
// FrameHeight, which start at 0, so a size must be known first; each accepted crop then shrinks
// that size.
void Crop(const TCall& c) {
    const int value = StrToInt(c.Value);
    if (value <= 0)
        return;
    TOptionState& s = c.State;
    const bool vertical = c.Name == "croptop" || c.Name == "cropbottom";
    if (vertical ? value >= s.FrameHeight : value >= s.FrameWidth)
        throw FFmpegException(
            vertical ? "Vertical crop dimensions are outside the range of the original image.\n"
                       "Remember to crop first and scale second."
                     : "Horizontal crop dimensions are outside the range of the original "
                       "image.\nRemember to crop first and scale second.");
    struct TBand {
        const char* Name;
        int TOptionState::*Field;
        const char* Label;
    };
    static const TBand kBands[] = {
        {"croptop", &TOptionState::FrameTopBand, "CropTop"},
        {"cropbottom", &TOptionState::FrameBottomBand, "CropBottom"},
        {"cropleft", &TOptionState::FrameLeftBand, "CropLeft"},
        {"cropright", &TOptionState::FrameRightBand, "CropRight"},
    };
    const char* label = "";
    for (const TBand& band : kBands) {
        if (c.Name == band.Name) {
            s.*band.Field = value;
            label = band.Label;
        }
    }
    // Example: with height 480, "croptop=16" stores a top band of 16 and leaves height 464, so a
    // following "cropbottom" is checked against 464.
    if (vertical)
        s.FrameHeight -= value;
    else
        s.FrameWidth -= value;
    c.Log(llWarning, std::string(label) + " is deprecated in favor of the crop avfilter");
}

// "0" and "300" throw; "2.5" is accepted and stored as a float.
void QScale(const TCall& c) {
    const double value = StrToFloat(c.Value);
    if (!(value > 0.0 && value <= 255.0))
        throw FFmpegException("qscale must be > 0.0 and <= 255");
    c.State.VideoQScale = static_cast<float>(value);
}

void RcOverride(const TCall& c) {
    c.State.VideoRcOverride = c.Value;
}

// Only the first letter picks the kind: "v" is video, "a" is audio, and anything else is subtitle.
void Codec(const TCall& c) {
    const AVMediaType kind = c.Name[0] == 'v'   ? AVMEDIA_TYPE_VIDEO
                             : c.Name[0] == 'a' ? AVMEDIA_TYPE_AUDIO
                                                : AVMEDIA_TYPE_SUBTITLE;
    SetCodecOption(c.State, kind, c.Value);
}

// "passlogfile" stores its value as it is; "pass" accepts only 1 or 2.
void Pass(const TCall& c) {
    if (c.Name == "passlogfile") {
        c.State.PassLogFileName = c.Value;
        return;
    }
    const int pass = StrToInt(c.Value);
    if (pass != 1 && pass != 2)
        throw FFmpegException("pass number can be only 1 or 2");
    c.State.DoPass = pass;
}

// "vstats_file" names the file directly; "vstats" builds a name from the local time of day, placed
// in the folder of the running executable.
void Vstats(const TCall& c) {
    if (c.Name == "vstats_file") {
        c.State.VstatsFileName = c.Value;
        return;
    }
    std::error_code error;
    // The executable path comes from /proc/self/exe; if that link cannot be read, the current
    // directory is used instead. At 14:25:30, for example, the name is "vstats_142530.log".
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error);
    folder = error ? std::filesystem::current_path(error) : folder.parent_path();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    c.State.VstatsFileName =
        (folder / Format("vstats_%02d%02d%02d.log", local.tm_hour, local.tm_min, local.tm_sec))
            .string();
}

void Vhook(const TCall& c) {
    // Hook modules of the legacy interface cannot be loaded by this library generation.
    throw FFmpegException("Failed to add video hook function: " + c.Value);
}

void VideoFilters(const TCall& c) {
    c.State.VideoFilters = c.Value;
}

// Needs 64 coefficients separated by commas, each in 1..255, with spaces allowed before each one.
// The matrix is assigned only after all 64 pass, so a syntax error leaves the old matrix in place.
void Matrix(const TCall& c) {
    std::vector<std::uint16_t> matrix;
    std::size_t pos = 0;
    for (int i = 0; i < 64; ++i) {
        while (pos < c.Value.size() && c.Value[pos] == ' ')
            ++pos;
        const std::size_t start = pos;
        const int coeff = LeadingInt(c.Value, pos);
        // A coefficient outside 1..255 (also a missing one) would divide by zero or
        // overflow in the quantiser.
        const bool bad = pos == start || coeff < 1 || coeff > 255;
        const bool needComma = i < 63;
        // Every coefficient except the last must be followed directly by a comma; the last needs
        // none.
        if (bad || (needComma && (pos >= c.Value.size() || c.Value[pos] != ',')))
            throw FFmpegException(
                Format("Syntax error in matrix \"%s\" at coeff %d", c.Value.c_str(), i));
        matrix.push_back(static_cast<std::uint16_t>(coeff));
        if (needComma)
            ++pos;
    }
    if (c.Name == "intra_matrix")
        c.State.IntraMatrix = std::move(matrix);
    else
        c.State.InterMatrix = std::move(matrix);
}

// The value must be exactly four bytes, packed little-endian: "abcd" puts "a" in the low byte and
// "d" in the high byte.
void Tag(const TCall& c) {
    const char kind = c.Name[0];
    if (c.Value.size() != 4)
        throw FFmpegException(kind == 'v'   ? "video tag parameter must be 4 chars"
                              : kind == 'a' ? "audio tag parameter must be 4 chars"
                                            : "subtitle tag parameter must be 4 chars");
    const auto* b = reinterpret_cast<const unsigned char*>(c.Value.data());
    const std::uint32_t tag = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
    (kind == 'v'   ? c.State.VideoCodecTag
     : kind == 'a' ? c.State.AudioCodecTag
                   : c.State.SubtitleCodecTag) = tag;
}

// Acts on the job instead of the state: it asks the job to add a stream of the named kind.
void NewStream(const TCall& c) {
    c.Job.AddStream(c.Name == "newvideo"   ? AVMEDIA_TYPE_VIDEO
                    : c.Name == "newaudio" ? AVMEDIA_TYPE_AUDIO
                                           : AVMEDIA_TYPE_SUBTITLE);
}

// The first letter picks the stream kind, as in Codec; an empty value clears the language.
void Language(const TCall& c) {
    (c.Name[0] == 'v'   ? c.State.VideoLanguage
     : c.Name[0] == 'a' ? c.State.AudioLanguage
                        : c.State.SubtitleLanguage) = c.Value;
}

// "1:256" gives output stream 1 the id 256. The index must be 0..kMaxStreams-1 and the id
// non-negative, and a repeated index replaces its id.
void StreamId(const TCall& c) {
    const std::size_t colon = c.Value.find(':');
    const auto invalid = [&c] {
        return FFmpegException(
            Format("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"",
                   c.Value.c_str(), c.Name.c_str()));
    };
    if (colon == std::string::npos)
        throw invalid();
    // Either part that is not a plain integer throws EConvertError from StrToInt rather than the
    // syntax message.
    const int index = StrToInt(c.Value.substr(0, colon));
    const int id = StrToInt(c.Value.substr(colon + 1));
    if (index < 0 || index >= kMaxStreams || id < 0)
        throw invalid();
    for (auto& entry : c.State.StreamIds) {
        if (entry.first == index) {
            entry.second = id;
            return;
        }
    }
    c.State.StreamIds.emplace_back(index, id);
}

// Zero or negative values are ignored silently, so "ac=0" keeps the previous channel count.
void SampleRateOrChannels(const TCall& c) {
    const int value = StrToInt(c.Value);
    if (value <= 0)
        return;
    (c.Name == "ar" ? c.State.AudioSampleRate : c.State.AudioChannels) = value;
}

void TvStandard(const TCall& c) {
    c.State.TvStandard = c.Value;
}

// Only the name before the first "=" is checked against the library. The whole value, arguments
// included, is appended to its chain, so filters keep their order of arrival.
void BitstreamFilter(const TCall& c) {
    const std::string name = c.Value.substr(0, c.Value.find('='));
    if (name.empty() || !ff::av_bsf_get_by_name(name.c_str()))
        throw FFmpegException(Format("Unknown bitstream filter %s", name.c_str()));
    std::vector<std::string>& chain = c.Name[0] == 'a'   ? c.State.BitstreamFilters.Audio
                                      : c.Name[0] == 'v' ? c.State.BitstreamFilters.Video
                                                         : c.State.BitstreamFilters.Subtitle;
    chain.push_back(c.Value);
}

// All four preset names ("apre", "vpre", "spre", "fpre") go to ApplyPreset along with the option
// name.
void Preset(const TCall& c) {
    ApplyPreset(c.State, c.Name, c.Value);
}

// Whether the option takes a value on a command line: a switch stands alone and means "1".
enum class TArgument { Value, None };

// One table row: the name, its handler, and whether a command line gives it a value. The table
// below is scanned in order, and names are matched exactly, case included.
struct TOptionEntry {
    const char* Name;
    THandler Apply;
    TArgument Argument = TArgument::Value;
};

// The table in matching order.
const TOptionEntry kTable[] = {
    {"L", DoNothing, TArgument::None},
    {"h", DoNothing, TArgument::None},
    {"version", DoNothing, TArgument::None},
    {"formats", DoNothing, TArgument::None},
    {"codecs", DoNothing, TArgument::None},
    {"bsfs", DoNothing, TArgument::None},
    {"protocols", DoNothing, TArgument::None},
    {"filters", DoNothing, TArgument::None},
    {"i", DoNothing},
    {"y", DoNothing, TArgument::None},
    {"benchmark", DoNothing, TArgument::None},
    {"threads", NotImplemented},
    {"timelimit", TimeLimit},
    {"padtop", Padding},
    {"padbottom", Padding},
    {"padleft", Padding},
    {"padright", Padding},
    {"padcolor", Padding},
    {"loglevel", LogLevel},
    {"f", FileFormat},
    {"map", Map},
    {"map_meta_data", MapMetaData},
    {"t", TimeValue},
    {"ss", TimeValue},
    {"itsoffset", TimeValue},
    {"timestamp", TimeValue},
    {"itsscale", TsScale},
    {"fs", FileSizeLimit},
    {"metadata", Metadata},
    {"dframes", MaxFrames},
    {"vframes", MaxFrames},
    {"aframes", MaxFrames},
    {"dump", Switch, TArgument::None},
    {"hex", Switch, TArgument::None},
    {"re", Switch, TArgument::None},
    {"loop_input", Switch, TArgument::None},
    {"shortest", Switch, TArgument::None},
    {"intra", Switch, TArgument::None},
    {"vn", Switch, TArgument::None},
    {"an", Switch, TArgument::None},
    {"sn", Switch, TArgument::None},
    {"sameq", Switch, TArgument::None},
    {"deinterlace", Switch, TArgument::None},
    {"psnr", Switch, TArgument::None},
    {"qphist", Switch, TArgument::None},
    {"force_fps", Switch, TArgument::None},
    {"isync", Switch, TArgument::None},
    {"copyts", Switch, TArgument::None},
    {"xerror", Switch, TArgument::None},
    {"loop_output", Integer},
    {"vsync", Integer},
    {"async", Integer},
    {"vglobal", Integer},
    {"programid", Integer},
    {"copyinkf", Integer},
    {"vdt", Integer},
    {"top", Integer},
    {"dc", Integer},
    {"vol", Integer},
    {"vc", Integer},
    {"me_threshold", Integer},
    {"v", Integer},
    {"adrift_threshold", Floating},
    {"dts_delta_threshold", Floating},
    {"aq", Floating},
    {"muxdelay", Floating},
    {"muxpreload", Floating},
    {"target", Target},
    {"b", Bitrate},
    {"vb", Bitrate},
    {"ab", Bitrate},
    {"r", FrameRate},
    {"s", FrameSize},
    {"aspect", Aspect},
    {"pix_fmt", PixelOrSampleFormat},
    {"sample_fmt", PixelOrSampleFormat},
    {"croptop", Crop},
    {"cropbottom", Crop},
    {"cropleft", Crop},
    {"cropright", Crop},
    {"qscale", QScale},
    {"rc_override", RcOverride},
    {"vcodec", Codec},
    {"acodec", Codec},
    {"scodec", Codec},
    {"pass", Pass},
    {"passlogfile", Pass},
    {"vstats", Vstats, TArgument::None},
    {"vstats_file", Vstats},
    {"vhook", Vhook},
    {"vfilters", VideoFilters},
    {"vf", VideoFilters},
    {"intra_matrix", Matrix},
    {"inter_matrix", Matrix},
    {"vtag", Tag},
    {"atag", Tag},
    {"stag", Tag},
    {"newvideo", NewStream, TArgument::None},
    {"newaudio", NewStream, TArgument::None},
    {"newsubtitle", NewStream, TArgument::None},
    {"vlang", Language},
    {"alang", Language},
    {"slang", Language},
    {"streamid", StreamId},
    {"ar", SampleRateOrChannels},
    {"ac", SampleRateOrChannels},
    {"tvstd", TvStandard},
    {"absf", BitstreamFilter},
    {"vbsf", BitstreamFilter},
    {"sbsf", BitstreamFilter},
    {"apre", Preset},
    {"vpre", Preset},
    {"spre", Preset},
    {"fpre", Preset},
};

} // namespace

// "copy" sets the kind's stream-copy flag and clears its encoder name; any other value sets the
// name and clears the flag. So "vcodec=copy" followed by "vcodec=mpeg4" ends with copy off.
void SetCodecOption(TOptionState& state, AVMediaType kind, const std::string& value) {
    const bool copy = value == "copy";
    std::string& name = kind == AVMEDIA_TYPE_VIDEO   ? state.VideoCodecName
                        : kind == AVMEDIA_TYPE_AUDIO ? state.AudioCodecName
                                                     : state.SubtitleCodecName;
    bool& streamCopy = kind == AVMEDIA_TYPE_VIDEO   ? state.VideoStreamCopy
                       : kind == AVMEDIA_TYPE_AUDIO ? state.AudioStreamCopy
                                                    : state.SubtitleStreamCopy;
    streamCopy = copy;
    name = copy ? std::string() : value;
}

// The first exact match wins. An unknown name is handed to SetGenericOptionEx, and only a Rejected
// result throws, so a name unknown to both passes silently.
void SetOption(TOptionState& state, IOptionTarget& job, const std::string& name,
               const std::string& value) {
    for (const TOptionEntry& entry : kTable) {
        if (name == entry.Name) {
            entry.Apply(TCall{state, job, name, value});
            return;
        }
    }
    // Not in the table: a library option, or nothing at all (not an error); a value the
    // library rejects for an option it knows is.
    if (SetGenericOptionEx(state, name, value) == TGenericResult::Rejected)
        ThrowInvalidValue(name, value);
}

// Unknown names are assumed to take a value; only rows marked None, the switches, report false.
bool OptionTakesValue(const std::string& name) {
    for (const TOptionEntry& entry : kTable)
        if (name == entry.Name)
            return entry.Argument == TArgument::Value;
    return true;
}

const std::vector<std::string>& OptionTableNames() {
    // Built once, on the first call, from the table's names in table order; C++ static
    // initialisation runs the lambda only once.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const TOptionEntry& entry : kTable)
            list.emplace_back(entry.Name);
        return list;
    }();
    return names;
}

} // namespace vantiq::engine
