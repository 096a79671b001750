// The main window on the offscreen platform: show steps, skins, the format picker, the file
// list with real files, menus, keys, the output folder, the close question, the top-level
// error handler and the file dialog's filters.
#include "app/file_list.h"
#include "app/format_catalogue.h"
#include "app/global_object.h"
#include "app/settings.h"
#include "convert/convert_engine.h"
#include "engine/av/ffmpeg_exception.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/bridge/qt_dialogs.h"
#include "ui/bridge/qt_dispatcher.h"
#include "ui/skins/skins.h"
#include "ui/widgets/file_list_view.h"
#include "ui/widgets/format_drop_down.h"
#include "ui/windows/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vantiq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Reads one pixel from an image of the widget as it is drawn right now, so tests check the colours
// actually painted and not a palette or property value.
QColor PixelAt(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

// Each test gets its own folders, an installed catalogue and a settings file whose OutPutDir is
// m_out, so the window's output-folder field starts from a known value.
class MainWindowTest : public UiTest {
protected:
    void SetUp() override {
        MakeFolders("ui");
        InstallCatalogue();
        WriteSettings("[settings]\nOutPutDir=" + m_out + "\n");
        MakeContext();
    }
    // Builds the window with an empty first list and the given files, then blocks until it is
    // exposed; m_window owns it, so the returned reference stays valid until the fixture resets
    // it.
    ui::TfrmMain& Show(std::vector<std::string> files = {}) {
        m_window = std::make_unique<ui::TfrmMain>(*m_context, std::vector<std::string>{},
                                                  std::move(files));
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }
    ui::TfrmMain& ShowWithClips(const std::vector<std::string>& names) {
        std::vector<std::string> files;
        for (const auto& n : names)
            files.push_back(Fixture(n));
        ui::TfrmMain& w = Show(files);
        // Files are opened in the background, so the test waits until at least one row exists and
        // adding has ended; only then are row counts and warning messages final.
        EXPECT_TRUE(SpinUntil([&] { return m_files.Count() > 0 && !w.IsAdding(); }, 30s));
        return w;
    }
    // Matches the exact item text, '&' mnemonic markers included; when no item matches, it records
    // a non-fatal failure and returns null.
    QAction* Action(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }
    // The picker's list: a press x pixels into a row.
    void PressRow(ui::TfrmMain& w, int row, int x) {
        // Press and release at the same point make a click x pixels from the row's left edge at
        // its vertical centre; the tests use x to pick a part of the row: 5 or 10 toggles a group,
        // 25 does nothing on a header, 40 chooses an entry.
        QRect r = w.lst1()->visualRect(w.lst1()->model()->index(row, 0));
        QTest::mousePress(w.lst1()->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() + x, r.center().y()));
        QTest::mouseRelease(w.lst1()->viewport(), Qt::LeftButton, {},
                            QPoint(r.left() + x, r.center().y()));
    }
};

TEST_F(MainWindowTest, ShowStepsRunOnceAndASkinChangeKeepsTheWindowAsItIs) {
    ui::TfrmMain& w = Show();
    EXPECT_EQ(w.windowTitle().toStdString(), "Vantiq" + app::TGlobalObject::GetFileVersionText());
    EXPECT_EQ(w.edt1()->text(), "Microsoft Xbox AVI Video (*.avi)");
    EXPECT_EQ(w.edDirectory()->text().toStdString(), m_out);
    // Three rows means all three groups are collapsed at start; an empty file list uses the plain
    // view, not the report view.
    EXPECT_EQ(w.Picker().RowCount(), 3);
    EXPECT_FALSE(w.lvFiles()->IsReportView());

    // Open the picker and expand a group, then change the skin: nothing of it is reset.
    QTest::mouseClick(w.imgbtn1(), Qt::LeftButton);
    // Pressing 10 pixels into the second group adds its ten entries: 3 rows plus 10 gives the 13
    // checked below.
    ASSERT_TRUE(w.lst1()->isVisible());
    PressRow(w, 1, 10);
    ASSERT_EQ(w.Picker().RowCount(), 13);
    QAction* red = Action(w.SkinMenu(), "Red");
    // The menu's checks are set when it is about to show, so the signal is emitted by hand before
    // the item is triggered, as a real opening would do.
    emit w.SkinMenu()->aboutToShow();
    red->trigger();
    // "Red" is skin index 4, both as stored in the settings and as the applied skin.
    EXPECT_EQ(m_settings->SkinIndex(), 4);
    EXPECT_EQ(ui::CurrentSkinIndex(), 4);
    for (QAction* a : w.SkinMenu()->actions())
        EXPECT_EQ(a->isChecked(), a == red) << a->text().toStdString();
    EXPECT_EQ(w.Picker().RowCount(), 13);
    // Either the list is still showing or the picker no longer reports itself open; in both cases
    // the 13 rows show that the expanded group was kept.
    EXPECT_TRUE(w.lst1()->isVisible() || !w.Picker().IsOpen());
    // Odd rows of the file list take the Red skin's tint at once, without a restart.
    EXPECT_EQ(w.lvFiles()->OddRowColor(), QColor(247, 225, 225));
    // The checked item again: nothing is written.
    const std::string before = SettingsText();
    // The settings text was saved just before this, so choosing the already checked skin can be
    // shown to write nothing.
    emit w.SkinMenu()->aboutToShow();
    red->trigger();
    EXPECT_TRUE(red->isChecked());
    EXPECT_EQ(SettingsText(), before);
    // A stored index out of range: no item checked when the menu opens.
    m_settings->SetSkinIndex(9);
    // 9 is past the last skin item, so the check pass must leave every item unchecked rather than
    // pick one.
    emit w.SkinMenu()->aboutToShow();
    for (QAction* a : w.SkinMenu()->actions())
        EXPECT_FALSE(a->isChecked());
    // The applied skin is read through free functions and is not tied to this window, so it is set
    // back to 0 for the tests that follow.
    ui::ApplySkin(0);
}

TEST_F(MainWindowTest, ThePickerExpandsChoosesAndClosesAsTheMouseSays) {
    ui::TfrmMain& w = Show();
    QTest::mouseClick(w.imgbtn1(), Qt::LeftButton);
    ASSERT_TRUE(w.lst1()->isVisible());
    EXPECT_EQ(w.lst1()->height(), 80); // three rows and one
    // 25 pixels into a header: nothing.
    PressRow(w, 1, 25);
    // The height of 80 is four rows of 20 pixels; a press 25 pixels into a header misses its
    // expander, so the row count stays 3.
    EXPECT_EQ(w.Picker().RowCount(), 3);
    // 10 pixels in: its ten entries come, and go again.
    PressRow(w, 1, 10);
    // Ten entries make 13 rows; 13 plus one spare row at 20 pixels each gives the 280 below.
    ASSERT_EQ(w.Picker().RowCount(), 13);
    EXPECT_EQ(w.lst1()->height(), 280);
    PressRow(w, 1, 10);
    ASSERT_EQ(w.Picker().RowCount(), 3);
    // Collapsing again puts the third group header back at row 2.
    EXPECT_EQ(w.Picker().Row(2).Text, "General Audio formates");
    // Every group open: the list stops at 358 pixels.
    PressRow(w, 0, 5);
    PressRow(w, 4, 5);
    // Group 1's ten entries push group 2 to row 4 + 1 + 10 = 15; opening it brings the total to
    // 23, so group 2 holds seven entries.
    PressRow(w, 15, 5);
    EXPECT_EQ(w.Picker().RowCount(), 23);
    // 23 rows plus one at 20 pixels would be 480, so the list is held at its 358-pixel limit and
    // scrolls instead.
    EXPECT_EQ(w.lst1()->height(), 358);
    // Hover selects; the look of selected and other rows.
    const QRect second = w.lst1()->visualRect(w.lst1()->model()->index(2, 0));
    // Only the pointer moves, with no click; the selection follows the hover.
    QTest::mouseMove(w.lst1()->viewport(), second.center());
    // The hover selection can arrive through the event loop, so the test gives it up to two
    // seconds before checking.
    SpinUntil([&] { return w.Picker().Selected() == 2; }, 2s);
    EXPECT_EQ(w.Picker().Selected(), 2);
    QImage shot = w.lst1()->viewport()->grab().toImage();
    // Three pixels inside the row gives the selected fill, its corner gives the selection border,
    // and y 23 falls in the next 20-pixel row, which keeps the colour of unselected rows.
    EXPECT_EQ(shot.pixelColor(second.topLeft() + QPoint(3, 3)), QColor(185, 204, 236));
    EXPECT_EQ(shot.pixelColor(second.topLeft()), QColor(122, 160, 218));
    EXPECT_EQ(shot.pixelColor(second.topLeft() + QPoint(3, 23)), QColor(246, 247, 248));
    // Choose "WMV Video (*.wmv)".
    const int wmv = w.Picker().FindRow("WMV Video (*.wmv)");
    ASSERT_GE(wmv, 0);
    // With every group open the list is capped, so the row may lie below the visible part;
    // scrolling first makes visualRect give a point that is on screen.
    w.lst1()->scrollTo(w.lst1()->model()->index(wmv, 0));
    // A press 40 pixels in, on an entry's text, chooses it, closes the list and updates both the
    // field and the settings.
    PressRow(w, wmv, 40);
    EXPECT_FALSE(w.lst1()->isVisible());
    EXPECT_EQ(w.edt1()->text(), "WMV Video (*.wmv)");
    EXPECT_EQ(m_settings->FormatCode(), 105);
    EXPECT_EQ(m_settings->FormatName(), "WMV Video (*.wmv)");
    EXPECT_EQ(w.CurrentFormatCode(), 105);
    // The arrow twice: open, closed. Open, then a press on the list of files: closed.
    QTest::mouseClick(w.imgbtn1(), Qt::LeftButton);
    // The arrow toggles the list: the first click opens it and the second closes it.
    EXPECT_TRUE(w.lst1()->isVisible());
    QTest::mouseClick(w.imgbtn1(), Qt::LeftButton);
    EXPECT_FALSE(w.lst1()->isVisible());
    QTest::mouseClick(w.imgbtn1(), Qt::LeftButton);
    // A press anywhere outside the list, here on the file list at (50, 200), closes the open
    // picker.
    QTest::mouseClick(w.lvFiles()->viewport(), Qt::LeftButton, {}, QPoint(50, 200));
    EXPECT_FALSE(w.lst1()->isVisible());
    // The keyboard: Space on the field opens, Down and Return choose an entry.
    w.edt1()->setFocus();
    // Space on the focused field opens the list; Escape in the list then closes it without
    // changing the chosen format.
    QTest::keyClick(w.edt1(), Qt::Key_Space);
    ASSERT_TRUE(w.lst1()->isVisible());
    QTest::keyClick(w.lst1(), Qt::Key_Escape);
    EXPECT_FALSE(w.lst1()->isVisible());
    // Group states are saved at close.
    w.EndSession();
    EXPECT_NE(SettingsText().find("[lstformat]\n0=0\n1=0\n2=0"), std::string::npos)
        << SettingsText();
}

TEST_F(MainWindowTest, FilesAddedRemovedCheckedAndDrawn) {
    // Four fixtures are given but text.avi cannot be opened, so only three rows are added, in the
    // order given.
    ui::TfrmMain& w = ShowWithClips({"clip.mp4", "clip.avi", "text.avi", "clip.mkv"});
    ASSERT_EQ(m_files.Count(), 3);
    // Once rows exist, the list switches to the report view and shows its header.
    EXPECT_TRUE(w.lvFiles()->IsReportView());
    EXPECT_FALSE(w.lvFiles()->header()->isHidden());
    // The caption is the full fixture path; clip.mkv is at row 2 because the failed file is
    // skipped and the order is kept.
    EXPECT_EQ(m_files.Caption(2), Fixture("clip.mkv"));
    // One message after the Add names the file that could not be opened.
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    // Every file that failed during one Add is collected into a single warning, one name per line
    // after the heading.
    EXPECT_EQ(m_dialogs.Messages[0].Title, "Warning");
    EXPECT_NE(m_dialogs.Messages[0].Text.find("These files could not be opened:\n" +
                                              Fixture("text.avi") + ": "),
              std::string::npos);

    // Drawing: row 0 white, row 1 in the skin's tint; the check box toggles, the caption not.
    ui::ApplySkin(4);
    // Sampling three pixels from the right edge of the viewport lands on the row's background and
    // not on its text, so only the row's fill colour is compared.
    w.lvFiles()->SetOddRowColor(ui::CurrentSkin().OddRow);
    const QRect row0 = w.lvFiles()->visualRect(m_files.index(0, app::colSource));
    const QRect row1 = w.lvFiles()->visualRect(m_files.index(1, app::colSource));
    QWidget* viewport = w.lvFiles()->viewport();
    EXPECT_EQ(PixelAt(viewport, QPoint(viewport->width() - 3, row0.center().y())),
              QColor(Qt::white));
    EXPECT_EQ(PixelAt(viewport, QPoint(viewport->width() - 3, row1.center().y())),
              QColor(247, 225, 225));
    // The skin is set back before the clicks so the later checks do not depend on skin 4.
    ui::ApplySkin(0);
    // At (7, 7) the click hits the check box and unchecks row 0; at (80, 7) it hits the caption,
    // which only selects the row.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, row0.topLeft() + QPoint(7, 7));
    EXPECT_FALSE(m_files.IsChecked(0));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, row0.topLeft() + QPoint(80, 7));
    EXPECT_FALSE(m_files.IsChecked(0));
    EXPECT_TRUE(m_files.IsChecked(1));
    // Reverse Check flips every row: row 0 becomes checked and row 1 unchecked.
    w.mnuReverseCheckClick();
    EXPECT_TRUE(m_files.IsChecked(0));
    EXPECT_FALSE(m_files.IsChecked(1));

    // Remove the middle row by its key: the former third is selected in its place.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, row1.topLeft() + QPoint(80, 7));
    // Row 1 was selected by the click on its caption; Delete removes it, the list drops from three
    // rows to two, and the former third row moves up to take its place.
    QTest::keyClick(w.lvFiles(), Qt::Key_Delete);
    ASSERT_EQ(m_files.Count(), 2);
    EXPECT_EQ(w.lvFiles()->currentIndex().row(), 1);
    EXPECT_EQ(m_files.Caption(1), Fixture("clip.mkv"));
    // The last row: the new last row is selected. The only row: the plain list.
    w.btnRemoveClick();
    // The current row was the last one (row 1), so its removal selects the new last row, row 0.
    EXPECT_EQ(w.lvFiles()->currentIndex().row(), 0);
    // Removing the only row leaves an empty list, which goes back to the plain view with its
    // header and progress column hidden.
    w.btnRemoveClick();
    EXPECT_EQ(m_files.Count(), 0);
    EXPECT_FALSE(w.lvFiles()->IsReportView());
    EXPECT_TRUE(w.lvFiles()->header()->isHidden());
    EXPECT_TRUE(w.lvFiles()->isColumnHidden(app::colProgress));
}

TEST_F(MainWindowTest, MenusFollowTheirEnablingRules) {
    ui::TfrmMain& w = Show();
    // The enabled states are computed when the menu is about to show, so the lambda emits that
    // signal first and then reads the five items in a fixed order.
    auto editEnabled = [&] {
        emit w.EditMenu()->aboutToShow();
        std::vector<bool> on;
        for (const char* item :
             {"&Check All", "&Uncheck All", "&Reverse Check", "C&heck", "U&ncheck"})
            on.push_back(Action(w.EditMenu(), item)->isEnabled());
        return on;
    };
    auto popupEnabled = [&] {
        emit w.PopupMenu()->aboutToShow();
        std::vector<bool> on;
        for (const char* item : {"Add", "Remove", "Clear"})
            on.push_back(Action(w.PopupMenu(), item)->isEnabled());
        return on;
    };
    // With no files, every edit item is off and only Add is on in the popup menu.
    EXPECT_EQ(editEnabled(), std::vector<bool>(5, false));
    EXPECT_EQ(popupEnabled(), (std::vector<bool>{true, false, false}));
    m_opened.clear();
    w.AddPaths({QString::fromStdString(Fixture("clip.mp4"))});
    // Adding runs in the background, so the test waits for one row and for the add to end before
    // it checks the menus.
    ASSERT_TRUE(SpinUntil([&] { return m_files.Count() == 1 && !w.IsAdding(); }, 30s));
    w.lvFiles()->clearSelection();
    EXPECT_EQ(editEnabled(), std::vector<bool>(5, false)); // rows, none selected
    EXPECT_EQ(popupEnabled(), (std::vector<bool>{true, false, false}));
    w.lvFiles()->setCurrentIndex(m_files.index(0, 0));
    // A current row is needed as well as rows: with one row selected, every edit and popup item is
    // on.
    EXPECT_EQ(editEnabled(), std::vector<bool>(5, true));
    EXPECT_EQ(popupEnabled(), (std::vector<bool>{true, true, true}));
    // The trim, crop, effect and information windows follow the rules.
    EXPECT_TRUE(Action(w.EditMenu(), "&Crop")->isEnabled());
    EXPECT_TRUE(Action(w.EditMenu(), "&Trim")->isEnabled());
    EXPECT_TRUE(Action(w.EditMenu(), "&Video Effect && Water Mark")->isVisible());
    EXPECT_TRUE(Action(w.EditMenu(), "&Video Effect && Water Mark")->isEnabled());
    EXPECT_TRUE(Action(w.PopupMenu(), "Video Infomation")->isEnabled());
    w.lvFiles()->clearSelection();
    // The popup is opened again after the selection is cleared, so its items are recomputed from
    // the new selection.
    emit w.PopupMenu()->aboutToShow();
    EXPECT_FALSE(Action(w.PopupMenu(), "Video Infomation")->isEnabled());
    EXPECT_FALSE(Action(w.PopupMenu(), "&Trim")->isEnabled());
}

TEST_F(MainWindowTest, KeysAndTabReachTheCommandsAndEveryControl) {
    ui::TfrmMain& w = Show();
    // The scripted open dialog cancels, so Ctrl+O can be counted without any file being added.
    m_dialogs.CancelOpen = true;
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m_dialogs.OpenCalls, 1);
    // Ctrl+Q asks; No keeps the window and the settings file as they were.
    const std::string before = SettingsText();
    // The scripted answer No is consumed by the exit question that Ctrl+Q raises.
    m_dialogs.Answers = {app::TMsgResult::No};
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_EQ(m_dialogs.Messages[0].Text, "Do you really want to exit?");
    EXPECT_EQ(m_dialogs.Messages[0].Title, "Warning");
    EXPECT_EQ(m_dialogs.Messages[0].Buttons, app::TMsgButtons::YesNo);
    EXPECT_EQ(m_dialogs.Messages[0].Icon, app::TMsgIcon::Question);
    EXPECT_TRUE(w.isVisible());
    // The settings file is unchanged because a No answer skips the close steps that write it.
    EXPECT_EQ(SettingsText(), before);
    // Tab walks through every control that takes input.
    w.lvFiles()->setFocus();
    // The names of focused widgets are collected over 30 Tab presses, more than the nine controls
    // listed, so the focus cycle can wrap around.
    std::set<QString> reached;
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Focus can be on no widget at all, so a null focus widget is skipped.
        if (QApplication::focusWidget())
            reached.insert(QApplication::focusWidget()->objectName());
    }
    for (const char* name : {"lvFiles", "edt1", "imgbtn1", "edDirectory", "btnBrows", "btnOpen",
                             "btnAdd", "btnEdit", "btnExit"})
        EXPECT_TRUE(reached.count(name)) << name;
    // Every visible, focusable, named child must have an accessible name; the scroll-area
    // viewports that Qt names itself are left out.
    for (QWidget* child : w.findChildren<QWidget*>()) {
        if (child->isVisible() && child->focusPolicy() != Qt::NoFocus &&
            !child->objectName().isEmpty() && child->objectName() != "qt_scrollarea_viewport") {
            EXPECT_FALSE(child->accessibleName().isEmpty()) << child->objectName().toStdString();
        }
    }
    // Yes: the close steps run.
    m_dialogs.Answers = {app::TMsgResult::Yes};
    // A Yes answer lets the close go ahead: close() returns true and the close steps write the
    // [lstformat] section.
    EXPECT_TRUE(w.close());
    EXPECT_NE(SettingsText().find("[lstformat]"), std::string::npos);
}

// The keyboard picks a file on its own: the first moving key selects a row even when the
// keyboard's row cannot move (one file, or the last row).
TEST_F(MainWindowTest, ArrowsSelectAFileWithoutAMouse) {
    // The two clips both open, so the list has exactly two rows.
    ui::TfrmMain& w = ShowWithClips({"clip.mp4", "clip.avi"});
    ASSERT_EQ(m_files.Count(), 2);
    QItemSelectionModel* selection = w.lvFiles()->selectionModel();
    auto selected = [&] {
        const QModelIndexList rows = selection->selectedRows();
        // Returns the row number when exactly one row is selected, and otherwise minus the number
        // of rows selected, for example -2 when two are selected.
        return rows.size() == 1 ? rows.first().row() : -static_cast<int>(rows.size());
    };
    // The keyboard's row is the last one, nothing selected (as after a start with files).
    w.lvFiles()->setCurrentIndex(m_files.index(1, 0));
    selection->clearSelection();
    // Down cannot move past the last row, yet the first moving key still selects it, so exactly
    // row 1 is selected.
    QTest::keyClick(w.lvFiles(), Qt::Key_Down);
    EXPECT_EQ(selected(), 1);
    QTest::keyClick(w.lvFiles(), Qt::Key_Home);
    EXPECT_EQ(selected(), 0);
    // Home at row 0 cannot move, and the selection stays on row 0 rather than being cleared.
    QTest::keyClick(w.lvFiles(), Qt::Key_Home); // cannot move: stays selected
    EXPECT_EQ(selected(), 0);
}

TEST_F(MainWindowTest, BrowseAndOpenTheOutputFolder) {
    ui::TfrmMain& w = Show();
    const std::string before = SettingsText();
    // The scripted folder chooser returns "/" on the first Browse and m_out on the second.
    m_dialogs.FoldersToChoose = {"/", m_out};
    w.btnBrowsClick();
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_EQ(m_dialogs.Messages[0].Text, "The path / is not a valid directory.");
    // The chooser opens at the folder currently shown, m_out.
    EXPECT_EQ(m_dialogs.ChooseInitial[0], m_out);
    // The second Browse returns the folder already shown, so no message appears and the settings
    // file is not written.
    w.btnBrowsClick(); // the folder shown: nothing
    EXPECT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_EQ(SettingsText(), before);
    // An unwritable folder (below a regular file): the login message, then the default.
    std::ofstream(m_dir + "/plainfile") << "x";
    // A path below a regular file can never be created, which makes this an unwritable choice.
    m_dialogs.FoldersToChoose = {m_dir + "/plainfile/sub"};
    w.btnBrowsClick();
    ASSERT_EQ(m_dialogs.Messages.size(), 2u);
    EXPECT_EQ(m_dialogs.Messages[1].Text.rfind("You login as ", 0), 0u);
    // After the login message, the field and the settings both fall back to a default folder under
    // m_home.
    EXPECT_EQ(w.edDirectory()->text().toStdString(), m_home + "/vavedadarudure");
    EXPECT_EQ(m_settings->OutputDir(), m_home + "/vavedadarudure");
    // This folder name ends in a space, and the stored path and the opened path must both keep it
    // exactly as given.
    const std::string chosen = m_dir + "/chosen ";
    fs::create_directories(chosen);
    m_dialogs.FoldersToChoose = {chosen};
    w.btnBrowsClick();
    EXPECT_EQ(m_settings->OutputDir(), chosen);
    // m_opened is cleared first so that only the folder opened by the Open button is left in it.
    m_opened.clear();
    w.btnOpenClick();
    EXPECT_EQ(m_opened, std::vector<std::string>{chosen});
}

TEST_F(MainWindowTest, AnErrorInAHandlerIsShownAndTheProgramGoesOn) {
    ui::TfrmMain& w = Show();
    // The button belongs to the window and its handler throws from inside the Qt event dispatch;
    // the test expects each throw to become one message and every later click to still run.
    QPushButton button("throw", &w);
    int what = 0, clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        if (what == 0)
            throw std::runtime_error("abc");
        if (what == 1)
            throw engine::FFmpegException("x!");
        if (what == 2)
            throw std::runtime_error("why?");
    });
    button.show();
    // what goes from 0 to 3: a runtime_error, an FFmpegException, a second runtime_error, and then
    // a click that throws nothing, which makes four clicks but only three messages.
    for (what = 0; what < 4; ++what)
        QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 4);
    ASSERT_EQ(m_dialogs.Messages.size(), 3u);
    // Plain errors get a full stop added, even after a question mark ("why?" becomes "why?."),
    // with the Error icon; FFmpegException text is kept as it is and shown with the Warning icon.
    EXPECT_EQ(m_dialogs.Messages[0].Text, "abc.");
    EXPECT_EQ(m_dialogs.Messages[0].Title, "Vantiq");
    EXPECT_EQ(m_dialogs.Messages[0].Icon, app::TMsgIcon::Error);
    EXPECT_EQ(m_dialogs.Messages[1].Text, "x!");
    EXPECT_EQ(m_dialogs.Messages[1].Icon, app::TMsgIcon::Warning);
    EXPECT_EQ(m_dialogs.Messages[2].Text, "why?.");
}

TEST(FileDialogTest, TheFirstFilterListsMediaWhateverTheirLetterCase) {
    const std::string dir = MakeTempDir("dialog");
    // The files use mixed letter cases, and one of them, notes.txt, is not a media file.
    for (const char* name : {"clip.avi", "CLIP2.AVI", "notes.txt", "Movie.Mp4"})
        std::ofstream(dir + "/" + name) << "x";
    app::TOpenFilesRequest request;
    request.Filters = app::AddFilesFilter();
    auto dialog = ui::MakeOpenFilesDialog(request, nullptr);
    // The dialog has one name filter for each filter in the request, and the last one is the
    // all-files filter.
    EXPECT_EQ(dialog->nameFilters().size(), static_cast<int>(request.Filters.size()));
    EXPECT_EQ(dialog->nameFilters().last(), "All files (*.*) (*)");
    dialog->setDirectory(QString::fromStdString(dir));
    dialog->show();
    // The dialog's own file system model is found as its child and shows what the first filter
    // lets through.
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    auto listed = [&] {
        std::set<std::string> names;
        // The model reads the folder in the background, so row counts under root can grow over
        // time; the check polls for up to ten seconds.
        const QModelIndex root = model->index(QString::fromStdString(dir));
        for (int i = 0; i < model->rowCount(root); ++i)
            names.insert(model->index(i, 0, root).data().toString().toStdString());
        return names;
    };
    // Upper-case and mixed-case extensions pass the filter, while notes.txt is left out.
    const std::set<std::string> media = {"clip.avi", "CLIP2.AVI", "Movie.Mp4"};
    EXPECT_TRUE(SpinUntil([&] { return listed() == media; }, 10s));
    EXPECT_EQ(listed(), media);
    dialog->hide();
}

} // namespace
} // namespace vantiq::test
