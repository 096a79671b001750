/*
 * Draws a picture under a checkerboard and outlines layer rectangles over it, and turns left
 * presses and drags into selection changes and new layer rectangles. Layer rectangles are kept in
 * picture pixels and mapped to the view through m_toView for painting and hit tests; mouse points
 * go back through its inverse. A press picks either a handle of the selected layer's frame or the
 * topmost visible layer under the pointer, and records where it started. Each move recomputes
 * m_dragRect from that start with LayerDrag and writes it into the layer, and the release ends the
 * drag. The free functions hold the geometry and need no widget.
 */
#include "ui/widgets/layer_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vantiq::ui {

namespace {

constexpr int kChecker = 13;
const QColor kCheckerGrey(176, 176, 176);
const QColor kFrameColour(0, 120, 215);

// The handles' centres on a rectangle, in TLayerHandle order from TopLeft.
struct THandlePlace {
    TLayerHandle Handle;
    double X, Y; // 0, 0.5 or 1 of the width and height
};
// The eight frame handles come before Move, so LayerHitTest reports an edge or corner ahead of the
// middle handle. On a small layer whose handles overlap, the earlier entry wins.
constexpr THandlePlace kHandles[] = {
    {TLayerHandle::TopLeft, 0, 0},     {TLayerHandle::Top, 0.5, 0},
    {TLayerHandle::TopRight, 1, 0},    {TLayerHandle::Right, 1, 0.5},
    {TLayerHandle::BottomRight, 1, 1}, {TLayerHandle::Bottom, 0.5, 1},
    {TLayerHandle::BottomLeft, 0, 1},  {TLayerHandle::Left, 0, 0.5},
    {TLayerHandle::Move, 0.5, 0.5},
};

// Builds a square of kLayerHandleSize centred on the point at fractions fx, fy of r. For example,
// r = (10, 20, 100, 50) with fx 0.5 and fy 0 gives the centre (60, 20) and the square (56.5, 16.5,
// 7, 7).
QRectF HandleRect(const QRectF& r, double fx, double fy) {
    const double half = kLayerHandleSize / 2.0;
    const QPointF c(r.left() + r.width() * fx, r.top() + r.height() * fy);
    return {c.x() - half, c.y() - half, static_cast<double>(kLayerHandleSize),
            static_cast<double>(kLayerHandleSize)};
}

// Resize cursors follow the handle's diagonal or axis; None falls through to the arrow.
Qt::CursorShape HandleCursor(TLayerHandle h) {
    switch (h) {
    case TLayerHandle::TopLeft:
    case TLayerHandle::BottomRight:
        return Qt::SizeFDiagCursor;
    case TLayerHandle::TopRight:
    case TLayerHandle::BottomLeft:
        return Qt::SizeBDiagCursor;
    case TLayerHandle::Left:
    case TLayerHandle::Right:
        return Qt::SizeHorCursor;
    case TLayerHandle::Top:
    case TLayerHandle::Bottom:
        return Qt::SizeVerCursor;
    case TLayerHandle::Move:
        return Qt::SizeAllCursor;
    case TLayerHandle::None:
        break;
    }
    return Qt::ArrowCursor;
}

} // namespace

// Each handle square is widened by one pixel on each side, so a 7-pixel handle catches a 9 x 9
// area. A point on no handle but inside rect still counts as Move, so the body of the layer drags
// it.
TLayerHandle LayerHitTest(const QRectF& rect, const QPointF& point, bool handles) {
    if (handles)
        for (const THandlePlace& h : kHandles)
            if (HandleRect(rect, h.X, h.Y).adjusted(-1, -1, 1, 1).contains(point))
                return h.Handle;
    return rect.contains(point) ? TLayerHandle::Move : TLayerHandle::None;
}

// Without keepCentre, only the dragged sides move, and each is clamped against its opposite so
// width and height stay at least minSize. Dragging Left of (0, 0, 100, 50) by x = 200 gives left =
// min(200, 100 - 2) = 98, a width of 2.
QRectF LayerDrag(const QRectF& start, TLayerHandle handle, const QPointF& delta, bool keepCentre,
                 double minSize) {
    if (handle == TLayerHandle::None)
        return start;
    if (handle == TLayerHandle::Move)
        return start.translated(delta);
    double left = start.left(), top = start.top(), right = start.right(), bottom = start.bottom();
    const bool l = handle == TLayerHandle::TopLeft || handle == TLayerHandle::Left ||
                   handle == TLayerHandle::BottomLeft;
    const bool r = handle == TLayerHandle::TopRight || handle == TLayerHandle::Right ||
                   handle == TLayerHandle::BottomRight;
    const bool t = handle == TLayerHandle::TopLeft || handle == TLayerHandle::Top ||
                   handle == TLayerHandle::TopRight;
    const bool b = handle == TLayerHandle::BottomLeft || handle == TLayerHandle::Bottom ||
                   handle == TLayerHandle::BottomRight;
    if (keepCentre) {
        // Half sizes measured from the centre to the dragged edge.
        const QPointF c = start.center();
        double hw = start.width() / 2, hh = start.height() / 2;
        if (l)
            hw = c.x() - (left + delta.x());
        if (r)
            hw = (right + delta.x()) - c.x();
        if (t)
            hh = c.y() - (top + delta.y());
        if (b)
            hh = (bottom + delta.y()) - c.y();
        hw = std::max(hw, minSize / 2);
        hh = std::max(hh, minSize / 2);
        return {c.x() - hw, c.y() - hh, 2 * hw, 2 * hh};
    }
    if (l)
        left = std::min(left + delta.x(), right - minSize);
    if (r)
        right = std::max(right + delta.x(), left + minSize);
    if (t)
        top = std::min(top + delta.y(), bottom - minSize);
    if (b)
        bottom = std::max(bottom + delta.y(), top + minSize);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Integer division picks the square, and equal parity of column and row gives grey: (0, 0) is grey
// and (13, 0) is white.
QColor CheckerColour(int x, int y) {
    const int column = x / kChecker, row = y / kChecker;
    return (column % 2) == (row % 2) ? kCheckerGrey : QColor(Qt::white);
}

TLayerView::TLayerView(QWidget* parent) : QWidget(parent) {
    // The opaque-paint attribute holds because paintEvent covers every pixel with the checkerboard
    // first. Mouse tracking delivers moves without a button, which drive the hover cursor.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

// Counts every call, including one with a null image.
void TLayerView::SetPicture(const QImage& picture) {
    m_picture = picture;
    ++m_picturesShown;
    update();
}

void TLayerView::SetMapping(const QTransform& pictureToView) {
    m_toView = pictureToView;
    update();
}

// Visibility carries over by index: layer i keeps the flag of the old layer i, and layers beyond
// the old count start visible. A selection past the new count is cleared.
void TLayerView::SetLayers(const std::vector<QRectF>& rects) {
    std::vector<TLayer> layers;
    for (size_t i = 0; i < rects.size(); ++i) {
        TLayer layer;
        layer.Rect = rects[i];
        layer.Visible = i < m_layers.size() ? m_layers[i].Visible : true;
        layers.push_back(layer);
    }
    m_layers = std::move(layers);
    if (m_selected >= LayerCount())
        m_selected = -1;
    update();
}

QRectF TLayerView::LayerRect(int index) const {
    return index >= 0 && index < LayerCount() ? m_layers[static_cast<size_t>(index)].Rect
                                              : QRectF();
}

// An out-of-range index or an unchanged flag returns without a repaint.
void TLayerView::SetLayerVisible(int index, bool visible) {
    if (index < 0 || index >= LayerCount() ||
        m_layers[static_cast<size_t>(index)].Visible == visible)
        return;
    m_layers[static_cast<size_t>(index)].Visible = visible;
    update();
}

bool TLayerView::LayerVisible(int index) const {
    return index >= 0 && index < LayerCount() && m_layers[static_cast<size_t>(index)].Visible;
}

void TLayerView::SetSelected(int index) {
    m_selected = index >= 0 && index < LayerCount() ? index : -1;
    update();
}

// While a drag is under way, the rectangle being dragged is used, so the frame and handles follow
// the pointer.
QRectF TLayerView::SelectedViewRect() const {
    if (m_selected < 0)
        return {};
    const QRectF r = m_handle != TLayerHandle::None ? m_dragRect : LayerRect(m_selected);
    return m_toView.mapRect(r);
}

// Walks from the last layer down, so the topmost visible layer under the point wins; hidden layers
// never catch presses.
int TLayerView::LayerAt(const QPointF& viewPoint) const {
    for (int i = LayerCount() - 1; i >= 0; --i) {
        const TLayer& layer = m_layers[static_cast<size_t>(i)];
        if (layer.Visible && m_toView.mapRect(layer.Rect).contains(viewPoint))
            return i;
    }
    return -1;
}

void TLayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Each square is coloured by its top-left corner, so a whole square has one colour.
    for (int y = 0; y < height(); y += kChecker)
        for (int x = 0; x < width(); x += kChecker)
            painter.fillRect(x, y, kChecker, kChecker, CheckerColour(x, y));
    if (!m_picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(m_toView.mapRect(QRectF(m_picture.rect())), m_picture);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Other visible layers get a faint dotted white outline. The selected one is skipped here and
    // drawn last, over them.
    for (int i = 0; i < LayerCount(); ++i) {
        if (i == m_selected || !m_layers[static_cast<size_t>(i)].Visible)
            continue;
        painter.setPen(QPen(QColor(255, 255, 255, 150), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_toView.mapRect(m_layers[static_cast<size_t>(i)].Rect));
    }
    // A hidden selected layer gets neither frame nor handles, which matches mousePressEvent: it
    // tests handles only on a visible selection.
    if (m_selected >= 0 && LayerVisible(m_selected)) {
        const QRectF r = SelectedViewRect();
        painter.setPen(QPen(kFrameColour, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        painter.setPen(QPen(kFrameColour, 1));
        painter.setBrush(Qt::white);
        for (const THandlePlace& h : kHandles)
            painter.drawRect(HandleRect(r, h.X, h.Y));
    }
}

void TLayerView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = event->position();
    int index = -1;
    TLayerHandle handle = TLayerHandle::None;
    // Handles of a visible selection take precedence over any layer, even one stacked above it.
    if (m_selected >= 0 && LayerVisible(m_selected)) {
        handle = LayerHitTest(SelectedViewRect(), p, true);
        if (handle != TLayerHandle::None)
            index = m_selected;
    }
    if (index < 0) {
        index = LayerAt(p);
        handle = index >= 0 ? TLayerHandle::Move : TLayerHandle::None;
    }
    SetSelected(index);
    emit LayerPressed(index);
    // A slot connected to LayerPressed may have changed the selection or the layers; in that case
    // no drag starts.
    if (index < 0 || m_selected != index)
        return;
    m_handle = handle;
    // The press point and the start rectangle are kept in picture pixels, so each move measures
    // its delta from the press rather than from the previous move.
    m_pressPoint = m_toView.inverted().map(p);
    m_pressRect = LayerRect(index);
    m_dragRect = m_pressRect;
}

void TLayerView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    // With no drag, or once the left button is up, only the cursor changes: a handle of the
    // visible selection, else Move over any visible layer, else the arrow.
    if (m_handle == TLayerHandle::None || !(event->buttons() & Qt::LeftButton)) {
        TLayerHandle hover = TLayerHandle::None;
        if (m_selected >= 0 && LayerVisible(m_selected))
            hover = LayerHitTest(SelectedViewRect(), p, true);
        if (hover == TLayerHandle::None && LayerAt(p) >= 0)
            hover = TLayerHandle::Move;
        setCursor(HandleCursor(hover));
        return;
    }
    // LayerDrag uses its default minimum of 2 picture pixels. Ctrl is read on every move, so
    // pressing or releasing it mid-drag switches centre-keeping at once.
    const QPointF delta = m_toView.inverted().map(p) - m_pressPoint;
    m_dragRect =
        LayerDrag(m_pressRect, m_handle, delta, (event->modifiers() & Qt::ControlModifier) != 0);
    // The layer's own rectangle follows the drag, so LayerRect reports the new rectangle before
    // the release.
    m_layers[static_cast<size_t>(m_selected)].Rect = m_dragRect;
    update();
    emit LayerDragged(m_selected, m_dragRect, false);
}

void TLayerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_handle == TLayerHandle::None)
        return;
    // The final LayerDragged goes out only if the rectangle changed; a click without movement just
    // ends the drag.
    const bool moved = m_dragRect != m_pressRect;
    m_handle = TLayerHandle::None;
    if (moved && m_selected >= 0)
        emit LayerDragged(m_selected, m_dragRect, true);
}

} // namespace vantiq::ui
