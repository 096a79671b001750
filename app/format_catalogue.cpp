/*
 * Reads format sections from the catalogue file and turns the settings window's choice items into
 * stored values. TFormatCatalogue wraps one ini file and reads each key from section
 * FormatSection(code), with SplitChoiceList and SanitizeFileExt shaping list and extension values.
 * WriteFormatDefaults builds a TSettingsForm from the catalogue's choice lists, runs
 * ApplyFormatDefaults on it and writes the pairs FormatSectionValues returns into the user's
 * settings section. EnsureFormatSection does this only when the user's section is missing and the
 * catalogue's exists.
 */
#include "app/format_catalogue.h"

#include "app/format_list.h"
#include "app/settings_form.h"
#include "app/text_values.h"
#include "platform/text.h"

#include <utility>

namespace vantiq::app {

// The order must match the form's Boxes, since WriteFormatDefaults fills box i from entry i.
const std::vector<TChoiceBox>& ChoiceBoxes() {
    // In the order in which OK writes the index keys.
    static const std::vector<TChoiceBox> boxes = {
        {"VideoSize", "iVideoSize", "paraVideoSize"},
        {"VideoBitRate", "iVideoBitRate", "paraVideoBitRate"},
        {"VideoEncoder", "iVideoEncoder", nullptr},
        {"FrameRate", "iFrameRate", "paraFrameRate"},
        {"SampleRate", "iSampleRate", "paraSampleRate"},
        {"AudioBitRate", "iAudioBitRate", "paraAudioBitRate"},
        {"Channel", "iChannel", nullptr},
        {"Volume", "iVolume", nullptr},
        {"AudioEncoder", "iAudioEncoder", nullptr},
    };
    return boxes;
}

const std::vector<const char*>& AdvancedKeys() {
    static const std::vector<const char*> keys = {
        "paraBitExact", "paraMaxBitrate", "paraBufferSize", "paraLevel",
        "paraQscale",   "paraGop",        "paraCoder",      "paraProfile"};
    return keys;
}

// For example "a,,b," gives "a", "", "b" and "": each comma closes an item, and the text after the
// last comma is always one more item.
std::vector<std::string> SplitChoiceList(const std::string& value) {
    std::vector<std::string> items;
    if (value.empty() || value == kNullValue)
        return items;
    size_t start = 0;
    while (true) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) {
            items.push_back(value.substr(start));
            break;
        }
        items.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

std::string SanitizeFileExt(const std::string& value) {
    // Leading dots go first: "..mp4" gives "mp4", while "..." leaves nothing and falls back to the
    // default.
    size_t start = value.find_first_not_of('.');
    std::string ext = start == std::string::npos ? std::string() : value.substr(start);
    // A path separator or an embedded NUL in what remains also gives the default extension.
    if (ext.empty() || ext.find_first_of("/\\") != std::string::npos ||
        ext.find('\0') != std::string::npos)
        return kDefaultFileExt;
    return ext;
}

TFormatCatalogue::TFormatCatalogue(std::string path) : m_ini(std::move(path)) {}

bool TFormatCatalogue::HasSection(int code) const {
    return m_ini.SectionExists(FormatSection(code));
}

TIniSection TFormatCatalogue::Section(int code) const {
    return TIniSection::Load(m_ini, FormatSection(code));
}

std::string TFormatCatalogue::Format(int code) const {
    return m_ini.ReadString(FormatSection(code), "Format", kNullValue);
}

std::string TFormatCatalogue::FileExt(int code) const {
    return SanitizeFileExt(m_ini.ReadString(FormatSection(code), "FileExt", kDefaultFileExt));
}

std::vector<std::string> TFormatCatalogue::ChoiceList(int code, const std::string& listKey) const {
    return SplitChoiceList(m_ini.ReadString(FormatSection(code), listKey, kNullValue));
}

int TFormatCatalogue::DefaultIndex(int code, const std::string& indexKey) const {
    std::int32_t index = 0;
    // Surrounding white space is trimmed before parsing, and a missing key reads as "0". The
    // parsed value is returned without being checked against the list's length.
    if (!ParseInt32(platform::TrimWhiteSpace(m_ini.ReadString(FormatSection(code), indexKey, "0")),
                    index))
        return 0;
    return index;
}

std::optional<std::string> TranslateVideoEncoder(const std::string& item) {
    // Matching ignores ASCII case; three items map to other encoder names, and the listed ones
    // store their lowercase text.
    const std::string lower = platform::LowerAscii(item);
    if (lower == "mpeg-4")
        return "mpeg4";
    if (lower == "xvid")
        return "libxvid";
    if (lower == "h264")
        return "libx264";
    static const char* const kSame[] = {
        "3gp",        "3g2",     "mov",     "wmv1",      "wmv2",      "wmv3",
        "flv",        "swf",     "msmpeg4", "msmpeg4v1", "msmpeg4v2", "mpeg1video",
        "mpeg2video", "h263",    "h263p",   "rawvideo",  "rv10",      "rv20",
        "dvvideo",    "huffyuv", "ljpeg",   "mjpeg",     "svq1",      "zlib"};
    for (const char* name : kSame)
        if (lower == name)
            return lower;
    return std::nullopt;
}

std::optional<std::string> TranslateAudioEncoder(const std::string& item) {
    static const std::pair<const char*, const char*> kTable[] = {
        {"mp3", "libmp3lame"},
        {"ogg", "vorbis"},
        {"mp2", "mp2"},
        {"aac", "libfaac"},
        {"ac-3", "ac3"},
        {"flac", "flac"},
        {"alac", "alac"},
        {"libamr_nb", "libopencore_amrnb"},
        {"adpcm_swf", "adpcm_swf"},
        {"adpcm_yamaha", "adpcm_yamaha"},
        {"pcm-8bit", "pcm_s8"},
        {"pcm-16bit", "pcm_s16be"},
        {"pcm-24bit", "pcm_s24be"},
        {"pcm-32bit", "pcm_s32be"},
        {"pcm-32bit float", "pcm_f32be"},
        {"pcm-64bit float", "pcm_f64be"},
        {"ccitt a-law(8-bit)", "pcm_alaw"},
        {"ccitt mu-law(8-bit)", "pcm_mulaw"},
        {"ima adpcm(4-bit)", "adpcm_ima_qt"},
        {"gsm", "libgsm"},
        {"pcm_s16", "pcm_s16le"},
        {"pcm_u16", "pcm_u16le"},
        {"pcm_alaw", "pcm_alaw"},
        {"pcm_mulaw ", "pcm_mulaw"},
        {"adpcm_ms", "adpcm_ms"},
        {"adpcm_ima_wav", "adpcm_ima_wav"},
        {"wma1", "wmav1"},
        {"wma2", "wmav2"},
    };
    // The item is lowered before the lookup, so the table's shown names are all lowercase.
    const std::string lower = platform::LowerAscii(item);
    for (const auto& [shown, stored] : kTable)
        if (lower == shown)
            return std::string(stored);
    return std::nullopt;
}

std::optional<std::string> TranslateChannel(const std::string& item) {
    // Unlike the encoder lookups, these items are compared exactly, case included.
    if (item == "as source")
        return std::string("as source");
    if (item == "mono 1 channel")
        return std::string("1");
    if (item == "stereo 2 channels")
        return std::string("2");
    return std::nullopt;
}

TVolumeResult TranslateVolume(const std::string& item, std::string& stored) {
    std::int32_t percent = 0;
    // The last character (the "%") is dropped before parsing; an empty item gives NotANumber
    // without parsing.
    if (item.empty() || !ParseInt32(item.substr(0, item.size() - 1), percent))
        return TVolumeResult::NotANumber;
    static const int kListed[] = {25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350, 400};
    for (int p : kListed)
        if (p == percent) {
            // Integer arithmetic: 50 gives 12800 / 100 = 128, and 175 gives 44800 / 100 = 448.
            stored = std::to_string(p * 256 / 100);
            return TVolumeResult::Stored;
        }
    return TVolumeResult::NotListed;
}

std::string ZoomValue(int itemIndex) {
    switch (itemIndex) {
    case 0:
        return "full";
    case 1:
        return "lbox";
    case 2:
        return "pan";
    default:
        return {};
    }
}

bool WriteFormatDefaults(TSettings& settings, const TFormatCatalogue& catalogue, int code,
                         const std::string& description) {
    // The settings window's Default followed by its OK, without the checks of typed text (the
    // catalogue's items are taken as they are).
    TSettingsForm form;
    form.Code = code;
    form.Name = description;
    // Each box gets the catalogue list named by its ChoiceBoxes entry before ApplyFormatDefaults
    // runs on the form.
    for (int i = 0; i < kOptionBoxCount; ++i)
        form.Boxes[static_cast<size_t>(i)].Items =
            catalogue.ChoiceList(code, ChoiceBoxes()[static_cast<size_t>(i)].ListKey);
    ApplyFormatDefaults(form, catalogue);
    const std::string section = FormatSection(code);
    bool ok = true;
    for (const auto& [key, value] : FormatSectionValues(form, catalogue))
        ok = settings.Ini().WriteString(section, key, value) && ok;
    return ok;
}

bool EnsureFormatSection(TSettings& settings, const TFormatCatalogue& catalogue, int code) {
    // An existing user section is never overwritten, and without a catalogue section there is
    // nothing to copy.
    if (settings.FormatSectionExists(code) || !catalogue.HasSection(code))
        return false;
    const TFormatEntry* entry = FindFormat(code);
    // A code missing from the built-in list gets an empty description.
    return WriteFormatDefaults(settings, catalogue, code, entry ? entry->Name : std::string());
}

} // namespace vantiq::app
