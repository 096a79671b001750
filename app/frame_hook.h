// The conversion's per-frame hook: paints a file's picture effects and watermarks into each
// decoded frame.
//
// The batch run attaches MakeEngineFrameHook(lookup) to the engine's custom-hook event and
// switches the hook on per job with RecordNeedsHook. The hook runs on the job's worker
// thread. It reads the file's record without a lock of its own: the records must not change
// while a batch runs (the progress window is modal), and the lookup must stay valid until
// the batch is over.
//
// Text watermarks are rasterised with Qt's font system, which needs a QGuiApplication (the
// "offscreen" platform serves without a display); without one a text item raises, like an
// image that cannot be loaded: the engine logs it and encodes that frame unchanged.
#pragma once

#include "app/effects.h"
#include "app/files_record.h"
#include "convert/convert_engine.h"

#include <QFont>
#include <cstdint>
#include <functional>
#include <string>

namespace vantiq::app {

// The record of the file that a job converts, by the job's task index; nullptr when the
// index has none (the frame is then left as it is). Called on worker threads.
using TRecordLookup = std::function<const TlvFilesRecord*(std::int32_t taskIndex)>;

// Does the conversion of this record need the hook: effects off their neutral values, or a
// first watermark with a text or an image file. A record for which this is false is
// converted without the hook, whatever the rest of its watermark list holds.
bool RecordNeedsHook(const TlvFilesRecord& record);

// The hook proper: finds the record through the lookup and renders it into info.Bitmap at
// info.PTS. Leaves Update and StopHook as they are. Raises std::runtime_error when an image
// cannot be loaded or text cannot be drawn.
void EngineFrameHook(const TRecordLookup& lookup, engine::PHookInfo& info);

// EngineFrameHook bound to a lookup, as the engine's custom-hook event.
engine::TCustomHookEvent MakeEngineFrameHook(TRecordLookup lookup);

// Renders a record into a frame whose presentation time is ptsMicroseconds: the colour
// effect unless (Brightness, Contrast, Saturation) is exactly (255, 0, 255), the exposure
// unless it is 0, then every watermark whose whole-second range holds the frame's second, in
// list order.
void RenderRecord(const TlvFilesRecord& record, TBitmap24& frame, std::int64_t ptsMicroseconds);

// One text watermark drawn into the frame (box at TextLeft/TextTop, TextWidth x TextHeight,
// filled with BackColor or transparent, blended with TextOpacity).
void DrawTextWatermark(TBitmap24& frame, const TWmRec& item);
// One image watermark: the .bmp file loaded, blended with ImageOpacity; at the file's own
// size, or at ImageWidth x ImageHeight when ImageSized (sized by hand in the watermark window).
void DrawImageWatermark(TBitmap24& frame, const TWmRec& item);

// A .bmp file of any bit depth as a 24-bit bitmap. Raises std::runtime_error with the reason
// when the file cannot be read.
TBitmap24 LoadBitmap24(const std::string& fileName);

// The Qt font of a watermark: face, size in points at 96 pixels per inch (so that the
// watermark window measures text boxes exactly as the conversion draws them), style bits.
QFont WatermarkFont(const TWmFont& font);

} // namespace vantiq::app
