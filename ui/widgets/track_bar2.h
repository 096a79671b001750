// TTrackBar2: a track bar with one or two thumbs (a lower and an upper value), used to choose
// a range of values.
//
// TTrackBar2Values holds the values and the rules of the keys and the mouse without any
// widget, so that they are tested alone; TTrackBar2 paints them and feeds it the events.
// Qt only: values are the bar's own units.
#pragma once

#include <QColor>
#include <QWidget>
#include <algorithm>
#include <functional>

class QPainter;

namespace vantiq::ui {

enum class TBarOrientation { Horizontal, Vertical };
enum class TTrackStyle { UserDrawn, Flat, Raised, Lowered };
enum class TThumbStyle {
    UserDrawn,
    Rectangle,
    RaisedRectangle,
    LoweredRectangle,
    SmallPointer,
    MediumPointer,
    LargePointer
};
enum class TTickStyle { UserDrawn, Line, Square, RaisedSquare, LoweredSquare };
enum class TTickSide { TopLeft, BottomRight, Both };
enum class TBarKey { PageUp, PageDown, Left, Right, Up, Down };
enum class TBarThumb { None, Lower, Upper };

class TTrackBar2Values {
public:
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int PositionL() const { return m_positionL; }
    int PositionU() const { return m_positionU; }
    bool SecondThumb() const { return m_secondThumb; }
    int SmallChange() const { return m_smallChange; }
    int LargeChange() const { return m_largeChange; }
    int ThumbSize() const { return m_thumbSize; }
    TThumbStyle ThumbStyle() const { return m_thumbStyle; }
    TBarOrientation Orientation() const { return m_orientation; }
    bool TrackingL() const { return m_tracking == TBarThumb::Lower; }
    bool TrackingU() const { return m_tracking == TBarThumb::Upper; }

    // The setters return true when a position changed (the control then fires OnChange).
    // PositionL := v: with a second thumb, v at or above PositionU gives PositionU - 1; else v
    // within Min..Max. The result always stays within Min..Max (the thumbs meet only when the
    // range has no room for two values).
    bool SetPositionL(int value);
    // PositionU := v: above Max gives Max; at or below PositionL gives PositionL + 1; the result
    // stays within Min..Max.
    bool SetPositionU(int value);
    // A Max below PositionU lowers it, a Min above PositionL raises it (no OnChange); neither
    // leaves a position outside the range.
    void SetMin(int value);
    void SetMax(int value);
    void SetSecondThumb(bool on) { m_secondThumb = on; }
    void SetSmallChange(int value) { m_smallChange = value; }
    void SetLargeChange(int value) { m_largeChange = value; }
    void SetThumbSize(int value) { m_thumbSize = std::max(value, 1); }
    void SetThumbStyle(TThumbStyle style) { m_thumbStyle = style; }
    void SetOrientation(TBarOrientation orientation) { m_orientation = orientation; }

    // A key: with Shift and a second thumb on the upper thumb, else on the lower one. Page Up
    // adds LargeChange, Page Down subtracts it; Left and Down subtract SmallChange, Right and
    // Up add it.
    bool Key(TBarKey key, bool shift);

    // Geometry along the track, for a control of length pixels (its width, or its height when
    // vertical): the track length L = length - ThumbSize and the thumb offset o = ThumbSize / 4
    // (ThumbSize / 2 for the pointers).
    int TrackLength(int length) const { return length - m_thumbSize; }
    int ThumbOffset() const;
    // The value under a point: Min + (x - o) x (Max - Min) / L horizontally, Max - (y - o) x
    // (Max - Min) / L vertically (integer division); Min when the control is no longer than a
    // thumb.
    int ValueAt(int x, int y, int length) const;
    // Where a thumb showing value starts along the track (its extent is ThumbSize pixels).
    int ThumbStart(int value, int length) const;

    // The left button went down at (x, y): with a second thumb, a point beyond the midpoint
    // between the thumbs (right, or up when vertical) takes the upper thumb, else the lower.
    // On that thumb: it is dragged from now on. Elsewhere it jumps to the value under the
    // point, or with Shift moves one SmallChange towards it.
    bool Press(int x, int y, int length, bool shift);
    // The mouse moved with the button held: the dragged thumb takes the value under it.
    bool Move(int x, int y, int length);
    void Release() { m_tracking = TBarThumb::None; }
    // Which thumb a press at along-track pixel p takes.
    TBarThumb ThumbFor(int p, int length) const;

private:
    void Normalize();

    int m_min = 0;
    int m_max = 20;
    int m_positionL = 0;
    int m_positionU = 10;
    bool m_secondThumb = false;
    int m_smallChange = 1;
    int m_largeChange = 2;
    int m_thumbSize = 20;
    TThumbStyle m_thumbStyle = TThumbStyle::RaisedRectangle;
    TBarOrientation m_orientation = TBarOrientation::Horizontal;
    TBarThumb m_tracking = TBarThumb::None;
};

class TTrackBar2 : public QWidget {
    Q_OBJECT
public:
    explicit TTrackBar2(QWidget* parent = nullptr);

    TTrackBar2Values& Values() { return m_values; }
    const TTrackBar2Values& Values() const { return m_values; }
    int Min() const { return m_values.Min(); }
    int Max() const { return m_values.Max(); }
    int PositionL() const { return m_values.PositionL(); }
    int PositionU() const { return m_values.PositionU(); }
    void SetMin(int value);
    void SetMax(int value);
    void SetPositionL(int value);
    void SetPositionU(int value);
    void SetSecondThumb(bool on);
    bool SecondThumb() const { return m_values.SecondThumb(); }
    // Changing the orientation swaps width and height when the shape does not fit it.
    void SetOrientation(TBarOrientation orientation);

    // Looks.
    int TrackSize = 10;
    TTrackStyle TrackStyle = TTrackStyle::Lowered;
    QColor TrackColor = Qt::white;
    QColor ThumbColor;
    bool DitherThumb = true;
    int TickSize = 6;
    TTickStyle TickStyle = TTickStyle::RaisedSquare;
    QColor TickColor;
    TTickSide TickOrientation = TTickSide::Both;
    int TickInterval = 1;

    // The user-drawn parts (called instead of the built-in drawing for the UserDrawn styles).
    std::function<void(QPainter&)> OnDrawTrack;
    std::function<void(QPainter&, int x, int y)> OnDrawThumb;
    std::function<void(QPainter&, int x, int y, int position)> OnDrawTick;

signals:
    void Changed();
    void Painting();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Length() const;
    void Notify(bool changed);
    QRect TrackRect() const;
    QRect ThumbRect(int value) const;
    void DrawThumb(QPainter& painter, const QRect& r, bool upper);

    TTrackBar2Values m_values;
};

} // namespace vantiq::ui
