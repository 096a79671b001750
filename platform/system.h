// Small operating-system queries and actions the front end needs.
#pragma once

#include <string>

namespace vantiq::platform {

// Identifier of the common application data folder.
constexpr int kCommonAppData = 35;

// The special folder with that identifier, with a trailing "/" (created when missing); empty
// for identifiers this platform does not have. The common application data folder is
// $VANTIQ_DATA_DIR when set, else $XDG_DATA_HOME/vantiq/, else ~/.local/share/vantiq/.
std::string GetSpecialFolder(int folderId);

// Creates a temporary file with the prefix "DA" in the folder and deletes it; true only when
// both succeed.
bool IsFolderWritable(const std::string& folder);

// Login name of the effective user (empty when unknown).
std::string GetLoginName();

// An environment variable (empty when unset). "USERPROFILE" is the home folder here.
std::string GetEnvironmentVariable(const std::string& name);

// Opens a folder (or a web address) with the desktop's handler. The target is passed as one
// argument, never through a shell: web and mail addresses as they are, anything else as the
// file URL of its absolute path (so a name such as "-x" is neither an option nor an address).
// The handler is reaped when it ends. False with the reason in error when it cannot start.
bool OpenWithDesktop(const std::string& pathOrUrl, std::string& error);

// The argument OpenWithDesktop hands to the handler.
std::string DesktopTarget(const std::string& pathOrUrl);

// Asks the system to power off. False with the reason in error on failure.
bool PowerOff(std::string& error);

// True when the path lies on an optical disc file system (iso9660, udf).
bool IsOnCdRom(const std::string& path);
// The same against a given mount table (for tests).
bool IsOnCdRom(const std::string& path, const std::string& mountTable);

// " major.minor" + release + build + " ", all decimal: version 3.6.0.0 gives " 3.600 ".
std::string FileVersionText(int major, int minor, int release, int build);

// The last n characters of a text (all of it when shorter).
std::string RightStr(const std::string& text, size_t n);

} // namespace vantiq::platform
