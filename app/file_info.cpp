/*
 * Fills the file information window's texts for one file: ReadFileInfo makes the path the engine's
 * only task and also loads it in the engine's own probe, then reads length, format and the first
 * video and audio streams. RotationText, FileInfoSourceName and AudioFormatFromReport turn single
 * values into the window's strings.
 */
#include "app/file_info.h"

#include "app/preview_values.h"
#include "convert/convert_engine.h"
#include "engine/options/option_records.h"

#include <sstream>

namespace vantiq::app {

namespace {
// Names longer than kNameLimit characters are cut to kNameKeep characters by ShortPathText.
constexpr size_t kNameLimit = 45;
constexpr size_t kNameKeep = 40;
} // namespace

std::string FileInfoSourceName(const std::string& path) {
    return ShortPathText(path, kNameLimit, kNameKeep);
}

std::string RotationText(int degrees) {
    // Any value of 0 or below reads "none"; 90 gives "90 degrees clockwise".
    return degrees > 0 ? std::to_string(degrees) + " degrees clockwise" : std::string("none");
}

std::string AudioFormatFromReport(const std::string& report) {
    static const std::string kStream = "Stream #";
    static const std::string kAudio = "Audio: ";
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t");
        // A line counts only when its first non-blank text is "Stream #", so "Audio:" inside a
        // metadata line is ignored.
        if (first == std::string::npos || line.compare(first, kStream.size(), kStream) != 0)
            continue;
        const auto audio = line.find(kAudio);
        if (audio == std::string::npos)
            continue;
        const auto start = audio + kAudio.size();
        const auto comma = line.find(',', start);
        // For "Stream #0:1: Audio: aac (LC), 44100 Hz" the result is "aac (LC)"; a matching line
        // without a comma ends the search with an empty result.
        return comma == std::string::npos ? std::string() : line.substr(start, comma - start);
    }
    return {};
}

TFileInfoTexts ReadFileInfo(engine::TCustomConvertEngine& engine, const std::string& path) {
    TFileInfoTexts t;
    // Clearing first leaves the new input as task 0, whose probe is read next.
    engine.ClearTasks();
    engine::TInputOptions input;
    engine::InitInputOptions(input);
    input.FileName = path;
    const int task = engine.AddTask(path, &input);
    media::TMediaProbe* taskProbe = task >= 0 ? engine.GetProbe(task, 0) : nullptr;
    media::TMediaProbe& probe = engine.Probe();
    if (!taskProbe || !probe.LoadFile(path)) {
        // The error comes from the engine when the task was not made, else from the probe that
        // failed to load; an empty reason falls back to a fixed text.
        t.Error = task < 0 || !taskProbe ? engine.LastError() : probe.LastError();
        if (t.Error.empty())
            t.Error = "the file cannot be read";
        return t;
    }
    if (probe.VideoStreamCount() <= 0)
        return t;
    t.Opened = true;
    t.SourceName = FileInfoSourceName(path);
    media::TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    t.FileLength = SecondsText(file.Duration);
    t.Format = probe.GetFormatName();
    const int video = probe.FirstVideoStream();
    if (probe.IsVideoStream(video)) {
        media::TVideoStreamInfo v;
        taskProbe->GetVideoStreamInfo(video, v);
        t.Resolution = std::to_string(v.Width) + "x" + std::to_string(v.Height);
        t.BitRate = std::to_string(v.BitRate);
        t.FrameRate = std::to_string(v.FrameRateNum);
        t.TotalFrame = std::to_string(v.FrameRateDen);
        t.Rotation = RotationText(v.Rotation);
    }
    const int audio = probe.FirstAudioStream();
    // Without an audio stream the audio texts stay empty while the video texts are kept.
    if (audio < 0 || !probe.IsAudioStream(audio))
        return t;
    media::TAudioStreamInfo a;
    taskProbe->GetAudioStreamInfo(audio, a);
    t.AudioBitRate = std::to_string(a.BitRate);
    t.SampleRate = std::to_string(a.SampleRate);
    t.Channel = std::to_string(a.Channels);
    t.AudioFormat = AudioFormatFromReport(probe.GetInfoText());
    return t;
}

} // namespace vantiq::app
