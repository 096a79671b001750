// What adding files needs from the engine: the libraries, the task list and a way to open a
// file once to prove it is readable and to learn its duration and streams.
#pragma once

#include <cstdint>
#include <string>

namespace vantiq::media {
class TCustomMediaProbe;
}

namespace vantiq::app {

// What the probe learned about a source file.
struct TProbeResult {
    std::string FileName;
    std::string FormatName;       // the input format the probe detected
    std::int64_t DurationUs = -1; // microseconds; -1 when unknown
    int VideoStreamCount = 0;
    int AudioStreamCount = 0;
    // First video stream (-1 when there is none or the value is unknown).
    int Width = -1;
    int Height = -1;
    std::int32_t VideoBitRate = -1; // bit/s; 0 or -1 when unknown
    // How that picture is shown: its pixel aspect and the clockwise turn (0, 90, 180, 270)
    // that brings it upright; a still picture attached to the file (cover art) when CoverArt.
    int SampleAspectNum = 1;
    int SampleAspectDen = 1;
    int Rotation = 0;
    bool CoverArt = false;
};

// Reads the result from a probe with an open file.
TProbeResult ReadProbeResult(media::TCustomMediaProbe& probe);

class IFileOpener {
public:
    virtual ~IFileOpener() = default;
    // Loads the engine's libraries; false with the reason.
    virtual bool LoadLibraries(std::string& error) = 0;
    // Empties the engine's task list.
    virtual void ClearTasks() = 0;
    // Opens the file as a job's input would be opened and closes it again; false with the
    // reason when the engine cannot open it.
    virtual bool OpenFile(const std::string& path, TProbeResult& result, std::string& error) = 0;
};

} // namespace vantiq::app
