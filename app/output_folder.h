// The output folder controls' rules: Browse (a folder chosen for "OutPutDir" or
// "SnapOutPutDir") and Open (the output folder shown in the desktop's file browser).
#pragma once

#include "app/dialogs.h"
#include "app/settings.h"

#include <functional>
#include <string>

namespace vantiq::app {

// "The path " + folder + " is not a valid directory."
std::string NotValidDirectoryText(const std::string& folder);
// "You login as " + login + " .You don't have permission to write to directory:" + folder
std::string NoWritePermissionText(const std::string& login, const std::string& folder);

struct TBrowseResult {
    bool Changed = false;
    std::string Folder; // the folder now stored and to be shown, when Changed
    bool Stored = true; // false when the settings file could not be written
};

// A folder chosen by the chooser for key, with shown the folder the window shows now:
// nothing when it is empty or the one shown; shorter than 4 characters, holding a line break
// (which the settings file cannot hold) or not an absolute path: "is not a valid directory."
// and nothing changes; writable: stored; else the login
// message and the default folder ($HOME/vavedadarudure) is stored instead.
TBrowseResult ApplyChosenFolder(TSettings& settings, IDialogs& dialogs, const std::string& key,
                                const std::string& shown, const std::string& chosen);

// Open: the stored "OutPutDir" is opened when the shown text is longer than 2 characters.
// False with the reason when the opener failed; true when it opened or had nothing to do.
using TDesktopOpener = std::function<bool(const std::string& pathOrUrl, std::string& error)>;
bool OpenOutputFolder(const TSettings& settings, const std::string& shown,
                      const TDesktopOpener& open, std::string& error);
// The same for the folder stored under key of section "settings" ("SnapOutPutDir": the
// preferences' Open), default the home folder + "/vavedadarudure".
bool OpenStoredFolder(const TSettings& settings, const std::string& key, const std::string& shown,
                      const TDesktopOpener& open, std::string& error);

// Number of characters (code points) of a UTF-8 text.
size_t CharacterCount(const std::string& text);

} // namespace vantiq::app
