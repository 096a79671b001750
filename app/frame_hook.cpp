#include "app/frame_hook.h"

#include "engine/av/ffmpeg_exception.h"

#include <QColor>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vantiq::app {

namespace {

QColor ToQColor(TColor color) {
    const TColor c = ResolveColor(color);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The bitmap's pixels seen as a QImage (no copy): painting into it paints into the bitmap.
QImage ImageView(TBitmap24& bitmap) {
    return QImage(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Stride,
                  QImage::Format_BGR888);
}

// The bitmap scaled to width x height, smoothly. The size is held to what a frame can use.
TBitmap24 ScaledBitmap(TBitmap24& bitmap, int width, int height) {
    width = std::clamp(width, 1, 16384);
    height = std::clamp(height, 1, 16384);
    const QImage scaled =
        ImageView(bitmap)
            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_BGR888);
    TBitmap24 result;
    result.SetSize(scaled.width(), scaled.height());
    for (int y = 0; y < scaled.height(); ++y)
        std::memcpy(result.Row(y), scaled.constScanLine(y),
                    static_cast<size_t>(scaled.width()) * 3);
    return result;
}

bool NeutralColor(const TlvFilesRecord& r) {
    return r.Brightness == kNeutralBrightness && r.Contrast == kNeutralContrast &&
           r.Saturation == kNeutralSaturation;
}

} // namespace

bool RecordNeedsHook(const TlvFilesRecord& record) {
    if (!NeutralColor(record) || record.Exposure != kNeutralExposure)
        return true;
    if (record.WaterMarks.empty())
        return false;
    const TWmRec& first = record.WaterMarks.front();
    return !first.Text.empty() || !first.ImageFile.empty();
}

QFont WatermarkFont(const TWmFont& font) {
    QFont f(QString::fromStdString(font.Name));
    // Points to pixels at 96 pixels per inch, rounded to the nearest pixel.
    const std::int64_t pixels = (static_cast<std::int64_t>(font.Size) * 96 + 36) / 72;
    f.setPixelSize(static_cast<int>(std::clamp<std::int64_t>(pixels, 1, 2000)));
    f.setBold((font.Style & fsBold) != 0);
    f.setItalic((font.Style & fsItalic) != 0);
    f.setUnderline((font.Style & fsUnderline) != 0);
    f.setStrikeOut((font.Style & fsStrikeOut) != 0);
    return f;
}

TBitmap24 LoadBitmap24(const std::string& fileName) {
    const QString name = QString::fromStdString(fileName);
    QImageReader reader(name, "bmp");
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(engine::Format("Cannot load the image \"%s\": %s",
                                                fileName.c_str(),
                                                reader.errorString().toStdString().c_str()));
    if (image.format() != QImage::Format_BGR888)
        image = image.convertToFormat(QImage::Format_BGR888);
    TBitmap24 bitmap;
    bitmap.SetSize(image.width(), image.height());
    const size_t rowBytes = static_cast<size_t>(image.width()) * 3;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap.Row(y), image.constScanLine(y), rowBytes);
    return bitmap;
}

void DrawTextWatermark(TBitmap24& frame, const TWmRec& item) {
    if (item.Text.empty() || item.TextWidth <= 0 || item.TextHeight <= 0)
        return;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("Cannot draw text: the font system is not running");
    // Only the part of the box inside the frame is made: the rest would be cut off by the
    // blend anyway, and a box far larger than the frame costs no memory.
    const std::int64_t boxLeft = item.TextLeft, boxTop = item.TextTop;
    const std::int64_t left = std::max<std::int64_t>(boxLeft, 0);
    const std::int64_t top = std::max<std::int64_t>(boxTop, 0);
    const std::int64_t right = std::min<std::int64_t>(boxLeft + item.TextWidth, frame.Width);
    const std::int64_t bottom = std::min<std::int64_t>(boxTop + item.TextHeight, frame.Height);
    if (right <= left || bottom <= top)
        return;
    const int width = static_cast<int>(right - left), height = static_cast<int>(bottom - top);

    TBitmap24 box;
    box.SetSize(width, height);
    if (item.HasBackColor) {
        const TColor back = ResolveColor(item.BackColor);
        const std::uint8_t bgr[3] = {static_cast<std::uint8_t>((back >> 16) & 0xFF),
                                     static_cast<std::uint8_t>((back >> 8) & 0xFF),
                                     static_cast<std::uint8_t>(back & 0xFF)};
        for (int y = 0; y < height; ++y) {
            std::uint8_t* p = box.Row(y);
            for (int x = 0; x < width; ++x, p += 3)
                std::memcpy(p, bgr, 3);
        }
    } else {
        // Transparent: the frame's own pixels under the box, so that only the glyphs change.
        for (int y = 0; y < height; ++y)
            std::memcpy(box.Row(y), frame.Row(static_cast<int>(top) + y) + left * 3,
                        static_cast<size_t>(width) * 3);
    }
    {
        QImage image = ImageView(box);
        QPainter painter(&image);
        painter.translate(static_cast<qreal>(boxLeft - left), static_cast<qreal>(boxTop - top));
        painter.setFont(WatermarkFont(item.Font));
        painter.setPen(ToQColor(item.Font.Color));
        painter.setBackgroundMode(Qt::TransparentMode);
        // The text's top-left corner at the box's origin.
        painter.drawText(QPointF(0, painter.fontMetrics().ascent()),
                         QString::fromStdString(item.Text));
    }
    BlendBitmap(frame, box, static_cast<int>(left), static_cast<int>(top), item.TextOpacity);
}

namespace {

// The pictures of the image watermarks as drawn, read and sized once rather than for every
// frame: a picture is known by its file's name, modification time and size (a file changed
// on disk is read again) and the size it is drawn at. Each thread that draws (a conversion's
// worker, the player's decoder) keeps its own few, the most recently used first; pictures
// that cannot be read are not kept, so that each frame reports them.
struct TWatermarkPicture {
    std::string File;
    std::int64_t Modified = 0; // nanoseconds
    std::int64_t Bytes = 0;
    int Width = 0, Height = 0; // the size asked for (0: the file's own)
    TBitmap24 Picture;
};
constexpr size_t kPicturesKept = 8;
thread_local std::vector<TWatermarkPicture> t_pictures;

const TBitmap24& WatermarkPicture(const TWmRec& item) {
    const bool sized = item.ImageSized && item.ImageWidth > 0 && item.ImageHeight > 0;
    TWatermarkPicture key;
    key.File = item.ImageFile;
    key.Width = sized ? item.ImageWidth : 0;
    key.Height = sized ? item.ImageHeight : 0;
    struct stat info {};
    if (::stat(item.ImageFile.c_str(), &info) == 0) {
        key.Modified =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        key.Bytes = static_cast<std::int64_t>(info.st_size);
        for (auto it = t_pictures.begin(); it != t_pictures.end(); ++it)
            if (it->File == key.File && it->Modified == key.Modified && it->Bytes == key.Bytes &&
                it->Width == key.Width && it->Height == key.Height) {
                std::rotate(t_pictures.begin(), it, it + 1);
                return t_pictures.front().Picture;
            }
    }
    key.Picture = LoadBitmap24(item.ImageFile); // raises when it cannot be read
    // Sized by hand in the watermark window: drawn at that size.
    if (sized && (item.ImageWidth != key.Picture.Width || item.ImageHeight != key.Picture.Height))
        key.Picture = ScaledBitmap(key.Picture, item.ImageWidth, item.ImageHeight);
    if (t_pictures.size() >= kPicturesKept)
        t_pictures.pop_back();
    t_pictures.insert(t_pictures.begin(), std::move(key));
    return t_pictures.front().Picture;
}

} // namespace

void DrawImageWatermark(TBitmap24& frame, const TWmRec& item) {
    if (item.ImageFile.empty())
        return;
    BlendBitmap(frame, WatermarkPicture(item), item.ImageLeft, item.ImageTop, item.ImageOpacity);
}

void RenderRecord(const TlvFilesRecord& record, TBitmap24& frame, std::int64_t ptsMicroseconds) {
    const bool color = !NeutralColor(record);
    const bool exposure = record.Exposure != kNeutralExposure;
    if (color && exposure)
        ColorExposureEffect(frame, record.Brightness, record.Contrast, record.Saturation,
                            record.Exposure);
    else if (color)
        ColorEffect(frame, record.Brightness, record.Contrast, record.Saturation);
    else if (exposure)
        ExposureEffect(frame, record.Exposure);
    const std::int64_t second = ptsMicroseconds / 1000000; // truncating toward zero
    for (const TWmRec& item : record.WaterMarks) {
        if (item.StartSec > second || second > item.EndSec)
            continue;
        if (item.Kind == 0)
            DrawTextWatermark(frame, item);
        else if (item.Kind == 1)
            DrawImageWatermark(frame, item);
    }
}

void EngineFrameHook(const TRecordLookup& lookup, engine::PHookInfo& info) {
    if (!info.Bitmap || !lookup)
        return;
    const TlvFilesRecord* record = lookup(info.TaskIndex);
    if (!record)
        return;
    // The engine owns the bitmap and calls its hook one call at a time, whichever job: no
    // drawing lock of our own is needed.
    RenderRecord(*record, *info.Bitmap, info.PTS);
}

engine::TCustomHookEvent MakeEngineFrameHook(TRecordLookup lookup) {
    return [lookup = std::move(lookup)](engine::TCustomConvertEngine&, engine::PHookInfo& info) {
        EngineFrameHook(lookup, info);
    };
}

} // namespace vantiq::app
