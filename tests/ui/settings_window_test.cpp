// The settings window, the preferences window and the folder chooser on the offscreen
// platform: typed text checked on the way out of a box, OK's keys in order for each kind of
// format, Cancel writing nothing, the picker, the main window's buttons and menu, the
// preferences' rules, the chooser refusing an optical disc, and one format set through the
// window and converted.
#include "app/batch_run.h"
#include "app/engine_file_opener.h"
#include "app/file_list.h"
#include "app/format_catalogue.h"
#include "app/global_object.h"
#include "app/option_builder.h"
#include "app/output_path.h"
#include "app/settings.h"
#include "app/settings_form.h"
#include "convert/convert_engine.h"
#include "media/probe/media_probe.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/bridge/qt_dispatcher.h"
#include "ui/skins/skins.h"
#include "ui/widgets/format_drop_down.h"
#include "ui/windows/fm_directory.h"
#include "ui/windows/frm_main.h"
#include "ui/windows/frm_preference.h"
#include "ui/windows/frm_settings.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vantiq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using app::TOptionBoxId;

// The shipped catalogue with section 107 removed, GSM offered by format 204 and no video
// encoder list for format 109.
std::string EditedCatalogue() {
    // Builds the catalogue text from the shipped file using plain text searches, so each edit
    // depends on how that file is laid out.
    std::string text = Slurp(SourceCatalogue());
    const size_t start = text.find("[formatInfo107]");
    const size_t end = text.find("\n[", start + 1);
    // Erases from the section header up to and including the newline before the next "[" header,
    // so the following section keeps its own header line.
    text.erase(start, end + 1 - start);
    const size_t wav = text.find("[formatInfo204]");
    // The search starts at the 204 header, so the first PCM_S16 encoder line after it is the one
    // that gains GSM.
    const size_t encoder = text.find("AudioEncoder=PCM_S16", wav);
    text.replace(encoder, std::string("AudioEncoder=PCM_S16").size(), "AudioEncoder=PCM_S16,GSM");
    // The same pattern: the first dvvideo line after the 109 header becomes "null", which leaves
    // that format without a video encoder list.
    const size_t dv = text.find("VideoEncoder=dvvideo", text.find("[formatInfo109]"));
    text.replace(dv, std::string("VideoEncoder=dvvideo").size(), "VideoEncoder=null");
    return text;
}

class SettingsWindowTest : public UiTest {
protected:
    // The order matters: folders first, then the edited catalogue and the settings file, then the
    // context that reads both.
    void SetUp() override {
        MakeFolders("settings-window");
        InstallCatalogue(EditedCatalogue());
        // Output and snapshot folders both point at the test's output folder, so the preference
        // window opens with a writable folder.
        WriteSettings("[settings]\nOutPutDir=" + m_out + "\nSnapOutPutDir=" + m_out + "\n");
        MakeContext();
    }
    void TearDown() override {
        // The windows are destroyed before the base teardown because they were built on
        // *m_context.
        m_settingsWindow.reset();
        m_preference.reset();
        UiTest::TearDown();
    }

    // Waits until the window is both exposed and active, so the simulated key and mouse events
    // reach it on the offscreen platform.
    template <class W> void ShowActive(W& window) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ui::TfrmSettings& ShowSettings() {
        // The window is built only once, so later calls show the same object again, and tests can
        // check what a new showing reloads.
        if (!m_settingsWindow)
            m_settingsWindow = std::make_unique<ui::TfrmSettings>(*m_context);
        ShowActive(*m_settingsWindow);
        return *m_settingsWindow;
    }
    ui::TfrmPreference& ShowPreference() {
        if (!m_preference)
            m_preference = std::make_unique<ui::TfrmPreference>(
                *m_context, [this](const QString& line) { m_log << line; });
        ShowActive(*m_preference);
        return *m_preference;
    }

    // The settings window's picker: a press x pixels into a row.
    void PressRow(ui::TfrmSettings& w, int row, int x) {
        // The press lands at the row's vertical centre, taken from visualRect, so the row must be
        // on screen. ChooseFormat scrolls to it for that reason.
        QRect r = w.lst1()->visualRect(w.lst1()->model()->index(row, 0));
        QTest::mousePress(w.lst1()->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() + x, r.center().y()));
        QTest::mouseRelease(w.lst1()->viewport(), Qt::LeftButton, {},
                            QPoint(r.left() + x, r.center().y()));
    }
    // Chooses a format with the mouse: open the list, expand its group, press the entry.
    void ChooseFormat(ui::TfrmSettings& w, int code) {
        // The button is clicked only while the list is hidden, so the list is open afterwards
        // either way.
        if (!w.lst1()->isVisible())
            QTest::mouseClick(w.imgbtn1(), Qt::LeftButton);
        ASSERT_TRUE(w.lst1()->isVisible());
        // Format codes group by hundreds: 204 falls in group 2, and 0 to 99 fall in group 0.
        const int group = code / 100;
        for (int row = 0; row < w.Picker().RowCount(); ++row) {
            const auto& info = w.Picker().Row(row).Info;
            // Only a collapsed group is pressed, so its entries appear, and an already open group
            // is left as it is.
            if (info.IsGroup && info.Code == group && info.Collapsed) {
                PressRow(w, row, 10);
                break;
            }
        }
        // The rows are scanned again because expanding a group shifts the row indexes of every
        // entry below it.
        for (int row = 0; row < w.Picker().RowCount(); ++row) {
            const auto& info = w.Picker().Row(row).Info;
            if (info.IsEntry && info.Code == code) {
                w.lst1()->scrollTo(w.lst1()->model()->index(row, 0));
                PressRow(w, row, 40);
                break;
            }
        }
        // Choosing an entry must both set the current code and close the list, or the helper fails
        // the test.
        ASSERT_EQ(w.Picker().CurrentCode(), code);
        ASSERT_FALSE(w.lst1()->isVisible());
    }
    // Typing into a box (over its whole text) and pasting into it.
    void Type(QComboBox* box, const QString& text) {
        // Selecting all first makes the input replace the whole text rather than add to it.
        box->setFocus(Qt::TabFocusReason);
        box->lineEdit()->selectAll();
        // Sent key by key, so the box's per-key filter applies. The row for "32ox24x0" relies on
        // this.
        QTest::keyClicks(box, text);
    }
    void Paste(QComboBox* box, const QString& text) {
        box->setFocus(Qt::TabFocusReason);
        box->lineEdit()->selectAll();
        // insert goes past the per-key filter, so only the check made when the box is left can
        // reject pasted text.
        box->lineEdit()->insert(text);
    }
    void SelectItem(QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        // A missing item fails here and names the text that was looked for.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
    }
    // A click on a check box's square.
    void ClickBox(QAbstractButton* box) {
        // Eight pixels from the left edge hits the check square rather than the label.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    std::vector<std::string> Keys(int code) {
        // Returns the format section's keys in file order, so the tests can compare the order OK
        // writes them in.
        return m_settings->Ini().ReadSection(app::FormatSection(code));
    }

    QStringList m_log;
    std::unique_ptr<ui::TfrmSettings> m_settingsWindow;
    std::unique_ptr<ui::TfrmPreference> m_preference;
};

TEST_F(SettingsWindowTest, TypedTextIsCheckedWhenTheBoxIsLeft) {
    WriteSettings("[settings]\nFormatCode=0\nFormatName=Microsoft Xbox WMV Video (*.wmv)\n");
    // A snapshot of the whole settings file, used to show later that Cancel changed nothing in it.
    const std::string before = SettingsText();
    ui::TfrmSettings& w = ShowSettings();
    EXPECT_EQ(w.windowTitle(), "Settings");
    EXPECT_EQ(w.edt1()->text(), "Microsoft Xbox WMV Video (*.wmv)");
    const char* even = "Frame Size must be a multiple of 2.\nThe correct value:";
    const struct {
        TOptionBoxId box;
        bool paste; // else typed key by key
        const char* input;
        std::string message; // empty: none
        const char* title;
        const char* after;
    } rows[] = {
        {app::obVideoSize, false, "321x240", std::string(even) + "320x240", "Input Error!",
         "320x240"},
        {app::obVideoSize, false, "0x0", std::string(even) + "2x2", "Input Error!", "2x2"},
        {app::obVideoSize, false, "32ox24x0", "", "", "32x240"}, // "o" and the second "x" dropped
        {app::obVideoSize, true, "as source", "", "", "as source"},
        {app::obVideoSize, true, "-320x240", "Frame Size is not a valid value!", "Warning",
         "640x480"},
        {app::obVideoSize, true, "32ox240", "Frame Size is not a valid value!", "Warning",
         "640x480"},
        {app::obVideoBitRate, false, "7a", "Please enter numerical.", "Warning", "7"},
        {app::obVideoBitRate, true, "-5", "Video BitRate is not a valid value!", "Warning", "1024"},
        {app::obSampleRate, true, "44k", "Audio SampleRate is not a valid value!", "Warning",
         "48000"},
        {app::obSampleRate, false, "22050", "", "", "22050"},
        {app::obAudioBitRate, true, "96.5", "", "", "96.5"},
        {app::obAudioBitRate, true, "1e3", "Audio BitRate is not a valid value!", "Warning", "96"},
    };
    // Each row is typed or pasted, then the box is left with Tab, and the message and the box's
    // final text are checked.
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string("box ") + std::to_string(r.box) + " \"" + r.input + "\"");
        m_dialogs.Messages.clear();
        QComboBox* box = w.Box(r.box);
        if (r.paste)
            Paste(box, QString::fromUtf8(r.input));
        else
            Type(box, QString::fromUtf8(r.input));
        // Tab moves focus on, which is what runs the check. Focus must leave the box even when a
        // message is shown.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), box);
        if (r.message.empty()) {
            EXPECT_TRUE(m_dialogs.Messages.empty()) << m_dialogs.Messages[0].Text;
        } else {
            ASSERT_EQ(m_dialogs.Messages.size(), 1u);
            EXPECT_EQ(m_dialogs.Messages[0].Text, r.message);
            EXPECT_EQ(m_dialogs.Messages[0].Title, r.title);
        }
        // A rejected paste does not bring back the previous text. After "as source", "-320x240"
        // leaves 640x480, and after "96.5", "1e3" leaves 96.
        EXPECT_EQ(box->currentText().toStdString(), r.after);
    }
    // A box left for Cancel is not checked, and Cancel writes nothing.
    m_dialogs.Messages.clear();
    // An invalid value is left in a box, then Cancel is pressed, which takes focus without running
    // the check.
    Paste(w.Box(app::obVideoBitRate), "-5");
    QTest::mouseClick(w.btnCancel(), Qt::LeftButton);
    EXPECT_TRUE(m_dialogs.Messages.empty());
    EXPECT_FALSE(w.isVisible());
    // The settings file must be byte-for-byte what it was before the window opened.
    EXPECT_EQ(SettingsText(), before);
}

TEST_F(SettingsWindowTest, OkWritesTheFormatSectionInOrderForEachKindOfFormat) {
    // The stored format (1) differs from the one chosen below (0), which shows that OK writes the
    // new choice.
    WriteSettings("[settings]\nFormatCode=1\n");
    // Every key a format section can hold, in the order OK writes them. Each case below expects
    // this list minus some keys.
    const std::vector<std::string> all = {
        "Description",    "iVideoSize",       "iVideoBitRate", "iVideoEncoder", "iFrameRate",
        "iSampleRate",    "iAudioBitRate",    "iChannel",      "iVolume",       "iAudioEncoder",
        "paraVideoSize",  "paraVideoBitRate", "paraFrameRate", "paraZoom",      "paraVideoEncoder",
        "paraSampleRate", "paraAudioBitRate", "paraChannel",   "paraVolume",    "paraAudioEncoder"};
    // Drops the named keys and keeps the order of all.
    auto without = [&](std::initializer_list<const char*> gone) {
        std::vector<std::string> keys;
        for (const auto& k : all)
            if (std::find(gone.begin(), gone.end(), k) == gone.end())
                keys.push_back(k);
        return keys;
    };

    // A video format, edited in every kind of box.
    ui::TfrmSettings& w = ShowSettings();
    ChooseFormat(w, 0);
    EXPECT_EQ(w.edt1()->text(), "Microsoft Xbox WMV Video (*.wmv)");
    // A typed size matches no list item, so below iVideoSize is -1 and paraVideoSize holds the
    // text.
    Type(w.Box(app::obVideoSize), "352x288");
    SelectItem(w.Box(app::obVideoEncoder), "WMV1");
    SelectItem(w.Box(app::obFrameRate), "25");
    SelectItem(w.cmbZoom(), "Pan and Scan");
    SelectItem(w.Box(app::obChannel), "mono 1 channel");
    SelectItem(w.Box(app::obVolume), "150%");
    QTest::mouseClick(w.btnOk(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(m_dialogs.Messages.empty());
    EXPECT_EQ(Keys(0), all);
    // Keys starting with i hold item indexes, and keys starting with para hold values. The volume
    // scales as 100% = 256, so 150% gives 384. Mono gives a paraChannel of 1.
    const std::pair<const char*, const char*> video[] = {
        {"Description", "Microsoft Xbox WMV Video (*.wmv)"},
        {"iVideoSize", "-1"},
        {"iVideoBitRate", "2"},
        {"iVideoEncoder", "1"},
        {"iFrameRate", "1"},
        {"iChannel", "0"},
        {"iVolume", "5"},
        {"paraVideoSize", "352x288"},
        {"paraVideoBitRate", "1500"},
        {"paraFrameRate", "25"},
        {"paraZoom", "pan"},
        {"paraVideoEncoder", "wmv1"},
        {"paraSampleRate", "44100"},
        {"paraChannel", "1"},
        {"paraVolume", "384"},
        {"paraAudioEncoder", "wmav2"}};
    for (const auto& [key, value] : video)
        EXPECT_EQ(m_settings->FormatValue(0, key, "(missing)"), value) << key;
    EXPECT_EQ(m_settings->FormatCode(), 0);
    EXPECT_EQ(m_settings->FormatName(), "Microsoft Xbox WMV Video (*.wmv)");
    // This window's group states were saved: group 0 expanded.
    EXPECT_FALSE(m_settings->GroupCollapsed(0));

    // The next showing reloads the typed size from the file.
    ShowSettings();
    EXPECT_EQ(w.Box(app::obVideoSize)->currentText(), "352x288");
    EXPECT_EQ(w.cmbZoom()->currentText(), "Pan and Scan");

    // An audio format: the video boxes and zoom are off, no video encoder is written.
    ChooseFormat(w, 200);
    for (TOptionBoxId id :
         {app::obVideoSize, app::obVideoBitRate, app::obVideoEncoder, app::obFrameRate})
        EXPECT_FALSE(w.Box(id)->isEnabled()) << id;
    EXPECT_FALSE(w.cmbZoom()->isEnabled());
    EXPECT_TRUE(w.Box(app::obAudioBitRate)->isEnabled());
    QTest::mouseClick(w.btnOk(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Keys(200), without({"paraVideoEncoder"}));
    EXPECT_EQ(m_settings->FormatValue(200, "paraAudioEncoder", ""), "libmp3lame");
    EXPECT_EQ(m_settings->FormatCode(), 200);

    // A format the catalogue has no section for: every box empty and off; OK completes.
    ShowSettings();
    // Section 107 was cut from the catalogue, so every box is empty and disabled. OK still writes
    // a section.
    ChooseFormat(w, 107);
    for (int i = 0; i < app::kOptionBoxCount; ++i) {
        EXPECT_EQ(w.Box(TOptionBoxId(i))->count(), 0) << i;
        EXPECT_FALSE(w.Box(TOptionBoxId(i))->isEnabled()) << i;
    }
    QTest::mouseClick(w.btnOk(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Keys(107),
              without({"paraVideoEncoder", "paraChannel", "paraVolume", "paraAudioEncoder"}));
    // Without items, iVolume is written as -1, and paraVideoSize is written but left empty.
    EXPECT_EQ(m_settings->FormatValue(107, "iVolume", ""), "-1");
    EXPECT_EQ(m_settings->FormatValue(107, "paraVideoSize", "(missing)"), "");
    EXPECT_EQ(m_settings->FormatCode(), 107);

    // GSM: the sample rate and the channels are stored for it, whatever the boxes show.
    ShowSettings();
    // The edited catalogue offers GSM for 204. Choosing it overrides the sample rate and channels
    // chosen below.
    ChooseFormat(w, 204);
    SelectItem(w.Box(app::obAudioEncoder), "GSM");
    SelectItem(w.Box(app::obSampleRate), "48000");
    SelectItem(w.Box(app::obChannel), "stereo 2 channels");
    QTest::mouseClick(w.btnOk(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Keys(204), without({"paraVideoEncoder"}));
    EXPECT_EQ(m_settings->FormatValue(204, "paraAudioEncoder", ""), "libgsm");
    EXPECT_EQ(m_settings->FormatValue(204, "paraSampleRate", ""), "8000");
    EXPECT_EQ(m_settings->FormatValue(204, "paraChannel", ""), "1");
    // Stored as 8000 Hz mono whatever the boxes showed, with iSampleRate 3 as the item index
    // written for 8000.
    EXPECT_EQ(m_settings->FormatValue(204, "iSampleRate", ""), "3");
    EXPECT_TRUE(m_dialogs.Messages.empty());
}

TEST_F(SettingsWindowTest, CancelAndDefaultWriteNothingAndABadVolumeStopsOk) {
    // Only format 2 has a section, with iVolume=1, so format 0 starts from the catalogue and
    // format 2 from its own section.
    WriteSettings("[settings]\nFormatCode=0\nFormatName=Microsoft Xbox WMV Video (*.wmv)\n"
                  "OutPutDir=" +
                  m_out + "\n[formatInfo2]\niVolume=1\n");
    const std::string before = SettingsText();
    ui::TfrmSettings& w = ShowSettings();
    // No section for the format yet: the catalogue's defaults, not item 0.
    EXPECT_EQ(w.Box(app::obVideoSize)->currentText(), "640x480");
    EXPECT_EQ(w.Box(app::obVolume)->currentText(), "100%");
    // Another format, edits, Default, then Cancel: the file is byte-identical.
    ChooseFormat(w, 105);
    EXPECT_EQ(w.edt1()->text(), "WMV Video (*.wmv)");
    Type(w.Box(app::obVideoSize), "100x100");
    SelectItem(w.cmbZoom(), "Pan and Scan");
    // Default resets every box to the catalogue's default index and the zoom box to Letterbox.
    QTest::mouseClick(w.btnDefault(), Qt::LeftButton);
    EXPECT_EQ(w.cmbZoom()->currentText(), "Letterbox"); // a new user's zoom
    // The expected text is the catalogue's VideoSize item at the default index for format 105.
    EXPECT_EQ(
        w.Box(app::obVideoSize)->currentText().toStdString(),
        m_catalogue->ChoiceList(
            105, "VideoSize")[static_cast<size_t>(m_catalogue->DefaultIndex(105, "iVideoSize"))]);
    // Escape acts as Cancel: the window closes and the file stays byte-identical, even after a
    // format change and Default.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(SettingsText(), before);
    // The title bar's close is a Cancel too; the next showing is the stored state again.
    ShowSettings();
    EXPECT_EQ(w.edt1()->text(), "Microsoft Xbox WMV Video (*.wmv)");
    EXPECT_EQ(w.Picker().CurrentCode(), 0);
    ChooseFormat(w, 2);
    // iVolume=1 in the stored section selects item 1, which is 50%.
    EXPECT_EQ(w.Box(app::obVolume)->currentText(), "50%"); // its section's item 1
    // The title bar's close is also a Cancel and writes nothing.
    w.close();
    EXPECT_EQ(SettingsText(), before);

    // A volume item that is no number: the message, nothing written, the window stays.
    ShowSettings();
    // A volume item whose number part does not parse makes OK refuse to close.
    w.Box(app::obVolume)->addItem("abc%");
    w.Box(app::obVolume)->setCurrentIndex(w.Box(app::obVolume)->count() - 1);
    QTest::mouseClick(w.btnOk(), Qt::LeftButton);
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_EQ(m_dialogs.Messages[0].Text, "Volume is not a valid value!");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(SettingsText(), before);
    // Enter on a typed box runs OK, which checks it first.
    m_dialogs.Messages.clear();
    // A valid volume is restored first, so in the next step only the video size fails.
    SelectItem(w.Box(app::obVolume), "100%");
    Type(w.Box(app::obVideoSize), "321x240");
    // Return on the box runs OK. The size check runs first, turns 321 into 320 with an Input
    // Error, and stops OK.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_EQ(m_dialogs.Messages[0].Title, "Input Error!");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(SettingsText(), before);
    EXPECT_EQ(w.Box(app::obVideoSize)->currentText(), "320x240");
    // A second OK accepts the corrected size and writes 320x240 with 100% stored as 256.
    QTest::mouseClick(w.btnOk(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(m_settings->FormatValue(0, "paraVideoSize", ""), "320x240");
    EXPECT_EQ(m_settings->FormatValue(0, "paraVolume", ""), "256");
}

TEST_F(SettingsWindowTest, ThePickerOpensDownwardAndOnlyChangesThisWindow) {
    // Three stored group entries under lstformat, with which the picker opens at 80 pixels high.
    // The three presses below are needed to expand every group.
    WriteSettings("[settings]\nFormatCode=1\n[lstformat]\n0=1\n1=1\n2=1\n");
    const std::string before = SettingsText();
    ui::TfrmSettings& w = ShowSettings();
    EXPECT_EQ(w.edt1()->text(), "Microsoft Xbox AVI Video (*.avi)");
    QTest::mouseClick(w.imgbtn1(), Qt::LeftButton);
    ASSERT_TRUE(w.lst1()->isVisible());
    const QPoint fieldBottom = w.edt1()->mapTo(&w, QPoint(0, w.edt1()->height()));
    // The list opens below the name field and overlaps its bottom edge by one pixel.
    EXPECT_EQ(w.lst1()->geometry().top(), fieldBottom.y() - 1);
    EXPECT_EQ(w.lst1()->height(), 80);
    // Every group expanded: 23 rows, the list stops at 247 pixels.
    PressRow(w, 0, 5);
    PressRow(w, 4, 5);
    PressRow(w, 15, 5);
    EXPECT_EQ(w.Picker().RowCount(), 23);
    EXPECT_EQ(w.lst1()->height(), 247);
    // A press on another control closes it; opening again selects the current name's row.
    QTest::mouseClick(w.findChild<QWidget*>("Audio Options"), Qt::LeftButton);
    EXPECT_FALSE(w.lst1()->isVisible());
    // Clicking the name field also opens the list, and a second click closes it.
    QTest::mouseClick(w.edt1(), Qt::LeftButton);
    ASSERT_TRUE(w.lst1()->isVisible());
    // On opening, the selection follows the name in the field, not the row pressed last.
    EXPECT_EQ(w.Picker().Row(w.Picker().Selected()).Text, "Microsoft Xbox AVI Video (*.avi)");
    QTest::mouseClick(w.edt1(), Qt::LeftButton);
    EXPECT_FALSE(w.lst1()->isVisible());
    // Choosing reloads the boxes and writes nothing.
    ChooseFormat(w, 206);
    EXPECT_EQ(w.Box(app::obAudioEncoder)->currentText(), "AC-3");
    EXPECT_FALSE(w.Box(app::obVideoSize)->isEnabled());
    EXPECT_EQ(SettingsText(), before);
    // No video encoder list: the video boxes and zoom are off (grey), their items kept.
    ChooseFormat(w, 109);
    for (TOptionBoxId id : {app::obVideoSize, app::obVideoBitRate, app::obFrameRate}) {
        EXPECT_FALSE(w.Box(id)->isEnabled()) << id;
        EXPECT_GT(w.Box(id)->count(), 0) << id;
    }
    EXPECT_EQ(w.Box(app::obVideoSize)->currentText(), "720x576");
    EXPECT_FALSE(w.cmbZoom()->isEnabled());
    EXPECT_TRUE(w.Box(app::obAudioEncoder)->isEnabled());
    // The option boxes show every item at once.
    QComboBox* volume = w.Box(app::obVolume);
    // Each option box shows all of its items in its popup without scrolling.
    EXPECT_EQ(volume->maxVisibleItems(), volume->count());
    // Calls the Cancel handler directly, with no click.
    w.btnCancelClick();
    EXPECT_EQ(SettingsText(), before);
}

TEST_F(SettingsWindowTest, TheMainWindowOpensBothWindowsAndShowsTheStoredFormatAfterOk) {
    m_window = std::make_unique<ui::TfrmMain>(*m_context);
    ShowActive(*m_window);
    ui::TfrmMain& w = *m_window;
    auto* options = w.findChild<QPushButton*>("btnOptions");
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->isEnabled());
    // The button starts enabled and has no tooltip.
    EXPECT_TRUE(options->toolTip().isEmpty());
    // Settings: choose WMV Video and OK.
    QTimer::singleShot(0, [&] {
        ui::TfrmSettings* s = w.SettingsWindow();
        ASSERT_TRUE(s && s->isVisible());
        ChooseFormat(*s, 105);
        QTest::mouseClick(s->btnOk(), Qt::LeftButton);
    });
    QTest::mouseClick(options, Qt::LeftButton);
    ASSERT_TRUE(w.SettingsWindow());
    EXPECT_FALSE(w.SettingsWindow()->isVisible());
    // After OK, the main window shows the stored format's name and code.
    EXPECT_EQ(w.edt1()->text(), "WMV Video (*.wmv)");
    EXPECT_EQ(w.CurrentFormatCode(), 105);
    EXPECT_EQ(m_settings->FormatCode(), 105);
    // The tool bar's Settings and Tools > Settings open the same window; Cancel changes
    // nothing.
    QMenu* tools = nullptr;
    // The Tools menu and its items are found by their texts, including the & mnemonic markers.
    for (QMenu* menu : w.findChildren<QMenu*>())
        if (menu->title() == "&Tools")
            tools = menu;
    ASSERT_TRUE(tools);
    QAction* settingsItem = nullptr;
    QAction* preferenceItem = nullptr;
    for (QAction* a : tools->actions()) {
        if (a->text() == "Se&ttings")
            settingsItem = a;
        if (a->text() == "&Preference")
            preferenceItem = a;
    }
    ASSERT_TRUE(settingsItem && preferenceItem);
    EXPECT_TRUE(settingsItem->isEnabled());
    EXPECT_TRUE(preferenceItem->isEnabled());
    // Kept so the test can show that the menu item opens the same window object rather than a new
    // one.
    ui::TfrmSettings* first = w.SettingsWindow();
    const std::string before = SettingsText();
    QTimer::singleShot(0, [&] { w.SettingsWindow()->btnCancelClick(); });
    settingsItem->trigger();
    EXPECT_EQ(w.SettingsWindow(), first);
    EXPECT_EQ(w.edt1()->text(), "WMV Video (*.wmv)");
    // Tools > Preference.
    QTimer::singleShot(0, [&] {
        ui::TfrmPreference* p = w.PreferenceWindow();
        ASSERT_TRUE(p && p->isVisible());
        EXPECT_EQ(p->windowTitle(), "Preference");
        p->btnCancelClick();
    });
    preferenceItem->trigger();
    ASSERT_TRUE(w.PreferenceWindow());
    EXPECT_FALSE(w.PreferenceWindow()->isVisible());
    // The first format section starts at the same offset, so Cancel in either window added nothing
    // before it.
    EXPECT_EQ(SettingsText().find("[formatInfo"), before.find("[formatInfo"));
}

TEST_F(SettingsWindowTest, EveryControlHasANameForAssistiveTechnology) {
    ui::TfrmSettings& s = ShowSettings();
    ui::TfrmPreference& p = ShowPreference();
    ui::TfmDirectory chooser(m_dialogs);
    ShowActive(chooser);
    // Checks the settings window, the preference window and the folder chooser.
    for (QWidget* window : std::initializer_list<QWidget*>{&s, &p, &chooser}) {
        for (QWidget* child : window->findChildren<QWidget*>()) {
            // Only named widgets that can take focus are checked. Qt's own children, named with
            // "qt_", are skipped.
            if (child->focusPolicy() != Qt::NoFocus && !child->objectName().isEmpty() &&
                !child->objectName().startsWith("qt_")) {
                EXPECT_FALSE(child->accessibleName().isEmpty())
                    << window->objectName().toStdString() << " "
                    << child->objectName().toStdString();
            }
        }
    }
    // reject closes the chooser before it goes out of scope.
    chooser.reject();
}

TEST_F(SettingsWindowTest, PreferencesShowTheStoredValuesAndKeepOneOfEachChoice) {
    // Full size only, JPG only, quality 45 and priority 2, so the first checks can show each
    // stored value in its control.
    WriteSettings("[settings]\nSnapOutPutDir=" + m_out +
                  "\nsnapFullSize=1\nsnapSmallSize=0\nsnapBmp=0\nsnapJpg=1\njpgCmp=45\n"
                  "priority=2\n");
    const std::string before = SettingsText();
    ui::TfrmPreference& p = ShowPreference();
    EXPECT_EQ(p.edtSnapDirectory()->text().toStdString(), m_out);
    EXPECT_TRUE(p.ckFullSize()->isChecked());
    EXPECT_FALSE(p.ckSmallSize()->isChecked());
    EXPECT_FALSE(p.ckBmp()->isChecked());
    EXPECT_TRUE(p.ckJpg()->isChecked());
    EXPECT_TRUE(p.spedCmp()->isEnabled());
    EXPECT_EQ(p.spedCmp()->value(), 45);
    EXPECT_EQ(p.trcCmp()->value(), 45);
    EXPECT_TRUE(p.PriorityItem(2)->isChecked());
    EXPECT_EQ(p.PriorityItem(2)->text(), "Lower");

    // JPG is the only format: clicking it leaves it checked; the same for Full Size.
    ClickBox(p.ckJpg());
    EXPECT_TRUE(p.ckJpg()->isChecked());
    ClickBox(p.ckFullSize());
    EXPECT_TRUE(p.ckFullSize()->isChecked());
    // BMP on, JPG off: the quality controls go off; BMP alone then stays on.
    ClickBox(p.ckBmp());
    // With BMP checked, JPG may be cleared, and the quality spin box and slider are disabled with
    // it.
    ClickBox(p.ckJpg());
    EXPECT_FALSE(p.ckJpg()->isChecked());
    EXPECT_FALSE(p.spedCmp()->isEnabled());
    EXPECT_FALSE(p.trcCmp()->isEnabled());
    ClickBox(p.ckBmp());
    EXPECT_TRUE(p.ckBmp()->isChecked());
    ClickBox(p.ckJpg());
    EXPECT_TRUE(p.ckJpg()->isChecked());
    EXPECT_TRUE(p.spedCmp()->isEnabled());
    // Slider and spin box follow each other.
    p.trcCmp()->setValue(77);
    EXPECT_EQ(p.spedCmp()->value(), 77);
    p.spedCmp()->setValue(3);
    EXPECT_EQ(p.trcCmp()->value(), 3);

    // Default, then Cancel: nothing written; the next showing has the stored values again.
    QTest::mouseClick(p.btnDefault(), Qt::LeftButton);
    EXPECT_EQ(p.edtSnapDirectory()->text().toStdString(), m_home + "/vavedadarudure");
    EXPECT_TRUE(p.ckBmp()->isChecked());
    EXPECT_FALSE(p.ckJpg()->isChecked());
    EXPECT_FALSE(p.spedCmp()->isEnabled());
    EXPECT_EQ(p.spedCmp()->value(), 20);
    EXPECT_TRUE(p.PriorityItem(1)->isChecked());
    QTest::mouseClick(p.btnCancel(), Qt::LeftButton);
    EXPECT_FALSE(p.isVisible());
    // Cancel after Default writes nothing, and the next showing reloads 45, JPG and priority 2
    // from the file.
    EXPECT_EQ(SettingsText(), before);
    ShowPreference();
    EXPECT_FALSE(p.ckBmp()->isChecked());
    EXPECT_EQ(p.spedCmp()->value(), 45);
    EXPECT_TRUE(p.PriorityItem(2)->isChecked());

    // OK writes the six keys.
    ClickBox(p.ckSmallSize());
    ClickBox(p.PriorityItem(0));
    p.spedCmp()->setValue(90);
    QTest::mouseClick(p.btnOk(), Qt::LeftButton);
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(m_settings->SnapOutputDir(), m_out);
    EXPECT_TRUE(m_settings->SnapFullSize());
    EXPECT_TRUE(m_settings->SnapSmallSize());
    EXPECT_FALSE(m_settings->SnapBmp());
    EXPECT_TRUE(m_settings->SnapJpg());
    EXPECT_EQ(m_settings->JpgCompression(), 90);
    EXPECT_EQ(m_settings->Priority(), 0);
}

TEST_F(SettingsWindowTest, PreferencesBrowseAndOpenTheSnapshotFolder) {
    // A snapshot folder that cannot be written at the first showing: the home folder's.
    std::ofstream(m_dir + "/plainfile") << "x";
    WriteSettings("[settings]\nSnapOutPutDir=" + m_dir + "/plainfile/sub\n");
    ui::TfrmPreference& p = ShowPreference();
    const std::string fallback = m_home + "/vavedadarudure";
    EXPECT_EQ(p.edtSnapDirectory()->text().toStdString(), fallback);
    // The fallback folder is written to the settings at the first showing, not only shown.
    EXPECT_EQ(m_settings->SnapOutputDir(), fallback);

    // "/" is refused; the folder shown does nothing; a new one is stored at once.
    const std::string before = SettingsText();
    // One folder is queued for each Browse press: "/" for the first, then the current folder for
    // the second.
    m_dialogs.FoldersToChoose = {"/", fallback};
    QTest::mouseClick(p.btnBrows(), Qt::LeftButton);
    QTest::mouseClick(p.btnBrows(), Qt::LeftButton);
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_EQ(m_dialogs.Messages[0].Text, "The path / is not a valid directory.");
    EXPECT_EQ(m_dialogs.Messages[0].Title, "Warning");
    // Both dialogs opened at the fallback folder. Choosing the folder already shown changed
    // nothing in the file.
    EXPECT_EQ(m_dialogs.ChooseInitial, (std::vector<std::string>{fallback, fallback}));
    EXPECT_EQ(SettingsText(), before);
    // The trailing space is part of the folder name and must come back unchanged.
    const std::string chosen = m_dir + "/snaps ";
    fs::create_directories(chosen);
    m_dialogs.FoldersToChoose = {chosen};
    QTest::mouseClick(p.btnBrows(), Qt::LeftButton);
    EXPECT_EQ(p.edtSnapDirectory()->text().toStdString(), chosen);
    // Browse stores the chosen folder at once, without waiting for OK, and Cancel below does not
    // undo it.
    EXPECT_EQ(m_settings->SnapOutputDir(), chosen);
    // Cancel keeps what Browse stored; Open opens the stored folder.
    QTest::mouseClick(p.btnOpen(), Qt::LeftButton);
    // Open asks for the stored folder to be opened, and m_opened records the request.
    EXPECT_EQ(m_opened, std::vector<std::string>{chosen});
    QTest::mouseClick(p.btnCancel(), Qt::LeftButton);
    EXPECT_EQ(m_settings->SnapOutputDir(), chosen);
}

TEST_F(SettingsWindowTest, TheChooserRefusesAFolderOnAnOpticalDisc) {
    const std::string disc = m_dir + "/disc";
    const std::string plain = m_dir + "/plain";
    fs::create_directories(disc + "/inner");
    fs::create_directories(plain);
    // The chooser object owns the window. ChooseFolder shows it and waits until it closes.
    ui::TDirectoryChooser chooser(m_dialogs);
    ui::TfmDirectory& c = chooser.Window();
    const std::string canonicalDisc = fs::canonical(disc).string();
    // The injected mount table lists the disc folder, by its canonical path, as an iso9660 mount,
    // so any folder at or below it counts as being on a disc.
    c.SetMountTable(
        [&] { return "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 " + canonicalDisc + " iso9660 ro 0 0\n"; });
    EXPECT_EQ(c.windowTitle(), "Brows");

    // Opened at the folder given; Ok on the disc (or below it): refused, the chooser stays.
    std::string folder = "unchanged";
    bool result = true;
    // A watchdog: if a step below fails before closing the chooser, reject ends ChooseFolder after
    // 20 s.
    QTimer::singleShot(20000, &c, [&] { c.reject(); }); // a failed step must not hang the test
    // These steps run from inside ChooseFolder's wait, once the chooser is showing.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(c.isVisible());
        EXPECT_EQ(c.SelectedFolder().toStdString(), disc + "/inner");
        EXPECT_TRUE(c.btnOk()->isEnabled());
        // The start folder is below the disc mount, so Ok is refused with an information message
        // and the chooser stays open.
        QTest::mouseClick(c.btnOk(), Qt::LeftButton);
        ASSERT_EQ(m_dialogs.Messages.size(), 1u);
        EXPECT_EQ(m_dialogs.Messages[0].Text,
                  "Output folder cannot be located in CD-ROM.Please select another folder.");
        EXPECT_EQ(m_dialogs.Messages[0].Title, "Vantiq");
        EXPECT_EQ(m_dialogs.Messages[0].Icon, app::TMsgIcon::Information);
        EXPECT_TRUE(c.isVisible());
        EXPECT_TRUE(c.ChosenPath().empty());
        // Another folder, selected with a right click: taken.
        c.SelectFolder(QString::fromStdString(m_dir));
        c.stview_selectdir()->expand(c.stview_selectdir()->currentIndex());
        SpinUntil(
            [&] {
                return c.stview_selectdir()->model()->rowCount(
                           c.stview_selectdir()->currentIndex()) >= 2;
            },
            30s);
        QModelIndex target;
        const int rows =
            c.stview_selectdir()->model()->rowCount(c.stview_selectdir()->currentIndex());
        for (int row = 0; row < rows; ++row) {
            QModelIndex i =
                c.stview_selectdir()->model()->index(row, 0, c.stview_selectdir()->currentIndex());
            if (i.data().toString() == "plain")
                target = i;
        }
        ASSERT_TRUE(target.isValid());
        QRect rect = c.stview_selectdir()->visualRect(target);
        // A right click also selects a folder, and the following Ok accepts it.
        QTest::mouseClick(c.stview_selectdir()->viewport(), Qt::RightButton, {}, rect.center());
        EXPECT_EQ(c.SelectedFolder().toStdString(), plain);
        QTest::mouseClick(c.btnOk(), Qt::LeftButton);
    });
    // Returns true and fills folder only after an accepted Ok, so the value is set by the last Ok.
    result = chooser.ChooseFolder("Output folder", disc + "/inner", folder);
    EXPECT_TRUE(result);
    EXPECT_EQ(folder, plain);
    EXPECT_EQ(c.ChosenPath(), plain);

    // The title bar's close after that Ok: a Cancel, the earlier choice does not apply.
    folder = "unchanged";
    // A close after the earlier Ok still counts as Cancel: ChooseFolder returns false, leaves
    // folder as it was and clears ChosenPath.
    QTimer::singleShot(0, [&] { c.close(); });
    EXPECT_FALSE(chooser.ChooseFolder("Output folder", plain, folder));
    EXPECT_EQ(folder, "unchanged");
    EXPECT_TRUE(c.ChosenPath().empty());
    // Escape and Cancel likewise; a start folder that does not exist opens at home.
    QTimer::singleShot(0, [&] {
        // The start folder given below does not exist, so the chooser opens at the home folder.
        EXPECT_EQ(c.SelectedFolder().toStdString(), m_home);
        QTest::keyClick(&c, Qt::Key_Escape);
    });
    EXPECT_FALSE(chooser.ChooseFolder("Output folder", m_dir + "/missing", folder));
    QTimer::singleShot(0, [&] { QTest::mouseClick(c.btnCancel(), Qt::LeftButton); });
    EXPECT_FALSE(chooser.ChooseFolder("Output folder", plain, folder));
    EXPECT_EQ(folder, "unchanged");
}

// Through the settings window: Xbox WMV at 320x240, 768 kbit/s, mono, volume 50%; OK; the
// clip converted through the batch run the main window starts; the output probed.
TEST_F(SettingsWindowTest, AFormatSetInTheWindowIsWhatTheConversionMakes) {
    m_window = std::make_unique<ui::TfrmMain>(*m_context);
    ShowActive(*m_window);
    ui::TfrmMain& w = *m_window;
    // Another format with a section of its own, which must stay as it is.
    app::WriteFormatDefaults(*m_settings, *m_catalogue, 105, "WMV Video (*.wmv)");
    const app::TIniSection other = app::TIniSection::Load(m_settings->Ini(), "formatInfo105");
    w.AddPaths({QString::fromStdString(Fixture("clip.mp4"))});
    // Adding is asynchronous, so the test waits until the list holds the clip and adding has
    // finished.
    ASSERT_TRUE(SpinUntil([&] { return m_files.Count() == 1 && !w.IsAdding(); }, 30s));

    // Runs once btnSettingsClick below has shown the settings window and waits for it to close.
    QTimer::singleShot(0, [&] {
        ui::TfrmSettings* s = w.SettingsWindow();
        ASSERT_TRUE(s);
        ASSERT_TRUE(QTest::qWaitForWindowActive(s));
        ChooseFormat(*s, 0);
        Type(s->Box(app::obVideoSize), "320x240");
        SelectItem(s->Box(app::obVideoBitRate), "768");
        SelectItem(s->Box(app::obChannel), "mono 1 channel");
        SelectItem(s->Box(app::obVolume), "50%");
        QTest::mouseClick(s->btnOk(), Qt::LeftButton);
    });
    w.btnSettingsClick();
    ASSERT_EQ(w.CurrentFormatCode(), 0);
    EXPECT_TRUE(m_dialogs.Messages.empty());
    // The stored values written by OK: the typed size, 768, mono as 1, and 50% volume as 128.
    for (const auto& [key, value] :
         std::vector<std::pair<const char*, const char*>>{{"paraVideoSize", "320x240"},
                                                          {"paraVideoBitRate", "768"},
                                                          {"paraChannel", "1"},
                                                          {"paraVolume", "128"}})
        EXPECT_EQ(m_settings->FormatValue(0, key, ""), value) << key;

    // Start's path: the batch run with the format the main window shows.
    struct TView : app::IBatchView {
        bool over = false;
        std::vector<app::TJobResult> ended;
        void JobEnded(const app::TJobResult& r) override { ended.push_back(r); }
        void RunOver() override { over = true; }
    } view;
    app::TBatchContext batch{m_engine, m_files, *m_settings, *m_catalogue, m_dialogs};
    // The run takes its format code from the main window, just as Start uses it.
    batch.FormatCode = w.CurrentFormatCode();
    app::TBatchRun run(batch, &view);
    ASSERT_TRUE(run.Prepare());
    run.Run();
    // The conversion runs off the GUI thread. Its results arrive as events, hence the spin, with
    // up to 120 s allowed.
    ASSERT_TRUE(SpinUntil([&] { return view.over; }, 120s));
    ASSERT_EQ(view.ended.size(), 1u);
    ASSERT_TRUE(view.ended[0].Finished && !view.ended[0].Failed) << view.ended[0].Message;
    const std::string output = view.ended[0].Output;
    // The output goes to the output folder as the source's base name with "_(new)" and the
    // format's extension.
    EXPECT_EQ(output, m_out + "/clip_(new).wmv");

    media::TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(output)) << probe.LastError();
    ASSERT_EQ(probe.VideoStreamCount(), 1);
    ASSERT_EQ(probe.AudioStreamCount(), 1);
    const AVFormatContext* ctx = probe.FormatContext();
    const AVCodecParameters* video = ctx->streams[probe.FirstVideoStream()]->codecpar;
    const AVCodecParameters* audio = ctx->streams[probe.FirstAudioStream()]->codecpar;
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    EXPECT_EQ(audio->ch_layout.nb_channels, 1);
    // 44100 Hz is the format's stored sample rate, which the window left unchanged.
    EXPECT_EQ(audio->sample_rate, 44100);
    // 768 kbit/s of video and 128 of audio, roughly, over a two-second clip.
    media::TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    // Wide bounds, since the encoders do not hit the requested rates exactly.
    EXPECT_GT(file.BitRate, 300'000);
    EXPECT_LT(file.BitRate, 1'600'000);
    // The volume the job was given: half.
    app::TFormatSections sections = app::LoadFormatSections(*m_settings, *m_catalogue, 0);
    app::TProbeResult source;
    app::TEngineFileOpener opener(m_engine);
    std::string error;
    ASSERT_TRUE(opener.OpenFile(Fixture("clip.mp4"), source, error)) << error;
    // ClearTasks runs after the probe, once the result has been read.
    opener.ClearTasks();
    app::TlvFilesRecord record;
    record.SourceFile = Fixture("clip.mp4");
    record.ZoomMode = m_settings->ZoomMode(0);
    engine::TInputOptions in;
    engine::TOutputOptions out;
    // Both option sets start from the engine's defaults, and BuildJobOptions then writes only what
    // the sections set.
    engine::InitInputOptions(in);
    engine::InitOutputOptions(out);
    app::BuildJobOptions(sections.Catalogue, sections.User, source, record, m_dialogs, in, out);
    // 50% becomes 128, half of the 256 that stands for 100%.
    EXPECT_EQ(out.AudioVolume, 128);
    EXPECT_EQ(out.AudioChannels, 1);

    // The other format's section is as it was.
    const app::TIniSection after = app::TIniSection::Load(m_settings->Ini(), "formatInfo105");
    // Format 105's section holds the same values it had before the conversion.
    EXPECT_EQ(after.Values(), other.Values());
}

} // namespace
} // namespace vantiq::test

namespace vantiq::test {
namespace {

// Pictures of the three windows in two skins, written when VANTIQ_SCREENSHOT_DIR names a
// folder (run under Xvfb to look at them); otherwise only that every picture is drawn.
TEST_F(SettingsWindowTest, PicturesOfTheWindowsInTwoSkins) {
    const char* folder = std::getenv("VANTIQ_SCREENSHOT_DIR");
    // Pending events are handled first, so layout and painting are done before the grab.
    auto save = [&](QWidget* widget, const std::string& name) {
        QCoreApplication::processEvents();
        const QImage picture = widget->grab().toImage();
        EXPECT_FALSE(picture.isNull()) << name;
        if (folder) {
            EXPECT_TRUE(picture.save(QString::fromStdString(std::string(folder) + "/" + name)));
        }
    };
    WriteSettings("[settings]\nFormatCode=0\nFormatName=Microsoft Xbox WMV Video (*.wmv)\n"
                  "SnapOutPutDir=" +
                  m_out + "\n");
    // Skins 0 and 4. Each window is shown and grabbed once per skin.
    for (int skin : {0, 4}) {
        ui::ApplySkin(skin);
        const std::string tag = "skin" + std::to_string(skin);
        // The same window object is reused for both skins and restyled by ApplySkin.
        ui::TfrmSettings& s = ShowSettings();
        save(&s, tag + "-settings-video.png");
        QTest::mouseClick(s.imgbtn1(), Qt::LeftButton);
        // Opens the picker and expands the first group, so the picture shows entries as well as
        // group rows.
        PressRow(s, 0, 5);
        save(&s, tag + "-settings-picker.png");
        ChooseFormat(s, 200);
        save(&s, tag + "-settings-audio.png");
        s.Box(app::obVolume)->showPopup();
        // The popup list is its own top-level window, so that window is grabbed rather than the
        // box.
        save(s.Box(app::obVolume)->view()->window(), tag + "-settings-volume-list.png");
        s.Box(app::obVolume)->hidePopup();
        s.btnCancelClick();
        ui::TfrmPreference& p = ShowPreference();
        save(&p, tag + "-preference.png");
        p.btnCancelClick();
        ui::TfmDirectory chooser(m_dialogs);
        chooser.SetStartFolder(m_out);
        ShowActive(chooser);
        // The condition is never true, so this just pumps events for 300 ms while the tree reads
        // its folders.
        SpinUntil([] { return false; }, 300ms); // the tree reads its folders
        save(&chooser, tag + "-chooser.png");
        chooser.reject();
    }
    // Skin 0 is applied again, so tests that run later do not inherit skin 4.
    ui::ApplySkin(0);
}

} // namespace
} // namespace vantiq::test
