/*
 * Turns a format's stored settings into the settings form's editable state and back.
 * LoadSettingsForm fills each option box from the catalogue's lists, using either the user's
 * "formatInfo" + N section or the catalogue's defaults, and the key filters and CheckBoxText judge
 * typed entries. CommitSettingsForm runs CheckSettingsForm and writes FormatSectionValues' pairs
 * in order into that section. It then saves the picker's group states, the format name and the
 * code. Nothing is written while any check is reported, and a failed write stops the sequence
 * there.
 */
#include "app/settings_form.h"

#include "app/dialogs.h"
#include "app/ini_section.h"
#include "app/text_values.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace vantiq::app {

namespace {

// The value a box that takes typed text shows when its stored index is negative and its value
// key is missing.
const char* TypedDefault(TOptionBoxId id) {
    // Frame rate has a fallback even though it takes no typed text; LoadSettingsForm uses the
    // fallback to pick the item with that text. Every other box has none.
    switch (id) {
    case obVideoSize:
        return "320x240";
    case obVideoBitRate:
        return "800";
    case obFrameRate:
        return "25";
    case obSampleRate:
        return "44100";
    case obAudioBitRate:
        return "96";
    default:
        return nullptr;
    }
}

const TChoiceBox& BoxKeys(TOptionBoxId id) {
    // The choice-box table is indexed by the box id, so its entries must stay in TOptionBoxId
    // order.
    return ChoiceBoxes()[static_cast<size_t>(id)];
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits with at most one decimal point and a digit somewhere ("96", "96.5", ".5", "96.").
bool IsDecimalDigits(const std::string& text) {
    bool digit = false;
    bool point = false;
    for (char c : text) {
        if (IsDigit(c)) {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// A whole number of the frame size: digits only, within 32 bits.
bool ParseDimension(const std::string& text, std::int32_t& value) {
    // The digit check rejects signs and blanks such as "-4" or " 4" before ParseInt32 sees the
    // text.
    return IsDigitsOnly(text) && ParseInt32(text, value);
}

const std::string* SelectedItem(const TOptionBox& box) {
    if (box.Index < 0 || static_cast<size_t>(box.Index) >= box.Items.size())
        return nullptr;
    return &box.Items[static_cast<size_t>(box.Index)];
}

// The encoder boxes show the encoder the user's section holds ("paraVideoEncoder",
// "paraAudioEncoder"), which is what conversions use, even when the catalogue's list has
// changed since and the stored index now names another item.
void SelectStoredEncoder(TOptionBox& box, const std::string& stored, bool video) {
    if (IsBlank(stored))
        return;
    auto translate = [video](const std::string& item) {
        return video ? TranslateVideoEncoder(item) : TranslateAudioEncoder(item);
    };
    // The current selection wins when it already translates to the stored encoder. Otherwise the
    // first item that does is selected, and when none does, the box is left as loaded.
    if (const std::string* item = SelectedItem(box); item && translate(*item) == stored)
        return;
    for (size_t i = 0; i < box.Items.size(); ++i)
        if (translate(box.Items[i]) == stored) {
            box.Select(static_cast<int>(i));
            return;
        }
}

} // namespace

bool TakesTypedText(TOptionBoxId id) {
    return id == obVideoSize || id == obVideoBitRate || id == obSampleRate || id == obAudioBitRate;
}

bool IsVideoBox(TOptionBoxId id) {
    return id == obVideoSize || id == obVideoBitRate || id == obVideoEncoder || id == obFrameRate;
}

const std::array<const char*, kZoomItemCount>& ZoomItems() {
    static const std::array<const char*, kZoomItemCount> items = {"Full screen", "Letterbox",
                                                                  "Pan and Scan"};
    return items;
}

int ZoomItemOf(const std::string& paraZoom) {
    // Matching ignores surrounding blanks and letter case; a value that matches no zoom value
    // gives item 0, "Full screen".
    const std::string value = platform::LowerAscii(platform::TrimWhiteSpace(paraZoom));
    for (int i = 0; i < kZoomItemCount; ++i)
        if (value == ZoomValue(i))
            return i;
    return 0;
}

void TOptionBox::Select(int index) {
    // An index out of range leaves nothing selected and empties the text, so after a call Text
    // matches the selected item or is empty.
    if (index >= 0 && static_cast<size_t>(index) < Items.size()) {
        Index = index;
        Text = Items[static_cast<size_t>(index)];
    } else {
        Index = -1;
        Text.clear();
    }
}

int TOptionBox::StoredIndex() const {
    // Typed text that equals an item stores that item's index. With items "320x240" and "640x480",
    // a typed "640x480" gives 1 and "700x400" gives -1.
    if (const std::string* item = SelectedItem(*this); item && *item == Text)
        return Index;
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i] == Text)
            return static_cast<int>(i);
    return -1;
}

TSettingsForm LoadSettingsForm(const TSettings& settings, const TFormatCatalogue& catalogue,
                               int code, const std::string& name, TFormLoad load) {
    TSettingsForm form;
    form.Code = code;
    form.Name = name;
    // saved decides the whole load: without the user's section, no key of it is read, not even
    // zoom or the encoders.
    const bool saved = settings.FormatSectionExists(code);
    const TIniSection user = TIniSection::Load(settings.Ini(), FormatSection(code));
    for (int i = 0; i < kOptionBoxCount; ++i) {
        const auto id = static_cast<TOptionBoxId>(i);
        TOptionBox& box = form.Box(id);
        box.Items = catalogue.ChoiceList(code, BoxKeys(id).ListKey);
        if (!saved) {
            // What a conversion of a format never set up uses: the catalogue's defaults.
            box.Select(catalogue.DefaultIndex(code, BoxKeys(id).IndexKey));
            continue;
        }
        long long index = 0;
        // A missing or unparsable index key reads as 0, the first item. An index at or past the
        // item count leaves the box empty.
        if (!platform::ParseIniInteger(
                platform::TrimWhiteSpace(user.Read(BoxKeys(id).IndexKey, "0")), index))
            index = 0;
        if (index >= 0) {
            box.Select(index < static_cast<long long>(box.Items.size()) ? static_cast<int>(index)
                                                                        : -1);
            continue;
        }
        box.Select(-1);
        const char* fallback = TypedDefault(id);
        // A negative index stands for typed text. Only a Show load of a box that has both a
        // fallback and a value key fills it, from the value key or the fallback ("320x240" for the
        // video size). Other loads leave the box empty.
        if (load != TFormLoad::Show || !fallback || !BoxKeys(id).ValueKey)
            continue;
        const std::string value = user.Read(BoxKeys(id).ValueKey, fallback);
        if (TakesTypedText(id)) {
            box.Text = value;
        } else {
            // The frame rate box holds no typed text: the item with that text, if any.
            for (size_t item = 0; item < box.Items.size(); ++item)
                if (box.Items[item] == value) {
                    box.Select(static_cast<int>(item));
                    break;
                }
        }
    }
    if (saved) {
        SelectStoredEncoder(form.Box(obVideoEncoder), user.Read("paraVideoEncoder", ""), true);
        SelectStoredEncoder(form.Box(obAudioEncoder), user.Read("paraAudioEncoder", ""), false);
    }
    form.Zoom =
        saved ? ZoomItemOf(user.Read("paraZoom", ZoomValue(kDefaultZoomItem))) : kDefaultZoomItem;
    // Video boxes are enabled when there is any video encoder to choose, and audio boxes when
    // there is any audio encoder. An empty audio bit rate list disables that box on its own.
    form.VideoEnabled = !form.Box(obVideoEncoder).Items.empty();
    form.AudioEnabled = !form.Box(obAudioEncoder).Items.empty();
    for (int i = 0; i < kOptionBoxCount; ++i) {
        const auto id = static_cast<TOptionBoxId>(i);
        form.Box(id).Enabled = IsVideoBox(id) ? form.VideoEnabled : form.AudioEnabled;
    }
    if (form.Box(obAudioBitRate).Items.empty())
        form.Box(obAudioBitRate).Enabled = false;
    return form;
}

void ApplyFormatDefaults(TSettingsForm& form, const TFormatCatalogue& catalogue) {
    for (int i = 0; i < kOptionBoxCount; ++i) {
        const auto id = static_cast<TOptionBoxId>(i);
        // Every box, typed ones included, takes the catalogue's default item, and the zoom takes
        // its default. The Enabled flags stay as they are.
        form.Box(id).Select(catalogue.DefaultIndex(form.Code, BoxKeys(id).IndexKey));
    }
    form.Zoom = kDefaultZoomItem;
}

TKeyVerdict FrameSizeKey(const std::string& remaining, char32_t key) {
    // Every key is accepted when remaining is empty. Otherwise only digits are accepted, plus an
    // "x" while remaining has none, so there is at most one separator. Other keys are dropped
    // without a warning, unlike in NumberKey.
    if (remaining.empty())
        return TKeyVerdict::Accept;
    if (key >= U'0' && key <= U'9')
        return TKeyVerdict::Accept;
    if (key == U'x' && remaining.find('x') == std::string::npos)
        return TKeyVerdict::Accept;
    return TKeyVerdict::Drop;
}

TKeyVerdict NumberKey(char32_t key) {
    return key >= U'0' && key <= U'9' ? TKeyVerdict::Accept : TKeyVerdict::DropAndWarn;
}

bool IsDigitsOnly(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!IsDigit(c))
            return false;
    return true;
}

TBoxCheck CheckBoxText(TOptionBoxId id, const std::string& text, int itemCount) {
    TBoxCheck check;
    check.Box = id;
    auto invalid = [&](const char* message) {
        check.Valid = false;
        check.Message = message;
        check.Title = kWarningTitle;
        // On invalid text, a box with more than one item is later switched to its second item by
        // ApplyBoxCheck.
        check.SelectSecondItem = itemCount > 1;
    };
    switch (id) {
    case obVideoSize: {
        // A text containing kAsSource, compared after lowering ASCII letters, is accepted as it
        // is.
        if (platform::LowerAscii(text).find(kAsSource) != std::string::npos)
            return check;
        // The last "x" splits width from height. "x240", "320x" and "320x240x2" all fail; the last
        // one fails because "320x240" is not a digit string.
        const size_t x = text.rfind('x');
        std::int32_t width = 0, height = 0;
        if (x == std::string::npos || !ParseDimension(text.substr(0, x), width) ||
            !ParseDimension(text.substr(x + 1), height)) {
            invalid(kFrameSizeInvalidText);
            return check;
        }
        if (width % 2 == 0 && height % 2 == 0 && width != 0 && height != 0)
            return check;
        // An odd or zero dimension is corrected rather than refused: the low bit is cleared and 0
        // or 1 becomes 2. So "641x0" suggests "640x2", and "1x481" suggests "2x480". The check
        // carries a message and NewText instead of going through invalid().
        auto even = [](std::int32_t v) { return (v & ~1) == 0 ? 2 : (v & ~1); };
        const std::string corrected =
            std::to_string(even(width)) + "x" + std::to_string(even(height));
        check.Message = kFrameSizeEvenText + corrected;
        check.Title = kInputErrorTitle;
        check.NewText = corrected;
        return check;
    }
    case obVideoBitRate:
        if (!IsDigitsOnly(text) && !IsAsSource(text))
            invalid(kVideoBitRateInvalidText);
        return check;
    case obSampleRate:
        if (!IsDigitsOnly(text) && !IsAsSource(text))
            invalid(kSampleRateInvalidText);
        return check;
    case obAudioBitRate:
        if (!IsDecimalDigits(text) && !IsAsSource(text))
            invalid(kAudioBitRateInvalidText);
        return check;
    default:
        return check;
    }
}

void ApplyBoxCheck(TOptionBox& box, const TBoxCheck& check) {
    // A corrected text takes precedence. Otherwise a flagged box selects its second item, and a
    // check with neither changes nothing.
    if (check.NewText)
        box.Text = *check.NewText;
    else if (check.SelectSecondItem)
        box.Select(1);
}

std::vector<TBoxCheck> CheckSettingsForm(const TSettingsForm& form) {
    std::vector<TBoxCheck> problems;
    for (int i = 0; i < kOptionBoxCount; ++i) {
        const auto id = static_cast<TOptionBoxId>(i);
        const TOptionBox& box = form.Box(id);
        // Disabled boxes are not checked, so their text may stay invalid. A corrected frame size
        // is reported too, through its message.
        if (TakesTypedText(id) && box.Enabled) {
            TBoxCheck check = CheckBoxText(id, box.Text, static_cast<int>(box.Items.size()));
            if (!check.Valid || !check.Message.empty())
                problems.push_back(std::move(check));
        }
        // The volume is checked whether enabled or not, but only its selected item is checked; an
        // item that TranslateVolume cannot read as a number is reported.
        if (id == obVolume) {
            std::string stored;
            if (const std::string* item = SelectedItem(box);
                item && TranslateVolume(*item, stored) == TVolumeResult::NotANumber) {
                TBoxCheck check;
                check.Box = id;
                check.Valid = false;
                check.Message = kVolumeInvalidText;
                check.Title = kWarningTitle;
                problems.push_back(std::move(check));
            }
        }
    }
    return problems;
}

TKeyValues FormatSectionValues(const TSettingsForm& form, const TFormatCatalogue& catalogue) {
    TKeyValues values;
    // The pairs come out in a fixed order and are written in that order, so a key that appears
    // twice ends with its later value.
    values.emplace_back("Description", form.Name);
    for (int i = 0; i < kOptionBoxCount; ++i) {
        const auto id = static_cast<TOptionBoxId>(i);
        values.emplace_back(BoxKeys(id).IndexKey, std::to_string(form.Box(id).StoredIndex()));
    }
    for (TOptionBoxId id : {obVideoSize, obVideoBitRate, obFrameRate})
        values.emplace_back(BoxKeys(id).ValueKey, form.Box(id).Text);
    values.emplace_back("paraZoom", ZoomValue(form.Zoom));

    const std::string section = FormatSection(form.Code);
    const std::string* videoItem = SelectedItem(form.Box(obVideoEncoder));
    if (auto encoder = videoItem ? TranslateVideoEncoder(*videoItem) : std::nullopt) {
        values.emplace_back("paraVideoEncoder", *encoder);
        if (*encoder == "libx264") {
            // For libx264, the advanced keys are copied from the catalogue's section of the same
            // format when their value passes its test. "paraBitExact" needs "true" in any case,
            // "paraCoder" a number of 0 or more, "paraProfile" any non-blank text, and any other
            // key a number above 0. So "0" passes for "paraCoder" but for no other number key.
            for (const char* key : AdvancedKeys()) {
                const std::string value = catalogue.Ini().ReadString(section, key, {});
                const std::string name = key;
                double number = 0;
                bool copy = false;
                if (value.empty())
                    copy = false;
                else if (name == "paraBitExact")
                    copy = platform::LowerAscii(value) == "true";
                else if (name == "paraCoder")
                    copy = ParseNumber(value, number) && number >= 0;
                else if (name == "paraProfile")
                    copy = !IsBlank(value);
                else
                    copy = ParseNumber(value, number) && number > 0;
                if (copy)
                    values.emplace_back(name, value);
            }
        }
    }
    for (TOptionBoxId id : {obSampleRate, obAudioBitRate})
        values.emplace_back(BoxKeys(id).ValueKey, form.Box(id).Text);
    const std::string* channelItem = SelectedItem(form.Box(obChannel));
    if (auto channel = channelItem ? TranslateChannel(*channelItem) : std::nullopt)
        values.emplace_back("paraChannel", *channel);
    std::string volume;
    if (const std::string* item = SelectedItem(form.Box(obVolume));
        item && TranslateVolume(*item, volume) == TVolumeResult::Stored)
        values.emplace_back("paraVolume", volume);
    const std::string* audioItem = SelectedItem(form.Box(obAudioEncoder));
    if (auto encoder = audioItem ? TranslateAudioEncoder(*audioItem) : std::nullopt) {
        values.emplace_back("paraAudioEncoder", *encoder);
        // libgsm forces 8000 and one channel. These pairs come last, so they replace any earlier
        // "paraSampleRate" and "paraChannel" pairs.
        if (*encoder == "libgsm") {
            values.emplace_back("paraSampleRate", "8000");
            values.emplace_back("paraChannel", "1");
        }
    }
    return values;
}

std::string CannotWriteSettingsText(const std::string& path) {
    return "Cannot write the settings file " + path + ".";
}

TSettingsOk CommitSettingsForm(TSettings& settings, const TFormatCatalogue& catalogue,
                               const TSettingsForm& form, TFormatPicker& picker) {
    TSettingsOk result;
    result.Checks = CheckSettingsForm(form);
    // Any reported check, a correction included, stops the commit before anything is written; the
    // caller gets the checks to show.
    if (!result.Checks.empty())
        return result;
    const std::string section = FormatSection(form.Code);
    for (const auto& [key, value] : FormatSectionValues(form, catalogue)) {
        // The first failed write stops the loop, and the pairs written before it stay in the file.
        if (!settings.Ini().WriteString(section, key, value)) {
            result.WriteError = CannotWriteSettingsText(settings.FileName());
            return result;
        }
    }
    // These calls run in order and stop at the first failure, so a failed group save leaves the
    // format name and code unchanged.
    if (!picker.SaveGroupStates() || !settings.SetFormatName(form.Name) ||
        !settings.SetFormatCode(form.Code)) {
        result.WriteError = CannotWriteSettingsText(settings.FileName());
        return result;
    }
    result.Written = true;
    return result;
}

} // namespace vantiq::app
