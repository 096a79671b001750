/*
 * Implements the seek bar in three parts. A proxy style makes a left press set the value under the
 * mouse, and lets the bar override the thumb length. Painting draws the groove, then the selection
 * band, then the thumb only when it is shown. The mouse handlers keep a left-button-held flag that
 * decides which release signals fire. StartFile ties the range to the bar's width at that moment.
 */
#include "ui/widgets/seek_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>

namespace vantiq::ui {

namespace {

// A press with the left button sets the position under the mouse (and drags from there)
// rather than stepping by a page.
class TJumpStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // SH_Slider_AbsoluteSetButtons names the buttons whose press moves the slider straight to the
    // clicked value; every other hint goes to the base style unchanged.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    // The bar's own thumb length wins only when the owner is a TSeekBar with a positive length; a
    // length of 0, or any other widget, keeps the base style's metric.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == QStyle::PM_SliderLength) {
            // Some styles hand over only the option: its style object is the bar then.
            const QObject* owner = widget ? static_cast<const QObject*>(widget)
                                          : (option ? option->styleObject : nullptr);
            if (const auto* bar = qobject_cast<const TSeekBar*>(owner);
                bar && bar->ThumbLength() > 0)
                return bar->ThumbLength();
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

TSeekBar::TSeekBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // QWidget::setStyle does not take ownership of the style, so the bar is made its parent and
    // the style is deleted together with the bar.
    auto* jump = new TJumpStyle();
    jump->setParent(this);
    setStyle(jump);
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::StrongFocus);
}

// Start and end may come in either order and may lie outside the range; paintEvent sorts and
// clamps them, so nothing is checked here.
void TSeekBar::SetSelection(int start, int end) {
    m_selStart = start;
    m_selEnd = end;
    update();
}

void TSeekBar::SetThumbVisible(bool visible) {
    m_thumbVisible = visible;
    update();
}

void TSeekBar::StartFile(bool seekable) {
    // One unit per pixel of the width at this moment: a bar 400 pixels wide gets 0..400, and a
    // later resize does not change the range.
    setMaximum(width());
    SetSelection(0, 0);
    SetThumbVisible(seekable);
    setValue(0);
}

void TSeekBar::SetThumbLength(int pixels) {
    m_thumbLength = pixels;
    updateGeometry();
    update();
}

void TSeekBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The selection band, between the thumb centres of its two ends.
    const int lo = std::max(std::min(m_selStart, m_selEnd), minimum());
    const int hi = std::min(std::max(m_selStart, m_selEnd), maximum());
    // When hi is not above lo no band is drawn, as with the 0, 0 that StartFile sets or a
    // selection lying wholly outside the range.
    if (hi > lo) {
        // Span is the travel of the thumb's left edge, and half the handle is added to reach its
        // centre. Example: range 0..100, width 110, handle 10 wide gives span 100, so value 50
        // maps to 50 + 5, x 55.
        const int span = std::max(width() - handle.width(), 1);
        const int x0 =
            QStyle::sliderPositionFromValue(minimum(), maximum(), lo, span) + handle.width() / 2;
        const int x1 =
            QStyle::sliderPositionFromValue(minimum(), maximum(), hi, span) + handle.width() / 2;
        // The band is 7 pixels tall, from 3 above to 3 below the groove's centre row.
        QRect band(x0, groove.center().y() - 3, x1 - x0, 7);
        painter.fillRect(band, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                               QPalette::Highlight));
    }
    // The handle is drawn after the band so it covers it; a hidden thumb leaves only groove and
    // band.
    if (m_thumbVisible) {
        option.subControls = QStyle::SC_SliderHandle;
        style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    }
}

void TSeekBar::mousePressEvent(QMouseEvent* event) {
    // Held already while the press moves the thumb: a jump made by the press is part of the
    // drag that the release ends.
    if (event->button() == Qt::LeftButton)
        m_leftDown = true;
    QSlider::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit LeftPressed();
}

void TSeekBar::mouseReleaseEvent(QMouseEvent* event) {
    // The base release runs first, so value() is read after the slider has finished its own
    // handling of the release.
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        // Only a release that follows a left press on this bar emits anything. LeftUp fires
        // wherever the mouse is, and LeftReleased only when the release point lies inside the bar.
        const bool wasDown = m_leftDown;
        m_leftDown = false;
        if (wasDown && rect().contains(event->position().toPoint()))
            emit LeftReleased(value());
        if (wasDown)
            emit LeftUp();
    }
}

} // namespace vantiq::ui
