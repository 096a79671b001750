// The option state of one transcoder: every value the option table (option_table.h) sets,
// with the defaults a reset gives. The transcoder reads it when it opens inputs, creates
// outputs and streams and prepares the run, and clears the per-input / per-output parts as
// it consumes them.
//
// Not thread-safe: a job's option state is used by one thread at a time (the caller of
// AddTask / SetOutputFile, then the job's worker).
#pragma once

#include "engine/av/ffmpeg_headers.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantiq::engine {

inline constexpr int kMaxStreams = 20; // streams per file (MAX_STREAMS)

// "map": input file.stream, and the stream that output is synchronised to.
struct TStreamMap {
    int FileIndex = 0;
    int StreamIndex = 0;
    int SyncFileIndex = 0;
    int SyncStreamIndex = 0;
    bool operator==(const TStreamMap&) const = default;
};

// "map_meta_data": copy the tags of an input file into an output file.
struct TMetaDataMap {
    int OutFile = 0;
    int InFile = 0;
    bool operator==(const TMetaDataMap&) const = default;
};

// Where a generic option (one the table does not know by name) was found.
enum class TGenericTarget {
    Codec,        // the generic codec options; Kind says which template accepted it
    CodecPrivate, // an option private to an encoder (Owner names the encoder that checked it)
    Muxer,        // the generic muxer (format context) options
    MuxerPrivate, // an option private to a muxer (Owner names the muxer that checked it)
    Scaler,       // the scaler options
};

// One accepted generic option, replayed into every real context of its target when that
// context is created (generic_options.h: ReplayCodecOptions and friends).
struct TGenericOption {
    TGenericTarget Target = TGenericTarget::Codec;
    AVMediaType Kind = AVMEDIA_TYPE_UNKNOWN; // Codec / CodecPrivate: the stream kind
    std::string Name;
    std::string Value;
    std::string Owner; // private options: encoder or muxer name
    bool operator==(const TGenericOption&) const = default;
};

// The library contexts on which generic options are tried (codec templates per kind, muxer,
// scaler, private-option contexts). Made on first use by generic_options.cpp; opaque here.
struct TGenericTemplates;

// Bit stream filter chains by kind, in the order given: each entry is the option's value,
// the filter name up to the first "=" and its arguments after it.
struct TBitstreamFilters {
    std::vector<std::string> Audio;    // "absf"
    std::vector<std::string> Video;    // "vbsf"
    std::vector<std::string> Subtitle; // "sbsf"
    bool operator==(const TBitstreamFilters&) const = default;
};

struct TOptionState {
    TOptionState();
    ~TOptionState();
    TOptionState(TOptionState&&) noexcept;
    TOptionState& operator=(TOptionState&&) noexcept;
    TOptionState(const TOptionState&) = delete;
    TOptionState& operator=(const TOptionState&) = delete;

    // Every field back to the defaults below; generic options and templates are dropped.
    void Reset();

    static constexpr double kQScaleNone = -99999.0; // "aq" unset

    // Sender of this state's log lines (the owning job); may stay null.
    const void* LogSender = nullptr;

    // --- formats and files -------------------------------------------------------------
    std::string FileFormat;         // "f": forced format of the next input or output
    bool ImagePgmyuv = false;       // "f pgmyuv": image2 with the pgmyuv flag
    std::int64_t LimitFileSize = 0; // "fs": output size limit in bytes, 0 = none

    // --- maps ----------------------------------------------------------------------------
    std::vector<TStreamMap> StreamMaps;                        // "map"
    std::vector<TMetaDataMap> MetaDataMaps;                    // "map_meta_data"
    std::vector<std::pair<std::string, std::string>> Metadata; // "metadata": next output's
    std::vector<std::pair<int, int>> StreamIds; // "streamid": output stream index, id

    // --- times (microseconds unless noted) -------------------------------------------------
    std::int64_t RecordingTime = std::numeric_limits<std::int64_t>::max(); // "t"; max = none
    std::int64_t StartTime = 0;                                            // "ss"
    std::int64_t InputTsOffset = 0;                                        // "itsoffset"
    std::int64_t RecordingTimestamp = 0;            // "timestamp", Unix seconds
    std::array<double, kMaxStreams> InputTsScale{}; // "itsscale" per stream; 0 = none

    // --- frame and stream counts ---------------------------------------------------------
    std::int64_t MaxVideoFrames = std::numeric_limits<std::int32_t>::max(); // "vframes"
    std::int64_t MaxAudioFrames = std::numeric_limits<std::int32_t>::max(); // "aframes"
    std::int64_t MaxDataFrames = std::numeric_limits<std::int32_t>::max();  // "dframes"

    // --- switches ------------------------------------------------------------------------
    bool DoPktDump = false;       // "dump"
    bool DoHexDump = false;       // "hex"
    bool RateEmu = false;         // "re"
    bool LoopInput = false;       // "loop_input"
    bool Shortest = false;        // "shortest"
    bool IntraOnly = false;       // "intra"
    bool VideoDisable = false;    // "vn"
    bool AudioDisable = false;    // "an"
    bool SubtitleDisable = false; // "sn"
    bool SameQuant = false;       // "sameq"
    bool DoDeinterlace = false;   // "deinterlace"
    bool DoPsnr = false;          // "psnr"
    bool QpHist = false;          // "qphist"
    bool ForceFps = false;        // "force_fps"
    bool InputSync = false;       // "isync"
    bool CopyTs = false;          // "copyts"
    bool ExitOnError = false;     // "xerror"

    // --- integer settings ----------------------------------------------------------------
    int LoopOutput = -1;             // "loop_output"
    int VideoSyncMethod = -1;        // "vsync"
    int AudioSyncMethod = 0;         // "async"
    int VideoGlobalHeader = 0;       // "vglobal"
    int ProgramId = -1;              // "programid"; < 0 none
    int CopyInitialNonKeyframes = 0; // "copyinkf"
    int VideoDiscard = 0;            // "vdt"
    int TopFieldFirst = -1;          // "top"
    int IntraDcPrecision = 8;        // "dc"
    int AudioVolume = 256;           // "vol"
    int VideoChannel = 0;            // "vc"
    int MeThreshold = 0;             // "me_threshold"
    int Verbose = 1;                 // "v"

    // --- floating settings ---------------------------------------------------------------
    double AudioDriftThreshold = 0.1; // "adrift_threshold"
    double DtsDeltaThreshold = 10.0;  // "dts_delta_threshold"
    double AudioQScale = kQScaleNone; // "aq"
    double MuxMaxDelay = 0.7;         // "muxdelay", seconds
    double MuxPreload = 0.5;          // "muxpreload", seconds

    // --- video ---------------------------------------------------------------------------
    AVRational FrameRate{0, 0}; // "r"; 0/0 = none
    int FrameWidth = 0;         // "s" (and the last input's size, reduced by crops)
    int FrameHeight = 0;
    double FrameAspectRatio = 0;                 // "aspect"; 0 = none
    AVPixelFormat FramePixFmt = AV_PIX_FMT_NONE; // "pix_fmt"
    int FrameTopBand = 0;                        // "croptop"
    int FrameBottomBand = 0;                     // "cropbottom"
    int FrameLeftBand = 0;                       // "cropleft"
    int FrameRightBand = 0;                      // "cropright"
    float VideoQScale = 0;                       // "qscale"; 0 = none
    std::string VideoRcOverride;                 // "rc_override"
    std::string VideoCodecName;                  // "vcodec" (not "copy")
    bool VideoStreamCopy = false;                // "vcodec copy"
    std::string VideoLanguage;                   // "vlang"
    std::uint32_t VideoCodecTag = 0;             // "vtag", four characters little-endian; 0 = none
    std::string VideoFilters;                    // "vf" / "vfilters"
    std::vector<std::uint16_t> IntraMatrix;      // "intra_matrix": 64 values or empty
    std::vector<std::uint16_t> InterMatrix;      // "inter_matrix": 64 values or empty
    std::string TvStandard;                      // "tvstd"
    bool UsingVhook = false;     // a legacy hook module is loaded (never, with this library)
    int DoPass = 0;              // "pass": 0, 1 or 2
    std::string PassLogFileName; // "passlogfile"; empty = "ffmpeg2pass"
    std::string VstatsFileName;  // "vstats", "vstats_file"

    // --- audio ---------------------------------------------------------------------------
    int AudioSampleRate = 44100;                        // "ar"
    int AudioChannels = 2;                              // "ac"
    AVSampleFormat AudioSampleFmt = AV_SAMPLE_FMT_NONE; // "sample_fmt"
    std::string AudioCodecName;                         // "acodec" (not "copy")
    bool AudioStreamCopy = false;                       // "acodec copy"
    std::string AudioLanguage;                          // "alang"
    std::uint32_t AudioCodecTag = 0;                    // "atag"

    // --- subtitle ------------------------------------------------------------------------
    std::string SubtitleCodecName;      // "scodec" (not "copy")
    bool SubtitleStreamCopy = false;    // "scodec copy"
    std::string SubtitleLanguage;       // "slang"
    std::uint32_t SubtitleCodecTag = 0; // "stag"

    TBitstreamFilters BitstreamFilters; // "absf", "vbsf", "sbsf"

    // --- generic options -----------------------------------------------------------------
    // Accepted generic options in the order given, for replay into real contexts.
    std::vector<TGenericOption> GenericOptions;
    int SwsFlags = 4;              // scaler flags ("sws_flags"), bicubic by default
    int EncodeBufferSize = 262144; // encode buffer in bytes

    // Template contexts of SetGenericOption; null until first used.
    std::unique_ptr<TGenericTemplates> Templates;
};

} // namespace vantiq::engine
