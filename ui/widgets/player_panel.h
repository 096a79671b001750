// The surface a player shows its pictures on: one widget for the main window's preview, the
// trim, crop and watermark windows.
//
// Two ways to show pictures:
// - With native windows (X11), BeginNativePlayback() gives the id of a native child window
//   that covers the panel; the player draws into it and Qt never paints over it. The child is
//   made once and kept (hidden between files): it is never re-created while a player may use
//   it. When it is exposed again, PlayerExposed() asks the owner to have the picture redrawn.
// - Without (Qt's offscreen platform, Wayland), ShowPicture() hands it each picture and the
//   panel paints it.
// Between files the panel shows its background colour.
//
// Qt only: it knows nothing of the player.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace vantiq::ui {

// The native child a player draws into: no paint engine, no background.
class TPlayerSurface : public QWidget {
    Q_OBJECT
public:
    explicit TPlayerSurface(QWidget* parent);
    QPaintEngine* paintEngine() const override { return nullptr; }

signals:
    void Exposed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class TPlayerPanel : public QWidget {
    Q_OBJECT
public:
    TPlayerPanel(const QColor& background, QWidget* parent = nullptr);

    // Whether this platform gives native child windows a player can draw into (X11).
    static bool NativeSurfaceAvailable();

    // Shows the native child and gives its window id (0 when there are no native windows).
    quintptr BeginNativePlayback();
    // Hides the native child (if any) and forgets the last picture: the background shows.
    void EndPlayback();
    bool InNativePlayback() const { return m_native; }

    // The picture to paint (no native window); scaled to the panel.
    void ShowPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }
    // How many pictures arrived since the panel was made (for tests and measurements).
    int PicturesShown() const { return m_picturesShown; }

    QColor Background() const { return m_background; }

signals:
    // The native child was uncovered while a player drew into it.
    void PlayerExposed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_background;
    QImage m_picture;
    TPlayerSurface* m_surface = nullptr; // made by the first BeginNativePlayback
    bool m_native = false;
    int m_picturesShown = 0;
};

} // namespace vantiq::ui
