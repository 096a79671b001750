/*
 * Turns an input or output record plus its free option lines into a sequence of named options,
 * each announced through the job's OptionApplied before SetOption runs it. For an output the order
 * is fixed: target, codecs and presets, free lines, record fields, frame size and filters, then
 * OpenOutput, then one round of per-stream values for each "newaudio", "newvideo" or "newsubtitle"
 * line. TPendingList holds those per-stream values: the record's own values, filled where empty
 * from the first free line of each name, followed by every such line in order. Start time,
 * duration and timestamp go straight into the state instead of through SetOption.
 */
#include "engine/options/option_apply.h"

#include "engine/options/option_lines.h"
#include "engine/options/targets.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <initializer_list>

namespace vantiq::engine {

namespace {

// Exact, case-sensitive comparison against each listed name.
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Lines an input never takes: stream creation, presets and filters belong to outputs.
bool SkippedForInput(const std::string& name) {
    // Inputs do take "s" and codec lines; only outputs skip those below.
    return IsOneOf(
        name, {"newvideo", "newaudio", "newsubtitle", "apre", "vpre", "spre", "vfilters", "vf"});
}

// An output also takes its codecs and frame size from the pending list instead.
bool SkippedForOutput(const std::string& name) {
    // "s" here is the frame size, applied from the pending list after the record fields.
    return SkippedForInput(name) || IsOneOf(name, {"acodec", "vcodec", "scodec", "s"});
}

std::string IntText(long long value) {
    return std::to_string(value);
}

// std::to_chars gives the shortest text that reads back as the same double, independent of locale,
// e.g. 0.7 becomes "0.7".
std::string FloatText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Applies one option and tells the job about it first.
void Apply(TOptionState& state, IOptionTarget& job, const std::string& name,
           const std::string& value) {
    // The job hears of the option before SetOption acts on it.
    job.OptionApplied(name, value);
    SetOption(state, job, name, value);
}

// The pending name/value list of an output: the "def_" entries first, then the codec,
// preset, size and filter lines of the free options.
class TPendingList {
public:
    // Example: an empty VideoCodec and lines vcodec "a" then vcodec "b" give def_vcodec "a" and
    // two pending vcodec entries, "a" and "b". Lines with empty values are dropped.
    TPendingList(const TOutputOptions& options, const std::vector<TOptionLine>& lines) {
        m_entries = {
            {"def_acodec", options.AudioCodec},    {"def_vcodec", options.VideoCodec},
            {"def_scodec", options.SubtitleCodec}, {"def_apre", options.AudioPreset},
            {"def_vpre", options.VideoPreset},     {"def_spre", options.SubtitlePreset},
            {"def_s", options.FrameSize},          {"def_vf", options.VideoFilters},
        };
        for (const TOptionLine& line : lines) {
            if (line.Value.empty() || !IsOneOf(line.Name, {"acodec", "vcodec", "scodec", "apre",
                                                           "vpre", "spre", "s", "vfilters", "vf"}))
                continue;
            // "vfilters" is stored as "vf", so each of the nine accepted names maps to one of the
            // eight "def_" entries that Default looks up.
            const std::string name = line.Name == "vfilters" ? "vf" : line.Name;
            std::string& def = Default(name);
            if (def.empty())
                def = line.Value;
            m_entries.push_back({name, line.Value});
        }
    }

    // Returns a reference so the constructor can fill an empty default in place.
    std::string& Default(const std::string& name) { return Find("def_" + name)->Value; }

    // The first pending entry of the name, removed from the list; else the "def_" value.
    std::string Take(const std::string& name) {
        // "def_" entries never match a plain name, so only free-line entries are consumed; once
        // they run out, the default is returned on every call.
        const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const TOptionLine& e) { return e.Name == name; });
        if (it == m_entries.end())
            return Default(name);
        std::string value = it->Value;
        m_entries.erase(it);
        return value;
    }

private:
    std::vector<TOptionLine>::iterator Find(const std::string& name) {
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [&](const TOptionLine& e) { return e.Name == name; });
    }

    std::vector<TOptionLine> m_entries;
};

} // namespace

// Free lines come first, then format, start time and program id. The start time is reported with a
// "us" suffix, e.g. 1500000 as "1500000us", and stored directly; a negative ProgramId means unset.
void ApplyInputOptions(TOptionState& state, IOptionTarget& job, const TInputOptions& options) {
    for (const TOptionLine& line : ParseOptionLines(options.ExtOptions))
        if (!SkippedForInput(line.Name))
            Apply(state, job, line.Name, line.Value);
    if (!options.FileFormat.empty())
        Apply(state, job, "f", options.FileFormat);
    if (options.StartTime != kNoTime) {
        job.OptionApplied("ss", IntText(options.StartTime) + "us");
        state.StartTime = options.StartTime;
    }
    if (options.ProgramId >= 0)
        Apply(state, job, "programid", IntText(options.ProgramId));
}

// Returns OpenOutput's index, or its negative result unchanged before any new-stream line is
// handled.
int ApplyOutputOptions(TOptionState& state, IOptionTarget& job, const TOutputOptions& o) {
    const std::vector<TOptionLine> lines = ParseOptionLines(o.ExtOptions);
    TPendingList pending(o, lines);

    // Target.
    if (o.Target >= 1 && o.Target <= 3) {
        // Target 1 to 3 selects vcd, svcd or dvd; TargetNorm 1 is pal, 2 ntsc, anything else auto.
        // Example: Target 3 with TargetNorm 2 reports "ntsc-dvd". The fallback norm is pal only
        // when TargetDefaultNorm is 1.
        static const char* const kTypes[] = {"vcd", "svcd", "dvd"};
        const char* type = kTypes[o.Target - 1];
        const char* norm = o.TargetNorm == 1 ? "pal" : o.TargetNorm == 2 ? "ntsc" : "auto";
        job.OptionApplied("target", std::string(norm) + "-" + type);
        ApplyTarget(state, job, type, norm, o.TargetDefaultNorm == 1 ? "pal" : "ntsc");
    }

    // Codecs, then their presets.
    for (const char* name : {"acodec", "vcodec", "scodec", "apre", "vpre", "spre"}) {
        // Default, not Take, so the pending entries stay for the new streams.
        const std::string value = pending.Default(name);
        if (!value.empty())
            Apply(state, job, name, value);
    }

    // Free lines by the output rule.
    for (const TOptionLine& line : lines)
        if (!SkippedForOutput(line.Name))
            Apply(state, job, line.Name, line.Value);

    // The other record fields in declaration order, each when set.
    const auto positive = [&](const char* name, long long value) {
        // Zero or negative means unset.
        if (value > 0)
            Apply(state, job, name, IntText(value));
    };
    const auto text = [&](const char* name, const std::string& value) {
        if (!value.empty())
            Apply(state, job, name, value);
    };
    const auto flag = [&](const char* name, bool value) {
        if (value)
            Apply(state, job, name, "1");
    };
    text("f", o.FileFormat);
    positive("packetsize", o.PacketSize);
    positive("muxrate", o.MuxRate);
    if (o.MuxDelay > 0)
        Apply(state, job, "muxdelay", FloatText(o.MuxDelay));
    if (o.MuxPreload > 0)
        Apply(state, job, "muxpreload", FloatText(o.MuxPreload));
    flag("an", o.DisableAudio);
    // Zero volume is applied; only a negative value means unset.
    if (o.AudioVolume >= 0)
        Apply(state, job, "vol", IntText(o.AudioVolume));
    positive("ac", o.AudioChannels);
    positive("ar", o.AudioSampleRate);
    positive("ab", o.AudioBitrate);
    positive("abt", o.AudioBitrateTolerance);
    // Language, sync method and isync options are applied even when empty or zero, unlike the text
    // fields.
    Apply(state, job, "alang", o.AudioLanguage);
    Apply(state, job, "async", IntText(o.AudioSyncMethod));
    text("atag", o.AudioTag);
    flag("vn", o.DisableVideo);
    text("r", o.FrameRate);
    text("aspect", o.AspectRatio);
    positive("croptop", o.CropTop);
    positive("cropbottom", o.CropBottom);
    positive("cropleft", o.CropLeft);
    positive("cropright", o.CropRight);
    positive("g", o.GopSize);
    positive("vb", o.VideoBitrate);
    positive("maxrate", o.VideoMaxRate);
    positive("minrate", o.VideoMinRate);
    positive("bt", o.VideoBitrateTolerance);
    positive("bufsize", o.VideoBufferSize);
    Apply(state, job, "vsync", IntText(o.VideoSyncMethod));
    text("vtag", o.VideoTag);
    Apply(state, job, "vlang", o.VideoLanguage);
    flag("sn", o.DisableSubtitle);
    Apply(state, job, "slang", o.SubtitleLanguage);
    Apply(state, job, "isync", o.InputSync ? "1" : "0");
    flag("copyts", o.CopyTimestamps);
    if (o.StartTime != kNoTime) {
        job.OptionApplied("ss", IntText(o.StartTime) + "us");
        state.StartTime = o.StartTime;
    }
    if (o.Duration != kNoTime) {
        job.OptionApplied("t", IntText(o.Duration) + "us");
        state.RecordingTime = o.Duration;
    }
    if (o.Timestamp >= 0) {
        // Zero stands for the current time; a positive value goes through TimestampToUnixSeconds;
        // negative means unset.
        const std::int64_t seconds = o.Timestamp == 0 ? std::int64_t(std::time(nullptr))
                                                      : TimestampToUnixSeconds(o.Timestamp);
        job.OptionApplied("timestamp", IntText(seconds));
        state.RecordingTimestamp = seconds;
    }
    // Each tag is a separate "metadata" option of the form key=value, e.g. Track 3 gives
    // "track=3".
    if (o.Year > 0)
        Apply(state, job, "metadata", "year=" + IntText(o.Year));
    if (o.Track > 0)
        Apply(state, job, "metadata", "track=" + IntText(o.Track));
    const std::pair<const char*, const std::string*> tags[] = {
        {"title", &o.Title},     {"author", &o.Author}, {"copyright", &o.Copyright},
        {"comment", &o.Comment}, {"album", &o.Album},   {"genre", &o.Genre},
    };
    for (const auto& [key, value] : tags)
        if (!value->empty())
            Apply(state, job, "metadata", std::string(key) + "=" + *value);

    // Frame size and filters last, so that crops act on the input's size.
    text("s", pending.Default("s"));
    text("vf", pending.Default("vf"));

    // Set before OpenOutput, which opens the output under this setting.
    job.SetHookEnabled(o.EnableHook);
    const int index = job.OpenOutput(o.FileName, o.JoinInputs);
    if (index < 0)
        return index;

    // Further streams, each with the next pending options of its kind.
    static const std::vector<const char*> kAudio = {"acodec", "apre"};
    static const std::vector<const char*> kVideo = {"vcodec", "vpre", "s", "vf"};
    static const std::vector<const char*> kSubtitle = {"scodec", "spre"};
    // New-stream lines are handled in the order written; before each, the next pending value of
    // each of its names is applied when non-empty, then the line itself.
    for (const TOptionLine& line : lines) {
        const std::vector<const char*>* names = line.Name == "newaudio"      ? &kAudio
                                                : line.Name == "newvideo"    ? &kVideo
                                                : line.Name == "newsubtitle" ? &kSubtitle
                                                                             : nullptr;
        if (!names)
            continue;
        for (const char* name : *names)
            text(name, pending.Take(name));
        Apply(state, job, line.Name, line.Value);
    }
    return index;
}

} // namespace vantiq::engine
