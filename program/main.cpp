// The vantiq program.
//
//   vantiq [FILE...]       the main window, with the files added
//   vantiq --libraries     binding report of the FFmpeg and SDL libraries
//   vantiq --info FILE...  what the probe reads of each file
//   vantiq --play FILE     plays a file in a window of its own
//   vantiq --transcode ... one conversion job with options of the option table
//   vantiq --list-formats  the output formats of the catalogue with their codes
//   vantiq --convert ...   converts files to one output format without a window
//   vantiq --help, -h      the commands (program/usage.cpp); --version the version
#include "engine/av/library_loader.h"
#include "program/commands.h"
#include "program/usage.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace vantiq;

namespace {

int LibraryReport() {
    auto& loader = engine::TLibraryLoader::Instance();
    loader.SetLibraryFolder(engine::TLibraryLoader::DefaultLibraryFolder());
    std::printf("Vantiq %s: library folder %s\n", VANTIQ_VERSION_TEXT,
                loader.LibraryFolder().c_str());
    std::fputs(loader.BindingReport(engine::kPlayerLibraries).c_str(), stdout);
    bool engineOk = loader.AllLoaded(engine::kEngineLibraries);
    bool playerOk = loader.AllLoaded(engine::kPlayerLibraries);
    std::printf("Engine libraries: %s\nPlayer libraries: %s\n", engineOk ? "all loaded" : "FAILED",
                playerOk ? "all loaded" : "FAILED");
    return engineOk && playerOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc <= 1)
        return program::RunWindow(argc, argv);
    if (std::strcmp(argv[1], "--libraries") == 0)
        return LibraryReport();
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        program::PrintHelp(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        program::PrintVersion(stdout);
        return 0;
    }
    struct Command {
        const char* name;
        int (*run)(int, char**);
    };
    static const Command kCommands[] = {{"--info", program::RunInfo},
                                        {"--play", program::RunPlay},
                                        {"--transcode", program::RunTranscode},
                                        {"--list-formats", program::RunListFormats},
                                        {"--convert", program::RunConvert}};
    for (const auto& c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0)
            return c.run(argc - 1, argv + 1);
    if (argv[1][0] == '-') {
        std::fprintf(stderr, "vantiq: unknown option '%s'\n", argv[1]);
        program::PrintUsage(stderr);
        return 2;
    }
    // Other arguments are files for the main window.
    return program::RunWindow(argc, argv);
}
