// IFileOpener on the engine component: a file counts as readable when the engine accepts it
// as a job's input (AddTask); its probe then tells the duration and streams. The task is
// removed again at once: tasks are only made at Start.
#pragma once

#include "app/file_opener.h"

#include <string>

namespace vantiq::engine {
class TCustomConvertEngine;
}

namespace vantiq::app {

class TEngineFileOpener : public IFileOpener {
public:
    // libraryFolder empty: the folder "LibAV" beside the executable.
    explicit TEngineFileOpener(engine::TCustomConvertEngine& engine,
                               std::string libraryFolder = {});

    bool LoadLibraries(std::string& error) override;
    void ClearTasks() override;
    bool OpenFile(const std::string& path, TProbeResult& result, std::string& error) override;

private:
    engine::TCustomConvertEngine& m_engine;
    std::string m_libraryFolder;
};

} // namespace vantiq::app
