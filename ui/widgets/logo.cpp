/*
 * Paints the program mark into the largest square centred in a rect, and builds an icon from it at
 * four pixel sizes. PaintLogo saves and restores the painter, so the caller keeps its pen, brush
 * and hints.
 */
#include "ui/widgets/logo.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vantiq::ui {

void PaintLogo(QPainter& painter, const QRectF& rect, const QColor& accent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // All coordinates are fractions of the shorter side s, so a 64 x 48 rect draws in the square
    // from x = 8 to 56.
    const qreal s = std::min(rect.width(), rect.height());
    const QRectF r(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, accent.lighter(135));
    g.setColorAt(1, accent.darker(125));
    QPainterPath tile;
    tile.addRoundedRect(r, s * 0.2, s * 0.2);
    painter.fillPath(tile, g);
    // A play arrow ...
    QPainterPath play;
    play.moveTo(r.left() + s * 0.30, r.top() + s * 0.24);
    play.lineTo(r.left() + s * 0.30, r.top() + s * 0.76);
    play.lineTo(r.left() + s * 0.62, r.top() + s * 0.50);
    play.closeSubpath();
    painter.fillPath(play, Qt::white);
    // ... with a second, lighter one ahead of it.
    QPainterPath next;
    next.moveTo(r.left() + s * 0.56, r.top() + s * 0.30);
    next.lineTo(r.left() + s * 0.80, r.top() + s * 0.50);
    next.lineTo(r.left() + s * 0.56, r.top() + s * 0.70);
    painter.setPen(
        QPen(QColor(255, 255, 255, 170), s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(next);
    painter.restore();
}

QIcon LogoIcon(const QColor& accent) {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // The transparent fill leaves the corners outside the rounded tile see-through. The
        // painter is ended before the pixmap goes into the icon.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        PaintLogo(painter, QRectF(0, 0, size, size), accent);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace vantiq::ui
