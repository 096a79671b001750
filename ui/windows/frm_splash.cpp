/*
 * Builds the start-up splash picture and shows it at once, then closes it on a timer.
 * SplashPicture paints a fixed picture that TfrmSplash hands to QSplashScreen. ShowNow forces that
 * picture onto the screen before returning, and CloseAfter schedules the close against a given
 * window.
 */
#include "ui/windows/frm_splash.h"

#include "ui/widgets/logo.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace vantiq::ui {

// Draws a fixed 440 by 250 picture: a top-to-bottom blue gradient, film frames, the logo, the
// product name and two smaller text lines.
QPixmap SplashPicture(const QString& productName, const QString& version) {
    const QSize size(440, 250);
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(48, 84, 150));
    g.setColorAt(1, QColor(22, 40, 78));
    p.fillRect(pixmap.rect(), g);
    // A few film frames running along the bottom.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    // A frame starts every 46 px from x = -10, which gives ten frames (the last at x = 404), with
    // the first one cut by the left edge.
    for (int x = -10; x < size.width(); x += 46)
        p.drawRoundedRect(QRectF(x, size.height() - 52, 38, 26), 3, 3);
    const QColor accent(92, 150, 230);
    PaintLogo(p, QRectF(34, 52, 92, 92), accent);
    QFont title = QApplication::font();
    title.setPointSizeF(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(146, 52, 280, 56), Qt::AlignLeft | Qt::AlignVCenter, productName);
    QFont small = QApplication::font();
    small.setPointSizeF(11);
    p.setFont(small);
    p.setPen(QColor(210, 225, 250));
    p.drawText(QRectF(148, 108, 280, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Batch video converter"));
    p.drawText(QRectF(148, 128, 280, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version ") + version.trimmed());
    p.end();
    return pixmap;
}

TfrmSplash::TfrmSplash(const QString& productName, const QString& version)
    : QSplashScreen(SplashPicture(productName, version)) {
    setAccessibleName(productName);
}

void TfrmSplash::ShowNow() {
    show();
    raise();
    repaint();
    // Handles the pending paint events but no user input, so the picture is visible before
    // start-up work holds up the event loop.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmSplash::CloseAfter(QWidget* window, int msec) {
    QPointer<QWidget> target(window);
    // The QPointer becomes null if the window is deleted first. In that case the splash simply
    // closes instead of waiting on a missing window in finish.
    QTimer::singleShot(msec, this, [this, target] {
        if (target)
            finish(target);
        else
            close();
    });
}

} // namespace vantiq::ui
