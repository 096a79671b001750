// The progress window over real batches of the fixture clips (Qt offscreen): what its show
// sets, the live picture, the labels of each job, Pause/Resume in both windows, Cancel (by the
// button, the title bar or Escape) with a close arriving while it waits, the snapshot, the end
// actions through a stand-in, and Start with nothing to run.
#include "app/end_actions.h"
#include "app/engine_file_opener.h"
#include "app/global_object.h"
#include "app/picture_fit.h"
#include "app/snapshot.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_support.h"
#include "ui/bridge/qt_dispatcher.h"
#include "ui/windows/frm_progress.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <set>

namespace vantiq::test {
namespace {

using namespace vantiq::app;
namespace fs = std::filesystem;

// The end actions, recorded; the power-off is refused.
struct FakeEndActions : IEndActions {
    std::vector<std::string> opened;
    std::atomic<int> powerOffs{0};
    bool OpenFolder(const std::string& folder, std::string& error) override {
        opened.push_back(folder);
        return true;
    }
    bool PowerOff(std::string& error) override {
        ++powerOffs;
        error = "Access denied";
        return false;
    }
};

// Calls step every few milliseconds on the GUI thread (inside the modal window's loop and
// inside waits that serve timers) until it returns true; never inside itself.
class TWatcher {
public:
    explicit TWatcher(std::function<bool()> step) : m_step(std::move(step)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_inStep)
                return;
            m_inStep = true;
            if (m_step())
                m_timer.stop();
            m_inStep = false;
        });
        m_timer.start();
    }

private:
    std::function<bool()> m_step;
    QTimer m_timer;
    bool m_inStep = false;
};

template <class T> T* Control(QWidget* window, const char* name) {
    T* control = window ? window->findChild<T*>(name) : nullptr;
    EXPECT_NE(control, nullptr) << name;
    return control;
}

std::string Text(QWidget* window, const char* label) {
    auto* l = window->findChild<QLabel*>(label);
    return l ? l->text().toStdString() : "<none>";
}

class ProgressWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        InstallCatalogue();
        m_out = m_dir + "/out";
        m_snap = m_dir + "/snap";
        // One file after another: these runs check the labels of each job in turn.
        WriteSettings("[settings]\nOutPutDir=" + m_out + "\nSnapOutPutDir=" + m_snap +
                      "\njobsAtOnce=1\n");
        m_settings = std::make_unique<TSettings>(m_settingsPath);
        m_catalogue = std::make_unique<TFormatCatalogue>(m_cataloguePath);
        m_dispatcher = std::make_unique<ui::TQtDispatcher>();
        m_engine = std::make_unique<engine::TConvertEngine>();
        m_context = std::make_unique<ui::TUiContext>(ui::TUiContext{
            m_global, *m_settings, *m_catalogue, *m_engine, m_files, m_dialogs, *m_dispatcher});
        SetEndActions(&m_actions);
        // The main window's hidden buttons.
        for (auto [name, caption] : {std::pair{"btnStop", "Stop"}, std::pair{"btnPause", "Pause"},
                                     std::pair{"btnResume", "Resume"}}) {
            auto* b = new QPushButton(caption, &m_main);
            b->setObjectName(name);
            b->hide();
        }
    }
    void TearDown() override {
        SetEndActions(nullptr);
        m_context.reset();
        m_engine.reset();
        m_dispatcher.reset();
        AppTest::TearDown();
    }

    void AddRows(const std::vector<std::string>& names) {
        TEngineFileOpener opener(*m_engine);
        TAddContext context{*m_settings, *m_catalogue, m_dialogs, opener};
        std::vector<std::string> paths;
        for (const auto& n : names)
            paths.push_back(Fixture(n));
        ASSERT_EQ(m_files.AddFiles(paths, context).Added, static_cast<int>(names.size()));
    }

    ui::TfrmProgress* Window() { return m_main.findChild<ui::TfrmProgress*>("frmProgress"); }
    QAbstractButton* MainButton(const char* name) {
        for (auto* b : m_main.findChildren<QAbstractButton*>(name, Qt::FindDirectChildrenOnly))
            return b;
        return nullptr;
    }

    // Start, with a guard: a run that does not end in two minutes is cancelled and fails.
    bool Start() {
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            if (auto* w = Window())
                w->close();
        });
        guard.start(120'000);
        bool started = ui::RunBatchWithProgress(*m_context, &m_main);
        EXPECT_FALSE(timedOut);
        return started;
    }

    std::vector<fs::path> Outputs() {
        std::vector<fs::path> files;
        if (fs::is_directory(m_out))
            for (const auto& e : fs::directory_iterator(m_out))
                files.push_back(e.path());
        return files;
    }

    std::string m_out, m_snap;
    TGlobalObject m_global;
    TFileListModel m_files;
    TScriptedDialogs m_dialogs;
    FakeEndActions m_actions;
    std::unique_ptr<TSettings> m_settings;
    std::unique_ptr<TFormatCatalogue> m_catalogue;
    std::unique_ptr<ui::TQtDispatcher> m_dispatcher;
    std::unique_ptr<engine::TConvertEngine> m_engine;
    std::unique_ptr<ui::TUiContext> m_context;
    QWidget m_main;
};

TEST_F(ProgressWindowTest, NothingCheckedOnlyWarns) {
    AddRows({"clip.mp4"});
    m_files.UncheckAll();
    EXPECT_FALSE(Start());
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_EQ(m_dialogs.Messages[0].Text, "Please select a file by clicking the check box!");
    EXPECT_EQ(m_dialogs.Messages[0].Title, "Warning");
    EXPECT_EQ(m_dialogs.Messages[0].Buttons, TMsgButtons::Ok);
    EXPECT_EQ(Window(), nullptr);
}

// Two checked rows around an unchecked one: the show's state, the labels of each job (the
// second job updates the third row), the live picture, the end actions, the window closed.
TEST_F(ProgressWindowTest, ARunShowsItsJobsAndThePictureAndClosesAtTheEnd) {
    AddRows({"clip.mp4", "tone.mp3", "wide_640x360.mp4"});
    m_files.SetChecked(1, false);
    struct {
        bool checkedShow = false;
        bool sawPicture = false;
    } seen;
    TWatcher watcher([&] {
        ui::TfrmProgress* w = Window();
        if (!w || !w->isVisible())
            return false;
        if (!seen.checkedShow) {
            seen.checkedShow = true;
            EXPECT_EQ(w->size(), QSize(420, 460));
            EXPECT_EQ(w->windowTitle(), "Progress");
            EXPECT_TRUE(w->isModal());
            const struct {
                const char* name;
                const char* caption;
            } captions[] = {{"lblTimeCaption", "Current Time:"},
                            {"lblLengthCaption", "Length:"},
                            {"lblSizeCaption", "File Size:"},
                            {"lblProgressCaption", "Progress:"},
                            {"lblOutputCaption", "File:"}};
            for (const auto& c : captions)
                EXPECT_EQ(Text(w, c.name), c.caption);
            for (const char* value :
                 {"lblTime", "lblLength", "lblSize", "lblProgress", "lblOutput", "lblRemaining"})
                EXPECT_EQ(Text(w, value), "") << value;
            auto* shutDown = Control<QCheckBox>(w, "ckShutDown");
            auto* open = Control<QCheckBox>(w, "ckOpen");
            EXPECT_EQ(shutDown->text(), "Shut down computer after conversion");
            EXPECT_EQ(open->text(), "Open the output folder after conversion");
            EXPECT_FALSE(shutDown->isChecked());
            EXPECT_TRUE(open->isChecked());
            auto* pause = Control<QPushButton>(w, "btnPause");
            auto* resume = Control<QPushButton>(w, "btnResume");
            auto* cancel = Control<QPushButton>(w, "btnCancel");
            EXPECT_EQ(pause->text(), "Pause");
            EXPECT_EQ(resume->text(), "Resume");
            EXPECT_EQ(cancel->text(), "Cancel");
            EXPECT_TRUE(pause->isEnabled());
            EXPECT_FALSE(resume->isEnabled());
            EXPECT_TRUE(MainButton("btnPause")->isEnabled());
            EXPECT_FALSE(MainButton("btnResume")->isEnabled());
            EXPECT_TRUE(MainButton("btnStop")->isEnabled());
            auto* snap = Control<QToolButton>(w, "imgbtnSnap");
            EXPECT_EQ(snap->toolTip(), "Save snapshot picture");
            auto* bar = Control<QProgressBar>(w, "progbarFile");
            EXPECT_EQ(bar->minimum(), 0);
            EXPECT_EQ(bar->maximum(), 100);
            EXPECT_TRUE(bar->isTextVisible());
            auto* timer = Control<QTimer>(w, "Timer1");
            EXPECT_EQ(timer->interval(), 100);
            EXPECT_TRUE(timer->isActive());
            EXPECT_EQ(Control<QLabel>(w, "imgPreview")->size(), QSize(372, 210));
            // Every control has a name for screen readers (its caption, or its hint).
            for (QWidget* c : w->findChildren<QWidget*>()) {
                const bool caption =
                    qobject_cast<QLabel*>(c) && c->objectName().endsWith("Caption");
                if (!caption && !c->objectName().isEmpty() && !c->objectName().startsWith("qt_")) {
                    EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
                }
            }
            EXPECT_EQ(snap->accessibleName(), "Save snapshot picture");
            // Tab goes through the controls in their visual order.
            std::vector<std::string> chain;
            for (QWidget* c = w->nextInFocusChain(); c != w; c = c->nextInFocusChain())
                if (c->focusPolicy() & Qt::TabFocus)
                    chain.push_back(c->objectName().toStdString());
            EXPECT_EQ(chain, (std::vector<std::string>{"ckShutDown", "ckOpen", "imgbtnSnap",
                                                       "btnPause", "btnResume", "btnCancel"}));
        }
        const QImage& shown = w->ShownPicture();
        EXPECT_EQ(shown.size(), QSize(372, 210));
        if (shown.pixelColor(186, 105) != kPreviewBackground)
            seen.sawPicture = true;
        // A look at the window mid-run, picture and labels shown, when asked for.
        if (seen.sawPicture && !Text(w, "lblTime").empty() &&
            !qEnvironmentVariableIsEmpty("VANTIQ_SCREENSHOT_DIR")) {
            static bool saved = false;
            if (!saved)
                saved = w->grab().save(qEnvironmentVariable("VANTIQ_SCREENSHOT_DIR") +
                                       "/progress_window.png");
        }
        return false;
    });
    ASSERT_TRUE(Start());
    ui::TfrmProgress* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(seen.checkedShow);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->RunOverSeen());
    // The live picture: seen mid-run, or at least the last one drawn is still shown.
    EXPECT_TRUE(seen.sawPicture || w->ShownPicture().pixelColor(186, 105) != kPreviewBackground);
    EXPECT_EQ(m_files.CellText(0, colProgress), "100%");
    EXPECT_EQ(m_files.CellText(1, colProgress), "");
    EXPECT_EQ(m_files.CellText(2, colProgress), "100%");
    EXPECT_EQ(Control<QProgressBar>(w, "progbarFile")->value(), 100);
    EXPECT_EQ(Text(w, "lblProgress"), "[2/2]");
    EXPECT_EQ(Text(w, "lblOutput"), OutputLabelText(Fixture("wide_640x360.mp4")));
    EXPECT_EQ(Text(w, "lblTime"), Text(w, "lblLength"));
    EXPECT_EQ(Text(w, "lblRemaining"), "0:00:00");
    EXPECT_EQ(m_engine->TaskCount(), 0);
    auto outputs = Outputs();
    ASSERT_EQ(outputs.size(), 2u);
    for (const auto& o : outputs)
        EXPECT_GT(fs::file_size(o), 0u) << o;
    // After the last job: the output folder, once; no power-off (not chosen).
    EXPECT_EQ(m_actions.opened, std::vector<std::string>{m_out});
    EXPECT_EQ(m_actions.powerOffs, 0);
    EXPECT_TRUE(m_dialogs.Messages.empty());
    for (const char* name : {"btnStop", "btnPause", "btnResume"})
        EXPECT_FALSE(MainButton(name)->isEnabled()) << name;
}

// Cancel during the first of three jobs, by each of its ways, with a second Cancel and a close
// arriving while the first waits for the job to stop: the other jobs never run, the window
// closes once at the run-over event, no empty output is left behind.
TEST_F(ProgressWindowTest, CancelStopsTheRunOnceByEveryWay) {
    AddRows({"flash_beep.mp4", "clip.mp4", "tone.mp3"});
    m_engine->SetProgressInterval(100);
    const char* ways[] = {"button", "title bar", "Escape", "hidden Stop"};
    const char* current = nullptr;
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        current = way;
        for (const auto& o : Outputs())
            fs::remove(o);
        for (int row = 0; row < 3; ++row)
            m_files.SetCellText(row, colProgress, "");
        int finishedSignals = 0;
        bool cancelled = false;
        QMetaObject::Connection counter;
        TWatcher watcher([&] {
            ui::TfrmProgress* w = Window();
            if (!w || !w->isVisible())
                return false;
            if (!counter)
                counter = QObject::connect(w, &QDialog::finished, [&] { ++finishedSignals; });
            if (Text(w, "lblProgress") != "[1/3]")
                return false;
            // Served inside the first Cancel's wait: they must do nothing more.
            QTimer::singleShot(0, w, [w, way, &current] {
                if (current != way)
                    return; // a late one of an earlier round
                w->close();
                Control<QPushButton>(w, "btnCancel")->click();
            });
            const std::string how = way;
            if (how == "button")
                QTest::mouseClick(Control<QPushButton>(w, "btnCancel"), Qt::LeftButton);
            else if (how == "title bar")
                w->close();
            else if (how == "Escape")
                QTest::keyClick(w, Qt::Key_Escape);
            else
                MainButton("btnStop")->click();
            cancelled = true;
            EXPECT_FALSE(Control<QPushButton>(w, "btnCancel")->isEnabled());
            EXPECT_FALSE(Control<QTimer>(w, "Timer1")->isActive());
            return true;
        });
        ASSERT_TRUE(Start());
        QObject::disconnect(counter);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(finishedSignals, 1);
        EXPECT_FALSE(Window()->isVisible());
        EXPECT_NE(m_files.CellText(0, colProgress), "100%");
        EXPECT_EQ(m_files.CellText(1, colProgress), "");
        EXPECT_EQ(m_files.CellText(2, colProgress), "");
        for (const auto& o : Outputs())
            EXPECT_GT(fs::file_size(o), 0u) << o;
        EXPECT_LE(Outputs().size(), 1u); // at most the stopped job's part
        EXPECT_TRUE(m_actions.opened.empty());
        for (const char* name : {"btnStop", "btnPause", "btnResume"})
            EXPECT_FALSE(MainButton(name)->isEnabled()) << name;
    }
}

// Pause and Resume flip the buttons of both windows; a run cancelled while paused leaves the
// next run's window as its show sets it, with "Shut down computer after conversion" as the user
// left it; that run's end actions run and the refused power-off is shown.
TEST_F(ProgressWindowTest, PauseResumeAndTheNextRunAfterACancelWhilePaused) {
    AddRows({"flash_beep.mp4", "clip.mp4"});
    m_engine->SetProgressInterval(100);
    // The main window's skin passes to the progress window.
    QPalette skin = m_main.palette();
    skin.setColor(QPalette::Window, QColor(200, 120, 40));
    m_main.setPalette(skin);
    int step = 0;
    std::string pausedAt;
    TWatcher first([&] {
        ui::TfrmProgress* w = Window();
        if (!w || !w->isVisible() || Text(w, "lblProgress").empty())
            return false;
        auto* pause = Control<QPushButton>(w, "btnPause");
        auto* resume = Control<QPushButton>(w, "btnResume");
        switch (step) {
        case 0:
            EXPECT_EQ(w->palette().color(QPalette::Window), QColor(200, 120, 40));
            QTest::mouseClick(pause, Qt::LeftButton);
            EXPECT_FALSE(pause->isEnabled());
            EXPECT_TRUE(resume->isEnabled());
            EXPECT_FALSE(MainButton("btnPause")->isEnabled());
            EXPECT_TRUE(MainButton("btnResume")->isEnabled());
            pausedAt = Text(w, "lblTime");
            ++step;
            return false;
        case 1: // the hidden Resume acts on the run too
            MainButton("btnResume")->click();
            EXPECT_TRUE(pause->isEnabled());
            EXPECT_FALSE(resume->isEnabled());
            EXPECT_TRUE(MainButton("btnPause")->isEnabled());
            ++step;
            return false;
        default:
            MainButton("btnPause")->click();
            EXPECT_FALSE(pause->isEnabled());
            EXPECT_TRUE(resume->isEnabled());
            Control<QCheckBox>(w, "ckShutDown")->setChecked(true);
            Control<QCheckBox>(w, "ckOpen")->setChecked(false);
            QTest::mouseClick(Control<QPushButton>(w, "btnCancel"), Qt::LeftButton);
            return true;
        }
    });
    ASSERT_TRUE(Start());
    EXPECT_EQ(step, 2);
    EXPECT_FALSE(pausedAt.empty());
    EXPECT_EQ(m_actions.powerOffs, 0);

    bool checkedShow = false;
    TWatcher second([&] {
        ui::TfrmProgress* w = Window();
        if (!w || !w->isVisible() || checkedShow)
            return checkedShow;
        checkedShow = true;
        EXPECT_TRUE(Control<QPushButton>(w, "btnPause")->isEnabled());
        EXPECT_FALSE(Control<QPushButton>(w, "btnResume")->isEnabled());
        EXPECT_TRUE(Control<QPushButton>(w, "btnCancel")->isEnabled());
        EXPECT_TRUE(MainButton("btnPause")->isEnabled());
        EXPECT_FALSE(MainButton("btnResume")->isEnabled());
        EXPECT_TRUE(Control<QCheckBox>(w, "ckOpen")->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(w, "ckShutDown")->isChecked());
        for (const char* value : {"lblTime", "lblLength", "lblSize", "lblProgress", "lblOutput"})
            EXPECT_EQ(Text(w, value), "") << value;
        EXPECT_EQ(Control<QProgressBar>(w, "progbarFile")->value(), 0);
        EXPECT_EQ(w->ShownPicture().pixelColor(186, 105), kPreviewBackground);
        return true;
    });
    ASSERT_TRUE(Start());
    EXPECT_TRUE(checkedShow);
    EXPECT_EQ(m_files.CellText(0, colProgress), "100%");
    EXPECT_EQ(m_files.CellText(1, colProgress), "100%");
    EXPECT_EQ(m_actions.opened, std::vector<std::string>{m_out});
    EXPECT_EQ(m_actions.powerOffs, 1);
    ASSERT_EQ(m_dialogs.Messages.size(), 1u);
    EXPECT_EQ(m_dialogs.Messages[0].Text, "Cannot shut down the computer: Access denied.");
    EXPECT_EQ(m_dialogs.Messages[0].Title, "Warning");
}

// The snapshot saves the converted frame and the picture as the window shows it.
TEST_F(ProgressWindowTest, SnapshotSavesTheLivePicture) {
    AddRows({"flash_beep.mp4", "clip.mp4"});
    m_engine->SetProgressInterval(100);
    QImage shownAtSnap;
    TWatcher watcher([&] {
        ui::TfrmProgress* w = Window();
        if (!w || !w->isVisible())
            return false;
        auto* snap = Control<QToolButton>(w, "imgbtnSnap");
        if (!snap->isEnabled())
            return false;
        QTest::mouseClick(snap, Qt::LeftButton);
        shownAtSnap = w->ShownPicture().copy();
        return true;
    });
    ASSERT_TRUE(Start());
    ASSERT_FALSE(shownAtSnap.isNull());
    EXPECT_TRUE(m_dialogs.Messages.empty());
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(m_snap))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Snapshot_full.bmp", "Snapshot_small.bmp",
                                            "Snapshot_full.jpg", "Snapshot_small.jpg"}));
    QImage small(QString::fromStdString(m_snap + "/Snapshot_small.bmp"));
    EXPECT_EQ(small.convertToFormat(QImage::Format_RGB888), shownAtSnap);
    QImage full(QString::fromStdString(m_snap + "/Snapshot_full.bmp"));
    // The converted frame at its own size (the default format's 640 x 480), not the window's.
    EXPECT_EQ(full.size(), QSize(640, 480));
    EXPECT_EQ(QImage(QString::fromStdString(m_snap + "/Snapshot_small.jpg")).size(),
              QSize(372, 210));
}

} // namespace
} // namespace vantiq::test
