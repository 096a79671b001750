/*
 * Keeps the watermark and effect window's state apart from its widgets: TWaterMarkEdit holds a
 * copy of the opened record, a working list of TWmRec rows, the selected row and the effect
 * values, which Load fills and PreviewRecord or Apply write out. The add, move, set and step
 * methods act on the selected row in frame pixels, and a change to a text row's label, font name,
 * size or style bits refits its box from QFontMetrics through FitText. Free functions map view
 * pixels to frame pixels with QTransform, draw the preview frame with its crop outline, and build
 * captions, time text and the colour list.
 */
#include "app/water_mark_edit.h"

#include "app/frame_hook.h"
#include "app/preview_values.h"
#include "app/text_values.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantiq::app {

namespace {

constexpr std::int32_t kLastSecond = std::numeric_limits<std::int32_t>::max();
constexpr double kMinBox = 2;

// std::nearbyint rounds in the current rounding mode, by default to nearest with ties to even, so
// 2.5 gives 2 and 3.5 gives 4; the clamp comes before the cast because converting an out-of-range
// double to int32 is undefined.
std::int32_t RoundHalfEven(double value) {
    const double r = std::nearbyint(value);
    return static_cast<std::int32_t>(std::clamp<double>(r, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
}

// Fills the half-open box [left, right) x [top, bottom) clipped to the frame, three bytes per
// pixel from Row(y); an inverted or off-frame box fills nothing because the loops never run.
void FillRect(TBitmap24& frame, int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, frame.Width);
    bottom = std::min(bottom, frame.Height);
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* p = frame.Row(y) + static_cast<size_t>(left) * 3;
        for (int x = left; x < right; ++x, p += 3) {
            p[0] = 0;   // blue
            p[1] = 128; // green
            p[2] = 0;   // red
        }
    }
}

} // namespace

// ---- mapping ----

QTransform TViewMapping::FrameToView() const {
    // An invalid mapping gives the identity transform, and ViewToFrame inverts that to identity
    // too.
    if (!Valid())
        return {};
    // Scales across and down differ when the shown shape is not the frame's: a 720 x 576 frame
    // placed in a 640 x 360 picture gives sx 0.889 and sy 0.625, and frame (0, 0) lands on the
    // picture's top-left corner.
    const double sx = static_cast<double>(Picture.Width) / FrameWidth;
    const double sy = static_cast<double>(Picture.Height) / FrameHeight;
    return QTransform(sx, 0, 0, sy, Picture.Left, Picture.Top);
}

QTransform TViewMapping::ViewToFrame() const {
    return FrameToView().inverted();
}

TViewMapping MapViewToFrame(int viewWidth, int viewHeight, int frameWidth, int frameHeight,
                            int shownWidth, int shownHeight) {
    TViewMapping m;
    if (viewWidth <= 0 || viewHeight <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return m;
    if (shownWidth <= 0 || shownHeight <= 0) {
        shownWidth = frameWidth;
        shownHeight = frameHeight;
    }
    // The picture's place follows the shown shape, while FrameToView divides by the frame size,
    // which is what stretches pixels that are not square.
    m.Picture = FitPicture(shownWidth, shownHeight, viewWidth, viewHeight);
    m.FrameWidth = frameWidth;
    m.FrameHeight = frameHeight;
    return m;
}

// ---- the preview's picture ----

void DrawCropOutline(TBitmap24& frame, const TlvFilesRecord& record) {
    if (frame.Empty())
        return;
    // Clamping right to at least left and bottom to at least top makes overlapping margins
    // collapse the box instead of inverting it. With width 720, CropLeft 10 and CropRight 20, left
    // is 10 and right 700, so the side strips cover x 10..11 and 698..699.
    const int left = std::clamp(record.CropLeft, 0, frame.Width);
    const int top = std::clamp(record.CropTop, 0, frame.Height);
    const int right = std::clamp(frame.Width - record.CropRight, left, frame.Width);
    const int bottom = std::clamp(frame.Height - record.CropBottom, top, frame.Height);
    constexpr int pen = 2;
    FillRect(frame, left, top, right, top + pen);
    FillRect(frame, left, bottom - pen, right, bottom);
    FillRect(frame, left, top, left + pen, bottom);
    FillRect(frame, right - pen, top, right, bottom);
}

void RenderPreview(const TlvFilesRecord& record, TBitmap24& frame, std::int64_t ptsMicroseconds) {
    // The outline is drawn after rendering, so it sits over the watermarks and effects already in
    // the frame.
    RenderRecord(record, frame, ptsMicroseconds);
    DrawCropOutline(frame, record);
}

// ---- texts ----

std::string FormatSeconds(std::int64_t seconds) {
    // Negative seconds show as "0:00:00"; 3725 gives "1:02:05". The 32-byte buffer holds the hours
    // of any int64 plus both fields.
    const std::int64_t s = std::max<std::int64_t>(seconds, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

std::string WaterMarkCaption(const std::string& sourcePath) {
    return "Water Mark  " + ShortPathText(sourcePath, 55, 50);
}

const std::vector<TNamedColor>& WatermarkColors() {
    // Built once, on the first call, by the lambda that initialises the function-local static; its
    // order is the row order ColorRow reports.
    static const std::vector<TNamedColor> colors = [] {
        std::vector<TNamedColor> c = {
            {"Black", 0x000000}, {"Maroon", 0x000080},      {"Green", 0x008000},
            {"Olive", 0x008080}, {"Navy", 0x800000},        {"Purple", 0x800080},
            {"Teal", 0x808000},  {"Gray", 0x808080},        {"Silver", 0xC0C0C0},
            {"Red", 0x0000FF},   {"Lime", 0x00FF00},        {"Yellow", 0x00FFFF},
            {"Blue", 0xFF0000},  {"Fuchsia", 0xFF00FF},     {"Aqua", 0xFFFF00},
            {"White", 0xFFFFFF}, {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6},
            {"Cream", 0xF0FBFF}, {"Medium Gray", 0xA4A0A0},
        };
        static const char* const system[] = {"Scroll Bar",
                                             "Background",
                                             "Active Caption",
                                             "Inactive Caption",
                                             "Menu",
                                             "Window",
                                             "Window Frame",
                                             "Menu Text",
                                             "Window Text",
                                             "Caption Text",
                                             "Active Border",
                                             "Inactive Border",
                                             "Application Workspace",
                                             "Highlight",
                                             "Highlight Text",
                                             "Button Face",
                                             "Button Shadow",
                                             "Gray Text",
                                             "Button Text",
                                             "Inactive Caption Text",
                                             "Button Highlight",
                                             "3D Dark Shadow",
                                             "3D Light",
                                             "Info Text",
                                             "Info Background"};
        // The 25 system names follow the 20 fixed colours, so name i takes the value 0x80000000 |
        // i and row 20 + i: "Menu" is 0x80000004 at row 24.
        for (std::uint32_t i = 0; i < std::size(system); ++i)
            c.push_back({system[i], 0x80000000u | i});
        return c;
    }();
    return colors;
}

// Linear search returning the first match; a colour outside the list, such as a custom one, gives
// -1.
int ColorRow(TColor color) {
    const auto& colors = WatermarkColors();
    for (size_t i = 0; i < colors.size(); ++i)
        if (colors[i].Color == color)
            return static_cast<int>(i);
    return -1;
}

QSize TextExtent(const std::string& text, const TWmFont& font) {
    // Width is the text's horizontal advance and height the font's line height, which does not
    // depend on the text, so an empty text measures 0 wide but a full line high.
    const QFontMetrics metrics(WatermarkFont(font));
    return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

// ---- the rows ----

void TWaterMarkEdit::Load(const TlvFilesRecord& record) {
    m_record = record;
    m_items = record.WaterMarks;
    m_selected = m_items.empty() ? -1 : Count() - 1;
    m_effects.Brightness = record.Brightness;
    m_effects.Contrast = record.Contrast;
    m_effects.Saturation = record.Saturation;
    m_effects.Exposure = record.Exposure;
    m_effects.ProcessText = record.ProcessText;
    m_effects.ProcessImage = record.ProcessImage;
}

void TWaterMarkEdit::SetFileInfo(std::int64_t durationUs, int frameWidth, int frameHeight) {
    m_durationUs = durationUs;
    m_frameWidth = std::max(frameWidth, 0);
    m_frameHeight = std::max(frameHeight, 0);
}

std::int32_t TWaterMarkEdit::DurationSeconds() const {
    if (m_durationUs <= 0)
        return 0;
    // Integer division drops the fraction, so 90500000 microseconds give 90 seconds; the cap keeps
    // very long durations within int32.
    return static_cast<std::int32_t>(std::min<std::int64_t>(m_durationUs / 1000000, kLastSecond));
}

std::int32_t TWaterMarkEdit::NewItemEndSec() const {
    if (m_durationUs > 0)
        return DurationSeconds();
    if (m_record.LengthSec > 0)
        return m_record.LengthSec;
    return kLastSecond;
}

std::string TWaterMarkEdit::Label(int row) const {
    const TWmRec& item = Item(row);
    return item.Kind == 1 ? item.ImageFile : item.Text;
}

QRect TWaterMarkEdit::Rect(int row) const {
    const TWmRec& item = Item(row);
    if (item.Kind == 1)
        return {item.ImageLeft, item.ImageTop, item.ImageWidth, item.ImageHeight};
    return {item.TextLeft, item.TextTop, item.TextWidth, item.TextHeight};
}

void TWaterMarkEdit::Select(int row) {
    m_selected = row >= 0 && row < Count() ? row : -1;
}

bool TWaterMarkEdit::InRange(int row, std::int64_t ptsMicroseconds) const {
    const TWmRec& item = Item(row);
    // Whole seconds by truncation: pts 4999999 is second 4, so a row starting at second 5 appears
    // from pts 5000000, and a row ending at second 5 stays until pts 5999999.
    const std::int64_t second = ptsMicroseconds / 1000000;
    return item.StartSec <= second && second <= item.EndSec;
}

TWmRec* TWaterMarkEdit::SelectedItem() {
    // The pointer points into m_items and holds only until the vector changes, since an add or
    // delete may move or remove the element.
    return HasSelection() ? &m_items[static_cast<size_t>(m_selected)] : nullptr;
}

void TWaterMarkEdit::FitText(TWmRec& item, const QPointF* centre) {
    if (IsBlank(item.Text))
        return;
    const QSize extent = TextExtent(item.Text, item.Font);
    // Never below 1, so SetRect's division by TextHeight and the drawn box always have a size.
    item.TextWidth = std::max(extent.width(), 1);
    item.TextHeight = std::max(extent.height(), 1);
    if (centre) {
        // Centred with half-even rounding: width 121 at centre x 100 gives 100 - 60.5 = 39.5, so
        // TextLeft is 40. Without a centre the top-left stays and the box grows right and down.
        item.TextLeft = RoundHalfEven(centre->x() - item.TextWidth / 2.0);
        item.TextTop = RoundHalfEven(centre->y() - item.TextHeight / 2.0);
    }
}

int TWaterMarkEdit::AddText(const TTextStyle& style, const QPointF& centre) {
    TWmRec item;
    item.Kind = 0;
    item.Text = "Add Text";
    item.Font = style.Font;
    item.BackColor = style.BackColor;
    item.HasBackColor = false;
    item.TextOpacity = std::clamp(style.Opacity, 0, 255);
    item.StartSec = 0;
    item.EndSec = NewItemEndSec();
    FitText(item, &centre);
    m_items.push_back(item);
    m_selected = Count() - 1;
    return m_selected;
}

bool TWaterMarkEdit::AddImage(const std::string& file, std::int32_t opacity, const QPointF& centre,
                              std::string& error) {
    TBitmap24 image;
    try {
        // A std::exception thrown while loading puts its message into error, and no row is added.
        image = LoadBitmap24(file);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    TWmRec item;
    item.Kind = 1;
    item.ImageFile = file;
    item.ImageWidth = image.Width;
    item.ImageHeight = image.Height;
    // A 100-pixel-wide image centred at x 320 gets ImageLeft 270.
    item.ImageLeft = RoundHalfEven(centre.x() - image.Width / 2.0);
    item.ImageTop = RoundHalfEven(centre.y() - image.Height / 2.0);
    item.ImageOpacity = std::clamp(opacity, 0, 255);
    item.StartSec = 0;
    item.EndSec = NewItemEndSec();
    m_items.push_back(item);
    m_selected = Count() - 1;
    return true;
}

bool TWaterMarkEdit::Delete() {
    if (!HasSelection())
        return false;
    const int row = m_selected;
    m_items.erase(m_items.begin() + row);
    // Removing row 3 selects row 2; removing row 0 while rows remain selects the new row 0, the
    // one that followed it.
    m_selected = m_items.empty() ? -1 : std::max(row - 1, 0);
    return true;
}

bool TWaterMarkEdit::MoveUp() {
    if (!HasSelection() || m_selected == 0)
        return false;
    std::swap(m_items[static_cast<size_t>(m_selected)],
              m_items[static_cast<size_t>(m_selected - 1)]);
    --m_selected;
    return true;
}

bool TWaterMarkEdit::MoveDown() {
    if (!HasSelection() || m_selected == Count() - 1)
        return false;
    std::swap(m_items[static_cast<size_t>(m_selected)],
              m_items[static_cast<size_t>(m_selected + 1)]);
    ++m_selected;
    return true;
}

void TWaterMarkEdit::SetLeft(std::int32_t left) {
    if (TWmRec* item = SelectedItem())
        (item->Kind == 1 ? item->ImageLeft : item->TextLeft) = left;
}

void TWaterMarkEdit::SetTop(std::int32_t top) {
    if (TWmRec* item = SelectedItem())
        (item->Kind == 1 ? item->ImageTop : item->TextTop) = top;
}

void TWaterMarkEdit::SetRect(const QRectF& rect) {
    TWmRec* item = SelectedItem();
    if (!item)
        return;
    // A drag from bottom-right to top-left has negative sizes until normalized.
    const QRectF r = rect.normalized();
    if (item->Kind == 1) {
        item->ImageLeft = RoundHalfEven(r.left());
        item->ImageTop = RoundHalfEven(r.top());
        // Each side is at least kMinBox before rounding. ImageSized is set only when the size
        // really changes and is never cleared here, so a later drag back to the file's own size
        // keeps it set.
        const std::int32_t width = std::max(RoundHalfEven(std::max(r.width(), kMinBox)), 1);
        const std::int32_t height = std::max(RoundHalfEven(std::max(r.height(), kMinBox)), 1);
        if (width != item->ImageWidth || height != item->ImageHeight)
            item->ImageSized = true;
        item->ImageWidth = width;
        item->ImageHeight = height;
        return;
    }
    // Without a measurable text there is no height to scale from, so the box only moves.
    if (IsBlank(item->Text) || item->TextHeight <= 0) {
        item->TextLeft = RoundHalfEven(r.left());
        item->TextTop = RoundHalfEven(r.top());
        return;
    }
    // The font size follows the box height: TextHeight 20, a dragged height of 40 and size 12 give
    // scale 2 and size 24, kept within 1..1000. FitText then measures at the new size, so the
    // final height need not be exactly 40, and centres the box on the dragged one.
    const double scale = std::max(r.height(), kMinBox) / item->TextHeight;
    item->Font.Size = std::clamp(RoundHalfEven(item->Font.Size * scale), 1, 1000);
    const QPointF centre = r.center();
    FitText(*item, &centre);
}

void TWaterMarkEdit::SetOpacity(std::int32_t opacity) {
    if (TWmRec* item = SelectedItem())
        (item->Kind == 1 ? item->ImageOpacity : item->TextOpacity) = std::clamp(opacity, 0, 255);
}

void TWaterMarkEdit::SetRange(std::int32_t startSec, std::int32_t endSec) {
    if (TWmRec* item = SelectedItem()) {
        // Start at least 0 and end at least start, so start equal to end, a single second, is
        // allowed; neither end is checked against the file here.
        item->StartSec = std::max(startSec, 0);
        item->EndSec = std::max(endSec, item->StartSec);
    }
}

void TWaterMarkEdit::StepStart(int delta) {
    TWmRec* item = SelectedItem();
    if (!item)
        return;
    const std::int64_t v = static_cast<std::int64_t>(item->StartSec) + delta;
    // Start stays strictly below end: with start 4 and end 5 a step of +1 gives 5 and is refused.
    // The sum is taken in int64 so it cannot overflow.
    if (v < 0 || v >= item->EndSec)
        return;
    item->StartSec = static_cast<std::int32_t>(v);
}

void TWaterMarkEdit::StepEnd(int delta) {
    TWmRec* item = SelectedItem();
    if (!item)
        return;
    const std::int64_t v = static_cast<std::int64_t>(item->EndSec) + delta;
    // Not past the file's last second (when its length is known).
    const std::int64_t last = DurationSeconds() > 0 ? DurationSeconds() : kLastSecond;
    // End stays above start, and only a forward step is checked against the last second: with a
    // 60-second file and EndSec 60, +1 gives 61 and is refused, while a step back from beyond 60
    // is still taken.
    if (v <= item->StartSec || (delta > 0 && v > last))
        return;
    item->EndSec = static_cast<std::int32_t>(v);
}

void TWaterMarkEdit::SetLabel(const std::string& text) {
    TWmRec* item = SelectedItem();
    if (!item || item->Kind != 0)
        return;
    item->Text = text;
    FitText(*item);
}

void TWaterMarkEdit::SetFontName(const std::string& name) {
    TWmRec* item = SelectedItem();
    if (!item || item->Kind != 0 || name.empty())
        return;
    item->Font.Name = name;
    FitText(*item);
}

void TWaterMarkEdit::SetFontSize(std::int32_t points) {
    TWmRec* item = SelectedItem();
    if (!item || item->Kind != 0 || points <= 0)
        return;
    item->Font.Size = points;
    FitText(*item);
}

void TWaterMarkEdit::SetFontColor(TColor color) {
    TWmRec* item = SelectedItem();
    if (item && item->Kind == 0)
        item->Font.Color = color;
}

void TWaterMarkEdit::SetBackColor(TColor color) {
    TWmRec* item = SelectedItem();
    if (item && item->Kind == 0)
        item->BackColor = color;
}

void TWaterMarkEdit::SetHasBackColor(bool on) {
    TWmRec* item = SelectedItem();
    if (item && item->Kind == 0)
        item->HasBackColor = on;
}

void TWaterMarkEdit::SetStyleBit(std::int32_t bit, bool on) {
    TWmRec* item = SelectedItem();
    if (!item || item->Kind != 0)
        return;
    if (on)
        item->Font.Style |= bit;
    else
        item->Font.Style &= ~bit;
    FitText(*item);
}

TlvFilesRecord TWaterMarkEdit::PreviewRecord() const {
    // A copy of the opened record, so crop margins and other fields the preview needs come along
    // while m_record stays unchanged.
    TlvFilesRecord r = m_record;
    Apply(r);
    return r;
}

void TWaterMarkEdit::Apply(TlvFilesRecord& record) const {
    // Only the watermarks and these six effect fields are written; trim, crop and every other
    // field of record stay as they were.
    record.WaterMarks = m_items;
    record.Brightness = m_effects.Brightness;
    record.Contrast = m_effects.Contrast;
    record.Saturation = m_effects.Saturation;
    record.Exposure = m_effects.Exposure;
    record.ProcessText = m_effects.ProcessText;
    record.ProcessImage = m_effects.ProcessImage;
}

} // namespace vantiq::app
