// TRectTracker: a rectangle the user moves and resizes with the mouse over another control,
// by eight handles (corners and side middles) or by its inside.
//
// The hit test and the drag rule are plain functions, tested alone; the control feeds them
// its events. Qt only: coordinates are the parent's (bounds) or the tracker's own (hits).
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace vantiq::ui {

enum class TTrackerHit {
    None,
    TopLeft,
    BottomRight,
    BottomLeft,
    TopRight,
    Left,
    Right,
    Top,
    Bottom,
    Inside
};

// The frame is drawn this far inside the bounds; handles are this large.
inline constexpr int kTrackerInset = 2;
inline constexpr int kTrackerHandle = 5;
inline constexpr int kTrackerMinSize = 10;

// The handle's square in tracker coordinates for a tracker of that size (empty for None and
// Inside). A side's middle handle starts at half the side, rounded up, minus 3.
QRect TrackerHandleRect(TTrackerHit handle, const QSize& size);
// What a point (tracker coordinates) hits, in the order top-left, bottom-right, bottom-left,
// top-right, left, right, top, bottom, inside the frame, nothing.
TTrackerHit TrackerHitTest(const QPoint& point, const QSize& size);
// The cursor shown over a hit.
Qt::CursorShape TrackerCursor(TTrackerHit hit);
// The bounds after the mouse moved by delta while dragging hit: the dragged edges follow the
// mouse; an edge that makes the tracker narrower (or lower) moves only while the size is above
// minSize, and never takes it under minSize; Inside moves the whole tracker.
QRect TrackerDrag(const QRect& bounds, TTrackerHit hit, const QPoint& delta,
                  int minSize = kTrackerMinSize);

class TRectTracker : public QWidget {
    Q_OBJECT
public:
    explicit TRectTracker(QWidget* parent = nullptr);

    // The frame rectangle (bounds inset by 2) in the parent's coordinates.
    QRect InnerFrame() const;
    TTrackerHit Dragging() const { return m_hit; }
    // An attached control: the tracker is placed 5 pixels around it, and after every resize
    // the control is placed 5 pixels inside the tracker. A tracker is never attached to itself.
    void SetAcControl(QWidget* control);
    QWidget* AcControl() const { return m_acControl; }

signals:
    // The left button went down on the tracker.
    void MouseDown();
    // The tracker's bounds changed while the button was held.
    void MouseMove();
    void MouseUp();
    // The button was released and the bounds differ from those at the press.
    void Changed(const QRect& innerFrame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void PlaceAcControl();

    TTrackerHit m_hit = TTrackerHit::None;
    QPoint m_lastPoint; // global coordinates
    QRect m_pressBounds;
    QPointer<QWidget> m_acControl;
};

} // namespace vantiq::ui
