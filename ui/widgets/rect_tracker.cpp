/*
 * A frame with eight black handles that the user drags to move or resize, optionally carrying the
 * widget given to SetAcControl kAcMargin pixels inside it. A press records the tracker's geometry
 * and which part was hit. Each move turns the pointer's global movement into new geometry with
 * TrackerDrag. The release emits MouseUp and, if the geometry changed, Changed with the inner
 * frame. Every move or resize places the carried widget again.
 */
#include "ui/widgets/rect_tracker.h"

#include <QMouseEvent>
#include <QPainter>

namespace vantiq::ui {

namespace {

constexpr int kAcMargin = 5;

// Gives where a middle handle starts along a side, near its middle: a side of 65 gives 66 / 2 - 3
// = 30.
int MiddleStart(int side) {
    return (side + 1) / 2 - 3;
}

} // namespace

QRect TrackerHandleRect(TTrackerHit handle, const QSize& size) {
    const int w = size.width(), h = size.height(), s = kTrackerHandle;
    switch (handle) {
    case TTrackerHit::TopLeft:
        return {0, 0, s, s};
    case TTrackerHit::BottomRight:
        return {w - s, h - s, s, s};
    case TTrackerHit::BottomLeft:
        return {0, h - s, s, s};
    case TTrackerHit::TopRight:
        return {w - s, 0, s, s};
    case TTrackerHit::Left:
        return {0, MiddleStart(h), s, s};
    case TTrackerHit::Right:
        return {w - s, MiddleStart(h), s, s};
    case TTrackerHit::Top:
        return {MiddleStart(w), 0, s, s};
    case TTrackerHit::Bottom:
        return {MiddleStart(w), h - s, s, s};
    default:
        return {};
    }
}

// Corners are tested before side middles, so the corner wins where they overlap on a small
// tracker. A point on no handle counts as Inside only within the frame inset by kTrackerInset; in
// the margin outside it, the result is None.
TTrackerHit TrackerHitTest(const QPoint& point, const QSize& size) {
    for (TTrackerHit handle : {TTrackerHit::TopLeft, TTrackerHit::BottomRight,
                               TTrackerHit::BottomLeft, TTrackerHit::TopRight, TTrackerHit::Left,
                               TTrackerHit::Right, TTrackerHit::Top, TTrackerHit::Bottom})
        if (TrackerHandleRect(handle, size).contains(point))
            return handle;
    const QRect frame = QRect(QPoint(0, 0), size)
                            .adjusted(kTrackerInset, kTrackerInset, -kTrackerInset, -kTrackerInset);
    return frame.contains(point) ? TTrackerHit::Inside : TTrackerHit::None;
}

Qt::CursorShape TrackerCursor(TTrackerHit hit) {
    switch (hit) {
    case TTrackerHit::Left:
    case TTrackerHit::Right:
        return Qt::SizeHorCursor;
    case TTrackerHit::Top:
    case TTrackerHit::Bottom:
        return Qt::SizeVerCursor;
    case TTrackerHit::TopRight:
    case TTrackerHit::BottomLeft:
        return Qt::SizeBDiagCursor;
    case TTrackerHit::TopLeft:
    case TTrackerHit::BottomRight:
        return Qt::SizeFDiagCursor;
    case TTrackerHit::Inside:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Right and bottom are kept one past the last pixel, so widths come out as plain differences. An
// edge moves outwards without limit but stops at minSize inwards. With width 20 and minSize 8, a
// left drag of 15 moves the left edge by min(15, 12) = 12. A tracker already at or under the
// minimum does not shrink.
QRect TrackerDrag(const QRect& bounds, TTrackerHit hit, const QPoint& delta, int minSize) {
    if (hit == TTrackerHit::Inside)
        return bounds.translated(delta);
    int left = bounds.left(), top = bounds.top();
    int right = left + bounds.width(), bottom = top + bounds.height(); // one past
    // How far an edge may move inwards: nothing at or under the minimum.
    auto inwards = [minSize](int size, int wanted) {
        return std::max(0, std::min(wanted, size - minSize));
    };
    const bool l =
        hit == TTrackerHit::Left || hit == TTrackerHit::TopLeft || hit == TTrackerHit::BottomLeft;
    const bool r = hit == TTrackerHit::Right || hit == TTrackerHit::TopRight ||
                   hit == TTrackerHit::BottomRight;
    const bool t =
        hit == TTrackerHit::Top || hit == TTrackerHit::TopLeft || hit == TTrackerHit::TopRight;
    const bool b = hit == TTrackerHit::Bottom || hit == TTrackerHit::BottomLeft ||
                   hit == TTrackerHit::BottomRight;
    if (l)
        left += delta.x() > 0 ? inwards(right - left, delta.x()) : delta.x();
    if (r)
        right += delta.x() < 0 ? -inwards(right - left, -delta.x()) : delta.x();
    if (t)
        top += delta.y() > 0 ? inwards(bottom - top, delta.y()) : delta.y();
    if (b)
        bottom += delta.y() < 0 ? -inwards(bottom - top, -delta.y()) : delta.y();
    return QRect(left, top, right - left, bottom - top);
}

TRectTracker::TRectTracker(QWidget* parent) : QWidget(parent) {
    resize(65, 65);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

// Uses the parent's coordinates, as geometry() does; this is the rectangle that Changed reports.
QRect TRectTracker::InnerFrame() const {
    return geometry().adjusted(kTrackerInset, kTrackerInset, -kTrackerInset, -kTrackerInset);
}

void TRectTracker::SetAcControl(QWidget* control) {
    if (control == this)
        return;
    m_acControl = control;
    // The tracker is set kAcMargin pixels around the control. The move and resize this causes put
    // the control back on the same rectangle through PlaceAcControl.
    if (control)
        setGeometry(control->geometry().adjusted(-kAcMargin, -kAcMargin, kAcMargin, kAcMargin));
}

void TRectTracker::PlaceAcControl() {
    if (m_acControl)
        m_acControl->setGeometry(geometry().adjusted(kAcMargin, kAcMargin, -kAcMargin, -kAcMargin));
}

void TRectTracker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame: black and white dashes, seen on any picture.
    const QRect frame =
        rect().adjusted(kTrackerInset, kTrackerInset, -kTrackerInset - 1, -kTrackerInset - 1);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(frame);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(frame);
    for (TTrackerHit handle : {TTrackerHit::TopLeft, TTrackerHit::BottomRight,
                               TTrackerHit::BottomLeft, TTrackerHit::TopRight, TTrackerHit::Left,
                               TTrackerHit::Right, TTrackerHit::Top, TTrackerHit::Bottom})
        painter.fillRect(TrackerHandleRect(handle, size()), Qt::black);
}

void TRectTracker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressBounds = geometry();
    // The pointer is tracked in global coordinates because the tracker moves under it during a
    // drag, and local positions would shift with each move.
    m_lastPoint = event->globalPosition().toPoint();
    m_hit = TrackerHitTest(event->position().toPoint(), size());
    emit MouseDown();
}

void TRectTracker::mouseMoveEvent(QMouseEvent* event) {
    if (m_hit == TTrackerHit::None) {
        setCursor(TrackerCursor(TrackerHitTest(event->position().toPoint(), size())));
        return;
    }
    const QPoint point = event->globalPosition().toPoint();
    // The delta is taken from the previous move, with TrackerDrag's default minimum size.
    // m_lastPoint advances even when an edge is clamped, so movement absorbed by the minimum is
    // not made up later.
    const QRect bounds = TrackerDrag(geometry(), m_hit, point - m_lastPoint);
    m_lastPoint = point;
    if (bounds == geometry())
        return;
    setGeometry(bounds);
    emit MouseMove();
}

void TRectTracker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // MouseUp follows only a press that hit a handle or the inside. Changed follows only when the
    // geometry ends up different from the one at the press.
    const bool dragged = m_hit != TTrackerHit::None;
    m_hit = TTrackerHit::None;
    if (!dragged)
        return;
    emit MouseUp();
    if (geometry() != m_pressBounds)
        emit Changed(InnerFrame());
}

void TRectTracker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the carried control inside the tracker after any resize or move, whatever caused it.
    PlaceAcControl();
}

void TRectTracker::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    PlaceAcControl();
}

} // namespace vantiq::ui
