// The application's global object: paths of the two settings files, product texts and small
// system queries. One instance is made at start-up and handed to whatever needs it.
#pragma once

#include <string>

namespace vantiq::app {

// File names inside the common application data folder.
inline constexpr const char* kSettingsFileName = "vantiqvideoconverter.ini";
inline constexpr const char* kFormatFileName = "vantiqformat.ini";

inline constexpr const char* kProductName = "Vantiq";
// The version text shown until the program's own version replaces it.
inline constexpr const char* kInitialVersionText = " ver 1.40 ";

class TGlobalObject {
public:
    TGlobalObject() = default;

    const std::string& HelpAddress() const { return m_helpAddress; }
    const std::string& SettingsFile() const { return m_settingsFile; }
    const std::string& FormatFile() const { return m_formatFile; }
    const std::string& ProductName() const { return m_productName; }
    const std::string& VersionText() const { return m_versionText; }
    const std::string& WebAddress() const { return m_webAddress; }
    const std::string& SupportAddress() const { return m_supportAddress; }

    // Each setter ignores an empty value; the two path setters also ignore a value of three
    // characters or fewer.
    void SetHelpAddress(const std::string& value);
    void SetSettingsFile(const std::string& value);
    void SetFormatFile(const std::string& value);
    void SetProductName(const std::string& value);
    void SetVersionText(const std::string& value);
    void SetWebAddress(const std::string& value);
    void SetSupportAddress(const std::string& value);

    // The special folder with that identifier, with a trailing separator; empty when the
    // system has none. 35 is the common application data folder.
    static std::string GetSpecialFolder(int folderId);
    // Creates and deletes a temporary file with the prefix "DA" in the folder.
    static bool IsFolderWritable(const std::string& folder);
    // Login name of the current user.
    static std::string GetUserName();
    // " major.minor" + release + build + " " of the program's version.
    static std::string GetFileVersionText();
    // The last n characters of the text (all of it when shorter).
    static std::string RightStr(const std::string& text, size_t n);

    // Creation step of the main window: the data folder's two file paths, the product texts
    // and the web addresses.
    void InitDefaults();

private:
    std::string m_helpAddress;
    std::string m_settingsFile;
    std::string m_formatFile;
    std::string m_productName;
    std::string m_versionText;
    std::string m_webAddress;
    std::string m_supportAddress;
};

} // namespace vantiq::app
