/*
 * Builds small widgets the windows share: a tool button whose hint serves as both tooltip and
 * accessible name, a push button whose accessible name drops the "&" mnemonic marks, and a camera
 * icon painted on a transparent 32-pixel square.
 */
#include "ui/windows/window_parts.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace vantiq::ui {

QToolButton* PictureButton(QWidget* parent, const char* name, const QString& hint,
                           const QIcon& icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromUtf8(name));
    QString plain;
    // Each "&" is skipped and the next character kept, so "&Save" gives "Save", "&&" gives "&",
    // and a trailing "&" stays.
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    b->setAccessibleName(plain);
    // Keeps the button from becoming the dialog's default when it takes focus, so Enter does not
    // press it.
    b->setAutoDefault(false);
    return b;
}

QIcon CameraIcon(const QColor& colour) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
    p.drawRect(QRectF(11, 6, 10, 4));
    // A white disc of radius 6.5 under a coloured one of radius 4 leaves a 2.5-pixel white ring as
    // the lens.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 18), 6.5, 6.5);
    p.setBrush(colour);
    p.drawEllipse(QPointF(16, 18), 4, 4);
    return QIcon(pixmap);
}

} // namespace vantiq::ui
