/*
 * Implements the test doubles and the fixture. The dialogs answer from queues the test fills and
 * record what they were asked, and the opener returns probe results only for paths listed in
 * Known. The fixture points HOME into a fresh temporary folder for each test and sets it back
 * afterwards.
 */
#include "tests/app/app_test_support.h"

#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vantiq::test {

app::TMsgResult TScriptedDialogs::MessageBox(const std::string& text, const std::string& title,
                                             app::TMsgButtons buttons, app::TMsgIcon icon) {
    Messages.push_back({text, title, buttons, icon});
    // An Ok-only message needs no answer and uses none from the queue; other buttons take the next
    // scripted answer, or No once the script is used up.
    if (buttons == app::TMsgButtons::Ok)
        return app::TMsgResult::Ok;
    if (Answers.empty())
        return app::TMsgResult::No;
    auto answer = Answers.front();
    Answers.pop_front();
    return answer;
}

bool TScriptedDialogs::OpenFiles(const app::TOpenFilesRequest& request,
                                 std::vector<std::string>& files) {
    // The call is counted even when cancelled; the request is ignored, and each call returns the
    // same FilesToOpen list.
    ++OpenCalls;
    if (CancelOpen)
        return false;
    files = FilesToOpen;
    return true;
}

bool TScriptedDialogs::ChooseFolder(const std::string&, const std::string& initial,
                                    std::string& folder) {
    // The starting folder is recorded before the answer, so cancelled choices are logged too.
    ChooseInitial.push_back(initial);
    if (FoldersToChoose.empty())
        return false;
    folder = FoldersToChoose.front();
    FoldersToChoose.pop_front();
    return true;
}

bool TScriptedOpener::LoadLibraries(std::string& error) {
    // The error text is set only on failure; on success the caller's string is left as it was.
    if (!LibrariesLoad)
        error = "LibAVCodec not loaded.";
    return LibrariesLoad;
}

bool TScriptedOpener::OpenFile(const std::string& path, app::TProbeResult& result,
                               std::string& error) {
    // Paths must match exactly as strings, so a path spelled another way to the same file is
    // refused.
    auto it = Known.find(path);
    if (it == Known.end()) {
        error = "cannot open " + path;
        return false;
    }
    result = it->second;
    return true;
}

std::string SourceCatalogue() {
    // Built from the VANTIQ_SOURCE_DIR macro, so the catalogue is read from the source tree and
    // not from an installed copy.
    return std::string(VANTIQ_SOURCE_DIR) + "/app/data/vantiqformat.ini";
}

void AppTest::SetUp() {
    m_dir = MakeTempDir("app");
    m_home = m_dir + "/home";
    std::filesystem::create_directories(m_home);
    const char* home = std::getenv("HOME");
    // An unset HOME is saved as empty, and TearDown then sets HOME to an empty string instead of
    // removing it.
    m_oldHome = home ? home : "";
    setenv("HOME", m_home.c_str(), 1);
    // The settings and catalogue paths are only named here; WriteSettings and InstallCatalogue
    // create the files.
    m_settingsPath = m_dir + "/vantiqvideoconverter.ini";
    m_cataloguePath = m_dir + "/vantiqformat.ini";
}

void AppTest::TearDown() {
    setenv("HOME", m_oldHome.c_str(), 1);
}

void AppTest::WriteSettings(const std::string& text) {
    std::ofstream(m_settingsPath, std::ios::binary) << text;
}

void AppTest::InstallCatalogue(const std::string& text) {
    // An empty text selects the shipped catalogue, so this call cannot install an empty catalogue
    // file.
    if (text.empty())
        std::filesystem::copy_file(SourceCatalogue(), m_cataloguePath,
                                   std::filesystem::copy_options::overwrite_existing);
    else
        std::ofstream(m_cataloguePath, std::ios::binary) << text;
}

} // namespace vantiq::test
