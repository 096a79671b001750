// What the file information window shows of one file: its name, length, container format and
// the numbers of its first video and audio streams, read through an engine component of the
// window's own.
#pragma once

#include <string>

namespace vantiq::engine {
class TCustomConvertEngine;
}

namespace vantiq::app {

struct TFileInfoTexts {
    bool Opened = false;    // the file opened and has a video stream: the texts below are set
    std::string Error;      // why nothing is shown, when the file did not open
    std::string SourceName; // shortened to 45 characters
    std::string FileLength; // "%d.%.3d Second"
    std::string Format;
    std::string Resolution; // "WxH"
    std::string BitRate;
    std::string FrameRate;  // the frame rate's numerator
    std::string TotalFrame; // its denominator
    std::string Rotation;   // "none" or "90 degrees clockwise" (180, 270): how it is turned
    std::string AudioFormat;
    std::string AudioBitRate;
    std::string SampleRate;
    std::string Channel;
};

// The rotation box: "none" for 0, else "<degrees> degrees clockwise".
std::string RotationText(int degrees);

// The source name label: the path when it has at most 45 characters, else its first 40, "..",
// its extension and two blanks.
std::string FileInfoSourceName(const std::string& path);

// The audio codec as the first audio stream line of a probe report prints it: the text after
// "Audio: " up to the next ",". Only stream lines count (a tag value holding "Audio:" does
// not); empty when there is none or the line has no ",".
std::string AudioFormatFromReport(const std::string& report);

// Empties the engine's job list and opens path as its one input (and in its own probe). A
// file that does not open, or has no video stream, gives texts with Opened false; one without
// audio leaves the audio texts empty. The job list is left holding the input until
// ClearTasks.
TFileInfoTexts ReadFileInfo(engine::TCustomConvertEngine& engine, const std::string& path);

} // namespace vantiq::app
