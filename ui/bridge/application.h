// The application object of the windowed program, with the top-level error handler: an
// exception that leaves an event handler is shown (app::ShowUnhandledError, titled with the
// application's title, QCoreApplication::applicationName: a display name would be appended
// to every window title) and the program goes on.
#pragma once

#include "app/dialogs.h"

#include <QApplication>
#include <exception>
#include <string>

namespace vantiq::ui {

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // Where errors are shown; null: written to the error stream.
    void SetErrorDialogs(app::IDialogs* dialogs) { m_dialogs = dialogs; }
    app::IDialogs* ErrorDialogs() const { return m_dialogs; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error that reached the top level.
    void ReportError(std::exception_ptr error);

private:
    app::IDialogs* m_dialogs = nullptr;
};

} // namespace vantiq::ui
