// A horizontal track bar for seeking: a press on the track moves the thumb there (and drags
// it), a selection band can mark a range, the thumb can be hidden (nothing to seek in), and
// the release of the left button over the bar is reported with the position.
//
// Qt only: positions are the bar's own units.
#pragma once

#include <QSlider>

namespace vantiq::ui {

class TSeekBar : public QSlider {
    Q_OBJECT
public:
    explicit TSeekBar(QWidget* parent = nullptr);

    void SetSelection(int start, int end);
    int SelectionStart() const { return m_selStart; }
    int SelectionEnd() const { return m_selEnd; }
    void SetThumbVisible(bool visible);
    bool ThumbVisible() const { return m_thumbVisible; }
    // A file just opened: one unit a pixel of the bar's width, no selection, the thumb at the
    // start, shown when there is something to seek in.
    void StartFile(bool seekable);
    // The thumb's length along the bar in pixels (0: the style's).
    void SetThumbLength(int pixels);
    int ThumbLength() const { return m_thumbLength; }
    // Whether the left button went down on the bar and is still held.
    bool LeftButtonDown() const { return m_leftDown; }

signals:
    // The left button went down on the bar (the thumb may have jumped already).
    void LeftPressed();
    // The left button was released over the bar; position: the bar's position then.
    void LeftReleased(int position);
    // The left button that went down on the bar was released, wherever the mouse is.
    void LeftUp();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_selStart = 0;
    int m_selEnd = 0;
    bool m_thumbVisible = true;
    int m_thumbLength = 0;
    bool m_leftDown = false;
};

} // namespace vantiq::ui
