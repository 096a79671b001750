/*
 * Helpers for the window tests: running the event loop against a deadline, reading whole files,
 * comparing sampled pixels with a colour, and the UiTest fixture. A test calls MakeFolders first,
 * which sets m_dir and points HOME and VANTIQ_DATA_DIR at the new folders. It then writes the
 * catalogue and settings files and calls MakeContext, which reads them, before Show or Convert.
 * TearDown restores the environment only when m_dir is set.
 */
#include "tests/ui/ui_test_support.h"

#include "app/batch_run.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vantiq::test {

namespace fs = std::filesystem;

// Each pass handles pending events for at most 5 ms, so the deadline is checked often.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // done() is asked once more after the loop, so a condition that became true during the last
    // pass still counts.
    return done();
}

void Spin(std::chrono::milliseconds time) {
    SpinUntil([] { return false; }, time);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every third pixel each way is sampled: a 640x360 image gives 214x120 = 25,680 samples. A sample
// counts when its summed RGB differences exceed 30; for example, (20,20,20) against black sums to
// 60.
int PixelsOtherThan(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) >
                30)
                ++n;
        }
    return n;
}

void UiTest::MakeFolders(const std::string& tag) {
    m_dir = MakeTempDir(tag);
    m_home = m_dir + "/home";
    m_out = m_dir + "/out";
    fs::create_directories(m_home);
    fs::create_directories(m_out);
    fs::create_directories(m_dir + "/data");
    // An unset variable is saved as empty, so TearDown sets it to an empty value rather than
    // unsetting it.
    m_oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    m_oldData = std::getenv("VANTIQ_DATA_DIR") ? std::getenv("VANTIQ_DATA_DIR") : "";
    setenv("HOME", m_home.c_str(), 1);
    setenv("VANTIQ_DATA_DIR", (m_dir + "/data").c_str(), 1);
}

void UiTest::InstallCatalogue(const std::string& text) {
    // An empty text means the shipped catalogue, so this cannot install an empty catalogue file.
    if (text.empty())
        fs::copy_file(SourceCatalogue(), m_dir + "/data/vantiqformat.ini");
    else
        std::ofstream(m_dir + "/data/vantiqformat.ini", std::ios::binary) << text;
}

void UiTest::WriteSettings(const std::string& text) {
    std::ofstream(m_dir + "/data/vantiqvideoconverter.ini", std::ios::binary) << text;
}

std::string UiTest::SettingsText() {
    return Slurp(m_dir + "/data/vantiqvideoconverter.ini");
}

void UiTest::MakeContext() {
    // InitDefaults comes first because the settings and catalogue paths are taken from m_global.
    m_global.InitDefaults();
    m_settings = std::make_unique<app::TSettings>(m_global.SettingsFile());
    m_catalogue = std::make_unique<app::TFormatCatalogue>(m_global.FormatFile());
    m_context = std::make_unique<ui::TUiContext>(ui::TUiContext{
        m_global, *m_settings, *m_catalogue, m_engine, m_files, m_dialogs, m_dispatcher});
    // Nothing is launched: each target is recorded and reported as opened.
    m_context->OpenWithDesktop = [this](const std::string& target, std::string&) {
        m_opened.push_back(target);
        return true;
    };
}

void UiTest::TearDown() {
    // The window is ended and destroyed before the environment is restored.
    if (m_window) {
        m_window->EndSession();
        m_window.reset();
    }
    // A test skipped before its folders were made changed nothing.
    if (m_dir.empty())
        return;
    setenv("HOME", m_oldHome.c_str(), 1);
    setenv("VANTIQ_DATA_DIR", m_oldData.c_str(), 1);
}

ui::TfrmMain& UiTest::Show(const std::vector<std::string>& paths) {
    m_window = std::make_unique<ui::TfrmMain>(*m_context);
    m_window->SetEditorsModeless(true);
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    if (!paths.empty()) {
        QStringList list;
        for (const auto& p : paths)
            list << QString::fromStdString(p);
        m_window->AddPaths(list);
        // Adding may finish later, so the loop waits for one row per path and for adding to stop;
        // a path that never appears fails after the default 20 s.
        EXPECT_TRUE(SpinUntil([&] {
            return m_files.Count() == static_cast<int>(paths.size()) && !m_window->IsAdding();
        }));
    }
    return *m_window;
}

std::vector<std::string> UiTest::Convert(std::chrono::milliseconds limit) {
    app::TBatchContext context{m_engine, m_files, *m_settings, *m_catalogue, m_dialogs};
    app::TBatchRun run(context);
    EXPECT_TRUE(run.Prepare());
    run.Run();
    EXPECT_TRUE(SpinUntil([&] { return !run.Running(); }, limit));
    std::vector<std::string> outputs;
    // Every result's output is collected, even an unfinished one, whose message is attached to the
    // failure.
    for (const auto& r : run.Results()) {
        EXPECT_TRUE(r.Finished) << r.Message;
        outputs.push_back(r.Output);
    }
    return outputs;
}

} // namespace vantiq::test
