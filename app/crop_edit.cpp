/*
 * Converts crop edits between preview pixels and source pixels. FitCropPicture places the picture
 * in the preview box. The tracker and its four margins are converted both ways against that
 * picture rectangle. Mouse moves go through KeepTrackerOnPicture and spin-edit changes through
 * ApplySpinChange, each keeping the tracker on the picture and at least the minimum size. On OK,
 * CropToSource scales the view margins to the video, and ApplyCrop stores both sets in the record.
 */
#include "app/crop_edit.h"

#include <algorithm>
#include <cmath>

namespace vantiq::app {

namespace {

// The tracker's frame is drawn this far inside its bounds.
constexpr int kFrameInset = 2;
// An edge this close to the picture's left or top snaps to it.
constexpr int kSnap = 3;

// In the default rounding mode std::nearbyint rounds ties to even: 2.5 gives 2, 3.5 gives 4.
int RoundHalfEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

// Rounds first, then truncates to even: view 3 at scale 1.5 is 4.5, rounded to 4, kept 4; view 3
// at scale 1.0 is 3, made 2.
int EvenSourceMargin(int view, double scale) {
    return RoundHalfEven(view * scale) / 2 * 2;
}

} // namespace

// Example: picture 1920x1080 in box 320x240 gives sx 6 and sy 4.5, so the wider branch runs: m =
// round((240 - 180) / 2) = 30, giving {0, 30, 320, 180}.
TCropRect FitCropPicture(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return {};
    const double sx = static_cast<double>(pictureWidth) / boxWidth;
    const double sy = static_cast<double>(pictureHeight) / boxHeight;
    if (sx >= sy) {
        const int m = RoundHalfEven(
            (boxHeight - static_cast<double>(pictureHeight) * boxWidth / pictureWidth) / 2);
        return {0, m, boxWidth, boxHeight - 2 * m};
    }
    const int m = RoundHalfEven(
        (boxWidth - static_cast<double>(pictureWidth) * boxHeight / pictureHeight) / 2);
    return {m, 0, boxWidth - 2 * m, boxHeight};
}

TCropRect TrackerFromMargins(const TCropRect& picture, const TCropMargins& m) {
    return {picture.Left + m.Left, picture.Top + m.Up, picture.Width - m.Right - m.Left,
            picture.Height - m.Down - m.Up};
}

// For a tracker inside the picture this undoes TrackerFromMargins; parts of the tracker beyond the
// picture give 0, not a negative margin.
TCropMargins MarginsFromTracker(const TCropRect& picture, const TCropRect& t) {
    TCropMargins m;
    m.Up = std::max(t.Top - picture.Top, 0);
    m.Down = std::max(picture.Height + picture.Top - t.Height - t.Top, 0);
    m.Left = std::max(t.Left - picture.Left, 0);
    m.Right = std::max(picture.Width + picture.Left - t.Width - t.Left, 0);
    return m;
}

TCropRect KeepTrackerOnPicture(const TCropRect& picture, const TCropRect& tracker, int pressLeft,
                               int pressTop) {
    if (picture.Empty())
        return tracker;
    TCropRect r = tracker;
    // With the 2-pixel inset and 3-pixel snap, a left edge at most one pixel right of the
    // picture's snaps: for picture.Left 10, Left 11 snaps, 12 does not.
    if (r.Left + kFrameInset <= picture.Left + kSnap)
        r.Left = picture.Left;
    if (r.Top + kFrameInset <= picture.Top + kSnap)
        r.Top = picture.Top;
    if (r.Right() > picture.Right() && r.Bottom() > picture.Bottom()) {
        r.Left = pressLeft;
        r.Top = pressTop;
    }
    // Never outside the picture, never under the minimum (a picture smaller than the
    // minimum is covered whole).
    const int minWidth = std::min(kMinTrackerSize, picture.Width);
    const int minHeight = std::min(kMinTrackerSize, picture.Height);
    r.Left = std::clamp(r.Left, picture.Left, picture.Right() - minWidth);
    r.Top = std::clamp(r.Top, picture.Top, picture.Bottom() - minHeight);
    if (r.Right() > picture.Right())
        r.Width = picture.Right() - r.Left;
    if (r.Bottom() > picture.Bottom())
        r.Height = picture.Bottom() - r.Top;
    // Left was clamped to at most Right() - minWidth, so raising the width to the minimum cannot
    // push it past the picture.
    r.Width = std::max(r.Width, minWidth);
    r.Height = std::max(r.Height, minHeight);
    return r;
}

int ApplySpinChange(const TCropRect& picture, TCropSide side, int value, TCropMargins& last,
                    TCropRect& tracker) {
    const bool vertical = side == TCropSide::Up || side == TCropSide::Down;
    // A reference into last, so accepting the value updates the caller's margins in place.
    int& accepted = side == TCropSide::Up     ? last.Up
                    : side == TCropSide::Down ? last.Down
                    : side == TCropSide::Left ? last.Left
                                              : last.Right;
    const int size = vertical ? tracker.Height : tracker.Width;
    // Only growing the margin is refused at the minimum; a smaller value still widens the tracker.
    if (size <= kMinTrackerSize && value >= accepted)
        return accepted;
    // Room left for this margin with the opposite one as it is.
    const int room = vertical ? picture.Height - (side == TCropSide::Up ? last.Down : last.Up)
                              : picture.Width - (side == TCropSide::Left ? last.Right : last.Left);
    // Example: picture height 200 with last.Down 50 leaves room 150 for Up, so Up is clamped to
    // 0..140.
    const int v = std::clamp(value, 0, std::max(room - kMinTrackerSize, 0));
    accepted = v;
    switch (side) {
    case TCropSide::Up:
        tracker.Top = picture.Top + v;
        // The bottom edge stays where last.Down puts it while the top moves.
        tracker.Height = picture.Height + picture.Top - last.Down - tracker.Top;
        break;
    case TCropSide::Down:
        tracker.Height = picture.Height + picture.Top - v - tracker.Top;
        break;
    case TCropSide::Left:
        tracker.Left = picture.Left + v;
        tracker.Width = picture.Width + picture.Left - last.Right - tracker.Left;
        break;
    case TCropSide::Right:
        tracker.Width = picture.Width + picture.Left - v - tracker.Left;
        break;
    }
    return v;
}

TCropSource CropToSource(const TCropMargins& view, int videoWidth, int videoHeight,
                         int pictureWidth, int pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || videoWidth <= 0 || videoHeight <= 0)
        return {};
    // Vertical margins scale by height, horizontal by width: video 1080 high over picture 180
    // gives 6, so Up 5 becomes 30.
    const double sy = static_cast<double>(videoHeight) / pictureHeight;
    const double sx = static_cast<double>(videoWidth) / pictureWidth;
    return {EvenSourceMargin(view.Up, sy), EvenSourceMargin(view.Down, sy),
            EvenSourceMargin(view.Left, sx), EvenSourceMargin(view.Right, sx)};
}

void ApplyCrop(TlvFilesRecord& record, const TCropMargins& view, const TCropSource& source) {
    record.CropTopView = view.Up;
    record.CropLeftView = view.Left;
    record.CropBottomView = view.Down;
    record.CropRightView = view.Right;
    record.CropTop = source.Top;
    record.CropBottom = source.Bottom;
    record.CropLeft = source.Left;
    record.CropRight = source.Right;
}

int ZoomIndex(const std::string& zoomMode) {
    if (zoomMode == "full")
        return 0;
    if (zoomMode == "lbox")
        return 1;
    return -1;
}

// Together with ZoomIndex this round-trips "full" and "lbox"; index -1 or any other index keeps
// the record's current mode.
std::string ZoomModeFromIndex(int index, const std::string& current) {
    if (index == 0)
        return "full";
    if (index == 1)
        return "lbox";
    return current;
}

} // namespace vantiq::app
