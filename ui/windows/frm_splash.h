// The splash window: shown and painted at once while the program starts, closed on a timer
// once the main window is visible.
#pragma once

#include <QSplashScreen>

namespace vantiq::ui {

class TfrmSplash : public QSplashScreen {
    Q_OBJECT
public:
    // productName and version as the about window shows them.
    TfrmSplash(const QString& productName, const QString& version);
    // Shows it and paints it before returning.
    void ShowNow();
    // Closes it msec after window became visible.
    void CloseAfter(QWidget* window, int msec);
};

// The splash picture (also shown in the about window).
QPixmap SplashPicture(const QString& productName, const QString& version);

} // namespace vantiq::ui
