#include "app/picture_fit.h"

#include <QPainter>

#include <cstdint>

namespace vantiq::app {

namespace {

// n / d rounded to the nearest integer, halves to even; d > 0.
std::int64_t RoundHalfEven(std::int64_t n, std::int64_t d) {
    std::int64_t q = n / d;
    std::int64_t r = n % d;
    if (r < 0) { // floor division
        r += d;
        --q;
    }
    if (2 * r > d || (2 * r == d && (q & 1) != 0))
        ++q;
    return q;
}

} // namespace

TFitRect FitPicture(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight) {
    TFitRect fit{0, 0, boxWidth, boxHeight};
    if (pictureWidth <= 0 || pictureHeight <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return fit;
    const std::int64_t w = pictureWidth, h = pictureHeight, bw = boxWidth, bh = boxHeight;
    // sx >= sy  <=>  w / bw >= h / bh  <=>  w * bh >= h * bw (exact, no rounding on the way).
    if (w * bh >= h * bw) {
        // (bh - h / (w / bw)) / 2 = (bh * w - h * bw) / (2 * w)
        fit.Top = static_cast<int>(RoundHalfEven(bh * w - h * bw, 2 * w));
        fit.Height = boxHeight - 2 * fit.Top;
    } else {
        fit.Left = static_cast<int>(RoundHalfEven(bw * h - w * bh, 2 * h));
        fit.Width = boxWidth - 2 * fit.Left;
    }
    return fit;
}

void PaintFitted(QImage& canvas, const QImage& picture, const QColor& background) {
    canvas.fill(background);
    if (picture.isNull() || canvas.isNull())
        return;
    TFitRect fit = FitPicture(picture.width(), picture.height(), canvas.width(), canvas.height());
    if (fit.Width <= 0 || fit.Height <= 0)
        return;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(fit.Left, fit.Top, fit.Width, fit.Height), picture);
}

} // namespace vantiq::app
