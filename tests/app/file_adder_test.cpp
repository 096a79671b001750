// Adding files off the GUI thread, dropped folders, the failure message, and the output
// folder controls' rules.
#include "app/dropped_files.h"
#include "app/file_adder.h"
#include "app/list_commands.h"
#include "app/output_folder.h"
#include "app/output_path.h"
#include "app/startup.h"
#include "app/text_values.h"
#include "engine/av/main_thread.h"
#include "platform/system.h"
#include "platform/text.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace vantiq::test {
namespace {

using namespace vantiq::app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// An opener for the worker thread: knows every path that does not contain "bad", takes a
// little while for each, and counts what it opened.
struct TOpenLog {
    // Guards both fields, because OpenFile writes them on the adder's worker thread while the test
    // reads them on its own thread once the run has finished.
    std::mutex Lock;
    // Every path handed to OpenFile, in call order, including the ones that fail; its size shows
    // that each file reached the opener once.
    std::vector<std::string> Opened; // guarded by Lock
    // Id of the thread that made the latest OpenFile call; the first test compares it with its own
    // thread to show that opening happened elsewhere.
    std::thread::id Thread;          // guarded by Lock
};

// Worker-side opener that TFileAdder gets from the factory in MakeAdder; all instances write into
// the fixture's shared TOpenLog.
class TSlowOpener : public IFileOpener {
public:
    explicit TSlowOpener(TOpenLog& log) : m_log(log) {}
    // Always reports success and leaves the error text untouched.
    bool LoadLibraries(std::string&) override { return true; }
    void ClearTasks() override {}
    bool OpenFile(const std::string& path, TProbeResult& result, std::string& error) override {
        // A 2 ms pause per file, so 400 files need at least 800 ms; this leaves the cancel test
        // time to stop the run partway.
        std::this_thread::sleep_for(2ms);
        {
            // The path is logged before the "bad" check, so failing files are counted in Opened as
            // well.
            std::lock_guard guard(m_log.Lock);
            m_log.Opened.push_back(path);
            m_log.Thread = std::this_thread::get_id();
        }
        // Any path containing "bad" fails, with an error prefixed by the path; AddFailureText is
        // expected to show exactly this text.
        if (path.find("bad") != std::string::npos) {
            error = path + ": Invalid data found when processing input";
            return false;
        }
        // 5,000,000 µs is 5 seconds, which the Length column shows as "5".
        result.DurationUs = 5000000;
        return true;
    }

private:
    TOpenLog& m_log;
};

// Fixture that writes an output folder under the test directory, installs the format catalogue and
// routes main-thread dispatch through a headless dispatcher.
class FileAdderTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        WriteSettings("[settings]\nOutPutDir=" + m_dir + "/out\n");
        InstallCatalogue();
        // Results the worker posts to the main thread go through m_dispatcher, which the tests
        // drive with WaitFor; TearDown clears it so the global no longer points at this fixture's
        // dispatcher.
        engine::SetMainThreadDispatcher(&m_dispatcher);
    }
    void TearDown() override {
        engine::SetMainThreadDispatcher(nullptr);
        AppTest::TearDown();
    }
    // The factory lambda captures this, so the fixture and m_log must outlive the adder and its
    // worker.
    std::unique_ptr<TFileAdder> MakeAdder(TFileListModel& list) {
        return std::make_unique<TFileAdder>(
            list, [this] { return std::make_unique<TSlowOpener>(m_log); });
    }
    engine::HeadlessDispatcher m_dispatcher;
    TScriptedDialogs m_dialogs;
    TScriptedOpener m_opener; // the GUI thread's: libraries only
    TOpenLog m_log;
};

TEST_F(FileAdderTest, RowsComeInTheGivenOrderOnTheGuiThreadAndEachFileIsOpenedOnce) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    TFileListModel list;
    // 105 is the format index currently shown; the destination column is built from it rather than
    // from the stored format.
    TAddContext context{settings, catalogue, m_dialogs, m_opener, 105};
    // One row is there already; paths repeat; one is a folder; one cannot be opened.
    m_opener.Known["/m/old.mp4"] = TProbeResult();
    // Added through the scripted GUI-thread opener before the adder runs, so the worker must treat
    // the later "/m/old.mp4" as already listed.
    ASSERT_EQ(list.AddFiles({"/m/old.mp4"}, context).Added, 1);
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i)
        paths.push_back("/m/f" + std::to_string(100 + i) + ".mp4");
    // Each insertion index counts the entries inserted before it; the result is 34 entries, which
    // are the 30 new files plus four that must not become rows.
    paths.insert(paths.begin() + 5, "/m/old.mp4");
    paths.insert(paths.begin() + 7, "/m/f100.mp4");
    paths.insert(paths.begin() + 9, m_dir);
    paths.insert(paths.begin() + 11, "/m/bad one.mp4");

    auto adder = MakeAdder(list);
    int progress = 0, finished = 0;
    adder->SetOnProgress([&] { ++progress; });
    adder->SetOnFinished([&] { ++finished; });
    ASSERT_TRUE(adder->Start(paths, context, false));
    EXPECT_TRUE(adder->Running());
    // A second Start while a run is active returns false and leaves that run going.
    EXPECT_FALSE(adder->Start(paths, context, false)); // one Add at a time
    // Waits up to 60 seconds for the finish callback, which runs on this thread through the
    // dispatcher.
    ASSERT_TRUE(m_dispatcher.WaitFor([&] { return finished == 1; }, 60s));

    // Every entry is handled once and raises one progress call, including the repeat, the
    // duplicate, the folder and the unopenable file: 30 + 4 = 34.
    EXPECT_EQ(adder->Total(), 34);
    EXPECT_EQ(adder->Handled(), 34);
    EXPECT_EQ(progress, 34);
    // 31 rows: the earlier row followed by the 30 new files, in the order given.
    ASSERT_EQ(list.Count(), 31);
    EXPECT_EQ(list.Caption(0), "/m/old.mp4");
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(list.Caption(i + 1), "/m/f" + std::to_string(100 + i) + ".mp4");
    // The format shown (105, WMV), not the stored one.
    EXPECT_EQ(list.CellText(1, colDestination), "f100_(new).wmv");
    EXPECT_EQ(list.CellText(1, colLength), "5");
    {
        std::lock_guard guard(m_log.Lock);
        EXPECT_EQ(m_log.Opened.size(), 31u); // 30 new files and the bad one; no repeat
        EXPECT_NE(m_log.Thread, std::this_thread::get_id());
    }
    // Only the file that failed in OpenFile is reported as unopened; the other three skips are not
    // opening failures.
    ASSERT_EQ(adder->Unopened().size(), 1u);
    EXPECT_EQ(adder->Unopened()[0].Path, "/m/bad one.mp4");
    EXPECT_EQ(AddFailureText(adder->Unopened()),
              "These files could not be opened:\n/m/bad one.mp4: Invalid data found when "
              "processing input");
    EXPECT_EQ(adder->Report().Added, 30);
    EXPECT_EQ(adder->Report().Skipped.size(), 4u); // in the list, repeated, a folder, bad
}

// Cancel mid-run keeps the rows already added, stops further rows, and leaves the adder ready for
// another Start.
TEST_F(FileAdderTest, CancelKeepsTheRowsAddedAndDropsTheRest) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    TFileListModel list;
    TAddContext context{settings, catalogue, m_dialogs, m_opener};
    std::vector<std::string> paths;
    for (int i = 0; i < 400; ++i)
        paths.push_back("/m/g" + std::to_string(1000 + i) + ".mp4");
    auto adder = MakeAdder(list);
    int finished = 0;
    adder->SetOnFinished([&] { ++finished; });
    ASSERT_TRUE(adder->Start(paths, context, false));
    // Waits for at least 3 rows so that Cancel lands mid-run.
    ASSERT_TRUE(m_dispatcher.WaitFor([&] { return list.Count() >= 3; }, 60s));
    // Cancel is synchronous: by the time it returns, the finish callback has fired once and
    // Running is false.
    adder->Cancel();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(adder->Running());
    const int kept = list.Count();
    // Results still on their way change nothing; the next Add starts after the old worker.
    m_dispatcher.WaitFor([] { return false; }, 50ms);
    EXPECT_EQ(list.Count(), kept);
    EXPECT_LT(kept, 400);
    // The rows that were kept are a prefix of paths, in order.
    for (int i = 0; i < kept; ++i)
        EXPECT_EQ(list.Caption(i), paths[static_cast<size_t>(i)]);
    // paths[0] is already a row, so only "/m/late.mp4" is added, at the end.
    ASSERT_TRUE(adder->Start({"/m/late.mp4", paths[0]}, context, false));
    ASSERT_TRUE(m_dispatcher.WaitFor([&] { return finished == 2; }, 60s));
    EXPECT_EQ(list.Count(), kept + 1);
    EXPECT_EQ(list.Caption(kept), "/m/late.mp4");
    // Destroyed while a worker runs: it is stopped and waited for, nothing arrives after.
    ASSERT_TRUE(adder->Start(paths, context, false));
    // Destroying the adder during a run stops the worker and waits for it; the 50 ms pump
    // afterwards shows that no rows arrive.
    adder.reset();
    m_dispatcher.WaitFor([] { return false; }, 50ms);
    EXPECT_EQ(list.Count(), kept + 1);
}

// When the GUI-thread opener cannot load its libraries, Start returns false, records the failure
// and its text in Report, and starts no worker.
TEST_F(FileAdderTest, LibrariesThatFailStartNothing) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    TFileListModel list;
    m_opener.LibrariesLoad = false;
    TAddContext context{settings, catalogue, m_dialogs, m_opener};
    auto adder = MakeAdder(list);
    EXPECT_FALSE(adder->Start({"/m/a.mp4"}, context, false));
    EXPECT_TRUE(adder->Report().LibrariesFailed);
    EXPECT_EQ(adder->Report().LibraryError, "LibAVCodec not loaded.");
    EXPECT_FALSE(adder->Running());
}

TEST_F(FileAdderTest, DroppedFoldersGiveTheirMediaInNameOrder) {
    const std::string root = m_dir + "/drop";
    // A hidden folder, an empty folder and a nested folder; only the nested one contributes files.
    for (const char* d : {"/b sub", "/A sub/deeper", "/.hidden", "/empty"})
        fs::create_directories(root + d);
    for (const char* f : {"/z.MP4", "/a.avi", "/B.mkv", "/notes.txt", "/noext", "/b sub/c.wav",
                          "/A sub/deeper/d.Mp3", "/A sub/x.flv", "/.hidden/h.mp4", "/.dot.mp4"})
        std::ofstream(root + f) << "x";
    fs::create_directory_symlink(root, root + "/b sub/loop"); // walked once
    const std::string single = m_dir + "/single.txt";
    std::ofstream(single) << "x";

    // Of the ten files written, six count: the text file, the file with no extension, the file
    // under .hidden and the dotted file are dropped, while the dropped .txt file itself is kept.
    std::vector<std::string> files = ExpandDroppedPaths({single, root});
    const std::vector<std::string> expected = {
        single, // a dropped file is taken as it is
        // letter case ignored: "a sub" before "a.avi" (a blank sorts before ".")
        root + "/A sub/deeper/d.Mp3",
        root + "/A sub/x.flv",
        root + "/a.avi",
        root + "/b sub/c.wav",
        root + "/B.mkv",
        root + "/z.MP4",
    };
    EXPECT_EQ(files, expected);

    // Through the adder: the folder's files become rows in that order.
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    TFileListModel list;
    TAddContext context{settings, catalogue, m_dialogs, m_opener};
    auto adder = MakeAdder(list);
    int finished = 0;
    adder->SetOnFinished([&] { ++finished; });
    // The true flag expands the folder, and its six media files become rows in the same order as
    // ExpandDroppedPaths returned them.
    ASSERT_TRUE(adder->Start({root}, context, true));
    ASSERT_TRUE(m_dispatcher.WaitFor([&] { return finished == 1; }, 60s));
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Caption(0), root + "/A sub/deeper/d.Mp3");
    EXPECT_EQ(list.Caption(5), root + "/z.MP4");

    // Extensions are matched without regard to case; a name without a dot, a trailing dot, or a
    // dot only in a directory part does not count.
    for (const auto& [name, supported] :
         std::vector<std::pair<std::string, bool>>{{"x.AVI", true},
                                                   {"x.avi", true},
                                                   {"x.MpEg", true},
                                                   {"/p/q.flac", true},
                                                   {"x.srt", false},
                                                   {"avi", false},
                                                   {"x.", false},
                                                   {"/p.avi/x", false}})
        EXPECT_EQ(IsSupportedMediaName(name), supported) << name;
}

// An empty list gives an empty string; with a limit of 3, five files give three named lines and
// "... and 2 more."; an empty reason is shown as "cannot be opened".
TEST(AddFailureTextTest, NamesEachFileOnceWithItsReasonAndCountsTheRest) {
    EXPECT_EQ(AddFailureText({}), "");
    std::vector<TSkippedFile> many;
    for (int i = 0; i < 5; ++i)
        many.push_back({"/m/" + std::to_string(i), i == 0 ? "" : "why " + std::to_string(i)});
    EXPECT_EQ(AddFailureText(many, 3), "These files could not be opened:\n/m/0: cannot be "
                                       "opened\n/m/1: why 1\n/m/2: why 2\n... and 2 more.");
}

// Fixture whose existing m_folder is stored as OutPutDir, so the field and the stored value start
// out equal.
class OutputFolderTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        m_folder = m_dir + "/shown";
        fs::create_directories(m_folder);
        WriteSettings("[settings]\nOutPutDir=" + m_folder + "\n");
    }
    // Returns the settings file byte for byte, so a test can show that a refused choice wrote
    // nothing.
    std::string ReadFile() {
        std::ifstream in(m_settingsPath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string m_folder;
    TScriptedDialogs m_dialogs;
};

// Choosing nothing or the folder already shown changes nothing and shows no message; short paths
// and a path with a line break are refused with a single Warning message.
TEST_F(OutputFolderTest, BrowseRefusesShortPathsAndKeepsTheFolderShown) {
    TSettings settings(m_settingsPath);
    const std::string before = ReadFile();
    struct TCase {
        std::string Chosen;
        std::string Message; // empty: none
    };
    for (const TCase& c : std::vector<TCase>{
             {"", ""},
             {m_folder, ""},
             {"/", "The path / is not a valid directory."},
             {"/ab", "The path /ab is not a valid directory."},
             {"/é", "The path /é is not a valid directory."}, // three bytes, two characters
             {m_dir + "/line\nbreak",
              "The path " + m_dir + "/line\nbreak is not a valid directory."},
         }) {
        m_dialogs.Messages.clear();
        TBrowseResult r = ApplyChosenFolder(settings, m_dialogs, kKeyOutputDir, m_folder, c.Chosen);
        EXPECT_FALSE(r.Changed) << c.Chosen;
        if (c.Message.empty()) {
            EXPECT_TRUE(m_dialogs.Messages.empty()) << c.Chosen;
        } else {
            ASSERT_EQ(m_dialogs.Messages.size(), 1u) << c.Chosen;
            EXPECT_EQ(m_dialogs.Messages[0].Text, c.Message);
            EXPECT_EQ(m_dialogs.Messages[0].Title, "Warning");
            EXPECT_EQ(m_dialogs.Messages[0].Buttons, TMsgButtons::Ok);
        }
        EXPECT_EQ(ReadFile(), before) << c.Chosen;
    }
}

TEST_F(OutputFolderTest, BrowseStoresAWritableFolderAsWrittenAndReplacesAnUnwritableOne) {
    TSettings settings(m_settingsPath);
    // Names the settings file would have changed: a trailing blank, quotes.
    for (const std::string name : {"out ", "'q'", " lead", "\"x\""}) {
        const std::string chosen = m_dir + "/" + name;
        fs::create_directories(chosen);
        TBrowseResult r = ApplyChosenFolder(settings, m_dialogs, kKeyOutputDir, m_folder, chosen);
        EXPECT_TRUE(r.Changed);
        EXPECT_EQ(r.Folder, chosen);
        EXPECT_EQ(settings.OutputDir(), chosen);
    }
    EXPECT_TRUE(m_dialogs.Messages.empty());
    // Below a regular file nothing can be written, even as root.
    std::ofstream(m_dir + "/plainfile") << "x";
    // A directory under a regular file cannot be created or written by any user, so this choice
    // always fails the write check.
    const std::string unwritable = m_dir + "/plainfile/sub";
    TBrowseResult r =
        ApplyChosenFolder(settings, m_dialogs, kKeySnapOutputDir, m_folder, unwritable);
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    // The message names the trimmed login name and ends with the rejected path.
    EXPECT_EQ(m_dialogs.Messages[0].Text,
              "You login as " + platform::TrimWhiteSpace(platform::GetLoginName()) +
                  " .You don't have permission to write to directory:" + unwritable);
    EXPECT_TRUE(r.Changed);
    // An unwritable choice still counts as a change: the fallback folder under the home directory
    // is stored for the snapshot key.
    EXPECT_EQ(r.Folder, m_home + "/vavedadarudure");
    EXPECT_EQ(settings.SnapOutputDir(), m_home + "/vavedadarudure");
}

TEST_F(OutputFolderTest, OpenOpensTheStoredFolderWhenTheFieldShowsOne) {
    TSettings settings(m_settingsPath);
    std::vector<std::string> opened;
    TDesktopOpener open = [&](const std::string& target, std::string&) {
        opened.push_back(target);
        return true;
    };
    std::string error;
    // The field shows "/a", not the stored folder, so the call returns true without calling the
    // opener.
    EXPECT_TRUE(OpenOutputFolder(settings, "/a", open, error));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(OpenOutputFolder(settings, m_folder, open, error));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], m_folder);
    TDesktopOpener failing = [](const std::string&, std::string& e) {
        e = "no handler";
        return false;
    };
    // A failing opener's result and error text are passed back to the caller.
    EXPECT_FALSE(OpenOutputFolder(settings, m_folder, failing, error));
    EXPECT_EQ(error, "no handler");
}

// Relative folders in the settings are replaced with the fallback under home, for OutPutDir and
// SnapOutPutDir alike.
TEST_F(OutputFolderTest, RelativeFoldersAreNotUsed) {
    WriteSettings("[settings]\nOutPutDir=relative/out\nSnapOutPutDir=snaps\n");
    TSettings settings(m_settingsPath);
    EXPECT_EQ(CheckOutputFolders(settings), m_home + "/vavedadarudure");
    EXPECT_EQ(settings.SnapOutputDir(), m_home + "/vavedadarudure");
    WriteSettings("[settings]\nOutPutDir=relative/out\n");
    TSettings again(m_settingsPath);
    // EnsureOutputFolder returns the fallback with a trailing slash, shows one message naming the
    // relative path, and creates nothing relative to the working directory.
    TOutputPath p = EnsureOutputFolder(again, m_dialogs, kKeyOutputDir);
    EXPECT_TRUE(p.Ok);
    EXPECT_EQ(p.Path, m_home + "/vavedadarudure/");
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_NE(m_dialogs.Messages[0].Text.find("Cannot create output directory:relative/out"),
              std::string::npos);
    EXPECT_FALSE(fs::exists("relative"));
}

// Rows alone enable nothing in the Edit or popup menus: three rows without a selection behave like
// none, and only a selection turns the items on.
TEST(ListCommandsTest, EnablingRules) {
    struct TCase {
        int Rows;
        bool Selected;
        bool Edit;  // every Edit menu item
        bool Popup; // Remove, Clear, Start, editors
    };
    for (const TCase& c : std::vector<TCase>{
             {0, false, false, false}, {3, false, false, false}, {3, true, true, true}}) {
        TEditMenuState e = EditMenuState(c.Rows, c.Selected);
        for (bool on : {e.Crop, e.Trim, e.Effect, e.CheckAll, e.UncheckAll, e.ReverseCheck, e.Check,
                        e.Uncheck})
            EXPECT_EQ(on, c.Edit) << c.Rows << c.Selected;
        TPopupMenuState p = PopupMenuState(c.Selected);
        EXPECT_TRUE(p.Add);
        for (bool on : {p.Remove, p.Clear, p.Crop, p.Trim, p.Effect, p.Info, p.Start})
            EXPECT_EQ(on, c.Popup) << c.Rows << c.Selected;
    }
    // With no rows Start is off but Add stays on; with rows Remove is on; while busy, Add, Remove,
    // Clear and Start are all off.
    EXPECT_FALSE(ToolState(0, false).Start);
    EXPECT_TRUE(ToolState(0, false).Add);
    EXPECT_TRUE(ToolState(2, false).Remove);
    TToolState busy = ToolState(2, true);
    EXPECT_FALSE(busy.Add || busy.Remove || busy.Clear || busy.Start);
}

} // namespace
} // namespace vantiq::test
