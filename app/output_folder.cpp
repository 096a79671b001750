/*
 * Checks a folder picked in the chooser and stores it under a settings key, and opens a stored
 * folder through an opener the caller passes in. ApplyChosenFolder warns about and rejects short,
 * multi-line or relative choices. When the choice cannot be written it stores the default output
 * folder instead, and it reports whether the settings write succeeded. OpenStoredFolder opens the
 * folder read from the settings and uses the shown text only to decide whether to act.
 */
#include "app/output_folder.h"

#include "app/text_values.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vantiq::app {

std::string NotValidDirectoryText(const std::string& folder) {
    return "The path " + folder + " is not a valid directory.";
}

std::string NoWritePermissionText(const std::string& login, const std::string& folder) {
    return "You login as " + login + " .You don't have permission to write to directory:" + folder;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so each code point counts
// once: "é/" (bytes C3 A9 2F) gives 2.
size_t CharacterCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

TBrowseResult ApplyChosenFolder(TSettings& settings, IDialogs& dialogs, const std::string& key,
                                const std::string& shown, const std::string& chosen) {
    TBrowseResult result;
    // An empty choice or the folder already shown returns the default result: Changed false,
    // Stored true.
    if (chosen.empty() || chosen == shown)
        return result;
    // A line break cannot be stored in the settings file; a relative path would depend on the
    // working folder.
    if (CharacterCount(chosen) < 4 || chosen.find_first_of("\r\n") != std::string::npos ||
        chosen.front() != '/') {
        dialogs.MessageBox(NotValidDirectoryText(chosen), kWarningTitle, TMsgButtons::Ok,
                           TMsgIcon::Warning);
        return result;
    }
    std::string folder = chosen;
    if (!platform::IsFolderWritable(chosen)) {
        dialogs.MessageBox(
            NoWritePermissionText(platform::TrimWhiteSpace(platform::GetLoginName()), chosen),
            kWarningTitle, TMsgButtons::Ok, TMsgIcon::Warning);
        // An unwritable choice is replaced by the default folder, and Changed is still set so the
        // window shows the default.
        folder = DefaultOutputFolder();
    }
    // Stored only records whether the write succeeded. Changed and Folder are set either way.
    result.Stored = settings.Ini().WriteString(kSettingsSection, key, folder);
    result.Changed = true;
    result.Folder = folder;
    return result;
}

bool OpenOutputFolder(const TSettings& settings, const std::string& shown,
                      const TDesktopOpener& open, std::string& error) {
    return OpenStoredFolder(settings, kKeyOutputDir, shown, open, error);
}

bool OpenStoredFolder(const TSettings& settings, const std::string& key, const std::string& shown,
                      const TDesktopOpener& open, std::string& error) {
    const std::string folder =
        settings.Ini().ReadString(kSettingsSection, key, DefaultOutputFolder());
    // The shown text, not the stored folder, decides whether anything happens; 2 characters or
    // fewer returns true without opening.
    if (CharacterCount(shown) <= 2)
        return true;
    // An empty opener is reported as a failure instead of being called.
    if (!open) {
        error = "no desktop handler";
        return false;
    }
    return open(folder, error);
}

} // namespace vantiq::app
