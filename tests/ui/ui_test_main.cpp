// One application object for every test of the windows (the program's own, with its
// top-level error handler), on Qt's offscreen platform unless another platform was asked for.
#include "ui/bridge/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vantiq::ui::TApplication app(argc, argv);
    app.setApplicationName("Vantiq");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
