// The settings window's logic without widgets: the nine option boxes and the zoom box filled
// from the catalogue section and the user's section of a format, the boxes switched on by the
// encoder lists, Default, the checks of the four boxes that take typed text, and OK, which
// checks every box first and then writes the user's section of the format, the picker's group
// states and the current format, in that order. Nothing is written before OK.
#pragma once

#include "app/format_catalogue.h"
#include "app/format_picker.h"
#include "app/settings.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantiq::app {

// The option boxes in the order of ChoiceBoxes() (the order OK writes their index keys).
enum TOptionBoxId : int {
    obVideoSize,
    obVideoBitRate,
    obVideoEncoder,
    obFrameRate,
    obSampleRate,
    obAudioBitRate,
    obChannel,
    obVolume,
    obAudioEncoder,
    kOptionBoxCount
};

// The boxes that take typed text: frame size, both bit rates and the sample rate.
bool TakesTypedText(TOptionBoxId id);
// The five video boxes (zoom aside) and the five audio boxes.
bool IsVideoBox(TOptionBoxId id);

// The zoom box's items and their stored values ("full", "lbox", "pan").
inline constexpr int kZoomItemCount = 3;
const std::array<const char*, kZoomItemCount>& ZoomItems();
// The item of a stored "paraZoom" ("full" 0, "lbox" 1, "pan" 2, in any case); item 0 for any
// other value.
int ZoomItemOf(const std::string& paraZoom);
// A new user's zoom: letterbox, which shows every source with its own shape (full screen
// stretches every source that is not shaped like the frame).
inline constexpr int kDefaultZoomItem = 1;

struct TOptionBox {
    std::vector<std::string> Items;
    int Index = -1;   // the selected item, -1 for none
    std::string Text; // what the box shows: the selected item or typed text
    bool Enabled = true;

    // Selects an item (its text shows) or nothing (-1 or out of range: empty text).
    void Select(int index);
    // The index OK stores: the selected item when the box shows it, else the first item with
    // the text shown, else -1 (typed text or nothing).
    int StoredIndex() const;
};

struct TSettingsForm {
    int Code = kDefaultFormatCode;
    std::string Name;
    std::array<TOptionBox, kOptionBoxCount> Boxes;
    int Zoom = kDefaultZoomItem;
    bool VideoEnabled = false; // the video encoder list has items: the video boxes and zoom
    bool AudioEnabled = false; // the audio encoder list has items: the audio boxes

    TOptionBox& Box(TOptionBoxId id) { return Boxes[static_cast<size_t>(id)]; }
    const TOptionBox& Box(TOptionBoxId id) const { return Boxes[static_cast<size_t>(id)]; }
};

// Showing the window takes the typed values back ("paraVideoSize" ...) for boxes whose stored
// index is negative; a change of format in the picker does not (those boxes show nothing).
enum class TFormLoad { Show, FormatChange };

// The boxes of format code (its name for "Description"): items from the catalogue section,
// selection from the user's section (the encoder boxes show the stored encoder when the stored
// index names another item), or the catalogue's default items when the user has no section
// for the format yet (what a conversion would use); enabling from the encoder lists.
TSettingsForm LoadSettingsForm(const TSettings& settings, const TFormatCatalogue& catalogue,
                               int code, const std::string& name, TFormLoad load);

// Default: each box's catalogue default item, zoom letterbox. Nothing is written.
void ApplyFormatDefaults(TSettingsForm& form, const TFormatCatalogue& catalogue);

// Keys typed into a box (before they reach it).
enum class TKeyVerdict {
    Accept,
    Drop,        // dropped with a beep
    DropAndWarn, // kEnterNumericalText is shown, the key dropped with a beep
};
inline constexpr const char* kEnterNumericalText = "Please enter numerical.";
// The frame size box; remaining: the box's text that the key does not replace. While there is
// text, only digits and one "x" get in. Control keys (backspace, ...) are not judged here.
TKeyVerdict FrameSizeKey(const std::string& remaining, char32_t key);
// The bit rate and sample rate boxes: digits only.
TKeyVerdict NumberKey(char32_t key);

// Leaving a box that takes typed text (and OK): the box's text judged.
struct TBoxCheck {
    TOptionBoxId Box = obVideoSize;
    bool Valid = true;                  // the text (after NewText) may be stored
    std::string Message;                // shown when not empty
    std::string Title;                  // its title
    std::optional<std::string> NewText; // the box takes this text
    bool SelectSecondItem = false;      // the box selects item 1
};
inline constexpr const char* kInputErrorTitle = "Input Error!";
inline constexpr const char* kFrameSizeInvalidText = "Frame Size is not a valid value!";
inline constexpr const char* kFrameSizeEvenText =
    "Frame Size must be a multiple of 2.\nThe correct value:";
inline constexpr const char* kVideoBitRateInvalidText = "Video BitRate is not a valid value!";
inline constexpr const char* kSampleRateInvalidText = "Audio SampleRate is not a valid value!";
inline constexpr const char* kAudioBitRateInvalidText = "Audio BitRate is not a valid value!";
// A volume item whose text (without its last character) is no whole number.
inline constexpr const char* kVolumeInvalidText = "Volume is not a valid value!";

// The check of one typed box: itemCount decides whether item 1 can be selected.
TBoxCheck CheckBoxText(TOptionBoxId id, const std::string& text, int itemCount);
// Applies a check's correction to the box.
void ApplyBoxCheck(TOptionBox& box, const TBoxCheck& check);
// True when the text is a whole number written with digits only (no sign, no blank).
bool IsDigitsOnly(const std::string& text);

// OK's checks over every enabled box: one entry per box that is invalid or was corrected
// (a message to show), in box order. Empty: OK may write.
std::vector<TBoxCheck> CheckSettingsForm(const TSettingsForm& form);

// The keys and values OK writes into the user's section "formatInfo" + code, in write order
// (a key may come twice: GSM writes the sample rate and the channels again).
using TKeyValues = std::vector<std::pair<std::string, std::string>>;
TKeyValues FormatSectionValues(const TSettingsForm& form, const TFormatCatalogue& catalogue);

// OK: checks every box (nothing is written when a check fails: Checks tells why), then writes
// the format section, the picker's group states, "FormatName" and "FormatCode".
struct TSettingsOk {
    std::vector<TBoxCheck> Checks;
    bool Written = false;
    std::string WriteError; // when a write failed
};
TSettingsOk CommitSettingsForm(TSettings& settings, const TFormatCatalogue& catalogue,
                               const TSettingsForm& form, TFormatPicker& picker);

// "Cannot write the settings file " + path + "."
std::string CannotWriteSettingsText(const std::string& path);

} // namespace vantiq::app
