// The main window's shell: controls, menus, tool bar, the show steps, skins, help and close.
#include "ui/windows/frm_main.h"

#include "app/global_object.h"
#include "app/settings.h"
#include "app/startup.h"
#include "convert/convert_engine.h"
#include "media/player/player.h"
#include "ui/bridge/application.h"
#include "ui/bridge/player_binding.h"
#include "ui/skins/skins.h"
#include "ui/widgets/file_list_view.h"
#include "ui/widgets/format_drop_down.h"
#include "ui/widgets/logo.h"
#include "ui/widgets/seek_bar.h"
#include "ui/windows/frm_about.h"
#include "ui/windows/frm_crop.h"
#include "ui/windows/frm_file_info.h"
#include "ui/windows/frm_preference.h"
#include "ui/windows/frm_settings.h"
#include "ui/windows/frm_trim.h"
#include "ui/windows/frm_water_mark.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace vantiq::ui {

namespace {

constexpr int kFormWidth = 786;
constexpr int kFormHeight = 480;
const char* const kExitQuestion = "Do you really want to exit?";

// The caption without its mnemonic marks ("&Add" -> "Add", "&&" -> "&").
QString PlainCaption(const QString& caption) {
    // Each "&" that has a character after it is skipped and that character is kept, so "Se&ttings"
    // gives "Settings" and "&&" gives one "&"; a lone "&" at the very end stays.
    QString plain;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain;
}

// The object name is the plain caption, so actions that share a caption, such as the menu's and
// the pop-up's "&Crop", also share the object name "Crop".
QAction* MakeAction(QObject* parent, const QString& caption) {
    auto* a = new QAction(caption, parent);
    a->setObjectName(PlainCaption(caption));
    return a;
}

} // namespace

// The picker binding, opener and adder are all built from the shared context; the adder gets a
// factory, so each file opener it asks for has an engine of its own.
TfrmMain::TfrmMain(TUiContext& context, const std::vector<std::string>& startLog,
                   std::vector<std::string> files)
    : m_context(context), m_picker(context.Settings), m_pickerBinding(m_picker, this),
      m_opener(context.Engine),
      m_adder(context.Files, [] { return app::MakeOwnEngineFileOpener(); }),
      m_startFiles(std::move(files)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromStdString(m_context.Global.ProductName()));
    setAccessibleName(windowTitle());
    // FormCreate: the skin, the error handler, the log of what failed at start.
    ApplySkin(m_context.Settings.SkinIndex());
    setWindowIcon(LogoIcon(CurrentSkin().Highlight));
    // The cast gives null when the application object is not a TApplication, and then no error
    // dialogs are set.
    if (auto* application = qobject_cast<TApplication*>(QCoreApplication::instance()))
        application->SetErrorDialogs(&m_context.Dialogs);
    // A format code source already set in the context is kept; only an empty one falls back to the
    // picker's current code.
    if (!m_context.CurrentFormatCode)
        m_context.CurrentFormatCode = [this] { return m_picker.CurrentCode(); };
    // Actions come first because the menus, tool bar and pop-up add them; CreateCentral comes last
    // and makes the log that the start lines below are written to.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateCentral();
    for (const auto& line : startLog)
        AppendLog(QString::fromStdString(line));
    // The adder reports progress and its end through these callbacks; Cancel in the destructor and
    // in the close steps stops it before the window goes.
    m_adder.SetOnProgress([this] { AddProgress(); });
    m_adder.SetOnFinished([this] { AddFinished(); });
    UpdateCommands();
    resize(kFormWidth, kFormHeight);
}

TfrmMain::~TfrmMain() {
    m_adder.Cancel();
    // The filter is removed only while an application object still exists.
    if (QApplication::instance())
        qApp->removeEventFilter(this);
}

void TfrmMain::CreateActions() {
    m_actAdd = MakeAction(this, QStringLiteral("&Add"));
    m_actAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_actRemove = MakeAction(this, QStringLiteral("&Remove"));
    m_actRemove->setShortcut(QKeySequence(Qt::Key_Delete));
    m_actClear = MakeAction(this, QStringLiteral("&Clear"));
    m_actEdit = MakeAction(this, QStringLiteral("&Edit"));
    m_actStart = MakeAction(this, QStringLiteral("&Start"));
    // Key_Return is the main keyboard's key and Key_Enter the keypad's, so either starts.
    m_actStart->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    m_actSettings = MakeAction(this, QStringLiteral("&Settings"));
    m_actExit = MakeAction(this, QStringLiteral("&Exit"));
    m_actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_mnuSettings = MakeAction(this, QStringLiteral("Se&ttings"));
    m_mnuPreference = MakeAction(this, QStringLiteral("&Preference"));
    QStyle* s = style();
    m_actAdd->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
    m_actRemove->setIcon(s->standardIcon(QStyle::SP_DialogDiscardButton));
    m_actClear->setIcon(s->standardIcon(QStyle::SP_DialogResetButton));
    m_actEdit->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_actStart->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
    m_actSettings->setIcon(s->standardIcon(QStyle::SP_FileDialogInfoView));
    m_actExit->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
    for (QAction* a : {m_actAdd, m_actRemove, m_actClear, m_actStart, m_actExit, m_actEdit})
        a->setShortcutContext(Qt::WindowShortcut);
    connect(m_actAdd, &QAction::triggered, this, &TfrmMain::btnAddClick);
    connect(m_actRemove, &QAction::triggered, this, &TfrmMain::btnRemoveClick);
    connect(m_actClear, &QAction::triggered, this, &TfrmMain::btnClearClick);
    connect(m_actEdit, &QAction::triggered, this, &TfrmMain::btnEditClick);
    connect(m_actStart, &QAction::triggered, this, &TfrmMain::btnStartClick);
    connect(m_actSettings, &QAction::triggered, this, &TfrmMain::btnSettingsClick);
    // The Settings tool button, the Tools menu item and the Settings push button all open the same
    // window.
    connect(m_mnuSettings, &QAction::triggered, this, &TfrmMain::btnSettingsClick);
    connect(m_mnuPreference, &QAction::triggered, this, &TfrmMain::mnuPreferenceClick);
    // Exit goes through close(), so closeEvent asks the exit question and runs the close steps.
    connect(m_actExit, &QAction::triggered, this, &QWidget::close);

    // Edit menu.
    m_mnuCheckAll = MakeAction(this, QStringLiteral("&Check All"));
    m_mnuUncheckAll = MakeAction(this, QStringLiteral("&Uncheck All"));
    m_mnuReverseCheck = MakeAction(this, QStringLiteral("&Reverse Check"));
    m_mnuCheck = MakeAction(this, QStringLiteral("C&heck"));
    m_mnuUncheck = MakeAction(this, QStringLiteral("U&ncheck"));
    m_mnuCrop = MakeAction(this, QStringLiteral("&Crop"));
    m_mnuTrim = MakeAction(this, QStringLiteral("&Trim"));
    // "&&" shows one ampersand in the menu.
    m_mnuEffect = MakeAction(this, QStringLiteral("&Video Effect && Water Mark"));
    connect(m_mnuCheckAll, &QAction::triggered, this, &TfrmMain::mnuCheckAllClick);
    connect(m_mnuUncheckAll, &QAction::triggered, this, &TfrmMain::mnuUncheckAllClick);
    connect(m_mnuReverseCheck, &QAction::triggered, this, &TfrmMain::mnuReverseCheckClick);
    connect(m_mnuCheck, &QAction::triggered, this, &TfrmMain::mnuCheckClick);
    connect(m_mnuUncheck, &QAction::triggered, this, &TfrmMain::mnuUncheckClick);

    // Pop-up menu.
    m_popAdd = MakeAction(this, QStringLiteral("Add"));
    m_popRemove = MakeAction(this, QStringLiteral("Remove"));
    m_popClear = MakeAction(this, QStringLiteral("Clear"));
    m_popCrop = MakeAction(this, QStringLiteral("&Crop"));
    m_popTrim = MakeAction(this, QStringLiteral("&Trim"));
    m_popEffect = MakeAction(this, QStringLiteral("&Video Effect && Water Mark"));
    m_popInfo = MakeAction(this, QStringLiteral("Video Infomation"));
    m_popStart = MakeAction(this, QStringLiteral("Start"));
    connect(m_popAdd, &QAction::triggered, this, &TfrmMain::btnAddClick);
    connect(m_popRemove, &QAction::triggered, this, &TfrmMain::btnRemoveClick);
    connect(m_popClear, &QAction::triggered, this, &TfrmMain::btnClearClick);
    connect(m_popStart, &QAction::triggered, this, &TfrmMain::btnStartClick);
    connect(m_mnuTrim, &QAction::triggered, this, &TfrmMain::mnuTrimClick);
    connect(m_popTrim, &QAction::triggered, this, &TfrmMain::mnuTrimClick);
    connect(m_mnuCrop, &QAction::triggered, this, &TfrmMain::mnuCropClick);
    connect(m_popCrop, &QAction::triggered, this, &TfrmMain::mnuCropClick);
    connect(m_popInfo, &QAction::triggered, this, &TfrmMain::popInfoClick);
    connect(m_mnuEffect, &QAction::triggered, this, &TfrmMain::mnuEffectClick);
    connect(m_popEffect, &QAction::triggered, this, &TfrmMain::mnuEffectClick);
}

void TfrmMain::CreateMenus() {
    QMenuBar* bar = menuBar();
    m_fileMenu = bar->addMenu(QStringLiteral("&File"));
    m_fileMenu->addActions({m_actAdd, m_actRemove, m_actClear});
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_actStart);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_actExit);

    m_editMenu = bar->addMenu(QStringLiteral("&Edit"));
    m_editMenu->addActions(
        {m_mnuCheckAll, m_mnuUncheckAll, m_mnuReverseCheck, m_mnuCheck, m_mnuUncheck});
    m_editMenu->addSeparator();
    m_editMenu->addActions({m_mnuCrop, m_mnuTrim, m_mnuEffect});
    m_editMenu->setToolTipsVisible(true);
    connect(m_editMenu, &QMenu::aboutToShow, this, &TfrmMain::EditMenuAboutToShow);

    m_toolsMenu = bar->addMenu(QStringLiteral("&Tools"));
    m_skinMenu = m_toolsMenu->addMenu(QStringLiteral("Skin"));
    auto* skinGroup = new QActionGroup(m_skinMenu);
    // ExclusiveOptional lets a click uncheck the checked skin item; SkinChosen checks it again.
    skinGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int i = 0; i < kSkinCount; ++i) {
        QAction* a = m_skinMenu->addAction(QString::fromUtf8(Skins()[static_cast<size_t>(i)].Name));
        a->setCheckable(true);
        a->setActionGroup(skinGroup);
        a->setObjectName(a->text());
        // The index is captured by value, so each item reports its own skin.
        connect(a, &QAction::triggered, this, [this, i](bool checked) { SkinChosen(i, checked); });
        m_skinActions.push_back(a);
    }
    connect(m_skinMenu, &QMenu::aboutToShow, this, &TfrmMain::SkinMenuAboutToShow);
    m_toolsMenu->addSeparator();
    m_toolsMenu->addActions({m_mnuSettings, m_mnuPreference});
    m_toolsMenu->setToolTipsVisible(true);

    m_helpMenu = bar->addMenu(QStringLiteral("&Help"));
    // Every help item gets its own action, is connected to the given slot and is added to the Help
    // menu in call order.
    auto addHelp = [this](const QString& caption, auto slot) {
        QAction* a = MakeAction(this, caption);
        connect(a, &QAction::triggered, this, slot);
        m_helpMenu->addAction(a);
    };
    addHelp(QStringLiteral("Help"), [this] { OpenAddress(m_context.Global.HelpAddress()); });
    addHelp(QStringLiteral("Web Site"), [this] { OpenAddress(m_context.Global.WebAddress()); });
    addHelp(QStringLiteral("Support and Contact"),
            [this] { OpenAddress(m_context.Global.SupportAddress()); });
    m_helpMenu->addSeparator();
    addHelp(QStringLiteral("About"), [this] { mnuAboutClick(); });

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu"));
    m_popup->addActions({m_popAdd, m_popRemove, m_popClear});
    m_popup->addSeparator();
    m_popup->addActions({m_popCrop, m_popTrim, m_popEffect, m_popInfo});
    m_popup->addSeparator();
    m_popup->addAction(m_popStart);
    m_popup->setToolTipsVisible(true);
    connect(m_popup, &QMenu::aboutToShow, this, &TfrmMain::PopupAboutToShow);
}

void TfrmMain::CreateToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Commands"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(24, 24));
    // The toggle action is disabled, so the tool bar cannot be hidden from its context menu.
    bar->toggleViewAction()->setEnabled(false);
    bar->addActions({m_actAdd, m_actRemove, m_actClear, m_actEdit});
    bar->addSeparator();
    bar->addAction(m_actStart);
    bar->addSeparator();
    bar->addAction(m_actSettings);
    bar->addAction(m_actExit);
    for (QAction* a : bar->actions()) {
        // Separators have no tool button, so the cast gives null and they are skipped; each button
        // is named "btn" plus its plain caption, such as "btnAdd".
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
            button->setFocusPolicy(Qt::TabFocus);
            button->setAccessibleName(PlainCaption(a->text()));
            button->setObjectName(QStringLiteral("btn") + PlainCaption(a->text()));
            button->setMinimumWidth(58);
        }
    }
    m_btnEdit = qobject_cast<QToolButton*>(bar->widgetForAction(m_actEdit));
}

void TfrmMain::CreateCentral() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(6);

    m_lvFiles = new TFileListView(central);
    m_lvFiles->setObjectName(QStringLiteral("lvFiles"));
    m_lvFiles->setAccessibleName(QStringLiteral("Files"));
    // The view shows the shared file list of the context, the same model the Edit and pop-up
    // commands read.
    m_lvFiles->setModel(&m_context.Files);
    std::vector<int> widths;
    for (const auto& c : app::FileColumns())
        widths.push_back(c.Width);
    m_lvFiles->SetColumnWidths(widths);
    m_lvFiles->SetEmptyText(
        QStringLiteral("Add video or audio files, or drop files and folders here"));
    // The list and, beside it, the preview panel.
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(m_lvFiles, 1);
    top->addWidget(CreatePreview(central));
    layout->addLayout(top, 1);
    connect(m_lvFiles, &TFileListView::PopupRequested, this,
            [this](const QPoint& at) { m_popup->popup(at); });
    connect(m_lvFiles, &TFileListView::PathsDropped, this, &TfrmMain::AddPaths);
    connect(m_lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateCommands(); });

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    auto* formatLabel = new QLabel(QStringLiteral("Output format:"), central);
    m_edt1 = new QLineEdit(central);
    m_edt1->setObjectName(QStringLiteral("edt1"));
    m_edt1->setAccessibleName(QStringLiteral("Output format"));
    // The field is read-only yet takes focus, shows an arrow cursor and has no context menu; its
    // events pass through this window's event filter.
    m_edt1->setReadOnly(true);
    m_edt1->setFocusPolicy(Qt::StrongFocus);
    m_edt1->setCursor(Qt::ArrowCursor);
    m_edt1->setContextMenuPolicy(Qt::NoContextMenu);
    m_edt1->installEventFilter(this);
    formatLabel->setBuddy(m_edt1);
    m_imgbtn1 = new QToolButton(central);
    m_imgbtn1->setObjectName(QStringLiteral("imgbtn1"));
    m_imgbtn1->setArrowType(Qt::DownArrow);
    m_imgbtn1->setToolTip(QStringLiteral("Choose the output format"));
    m_imgbtn1->setAccessibleName(m_imgbtn1->toolTip());
    m_imgbtn1->setFocusPolicy(Qt::TabFocus);
    connect(m_imgbtn1, &QToolButton::clicked, this, [this] { TogglePicker(true, false); });
    auto* formatRow = new QHBoxLayout();
    formatRow->setSpacing(0);
    formatRow->addWidget(m_edt1, 1);
    formatRow->addWidget(m_imgbtn1);
    m_btnOptions = new QPushButton(QStringLiteral("Settings"), central);
    m_btnOptions->setObjectName(QStringLiteral("btnOptions"));
    m_btnOptions->setAccessibleName(QStringLiteral("Settings"));
    connect(m_btnOptions, &QPushButton::clicked, this, &TfrmMain::btnSettingsClick);

    auto* folderLabel = new QLabel(QStringLiteral("Output folder:"), central);
    m_edDirectory = new QLineEdit(central);
    m_edDirectory->setObjectName(QStringLiteral("edDirectory"));
    m_edDirectory->setAccessibleName(QStringLiteral("Output folder"));
    m_edDirectory->setReadOnly(true);
    folderLabel->setBuddy(m_edDirectory);
    connect(m_edDirectory, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Every text change is written to the settings, including the one FormShow makes; a failed
        // write is only logged.
        if (!m_context.Settings.SetOutputDir(text.toStdString()))
            AppendLog(QStringLiteral("Cannot write the output folder to the settings file ") +
                      QString::fromStdString(m_context.Settings.FileName()));
    });
    m_btnBrows = new QPushButton(QStringLiteral("Brows"), central);
    m_btnBrows->setObjectName(QStringLiteral("btnBrows"));
    m_btnBrows->setAccessibleName(QStringLiteral("Brows"));
    connect(m_btnBrows, &QPushButton::clicked, this, &TfrmMain::btnBrowsClick);
    m_btnOpen = new QPushButton(QStringLiteral("Open"), central);
    m_btnOpen->setObjectName(QStringLiteral("btnOpen"));
    m_btnOpen->setAccessibleName(QStringLiteral("Open"));
    connect(m_btnOpen, &QPushButton::clicked, this, &TfrmMain::btnOpenClick);

    m_btnStart = new QPushButton(QStringLiteral("&Start"), central);
    m_btnStart->setObjectName(QStringLiteral("btnStart"));
    m_btnStart->setAccessibleName(QStringLiteral("Start"));
    m_btnStart->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_btnStart->setIconSize(QSize(22, 22));
    m_btnStart->setMinimumSize(110, 0);
    m_btnStart->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    QFont big = m_btnStart->font();
    big.setBold(true);
    // The Start button's font is bold and 1.25 times the normal size, for example 9 pt becomes
    // 11.25 pt.
    big.setPointSizeF(big.pointSizeF() * 1.25);
    m_btnStart->setFont(big);
    connect(m_btnStart, &QPushButton::clicked, this, &TfrmMain::btnStartClick);

    grid->addWidget(formatLabel, 0, 0);
    grid->addLayout(formatRow, 0, 1);
    grid->addWidget(m_btnOptions, 0, 2, 1, 2);
    grid->addWidget(folderLabel, 1, 0);
    grid->addWidget(m_edDirectory, 1, 1);
    grid->addWidget(m_btnBrows, 1, 2);
    grid->addWidget(m_btnOpen, 1, 3);
    // Start spans both rows in the last column, beside the format and folder rows.
    grid->addWidget(m_btnStart, 0, 4, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    m_mmoLog = new QPlainTextEdit(central);
    m_mmoLog->setObjectName(QStringLiteral("mmoLog"));
    m_mmoLog->setAccessibleName(QStringLiteral("Log"));
    m_mmoLog->setReadOnly(true);
    // The log stays hidden; AppendLog still fills it and also writes each line to standard error.
    m_mmoLog->hide();

    // The drop-down list floats over the window, above the format field.
    m_lst1 = new TFormatDropDown(central);
    m_lst1->setObjectName(QStringLiteral("lst1"));
    m_lst1->hide();
    // The binding ties the field, its button and the list to the picker; the two callbacks place
    // the list and act on a choice.
    m_pickerBinding.Bind(
        m_edt1, m_imgbtn1, m_lst1, [this] { PlacePicker(); }, [this] { PickerChose(); });
    setCentralWidget(central);

    // Tab order: the list, the format field and its button, the folder row, Start.
    setTabOrder(m_lvFiles, m_edt1);
    setTabOrder(m_edt1, m_imgbtn1);
    setTabOrder(m_imgbtn1, m_btnOptions);
    setTabOrder(m_btnOptions, m_edDirectory);
    setTabOrder(m_edDirectory, m_btnBrows);
    setTabOrder(m_btnBrows, m_btnOpen);
    setTabOrder(m_btnOpen, m_btnStart);
    // The preview controls are made by CreatePreview above, so these links can only come after it.
    setTabOrder(m_btnStart, m_trcPreview);
    setTabOrder(m_trcPreview, m_imgbtnPlay);
    setTabOrder(m_imgbtnPlay, m_imgbtnPAuse);
    setTabOrder(m_imgbtnPAuse, m_imgbtnStop);
    setTabOrder(m_imgbtnStop, m_imgbtnSnap);
    setTabOrder(m_imgbtnSnap, m_ckMute);
    setTabOrder(m_ckMute, m_trcVolume);
    // A keyboard user starts on the list: arrows pick a file, the Edit menu then acts on it.
    m_lvFiles->setFocus();
    ApplyListSkin();
}

QString TfrmMain::LogText() const {
    return m_mmoLog->toPlainText();
}

void TfrmMain::AppendLog(const QString& line) {
    m_mmoLog->appendPlainText(line);
    // The line is converted to the local 8-bit encoding for the console.
    std::fprintf(stderr, "vantiq: %s\n", line.toLocal8Bit().constData());
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // m_shown makes the first show the only one that runs FormShow.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMain::FormShow() {
    // Steps that must run once: a later show (or a skin change) must not repeat them.
    resize(kFormWidth, kFormHeight);
    // Setting the folder text fires textChanged, which writes the checked folder back to the
    // settings.
    m_edDirectory->setText(QString::fromStdString(app::CheckOutputFolders(m_context.Settings)));
    m_picker.LoadCurrent();
    // The version text must be set before the title, which appends it to the product name.
    m_context.Global.SetVersionText(app::TGlobalObject::GetFileVersionText());
    setWindowTitle(
        QString::fromStdString(m_context.Global.ProductName() + m_context.Global.VersionText()));
    FillPicker();
    UpdateCommands();
    if (!m_startFiles.empty()) {
        QStringList paths;
        for (const auto& f : m_startFiles)
            paths << QString::fromStdString(f);
        // The list is emptied so the files are never added twice; the queued call runs AddPaths
        // after the show has returned to the event loop.
        m_startFiles.clear();
        QMetaObject::invokeMethod(
            this, [this, paths] { AddPaths(paths); }, Qt::QueuedConnection);
    }
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The floating list is repositioned only while it is shown.
    if (m_lst1 && m_lst1->isVisible())
        PlacePicker();
}

void TfrmMain::SkinMenuAboutToShow() {
    // Checks follow the stored index, so the menu shows the saved skin rather than the last click.
    const int stored = m_context.Settings.SkinIndex();
    for (int i = 0; i < static_cast<int>(m_skinActions.size()); ++i)
        m_skinActions[static_cast<size_t>(i)]->setChecked(i == stored);
}

void TfrmMain::SkinChosen(int index, bool checkedNow) {
    // Clicking the skin that is already checked unchecks it under ExclusiveOptional; it is checked
    // again and nothing else changes.
    if (!checkedNow) {
        // The item was checked already: nothing changes.
        m_skinActions[static_cast<size_t>(index)]->setChecked(true);
        return;
    }
    ApplySkin(index);
    for (int i = 0; i < static_cast<int>(m_skinActions.size()); ++i)
        m_skinActions[static_cast<size_t>(i)]->setChecked(i == index);
    ApplyListSkin();
    setWindowIcon(LogoIcon(CurrentSkin().Highlight));
    // A failed write is logged, but the new skin stays applied for this session.
    if (!m_context.Settings.SetSkinIndex(index))
        AppendLog(QStringLiteral("Cannot write the skin to the settings file ") +
                  QString::fromStdString(m_context.Settings.FileName()));
}

void TfrmMain::ApplyListSkin() {
    m_lvFiles->SetOddRowColor(CurrentSkin().OddRow);
}

void TfrmMain::OpenAddress(const std::string& address) {
    std::string error;
    // With no desktop opener set, the log line ends in an empty error text.
    if (!m_context.OpenWithDesktop || !m_context.OpenWithDesktop(address, error))
        AppendLog(QString::fromStdString("Cannot open " + address + ": " + error));
}

void TfrmMain::mnuAboutClick() {
    // The About window is made on first use and reused after that.
    if (!m_about)
        m_about = new TfrmAbout(QString::fromStdString(m_context.Global.ProductName()),
                                QString::fromStdString(m_context.Global.VersionText()), this);
    m_about->exec();
}

void TfrmMain::btnSettingsClick() {
    ClosePicker();
    // The picker closes and its group states are saved before the modal settings window opens; a
    // failed save is only logged.
    if (!m_picker.SaveGroupStates())
        AppendLog(QStringLiteral("Cannot write the format list's groups to the settings file"));
    if (!m_settingsWindow)
        m_settingsWindow = new TfrmSettings(m_context, this);
    // Only OK reloads the picker; Cancel leaves the current format as it was.
    if (m_settingsWindow->exec() != QDialog::Accepted)
        return;
    // OK stored a format: the picker shows it and Add and Start use it.
    m_picker.LoadCurrent();
    FillPicker();
}

void TfrmMain::mnuPreferenceClick() {
    // Made on first use; its log callback writes into this window's log.
    if (!m_preferenceWindow)
        m_preferenceWindow = new TfrmPreference(
            m_context, [this](const QString& line) { AppendLog(line); }, this);
    m_preferenceWindow->exec();
}

void TfrmMain::EndSession() {
    // The flag makes closeEvent skip the exit question.
    m_skipQuestion = true;
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // After the close steps have run once, any later close event is accepted without asking again.
    if (!m_closeDone) {
        if (!m_skipQuestion &&
            m_context.Dialogs.MessageBox(kExitQuestion, app::kWarningTitle, app::TMsgButtons::YesNo,
                                         app::TMsgIcon::Question) != app::TMsgResult::Yes) {
            event->ignore();
            return;
        }
        // Runs only after a Yes answer or when the question is skipped.
        RunCloseSteps();
    }
    event->accept();
}

void TfrmMain::RunCloseSteps() {
    // The flag is set first, so a close event that comes during the steps below does not run them
    // again.
    m_closeDone = true;
    ClosePicker();
    m_adder.Cancel();
    if (!m_picker.SaveGroupStates())
        AppendLog(QStringLiteral("Cannot write the format list's groups to the settings file"));
    auto& engine = m_context.Engine;
    // The engine's callbacks are cleared before StopAll, so nothing it reports while stopping
    // reaches this window.
    engine.SetOnCustomHook(nullptr);
    engine.SetOnProgress(nullptr);
    engine.SetOnTerminate(nullptr);
    engine.SetOnPreviewBitmap(nullptr);
    engine.StopAll(true);
    // The preview player closes (and waits) while its panel still exists.
    m_binding->Stop();
}

} // namespace vantiq::ui
