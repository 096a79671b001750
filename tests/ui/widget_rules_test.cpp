// The custom controls' rules as tables: TTrackBar2's values, keys and mouse, the rectangle
// tracker's hit test and drag, the seek bar's release; and the controls driven by the mouse.
#include "ui/widgets/rect_tracker.h"
#include "ui/widgets/seek_bar.h"
#include "ui/widgets/track_bar2.h"

#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace vantiq::test {
namespace {

using ui::TBarKey;
using ui::TTrackBar2Values;
using ui::TTrackerHit;

// A fresh value object is checked for its defaults first. Then each table row builds its own start
// state, sets one thumb, and compares both positions and the flag the setter returns.
TEST(TrackBar2Test, DefaultsAndSetterRules) {
    TTrackBar2Values v;
    EXPECT_EQ(v.Min(), 0);
    EXPECT_EQ(v.Max(), 20);
    EXPECT_EQ(v.PositionL(), 0);
    EXPECT_EQ(v.PositionU(), 10);
    EXPECT_FALSE(v.SecondThumb());
    EXPECT_EQ(v.SmallChange(), 1);
    EXPECT_EQ(v.LargeChange(), 2);
    EXPECT_EQ(v.ThumbSize(), 20);

    // Each row describes one setter call: the start range and positions, whether the second thumb
    // is on, which thumb is set and to what value, and the expected positions and return value.
    struct Case {
        const char* What;
        int Min, Max, L, U;
        bool Second;
        bool SetLower; // else the upper
        int Value;
        int WantL, WantU;
        bool Changed;
    };
    const Case cases[] = {
        {"L at U", 0, 20, 3, 10, true, true, 10, 9, 10, true},
        {"L above U", 0, 20, 3, 10, true, true, 15, 9, 10, true},
        {"U at L", 0, 20, 3, 10, true, false, 3, 3, 4, true},
        {"U below L", 0, 20, 3, 10, true, false, 1, 3, 4, true},
        {"U above Max", 0, 20, 3, 10, true, false, 25, 3, 20, true},
        {"L below Min", 0, 20, 3, 10, true, true, -5, 0, 10, true},
        {"L without a second thumb ignores U", 0, 20, 3, 10, false, true, 15, 15, 10, true},
        {"L above Max without a second thumb", 0, 20, 3, 10, false, true, 99, 20, 10, true},
        {"the same value changes nothing", 0, 20, 3, 10, true, true, 3, 3, 10, false},
        // A range with no room for two values keeps both thumbs inside it.
        {"0..0: L", 0, 0, 0, 0, true, true, 1, 0, 0, false},
        {"0..0: U", 0, 0, 0, 0, true, false, 1, 0, 0, false},
        {"0..1: U onto L", 0, 1, 1, 1, true, false, 0, 1, 1, false},
        {"0..1: L onto U", 0, 1, 0, 1, true, true, 1, 0, 1, false},
    };
    // The range is set before the positions so they land inside it. The second thumb stays off
    // while U and L are placed, so L is not held below U, and is switched on afterwards. The
    // asserts confirm the setup before the call under test. For example, in "L at U" (L 3, U 10),
    // setting L to 10 yields 9, because two thumbs keep L one below U.
    for (const Case& c : cases) {
        TTrackBar2Values t;
        t.SetMax(c.Max);
        t.SetMin(c.Min);
        t.SetSecondThumb(false);
        t.SetPositionU(c.U);
        t.SetPositionL(c.L);
        t.SetSecondThumb(c.Second);
        ASSERT_EQ(t.PositionL(), c.L) << c.What;
        ASSERT_EQ(t.PositionU(), c.U) << c.What;
        const bool changed = c.SetLower ? t.SetPositionL(c.Value) : t.SetPositionU(c.Value);
        EXPECT_EQ(t.PositionL(), c.WantL) << c.What;
        EXPECT_EQ(t.PositionU(), c.WantU) << c.What;
        EXPECT_EQ(changed, c.Changed) << c.What;
        // Whatever the row, L never drops below Min and U never passes the larger of Min and Max.
        // The std::max covers the 0..0 range, where both bounds are equal.
        EXPECT_GE(t.PositionL(), t.Min()) << c.What;
        EXPECT_LE(t.PositionU(), std::max(t.Min(), t.Max())) << c.What;
    }
    // A new range pulls the positions into it.
    TTrackBar2Values r;
    // The default U is 10, so a Max of 5 pulls it down to 5. Likewise, raising Min to 4 lifts L
    // from 2 to 4.
    r.SetMax(5); // below PositionU 10
    EXPECT_EQ(r.PositionU(), 5);
    r.SetPositionL(2);
    r.SetMin(4);
    EXPECT_EQ(r.PositionL(), 4);
}

TEST(TrackBar2Test, KeysActOnTheThumbShiftChooses) {
    struct Case {
        TBarKey Key;
        bool Shift, Second;
        int WantL, WantU;
    };
    // From L = 5, U = 10 in 0..20, SmallChange 1, LargeChange 2.
    const Case cases[] = {
        {TBarKey::Right, false, true, 6, 10},    {TBarKey::Right, true, true, 5, 11},
        {TBarKey::Right, true, false, 6, 10},    {TBarKey::Up, false, true, 6, 10},
        {TBarKey::Left, false, true, 4, 10},     {TBarKey::Down, true, true, 5, 9},
        {TBarKey::PageUp, false, true, 7, 10},   {TBarKey::PageDown, true, true, 5, 8},
        {TBarKey::PageDown, false, true, 3, 10},
    };
    for (const Case& c : cases) {
        // Only L is set here. U keeps its default of 10, and the default range, SmallChange and
        // LargeChange apply.
        TTrackBar2Values t;
        t.SetPositionL(5);
        t.SetSecondThumb(c.Second);
        // Right and Up add SmallChange, Left and Down subtract it, and PageUp and PageDown use
        // LargeChange. Shift moves U only when the second thumb is on; otherwise L moves. For
        // example, PageDown with Shift takes U from 10 to 8.
        t.Key(c.Key, c.Shift);
        EXPECT_EQ(t.PositionL(), c.WantL) << static_cast<int>(c.Key) << " shift " << c.Shift;
        EXPECT_EQ(t.PositionU(), c.WantU) << static_cast<int>(c.Key) << " shift " << c.Shift;
    }
}

TEST(TrackBar2Test, TheMouseTakesTheNearerThumbAndDragsIt) {
    // 0..20 on a 500-pixel control: L = 480, o = 5 (raised rectangles).
    TTrackBar2Values t;
    EXPECT_EQ(t.ThumbOffset(), 5);
    // With offset 5 and a usable length of 500 − 20 = 480, pixel 5 gives Min, pixel 485 gives Max,
    // and pixel 245 gives (245 − 5) · 20 / 480 = 10.
    EXPECT_EQ(t.ValueAt(5, 0, 500), 0);
    EXPECT_EQ(t.ValueAt(485, 0, 500), 20);
    EXPECT_EQ(t.ValueAt(245, 0, 500), 10);
    // A control no longer than one thumb leaves no usable length, so ValueAt returns Min.
    EXPECT_EQ(t.ValueAt(100, 0, 20), 0); // a control as long as a thumb: Min
    EXPECT_EQ(t.ValueAt(100, 0, 10), 0);
    t.SetThumbStyle(ui::TThumbStyle::MediumPointer);
    EXPECT_EQ(t.ThumbOffset(), 10);
    t.SetThumbStyle(ui::TThumbStyle::RaisedRectangle);
    t.SetOrientation(ui::TBarOrientation::Vertical);
    // Vertical bars read the y coordinate reversed: y 5 near the top gives 20, and y 485 gives 0.
    EXPECT_EQ(t.ValueAt(0, 5, 500), 20); // the top is Max
    EXPECT_EQ(t.ValueAt(0, 485, 500), 0);
    t.SetOrientation(ui::TBarOrientation::Horizontal);

    // One thumb: a press on it drags, elsewhere it jumps, with Shift it steps.
    EXPECT_FALSE(t.Press(t.ThumbStart(0, 500) + 3, 25, 500, false));
    EXPECT_TRUE(t.TrackingL());
    EXPECT_TRUE(t.Move(245, 25, 500));
    EXPECT_EQ(t.PositionL(), 10);
    t.Release();
    EXPECT_FALSE(t.TrackingL());
    // A press off the thumb jumps L to (400 − 5) · 20 / 480 = 16 without starting a drag. The
    // Shift press at 10 lies left of the thumb, so L steps down by SmallChange to 15.
    EXPECT_TRUE(t.Press(400, 25, 500, false));
    EXPECT_EQ(t.PositionL(), (400 - 5) * 20 / 480);
    EXPECT_FALSE(t.TrackingL());
    EXPECT_TRUE(t.Press(10, 25, 500, true)); // Shift: one step towards the point
    EXPECT_EQ(t.PositionL(), (400 - 5) * 20 / 480 - 1);
    // With no drag active, Move returns false and leaves L at 15.
    EXPECT_FALSE(t.Move(100, 25, 500)); // no drag: moves change nothing

    // Two thumbs at 5 and 15: the midpoint decides.
    TTrackBar2Values two;
    two.SetSecondThumb(true);
    two.SetPositionU(15);
    two.SetPositionL(5);
    // The midpoint of values 5 and 15 is value 10, near pixel 245. Pixel 300 therefore selects the
    // upper thumb and pixel 200 the lower.
    EXPECT_EQ(two.ThumbFor(300, 500), ui::TBarThumb::Upper);
    EXPECT_EQ(two.ThumbFor(200, 500), ui::TBarThumb::Lower);
    two.Press(two.ThumbStart(15, 500) + 5, 25, 500, false);
    EXPECT_TRUE(two.TrackingU());
    // Pixel 20 maps to value (20 − 5) · 20 / 480 = 0, but U is held one above L at 5, so it stops
    // at 6.
    two.Move(20, 25, 500); // dragged below the lower thumb: stays one above it
    EXPECT_EQ(two.PositionU(), 6);
    two.Release();
    // With L at 5 and U at 6, pixel 480 lies past their midpoint. U jumps to (480 − 5) · 20 / 480
    // = 19 after the integer division, and L is untouched.
    two.Press(480, 25, 500, false); // beyond the midpoint: the upper thumb jumps
    EXPECT_EQ(two.PositionU(), 19);
    EXPECT_EQ(two.PositionL(), 5);
}

TEST(TrackBar2Test, TheControlFiresChangeOnKeysAndMouse) {
    ui::TTrackBar2 bar;
    EXPECT_EQ(bar.size(), QSize(500, 50));
    EXPECT_EQ(bar.focusPolicy(), Qt::TabFocus);
    bar.SetSecondThumb(true);
    QSignalSpy changed(&bar, &ui::TTrackBar2::Changed);
    // Shift+Right moves the upper thumb from 10 to 11 and emits Changed once. Left on L, which is
    // already 0, is clamped, so no signal follows.
    QTest::keyClick(&bar, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(bar.PositionU(), 11);
    EXPECT_EQ(bar.PositionL(), 0);
    EXPECT_EQ(changed.count(), 1);
    QTest::keyClick(&bar, Qt::Key_Left); // the lower thumb is at Min already
    EXPECT_EQ(changed.count(), 1);
    // Pixel 485 lies past the midpoint of thumbs 0 and 11, so U jumps to (485 − 5) · 20 / 480 =
    // 20, and a second Changed fires.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(485, 25));
    EXPECT_EQ(bar.PositionU(), 20);
    EXPECT_EQ(changed.count(), 2);
    bar.SetPositionL(4);
    bar.setFocus();
    // The enabled and disabled renderings must differ. When VANTIQ_SHOTS_DIR is set, both images
    // are also saved there for inspection.
    const QPixmap enabled = bar.grab();
    bar.setEnabled(false);
    const QPixmap disabled = bar.grab(); // the checker of a disabled track
    EXPECT_NE(enabled.toImage(), disabled.toImage());
    if (const char* dir = std::getenv("VANTIQ_SHOTS_DIR")) {
        enabled.save(QString::fromUtf8(dir) + "/trackbar2.png");
        disabled.save(QString::fromUtf8(dir) + "/trackbar2_disabled.png");
    }
}

TEST(RectTrackerTest, HitTestOrderAndCursors) {
    const QSize size(65, 65);
    // Middles start at ceil(65 / 2) - 3 = 30.
    EXPECT_EQ(ui::TrackerHandleRect(TTrackerHit::Left, size), QRect(0, 30, 5, 5));
    EXPECT_EQ(ui::TrackerHandleRect(TTrackerHit::Bottom, size), QRect(30, 60, 5, 5));
    struct Case {
        QPoint Point;
        TTrackerHit Hit;
        Qt::CursorShape Cursor;
    };
    const Case cases[] = {
        {{2, 2}, TTrackerHit::TopLeft, Qt::SizeFDiagCursor},
        {{62, 62}, TTrackerHit::BottomRight, Qt::SizeFDiagCursor},
        {{2, 62}, TTrackerHit::BottomLeft, Qt::SizeBDiagCursor},
        {{62, 2}, TTrackerHit::TopRight, Qt::SizeBDiagCursor},
        {{2, 32}, TTrackerHit::Left, Qt::SizeHorCursor},
        {{62, 32}, TTrackerHit::Right, Qt::SizeHorCursor},
        {{32, 2}, TTrackerHit::Top, Qt::SizeVerCursor},
        {{32, 62}, TTrackerHit::Bottom, Qt::SizeVerCursor},
        {{32, 32}, TTrackerHit::Inside, Qt::SizeAllCursor},
        {{1, 15}, TTrackerHit::None, Qt::ArrowCursor}, // in the 2-pixel border, no handle
        {{70, 70}, TTrackerHit::None, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        // Each point is hit-tested, and the cursor for the found hit is checked as well. Corners
        // get the diagonal cursors, sides the horizontal or vertical ones, Inside the move cursor,
        // and None the arrow. (70, 70) lies outside the 65×65 tracker.
        EXPECT_EQ(ui::TrackerHitTest(c.Point, size), c.Hit) << c.Point.x() << "," << c.Point.y();
        EXPECT_EQ(ui::TrackerCursor(c.Hit), c.Cursor);
    }
    // At the smallest size the corners win over the middles (the order decides).
    EXPECT_EQ(ui::TrackerHitTest({2, 2}, QSize(10, 10)), TTrackerHit::TopLeft);
    EXPECT_EQ(ui::TrackerHitTest({7, 7}, QSize(10, 10)), TTrackerHit::BottomRight);
}

TEST(RectTrackerTest, DragRulesKeepTheMinimum) {
    const QRect b(100, 100, 65, 65);
    struct Case {
        const char* What;
        QRect Bounds;
        TTrackerHit Hit;
        QPoint Delta;
        QRect Want;
    };
    const Case cases[] = {
        {"right widens", b, TTrackerHit::Right, {10, 0}, QRect(100, 100, 75, 65)},
        {"right narrows to the minimum", b, TTrackerHit::Right, {-60, 0}, QRect(100, 100, 10, 65)},
        {"left narrows", b, TTrackerHit::Left, {5, 3}, QRect(105, 100, 60, 65)},
        {"left at the minimum stays",
         QRect(100, 100, 10, 65),
         TTrackerHit::Left,
         {3, 0},
         QRect(100, 100, 10, 65)},
        {"left at the minimum widens",
         QRect(100, 100, 10, 65),
         TTrackerHit::Left,
         {-3, 0},
         QRect(97, 100, 13, 65)},
        {"top-left grows", b, TTrackerHit::TopLeft, {-5, -5}, QRect(95, 95, 70, 70)},
        {"bottom lowers to the minimum",
         b,
         TTrackerHit::Bottom,
         {0, -100},
         QRect(100, 100, 65, 10)},
        {"bottom-right", b, TTrackerHit::BottomRight, {4, -6}, QRect(100, 100, 69, 59)},
        {"inside moves", b, TTrackerHit::Inside, {-7, 9}, QRect(93, 109, 65, 65)},
        {"nothing", b, TTrackerHit::Top, {0, 0}, b},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::TrackerDrag(c.Bounds, c.Hit, c.Delta), c.Want) << c.What;
}

TEST(RectTrackerTest, ReleaseReportsTheInnerFrameWhenTheBoundsChanged) {
    QWidget parent;
    parent.resize(300, 300);
    ui::TRectTracker tracker(&parent);
    EXPECT_EQ(tracker.size(), QSize(65, 65));
    tracker.move(50, 50);
    parent.show();
    QSignalSpy changed(&tracker, &ui::TRectTracker::Changed);
    QSignalSpy moves(&tracker, &ui::TRectTracker::MouseMove);
    // Right middle handle dragged 20 pixels to the right.
    QTest::mousePress(&tracker, Qt::LeftButton, {}, QPoint(62, 32));
    // This event is sent directly so that the move carries the left button in its button state
    // while the drag runs.
    QMouseEvent move(QEvent::MouseMove, QPointF(82, 32), tracker.mapToGlobal(QPointF(82, 32)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tracker, &move);
    QTest::mouseRelease(&tracker, Qt::LeftButton, {}, QPoint(82, 32));
    // The 20-pixel move widens the tracker from 65 to 85. Changed carries the frame inset by 2
    // pixels on every side, so 50 + 2 = 52 and 85 − 4 = 81.
    EXPECT_EQ(tracker.geometry(), QRect(50, 50, 85, 65));
    EXPECT_EQ(moves.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toRect(), QRect(52, 52, 81, 61));
    // A click without a move: no change reported.
    QTest::mouseClick(&tracker, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(changed.count(), 1);
    // An attached control sits 5 pixels inside, never the tracker itself.
    QWidget inner(&parent);
    inner.setGeometry(100, 100, 40, 30);
    tracker.SetAcControl(&inner);
    // The tracker wraps the control with a 5-pixel margin: 100 − 5 = 95, and 40 + 10 = 50.
    // Resizing the tracker to 60 then resizes the control to 50.
    EXPECT_EQ(tracker.geometry(), QRect(95, 95, 50, 40));
    tracker.resize(60, 60);
    EXPECT_EQ(inner.geometry(), QRect(100, 100, 50, 50));
    tracker.SetAcControl(&tracker);
    // Attaching the tracker to itself is refused, and the previous control stays attached.
    EXPECT_EQ(tracker.AcControl(), &inner);
}

TEST(SeekBarTest, AReleaseOverTheBarReportsThePosition) {
    ui::TSeekBar bar;
    bar.resize(200, 24);
    bar.setMaximum(200);
    bar.show();
    QSignalSpy released(&bar, &ui::TSeekBar::LeftReleased);
    QSignalSpy up(&bar, &ui::TSeekBar::LeftUp);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(100, 12));
    // LeftButtonDown stays true from the press until the release. LeftReleased carries the value
    // at release, and LeftUp fires once.
    EXPECT_TRUE(bar.LeftButtonDown());
    EXPECT_NEAR(bar.value(), 100, 8); // the thumb jumps to the press
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(100, 12));
    EXPECT_FALSE(bar.LeftButtonDown());
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released[0][0].toInt(), bar.value());
    EXPECT_EQ(up.count(), 1);
    // A thumb of 25 pixels along the bar.
    bar.SetThumbLength(25);
    // The option is filled to match the bar, so the style reports the same handle rectangle the
    // bar paints with.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Horizontal;
    option.maximum = bar.maximum();
    EXPECT_EQ(bar.style()
                  ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &bar)
                  .width(),
              25);
    bar.SetThumbVisible(false);
    bar.SetSelection(20, 120);
    // With the thumb hidden and a selection from 20 to 120 set, the bar must still render.
    EXPECT_FALSE(bar.grab().isNull());
}

} // namespace
} // namespace vantiq::test
