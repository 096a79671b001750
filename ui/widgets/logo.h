// The program's mark: a rounded tile with a film frame and a play arrow turning into an
// arrow to the right (a conversion). Painted, so it is sharp at any size.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRect>

class QPainter;

namespace vantiq::ui {

void PaintLogo(QPainter& painter, const QRectF& rect, const QColor& accent);
QIcon LogoIcon(const QColor& accent);

} // namespace vantiq::ui
