/*
 * Resolves a named preset to a block of option lines and applies them to a TOptionState. The text
 * comes from a fixed built-in table of libx264 option sets, found by the bare name or by the
 * current codec name joined with a dash, or else from a file whose path is the preset name.
 * ApplyPreset walks that text line by line. It sends vcodec, acodec and scodec to SetCodecOption
 * and every other name to the generic library options, and it stops with an FFmpegException at the
 * first bad line, leaving earlier lines applied.
 */
#include "engine/options/presets.h"

#include "engine/av/ffmpeg_exception.h"
#include "engine/options/generic_options.h"
#include "engine/options/option_table.h"
#include "platform/text.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantiq::engine {

namespace {

// Option lists of the built-in presets, written in the option names of the libx264 encoder
// wrapper of this library generation: "coder", "weightb", "8x8dct", "weightp", "mixed-refs",
// "fast-pskip", "direct-pred", "motion-est", "partitions" are the encoder's own options; "bf",
// "refs", "g", "subq", "trellis", "qmin", ... are the generic codec options.

// The speed presets are the encoder's own presets; a "_firstpass" variant adds the reduced
// settings the encoder uses in a first pass, and a lossless variant a constant quantiser of 0.
#define VQ_SPEED(speed) "preset=" speed
// Adjacent string literals join, so VQ_FIRSTPASS("fast") becomes the two lines "preset=fast" and
// "fastfirstpass=1".
#define VQ_FIRSTPASS(speed) "preset=" speed "\nfastfirstpass=1"
#define VQ_LOSSLESS(speed) "preset=" speed "\nqp=0"

// Common rate-control settings of the full presets.
#define VQ_RC                                                                                      \
    "g=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nqcomp=0.6\nqmin=10\nqmax=51\n"         \
    "qdiff=4\n"

// Each entry's Options is newline-separated name=value lines in ApplyPreset's syntax. VQ_RC ends
// with a newline and the text spliced before it ends with one, so the joined entries keep one
// option per line.
const std::vector<TOptionsPreset> kPresets = {
    {"libx264-baseline", "coder=0\nbf=0\nweightb=0\n8x8dct=0\nweightp=none"},
    {"libx264-default",
     "coder=1\npartitions=i4x4,i8x8,p8x8,b8x8\nmotion-est=hex\nsubq=7\nme_range=16\n" VQ_RC
     "b_strategy=1\nbf=3\nrefs=3\ndirect-pred=spatial\ntrellis=1\nmixed-refs=1\nweightb=1\n"
     "8x8dct=1\nfast-pskip=1\nweightp=smart"},
    {"libx264-fast", VQ_SPEED("fast")},
    {"libx264-fast_firstpass", VQ_FIRSTPASS("fast")},
    {"libx264-faster", VQ_SPEED("faster")},
    {"libx264-faster_firstpass", VQ_FIRSTPASS("faster")},
    {"libx264-fastfirstpass", VQ_FIRSTPASS("medium")},
    {"libx264-hq",
     "coder=1\npartitions=i4x4,i8x8,p8x8,b8x8\nmotion-est=umh\nsubq=8\nme_range=16\n" VQ_RC
     "b_strategy=2\nbf=3\nrefs=4\ndirect-pred=auto\ntrellis=1\nmixed-refs=1\nweightb=1\n"
     "8x8dct=1\nfast-pskip=1\nweightp=smart"},
    {"libx264-ipod",
     "coder=0\nbf=0\nrefs=1\nweightb=0\n8x8dct=0\nlevel=13\nmaxrate=768000\nbufsize=3000000\n"
     "weightp=none"},
    {"libx264-ipod320",
     "coder=0\nbf=0\nweightb=0\n8x8dct=0\nlevel=13\nmaxrate=768000\nbufsize=3000000\n"
     "weightp=none"},
    {"libx264-ipod640", "coder=0\nbf=0\nrefs=1\nweightb=0\n8x8dct=0\nlevel=30\nmaxrate=10000000\n"
                        "bufsize=10000000\nweightp=none"},
    {"libx264-lossless_fast", VQ_LOSSLESS("fast")},
    {"libx264-lossless_max", VQ_LOSSLESS("placebo")},
    {"libx264-lossless_medium", VQ_LOSSLESS("medium")},
    {"libx264-lossless_slow", VQ_LOSSLESS("slow")},
    {"libx264-lossless_slower", VQ_LOSSLESS("slower")},
    {"libx264-lossless_ultrafast", VQ_LOSSLESS("ultrafast")},
    {"libx264-main", "8x8dct=0"},
    {"libx264-max",
     "coder=1\npartitions=all\nmotion-est=tesa\nsubq=10\nme_range=24\n" VQ_RC
     "b_strategy=2\nbf=16\nrefs=16\ndirect-pred=auto\ntrellis=2\nmixed-refs=1\nweightb=1\n"
     "8x8dct=1\nfast-pskip=0\nweightp=smart"},
    {"libx264-medium", VQ_SPEED("medium")},
    {"libx264-medium_firstpass", VQ_FIRSTPASS("medium")},
    // Main profile, level 4.0, at most 10 Mbit/s: what stand-alone MP4 players decode.
    {"libx264-mp4", "8x8dct=0\nlevel=40\nmaxrate=10000000\nbufsize=10000000"},
    {"libx264-normal",
     "coder=1\npartitions=i4x4,i8x8,p8x8,b8x8\nmotion-est=hex\nsubq=6\nme_range=16\n" VQ_RC
     "b_strategy=1\nbf=3\nrefs=2\ndirect-pred=auto\ntrellis=0\nmixed-refs=0\nweightb=1\n"
     "8x8dct=1\nfast-pskip=1\nweightp=smart"},
    {"libx264-placebo", VQ_SPEED("placebo")},
    {"libx264-placebo_firstpass", VQ_FIRSTPASS("placebo")},
    // High profile, level 4.1.
    {"libx264-ps3", "level=41\nrefs=4\nmaxrate=25000000\nbufsize=25000000"},
    // Main profile, level 3.0, no weighted P prediction.
    {"libx264-psp", "coder=1\nbf=2\nrefs=3\n8x8dct=0\nweightp=none\nlevel=30\nmaxrate=4000000\n"
                    "bufsize=4000000"},
    {"libx264-slow", VQ_SPEED("slow")},
    {"libx264-slow_firstpass", VQ_FIRSTPASS("slow")},
    {"libx264-slower", VQ_SPEED("slower")},
    {"libx264-slower_firstpass", VQ_FIRSTPASS("slower")},
    // A first pass with the full settings of the second.
    {"libx264-slowfirstpass", "preset=medium\nfastfirstpass=0"},
    {"libx264-superfast", VQ_SPEED("superfast")},
    {"libx264-superfast_firstpass", VQ_FIRSTPASS("superfast")},
    {"libx264-ultrafast", VQ_SPEED("ultrafast")},
    {"libx264-ultrafast_firstpass", VQ_FIRSTPASS("ultrafast")},
    {"libx264-veryfast", VQ_SPEED("veryfast")},
    {"libx264-veryfast_firstpass", VQ_FIRSTPASS("veryfast")},
    {"libx264-veryslow", VQ_SPEED("veryslow")},
    {"libx264-veryslow_firstpass", VQ_FIRSTPASS("veryslow")},
};

#undef VQ_SPEED
#undef VQ_FIRSTPASS
#undef VQ_LOSSLESS
#undef VQ_RC

// Linear scan with ASCII case-insensitive comparison, so "LIBX264-FAST" finds "libx264-fast"; the
// first match wins, and nullptr means no entry matched.
const TOptionsPreset* FindBuiltin(const std::string& name) {
    for (const TOptionsPreset& preset : kPresets)
        if (platform::SameTextAscii(preset.Name, name))
            return &preset;
    return nullptr;
}

// The preset's text: built in, or read from the file of that name.
std::string PresetText(const TOptionState& state, const std::string& kind,
                       const std::string& presetName) {
    // An "fpre" kind always names a file, so the built-in table is skipped; any other kind tries
    // the bare name first, then the codec-qualified name.
    if (kind != "fpre") {
        if (const TOptionsPreset* preset = FindBuiltin(presetName))
            return preset->Options;
        // "vpre" takes the video codec, "apre" the audio codec, and any other kind the subtitle
        // codec. With video codec "libx264" and preset "fast", "fast" is not built in but
        // "libx264-fast" is, which gives "preset=fast".
        std::string codec = kind == "vpre"   ? state.VideoCodecName
                            : kind == "apre" ? state.AudioCodecName
                                             : state.SubtitleCodecName;
        if (codec.empty() && (kind == "vpre" || kind == "apre"))
            codec = state.SubtitleCodecName;
        // With no codec chosen, the qualified lookup is skipped and the name is tried as a file.
        if (!codec.empty())
            if (const TOptionsPreset* preset = FindBuiltin(codec + "-" + presetName))
                return preset->Options;
    }
    // The error_code overload returns false for a missing or inaccessible path instead of throwing
    // filesystem_error, so every miss ends in the same "not found" message.
    std::error_code error;
    if (!std::filesystem::is_regular_file(presetName, error))
        throw FFmpegException(Format("Preset \"%s\" not found", presetName.c_str()));
    std::ifstream file(presetName, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // The stream is in a failed state here when the file could not be opened after passing the
    // check above.
    if (!file)
        throw FFmpegException(Format("Preset \"%s\" not found", presetName.c_str()));
    return text.str();
}

} // namespace

// The same table the lookups search, for listings; it is a namespace-scope object, so the
// reference stays valid.
const std::vector<TOptionsPreset>& BuiltinPresets() {
    return kPresets;
}

// Without a kind or a name there is nothing to apply, so an unset preset is a no-op rather than an
// error.
void ApplyPreset(TOptionState& state, const std::string& kind, const std::string& presetName) {
    if (kind.empty() || presetName.empty())
        return;
    const std::string text = PresetText(state, kind, presetName);

    std::istringstream lines(platform::TrimBlanks(text));
    std::string line;
    while (std::getline(lines, line)) {
        line = platform::TrimBlanks(line);
        if (line.empty())
            continue;
        // The split happens at the first '=' only, so a value may itself contain '='.
        // "partitions=i4x4,i8x8" gives name "partitions" and value "i4x4,i8x8". A line with no '='
        // leaves both parts empty and is rejected as invalid syntax.
        const std::size_t eq = line.find('=');
        const std::string name =
            eq == std::string::npos ? "" : platform::TrimBlanks(line.substr(0, eq));
        const std::string value =
            eq == std::string::npos ? "" : platform::TrimBlanks(line.substr(eq + 1));
        if (name.empty() || value.empty())
            throw FFmpegException(
                Format("%s: Invalid syntax: \"%s\"", presetName.c_str(), line.c_str()));
        // Only the three codec names are matched without case; every other name reaches the
        // library in its original case.
        const std::string lower = platform::LowerAscii(name);
        // Unlike SetOption, which ignores an unknown name, a preset line must come back Accepted
        // from the generic options. Any other result aborts the preset with the line, name and
        // value in the message.
        if (lower == "vcodec")
            SetCodecOption(state, AVMEDIA_TYPE_VIDEO, value);
        else if (lower == "acodec")
            SetCodecOption(state, AVMEDIA_TYPE_AUDIO, value);
        else if (lower == "scodec")
            SetCodecOption(state, AVMEDIA_TYPE_SUBTITLE, value);
        else if (SetGenericOptionEx(state, name, value) != TGenericResult::Accepted)
            throw FFmpegException(
                Format("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                       presetName.c_str(), line.c_str(), name.c_str(), value.c_str()));
    }
}

} // namespace vantiq::engine
