/*
 * Writes the snapshot pictures: SaveSnapshots makes the snapshot folder usable, then walks a table
 * of four files, each on only when both its size setting and its format setting are on, and writes
 * each with WriteStillImage at the stored JPEG quality. Every failure, of the folder or of one
 * file, is added to the report and shown as a warning, and a failed file does not stop the files
 * after it.
 */
#include "app/snapshot.h"

#include "app/output_path.h"
#include "app/still_image_writer.h"

namespace vantiq::app {

std::string SnapshotFailedText(const std::string& path, const std::string& reason) {
    return "Cannot save snapshot picture " + path + ": " + reason + ".";
}

TSnapshotReport SaveSnapshots(TSettings& settings, IDialogs& dialogs, const QImage& full,
                              const QImage& small) {
    TSnapshotReport report;
    // An empty full picture returns before the folder is checked, so no folder message appears and
    // Folder stays empty.
    if (full.isNull())
        return report;
    TOutputPath folder = EnsureOutputFolder(settings, dialogs, kKeySnapOutputDir);
    auto fail = [&](const std::string& text) {
        report.Errors.push_back(text);
        dialogs.MessageBox(text, kWarningTitle, TMsgButtons::Ok, TMsgIcon::Warning);
    };
    if (!folder.Ok) {
        fail(folder.Error);
        return report;
    }
    report.Folder = folder.Path;
    const bool fullSize = settings.SnapFullSize(), smallSize = settings.SnapSmallSize();
    const bool bmp = settings.SnapBmp(), jpg = settings.SnapJpg();
    const int quality = settings.JpgCompression();
    const struct {
        bool On;
        const char* Name;
        const QImage& Picture;
        TStillFormat Format;
    } files[] = {{fullSize && bmp, kSnapshotFullBmp, full, TStillFormat::Bmp},
                 {smallSize && bmp, kSnapshotSmallBmp, small, TStillFormat::Bmp},
                 {fullSize && jpg, kSnapshotFullJpg, full, TStillFormat::Jpeg},
                 {smallSize && jpg, kSnapshotSmallJpg, small, TStillFormat::Jpeg}};
    for (const auto& f : files) {
        if (!f.On)
            continue;
        std::string path = folder.Path + f.Name;
        std::string error;
        if (WriteStillImage(f.Picture, path, f.Format, quality, error))
            report.Written.push_back(path);
        else
            fail(SnapshotFailedText(path, error));
    }
    return report;
}

} // namespace vantiq::app
