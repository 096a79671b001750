// The file list: Add and its skip rules, the rows' cells and records, Remove, Clear and the
// check commands; Add through the real probe on the fixture media.
#include "app/engine_file_opener.h"
#include "app/file_list.h"
#include "app/probe_file_opener.h"
#include "convert/convert_engine.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <fstream>

namespace vantiq::test {
namespace {

using namespace vantiq::app;

// Builds a probe result with one 320x240 video stream; only the duration in microseconds varies
// between tests, e.g. 59900000 becomes "59" in the Length cell.
TProbeResult Probed(std::int64_t durationUs) {
    TProbeResult p;
    p.DurationUs = durationUs;
    p.VideoStreamCount = 1;
    p.Width = 320;
    p.Height = 240;
    return p;
}

// Each test starts with an output folder of m_dir + "/out" and an installed catalogue, so the
// destination paths the tests expect are derived from m_dir.
class FileListTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Tests that need other settings call WriteSettings again before they construct their own
        // TSettings from m_settingsPath.
        WriteSettings("[settings]\nOutPutDir=" + m_dir + "/out\n");
        InstallCatalogue();
    }
    // Scripted dialogs: FilesToOpen is what the open dialog returns, OpenCalls counts how often it
    // was shown and Messages collects what the user was told.
    TScriptedDialogs m_dialogs;
    // Scripted opener: Known maps a path to its probe result; a path not in Known fails to open,
    // as "/m/bad.mp4" shows.
    TScriptedOpener m_opener;

    // Every Add in a test gets the test's settings and catalogue together with the fixture's
    // dialogs and opener, so scripted state set between calls is seen by the next Add.
    TAddContext Context(TSettings& settings, TFormatCatalogue& catalogue) {
        return TAddContext{settings, catalogue, m_dialogs, m_opener};
    }
};

// Five paths come from one dialog. The folder m_dir, the second "/m/a.mp4" and the unknown
// "/m/bad.mp4" are skipped in that order, so Added is 2 and three entries are skipped. "/m/A.MP4"
// is kept because paths are compared with their case.
TEST_F(FileListTest, AddSkipsFoldersDuplicatesAndUnreadableFiles) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    m_opener.Known["/m/a.mp4"] = Probed(59900000); // 59.9 s
    // A duration of -1 still adds the file; its Length cell then reads "0".
    m_opener.Known["/m/A.MP4"] = Probed(-1);       // duration unknown
    TFileListModel list;
    m_dialogs.FilesToOpen = {"/m/a.mp4", m_dir, "/m/a.mp4", "/m/A.MP4", "/m/bad.mp4"};
    TAddReport report = list.Add(Context(settings, catalogue));
    EXPECT_EQ(m_dialogs.OpenCalls, 1);
    EXPECT_EQ(report.Added, 2);
    ASSERT_EQ(report.Skipped.size(), 3u);
    EXPECT_EQ(report.Skipped[0].Path, m_dir);
    EXPECT_EQ(report.Skipped[1].Path, "/m/a.mp4");
    EXPECT_EQ(report.Skipped[2].Path, "/m/bad.mp4");
    EXPECT_EQ(report.Skipped[2].Reason, "cannot open /m/bad.mp4");
    EXPECT_TRUE(m_dialogs.Messages.empty()); // skipped silently

    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Caption(0), "/m/a.mp4");
    EXPECT_EQ(list.Caption(1), "/m/A.MP4"); // another case is another file
    // 59900000 us is 59.9 s and shows as 59, so the length is truncated to whole seconds, not
    // rounded.
    EXPECT_EQ(list.CellText(0, colLength), "59");
    EXPECT_EQ(list.CellText(0, colTrimmedLength), "59");
    // The destination is the base name with "_(new)" and the current format's extension; the
    // record below holds the full path under OutPutDir.
    EXPECT_EQ(list.CellText(0, colDestination), "a_(new).avi");
    EXPECT_EQ(list.CellText(0, colProgress), "");
    EXPECT_EQ(list.CellText(1, colLength), "0");
    EXPECT_TRUE(list.IsChecked(0));
    EXPECT_TRUE(list.IsChecked(1));

    const TlvFilesRecord& r = list.Record(0);
    EXPECT_EQ(r.SourceFile, "/m/a.mp4");
    EXPECT_EQ(r.DestFile, m_dir + "/out/a_(new).avi");
    EXPECT_EQ(r.LengthSec, 59);
    EXPECT_EQ(r.TrimStart, 0);
    EXPECT_EQ(r.TrimLength, 0);
    // The format had no user section: the catalogue's defaults were written first, and they
    // choose letterbox.
    EXPECT_EQ(r.ZoomMode, "lbox");
    // The catalogue defaults were written into the settings, so reading the format's section back
    // yields the catalogue's video encoder.
    EXPECT_EQ(settings.FormatValue(1, "paraVideoEncoder", ""), "libxvid");
    // Brightness 255, contrast 0, saturation 255 and exposure 0 are the neutral values that need
    // no per-frame hook.
    EXPECT_EQ(r.Brightness, 255);
    EXPECT_EQ(r.Contrast, 0);
    EXPECT_EQ(r.Saturation, 255);
    EXPECT_EQ(r.Exposure, 0);
    EXPECT_TRUE(r.WaterMarks.empty());
    EXPECT_FALSE(r.HasCrop());

    // The same file in a second Add stays one row; the tasks made for Add are cleared.
    m_dialogs.FilesToOpen = {"/m/a.mp4"};
    EXPECT_EQ(list.Add(Context(settings, catalogue)).Added, 0);
    EXPECT_EQ(list.Count(), 2);
    // Only a lower bound is checked: the two Add calls together must have cleared the opener's
    // tasks at least three times.
    EXPECT_GE(m_opener.ClearCalls, 3);
}

// FormatCode selects a format whose user section already sets paraZoom, so the new row takes "pan"
// and that format's ".mp3" extension.
TEST_F(FileListTest, AddTakesTheZoomOfTheCurrentFormat) {
    WriteSettings("[settings]\nOutPutDir=" + m_dir +
                  "/out\nFormatCode=200\n"
                  "[formatInfo200]\nparaZoom=pan\n");
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    m_opener.Known["/m/song.wav"] = Probed(3000000);
    TFileListModel list;
    // AddFiles takes the paths directly, so the open dialog is not involved.
    ASSERT_EQ(list.AddFiles({"/m/song.wav"}, Context(settings, catalogue)).Added, 1);
    EXPECT_EQ(list.Record(0).ZoomMode, "pan");
    EXPECT_EQ(list.CellText(0, colDestination), "song_(new).mp3");
    // The user's own section is kept as it is.
    EXPECT_EQ(settings.FormatValue(200, "paraAudioEncoder", "-"), "-");
}

// The libraries are checked before the dialog opens, so a failed load shows no dialog; a cancelled
// dialog ends Add with Cancelled set and no rows.
TEST_F(FileListTest, AddStopsWhenLibrariesFailOrTheDialogIsCancelled) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    m_opener.Known["/m/a.mp4"] = Probed(1000000);
    m_dialogs.FilesToOpen = {"/m/a.mp4"};
    TFileListModel list;
    m_opener.LibrariesLoad = false;
    TAddReport failed = list.Add(Context(settings, catalogue));
    EXPECT_TRUE(failed.LibrariesFailed);
    EXPECT_EQ(failed.LibraryError, "LibAVCodec not loaded.");
    EXPECT_EQ(m_dialogs.OpenCalls, 0); // no dialog
    m_opener.LibrariesLoad = true;
    m_dialogs.CancelOpen = true;
    EXPECT_TRUE(list.Add(Context(settings, catalogue)).Cancelled);
    EXPECT_EQ(list.Count(), 0);
}

// m_dir/file is a regular file, so no folder can be created beneath it; the files are still added,
// with an empty DestFile and a single message.
TEST_F(FileListTest, AddKeepsFilesWhenNoOutputFolderCanBeMade) {
    std::ofstream(m_dir + "/file") << "x";
    WriteSettings("[settings]\nOutPutDir=" + m_dir + "/file/out\n");
    // HOME points at the same file, so any folder derived from the home directory cannot be
    // created either.
    setenv("HOME", (m_dir + "/file").c_str(), 1);
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    m_opener.Known["/m/a.mp4"] = Probed(1000000);
    m_opener.Known["/m/b.mp4"] = Probed(1000000);
    TFileListModel list;
    TAddReport report = list.AddFiles({"/m/a.mp4", "/m/b.mp4"}, Context(settings, catalogue));
    EXPECT_EQ(report.Added, 2);
    EXPECT_NE(report.OutputError.find("Cannot create output directory:"), std::string::npos);
    EXPECT_EQ(m_dialogs.Messages.size(), 1u); // told once, not once per file
    EXPECT_EQ(list.Record(0).DestFile, "");
}

// Remove returns the row to select next: the row now at the removed index, or else the new last
// row, or -1 once the list is empty.
TEST_F(FileListTest, RemoveClearAndCheckCommands) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    for (const char* p : {"/m/1.mp4", "/m/2.mp4", "/m/3.mp4"})
        m_opener.Known[p] = Probed(1000000);
    TFileListModel list;
    // fill clears the list first, so each use starts again from exactly three rows.
    auto fill = [&] {
        list.Clear(&m_opener);
        list.AddFiles({"/m/1.mp4", "/m/2.mp4", "/m/3.mp4"}, Context(settings, catalogue));
        ASSERT_EQ(list.Count(), 3);
    };
    fill();
    EXPECT_EQ(list.Remove(1), 1); // the row that was third takes its place
    EXPECT_EQ(list.Caption(1), "/m/3.mp4");
    EXPECT_EQ(list.Remove(1), 0); // the last: the new last row
    EXPECT_EQ(list.Remove(0), -1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Remove(0), -1); // nothing to remove

    fill();
    list.SetChecked(1, false);
    // With row 1 unchecked, ReverseCheck unchecks rows 0 and 2 and checks row 1, leaving {1}.
    list.ReverseCheck();
    EXPECT_EQ(list.CheckedRows(), std::vector<int>{1});
    list.CheckAll();
    EXPECT_EQ(list.CheckedCount(), 3);
    list.UncheckAll();
    EXPECT_EQ(list.CheckedCount(), 0);
    list.SetChecked(2, true);
    EXPECT_EQ(list.CheckedRows(), std::vector<int>{2});
    // Clear with an opener calls that opener's Clear exactly once; the check is relative to the
    // count before the call.
    const int clears = m_opener.ClearCalls;
    list.Clear(&m_opener);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(m_opener.ClearCalls, clears + 1);
}

// The Qt model view: five columns with fixed titles, and a check box only in the Source column.
TEST_F(FileListTest, TheModelShowsCellsAndCheckBoxes) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    m_opener.Known["/m/clip.mp4"] = Probed(90000000);
    TFileListModel list;
    list.AddFiles({"/m/clip.mp4"}, Context(settings, catalogue));
    ASSERT_EQ(list.rowCount(), 1);
    ASSERT_EQ(list.columnCount(), 5);
    const char* titles[] = {"Source", "Length", "Trimmed Length", "Destination File", "Progress"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(list.headerData(c, Qt::Horizontal).toString().toStdString(), titles[c]);
    EXPECT_EQ(list.data(list.index(0, colLength)).toString().toStdString(), "90");
    // The check state is reported in the Source column; any other column returns an invalid
    // variant for that role.
    EXPECT_EQ(list.data(list.index(0, colSource), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(list.data(list.index(0, colLength), Qt::CheckStateRole).isValid());
    EXPECT_TRUE(list.flags(list.index(0, colSource)) & Qt::ItemIsUserCheckable);
    // Unchecking through setData is the same as SetChecked, as IsChecked shows.
    EXPECT_TRUE(list.setData(list.index(0, colSource), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(list.IsChecked(0));
    list.SetCellText(0, colProgress, "50%");
    EXPECT_EQ(list.data(list.index(0, colProgress)).toString().toStdString(), "50%");
}

// A row whose conversion brought no output says so in its "Progress" cell, the reason in the
// cell's tooltip; the next progress of that row clears the mark.
TEST_F(FileListTest, AFailedOrSkippedRowShowsWhyUntilItsNextProgress) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    m_opener.Known["/m/a.mp4"] = Probed(90000000);
    m_opener.Known["/m/b.mp4"] = Probed(90000000);
    TFileListModel list;
    list.AddFiles({"/m/a.mp4", "/m/b.mp4"}, Context(settings, catalogue));
    ASSERT_EQ(list.Count(), 2);
    // Collects the roles of every dataChanged signal; the handler also checks that each signal
    // names the Progress column.
    std::vector<QList<int>> changedRoles;
    QObject::connect(&list, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                         EXPECT_EQ(from.column(), static_cast<int>(colProgress));
                         changedRoles.push_back(roles);
                     });
    const struct {
        int row;
        TRowStatus status;
        const char* text;
        const char* reason;
    } cases[] = {{0, TRowStatus::Failed, "Failed", "Cannot open output file"},
                 {1, TRowStatus::Skipped, "Skipped", "No such file or directory"}};
    for (const auto& c : cases) {
        // "37%" is written first so that the status has to replace progress text that is already
        // there.
        list.SetCellText(c.row, colProgress, "37%");
        list.SetRowStatus(c.row, c.status, c.reason);
        const QModelIndex cell = list.index(c.row, colProgress);
        EXPECT_EQ(list.CellText(c.row, colProgress), c.text);
        EXPECT_EQ(list.data(cell).toString().toStdString(), c.text);
        EXPECT_EQ(list.data(cell, Qt::ToolTipRole).toString().toStdString(), c.reason);
        // kRowStatusRole carries the status as its integer value.
        EXPECT_EQ(list.data(cell, kRowStatusRole).toInt(), static_cast<int>(c.status));
        EXPECT_EQ(list.RowStatus(c.row), c.status);
        EXPECT_EQ(list.RowStatusReason(c.row), c.reason);
        // Only the "Progress" cell carries the mark.
        EXPECT_FALSE(list.data(list.index(c.row, colSource), kRowStatusRole).isValid());
    }
    ASSERT_FALSE(changedRoles.empty());
    // The last change signal must include the tooltip role, because the reason is shown in the
    // tooltip.
    EXPECT_TRUE(changedRoles.back().contains(Qt::ToolTipRole));
    // The next run's progress replaces the mark, even with the same text.
    list.SetCellText(0, colProgress, "Failed");
    EXPECT_EQ(list.RowStatus(0), TRowStatus::None);
    EXPECT_EQ(list.data(list.index(0, colProgress), Qt::ToolTipRole).toString(), "Failed");
    list.SetCellText(1, colProgress, "0%");
    EXPECT_EQ(list.RowStatus(1), TRowStatus::None);
    EXPECT_EQ(list.RowStatusReason(1), "");
    // The status None reads back as 0 through kRowStatusRole.
    EXPECT_EQ(list.data(list.index(1, colProgress), kRowStatusRole).toInt(), 0);
}

// Add through the media probe and through the engine: real files are added with their probed
// length, damaged and non-media files are skipped with the reason.
TEST_F(FileListTest, AddWithTheRealProbe) {
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    engine::TConvertEngine engine;
    TEngineFileOpener engineOpener(engine);
    TProbeFileOpener opener;
    const std::string unicode = Fixture("Überraschung – clip ñ 1.mp4");
    // Both openers get the same seven paths and must agree: three rows (clip, tone and the
    // non-ASCII name), four skipped with a reason.
    for (IFileOpener* o : std::initializer_list<IFileOpener*>{&opener, &engineOpener}) {
        TFileListModel list;
        TAddReport report = list.AddFiles(
            {Fixture("clip.mp4"), Fixture("tone.mp3"), Fixture("text.avi"), Fixture("empty.mp4"),
             Fixture("random.mp4"), Fixture("no-such-file.mp4"), unicode},
            TAddContext{settings, catalogue, m_dialogs, *o});
        ASSERT_FALSE(report.LibrariesFailed) << report.LibraryError;
        ASSERT_EQ(list.Count(), 3);
        EXPECT_EQ(list.Caption(0), Fixture("clip.mp4"));
        // The lengths are probed whole seconds: 2 for clip.mp4 and 3 for tone.mp3.
        EXPECT_EQ(list.CellText(0, colLength), "2");
        EXPECT_EQ(list.CellText(1, colLength), "3");
        EXPECT_EQ(list.Caption(2), unicode);
        // The non-ASCII base name is kept unchanged in the destination name.
        EXPECT_EQ(list.CellText(2, colDestination), "Überraschung – clip ñ 1_(new).avi");
        ASSERT_EQ(report.Skipped.size(), 4u);
        for (const auto& skipped : report.Skipped)
            EXPECT_FALSE(skipped.Reason.empty()) << skipped.Path;
    }
    EXPECT_EQ(engine.TaskCount(), 0); // the tasks made to open the files are gone again

    TProbeResult probe;
    std::string error;
    // A direct probe of another fixture checks the size, the stream counts, the bit rate and the
    // container name that OpenFile fills in.
    ASSERT_TRUE(opener.OpenFile(Fixture("wide_640x360.mp4"), probe, error)) << error;
    EXPECT_EQ(probe.Width, 640);
    EXPECT_EQ(probe.Height, 360);
    EXPECT_EQ(probe.VideoStreamCount, 1);
    EXPECT_EQ(probe.AudioStreamCount, 1);
    EXPECT_GT(probe.VideoBitRate, 0);
    EXPECT_FALSE(probe.FormatName.empty());
}

} // namespace
} // namespace vantiq::test
