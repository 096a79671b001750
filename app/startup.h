// The start-up steps that are not about windows: the global object's paths and texts, the
// format catalogue installed into the data folder, the libraries loaded (a failure is kept
// for the log, start-up goes on) and the output and snapshot folders checked.
#pragma once

#include "app/global_object.h"
#include "app/settings.h"
#include "engine/av/library_loader.h"

#include <string>

namespace vantiq::app {

// The catalogue shipped with the program: "vantiqformat.ini" beside the executable (a build
// folder, a folder the program was unpacked to) when it is there, else the one in the installed
// data folder, found from the executable's folder (<prefix>/bin -> <prefix>/share/vantiq) so
// that an install works under any prefix and after being moved. When neither exists, the
// installed data folder's file (the place an install should have filled, named in the error).
std::string ShippedCatalogueFile();

// Copies the shipped catalogue to globals.FormatFile() when that file does not exist yet, or
// when it is, byte for byte, a catalogue an earlier version of the program installed (so that
// an update brings its formats to users who never edited theirs); a catalogue edited by its
// user stays as it is. True when the data folder has a catalogue afterwards; false with the
// reason otherwise (an earlier catalogue that cannot be replaced stays, and is still usable).
bool InstallFormatCatalogue(const TGlobalObject& globals, const std::string& shippedFile,
                            std::string& error);

// The SHA-256 of the catalogue this program ships (app/data/vantiqformat.ini), in lower-case
// hex; and those of every catalogue earlier versions shipped. When the catalogue changes, its
// old digest moves to the earlier ones (a test compares the file with the first).
extern const char* const kShippedCatalogueDigest;
bool IsEarlierShippedCatalogue(const std::string& sha256Hex);

// The SHA-256 of a file's bytes in lower-case hex (empty when it cannot be read).
std::string FileSha256(const std::string& path);

// Loads a library set from the folder "LibAV" beside the executable (the system's libraries
// when the folder lacks them). False with the loader's message.
bool LoadStartLibraries(engine::TLibraryMask mask, std::string& error);

// Main-window show, step 3: an output or snapshot folder that cannot be written (or is not an
// absolute path) is replaced
// by the home folder + "/vavedadarudure", which is stored. Returns the output folder.
std::string CheckOutputFolders(TSettings& settings);

struct TStartResult {
    bool CatalogueReady = false;
    std::string CatalogueError;
    bool LibrariesLoaded = false;
    std::string LibraryError; // for the hidden log
};

// The steps in start-up order: InitDefaults, InstallFormatCatalogue, LoadStartLibraries.
// (The folder check belongs to the main window's show and runs on its own.)
TStartResult StartApplication(TGlobalObject& globals, engine::TLibraryMask mask,
                              const std::string& shippedCatalogue = ShippedCatalogueFile());

} // namespace vantiq::app
