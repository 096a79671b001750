// TLayerView: a picture with layers over it. Each layer is a rectangle in picture pixels that
// the user selects with a click, moves by dragging it and resizes by the handles of its
// selection frame (eight on the frame, one in the middle to move); with Ctrl held a resize
// keeps the layer's centre. What a layer shows is drawn into the picture by its owner; the
// view draws the selection frame and a faint outline of the other layers.
//
// The owner gives the mapping from picture pixels to the view's (SetMapping); where the
// picture does not cover the view, a checkerboard of 13 x 13 squares shows. Qt only.
#pragma once

#include <QImage>
#include <QRectF>
#include <QTransform>
#include <QWidget>
#include <vector>

namespace vantiq::ui {

enum class TLayerHandle {
    None,
    Move, // inside the layer or on the middle handle
    TopLeft,
    Top,
    TopRight,
    Right,
    BottomRight,
    Bottom,
    BottomLeft,
    Left
};

// Handles are squares of this many view pixels.
inline constexpr int kLayerHandleSize = 7;

// What a point of the view hits on a layer drawn at rect (view pixels): a handle of the frame
// first (only when handles are shown), else the inside (Move), else nothing.
TLayerHandle LayerHitTest(const QRectF& rect, const QPointF& point, bool handles);
// The rectangle (picture pixels) after dragging handle by delta (picture pixels) from start.
// Each side keeps at least minSize; with keepCentre the opposite side moves the other way.
QRectF LayerDrag(const QRectF& start, TLayerHandle handle, const QPointF& delta, bool keepCentre,
                 double minSize = 2);
// The checkerboard's colour at a view pixel: grey (176, 176, 176) where the square's column
// and row numbers are both even or both odd, else white.
QColor CheckerColour(int x, int y);

class TLayerView : public QWidget {
    Q_OBJECT
public:
    explicit TLayerView(QWidget* parent = nullptr);

    // The picture (picture pixels) and where it is drawn (picture to view). A null picture
    // leaves the checkerboard.
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }
    void SetMapping(const QTransform& pictureToView);
    const QTransform& Mapping() const { return m_toView; }

    // Layers in stacking order (later over earlier).
    int LayerCount() const { return static_cast<int>(m_layers.size()); }
    void SetLayers(const std::vector<QRectF>& rects);
    QRectF LayerRect(int index) const;
    void SetLayerVisible(int index, bool visible);
    bool LayerVisible(int index) const;
    // -1 for none.
    void SetSelected(int index);
    int Selected() const { return m_selected; }
    // The selected layer's rectangle in view pixels (empty without one).
    QRectF SelectedViewRect() const;
    // Pictures set since the view was made.
    int PicturesShown() const { return m_picturesShown; }

signals:
    // A press on a visible layer (the topmost under the point) or on nothing (-1).
    void LayerPressed(int index);
    // The selected layer was dragged to rect (picture pixels); final at the release.
    void LayerDragged(int index, const QRectF& rect, bool final);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct TLayer {
        QRectF Rect; // picture pixels
        bool Visible = true;
    };
    int LayerAt(const QPointF& viewPoint) const;

    QImage m_picture;
    QTransform m_toView;
    std::vector<TLayer> m_layers;
    int m_selected = -1;
    int m_picturesShown = 0;
    // The drag under way.
    TLayerHandle m_handle = TLayerHandle::None;
    QPointF m_pressPoint; // picture pixels
    QRectF m_pressRect;   // picture pixels
    QRectF m_dragRect;    // picture pixels
};

} // namespace vantiq::ui
