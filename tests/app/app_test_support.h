// Helpers of the application core's tests: scripted dialogs, a scripted file opener and a
// test fixture with its own data and home folders.
#pragma once

#include "app/dialogs.h"
#include "app/file_opener.h"
#include "app/format_catalogue.h"
#include "app/settings.h"

#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace vantiq::test {

// Answers from a script; records every message.
class TScriptedDialogs : public app::IDialogs {
public:
    struct TMessage {
        std::string Text;
        std::string Title;
        app::TMsgButtons Buttons;
        app::TMsgIcon Icon;
    };

    std::deque<app::TMsgResult> Answers; // for Yes/No questions; empty: No
    std::vector<std::string> FilesToOpen;
    bool CancelOpen = false;
    std::vector<TMessage> Messages;
    int OpenCalls = 0;
    // Answers of the folder chooser in turn; none left: cancelled.
    std::deque<std::string> FoldersToChoose;
    std::vector<std::string> ChooseInitial; // the folder each choice started at

    app::TMsgResult MessageBox(const std::string& text, const std::string& title,
                               app::TMsgButtons buttons, app::TMsgIcon icon) override;
    bool OpenFiles(const app::TOpenFilesRequest& request, std::vector<std::string>& files) override;
    bool ChooseFolder(const std::string& title, const std::string& initial,
                      std::string& folder) override;
};

// An opener that knows a few paths and refuses the rest.
class TScriptedOpener : public app::IFileOpener {
public:
    std::map<std::string, app::TProbeResult> Known;
    bool LibrariesLoad = true;
    int ClearCalls = 0;

    bool LoadLibraries(std::string& error) override;
    void ClearTasks() override { ++ClearCalls; }
    bool OpenFile(const std::string& path, app::TProbeResult& result, std::string& error) override;
};

// The catalogue shipped in the source tree.
std::string SourceCatalogue();

// Each test gets fresh settings and catalogue files in a folder of its own, and HOME points
// into it so that the default output folder never lands in the real home folder.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes text as the settings file.
    void WriteSettings(const std::string& text);
    // Copies the shipped catalogue (or writes the given text) as the catalogue file.
    void InstallCatalogue(const std::string& text = {});

    std::string m_dir;
    std::string m_home;
    std::string m_oldHome;
    std::string m_settingsPath;
    std::string m_cataloguePath;
};

} // namespace vantiq::test
