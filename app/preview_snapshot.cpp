/*
 * Saves the preview's snapshot pictures. SavePreviewSnapshots makes the snapshot folder usable,
 * then reads the size choices, the format choices and the JPEG quality from the settings. It hands
 * each chosen picture to WriteStillPicture, which writes it into a temporary file in the target's
 * folder and renames that file into place. Every failure becomes an entry of the report's Errors
 * and a warning box, and the remaining files are still tried.
 */
#include "app/preview_snapshot.h"

#include "app/output_path.h"

#include <QFile>
#include <QImageWriter>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace vantiq::app {

std::string SnapshotWriteFailedText(const std::string& path, const std::string& reason) {
    return "Cannot save snapshot picture " + path + ": " + reason + ".";
}

bool WriteStillPicture(const QImage& image, const std::string& path, const char* format,
                       int quality, std::string& error) {
    if (image.isNull()) {
        error = "no picture";
        return false;
    }
    const QString target = QString::fromStdString(path);
    const auto slash = path.rfind('/');
    // A path without a slash is a bare name in the current folder. The temporary file is made in
    // the target's own folder so that the final rename stays within one file system.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    QTemporaryFile temporary(QString::fromStdString(folder + "/.snapshot-XXXXXX"));
    if (!temporary.open()) {
        error = temporary.errorString().toStdString();
        return false;
    }
    // A picture for other programs: readable by all, not the temporary file's 0600.
    ::fchmod(temporary.handle(), 0644);
    // 24 bits per pixel for both formats (BMP keeps no alpha channel then).
    const QImage picture = image.convertToFormat(QImage::Format_RGB888);
    QImageWriter writer(&temporary, format);
    // Only JPEG takes a quality: a stored 150 is written as 100, and a negative one as 0.
    if (std::string(format) == "jpg")
        writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(picture)) {
        error = writer.errorString().toStdString();
        return false;
    }
    if (!temporary.flush()) {
        error = temporary.errorString().toStdString();
        return false;
    }
    // The rename replaces an existing file of that name in one step. Any failure before this point
    // returns early, and QTemporaryFile removes the half-written file when it goes out of scope.
    if (std::rename(temporary.fileName().toLocal8Bit().constData(),
                    target.toLocal8Bit().constData()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // The temporary name no longer exists after the rename, so removal at destruction is turned
    // off.
    temporary.setAutoRemove(false);
    return true;
}

TPreviewSnapshot SavePreviewSnapshots(TSettings& settings, IDialogs& dialogs, const QImage& full,
                                      const QImage& small) {
    TPreviewSnapshot report;
    if (full.isNull())
        return report;
    auto fail = [&](const std::string& text) {
        report.Errors.push_back(text);
        dialogs.MessageBox(text, kWarningTitle, TMsgButtons::Ok, TMsgIcon::Warning);
    };
    const TOutputPath folder = EnsureOutputFolder(settings, dialogs, kKeySnapOutputDir);
    if (!folder.Ok) {
        fail(folder.Error);
        return report;
    }
    report.Folder = folder.Path;
    const bool fullSize = settings.SnapFullSize(), smallSize = settings.SnapSmallSize();
    const bool bmp = settings.SnapBmp(), jpg = settings.SnapJpg();
    const int quality = settings.JpgCompression();
    // Table order is write order: full BMP, small BMP, full JPEG, small JPEG. folder.Path ends
    // with a slash, so the name is simply appended. An empty small picture fails in
    // WriteStillPicture with "no picture" and shows as a warning.
    const struct {
        bool On;
        const char* Name;
        const QImage& Picture;
        const char* Format;
    } files[] = {{fullSize && bmp, kSnapFullBmp, full, "bmp"},
                 {smallSize && bmp, kSnapSmallBmp, small, "bmp"},
                 {fullSize && jpg, kSnapFullJpg, full, "jpg"},
                 {smallSize && jpg, kSnapSmallJpg, small, "jpg"}};
    for (const auto& f : files) {
        if (!f.On)
            continue;
        const std::string path = folder.Path + f.Name;
        std::string error;
        if (WriteStillPicture(f.Picture, path, f.Format, quality, error))
            report.Written.push_back(path);
        else
            fail(SnapshotWriteFailedText(path, error));
    }
    return report;
}

} // namespace vantiq::app
