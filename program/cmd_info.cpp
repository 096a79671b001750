// vantiq --info FILE...: the probe's report of each file, or why it could not be read.
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/library_loader.h"
#include "media/probe/media_probe.h"
#include "program/commands.h"

#include <cstdio>
#include <exception>

namespace vantiq::program {

// Exit code 2 for no files, 1 when the libraries fail to load or any file fails, else 0.
int RunInfo(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vantiq --info FILE...\n");
        return 2;
    }
    auto& loader = engine::TLibraryLoader::Instance();
    loader.SetLibraryFolder(engine::TLibraryLoader::DefaultLibraryFolder());
    if (!loader.LoadSet(engine::kEngineLibraries)) {
        std::fprintf(stderr, "vantiq: %s\n", loader.LastError().c_str());
        return 1;
    }

    int failed = 0;
    media::TMediaProbe probe;
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        // A blank line separates the reports of consecutive files.
        if (i > 1)
            std::fputs("\n", stdout);
        try {
            if (probe.LoadFile(name)) {
                std::fputs(probe.GetInfoText().c_str(), stdout);
            } else {
                // stdout is flushed first so the error comes after the report before it when both
                // streams go to one terminal.
                std::fflush(stdout);
                std::fprintf(stderr, "vantiq: %s\n", probe.LastError().c_str());
                ++failed;
            }
        } catch (const std::exception& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "vantiq: %s: %s\n", name, e.what());
            ++failed;
        }
        // The probe is closed after every file, on success or failure, because the same probe is
        // reused for the next file.
        probe.CloseFile();
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}

} // namespace vantiq::program
