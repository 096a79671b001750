// vantiq --list-formats: the output formats of the catalogue, by group, with their codes.
#include "app/format_catalogue.h"
#include "app/format_list.h"
#include "app/global_object.h"
#include "app/startup.h"
#include "program/commands.h"

#include <cstdio>

namespace vantiq::program {

int RunListFormats(int argc, char** argv) {
    // Any argument after the command gets the usage text and exit code 2.
    if (argc > 1) {
        std::fprintf(stderr, "usage: vantiq --list-formats\n");
        return 2;
    }
    app::TGlobalObject globals;
    globals.InitDefaults();
    std::string error;
    // A failed install is only reported. The listing goes on with whatever catalogue file exists,
    // so codes missing from it show "(not in the catalogue)".
    if (!app::InstallFormatCatalogue(globals, app::ShippedCatalogueFile(), error))
        std::fprintf(stderr, "vantiq: %s\n", error.c_str());
    app::TFormatCatalogue catalogue(globals.FormatFile());
    // The groups and codes come from FormatGroups; the catalogue only tells whether a code is
    // present and gives its extension.
    for (const auto& group : app::FormatGroups()) {
        std::printf("%s\n", group.Header.c_str());
        for (const auto& entry : group.Entries) {
            const bool known = catalogue.HasSection(entry.Code);
            // The temporary string built for the extension lives until the end of this statement,
            // so its c_str stays valid for printf.
            std::printf("  %3d  %-42s %s\n", entry.Code, entry.Name.c_str(),
                        known ? ("." + catalogue.FileExt(entry.Code)).c_str()
                              : "(not in the catalogue)");
        }
    }
    return 0;
}

} // namespace vantiq::program
