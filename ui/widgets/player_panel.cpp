/*
 * Shows a player's pictures in one of two ways: through a native child window the player draws
 * into, or by painting images handed to the panel. BeginNativePlayback makes the TPlayerSurface on
 * first use and shows it over the whole panel. EndPlayback hides it and clears the picture, and
 * resizeEvent keeps the surface covering the panel. The surface paints nothing itself and reports
 * exposures, which reach the owner as PlayerExposed only while m_native is set.
 */
#include "ui/widgets/player_panel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace vantiq::ui {

TPlayerSurface::TPlayerSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void TPlayerSurface::paintEvent(QPaintEvent*) {
    // Nothing is painted here: the player owns the pixels.
    emit Exposed();
}

// The press is ignored after the panel takes focus, so Qt passes it on to the panel too.
void TPlayerSurface::mousePressEvent(QMouseEvent* event) {
    if (parentWidget())
        parentWidget()->setFocus(Qt::MouseFocusReason);
    event->ignore();
}

TPlayerPanel::TPlayerPanel(const QColor& background, QWidget* parent)
    : QWidget(parent), m_background(background) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

bool TPlayerPanel::NativeSurfaceAvailable() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

quintptr TPlayerPanel::BeginNativePlayback() {
    if (!NativeSurfaceAvailable())
        return 0;
    if (!m_surface) {
        // Only the surface and its ancestors need native windows, not their siblings.
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        m_surface = new TPlayerSurface(this);
        m_surface->setObjectName(QStringLiteral("PlayerSurface"));
        m_surface->setGeometry(rect());
        connect(m_surface, &TPlayerSurface::Exposed, this, [this] {
            if (m_native)
                emit PlayerExposed();
        });
    }
    m_native = true;
    m_surface->setGeometry(rect());
    m_surface->show();
    // Asking for winId creates the native window when it does not exist yet.
    return static_cast<quintptr>(m_surface->winId());
}

void TPlayerPanel::EndPlayback() {
    m_native = false;
    if (m_surface)
        m_surface->hide();
    m_picture = QImage();
    update();
}

void TPlayerPanel::ShowPicture(const QImage& picture) {
    m_picture = picture;
    ++m_picturesShown;
    update();
}

void TPlayerPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Without a picture, whether none has arrived yet or EndPlayback cleared it, the background
    // colour fills the panel.
    if (m_picture.isNull()) {
        painter.fillRect(rect(), m_background);
        return;
    }
    // The player's surface has the panel's size already; a late picture of another size is
    // stretched rather than left short.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_picture);
}

void TPlayerPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_surface)
        m_surface->setGeometry(rect());
}

void TPlayerPanel::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

} // namespace vantiq::ui
