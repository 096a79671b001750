// Small pieces the preview and editor windows share: named buttons and the camera picture
// (opening a file in a window's player: ui/bridge/player_events.h).
#pragma once

#include <QIcon>
#include <QString>

class QPushButton;
class QToolButton;
class QWidget;

namespace vantiq::ui {

// A picture button with its hint, which is also its accessible name.
QToolButton* PictureButton(QWidget* parent, const char* name, const QString& hint,
                           const QIcon& icon);
// A push button; its accessible name is the caption without the "&" marks.
QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption);
// A camera, for the snapshot buttons.
QIcon CameraIcon(const QColor& colour);

} // namespace vantiq::ui
