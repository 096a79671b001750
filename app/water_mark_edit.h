// The effect and watermark window's rules, without widgets: its list of watermark rows, the
// selected row and what the controls do to it, the time ranges, the effect values, the mapping
// between the preview's pixels and the frame's, the picture the preview shows and what OK
// stores in the file's record.
//
// Positions and sizes are frame pixels (the decoded picture the conversion draws on), so a
// watermark placed in the preview lands at the same place and size in the converted file
// whatever the sizes of the preview and the source. GUI thread only; the preview's decode
// thread gets copies (PreviewRecord).
#pragma once

#include "app/effects.h"
#include "app/files_record.h"
#include "app/picture_fit.h"

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QTransform>
#include <cstdint>
#include <string>
#include <vector>

namespace vantiq::app {

// ---- the preview's picture and the frame ----

// Where a frame of frameWidth x frameHeight is shown in a view of viewWidth x viewHeight
// (fitted with its aspect kept and centred, FitPicture's rule), and the two directions of the
// mapping. The frame is shown with the shape shownWidth x shownHeight when given (a picture
// of pixels that are not square, as TPictureShape's shown size), its own otherwise; frame
// pixels then map to view pixels with different scales across and down. Not valid (identity
// transforms) when either size is empty.
struct TViewMapping {
    TFitRect Picture; // the frame's place in the view
    int FrameWidth = 0;
    int FrameHeight = 0;
    bool Valid() const { return FrameWidth > 0 && FrameHeight > 0 && Picture.Width > 0; }
    QTransform FrameToView() const;
    QTransform ViewToFrame() const;
    QPointF ToFrame(const QPointF& viewPoint) const { return ViewToFrame().map(viewPoint); }
    QPointF ToView(const QPointF& framePoint) const { return FrameToView().map(framePoint); }
};
TViewMapping MapViewToFrame(int viewWidth, int viewHeight, int frameWidth, int frameHeight,
                            int shownWidth = 0, int shownHeight = 0);

// The frame the preview shows at ptsMicroseconds: the record rendered exactly as the
// conversion renders it (RenderRecord), then the crop outline over it. Raises as
// RenderRecord does (an image that cannot be loaded).
void RenderPreview(const TlvFilesRecord& record, TBitmap24& frame, std::int64_t ptsMicroseconds);
// The crop outline: an unfilled rectangle 2 pixels wide, RGB(0, 128, 0), whose outer edge runs
// from (CropLeft, CropTop) to (width - CropRight, height - CropBottom), record margins taken as
// frame pixels and kept on the frame.
void DrawCropOutline(TBitmap24& frame, const TlvFilesRecord& record);

// ---- texts ----

// Whole seconds as "h:mm:ss", hours not padded; a negative value counts as 0.
std::string FormatSeconds(std::int64_t seconds);
// "Water Mark  " and the path when it has fewer than 56 characters, else its first 50
// characters, "..", its extension and two blanks (characters, not bytes).
std::string WaterMarkCaption(const std::string& sourcePath);

// The colour lists' entries: the sixteen standard colours, money green, sky blue, cream,
// medium grey, then the platform's named system colours (0x80000000 | index).
struct TNamedColor {
    const char* Name;
    TColor Color;
};
const std::vector<TNamedColor>& WatermarkColors();
// The row of a colour in WatermarkColors(), -1 when it has none.
int ColorRow(TColor color);

// The pixel extent of a text in a watermark font, as the conversion draws it (needs a
// QGuiApplication; an empty text has width 0).
QSize TextExtent(const std::string& text, const TWmFont& font);

// ---- the effect page ----

struct TEffectRange {
    std::int32_t Min, Max, Neutral;
};
inline constexpr TEffectRange kBrightnessRange{0, 512, kNeutralBrightness};
inline constexpr TEffectRange kContrastRange{-100, 100, kNeutralContrast};
inline constexpr TEffectRange kSaturationRange{0, 512, kNeutralSaturation};
inline constexpr TEffectRange kExposureRange{-255, 512, kNeutralExposure};

struct TEffectValues {
    std::int32_t Brightness = kNeutralBrightness;
    std::int32_t Contrast = kNeutralContrast;
    std::int32_t Saturation = kNeutralSaturation;
    std::int32_t Exposure = kNeutralExposure;
    bool ProcessText = false;
    bool ProcessImage = false;
    bool operator==(const TEffectValues&) const = default;
};

// ---- the rows ----

// What a new text row is drawn with (the text controls' current values).
struct TTextStyle {
    TWmFont Font;
    TColor BackColor = 0x008000; // green
    std::int32_t Opacity = 125;
};

class TWaterMarkEdit {
public:
    // The window opens on this record: its watermarks become the rows (the last selected),
    // its effect values the effect page's. Nothing of the record changes until Apply.
    void Load(const TlvFilesRecord& record);
    // What the player reported when the file opened: its duration in microseconds (0 or less
    // when unknown) and the decoded picture's size.
    void SetFileInfo(std::int64_t durationUs, int frameWidth, int frameHeight);
    std::int64_t DurationUs() const { return m_durationUs; }
    // The whole seconds of the file the range bar spans (0 when unknown).
    std::int32_t DurationSeconds() const;
    // The last second of a new item: the file's last whole second, or, when the duration is
    // unknown, the record's length, and failing that the largest second (to the end).
    std::int32_t NewItemEndSec() const;
    QSize FrameSize() const { return {m_frameWidth, m_frameHeight}; }

    int Count() const { return static_cast<int>(m_items.size()); }
    const TWmRec& Item(int row) const { return m_items.at(static_cast<size_t>(row)); }
    // The row's label: the text of a text row, the image file of an image row.
    std::string Label(int row) const;
    // The box of the row in frame pixels.
    QRect Rect(int row) const;
    int Selected() const { return m_selected; }
    bool HasSelection() const { return m_selected >= 0 && m_selected < Count(); }
    void Select(int row); // -1 or an unknown row clears the selection
    // Whether the row's range holds the frame time (whole seconds, both ends included).
    bool InRange(int row, std::int64_t ptsMicroseconds) const;

    // A new text row labelled "Add Text", transparent, drawn in the style, its box the label's
    // extent centred at centre (frame pixels), from second 0 to NewItemEndSec(); it becomes the
    // selected row. Returns its row.
    int AddText(const TTextStyle& style, const QPointF& centre);
    // A new image row for a .bmp file, at its own size centred at centre, with the opacity.
    // When the file cannot be read no row is made: false with the reason.
    bool AddImage(const std::string& file, std::int32_t opacity, const QPointF& centre,
                  std::string& error);
    // Removes the selected row; the previous row is selected then (row 0 when the first went
    // and rows remain). False without a selection.
    bool Delete();
    // Moves the selected row one place up or down (earlier rows are drawn first, under later
    // ones); it stays selected. False at the ends or without a selection.
    bool MoveUp();
    bool MoveDown();

    // Changes to the selected row (nothing without one).
    void SetLeft(std::int32_t left);
    void SetTop(std::int32_t top);
    // The box after a drag in frame pixels. An image takes it, and once its size changed it is
    // drawn at that size (ImageSized); a text row takes the font size that gives the box's height
    // and its box is the text's extent at that size, centred where the dragged box was.
    void SetRect(const QRectF& rect);
    void SetOpacity(std::int32_t opacity);
    void SetRange(std::int32_t startSec, std::int32_t endSec);
    // The arrows beside the range: one second, start kept below the end, within the file.
    void StepStart(int delta);
    void StepEnd(int delta);
    // The text of a text row as it is typed. A blank text keeps the box as it was.
    void SetLabel(const std::string& text);
    void SetFontName(const std::string& name);
    void SetFontSize(std::int32_t points);
    void SetFontColor(TColor color);
    void SetBackColor(TColor color);
    void SetHasBackColor(bool on);
    // Adds (on) or removes a TFontStyle bit.
    void SetStyleBit(std::int32_t bit, bool on);

    TEffectValues& Effects() { return m_effects; }
    const TEffectValues& Effects() const { return m_effects; }
    void ResetEffects() { m_effects = {}; }

    // The record as the preview renders it: the opened record with the rows and the effect
    // values of the window.
    TlvFilesRecord PreviewRecord() const;
    // OK: the rows become the record's WaterMarks, in row order, and the effect values and
    // the two flags are stored.
    void Apply(TlvFilesRecord& record) const;

private:
    TWmRec* SelectedItem();
    // Sets a text row's box to its label's extent, its top-left corner kept (or centred at
    // centre when given). A blank label keeps the box.
    void FitText(TWmRec& item, const QPointF* centre = nullptr);

    TlvFilesRecord m_record; // as opened (crop margins, length) for the preview
    std::vector<TWmRec> m_items;
    int m_selected = -1;
    TEffectValues m_effects;
    std::int64_t m_durationUs = 0;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
};

} // namespace vantiq::app
