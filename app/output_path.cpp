/*
 * Makes sure the configured output folder exists and can be written, and picks an unused output
 * file name in it. EnsureOutputFolder reads the folder from the settings and creates it if needed.
 * When that fails it warns, then makes and stores the default folder instead. MakeOutputPath
 * chains that with FreeOutputName. A name counts as taken when anything exists at the path,
 * symlinks included, or when it is in a reserved set. TOutputNames keeps that set under a mutex,
 * so two Take calls cannot return the same name while neither has been released.
 */
#include "app/output_path.h"

#include "platform/system.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vantiq::app {

namespace fs = std::filesystem;

namespace {

// True when the folder exists (or was created with its parents) and a file can be made in it.
// processLimit: the failure was this process's (too many open files), not the folder's.
bool MakeUsable(const std::string& folder, std::string& reason, bool* processLimit = nullptr) {
    if (folder.empty()) {
        reason = "no folder given";
        return false;
    }
    // A relative folder would depend on the working directory of the moment.
    if (folder.front() != '/') {
        reason = "not an absolute path";
        return false;
    }
    std::error_code ec;
    // The error-code overloads do not throw, and create_directories also makes missing parents.
    // The second is_directory catches a call that reports no error yet leaves no folder.
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder)) {
            reason = ec ? ec.message() : "not a folder";
            return false;
        }
    }
    // errno is cleared so a value left by an earlier call is not read as this check's cause.
    // EMFILE or ENFILE means file handles ran out, not that the folder is bad.
    errno = 0;
    if (!platform::IsFolderWritable(folder)) {
        const int error = errno;
        if (error == EMFILE || error == ENFILE) {
            reason = std::strerror(error);
            if (processLimit)
                *processLimit = true;
        } else {
            reason = "the folder cannot be written";
        }
        return false;
    }
    return true;
}

// Empty stays empty instead of becoming "/"; "/a" becomes "/a/".
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool NameTaken(const std::string& path, const std::set<std::string>* reserved) {
    if (reserved && reserved->count(path))
        return true;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as taken. On an error
    // the status is not known, and exists() then gives false.
    return fs::exists(fs::symlink_status(path, ec));
}

} // namespace

std::string FileNamePart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// dot > 0 keeps a leading dot, so ".profile" stays whole while "clip.tar.gz" becomes "clip.tar".
std::string BaseName(const std::string& path) {
    std::string name = FileNamePart(path);
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

TOutputPath EnsureOutputFolder(TSettings& settings, IDialogs& dialogs, const std::string& key) {
    TOutputPath result;
    const std::string fallback = DefaultOutputFolder();
    std::string folder = settings.Ini().ReadString(kSettingsSection, key, fallback);
    std::string reason;
    bool processLimit = false;
    if (!MakeUsable(folder, reason, &processLimit)) {
        if (processLimit) {
            // Nothing is wrong with the folder: no message about it, no other folder.
            result.Error = "Cannot write to " + folder + ": " + reason;
            return result;
        }
        dialogs.MessageBox(CannotCreateOutputDirText(folder, fallback), kWarningTitle,
                           TMsgButtons::Ok, TMsgIcon::Warning);
        // The fallback gets one try, without the process-limit flag; if it fails, nothing is
        // written to the settings.
        if (!MakeUsable(fallback, reason)) {
            result.Error = "Cannot create output directory:" + fallback + " (" + reason + ")";
            return result;
        }
        // The fallback is stored only after it proved usable, so later reads of key return it.
        settings.Ini().WriteString(kSettingsSection, key, fallback);
        folder = fallback;
    }
    result.Ok = true;
    result.Path = WithSlash(folder);
    return result;
}

TOutputPath FreeOutputName(const std::string& folder, const std::string& sourcePath,
                           const std::string& suffix, const std::set<std::string>* reserved) {
    TOutputPath result;
    const std::string stem = WithSlash(folder) + BaseName(sourcePath);
    // For folder "/out/", source "/in/clip.mp4" and suffix ".mkv", the first candidate is
    // "/out/clip_(new).mkv", then "/out/clip_(new_1).mkv" and so on.
    std::string candidate = stem + "_(new)" + suffix;
    // A bound keeps a folder full of taken names from looping for ever.
    constexpr int kMaxNumber = 1000000;
    for (int n = 1; NameTaken(candidate, reserved); ++n) {
        // n is checked before the next candidate is built, so at most 1000001 names are tried, the
        // unnumbered one included.
        if (n > kMaxNumber) {
            result.Error = "No free output file name for " + stem + suffix;
            return result;
        }
        candidate = stem + "_(new_" + std::to_string(n) + ")" + suffix;
    }
    result.Ok = true;
    result.Path = candidate;
    return result;
}

void TOutputNames::Clear() {
    std::lock_guard guard(m_lock);
    m_names.clear();
}

TOutputPath TOutputNames::Take(const std::string& folder, const std::string& sourcePath,
                               const std::string& suffix) {
    std::lock_guard guard(m_lock);
    // Choosing and inserting under one lock keeps another thread from taking the same free name
    // between the check and the insert.
    TOutputPath path = FreeOutputName(folder, sourcePath, suffix, &m_names);
    if (path.Ok)
        m_names.insert(path.Path);
    return path;
}

void TOutputNames::Release(const std::string& path) {
    std::lock_guard guard(m_lock);
    m_names.erase(path);
}

TOutputPath MakeOutputPath(TSettings& settings, IDialogs& dialogs, const std::string& sourcePath,
                           const std::string& suffix, const std::set<std::string>* reserved) {
    // A failed folder result carries its error straight through, and no name is tried.
    TOutputPath folder = EnsureOutputFolder(settings, dialogs, kKeyOutputDir);
    if (!folder.Ok)
        return folder;
    return FreeOutputName(folder.Path, sourcePath, suffix, reserved);
}

} // namespace vantiq::app
