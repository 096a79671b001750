// Binds the FFmpeg and SDL shared libraries at run time.
//
// One process-wide loader loads each library of its catalogue from the library folder (or the
// system's normal search), resolves every entry point of the library's list into the ff:: /
// sdl:: pointers, and unloads them again. A library counts as usable only when it is loaded
// and every one of its entries was found. The loader never throws: it returns false and keeps
// the reason in LastError().
//
// Loading and unloading happen on the main thread before any job or playback starts; the
// entry pointers are then read without locks by every thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace vantiq::engine {

enum TLibraryIndex : int {
    libAvcodec = 0,
    libAvdevice = 1,
    libAvfilter = 2,
    libAvformat = 3,
    libAvutil = 4,
    libSwscale = 5,
    libCRuntime = 6,
    libSDL = 7,
    libSwresample = 8,
};
constexpr int kLibraryCount = 9;

// A set of libraries: bit i for index i.
using TLibraryMask = std::uint16_t;
constexpr TLibraryMask LibraryBit(int index) {
    return static_cast<TLibraryMask>(1u << index);
}
// The set of the named libraries.
constexpr TLibraryMask LibrarySet(std::initializer_list<TLibraryIndex> libraries) {
    TLibraryMask mask = 0;
    for (TLibraryIndex library : libraries)
        mask = static_cast<TLibraryMask>(mask | LibraryBit(library));
    return mask;
}
// What a conversion needs.
constexpr TLibraryMask kEngineLibraries = LibrarySet(
    {libAvcodec, libAvfilter, libAvformat, libAvutil, libSwscale, libCRuntime, libSwresample});
// What playing needs: the engine's set plus SDL.
constexpr TLibraryMask kPlayerLibraries =
    static_cast<TLibraryMask>(kEngineLibraries | LibraryBit(libSDL));

struct TLibraryItem {
    int index;
    const char* baseName;
    int version; // < 0: none
    // Platform file name when it does not follow "lib" + base + ".so." + version.
    const char* fixedFileName;
    void (*loadEntries)(void* handle, const std::string& fileName); // throws FFmpegException
    void (*clearEntries)();
};

class TLibraryLoader {
public:
    static TLibraryLoader& Instance();

    TLibraryLoader(const TLibraryLoader&) = delete;
    TLibraryLoader& operator=(const TLibraryLoader&) = delete;

    static const TLibraryItem& Catalogue(int index);
    // Catalogue file name: "lib<base>.so.<version>", or the fixed name.
    static std::string CatalogueFileName(int index);
    // Folder "LibAV" beside the executable, with a trailing "/".
    static std::string DefaultLibraryFolder();

    std::string LastError() const;
    void SetLibraryFolder(const std::string& folder);
    std::string LibraryFolder() const;
    // An explicit path replaces the catalogue file name; empty clears it.
    void SetLibraryPath(int index, const std::string& path);
    // The explicit path when set, else the catalogue file name.
    std::string LibraryFileName(int index) const;
    // Install the engine logger's callback whenever avutil is loaded (default true).
    void SetInstallLogCallback(bool install);

    bool Load(int index);
    bool LoadSet(TLibraryMask mask);
    bool IsLoaded(int index) const;
    bool AllLoaded(TLibraryMask mask) const;
    void Unload(int index);
    void UnloadSet(TLibraryMask mask);

    // The file the loaded module came from (empty when not loaded).
    std::string LoadedPath(int index) const;
    // Every library of the catalogue: file, where it came from, version, loaded or the error.
    std::string BindingReport(TLibraryMask mask);

    // Resolves one symbol into slot; a missing one throws FFmpegException with the
    // "Load function" or "Load variable" text.
    static void ResolveSymbol(void* handle, const char* name, const std::string& fileName,
                              bool isVariable, void* slot);

private:
    TLibraryLoader();
    ~TLibraryLoader();

    struct TLibraryStatus {
        void* handle = nullptr;
        bool resolved = false;
        std::string explicitPath;
        std::vector<void*> dependencies; // folder copies of needed libraries, loaded first
    };

    void UnloadLocked(int index);
    bool LoadLocked(int index);
    void* OpenFromFolder(const std::string& path, TLibraryStatus& status, int depth);

    mutable std::mutex m_lock; // guards every member below
    std::string m_lastError;
    std::string m_folder;
    bool m_installLogCallback = true;
    TLibraryStatus m_status[kLibraryCount];
};

} // namespace vantiq::engine
