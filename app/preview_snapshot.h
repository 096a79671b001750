// The preview panel's snapshot: the picture on screen at its decoded size ("full") and at the
// panel's size ("small"), as BMP and/or JPEG, into the snapshot folder ("SnapOutPutDir"),
// under fixed names that replace the previous snapshot's files.
#pragma once

#include "app/dialogs.h"
#include "app/settings.h"

#include <QImage>
#include <string>
#include <vector>

namespace vantiq::app {

inline constexpr const char* kSnapFullBmp = "Snapshot_full.bmp";
inline constexpr const char* kSnapSmallBmp = "Snapshot_small.bmp";
inline constexpr const char* kSnapFullJpg = "Snapshot_full.jpg";
inline constexpr const char* kSnapSmallJpg = "Snapshot_small.jpg";

// "Cannot save snapshot picture " + path + ": " + reason + "."
std::string SnapshotWriteFailedText(const std::string& path, const std::string& reason);

// Writes image to path as "bmp" (24-bit) or "jpg" (quality 0..100, clamped): into a temporary
// file in the same folder, renamed over path when complete, so that a failed write never
// leaves a half file under that name and an entry of that name (a link too) is replaced, not
// followed. False with the reason.
bool WriteStillPicture(const QImage& image, const std::string& path, const char* format,
                       int quality, std::string& error);

struct TPreviewSnapshot {
    std::string Folder;               // ends with "/"; empty when no folder could be used
    std::vector<std::string> Written; // full paths in the order written
    std::vector<std::string> Errors;  // the warnings shown
};

// Writes the files that "snapFullSize", "snapSmallSize", "snapBmp" and "snapJpg" ask for
// (JPEG quality "jpgCmp"). The folder is made usable as the output folder is (its message and
// fallback included). Each failure is shown as a warning. An empty full picture writes
// nothing and makes no folder.
TPreviewSnapshot SavePreviewSnapshots(TSettings& settings, IDialogs& dialogs, const QImage& full,
                                      const QImage& small);

} // namespace vantiq::app
