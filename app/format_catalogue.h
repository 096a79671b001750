// The format catalogue "vantiqformat.ini": for every format code N a section "formatInfo" + N
// with the container ("Format"), the file extension ("FileExt"), the nine choice lists of the
// settings window's option boxes, their default item indexes and the advanced H.264 values.
//
// Also here: the settings window's translations of the choice items into stored values
// (encoders, channels, volume), and the write of a format's defaults into the user's section
// exactly as the settings window's Default followed by OK does it, which the program uses
// to fill a format's user section before the format is first used.
#pragma once

#include "app/ini_section.h"
#include "app/settings.h"
#include "platform/ini_file.h"

#include <optional>
#include <string>
#include <vector>

namespace vantiq::app {

inline constexpr const char* kNullValue = "null";
inline constexpr const char* kDefaultFileExt = "mp4";

// The nine option boxes of the settings window: catalogue list key, catalogue and settings
// index key, and (for the boxes whose text is stored as it stands) the settings value key.
struct TChoiceBox {
    const char* ListKey;  // "VideoSize", ...
    const char* IndexKey; // "iVideoSize", ...
    const char* ValueKey; // "paraVideoSize", ... or null when the item is translated
};
const std::vector<TChoiceBox>& ChoiceBoxes();

// The advanced encoder values copied for the H.264 encoder.
const std::vector<const char*>& AdvancedKeys();

// Splits a choice list at every ","; items are kept exactly as written (no trimming, two
// adjacent commas give an empty item). "null", a missing and an empty value give no items.
std::vector<std::string> SplitChoiceList(const std::string& value);

class TFormatCatalogue {
public:
    explicit TFormatCatalogue(std::string path);

    const platform::TIniFile& Ini() const { return m_ini; }
    const std::string& FileName() const { return m_ini.FileName(); }

    bool HasSection(int code) const;
    TIniSection Section(int code) const;
    // "Format", default "null".
    std::string Format(int code) const;
    // "FileExt" without the dot, default "mp4". An extension that could leave the output
    // folder (a path separator) or is empty after removing leading dots gives "mp4" too.
    std::string FileExt(int code) const;
    // A choice list of the section (no items when "null" or missing).
    std::vector<std::string> ChoiceList(int code, const std::string& listKey) const;
    // A default index key of the section, 0 when missing or not an integer.
    int DefaultIndex(int code, const std::string& indexKey) const;

private:
    platform::TIniFile m_ini;
};

// "FileExt" rule of TFormatCatalogue::FileExt applied to a value.
std::string SanitizeFileExt(const std::string& value);

// Settings window translations of a selected item into the stored value; nullopt when the
// item stores nothing.
std::optional<std::string> TranslateVideoEncoder(const std::string& item);
std::optional<std::string> TranslateAudioEncoder(const std::string& item);
std::optional<std::string> TranslateChannel(const std::string& item);

// The volume item ("50%"): its text without the last character read as a whole number p;
// p of 25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350, 400 stores p x 256 / 100.
enum class TVolumeResult { Stored, NotListed, NotANumber };
TVolumeResult TranslateVolume(const std::string& item, std::string& stored);

// "full", "lbox", "pan" of the zoom box's item 0, 1, 2 (empty for other indexes).
std::string ZoomValue(int itemIndex);

// The settings window's Default (each box's catalogue default item, zoom "lbox") followed by
// OK, written into the user's section of format N: "Description", the nine index keys, the
// typed values, "paraZoom", the translated encoder, channel, volume values and, for the H.264
// encoder, the advanced values. A volume item that is no number writes no "paraVolume".
// Returns false when the settings file cannot be written.
bool WriteFormatDefaults(TSettings& settings, const TFormatCatalogue& catalogue, int code,
                         const std::string& description);

// Before format N is first used: when the settings file has no section for it and the
// catalogue has one, write the catalogue's defaults (WriteFormatDefaults) with the entry's
// name as description. True when it wrote the section.
bool EnsureFormatSection(TSettings& settings, const TFormatCatalogue& catalogue, int code);

} // namespace vantiq::app
