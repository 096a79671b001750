/*
 * Keeps the program running when an event handler throws: notify wraps Qt's event dispatch,
 * catches any exception and hands it to ReportError. ReportError rethrows the stored exception to
 * learn its type, then shows it through the dialogs when they are set. Without dialogs, or when
 * showing the error throws, it writes the error to stderr.
 */
#include "ui/bridge/application.h"

#include <cstdio>
#include <stdexcept>

namespace vantiq::ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportError(std::current_exception());
    }
    // Reached only after an error was reported, so the event counts as not handled.
    return false;
}

void TApplication::ReportError(std::exception_ptr error) {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            // With no dialogs the rethrow falls through to the outer handlers, which print to
            // stderr.
            if (!m_dialogs)
                throw;
            app::ShowUnhandledError(*m_dialogs, applicationName().toStdString(), e);
        } catch (...) {
            if (!m_dialogs)
                throw;
            app::ShowUnhandledError(*m_dialogs, applicationName().toStdString(),
                                    std::runtime_error("Unknown error"));
        }
    } catch (const std::exception& e) {
        // Also reached when ShowUnhandledError itself throws.
        std::fprintf(stderr, "vantiq: %s\n", e.what());
    } catch (...) {
        std::fputs("vantiq: unknown error\n", stderr);
    }
}

} // namespace vantiq::ui
