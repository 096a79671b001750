// The option records of one conversion job: one TInputOptions per input and one
// TOutputOptions per output, filled by the front end and applied by the engine (see
// option_apply.h). Every field has an "unset" value that the engine skips; a default-made
// record and one passed through Init...Options hold exactly those values.
//
// File names are UTF-8; option texts are single-byte strings.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace vantiq::engine {

// The library's "no time" value (AV_NOPTS_VALUE), the unset value of the time fields.
inline constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

struct TInputOptions {
    std::string FileName;             // empty: the AddTask file name is stored here
    std::string FileFormat;           // non-empty: forced input format ("f")
    std::int64_t StartTime = kNoTime; // microseconds; set: start position ("ss")
    std::int32_t ProgramId = -1;      // >= 0: program of a multi-program input ("programid")
    std::string ExtOptions;           // free option lines (option_lines.h)
    std::int32_t Reserved1 = 0;       // not read by the engine
    std::int32_t Reserved2 = 0;       // not read by the engine
};

struct TOutputOptions {
    std::string FileName;            // empty: the SetOutputFile file name is stored here
    std::string Reserved;            // not read by the engine
    std::string FileFormat;          // non-empty: output format ("f"); empty: guessed from the name
    std::int32_t PacketSize = -1;    // > 0: "packetsize"
    std::int32_t MuxRate = -1;       // > 0: "muxrate"
    float MuxDelay = -1.0f;          // seconds; > 0: "muxdelay"
    float MuxPreload = -1.0f;        // seconds; > 0: "muxpreload"
    std::string AudioCodec;          // "acodec" (encoder name or "copy")
    std::string AudioPreset;         // "apre"
    bool DisableAudio = false;       // true: "an"
    std::int32_t AudioVolume = -1;   // >= 0: "vol" (256 = unchanged)
    std::int32_t AudioChannels = -1; // > 0: "ac"
    std::int32_t AudioSampleRate = -1;       // Hz; > 0: "ar"
    std::int32_t AudioBitrate = -1;          // bit/s; > 0: "ab"
    std::int32_t AudioBitrateTolerance = -1; // > 0: "abt"
    std::string AudioLanguage;               // "alang", assigned even when empty
    std::int32_t AudioSyncMethod = 0;        // always assigned: "async"
    std::string AudioTag;                    // "atag"
    std::string VideoCodec;                  // "vcodec" (encoder name or "copy")
    std::string VideoPreset;                 // "vpre"
    bool DisableVideo = false;               // true: "vn"
    std::string FrameRate;                   // "r"
    std::string FrameSize;                   // "s"
    std::string AspectRatio;                 // "aspect"
    std::int32_t CropTop = -1;               // > 0: "croptop"
    std::int32_t CropBottom = -1;            // > 0: "cropbottom"
    std::int32_t CropLeft = -1;              // > 0: "cropleft"
    std::int32_t CropRight = -1;             // > 0: "cropright"
    std::int32_t GopSize = -1;               // > 0: "g"
    std::int32_t VideoBitrate = -1;          // bit/s; > 0: "vb"
    std::int32_t VideoMaxRate = -1;          // > 0: "maxrate"
    std::int32_t VideoMinRate = -1;          // > 0: "minrate"
    std::int32_t VideoBitrateTolerance = -1; // > 0: "bt"
    std::int32_t VideoBufferSize = -1;       // > 0: "bufsize"
    std::int32_t VideoSyncMethod = -1;       // always assigned: "vsync" (-1 = automatic)
    std::string VideoTag;                    // "vtag"
    std::string VideoFilters;                // "vf" (filter graph text)
    std::string VideoLanguage;               // "vlang", assigned even when empty
    std::string SubtitleCodec;               // "scodec"
    std::string SubtitlePreset;              // "spre"
    bool DisableSubtitle = false;            // true: "sn"
    std::string SubtitleLanguage;            // "slang", assigned even when empty
    bool InputSync = false;                  // always assigned: "isync"
    bool CopyTimestamps = false;             // true: "copyts"
    std::int64_t StartTime = kNoTime;        // microseconds; "ss" of the output
    std::int64_t Duration = kNoTime;         // microseconds; "t", also the job's total duration
    double Timestamp = -1.0;                 // days since 1899-12-30 local; 0 now; > 0 this time
    std::int32_t Year = -1;                  // > 0: metadata "year"
    std::int32_t Track = -1;                 // > 0: metadata "track"
    std::string Title;                       // non-empty: metadata "title"
    std::string Author;                      // non-empty: metadata "author"
    std::string Copyright;                   // non-empty: metadata "copyright"
    std::string Comment;                     // non-empty: metadata "comment"
    std::string Album;                       // non-empty: metadata "album"
    std::string Genre;                       // non-empty: metadata "genre"
    std::int32_t Target = 0;                 // 1 "vcd", 2 "svcd", 3 "dvd"; other: no target
    std::int32_t TargetNorm = 0;             // 0 "auto", 1 "pal", 2 "ntsc", other "auto"
    std::int32_t TargetDefaultNorm = 1;      // 1 "pal", other "ntsc"
    bool EnableHook = false;                 // true: decoded video frames go through the hook
    bool JoinInputs = false;                 // true: all inputs concatenated into this output
    std::string ExtOptions;                  // free option lines (option_lines.h)
    std::int32_t Reserved1 = 0;              // not read by the engine
    std::int32_t Reserved2 = 0;              // not read by the engine
};

// Put every field to its unset value (strings emptied).
void InitInputOptions(TInputOptions& options);
void InitOutputOptions(TOutputOptions& options);

// A date-time as days since 1899-12-30 in local time to Unix seconds:
// (value - 25569 - bias) x 86400 rounded, bias being the local time-zone offset in days.
std::int64_t TimestampToUnixSeconds(double value);

} // namespace vantiq::engine
