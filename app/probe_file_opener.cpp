/*
 * Opens files through one media probe to tell whether they are readable, after making sure the
 * engine libraries are loaded in the shared loader.
 */
#include "app/probe_file_opener.h"

#include "engine/av/ffmpeg_exception.h"
#include "media/probe/media_probe.h"

namespace vantiq::app {

TProbeFileOpener::TProbeFileOpener(std::string libraryFolder)
    : m_libraryFolder(std::move(libraryFolder)), m_probe(std::make_unique<media::TMediaProbe>()) {}

TProbeFileOpener::~TProbeFileOpener() = default;

bool TProbeFileOpener::LoadLibraries(std::string& error) {
    auto& loader = engine::TLibraryLoader::Instance();
    // The loader is process-wide: once the set is loaded, the library folder is not set again.
    if (loader.AllLoaded(engine::kEngineLibraries))
        return true;
    loader.SetLibraryFolder(m_libraryFolder.empty() ? engine::TLibraryLoader::DefaultLibraryFolder()
                                                    : m_libraryFolder);
    if (loader.LoadSet(engine::kEngineLibraries))
        return true;
    error = loader.LastError();
    return false;
}

bool TProbeFileOpener::OpenFile(const std::string& path, TProbeResult& result, std::string& error) {
    try {
        if (!m_probe->LoadFile(path)) {
            error = m_probe->LastError();
            if (error.empty())
                error = "Cannot open " + path;
            return false;
        }
        result = ReadProbeResult(*m_probe);
        // The probe is closed after reading, on success and on an exception alike, so each call
        // starts with no file open.
        m_probe->CloseFile();
        return true;
    } catch (const engine::FFmpegException& e) {
        m_probe->CloseFile();
        error = e.what();
        return false;
    }
}

} // namespace vantiq::app
