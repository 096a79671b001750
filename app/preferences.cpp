/*
 * Loads, defaults and saves the snapshot and job preferences, repairing stored values the dialog
 * cannot show. LoadPreferences replaces an unusable snapshot folder with the default and stores
 * it. It also keeps at least one size and one format checked, clamps quality and priority, and
 * caps jobs at the machine's cores. SavePreferences writes the fields, skipping quality when not
 * positive and jobs when unchanged, and returns false if any write failed.
 */
#include "app/preferences.h"

#include "app/batch_run.h"
#include "platform/system.h"

#include <algorithm>

namespace vantiq::app {

namespace {

bool UsableFolder(const std::string& folder) {
    return !folder.empty() && folder.front() == '/' && platform::IsFolderWritable(folder);
}

} // namespace

TPreferences LoadPreferences(TSettings& settings, bool* folderStored) {
    TPreferences p;
    p.SnapFolder = settings.SnapOutputDir();
    bool stored = true;
    // folderStored reports whether the replacement folder was written; it stays true when the
    // stored folder was usable.
    if (!UsableFolder(p.SnapFolder)) {
        p.SnapFolder = DefaultOutputFolder();
        stored = settings.SetSnapOutputDir(p.SnapFolder);
    }
    if (folderStored)
        *folderStored = stored;
    p.FullSize = settings.SnapFullSize();
    p.SmallSize = settings.SnapSmallSize();
    if (!p.FullSize && !p.SmallSize)
        p.FullSize = true;
    p.Bmp = settings.SnapBmp();
    p.Jpg = settings.SnapJpg();
    if (!p.Bmp && !p.Jpg)
        p.Bmp = true;
    p.Quality = std::clamp(settings.JpgCompression(), kMinJpgQuality, kMaxJpgQuality);
    p.Priority = settings.Priority();
    if (p.Priority < 0 || p.Priority >= kPriorityItemCount)
        p.Priority = kDefaultPriority;
    // std::min only caps from above: a stored count above the cores becomes the core count, and
    // smaller values stay.
    p.JobsAtOnce = std::min(settings.JobsAtOnce(), MachineCores());
    return p;
}

// Index 0 is "Automatic" and index i is i, so 4 cores give Automatic, 1, 2, 3, 4; cores below 1
// still give the item "1".
std::vector<std::string> JobsAtOnceItems(int cores) {
    std::vector<std::string> items{"Automatic"};
    for (int i = 1; i <= std::max(cores, 1); ++i)
        items.push_back(std::to_string(i));
    return items;
}

TPreferences DefaultPreferences() {
    TPreferences p;
    p.SnapFolder = DefaultOutputFolder();
    return p;
}

// Unchecking the clicked box while the other is off returns true, so one of the pair always stays
// checked.
bool KeepOneChecked(bool clickedNowChecked, bool otherChecked) {
    return clickedNowChecked || !otherChecked;
}

bool QualityFollows(int value) {
    return value >= kMinJpgQuality && value <= kMaxJpgQuality;
}

bool SavePreferences(TSettings& settings, const TPreferences& p) {
    bool ok =
        settings.SetSnapOutputDir(p.SnapFolder.empty() ? DefaultOutputFolder() : p.SnapFolder);
    // Each setter is called before the &&, so one failed write does not skip the rest, and ok ends
    // false if any write failed.
    ok = settings.SetSnapBmp(p.Bmp) && ok;
    ok = settings.SetSnapJpg(p.Jpg) && ok;
    ok = settings.SetSnapFullSize(p.FullSize) && ok;
    ok = settings.SetSnapSmallSize(p.SmallSize) && ok;
    if (p.Quality > 0)
        ok = settings.SetJpgCompression(p.Quality) && ok;
    ok = settings.SetPriority(p.Priority) && ok;
    if (p.JobsAtOnce != settings.JobsAtOnce())
        ok = settings.SetJobsAtOnce(p.JobsAtOnce) && ok;
    return ok;
}

} // namespace vantiq::app
