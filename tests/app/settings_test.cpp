// The global object, the settings file's keys, defaults and case rules, and the start-up
// steps that are not about windows.
#include "app/dialogs.h"
#include "app/global_object.h"
#include "app/settings.h"
#include "app/startup.h"
#include "engine/av/ffmpeg_exception.h"
#include "tests/app/app_test_support.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vantiq::test {
namespace {

using namespace vantiq::app;

TEST(GlobalObjectTest, SettersIgnoreEmptyValuesAndShortPaths) {
    TGlobalObject g;
    g.SetProductName("Vantiq");
    g.SetProductName("");
    EXPECT_EQ(g.ProductName(), "Vantiq");
    g.SetSettingsFile("/data/settings.ini");
    g.SetSettingsFile("/ab"); // three characters: ignored
    EXPECT_EQ(g.SettingsFile(), "/data/settings.ini");
    g.SetFormatFile("/abc");
    EXPECT_EQ(g.FormatFile(), "/abc");
    g.SetFormatFile("");
    EXPECT_EQ(g.FormatFile(), "/abc");
}

TEST(GlobalObjectTest, InitDefaultsPutsBothFilesIntoTheDataFolder) {
    TGlobalObject g;
    g.InitDefaults();
    const std::string folder = TGlobalObject::GetSpecialFolder(35);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(g.SettingsFile(), folder + "vantiqvideoconverter.ini");
    EXPECT_EQ(g.FormatFile(), folder + "vantiqformat.ini");
    EXPECT_EQ(g.ProductName(), "Vantiq");
    EXPECT_EQ(g.VersionText(), " ver 1.40 ");
    EXPECT_EQ(TGlobalObject::GetSpecialFolder(12345), "");
    // " major.minor" + release + build + " ", no separators after the point.
    const std::string version = TGlobalObject::GetFileVersionText();
    EXPECT_EQ(version.front(), ' ');
    EXPECT_EQ(version.back(), ' ');
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 1);
    EXPECT_EQ(TGlobalObject::RightStr("abcdef", 2), "ef");
    EXPECT_EQ(TGlobalObject::RightStr("ab", 5), "ab");
}

TEST(ErrorHandlerTest, TextGetsAFinalPointAndTheIconFollowsTheKind) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Disk full", "Disk full."}, {"Done.", "Done."}, {"Stop!", "Stop!"}, {"Why?", "Why?."},
        {"Code 7", "Code 7."},       {"", ""},           {"(x)", "(x)"}};
    for (const auto& c : cases)
        EXPECT_EQ(ErrorHandlerText(c.message), c.shown) << c.message;

    TScriptedDialogs dialogs;
    ShowUnhandledError(dialogs, "Vantiq", engine::FFmpegException("Invalid codec"));
    ShowUnhandledError(dialogs, "Vantiq", std::runtime_error("bad"));
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Invalid codec.");
    EXPECT_EQ(dialogs.Messages[0].Title, "Vantiq");
    EXPECT_EQ(dialogs.Messages[0].Icon, TMsgIcon::Warning);
    EXPECT_EQ(dialogs.Messages[1].Icon, TMsgIcon::Error);
}

class SettingsTest : public AppTest {};

TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
    TSettings s(m_settingsPath);
    EXPECT_EQ(s.SkinIndex(), 0);
    EXPECT_EQ(s.FormatCode(), 1);
    // The default name is the default code's entry, so that name and format agree.
    EXPECT_EQ(s.FormatName(), "Microsoft Xbox AVI Video (*.avi)");
    EXPECT_EQ(s.OutputDir(), m_home + "/vavedadarudure");
    EXPECT_EQ(s.SnapOutputDir(), m_home + "/vavedadarudure");
    EXPECT_EQ(s.Volume(), 0);
    EXPECT_FALSE(s.Mute());
    EXPECT_EQ(s.Priority(), 1);
    EXPECT_TRUE(s.SnapFullSize());
    EXPECT_TRUE(s.SnapSmallSize());
    EXPECT_TRUE(s.SnapBmp());
    EXPECT_TRUE(s.SnapJpg());
    EXPECT_EQ(s.JpgCompression(), 30);
    EXPECT_TRUE(s.GroupCollapsed(0));
    EXPECT_TRUE(s.GroupCollapsed(2));
    EXPECT_EQ(s.ZoomMode(1), "lbox");
    EXPECT_FALSE(std::filesystem::exists(m_settingsPath)); // reading creates nothing
    // The key table agrees with the getters: every integer key's default is its text.
    for (const auto& key : SettingsKeys()) {
        const std::string d = DefaultText(key);
        EXPECT_FALSE(d.empty()) << key.Name;
        EXPECT_EQ(s.Ini().ReadString(kSettingsSection, key.Name, d), d);
    }
}

TEST_F(SettingsTest, NamesMatchWithoutRegardToCase) {
    WriteSettings("[SETTINGS]\nPriority=2\nsnapOutPutDir=/x/snap\nformatcode=105\n"
                  "[LstFormat]\n1=0\n[FORMATINFO3]\nParaZoom=pan\n");
    TSettings s(m_settingsPath);
    EXPECT_EQ(s.Priority(), 2);
    EXPECT_EQ(s.SnapOutputDir(), "/x/snap");
    EXPECT_EQ(s.FormatCode(), 105);
    EXPECT_FALSE(s.GroupCollapsed(1));
    EXPECT_EQ(s.ZoomMode(3), "pan"); // "parazoom" and "paraZoom" are the same key
    // A write under another case replaces the value instead of adding a key.
    s.SetPriority(3);
    EXPECT_EQ(s.Ini().ReadSection("settings").size(), 3u);
    EXPECT_EQ(s.Priority(), 3);
}

TEST_F(SettingsTest, VolumeOutsideItsRangeGives64) {
    struct Case {
        const char* stored;
        int expected;
    } cases[] = {{"200", 64}, {"-1", 64}, {"128", 128}, {"0", 0}, {"abc", 0}};
    for (const auto& c : cases) {
        WriteSettings(std::string("[settings]\nvolume=") + c.stored + "\n");
        EXPECT_EQ(TSettings(m_settingsPath).Volume(), c.expected) << c.stored;
    }
}

TEST_F(SettingsTest, JunkFileAndBadNumbersGiveDefaults) {
    static const char kJunk[] = "\x01\x02\xff\xfe[settings\n=\n\0\0binary\n[settings]\n"
                                "FormatCode=abc\nskinIndex=99999999999999\njpgCmp=\n\0";
    const std::string junk(kJunk, sizeof kJunk - 1);
    WriteSettings(junk);
    TSettings s(m_settingsPath);
    EXPECT_EQ(s.FormatCode(), 1);
    EXPECT_EQ(s.SkinIndex(), 0);
    EXPECT_EQ(s.JpgCompression(), 30);
    // Writing keeps working on such a file.
    s.SetFormatCode(2);
    EXPECT_EQ(TSettings(m_settingsPath).FormatCode(), 2);
}

TEST_F(SettingsTest, UnwritableFoldersAreReplacedAtStart) {
    const std::string good = m_dir + "/out";
    std::filesystem::create_directories(good);
    WriteSettings("[settings]\nOutPutDir=" + good + "\nSnapOutPutDir=/proc/no-such/snap\n");
    TSettings s(m_settingsPath);
    EXPECT_EQ(CheckOutputFolders(s), good);
    EXPECT_EQ(s.OutputDir(), good);
    EXPECT_EQ(s.SnapOutputDir(), m_home + "/vavedadarudure");

    // An existing folder that takes no files (/proc, even for root) is replaced too.
    s.SetOutputDir("/proc");
    EXPECT_EQ(CheckOutputFolders(s), m_home + "/vavedadarudure");
    EXPECT_EQ(TSettings(m_settingsPath).OutputDir(), m_home + "/vavedadarudure");
}

std::string Sha256(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The catalogue the version before H.264 in Xbox MP4 installed, as it was shipped.
std::string EarlierCatalogueText() {
    std::ifstream in(std::string(VANTIQ_SOURCE_DIR) + "/tests/app/data/earlier_vantiqformat.ini",
                     std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ShippedCatalogue, ItsDigestIsTheOneTheProgramKnows) {
    // Changing app/data/vantiqformat.ini: move the old digest to the earlier ones
    // (app/startup.cpp) and put the new one in kShippedCatalogueDigest.
    EXPECT_EQ(FileSha256(SourceCatalogue()), kShippedCatalogueDigest);
    EXPECT_FALSE(IsEarlierShippedCatalogue(kShippedCatalogueDigest));
}

TEST_F(SettingsTest, StartInstallsTheCatalogueWhenMissingOrAsAnEarlierVersionShippedIt) {
    TGlobalObject g;
    g.SetFormatFile(m_cataloguePath);
    std::string error;
    EXPECT_FALSE(InstallFormatCatalogue(g, m_dir + "/none.ini", error));
    EXPECT_NE(error.find("none.ini"), std::string::npos);
    ASSERT_TRUE(InstallFormatCatalogue(g, SourceCatalogue(), error)) << error;
    TFormatCatalogue catalogue(m_cataloguePath);
    EXPECT_EQ(catalogue.FileExt(0), "wmv");
    // An existing catalogue (perhaps edited by the user) stays as it is.
    InstallCatalogue("[formatInfo0]\nFileExt=asf\n");
    ASSERT_TRUE(InstallFormatCatalogue(g, SourceCatalogue(), error));
    EXPECT_EQ(catalogue.FileExt(0), "asf");

    // The catalogue an earlier version installed, never edited, is brought up to date; the same
    // catalogue with one byte changed by its user is not.
    const std::string earlier = EarlierCatalogueText();
    ASSERT_TRUE(IsEarlierShippedCatalogue(Sha256(earlier)));
    std::string edited = earlier;
    edited.back() = edited.back() == '\n' ? ' ' : '\n';
    InstallCatalogue(edited);
    ASSERT_TRUE(InstallFormatCatalogue(g, SourceCatalogue(), error));
    EXPECT_EQ(FileSha256(m_cataloguePath), Sha256(edited));
    InstallCatalogue(earlier);
    ASSERT_TRUE(InstallFormatCatalogue(g, SourceCatalogue(), error)) << error;
    EXPECT_EQ(FileSha256(m_cataloguePath), FileSha256(SourceCatalogue()));
    EXPECT_EQ(TFormatCatalogue(m_cataloguePath).ChoiceList(2, "VideoEncoder"),
              (std::vector<std::string>{"H264", "MPEG-4"}));

    // The whole start: paths from the data folder, catalogue installed, library error kept.
    TGlobalObject started;
    TStartResult result = StartApplication(started, engine::kEngineLibraries, SourceCatalogue());
    EXPECT_TRUE(result.CatalogueReady) << result.CatalogueError;
    EXPECT_TRUE(std::filesystem::exists(started.FormatFile()));
    EXPECT_TRUE(result.LibrariesLoaded) << result.LibraryError;
}

} // namespace
} // namespace vantiq::test
