// Snapshots of a picture being shown: the full picture and the small one as the window shows
// it, as BMP and/or JPEG, into the snapshot folder ("SnapOutPutDir"), under fixed names that
// replace the files of the previous snapshot.
#pragma once

#include "app/dialogs.h"
#include "app/settings.h"

#include <QImage>
#include <string>
#include <vector>

namespace vantiq::app {

inline constexpr const char* kSnapshotFullBmp = "Snapshot_full.bmp";
inline constexpr const char* kSnapshotSmallBmp = "Snapshot_small.bmp";
inline constexpr const char* kSnapshotFullJpg = "Snapshot_full.jpg";
inline constexpr const char* kSnapshotSmallJpg = "Snapshot_small.jpg";

// "Cannot save snapshot picture " + path + ": " + reason + "."
std::string SnapshotFailedText(const std::string& path, const std::string& reason);

struct TSnapshotReport {
    std::string Folder;               // ends with "/"; empty when no folder could be used
    std::vector<std::string> Written; // full paths, in the order written
    std::vector<std::string> Errors;  // the messages shown
};

// Writes, as "snapFullSize", "snapSmallSize", "snapBmp" and "snapJpg" say (JPEG quality
// "jpgCmp"): "Snapshot_full.bmp", "Snapshot_small.bmp", "Snapshot_full.jpg",
// "Snapshot_small.jpg". The folder is made usable as for the output folder (its message and
// fallback included). Each failure is shown as a warning. An empty full picture writes nothing.
TSnapshotReport SaveSnapshots(TSettings& settings, IDialogs& dialogs, const QImage& full,
                              const QImage& small);

} // namespace vantiq::app
