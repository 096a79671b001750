// Still images (snapshots) on disk: 24-bit BMP, or JPEG with a quality.
//
// A picture is written to a temporary file in the target folder and renamed over the target
// name when complete, so a failed write never leaves a half file under that name, and an
// existing entry of that name (a symbolic link included) is replaced, never followed.
#pragma once

#include "engine/picture/bitmap24.h"

#include <QImage>
#include <string>

namespace vantiq::app {

enum class TStillFormat { Bmp, Jpeg };

// Writes the image to path. quality (JPEG only) is clamped to 0..100. False with the reason in
// error when the image is empty, the folder cannot take the file or the encoder fails.
bool WriteStillImage(const QImage& image, const std::string& path, TStillFormat format, int quality,
                     std::string& error);

// The engine's 24-bit bitmap as a QImage (a deep copy, Format_RGB888) and back.
QImage ImageFromBitmap(const engine::TBitmap24& bitmap);
engine::TBitmap24 BitmapFromImage(const QImage& image);

} // namespace vantiq::app
