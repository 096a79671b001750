/*
 * Loads the FFmpeg libraries, SDL and the C runtime at run time, and fills the ff:: and sdl::
 * pointers. A fixed catalogue gives each library its file name and a pair of routines that resolve
 * or clear its entry table. Per-index status records the handle, the dependencies opened for it,
 * and whether its symbols resolved. A library folder is preferred, with same-folder dependencies
 * opened first; otherwise the system search is used, and any unresolved symbol unloads the library
 * again. Public calls take m_lock and delegate to the Locked variants; loading avutil can install
 * the log callback, and loading avformat registers the Unicode protocol.
 */
#include "engine/av/library_loader.h"

#include "engine/av/elf_needed.h"
#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_api.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/sdl_api.h"
#include "engine/av/wide_file.h"
#include "platform/paths.h"

#include <cassert>
#include <cfenv>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <sstream>

namespace vantiq::engine {

namespace {

// name is looked up with dlsym, and slot is the address of the ff:: or sdl:: pointer that
// ResolveSymbol writes byte for byte.
struct EntrySlot {
    const char* name;
    void* slot; // address of the pointer to fill
};

// Each library's entry list expands to a table of {name, pointer to fill}.
#define VQ_ENTRY(name) {#name, reinterpret_cast<void*>(&ff::name)},
const EntrySlot k_avcodecEntries[] = {
#include "engine/av/entries/avcodec.inc"
};
const EntrySlot k_avdeviceEntries[] = {
#include "engine/av/entries/avdevice.inc"
};
const EntrySlot k_avfilterEntries[] = {
#include "engine/av/entries/avfilter.inc"
};
const EntrySlot k_avformatEntries[] = {
#include "engine/av/entries/avformat.inc"
};
const EntrySlot k_avutilEntries[] = {
#include "engine/av/entries/avutil.inc"
};
const EntrySlot k_swscaleEntries[] = {
#include "engine/av/entries/swscale.inc"
};
const EntrySlot k_swresampleEntries[] = {
#include "engine/av/entries/swresample.inc"
};
#undef VQ_ENTRY
#define VQ_ENTRY(name) {#name, reinterpret_cast<void*>(&sdl::name)},
const EntrySlot k_sdlEntries[] = {
#include "engine/av/entries/sdl.inc"
};
#undef VQ_ENTRY
// The C runtime is shared with the libraries here: its table is empty.
const EntrySlot* const k_cEntries = nullptr;

template <size_t N>
void LoadTable(const EntrySlot (&table)[N], void* handle, const std::string& file) {
    for (const auto& e : table)
        TLibraryLoader::ResolveSymbol(handle, e.name, file, false, e.slot);
}
template <size_t N> void ClearTable(const EntrySlot (&table)[N]) {
    // Zeroing each slot sets the pointer back to null, so a cleared entry reads as not loaded.
    for (const auto& e : table)
        std::memset(e.slot, 0, sizeof(void*));
}

// Generates a Load_x and Clear_x pair per library, bound to that library's table; the catalogue
// refers to these pairs.
#define VQ_ROUTINES(lib)                                                                           \
    void Load_##lib(void* h, const std::string& f) {                                               \
        LoadTable(k_##lib##Entries, h, f);                                                         \
    }                                                                                              \
    void Clear_##lib() {                                                                           \
        ClearTable(k_##lib##Entries);                                                              \
    }
VQ_ROUTINES(avcodec)
VQ_ROUTINES(avdevice)
VQ_ROUTINES(avfilter)
VQ_ROUTINES(avformat)
VQ_ROUTINES(avutil)
VQ_ROUTINES(swscale)
VQ_ROUTINES(swresample)
VQ_ROUTINES(sdl)
#undef VQ_ROUTINES
void Load_c(void*, const std::string&) {
    (void)k_cEntries;
}
// The C runtime gets a handle but has nothing to resolve or clear.
void Clear_c() {}

// Catalogue(index) reads kCatalogue[index] directly, so each row must sit at the position of its
// own index value. Names are built from the other fields: avutil with 57 becomes
// "libavutil.so.57", while SDL uses its fixed name.
const TLibraryItem kCatalogue[kLibraryCount] = {
    {libAvcodec, "avcodec", 59, nullptr, Load_avcodec, Clear_avcodec},
    {libAvdevice, "avdevice", 59, nullptr, Load_avdevice, Clear_avdevice},
    {libAvfilter, "avfilter", 8, nullptr, Load_avfilter, Clear_avfilter},
    {libAvformat, "avformat", 59, nullptr, Load_avformat, Clear_avformat},
    {libAvutil, "avutil", 57, nullptr, Load_avutil, Clear_avutil},
    {libSwscale, "swscale", 6, nullptr, Load_swscale, Clear_swscale},
    {libCRuntime, "c", 6, nullptr, Load_c, Clear_c},
    {libSDL, "SDL", -1, "libSDL-1.2.so.0", Load_sdl, Clear_sdl},
    {libSwresample, "swresample", 4, nullptr, Load_swresample, Clear_swresample},
};

std::string DlErrorText() {
    const char* e = dlerror();
    return e ? e : "unknown error";
}

// Splits at the last "/" into folder (with the slash) and file.
void SplitPath(const std::string& path, std::string& folder, std::string& file) {
    // For example, "/opt/x/libavutil.so.57" splits into "/opt/x/" and "libavutil.so.57", while
    // "libc.so.6" gives an empty folder.
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        file = path;
    } else {
        folder = path.substr(0, slash + 1);
        file = path.substr(slash + 1);
    }
}

// The libraries want all floating-point exceptions masked; keep the caller's setting to put
// back when the process ends.
struct FloatingPointGuard {
    std::fenv_t saved{};
    FloatingPointGuard() {
        std::fegetenv(&saved);
        // feholdexcept switches to non-stop mode, masking every floating-point exception and
        // clearing the raised flags.
        std::feholdexcept(&saved);
        std::fegetenv(&saved);
    }
    ~FloatingPointGuard() { std::fesetenv(&saved); }
};

} // namespace

TLibraryLoader& TLibraryLoader::Instance() {
    // The guard is built before the loader on first use, so masking is in place before any library
    // loads. Statics are destroyed in reverse order.
    static FloatingPointGuard fpGuard;
    static TLibraryLoader loader;
    return loader;
}

TLibraryLoader::TLibraryLoader() = default;

TLibraryLoader::~TLibraryLoader() = default; // modules stay mapped until the process ends

const TLibraryItem& TLibraryLoader::Catalogue(int index) {
    assert(index >= 0 && index < kLibraryCount);
    return kCatalogue[index];
}

std::string TLibraryLoader::CatalogueFileName(int index) {
    const auto& item = Catalogue(index);
    // A fixed name wins. Otherwise the name is "lib" + base + ".so", followed by ".version" only
    // when the version is 0 or more; swscale gives "libswscale.so.6".
    if (item.fixedFileName)
        return item.fixedFileName;
    std::string name = std::string("lib") + item.baseName + ".so";
    if (item.version >= 0)
        name += "." + std::to_string(item.version);
    return name;
}

std::string TLibraryLoader::DefaultLibraryFolder() {
    return platform::ExecutableDir() + "LibAV/";
}

std::string TLibraryLoader::LastError() const {
    std::lock_guard guard(m_lock);
    return m_lastError;
}

void TLibraryLoader::SetLibraryFolder(const std::string& folder) {
    std::lock_guard guard(m_lock);
    m_folder = folder;
}

std::string TLibraryLoader::LibraryFolder() const {
    std::lock_guard guard(m_lock);
    return m_folder;
}

void TLibraryLoader::SetLibraryPath(int index, const std::string& path) {
    std::lock_guard guard(m_lock);
    // The path is used only when the library is next opened; a handle that is already open is
    // kept.
    m_status[index].explicitPath = path;
}

std::string TLibraryLoader::LibraryFileName(int index) const {
    std::lock_guard guard(m_lock);
    return m_status[index].explicitPath.empty() ? CatalogueFileName(index)
                                                : m_status[index].explicitPath;
}

void TLibraryLoader::SetInstallLogCallback(bool install) {
    std::lock_guard guard(m_lock);
    m_installLogCallback = install;
}

void TLibraryLoader::ResolveSymbol(void* handle, const char* name, const std::string& fileName,
                                   bool isVariable, void* slot) {
    // Clearing dlerror first keeps a stale error from an earlier call out of the message.
    dlerror();
    void* sym = dlsym(handle, name);
    if (!sym) {
        std::string reason = DlErrorText();
        throw FFmpegException(
            Format(isVariable ? "Load variable %s@%s error: %s" : "Load function %s@%s error: %s",
                   name, fileName.c_str(), reason.c_str()));
    }
    // memcpy puts the symbol's address into the slot, which may be any pointer type, including a
    // function pointer.
    std::memcpy(slot, &sym, sizeof(void*));
}

// Loads a library by full path from the library folder. Whatever it needs that is also in
// that folder is loaded first, by full path, so that the dynamic linker binds the library to
// the folder's copies (it matches needed names against libraries already loaded) rather than
// to the system's.
void* TLibraryLoader::OpenFromFolder(const std::string& path, TLibraryStatus& status, int depth) {
    // Recursion stops at depth 8, which also ends cycles of needed names between files in the
    // folder; a library naming itself is skipped.
    if (depth < 8) {
        std::string folder, file;
        SplitPath(path, folder, file);
        for (const auto& needed : ElfNeededLibraries(path)) {
            std::string candidate = folder + needed;
            if (needed == file || !platform::FileExists(candidate))
                continue;
            // Each dependency handle is recorded so UnloadLocked can close it. A dependency that
            // fails to open is ignored, and the library's own dlopen decides.
            if (void* dep = OpenFromFolder(candidate, status, depth + 1))
                status.dependencies.push_back(dep);
        }
    }
    // RTLD_NOW resolves every symbol here, so a missing one fails now instead of at first call.
    // RTLD_LOCAL keeps the library's symbols out of the global scope.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

bool TLibraryLoader::LoadLocked(int index) {
    auto& status = m_status[index];
    const auto& item = kCatalogue[index];
    std::string fileName =
        status.explicitPath.empty() ? CatalogueFileName(index) : status.explicitPath;

    if (!status.handle) {
        std::string folder, file;
        SplitPath(fileName, folder, file);
        // A bare file name is looked for in the configured folder, with a trailing slash added
        // when it lacks one.
        if (folder.empty() && !m_folder.empty()) {
            folder = m_folder;
            if (folder.back() != '/')
                folder += '/';
        }
        if (!folder.empty() && platform::FileExists(folder + file)) {
            status.handle = OpenFromFolder(folder + file, status, 0);
        } else {
            // Not in the folder: the system's normal search (a name with a folder part is
            // taken as it is and not searched for).
            status.handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        if (!status.handle) {
            std::string reason = DlErrorText();
            m_lastError =
                Format("Load library %s error: %s", (folder + file).c_str(), reason.c_str());
            // Dependencies opened on the way to a failed library are closed again.
            for (void* dep : status.dependencies)
                dlclose(dep);
            status.dependencies.clear();
            return false;
        }
    }

    if (!status.resolved) {
        try {
            item.loadEntries(status.handle, fileName);
            status.resolved = true;
        } catch (const FFmpegException& e) {
            // The partly filled table is cleared so that no pointer into the library outlives it.
            item.clearEntries();
            m_lastError = e.what();
        }
    }
    if (!status.resolved) {
        // UnloadLocked closes the handle and its dependencies, so a failed load leaves nothing
        // open.
        UnloadLocked(index);
        return false;
    }

    // These steps run on every successful call, including calls for a library that was already
    // loaded.
    if (index == libAvutil && m_installLogCallback)
        TEngineLogger::Instance().Install();
    if (index == libAvformat)
        RegisterUnicodeProtocol();
    return true;
}

bool TLibraryLoader::Load(int index) {
    std::lock_guard guard(m_lock);
    return LoadLocked(index);
}

bool TLibraryLoader::LoadSet(TLibraryMask mask) {
    assert(mask != 0 && "LoadSet needs a non-empty set");
    std::lock_guard guard(m_lock);
    for (int i = 0; i < kLibraryCount; ++i) {
        if (!(mask & LibraryBit(i)))
            continue;
        // On failure, every library in the mask is unloaded, including any that were loaded before
        // this call.
        if (!LoadLocked(i)) {
            for (int j = 0; j < kLibraryCount; ++j)
                if (mask & LibraryBit(j))
                    UnloadLocked(j);
            return false;
        }
    }
    return true;
}

bool TLibraryLoader::IsLoaded(int index) const {
    std::lock_guard guard(m_lock);
    // A library counts as loaded only when it is both open and resolved.
    return m_status[index].handle && m_status[index].resolved;
}

bool TLibraryLoader::AllLoaded(TLibraryMask mask) const {
    assert(mask != 0 && "AllLoaded needs a non-empty set");
    std::lock_guard guard(m_lock);
    for (int i = 0; i < kLibraryCount; ++i)
        if ((mask & LibraryBit(i)) && !(m_status[i].handle && m_status[i].resolved))
            return false;
    return true;
}

void TLibraryLoader::UnloadLocked(int index) {
    auto& status = m_status[index];
    if (status.resolved) {
        // The logger forgets the library before avutil's pointers are cleared.
        if (index == libAvutil)
            TEngineLogger::Instance().Uninstall();
        kCatalogue[index].clearEntries();
        status.resolved = false;
    }
    if (status.handle) {
        dlclose(status.handle);
        status.handle = nullptr;
    }
    // Dependencies are closed after the library that needed them, in reverse of their opening
    // order.
    for (auto it = status.dependencies.rbegin(); it != status.dependencies.rend(); ++it)
        dlclose(*it);
    status.dependencies.clear();
}

void TLibraryLoader::Unload(int index) {
    std::lock_guard guard(m_lock);
    UnloadLocked(index);
}

void TLibraryLoader::UnloadSet(TLibraryMask mask) {
    std::lock_guard guard(m_lock);
    for (int i = 0; i < kLibraryCount; ++i)
        if (mask & LibraryBit(i))
            UnloadLocked(i);
}

std::string TLibraryLoader::LoadedPath(int index) const {
    std::lock_guard guard(m_lock);
    if (!m_status[index].handle)
        return {};
    link_map* map = nullptr;
    // The link map's l_name is the path the dynamic linker actually used; the result is empty when
    // it is unavailable.
    if (dlinfo(m_status[index].handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return map->l_name;
}

std::string TLibraryLoader::BindingReport(TLibraryMask mask) {
    std::ostringstream out;
    // Library versions pack major, minor and micro as major<<16 | minor<<8 | micro, so 0x3B0A64
    // prints as "59.10.100".
    auto versionText = [](unsigned v) {
        return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." +
               std::to_string(v & 0xFF);
    };
    for (int i = 0; i < kLibraryCount; ++i) {
        const auto& item = Catalogue(i);
        out << "[" << i << "] " << item.baseName << " (" << LibraryFileName(i) << ", version "
            << (item.version >= 0 ? std::to_string(item.version) : std::string("none")) << "): ";
        if (!(mask & LibraryBit(i))) {
            out << "not in the set\n";
            continue;
        }
        // BindingReport holds no lock itself, because Load, LastError, LoadedPath and
        // LibraryFileName each take the non-recursive m_lock. Each library in the mask stays
        // loaded after the report.
        if (!Load(i)) {
            out << LastError() << "\n";
            continue;
        }
        std::string from = LoadedPath(i);
        out << "loaded";
        if (!from.empty())
            out << " from " << from;
        std::string runtime;
        switch (i) {
        case libAvcodec:
            runtime = versionText(ff::avcodec_version());
            break;
        case libAvdevice:
            runtime = versionText(ff::avdevice_version());
            break;
        case libAvfilter:
            runtime = versionText(ff::avfilter_version());
            break;
        case libAvformat:
            runtime = versionText(ff::avformat_version());
            break;
        case libAvutil:
            runtime = versionText(ff::avutil_version());
            break;
        case libSwscale:
            runtime = versionText(ff::swscale_version());
            break;
        case libSwresample:
            runtime = versionText(ff::swresample_version());
            break;
        case libSDL: {
            // The version reported is that of the SDL library actually loaded.
            const SDL_version* v = sdl::SDL_Linked_Version();
            runtime = std::to_string(v->major) + "." + std::to_string(v->minor) + "." +
                      std::to_string(v->patch);
            break;
        }
        // The C runtime has no version call, so its line ends after the load path.
        default:
            break;
        }
        if (!runtime.empty())
            out << ", library version " << runtime;
        out << "\n";
    }
    return out.str();
}

} // namespace vantiq::engine
