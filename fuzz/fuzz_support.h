// Shared pieces of the fuzz targets: binding the engine libraries once per process.
#pragma once

#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_api.h"
#include "engine/av/ffmpeg_headers.h"
#include "engine/av/library_loader.h"

#include <cstdio>
#include <cstdlib>

namespace vantiq::fuzz {

// Binds the engine's libraries from the system; a target that needs them cannot run without.
inline void LoadEngineLibrariesOrDie() {
    auto& loader = engine::TLibraryLoader::Instance();
    if (!loader.LoadSet(engine::kEngineLibraries)) {
        std::fprintf(stderr, "cannot load the engine libraries: %s\n", loader.LastError().c_str());
        std::abort();
    }
}

} // namespace vantiq::fuzz
