/*
 * Runs the start-up steps that need no window and checks the output folders. StartApplication
 * calls InitDefaults before the catalogue's target is read from the globals, then installs the
 * catalogue and loads the libraries, keeping each outcome and message apart in the result so that
 * a failed step does not stop the next. An installed catalogue is judged by its SHA-256 digest: it
 * is replaced only when the digest is on the earlier list. CheckOutputFolders runs separately and
 * rewrites unusable folders in the settings.
 */
#include "app/startup.h"

#include "platform/paths.h"
#include "platform/system.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace vantiq::app {

namespace fs = std::filesystem;

std::string ShippedCatalogueFile() {
    const fs::path programDir(platform::ExecutableDir());
    const std::string beside = (programDir / kFormatFileName).lexically_normal().string();
    if (platform::FileExists(beside))
        return beside;
    // VANTIQ_DATA_FROM_PROGRAM: the install's data folder relative to its program folder.
    return (programDir / VANTIQ_DATA_FROM_PROGRAM / kFormatFileName).lexically_normal().string();
}

const char* const kShippedCatalogueDigest =
    "60c12a24c1bd7030724e56063deea8c1e655a6109477b380536cb189032b9ba8";

bool IsEarlierShippedCatalogue(const std::string& sha256Hex) {
    static const char* const kEarlier[] = {
        // Xbox MP4 in MPEG-4 Part 2 by default.
        "251e6978becaf48fb2902570a139766bf534dc8b84a2d86550b500b85992ea00",
    };
    for (const char* digest : kEarlier)
        if (sha256Hex == digest)
            return true;
    return false;
}

std::string FileSha256(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the whole open file; a read failure gives an empty result, as a file that
    // cannot be opened does.
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex().toStdString();
}

bool InstallFormatCatalogue(const TGlobalObject& globals, const std::string& shippedFile,
                            std::string& error) {
    const std::string target = globals.FormatFile();
    if (target.empty()) {
        error = "No data folder for the format catalogue";
        return false;
    }
    std::error_code ec;
    // An existence check that fails leaves upgrading false, so the shipped file must exist and is
    // copied.
    const bool upgrading = fs::exists(target, ec);
    if (upgrading) {
        const std::string installed = FileSha256(target);
        // Keeps the installed file when its digest is not a known earlier one (edited, or already
        // this version's), when there is no shipped file, or when the shipped file has the same
        // digest.
        if (!IsEarlierShippedCatalogue(installed) || !platform::FileExists(shippedFile) ||
            FileSha256(shippedFile) == installed)
            return true;
        // An earlier version's catalogue, never edited: replaced by this version's below.
    } else if (!platform::FileExists(shippedFile)) {
        error = "The format catalogue " + shippedFile + " is missing";
        return false;
    }
    fs::create_directories(fs::path(target).parent_path(), ec);
    // Copy beside the target and rename, so that a half-copied catalogue is never seen.
    const std::string temp = target + ".tmp-" + std::to_string(::getpid());
    // The process id in the temporary name keeps two running programs apart; overwrite_existing
    // replaces a leftover with the same name.
    fs::copy_file(shippedFile, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        error = "Cannot install the format catalogue into " + target;
        return upgrading; // the earlier one is still there to use
    }
    return true;
}

bool LoadStartLibraries(engine::TLibraryMask mask, std::string& error) {
    auto& loader = engine::TLibraryLoader::Instance();
    // A second call with libraries already loaded leaves the loader and its folder untouched.
    if (loader.AllLoaded(mask))
        return true;
    loader.SetLibraryFolder(engine::TLibraryLoader::DefaultLibraryFolder());
    if (loader.LoadSet(mask))
        return true;
    error = loader.LastError();
    return false;
}

std::string CheckOutputFolders(TSettings& settings) {
    const std::string fallback = DefaultOutputFolder();
    // A relative folder (a hand-edited file) would depend on the working directory.
    auto usable = [](const std::string& folder) {
        return !folder.empty() && folder.front() == '/' && platform::IsFolderWritable(folder);
    };
    std::string output = settings.OutputDir();
    if (!usable(output)) {
        output = fallback;
        settings.SetOutputDir(output);
    }
    // The snapshot folder is judged on its own, so it may be replaced while the output folder
    // stays.
    if (!usable(settings.SnapOutputDir()))
        settings.SetSnapOutputDir(fallback);
    return output;
}

TStartResult StartApplication(TGlobalObject& globals, engine::TLibraryMask mask,
                              const std::string& shippedCatalogue) {
    TStartResult result;
    globals.InitDefaults();
    result.CatalogueReady =
        InstallFormatCatalogue(globals, shippedCatalogue, result.CatalogueError);
    result.LibrariesLoaded = LoadStartLibraries(mask, result.LibraryError);
    return result;
}

} // namespace vantiq::app
