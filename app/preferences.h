// The preferences window's logic without widgets: the snapshot folder, sizes and formats,
// the JPEG quality and the worker priority read from section "settings", their Default, the
// rules that keep one size and one format chosen, and OK's writes.
#pragma once

#include "app/settings.h"

#include <string>
#include <vector>

namespace vantiq::app {

inline constexpr int kMinJpgQuality = 1;
inline constexpr int kMaxJpgQuality = 100;
// The quality the Default button sets.
inline constexpr int kDefaultButtonJpgQuality = 20;
// The worker priority items: 0 "Idle", 1 "Normal", 2 "Lower", 3 "Lowest".
inline constexpr int kPriorityItemCount = 4;

struct TPreferences {
    std::string SnapFolder;
    bool FullSize = true;
    bool SmallSize = false;
    bool Bmp = true;
    bool Jpg = false;
    int Quality = kDefaultButtonJpgQuality;
    int Priority = kDefaultPriority;
    int JobsAtOnce = 0; // "Files converted at once:": 0 "Automatic", else 1..the cores
};

// The items of "Files converted at once:": "Automatic", then "1" to the number of cores.
std::vector<std::string> JobsAtOnceItems(int cores);

// Showing: the stored values. A snapshot folder that cannot be used (not writable, not an
// absolute path) is replaced by the home folder + "/vavedadarudure", which is written at once
// (folderStored false when that write failed). Each box shows its stored value; when both
// sizes (or both formats) are off, Full Size (or BMP) is on, so that one stays chosen. The
// quality is kept within 1..100; a priority other than 0..3 shows "Normal"; files at once above
// the machine's cores show the cores.
TPreferences LoadPreferences(TSettings& settings, bool* folderStored = nullptr);

// Default: the home folder + "/vavedadarudure", BMP and Full Size on, JPG and Small Size off,
// priority "Normal", quality 20, files at once "Automatic". Nothing is written.
TPreferences DefaultPreferences();

// A click on one of two boxes of which one must stay checked (the sizes, the formats): the
// state the clicked box ends with.
bool KeepOneChecked(bool clickedNowChecked, bool otherChecked);

// The slider and the spin box follow each other for values in 1..100.
bool QualityFollows(int value);

// OK: "SnapOutPutDir" (the folder shown, the default folder when empty), "snapBmp",
// "snapJpg", "snapFullSize", "snapSmallSize", "jpgCmp" (when above 0), "priority" and
// "jobsAtOnce" (only when changed). False when the settings file could not be written.
bool SavePreferences(TSettings& settings, const TPreferences& preferences);

} // namespace vantiq::app
