/*
 * Applies a named output target (VCD, SVCD, DVD, DV, DV50) to the option state. ApplyTarget finds
 * the target's table entry, and DecideNorm picks PAL, NTSC or film from the requested norm or the
 * frame rates. Each of the target's options is then passed to SetOption with its value for that
 * norm, except the frame rate, which comes from kFrameRates. Afterwards, a mono audio setting may
 * become stereo and an unset aspect ratio may be filled in from the target.
 */
#include "engine/options/targets.h"

#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_exception.h"

#include <cmath>

namespace vantiq::engine {

namespace {

// The first three values index kFrameRates, so their order must match it. Film reads the Ntsc
// column of every target option.
enum TNorm { nrPal, nrNtsc, nrFilm, nrUnknown };

// Indexed by TNorm: PAL gives 25, NTSC 30000/1001 and film 24000/1001. nrUnknown never indexes it,
// since DecideNorm never returns it.
const char* const kFrameRates[] = {"25", "30000/1001", "24000/1001"};

// PAL for 25 fps, NTSC for 29.97 and 23.976 fps.
TNorm NormOfRate(AVRational rate) {
    // A rate with a non-positive part cannot be divided meaningfully, so it decides no norm.
    if (rate.num <= 0 || rate.den <= 0)
        return nrUnknown;
    // Rounding to thousandths catches the NTSC fractions: 30000/1001 gives 29970.03, rounded to
    // 29970, and 24000/1001 gives 23976.02, rounded to 23976.
    const long long milli = std::llround(rate.num * 1000.0 / rate.den);
    if (milli == 25000)
        return nrPal;
    if (milli == 29970 || milli == 23976)
        return nrNtsc;
    return nrUnknown;
}

// An explicit norm wins without looking at any rate. Otherwise the state's frame rate decides,
// then the first input video rate that names a norm, then defaultNorm.
TNorm DecideNorm(const TOptionState& state, const IOptionTarget& job, const std::string& norm,
                 const std::string& defaultNorm) {
    if (norm == "pal")
        return nrPal;
    if (norm == "ntsc")
        return nrNtsc;
    if (norm == "film")
        return nrFilm;
    // Only automatic detection reaches this, and it requires a valid frame rate in the state.
    if (state.FrameRate.num <= 0 || state.FrameRate.den <= 0)
        throw FFmpegException("frame_rate is invalid.");
    TNorm result = NormOfRate(state.FrameRate);
    if (result == nrUnknown) {
        // The first input rate that matches a norm wins; later rates are not checked.
        for (const AVRational& rate : job.InputVideoFrameRates()) {
            result = NormOfRate(rate);
            if (result != nrUnknown)
                break;
        }
    }
    if (result == nrUnknown)
        result = defaultNorm == "film" ? nrFilm : defaultNorm == "ntsc" ? nrNtsc : nrPal;
    if (state.Verbose > 0)
        TEngineLogger::Instance().LogFmt(state.LogSender, llVerbose, "Assuming %s for target.",
                                         result == nrPal ? "PAL" : "NTSC");
    return result;
}

// One option of a target: its name and its value for PAL and for NTSC / film.
struct TTargetOption {
    const char* Name;
    const char* Pal;
    const char* Ntsc;
};

struct TTarget {
    const char* Type;
    std::vector<TTargetOption> Options;
    const char* AssumedAspect; // null: no aspect assumption
    bool MonoBecomesStereo;
};

const TTarget kTargets[] = {
    {"vcd",
     {{"vcodec", "mpeg1video", "mpeg1video"},
      {"acodec", "mp2", "mp2"},
      {"f", "vcd", "vcd"},
      {"s", "352x288", "352x240"},
      {"r", nullptr, nullptr},
      {"g", "15", "18"},
      {"b", "1150000", "1150000"},
      {"maxrate", "1150000", "1150000"},
      {"minrate", "1150000", "1150000"},
      {"bufsize", "327680", "327680"},
      {"ab", "224000", "224000"},
      {"ar", "44100", "44100"},
      {"ac", "2", "2"},
      {"packetsize", "2324", "2324"},
      {"muxrate", "1411200", "1411200"},
      {"muxpreload", "0.44", "0.44"}},
     "4:3",
     false},
    {"svcd",
     {{"vcodec", "mpeg2video", "mpeg2video"},
      {"acodec", "mp2", "mp2"},
      {"f", "svcd", "svcd"},
      {"s", "480x576", "480x480"},
      {"r", nullptr, nullptr},
      {"g", "15", "18"},
      {"b", "2040000", "2040000"},
      {"maxrate", "2516000", "2516000"},
      {"minrate", "0", "0"},
      {"bufsize", "1835008", "1835008"},
      // The space for the scan offset user data (once a codec flag, now an option of the
      // MPEG-2 encoder).
      {"scan_offset", "1", "1"},
      {"ab", "224000", "224000"},
      {"ar", "44100", "44100"},
      {"packetsize", "2324", "2324"}},
     "4:3",
     true},
    {"dvd",
     {{"vcodec", "mpeg2video", "mpeg2video"},
      {"acodec", "ac3", "ac3"},
      {"f", "dvd", "dvd"},
      {"s", "720x576", "720x480"},
      {"r", nullptr, nullptr},
      {"g", "15", "18"},
      {"b", "6000000", "6000000"},
      {"maxrate", "9000000", "9000000"},
      {"minrate", "0", "0"},
      {"bufsize", "1835008", "1835008"},
      {"packetsize", "2048", "2048"},
      {"muxrate", "10080000", "10080000"},
      {"ab", "448000", "448000"},
      {"ar", "48000", "48000"}},
     "16:9",
     true},
    {"dv",
     {{"f", "dv", "dv"},
      {"s", "720x576", "720x480"},
      {"pix_fmt", "yuv420p", "yuv411p"},
      {"r", nullptr, nullptr},
      {"ar", "48000", "48000"},
      {"ac", "2", "2"}},
     nullptr,
     false},
    {"dv50",
     {{"f", "dv", "dv"},
      {"s", "720x576", "720x480"},
      {"pix_fmt", "yuv422p", "yuv422p"},
      {"r", nullptr, nullptr},
      {"ar", "48000", "48000"},
      {"ac", "2", "2"}},
     nullptr,
     false},
};

} // namespace

void ApplyTarget(TOptionState& state, IOptionTarget& job, const std::string& type,
                 const std::string& norm, const std::string& defaultNorm) {
    const TTarget* target = nullptr;
    // The types are distinct, so at most one entry matches.
    for (const TTarget& t : kTargets)
        if (type == t.Type)
            target = &t;
    if (!target)
        throw FFmpegException("Unknown target type");

    const TNorm decided = DecideNorm(state, job, norm, defaultNorm);
    for (const TTargetOption& option : target->Options) {
        // The "r" entries hold null in both columns, so the frame rate is looked up in kFrameRates
        // by norm. Film and NTSC both read the Ntsc column.
        const char* value = option.Name == std::string("r") ? kFrameRates[decided]
                            : decided == nrPal              ? option.Pal
                                                            : option.Ntsc;
        SetOption(state, job, option.Name, value);
    }
    // svcd and dvd set no channel count, so only a mono setting is raised here. Other counts are
    // kept.
    if (target->MonoBecomesStereo && state.AudioChannels == 1)
        state.AudioChannels = 2;
    // A positive aspect ratio is already set and is kept. Otherwise the target's assumed aspect is
    // logged and applied.
    if (target->AssumedAspect && state.FrameAspectRatio <= 0) {
        TEngineLogger::Instance().LogFmt(state.LogSender, llInfo, "Assuming %s for aspect ratio",
                                         target->AssumedAspect);
        SetOption(state, job, "aspect", target->AssumedAspect);
    }
}

} // namespace vantiq::engine
