// The per-file job record of the file list (one per row) and its watermark items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantiq::app {

// Colours are 0x00BBGGRR.
using TColor = std::uint32_t;

enum TFontStyle : std::int32_t {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

struct TWmFont {
    std::string Name = "Arial";
    std::int32_t Size = 12;  // points
    std::int32_t Style = 0;  // TFontStyle bits
    TColor Color = 0x000000; // black
};

// One text or image watermark, drawn from StartSec to EndSec (whole seconds).
struct TWmRec {
    std::string Text; // empty for an image
    TWmFont Font;
    std::int32_t TextLeft = 0;
    std::int32_t TextTop = 0;
    std::int32_t TextWidth = 0;
    std::int32_t TextHeight = 0;
    std::int32_t TextOpacity = 255;
    TColor BackColor = 0xFFFFFF;
    bool HasBackColor = false;
    std::string ImageFile; // full path of a .bmp file
    std::int32_t ImageLeft = 0;
    std::int32_t ImageTop = 0;
    std::int32_t ImageWidth = 0;
    std::int32_t ImageHeight = 0;
    std::int32_t ImageOpacity = 255;
    // True once the image was sized by hand in the watermark window: it is then drawn at
    // ImageWidth x ImageHeight; false: at the file's own size.
    bool ImageSized = false;
    std::int32_t Kind = 0; // 0 text, 1 image
    std::int32_t StartSec = 0;
    std::int32_t EndSec = 0;
};

inline constexpr std::int32_t kNeutralBrightness = 255;
inline constexpr std::int32_t kNeutralContrast = 0;
inline constexpr std::int32_t kNeutralSaturation = 255;
inline constexpr std::int32_t kNeutralExposure = 0;

// Everything the user set for one file of the batch; the values below are those of a row
// just added.
struct TlvFilesRecord {
    std::string SourceFile;        // full path, the row caption
    std::string DestFile;          // output path as shown in the list
    std::int32_t LengthSec = 0;    // probed duration in whole seconds (truncated)
    std::int64_t TrimStart = 0;    // microseconds; 0 = from the beginning
    std::int64_t TrimLength = 0;   // microseconds; 0 = to the end
    std::string ZoomMode = "lbox"; // "full", "lbox" or "pan"
    std::int32_t CropTop = 0;      // source pixels, even
    std::int32_t CropLeft = 0;
    std::int32_t CropBottom = 0;
    std::int32_t CropRight = 0;
    std::int32_t CropTopView = 0; // the same margins in preview pixels
    std::int32_t CropLeftView = 0;
    std::int32_t CropBottomView = 0;
    std::int32_t CropRightView = 0;
    std::vector<TWmRec> WaterMarks; // in drawing order
    std::int32_t Brightness = kNeutralBrightness;
    std::int32_t Contrast = kNeutralContrast;
    std::int32_t Saturation = kNeutralSaturation;
    std::int32_t Exposure = kNeutralExposure;
    bool ProcessText = false;
    bool ProcessImage = false;

    // True when any of the four crop margins is above 0.
    bool HasCrop() const { return CropTop > 0 || CropLeft > 0 || CropBottom > 0 || CropRight > 0; }
};

} // namespace vantiq::app
