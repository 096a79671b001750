/*
 * Implements the two-thumb track bar in two layers. TTrackBar2Values does all value arithmetic
 * with plain integers: clamping, keys, hit tests and the mapping between pixels and values.
 * TTrackBar2 turns Qt key and mouse events into calls on it, repaints, and emits Changed only when
 * a call reports a moved position. Distances run along the track: the width when horizontal, the
 * height when vertical, with values growing to the right or upwards. A drag lasts from a press on
 * a thumb until the release.
 */
#include "ui/widgets/track_bar2.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vantiq::ui {

// ---- values ----

void TTrackBar2Values::Normalize() {
    // The upper bound is taken as at least Min because std::clamp needs low <= high. Example: Min
    // 5, Max 3 puts both positions at 5.
    const int hi = std::max(m_min, m_max);
    m_positionL = std::clamp(m_positionL, m_min, hi);
    m_positionU = std::clamp(m_positionU, m_min, hi);
}

bool TTrackBar2Values::SetPositionL(int value) {
    const int old = m_positionL;
    int v;
    // Example: range 0..20 with PositionU 10 turns 15 into 9. When PositionU equals Min, PositionU
    // - 1 falls below Min and the final clamp lifts it back, so the thumbs meet.
    if (m_secondThumb && value >= m_positionU)
        v = m_positionU - 1;
    else
        v = std::clamp(value, m_min, std::max(m_min, m_max));
    m_positionL = std::clamp(v, m_min, std::max(m_min, m_max));
    return m_positionL != old;
}

bool TTrackBar2Values::SetPositionU(int value) {
    const int old = m_positionU;
    int v = value;
    // The PositionL + 1 rule applies whether or not the second thumb is on. Example: PositionL at
    // Max 20 gives 21, which the clamp brings back to 20.
    if (v > m_max)
        v = m_max;
    if (v <= m_positionL)
        v = m_positionL + 1;
    m_positionU = std::clamp(v, m_min, std::max(m_min, m_max));
    return m_positionU != old;
}

void TTrackBar2Values::SetMin(int value) {
    m_min = value;
    Normalize();
}

void TTrackBar2Values::SetMax(int value) {
    m_max = value;
    Normalize();
}

bool TTrackBar2Values::Key(TBarKey key, bool shift) {
    // Shift without a second thumb still moves the lower thumb. The step goes through the setters,
    // so keys obey the same limits as any other assignment. Example: PositionL 3 with Left and
    // SmallChange 1 becomes 2.
    const bool upper = shift && m_secondThumb;
    int step = 0;
    switch (key) {
    case TBarKey::PageUp:
        step = m_largeChange;
        break;
    case TBarKey::PageDown:
        step = -m_largeChange;
        break;
    case TBarKey::Left:
    case TBarKey::Down:
        step = -m_smallChange;
        break;
    case TBarKey::Right:
    case TBarKey::Up:
        step = m_smallChange;
        break;
    }
    return upper ? SetPositionU(m_positionU + step) : SetPositionL(m_positionL + step);
}

int TTrackBar2Values::ThumbOffset() const {
    // With the default ThumbSize 20 this is 10 for the pointers and 5 for the other styles.
    switch (m_thumbStyle) {
    case TThumbStyle::SmallPointer:
    case TThumbStyle::MediumPointer:
    case TThumbStyle::LargePointer:
        return m_thumbSize / 2;
    default:
        return m_thumbSize / 4;
    }
}

int TTrackBar2Values::ValueAt(int x, int y, int length) const {
    const int l = TrackLength(length);
    if (l <= 0)
        return m_min;
    // Max - Min is computed in 64 bits so a wide range does not overflow before the division.
    const long long range = static_cast<long long>(m_max) - m_min;
    const int o = ThumbOffset();
    // Example: width 500 and ThumbSize 20 give L 480 and o 5; with range 0..20, x 245 gives 240 x
    // 20 / 480 = 10. The result is not clamped here; the setters do that. Vertically y near the
    // top gives values near Max.
    if (m_orientation == TBarOrientation::Horizontal)
        return static_cast<int>(m_min + (x - o) * range / l);
    return static_cast<int>(m_max - (y - o) * range / l);
}

int TTrackBar2Values::ThumbStart(int value, int length) const {
    const int l = TrackLength(length);
    const long long range = static_cast<long long>(m_max) - m_min;
    if (l <= 0 || range <= 0)
        return 0;
    // Example: value 10 in 0..20 with L 480 starts at 240. Vertically the distance is measured
    // from the top, so Max starts at 0.
    const int along = static_cast<int>((static_cast<long long>(value) - m_min) * l / range);
    return m_orientation == TBarOrientation::Horizontal ? along : l - along;
}

TBarThumb TTrackBar2Values::ThumbFor(int p, int length) const {
    if (!m_secondThumb)
        return TBarThumb::Lower;
    // Thumb centres are compared, not starts. Example: PositionL 0 has centre 10 and PositionU 10
    // has centre 250, so the midpoint is 130 and p 200 takes the upper thumb.
    const int lower = ThumbStart(m_positionL, length) + m_thumbSize / 2;
    const int upper = ThumbStart(m_positionU, length) + m_thumbSize / 2;
    const int middle = (lower + upper) / 2;
    // Horizontally the upper thumb is to the right; vertically it is above (smaller y).
    const bool beyond = m_orientation == TBarOrientation::Horizontal ? p > middle : p < middle;
    return beyond ? TBarThumb::Upper : TBarThumb::Lower;
}

bool TTrackBar2Values::Press(int x, int y, int length, bool shift) {
    const int p = m_orientation == TBarOrientation::Horizontal ? x : y;
    const TBarThumb thumb = ThumbFor(p, length);
    const int value = thumb == TBarThumb::Upper ? m_positionU : m_positionL;
    const int start = ThumbStart(value, length);
    // A hit on the thumb only starts the drag and reports no change. A press elsewhere moves the
    // thumb but sets no tracking, so moving afterwards does not drag it.
    if (p >= start && p < start + m_thumbSize) {
        m_tracking = thumb;
        return false;
    }
    int target;
    if (shift) {
        // One step towards the point: up the values when the point lies past the thumb along
        // the way values grow.
        const bool towardsMax =
            m_orientation == TBarOrientation::Horizontal ? p >= start + m_thumbSize : p < start;
        target = value + (towardsMax ? m_smallChange : -m_smallChange);
    } else {
        target = ValueAt(x, y, length);
    }
    return thumb == TBarThumb::Upper ? SetPositionU(target) : SetPositionL(target);
}

bool TTrackBar2Values::Move(int x, int y, int length) {
    if (m_tracking == TBarThumb::None)
        return false;
    const int value = ValueAt(x, y, length);
    return m_tracking == TBarThumb::Upper ? SetPositionU(value) : SetPositionL(value);
}

// ---- control ----

TTrackBar2::TTrackBar2(QWidget* parent) : QWidget(parent) {
    // Default size 500 x 50. TabFocus means a click does not focus the bar by itself, so
    // mousePressEvent sets focus explicitly.
    resize(500, 50);
    setFocusPolicy(Qt::TabFocus);
    ThumbColor = palette().color(QPalette::Button);
    TickColor = palette().color(QPalette::Button);
}

int TTrackBar2::Length() const {
    return m_values.Orientation() == TBarOrientation::Horizontal ? width() : height();
}

// Changed and a repaint happen only when a setter, key or mouse call reports that a position
// moved.
void TTrackBar2::Notify(bool changed) {
    if (!changed)
        return;
    emit Changed();
    update();
}

// Positions pulled into the new range repaint but emit no Changed.
void TTrackBar2::SetMin(int value) {
    m_values.SetMin(value);
    update();
}

void TTrackBar2::SetMax(int value) {
    m_values.SetMax(value);
    update();
}

void TTrackBar2::SetPositionL(int value) {
    Notify(m_values.SetPositionL(value));
}

void TTrackBar2::SetPositionU(int value) {
    Notify(m_values.SetPositionU(value));
}

void TTrackBar2::SetSecondThumb(bool on) {
    m_values.SetSecondThumb(on);
    update();
}

void TTrackBar2::SetOrientation(TBarOrientation orientation) {
    if (orientation == m_values.Orientation())
        return;
    m_values.SetOrientation(orientation);
    const bool horizontal = orientation == TBarOrientation::Horizontal;
    // Example: a 500 x 50 bar turned vertical becomes 50 x 500; a bar already taller than wide
    // keeps its size.
    if ((horizontal && height() > width()) || (!horizontal && width() > height()))
        resize(height(), width());
    update();
}

QRect TTrackBar2::TrackRect() const {
    // The track is inset by half a thumb at each end so a thumb centred on either end value stays
    // inside the widget. It is centred across and at least 1 pixel long.
    const int half = m_values.ThumbSize() / 2;
    if (m_values.Orientation() == TBarOrientation::Horizontal)
        return QRect(half, height() / 2 - TrackSize / 2, std::max(width() - 2 * half, 1),
                     TrackSize);
    return QRect(width() / 2 - TrackSize / 2, half, TrackSize, std::max(height() - 2 * half, 1));
}

QRect TTrackBar2::ThumbRect(int value) const {
    const int start = m_values.ThumbStart(value, Length());
    // Thumbs stand out from the track by the tick size, but by at least 4 pixels, on each side: 10
    // + 2 x 6 = 22 with the defaults.
    const int across = TrackSize + 2 * std::max(TickSize, 4);
    if (m_values.Orientation() == TBarOrientation::Horizontal)
        return QRect(start, height() / 2 - across / 2, m_values.ThumbSize(), across);
    return QRect(width() / 2 - across / 2, start, across, m_values.ThumbSize());
}

void TTrackBar2::DrawThumb(QPainter& painter, const QRect& r, bool upper) {
    // A user-drawn thumb gets only its top-left corner; without a callback nothing is drawn.
    if (m_values.ThumbStyle() == TThumbStyle::UserDrawn) {
        if (OnDrawThumb)
            OnDrawThumb(painter, r.left(), r.top());
        return;
    }
    const QPalette& pal = palette();
    QColor fill = isEnabled() ? ThumbColor : pal.color(QPalette::Disabled, QPalette::Button);
    // The thumb being dragged is shaded darker while the bar has focus.
    if (hasFocus() && ((upper && m_values.TrackingU()) || (!upper && m_values.TrackingL())))
        fill = fill.darker(110);
    switch (m_values.ThumbStyle()) {
    case TThumbStyle::SmallPointer:
    case TThumbStyle::MediumPointer:
    case TThumbStyle::LargePointer: {
        // The pointer is a pentagon whose tip takes a quarter, a third or half of the thumb's
        // height.
        const int tip = m_values.ThumbStyle() == TThumbStyle::SmallPointer    ? r.height() / 4
                        : m_values.ThumbStyle() == TThumbStyle::MediumPointer ? r.height() / 3
                                                                              : r.height() / 2;
        QPolygon shape;
        shape << r.topLeft() << r.topRight() << QPoint(r.right(), r.bottom() - tip)
              << QPoint(r.center().x(), r.bottom()) << QPoint(r.left(), r.bottom() - tip);
        painter.setPen(pal.color(QPalette::Shadow));
        painter.setBrush(fill);
        painter.drawPolygon(shape);
        break;
    }
    default: {
        painter.fillRect(r, fill);
        if (DitherThumb && isEnabled()) {
            // A light dither over the face, every other pixel.
            painter.setPen(fill.lighter(115));
            // Dots keep a 2-pixel margin inside the face, and (y & 1) shifts every other row by
            // one pixel so the dots form a checkerboard.
            for (int y = r.top() + 2; y < r.bottom() - 1; y += 2)
                for (int x = r.left() + 2 + (y & 1); x < r.right() - 1; x += 2)
                    painter.drawPoint(x, y);
        }
        // Raised and lowered swap the light and dark edges; the plain Rectangle gets one shadow
        // colour on all four sides.
        const bool raised = m_values.ThumbStyle() != TThumbStyle::LoweredRectangle;
        const bool flat = m_values.ThumbStyle() == TThumbStyle::Rectangle;
        const QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Dark);
        painter.setPen(flat ? pal.color(QPalette::Shadow) : (raised ? light : dark));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(flat ? pal.color(QPalette::Shadow) : (raised ? dark : light));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        break;
    }
    }
}

void TTrackBar2::paintEvent(QPaintEvent*) {
    // Painting is emitted before anything is drawn.
    emit Painting();
    QPainter painter(this);
    const QPalette& pal = palette();
    // Track.
    const QRect track = TrackRect();
    if (TrackStyle == TTrackStyle::UserDrawn) {
        if (OnDrawTrack)
            OnDrawTrack(painter);
    } else {
        if (isEnabled()) {
            painter.fillRect(track, TrackColor);
        } else {
            // A disabled track shows an 8 x 8 checkerboard of Light and Mid, with each square
            // clipped to the track.
            for (int y = track.top(); y <= track.bottom(); y += 8)
                for (int x = track.left(); x <= track.right(); x += 8) {
                    const bool light = ((x - track.left()) / 8 + (y - track.top()) / 8) % 2 == 0;
                    painter.fillRect(QRect(x, y, 8, 8).intersected(track),
                                     light ? pal.color(QPalette::Light) : pal.color(QPalette::Mid));
                }
        }
        if (TrackStyle != TTrackStyle::Flat) {
            const bool raised = TrackStyle == TTrackStyle::Raised;
            const QColor topLeft = raised ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
            const QColor bottomRight =
                raised ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
            // Two rings just outside the track, the inner one one shade darker on its top-left
            // edges, give the raised or lowered bevel.
            for (int i = 0; i < 2; ++i) {
                const QRect r = track.adjusted(-i - 1, -i - 1, i + 1, i + 1);
                painter.setPen(i == 0 ? topLeft.darker(110) : topLeft);
                painter.drawLine(r.topLeft(), r.topRight());
                painter.drawLine(r.topLeft(), r.bottomLeft());
                painter.setPen(i == 0 ? bottomRight : bottomRight.lighter(105));
                painter.drawLine(r.bottomLeft(), r.bottomRight());
                painter.drawLine(r.topRight(), r.bottomRight());
            }
        } else {
            painter.setPen(pal.color(QPalette::Dark));
            painter.drawRect(track.adjusted(0, 0, -1, -1));
        }
    }
    // Ticks, every TickInterval values while they stay at least 3 pixels apart.
    const long long range = static_cast<long long>(Max()) - Min();
    const int l = m_values.TrackLength(Length());
    // Ticks are skipped when they would come closer than 3 pixels. Example: L 480 with interval 1
    // over range 20 gives 24, so ticks are drawn, while range 1000 gives 0 and none are drawn.
    if (TickInterval > 0 && range > 0 && l > 0 && l * TickInterval / range >= 3) {
        const bool horizontal = m_values.Orientation() == TBarOrientation::Horizontal;
        for (long long v = Min(); v <= Max(); v += TickInterval) {
            const int centre =
                m_values.ThumbStart(static_cast<int>(v), Length()) + m_values.ThumbSize() / 2;
            for (int side = 0; side < 2; ++side) {
                // Side 0 is above or left of the track and side 1 below or right; TickOrientation
                // removes one side unless it is Both.
                if ((side == 0 && TickOrientation == TTickSide::BottomRight) ||
                    (side == 1 && TickOrientation == TTickSide::TopLeft))
                    continue;
                // Both sides leave a 4-pixel gap from the track, because bottom() and right() are
                // the last pixel inside it.
                const int across =
                    horizontal ? (side == 0 ? track.top() - 4 - TickSize : track.bottom() + 5)
                               : (side == 0 ? track.left() - 4 - TickSize : track.right() + 5);
                // A tick is 3 pixels wide, centred on the value's thumb centre, hence centre - 1.
                const int x = horizontal ? centre - 1 : across;
                const int y = horizontal ? across : centre - 1;
                if (TickStyle == TTickStyle::UserDrawn) {
                    if (OnDrawTick)
                        OnDrawTick(painter, x, y, static_cast<int>(v));
                    continue;
                }
                const QRect tick = horizontal ? QRect(x, y, 3, TickSize) : QRect(x, y, TickSize, 3);
                if (TickStyle == TTickStyle::Line) {
                    painter.setPen(TickColor.darker(160));
                    if (horizontal)
                        painter.drawLine(centre, y, centre, y + TickSize - 1);
                    else
                        painter.drawLine(x, centre, x + TickSize - 1, centre);
                    continue;
                }
                painter.fillRect(tick, TickColor);
                if (TickStyle != TTickStyle::Square) {
                    const bool raised = TickStyle == TTickStyle::RaisedSquare;
                    painter.setPen(raised ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
                    painter.drawLine(tick.topLeft(), tick.topRight());
                    painter.drawLine(tick.topLeft(), tick.bottomLeft());
                    painter.setPen(raised ? pal.color(QPalette::Dark) : pal.color(QPalette::Light));
                    painter.drawLine(tick.bottomLeft(), tick.bottomRight());
                    painter.drawLine(tick.topRight(), tick.bottomRight());
                }
            }
        }
    }
    // Thumbs.
    DrawThumb(painter, ThumbRect(PositionL()), false);
    if (SecondThumb())
        DrawThumb(painter, ThumbRect(PositionU()), true);
    if (hasFocus()) {
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TTrackBar2::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    TBarKey key;
    switch (event->key()) {
    case Qt::Key_PageUp:
        key = TBarKey::PageUp;
        break;
    case Qt::Key_PageDown:
        key = TBarKey::PageDown;
        break;
    case Qt::Key_Left:
        key = TBarKey::Left;
        break;
    case Qt::Key_Right:
        key = TBarKey::Right;
        break;
    case Qt::Key_Up:
        key = TBarKey::Up;
        break;
    case Qt::Key_Down:
        key = TBarKey::Down;
        break;
    default:
        // Other keys go to QWidget so the parent can handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    Notify(m_values.Key(key, shift));
}

void TTrackBar2::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    Notify(m_values.Press(p.x(), p.y(), Length(), event->modifiers() & Qt::ShiftModifier));
    // Repaints even without a change, because a press on a thumb starts tracking and so changes
    // its shade.
    update();
}

void TTrackBar2::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Notify(m_values.Move(p.x(), p.y(), Length()));
}

void TTrackBar2::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_values.Release();
        // Repaint to drop the dragged thumb's darker shade.
        update();
    }
}

void TTrackBar2::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Enabling or disabling switches the track, thumb and tick colours, so the bar must repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
}

void TTrackBar2::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Focus changes the focus rectangle and the dragged thumb's shade.
    update();
}

void TTrackBar2::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace vantiq::ui
