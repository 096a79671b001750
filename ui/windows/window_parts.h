// Small pieces the preview and editor windows share: named buttons and the message for a file
// a player could not open.
#pragma once

#include <QIcon>
#include <QString>
#include <string>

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

// "Cannot play " + path + ": " + reason (a reason without one says so).
std::string CannotPlayText(const std::string& path, const std::string& reason);

} // namespace vantiq::ui
