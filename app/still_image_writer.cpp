/*
 * Writes QImages as BMP or JPEG files and converts between QImage and the engine's 24-bit bitmap.
 * WriteStillImage never writes the target directly: it creates a new temporary file in the same
 * folder, writes the picture through QImageWriter, flushes and syncs it, and only then renames it
 * over the target, so the target is either the old file or the complete new one. Any failure
 * removes the temporary. The bitmap conversions go through Qt's BGR888 format, which has the
 * bitmap's byte order.
 */
#include "app/still_image_writer.h"

#include <QFile>
#include <QImageWriter>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantiq::app {

namespace {

// A new file beside path, made with O_EXCL (mode 0666 less the umask); -1 with errno set.
int CreateTemporaryBeside(const std::string& path, std::string& tempPath) {
    // Shared by every call, so temporaries made within one process get different names.
    static std::atomic<unsigned> counter{0};
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1)) + ".tmp";
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes a taken name fail with EEXIST and the loop tries the next; any other error
        // returns at once with open's errno, and after 100 taken names errno is EEXIST.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool WriteStillImage(const QImage& image, const std::string& path, TStillFormat format, int quality,
                     std::string& error) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        error = "the picture is empty";
        return false;
    }
    if (path.empty() || path.back() == '/') {
        error = "no file name given";
        return false;
    }
    std::string tempPath;
    int fd = CreateTemporaryBeside(path, tempPath);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = false;
    {
        QFile file;
        // Once opened, the QFile closes fd itself (AutoCloseHandle).
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            error = file.errorString().toStdString();
        } else {
            QImageWriter writer(&file, format == TStillFormat::Bmp ? "bmp" : "jpeg");
            if (format == TStillFormat::Jpeg)
                writer.setQuality(std::clamp(quality, 0, 100));
            // 24 bits per pixel: no alpha, no palette.
            QImage rgb = image.convertToFormat(QImage::Format_RGB888);
            if (!writer.write(rgb)) {
                error = writer.errorString().toStdString();
            } else if (!file.flush() || ::fsync(file.handle()) != 0) {
                error = file.error() != QFileDevice::NoError ? file.errorString().toStdString()
                                                             : std::string(std::strerror(errno));
            } else {
                ok = true;
            }
            // An error reported only on closing still fails the write.
            file.close();
            if (ok && file.error() != QFileDevice::NoError) {
                error = file.errorString().toStdString();
                ok = false;
            }
        }
    }
    if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    // Also reached when the rename failed, so no temporary is left beside the target.
    if (!ok)
        ::unlink(tempPath.c_str());
    return ok;
}

QImage ImageFromBitmap(const engine::TBitmap24& bitmap) {
    // A pixel buffer shorter than Stride × Height, or rows narrower than three bytes per pixel,
    // would make the view read past the buffer.
    if (bitmap.Empty() ||
        bitmap.Pixels.size() < static_cast<size_t>(bitmap.Stride) * bitmap.Height ||
        bitmap.Stride < bitmap.Width * 3)
        return {};
    // The bitmap's byte order is blue-green-red, which is Qt's BGR888.
    QImage view(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride,
                QImage::Format_BGR888);
    // The view only borrows Pixels; the conversion returns a copy that outlives the bitmap.
    return view.convertToFormat(QImage::Format_RGB888);
}

engine::TBitmap24 BitmapFromImage(const QImage& image) {
    engine::TBitmap24 bitmap;
    if (image.isNull())
        return bitmap;
    QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    bitmap.SetSize(bgr.width(), bgr.height());
    const size_t rowBytes = static_cast<size_t>(bitmap.Width) * 3;
    for (int y = 0; y < bitmap.Height; ++y)
        std::memcpy(bitmap.Row(y), bgr.constScanLine(y), rowBytes);
    return bitmap;
}

} // namespace vantiq::app
