/*
 * Fills and guards the fields of TGlobalObject. Each setter passes its value through one of two
 * filters, so an empty value keeps the field as it was, and so does a settings path too short to
 * name a file. The static queries hand straight on to the platform layer. InitDefaults builds both
 * paths from the common application data folder, then sets the product texts and web addresses.
 */
#include "app/global_object.h"

#include "platform/system.h"

namespace vantiq::app {

namespace {

void SetIfNotEmpty(std::string& field, const std::string& value) {
    if (!value.empty())
        field = value;
}

// A path of three characters or fewer cannot name a file in a folder.
void SetPath(std::string& field, const std::string& value) {
    // Four characters is the shortest path kept: "C:\a" is set, while "C:\" leaves the field
    // unchanged.
    if (value.size() > 3)
        field = value;
}

} // namespace

void TGlobalObject::SetHelpAddress(const std::string& value) {
    SetIfNotEmpty(m_helpAddress, value);
}
void TGlobalObject::SetSettingsFile(const std::string& value) {
    SetPath(m_settingsFile, value);
}
void TGlobalObject::SetFormatFile(const std::string& value) {
    SetPath(m_formatFile, value);
}
void TGlobalObject::SetProductName(const std::string& value) {
    SetIfNotEmpty(m_productName, value);
}
void TGlobalObject::SetVersionText(const std::string& value) {
    SetIfNotEmpty(m_versionText, value);
}
void TGlobalObject::SetWebAddress(const std::string& value) {
    SetIfNotEmpty(m_webAddress, value);
}
void TGlobalObject::SetSupportAddress(const std::string& value) {
    SetIfNotEmpty(m_supportAddress, value);
}

std::string TGlobalObject::GetSpecialFolder(int folderId) {
    return platform::GetSpecialFolder(folderId);
}

bool TGlobalObject::IsFolderWritable(const std::string& folder) {
    return platform::IsFolderWritable(folder);
}

std::string TGlobalObject::GetUserName() {
    return platform::GetLoginName();
}

std::string TGlobalObject::GetFileVersionText() {
    return platform::FileVersionText(VANTIQ_APP_VERSION_MAJOR, VANTIQ_APP_VERSION_MINOR,
                                     VANTIQ_APP_VERSION_PATCH, 0);
}

std::string TGlobalObject::RightStr(const std::string& text, size_t n) {
    return platform::RightStr(text, n);
}

void TGlobalObject::InitDefaults() {
    const std::string folder = GetSpecialFolder(platform::kCommonAppData);
    // With no data folder, both paths keep their earlier values rather than becoming bare file
    // names. The folder carries its own trailing separator, so each name is appended directly.
    if (!folder.empty()) {
        SetSettingsFile(folder + kSettingsFileName);
        SetFormatFile(folder + kFormatFileName);
    }
    SetProductName(kProductName);
    SetVersionText(kInitialVersionText);
    SetWebAddress("https://vantiq.example.org/");
    SetHelpAddress("https://vantiq.example.org/help/");
    SetSupportAddress("https://vantiq.example.org/support/");
}

} // namespace vantiq::app
