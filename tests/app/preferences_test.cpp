// The preferences window's logic: stored values shown, the folder that cannot be used
// replaced, the rules that keep one size and one format, Default, OK, and the folder rule of
// Browse for the snapshot folder.
#include "app/output_folder.h"
#include "app/preferences.h"
#include "tests/app/app_test_support.h"

#include <filesystem>
#include <fstream>

namespace vantiq::test {
namespace {

using namespace vantiq::app;
namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PreferencesTest : public AppTest {};

TEST_F(PreferencesTest, ShowingTakesTheStoredValuesAndReplacesAnUnusableFolder) {
    const std::string snaps = m_dir + "/snaps";
    fs::create_directories(snaps);
    WriteSettings("[settings]\nSnapOutPutDir=" + snaps +
                  "\nsnapFullSize=0\nsnapSmallSize=1\nsnapBmp=0\nsnapJpg=0\njpgCmp=500\n"
                  "Priority=3\n");
    TSettings settings(m_settingsPath);
    const std::string before = Slurp(m_settingsPath);
    TPreferences p = LoadPreferences(settings);
    EXPECT_EQ(p.SnapFolder, snaps);
    EXPECT_FALSE(p.FullSize);
    EXPECT_TRUE(p.SmallSize);
    EXPECT_TRUE(p.Bmp); // both formats off: BMP stays on
    EXPECT_FALSE(p.Jpg);
    EXPECT_EQ(p.Quality, 100);
    EXPECT_EQ(p.Priority, 3);
    EXPECT_EQ(Slurp(m_settingsPath), before); // a usable folder: nothing written

    // A folder that cannot be written (below a regular file) or a relative one: the home
    // folder's default, written at once.
    std::ofstream(m_dir + "/plainfile") << "x";
    for (const std::string& bad : {m_dir + "/plainfile/sub", std::string("relative/snaps")}) {
        settings.SetSnapOutputDir(bad);
        bool stored = false;
        p = LoadPreferences(settings, &stored);
        EXPECT_EQ(p.SnapFolder, m_home + "/vavedadarudure") << bad;
        EXPECT_TRUE(stored);
        EXPECT_EQ(settings.SnapOutputDir(), m_home + "/vavedadarudure") << bad;
    }
    // Nothing stored: every key's default (all four boxes on, quality 30, "Normal").
    WriteSettings("");
    p = LoadPreferences(settings);
    EXPECT_TRUE(p.FullSize && p.SmallSize && p.Bmp && p.Jpg);
    EXPECT_EQ(p.Quality, 30);
    EXPECT_EQ(p.Priority, 1);
    // A priority outside the four items shows "Normal"; both sizes off: Full Size on.
    WriteSettings("[settings]\npriority=9\nsnapFullSize=0\nsnapSmallSize=0\njpgCmp=-4\n");
    p = LoadPreferences(settings);
    EXPECT_EQ(p.Priority, 1);
    EXPECT_TRUE(p.FullSize);
    EXPECT_FALSE(p.SmallSize);
    EXPECT_EQ(p.Quality, 1);
}

TEST_F(PreferencesTest, CouplingDefaultAndOk) {
    // (the clicked box now, the other box) -> the clicked box after the click
    EXPECT_TRUE(KeepOneChecked(false, false)); // the last one cannot be cleared
    EXPECT_FALSE(KeepOneChecked(false, true));
    EXPECT_TRUE(KeepOneChecked(true, false));
    EXPECT_TRUE(KeepOneChecked(true, true));
    for (int v : {1, 50, 100})
        EXPECT_TRUE(QualityFollows(v)) << v;
    for (int v : {0, -1, 101})
        EXPECT_FALSE(QualityFollows(v)) << v;

    TPreferences d = DefaultPreferences();
    EXPECT_EQ(d.SnapFolder, m_home + "/vavedadarudure");
    EXPECT_TRUE(d.FullSize);
    EXPECT_FALSE(d.SmallSize);
    EXPECT_TRUE(d.Bmp);
    EXPECT_FALSE(d.Jpg);
    EXPECT_EQ(d.Quality, 20);
    EXPECT_EQ(d.Priority, 1);

    TSettings settings(m_settingsPath);
    d.SnapFolder.clear();
    d.Jpg = true;
    d.Priority = 0;
    ASSERT_TRUE(SavePreferences(settings, d));
    EXPECT_EQ(settings.SnapOutputDir(), m_home + "/vavedadarudure");
    EXPECT_TRUE(settings.SnapJpg());
    EXPECT_TRUE(settings.SnapBmp());
    EXPECT_TRUE(settings.SnapFullSize());
    EXPECT_FALSE(settings.SnapSmallSize());
    EXPECT_EQ(settings.JpgCompression(), 20);
    EXPECT_EQ(settings.Priority(), 0);
    // A quality of 0 leaves "jpgCmp" as it is.
    d.Quality = 0;
    ASSERT_TRUE(SavePreferences(settings, d));
    EXPECT_EQ(settings.JpgCompression(), 20);
    // A settings file that cannot be written.
    std::ofstream(m_dir + "/plain") << "x";
    TSettings lost(m_dir + "/plain/settings.ini");
    EXPECT_FALSE(SavePreferences(lost, d));
}

TEST_F(PreferencesTest, BrowseStoresTheSnapshotFolderAsChosenOrSaysWhy) {
    const std::string shown = m_dir + "/snaps";
    fs::create_directories(shown);
    WriteSettings("[settings]\nSnapOutPutDir=" + shown + "\n");
    TSettings settings(m_settingsPath);
    TScriptedDialogs dialogs;
    const std::string before = Slurp(m_settingsPath);
    // Refused: a root-like path, a relative one, a line break.
    for (const std::string& bad :
         {std::string("/"), std::string("/ab"), std::string("snaps/new"), shown + "\nx"}) {
        dialogs.Messages.clear();
        TBrowseResult r = ApplyChosenFolder(settings, dialogs, kKeySnapOutputDir, shown, bad);
        EXPECT_FALSE(r.Changed) << bad;
        ASSERT_EQ(dialogs.Messages.size(), 1u) << bad;
        EXPECT_EQ(dialogs.Messages[0].Text, "The path " + bad + " is not a valid directory.");
        EXPECT_EQ(dialogs.Messages[0].Title, "Warning");
    }
    EXPECT_EQ(Slurp(m_settingsPath), before);
    // Names an INI value could not hold as they are read back as chosen.
    for (const char* name : {"/snap ", "/ snap", "/'q'", "/\"q\""}) {
        const std::string folder = m_dir + name;
        fs::create_directories(folder);
        TBrowseResult r = ApplyChosenFolder(settings, dialogs, kKeySnapOutputDir, shown, folder);
        EXPECT_TRUE(r.Changed);
        EXPECT_TRUE(r.Stored);
        EXPECT_EQ(settings.SnapOutputDir(), folder);
    }
    // Open takes the stored snapshot folder when the shown text is longer than 2 characters.
    std::vector<std::string> opened;
    TDesktopOpener opener = [&](const std::string& target, std::string&) {
        opened.push_back(target);
        return true;
    };
    std::string error;
    EXPECT_TRUE(OpenStoredFolder(settings, kKeySnapOutputDir, "/ab", opener, error));
    EXPECT_TRUE(OpenStoredFolder(settings, kKeySnapOutputDir, "/a", opener, error));
    EXPECT_EQ(opened, std::vector<std::string>{m_dir + "/\"q\""});
}

} // namespace
} // namespace vantiq::test
