// Output folders and names: numbering, never overwriting, the default-folder fallback.
#include "app/output_path.h"
#include "tests/app/app_test_support.h"

#include <filesystem>
#include <fstream>

namespace vantiq::test {
namespace {

using namespace vantiq::app;
namespace fs = std::filesystem;

class OutputPathTest : public AppTest {
protected:
    void Touch(const std::string& path) { std::ofstream(path) << "x"; }
};

TEST_F(OutputPathTest, NamesAreNumberedAndNeverOverwrite) {
    const std::string out = m_dir + "/out/deeper";
    WriteSettings("[settings]\nOutPutDir=" + out + "\n");
    TSettings settings(m_settingsPath);
    TScriptedDialogs dialogs;

    // A missing folder is made with its parents.
    TOutputPath first = MakeOutputPath(settings, dialogs, "/media/clip.mp4", ".avi");
    ASSERT_TRUE(first.Ok) << first.Error;
    EXPECT_EQ(first.Path, out + "/clip_(new).avi");
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_TRUE(dialogs.Messages.empty());

    Touch(out + "/clip_(new).avi");
    Touch(out + "/clip_(new_1).avi");
    EXPECT_EQ(MakeOutputPath(settings, dialogs, "/media/clip.mp4", ".avi").Path,
              out + "/clip_(new_2).avi");
    // Only the last extension goes; a dangling link counts as a taken name.
    fs::create_symlink(m_dir + "/nowhere", out + "/a.b_(new).wmv");
    EXPECT_EQ(MakeOutputPath(settings, dialogs, "/x/a.b.mp4", ".wmv").Path,
              out + "/a.b_(new_1).wmv");
    // Names handed to earlier jobs of the same run are taken too.
    std::set<std::string> reserved = {out + "/clip_(new_2).avi", out + "/clip_(new_3).avi"};
    EXPECT_EQ(MakeOutputPath(settings, dialogs, "/other/clip.mkv", ".avi", &reserved).Path,
              out + "/clip_(new_4).avi");
    // A folder stored with its trailing separator gets no second one.
    settings.SetOutputDir(out + "/");
    EXPECT_EQ(MakeOutputPath(settings, dialogs, "/m/n.mp4", ".mp3").Path, out + "/n_(new).mp3");
}

TEST_F(OutputPathTest, UncreatableFolderFallsBackToTheDefault) {
    Touch(m_dir + "/file");
    const std::string bad = m_dir + "/file/sub";
    WriteSettings("[settings]\nOutPutDir=" + bad + "\n");
    TSettings settings(m_settingsPath);
    TScriptedDialogs dialogs;
    TOutputPath path = MakeOutputPath(settings, dialogs, "/m/clip.mp4", ".mp4");
    const std::string fallback = m_home + "/vavedadarudure";
    ASSERT_TRUE(path.Ok) << path.Error;
    EXPECT_EQ(path.Path, fallback + "/clip_(new).mp4");
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Cannot create output directory:" + bad +
                                            ".It will create default directory " + fallback + "!");
    EXPECT_EQ(dialogs.Messages[0].Title, "Warning");
    EXPECT_EQ(dialogs.Messages[0].Buttons, TMsgButtons::Ok);
    EXPECT_TRUE(fs::is_directory(fallback));
    EXPECT_EQ(settings.OutputDir(), fallback);

    // The snapshot folder follows the same rule under its own key.
    settings.SetSnapOutputDir(bad);
    EXPECT_TRUE(EnsureOutputFolder(settings, dialogs, "SnapOutPutDir").Ok);
    EXPECT_EQ(settings.SnapOutputDir(), fallback);
}

TEST_F(OutputPathTest, NoUsableFolderAtAllIsAClearError) {
    Touch(m_dir + "/file");
    const std::string bad = m_dir + "/file/sub";
    WriteSettings("[settings]\nOutPutDir=" + bad + "\n");
    setenv("HOME", (m_dir + "/file").c_str(), 1); // the default folder cannot be made either
    TSettings settings(m_settingsPath);
    TScriptedDialogs dialogs;
    TOutputPath path = MakeOutputPath(settings, dialogs, "/m/clip.mp4", ".mp4");
    EXPECT_FALSE(path.Ok);
    EXPECT_NE(path.Error.find("Cannot create output directory:" + m_dir + "/file/vavedadarudure"),
              std::string::npos)
        << path.Error;
    EXPECT_EQ(settings.OutputDir(), bad); // nothing stored
    EXPECT_EQ(dialogs.Messages.size(), 1u);
}

TEST_F(OutputPathTest, UnwritableFolderFallsBackToTheDefault) {
    // /proc exists and takes no new files, not even from root.
    WriteSettings("[settings]\nOutPutDir=/proc\n");
    TSettings settings(m_settingsPath);
    TScriptedDialogs dialogs;
    TOutputPath path = MakeOutputPath(settings, dialogs, "/m/clip.mp4", ".mp4");
    ASSERT_TRUE(path.Ok);
    EXPECT_EQ(path.Path, m_home + "/vavedadarudure/clip_(new).mp4");
    EXPECT_EQ(dialogs.Messages.size(), 1u);
}

} // namespace
} // namespace vantiq::test
