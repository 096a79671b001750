// The crop window's rules, in preview pixels: where a picture is drawn in the preview, the
// crop rectangle (the tracker) and its four margins, the moves the user makes with the
// tracker or the spin edits, and what OK stores in the file's record.
#pragma once

#include "app/files_record.h"

#include <string>

namespace vantiq::app {

struct TCropRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Right() const { return Left + Width; }  // one past the last column
    int Bottom() const { return Top + Height; } // one past the last row
    bool Empty() const { return Width <= 0 || Height <= 0; }
    bool operator==(const TCropRect&) const = default;
};

// Where a picture of pictureWidth x pictureHeight is drawn in a box: when the picture is
// relatively wider it takes the box's full width with margin m = round((box height - picture
// height x box width / picture width) / 2) above and below, else the full height with m at
// each side (rounded half to even). Empty for an empty picture or box. Relative to the box.
TCropRect FitCropPicture(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight);

struct TCropMargins {
    int Up = 0;
    int Down = 0;
    int Left = 0;
    int Right = 0;
    bool operator==(const TCropMargins&) const = default;
};

enum class TCropSide { Up, Down, Left, Right };

// The smallest tracker, in pixels each way.
inline constexpr int kMinTrackerSize = 10;

// The crop rectangle of a picture drawn at picture with the given margins.
TCropRect TrackerFromMargins(const TCropRect& picture, const TCropMargins& margins);
// The margins a tracker leaves on the picture (negative ones count as 0).
TCropMargins MarginsFromTracker(const TCropRect& picture, const TCropRect& tracker);

// After the user moved or resized the tracker: keeps it on the picture. An inner edge (the
// frame is drawn 2 pixels inside) within 3 pixels of the picture's left or top, or beyond,
// snaps to that edge; a right or bottom edge past the picture is cut back to it; past both,
// the tracker goes back to where the press found it (pressLeft, pressTop) and is cut back.
// It never ends smaller than the minimum nor outside the picture.
TCropRect KeepTrackerOnPicture(const TCropRect& picture, const TCropRect& tracker, int pressLeft,
                               int pressTop);

// A spin edit changed one margin to value; last holds the margins accepted so far and tracker
// the current rectangle. At a tracker height (Up, Down) or width (Left, Right) of the minimum
// or less, a value not below the last accepted one is refused. Otherwise the value (negative
// gives 0, and never so large that the tracker falls under the minimum) is accepted: last and
// tracker change. Returns the value the spin edit is to show.
int ApplySpinChange(const TCropRect& picture, TCropSide side, int value, TCropMargins& last,
                    TCropRect& tracker);

struct TCropSource {
    int Top = 0;
    int Bottom = 0;
    int Left = 0;
    int Right = 0;
    bool operator==(const TCropSource&) const = default;
};

// The margins in source pixels: top and bottom x (video height / picture height), left and
// right x (video width / picture width), each rounded (half to even) and made even (round(x)
// div 2 x 2). With no picture drawn or an unknown video size: zeros.
TCropSource CropToSource(const TCropMargins& view, int videoWidth, int videoHeight,
                         int pictureWidth, int pictureHeight);

// OK: the view margins and the source margins into the record.
void ApplyCrop(TlvFilesRecord& record, const TCropMargins& view, const TCropSource& source);

// The zoom combo: "full" item 0, "lbox" item 1, anything else no item (-1).
int ZoomIndex(const std::string& zoomMode);
// The zoom mode the combo's item stands for; no item keeps the current mode.
std::string ZoomModeFromIndex(int index, const std::string& current);

} // namespace vantiq::app
