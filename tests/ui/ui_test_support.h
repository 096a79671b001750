// Helpers of the windows' tests: running the event loop for a while or until something holds,
// reading a file whole, counting the pixels of another colour, and a fixture with folders of
// its own and the context the windows work with.
#pragma once

#include "app/file_list.h"
#include "app/format_catalogue.h"
#include "app/global_object.h"
#include "app/settings.h"
#include "convert/convert_engine.h"
#include "tests/app/app_test_support.h"
#include "ui/bridge/qt_dispatcher.h"
#include "ui/bridge/ui_context.h"
#include "ui/windows/frm_main.h"

#include <QColor>
#include <QImage>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantiq::test {

// Runs the event loop until done() holds or the timeout has passed; done()'s last answer.
bool SpinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Runs the event loop for the time.
void Spin(std::chrono::milliseconds time);
// The file's bytes (empty when it cannot be read).
std::string Slurp(const std::string& path);
// Pixels of an image (every third one each way) that differ from the colour by more than a
// little.
int PixelsOtherThan(const QImage& image, const QColor& colour);

// Each test gets a folder of its own with home, out and data folders below it; HOME and
// VANTIQ_DATA_DIR point into it until TearDown puts them back. The fixture holds what the
// windows work with and the main window a test shows.
class UiTest : public ::testing::Test {
protected:
    // The folders (the temporary one named after tag) and the environment.
    void MakeFolders(const std::string& tag);
    // The shipped catalogue, or the text, as the catalogue file.
    void InstallCatalogue(const std::string& text = {});
    void WriteSettings(const std::string& text);
    std::string SettingsText();
    // Reads the settings and catalogue files and makes the context; the desktop's handler
    // answers yes and records what it was asked to open in m_opened.
    void MakeContext();
    // Ends the main window's session, and puts HOME and VANTIQ_DATA_DIR back.
    void TearDown() override;
    // The main window with editors that do not block, shown; the paths are added and waited
    // for.
    ui::TfrmMain& Show(const std::vector<std::string>& paths = {});
    // Converts the checked rows with the shown format as Start does, waiting up to the limit;
    // every file must finish. The outputs.
    std::vector<std::string> Convert(std::chrono::milliseconds limit);

    std::string m_dir, m_home, m_out, m_oldHome, m_oldData;
    ui::TQtDispatcher m_dispatcher;
    app::TGlobalObject m_global;
    std::unique_ptr<app::TSettings> m_settings;
    std::unique_ptr<app::TFormatCatalogue> m_catalogue;
    engine::TConvertEngine m_engine;
    app::TFileListModel m_files;
    TScriptedDialogs m_dialogs;
    std::vector<std::string> m_opened;
    std::unique_ptr<ui::TUiContext> m_context;
    std::unique_ptr<ui::TfrmMain> m_window;
};

} // namespace vantiq::test
