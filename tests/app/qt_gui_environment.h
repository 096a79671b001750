// One QGuiApplication for a whole test program, without a display (Qt's offscreen platform
// unless another one was asked for): what text and its extents need of Qt's font system.
// Register it once: ::testing::AddGlobalTestEnvironment(new QtGuiEnvironment("name")).
#pragma once

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vantiq::test {

class QtGuiEnvironment : public ::testing::Environment {
public:
    // programName: the application's argv[0].
    explicit QtGuiEnvironment(std::string programName) : m_name(std::move(programName)) {}

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_argv[0] = m_name.data();
        m_app = std::make_unique<QGuiApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::string m_name;
    // QGuiApplication keeps references to these for its whole life.
    int m_argc = 1;
    char* m_argv[2] = {nullptr, nullptr};
    std::unique_ptr<QGuiApplication> m_app;
};

} // namespace vantiq::test
