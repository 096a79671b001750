// IFileOpener on the media probe: a file counts as readable when the probe opens it and
// finds its streams. Used until the engine component takes over (its AddTask opens a job's
// input through the same probe).
#pragma once

#include "app/file_opener.h"
#include "engine/av/library_loader.h"

#include <memory>

namespace vantiq::media {
class TMediaProbe;
}

namespace vantiq::app {

class TProbeFileOpener : public IFileOpener {
public:
    // libraryFolder empty: the folder "LibAV" beside the executable.
    explicit TProbeFileOpener(std::string libraryFolder = {});
    ~TProbeFileOpener() override;

    bool LoadLibraries(std::string& error) override;
    void ClearTasks() override {}
    bool OpenFile(const std::string& path, TProbeResult& result, std::string& error) override;

private:
    std::string m_libraryFolder;
    std::unique_ptr<media::TMediaProbe> m_probe;
};

} // namespace vantiq::app
