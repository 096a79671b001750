/*
 * Reads and writes the program's settings through one INI file. It holds the key table with its
 * defaults and the computed defaults for the format name and the output folders. TSettings getters
 * each read a value with a fallback; its setters write the value at once and report whether the
 * write succeeded. Integer getters go through ReadInt, which turns a value outside 32 bits into
 * the getter's default, and some getters then narrow the range further.
 */
#include "app/settings.h"

#include "app/format_list.h"
#include "platform/system.h"

#include <algorithm>
#include <climits>

namespace vantiq::app {

const std::vector<TSettingsKey>& SettingsKeys() {
    // Each entry gives the name, whether the value is an integer, and the default as text. An
    // empty default stands for a computed one that DefaultText supplies.
    static const std::vector<TSettingsKey> keys = {
        {kKeySkinIndex, true, "0"},
        {kKeyFormatCode, true, "1"},
        {kKeyFormatName, false, ""},
        {kKeyOutputDir, false, ""},
        {kKeySnapOutputDir, false, ""},
        {kKeyVolume, true, "0"},
        {kKeyMute, true, "0"},
        {kKeyPriority, true, "1"},
        {kKeySnapFullSize, true, "1"},
        {kKeySnapSmallSize, true, "1"},
        {kKeySnapBmp, true, "1"},
        {kKeySnapJpg, true, "1"},
        {kKeyJpgCompression, true, "30"},
        {kKeyJobsAtOnce, true, "0"}, // files converted at once: 0 automatic
    };
    return keys;
}

std::string DefaultText(const TSettingsKey& key) {
    const std::string name = key.Name;
    // Only these three keys have computed defaults; every other key returns its text from the
    // table.
    if (name == kKeyFormatName)
        return DefaultFormatName();
    if (name == kKeyOutputDir || name == kKeySnapOutputDir)
        return DefaultOutputFolder();
    return key.Default;
}

std::string DefaultOutputFolder() {
    // The home folder is taken from the environment variable USERPROFILE. Trailing slashes are
    // dropped, so "/home/u/" gives "/home/u/vavedadarudure".
    std::string home = platform::GetEnvironmentVariable("USERPROFILE");
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // A home of "/" (or of slashes only) becomes empty, so the result is "/vavedadarudure" rather
    // than "//vavedadarudure".
    if (home == "/")
        home.clear();
    return home + "/vavedadarudure";
}

std::string DefaultFormatName() {
    const TFormatEntry* entry = FindFormat(kDefaultFormatCode);
    // Empty when the built-in format list has no entry for the default code.
    return entry ? entry->Name : std::string();
}

std::string FormatSection(int code) {
    // Example: code 12 gives "formatInfo12".
    return "formatInfo" + std::to_string(code);
}

TSettings::TSettings(std::string path) : m_ini(std::move(path)) {}

int TSettings::ReadInt(const char* key, int defaultValue) const {
    long long v = m_ini.ReadInteger(kSettingsSection, key, defaultValue);
    // A stored value such as 3000000000 parses but does not fit an int, so the caller's default is
    // returned instead.
    if (v < INT_MIN || v > INT_MAX)
        return defaultValue;
    return static_cast<int>(v);
}

bool TSettings::WriteValue(const std::string& section, const std::string& key,
                           const std::string& value) {
    return m_ini.WriteString(section, key, value);
}

int TSettings::SkinIndex() const {
    return ReadInt(kKeySkinIndex, 0);
}
bool TSettings::SetSkinIndex(int value) {
    return m_ini.WriteInteger(kSettingsSection, kKeySkinIndex, value);
}

int TSettings::FormatCode() const {
    return ReadInt(kKeyFormatCode, kDefaultFormatCode);
}
bool TSettings::SetFormatCode(int code) {
    return WriteValue(kSettingsSection, kKeyFormatCode, std::to_string(code));
}

std::string TSettings::FormatName() const {
    return m_ini.ReadString(kSettingsSection, kKeyFormatName, DefaultFormatName());
}
bool TSettings::SetFormatName(const std::string& name) {
    return WriteValue(kSettingsSection, kKeyFormatName, name);
}

std::string TSettings::OutputDir() const {
    return m_ini.ReadString(kSettingsSection, kKeyOutputDir, DefaultOutputFolder());
}
bool TSettings::SetOutputDir(const std::string& folder) {
    return WriteValue(kSettingsSection, kKeyOutputDir, folder);
}

std::string TSettings::SnapOutputDir() const {
    return m_ini.ReadString(kSettingsSection, kKeySnapOutputDir, DefaultOutputFolder());
}
bool TSettings::SetSnapOutputDir(const std::string& folder) {
    return WriteValue(kSettingsSection, kKeySnapOutputDir, folder);
}

int TSettings::Volume() const {
    int v = ReadInt(kKeyVolume, kDefaultVolume);
    return v < 0 || v > kMaxVolume ? kOutOfRangeVolume : v;
}
void TSettings::SetVolume(int value) {
    m_ini.WriteInteger(kSettingsSection, kKeyVolume, value);
}

bool TSettings::Mute() const {
    // Only a stored 1 counts as on; 0 or 2 count as off.
    return ReadInt(kKeyMute, 0) == 1;
}
void TSettings::SetMute(bool value) {
    m_ini.WriteBool(kSettingsSection, kKeyMute, value);
}

int TSettings::Priority() const {
    return ReadInt(kKeyPriority, kDefaultPriority);
}
bool TSettings::SetPriority(int value) {
    return m_ini.WriteInteger(kSettingsSection, kKeyPriority, value);
}

int TSettings::JobsAtOnce() const {
    return std::max(ReadInt(kKeyJobsAtOnce, 0), 0);
}

bool TSettings::SetJobsAtOnce(int value) {
    return m_ini.WriteInteger(kSettingsSection, kKeyJobsAtOnce, value);
}

bool TSettings::SnapFullSize() const {
    // A missing key reads as on (default 1); any stored value other than 1 reads as off.
    return ReadInt(kKeySnapFullSize, 1) == 1;
}
bool TSettings::SnapSmallSize() const {
    return ReadInt(kKeySnapSmallSize, 1) == 1;
}
bool TSettings::SnapBmp() const {
    return ReadInt(kKeySnapBmp, 1) == 1;
}
bool TSettings::SnapJpg() const {
    return ReadInt(kKeySnapJpg, 1) == 1;
}
int TSettings::JpgCompression() const {
    return ReadInt(kKeyJpgCompression, kDefaultJpgCompression);
}
bool TSettings::SetSnapFullSize(bool value) {
    return m_ini.WriteBool(kSettingsSection, kKeySnapFullSize, value);
}
bool TSettings::SetSnapSmallSize(bool value) {
    return m_ini.WriteBool(kSettingsSection, kKeySnapSmallSize, value);
}
bool TSettings::SetSnapBmp(bool value) {
    return m_ini.WriteBool(kSettingsSection, kKeySnapBmp, value);
}
bool TSettings::SetSnapJpg(bool value) {
    return m_ini.WriteBool(kSettingsSection, kKeySnapJpg, value);
}
bool TSettings::SetJpgCompression(int value) {
    return m_ini.WriteInteger(kSettingsSection, kKeyJpgCompression, value);
}

bool TSettings::GroupCollapsed(int group) const {
    // Each group has a key named by its number, for example key "3" for group 3; a missing key
    // reads as collapsed.
    return m_ini.ReadBool(kGroupStateSection, std::to_string(group), true);
}
bool TSettings::SetGroupCollapsed(int group, bool collapsed) {
    return m_ini.WriteBool(kGroupStateSection, std::to_string(group), collapsed);
}

std::string TSettings::FormatValue(int code, const std::string& key,
                                   const std::string& defaultValue) const {
    return m_ini.ReadString(FormatSection(code), key, defaultValue);
}

bool TSettings::FormatSectionExists(int code) const {
    return m_ini.SectionExists(FormatSection(code));
}

std::string TSettings::ZoomMode(int code) const {
    // Only the user's section of the format is read here.
    return FormatValue(code, "parazoom", "lbox");
}

} // namespace vantiq::app
