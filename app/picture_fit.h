// Where a picture lands in a fixed box (the progress window's live picture, snapshots of it):
// scaled to fit with its aspect kept, centred, the rest of the box in a background colour.
#pragma once

#include <QColor>
#include <QImage>

namespace vantiq::app {

struct TFitRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// With sx = picture width / box width and sy = picture height / box height: when sx >= sy the
// picture spans the box's width with equal margins above and below of
// (box height - picture height / sx) / 2, else it spans the box's height with margins left and
// right of (box width - picture width / sy) / 2; margins rounded to the nearest integer, halves
// to even. An empty picture or box gives the whole box.
TFitRect FitPicture(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight);

// The live picture's background: red 166, green 202, blue 240.
inline const QColor kPreviewBackground(166, 202, 240);

// Fills the canvas with the background and draws the picture scaled into FitPicture's place.
void PaintFitted(QImage& canvas, const QImage& picture, const QColor& background);

} // namespace vantiq::app
