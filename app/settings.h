// The settings file "vantiqvideoconverter.ini": every key of section "settings" with its
// default, the picker's group states in section "lstformat", and the per-format sections
// "formatInfo" + N. Nothing is cached: every getter reads the file, every setter writes it.
// Section and key names match without regard to case ("Priority" is "priority").
#pragma once

#include "platform/ini_file.h"

#include <string>
#include <vector>

namespace vantiq::app {

inline constexpr const char* kSettingsSection = "settings";
inline constexpr const char* kGroupStateSection = "lstformat";

// Keys of section "settings".
inline constexpr const char* kKeySkinIndex = "skinIndex";
inline constexpr const char* kKeyFormatCode = "FormatCode";
inline constexpr const char* kKeyFormatName = "FormatName";
inline constexpr const char* kKeyOutputDir = "OutPutDir";
inline constexpr const char* kKeySnapOutputDir = "SnapOutPutDir";
inline constexpr const char* kKeyVolume = "volume";
inline constexpr const char* kKeyMute = "mute";
inline constexpr const char* kKeyPriority = "priority";
inline constexpr const char* kKeyJobsAtOnce = "jobsAtOnce";
inline constexpr const char* kKeySnapFullSize = "snapFullSize";
inline constexpr const char* kKeySnapSmallSize = "snapSmallSize";
inline constexpr const char* kKeySnapBmp = "snapBmp";
inline constexpr const char* kKeySnapJpg = "snapJpg";
inline constexpr const char* kKeyJpgCompression = "jpgCmp";

inline constexpr int kDefaultFormatCode = 1;
inline constexpr int kDefaultVolume = 0;
inline constexpr int kOutOfRangeVolume = 64;
inline constexpr int kMaxVolume = 128;
inline constexpr int kDefaultPriority = 1;
inline constexpr int kDefaultJpgCompression = 30;

// One key of section "settings" with its default as text ("" for the computed defaults of
// "FormatName", "OutPutDir" and "SnapOutPutDir", see DefaultText).
struct TSettingsKey {
    const char* Name;
    bool IsInteger;
    const char* Default;
};
const std::vector<TSettingsKey>& SettingsKeys();
// The default of a key of section "settings" as text.
std::string DefaultText(const TSettingsKey& key);

// The folder used when no output or snapshot folder is stored, or when the stored one cannot
// be used: the home folder + "/vavedadarudure".
std::string DefaultOutputFolder();

// The name of the default format code's entry of the built-in format list.
std::string DefaultFormatName();

// "formatInfo" + N: the section of format N in both the settings file and the catalogue.
std::string FormatSection(int code);

// The setters return false when the settings file could not be written.
class TSettings {
public:
    explicit TSettings(std::string path);

    platform::TIniFile& Ini() { return m_ini; }
    const platform::TIniFile& Ini() const { return m_ini; }
    const std::string& FileName() const { return m_ini.FileName(); }

    int SkinIndex() const;
    bool SetSkinIndex(int value);
    // "FormatCode" (default 1); a value that is no integer of 32 bits gives the default.
    int FormatCode() const;
    bool SetFormatCode(int code);
    // "FormatName" (default: the name of the default code's entry).
    std::string FormatName() const;
    bool SetFormatName(const std::string& name);
    std::string OutputDir() const;
    bool SetOutputDir(const std::string& folder);
    std::string SnapOutputDir() const;
    bool SetSnapOutputDir(const std::string& folder);
    // Preview volume 0..128: missing gives 0, a stored value outside the range gives 64.
    int Volume() const;
    void SetVolume(int value);
    bool Mute() const;
    void SetMute(bool value);
    // Worker priority as stored (default 1); 0 idle, 1 normal, 2 lower, 3 lowest.
    int Priority() const;
    bool SetPriority(int value);
    // Files converted at once (default 0: automatic; 1: one after another); a negative value
    // reads as 0.
    int JobsAtOnce() const;
    bool SetJobsAtOnce(int value);
    bool SnapFullSize() const;
    bool SnapSmallSize() const;
    bool SnapBmp() const;
    bool SnapJpg() const;
    int JpgCompression() const;
    bool SetSnapFullSize(bool value);
    bool SetSnapSmallSize(bool value);
    bool SetSnapBmp(bool value);
    bool SetSnapJpg(bool value);
    bool SetJpgCompression(int value);

    // Section "lstformat": true (the default) when the picker shows the group collapsed.
    bool GroupCollapsed(int group) const;
    bool SetGroupCollapsed(int group, bool collapsed);

    // A value of the user's section of format N.
    std::string FormatValue(int code, const std::string& key,
                            const std::string& defaultValue) const;
    bool FormatSectionExists(int code) const;
    // "parazoom" of format N (the same key as "paraZoom"), default "lbox": the zoom mode of
    // files added or converted with that format.
    std::string ZoomMode(int code) const;

private:
    int ReadInt(const char* key, int defaultValue) const;
    bool WriteValue(const std::string& section, const std::string& key, const std::string& value);

    platform::TIniFile m_ini;
};

} // namespace vantiq::app
