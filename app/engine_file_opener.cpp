/*
 * Opens a media file for the list through the engine. A temporary task is added for the file, its
 * first probe is read into a TProbeResult, and the task is removed again. LoadLibraries is
 * expected to succeed before OpenFile is used.
 */
#include "app/engine_file_opener.h"

#include "convert/convert_engine.h"
#include "engine/av/library_loader.h"

namespace vantiq::app {

TEngineFileOpener::TEngineFileOpener(engine::TCustomConvertEngine& engine,
                                     std::string libraryFolder)
    : m_engine(engine), m_libraryFolder(std::move(libraryFolder)) {}

bool TEngineFileOpener::LoadLibraries(std::string& error) {
    // If the libraries are already loaded, no folder is consulted.
    if (engine::TLibraryLoader::Instance().AllLoaded(engine::kEngineLibraries))
        return true;
    // An empty configured folder means the loader's default folder is used.
    const std::string folder =
        m_libraryFolder.empty() ? engine::TLibraryLoader::DefaultLibraryFolder() : m_libraryFolder;
    if (m_engine.LoadLibraries(folder))
        return true;
    error = m_engine.LastError();
    return false;
}

void TEngineFileOpener::ClearTasks() {
    m_engine.ClearTasks();
}

bool TEngineFileOpener::OpenFile(const std::string& path, TProbeResult& result,
                                 std::string& error) {
    engine::TInputOptions input;
    engine::InitInputOptions(input);
    input.FileName = path;
    // A negative task id means failure. No task exists then, so nothing is removed.
    const int task = m_engine.AddTask(path, &input);
    if (task < 0) {
        error = m_engine.LastError();
        if (error.empty())
            error = "Cannot open " + path;
        return false;
    }
    // Without a probe, result is not reset; only FileName is written.
    if (media::TMediaProbe* probe = m_engine.GetProbe(task, 0))
        result = ReadProbeResult(*probe);
    result.FileName = path;
    // The task is removed so that opening a file leaves the engine's task list as it was.
    m_engine.RemoveTask(task);
    return true;
}

} // namespace vantiq::app
