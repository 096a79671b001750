/*
 * Builds the modal preferences dialog and moves values between it and the settings. The
 * constructor builds the controls once. Each time the dialog is shown, showEvent calls FormShow,
 * which reloads the stored preferences and puts them into the controls through ShowPreferences.
 * Shown reads the controls back into a TPreferences, and only OK saves that. Default refills the
 * controls without saving anything. Browse stores a newly chosen folder at once through
 * ApplyChosenFolder. Failures that get no message box go to Log, which uses the caller's callback
 * or, when that is empty, standard error.
 */
#include "ui/windows/frm_preference.h"

#include "app/batch_run.h"
#include "app/output_folder.h"
#include "app/settings_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdio>

namespace vantiq::ui {

namespace {

// The starting size of the dialog. FormShow grows it to minimumSizeHint whenever that is larger in
// either direction.
constexpr int kFormWidth = 480;
constexpr int kFormHeight = 390;
// The order here sets the button-group ids 0 to 3, and that id is the value kept in
// TPreferences::Priority. Because the array is sized by kPriorityItemCount, the creation loop
// cannot read past its end.
const char* const kPriorityItems[app::kPriorityItemCount] = {"Idle", "Normal", "Lower", "Lowest"};
const char* const kQualityHint =
    "Higher values give better pictures and larger files, from 1 to 100.";

// The accessible name drops the '&' mnemonic markers, so "&Open" becomes "Open". A copy is changed
// because QString::remove works in place. autoDefault is off, so Enter triggers only the button
// that CreateControls makes the default, which is Ok.
QPushButton* MakeButton(QWidget* parent, const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    QString plain = caption;
    b->setAccessibleName(plain.remove('&'));
    b->setAutoDefault(false);
    b->setMinimumWidth(80);
    return b;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& caption, const QString& name) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setAccessibleName(caption);
    return c;
}

QLabel* MakeHeading(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

// log may be empty. In that case Log writes to standard error instead.
TfrmPreference::TfrmPreference(TUiContext& context, std::function<void(const QString&)> log,
                               QWidget* parent)
    : QDialog(parent), m_context(context), m_log(std::move(log)) {
    setObjectName(QStringLiteral("frmPreference"));
    setWindowTitle(QStringLiteral("Preference"));
    setAccessibleName(windowTitle());
    // The controls must exist before resize, because the sizing in FormShow depends on them.
    setModal(true);
    CreateControls();
    resize(kFormWidth, kFormHeight);
}

void TfrmPreference::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    // The snapshot folder.
    auto* folderLabel = MakeHeading(this, QStringLiteral("Snapshot folder:"));
    m_edtSnapDirectory = new QLineEdit(this);
    m_edtSnapDirectory->setObjectName(QStringLiteral("edtSnapDirectory"));
    m_edtSnapDirectory->setAccessibleName(QStringLiteral("Snapshot folder"));
    // The path can only be changed through Browse, which runs the folder through ApplyChosenFolder
    // before it is shown here.
    m_edtSnapDirectory->setReadOnly(true);
    folderLabel->setBuddy(m_edtSnapDirectory);
    m_btnOpen = MakeButton(this, QStringLiteral("&Open"), QStringLiteral("btnOpen"));
    m_btnBrows = MakeButton(this, QStringLiteral("&Brows"), QStringLiteral("btnBrows"));
    connect(m_btnOpen, &QPushButton::clicked, this, &TfrmPreference::btnOpenClick);
    connect(m_btnBrows, &QPushButton::clicked, this, &TfrmPreference::btnBrowsClick);
    auto* folderRow = new QHBoxLayout();
    folderRow->addWidget(m_edtSnapDirectory, 1);
    folderRow->addWidget(m_btnOpen);
    folderRow->addWidget(m_btnBrows);
    layout->addWidget(folderLabel);
    layout->addLayout(folderRow);
    layout->addSpacing(4);

    // Sizes and formats: at least one of each stays checked.
    auto* checks = new QGridLayout();
    checks->setHorizontalSpacing(24);
    checks->addWidget(MakeHeading(this, QStringLiteral("Snapshot size:")), 0, 0);
    checks->addWidget(MakeHeading(this, QStringLiteral("Snapshot format:")), 0, 1);
    m_ckFullSize = MakeCheck(this, QStringLiteral("Full Size"), QStringLiteral("ckFullSize"));
    m_ckSmallSize = MakeCheck(this, QStringLiteral("Small Size"), QStringLiteral("ckSmallSize"));
    m_ckBmp = MakeCheck(this, QStringLiteral("BMP"), QStringLiteral("ckBmp"));
    m_ckJpg = MakeCheck(this, QStringLiteral("JPG"), QStringLiteral("ckJpg"));
    checks->addWidget(m_ckFullSize, 1, 0, Qt::AlignLeft);
    checks->addWidget(m_ckSmallSize, 2, 0, Qt::AlignLeft);
    checks->addWidget(m_ckBmp, 1, 1, Qt::AlignLeft);
    checks->addWidget(m_ckJpg, 2, 1, Qt::AlignLeft);
    checks->setColumnStretch(2, 1);
    layout->addLayout(checks);
    // The clicked box's state is replaced by what KeepOneChecked returns for its new state and the
    // partner's state. This is how each pair keeps the rule that at least one box stays checked.
    // The lambda is copied into each connection by value.
    auto couple = [](QCheckBox* clicked, QCheckBox* other) {
        clicked->setChecked(app::KeepOneChecked(clicked->isChecked(), other->isChecked()));
    };
    connect(m_ckFullSize, &QCheckBox::clicked, this,
            [this, couple] { couple(m_ckFullSize, m_ckSmallSize); }); // ckFullSizeClick
    connect(m_ckSmallSize, &QCheckBox::clicked, this,
            [this, couple] { couple(m_ckSmallSize, m_ckFullSize); }); // ckSmallSizeClick
    connect(m_ckBmp, &QCheckBox::clicked, this,
            [this, couple] { couple(m_ckBmp, m_ckJpg); });       // ckBmpClick
    // Besides pairing with BMP, the JPG box turns the quality controls on or off, because quality
    // only matters when JPG is written.
    connect(m_ckJpg, &QCheckBox::clicked, this, [this, couple] { // ckJpgClick
        couple(m_ckJpg, m_ckBmp);
        EnableQuality(m_ckJpg->isChecked());
    });
    layout->addSpacing(4);

    // The JPEG quality: slider and spin box follow each other.
    auto* qualityLabel = MakeHeading(this, QStringLiteral("Jpg Compression Quality:"));
    m_trcCmp = new QSlider(Qt::Horizontal, this);
    m_trcCmp->setObjectName(QStringLiteral("trcCmp"));
    m_trcCmp->setAccessibleName(QStringLiteral("Jpg Compression Quality"));
    m_trcCmp->setRange(app::kMinJpgQuality, app::kMaxJpgQuality);
    m_trcCmp->setPageStep(10);
    m_trcCmp->setTickPosition(QSlider::TicksBelow);
    m_trcCmp->setTickInterval(10);
    m_spedCmp = new QSpinBox(this);
    m_spedCmp->setObjectName(QStringLiteral("spedCmp"));
    m_spedCmp->setAccessibleName(QStringLiteral("Jpg Compression Quality"));
    m_spedCmp->setRange(app::kMinJpgQuality, app::kMaxJpgQuality);
    m_spedCmp->setToolTip(QString::fromUtf8(kQualityHint));
    m_spedCmp->setAccessibleDescription(QString::fromUtf8(kQualityHint));
    m_trcCmp->setToolTip(QString::fromUtf8(kQualityHint));
    qualityLabel->setBuddy(m_spedCmp);
    // Each control sets the other only when their values differ. The second valueChanged then
    // finds the values equal and stops, so the two handlers do not call each other forever.
    connect(m_trcCmp, &QSlider::valueChanged, this, [this](int value) { // trcCmpChange
        if (app::QualityFollows(value) && m_spedCmp->value() != value)
            m_spedCmp->setValue(value);
    });
    connect(m_spedCmp, &QSpinBox::valueChanged, this, [this](int value) { // spedCmpChange
        if (app::QualityFollows(value) && m_trcCmp->value() != value)
            m_trcCmp->setValue(value);
    });
    auto* qualityRow = new QHBoxLayout();
    qualityRow->addWidget(m_trcCmp, 1);
    qualityRow->addWidget(m_spedCmp);
    auto* note =
        new QLabel(QStringLiteral("(The higher the value, the better the image quality.)"), this);
    note->setObjectName(QStringLiteral("lblQualityNote"));
    layout->addWidget(qualityLabel);
    layout->addLayout(qualityRow);
    layout->addWidget(note);
    layout->addSpacing(4);

    // The conversion's work priority.
    auto* priority = new QGroupBox(QStringLiteral("Work priority"), this);
    priority->setObjectName(QStringLiteral("rdGrpPriority"));
    priority->setAccessibleName(priority->title());
    auto* priorityRow = new QHBoxLayout(priority);
    // The group belongs to the dialog and keeps the buttons exclusive. Each radio button's id is
    // its index in kPriorityItems.
    m_rdGrpPriority = new QButtonGroup(this);
    for (int i = 0; i < app::kPriorityItemCount; ++i) {
        auto* item = new QRadioButton(QString::fromUtf8(kPriorityItems[i]), priority);
        item->setObjectName(QStringLiteral("rdPriority") + QString::fromUtf8(kPriorityItems[i]));
        item->setAccessibleName(item->text());
        m_rdGrpPriority->addButton(item, i);
        priorityRow->addWidget(item);
    }
    priorityRow->addStretch(1);
    // Beside it, how many files a batch converts at once.
    auto* workRow = new QHBoxLayout();
    workRow->addWidget(priority, 1);
    auto* jobs = new QVBoxLayout();
    auto* jobsLabel = new QLabel(QStringLiteral("Files converted at once:"), this);
    jobsLabel->setObjectName(QStringLiteral("lblJobsAtOnce"));
    m_cmbJobsAtOnce = new QComboBox(this);
    m_cmbJobsAtOnce->setObjectName(QStringLiteral("cmbJobsAtOnce"));
    m_cmbJobsAtOnce->setAccessibleName(jobsLabel->text());
    // The choices depend on the machine's core count. The combo index, not the text, is what gets
    // stored as JobsAtOnce.
    for (const std::string& item : app::JobsAtOnceItems(app::MachineCores()))
        m_cmbJobsAtOnce->addItem(QString::fromStdString(item));
    jobsLabel->setBuddy(m_cmbJobsAtOnce);
    jobs->addStretch(1);
    jobs->addWidget(jobsLabel);
    jobs->addWidget(m_cmbJobsAtOnce);
    workRow->addLayout(jobs);
    layout->addLayout(workRow);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout();
    m_btnDefault = MakeButton(this, QStringLiteral("&Default"), QStringLiteral("btnDefault"));
    m_btnOk = MakeButton(this, QStringLiteral("&Ok"), QStringLiteral("btnOk"));
    m_btnCancel = MakeButton(this, QStringLiteral("&Cancel"), QStringLiteral("btnCancel"));
    m_btnOk->setDefault(true);
    connect(m_btnDefault, &QPushButton::clicked, this, &TfrmPreference::btnDefaultClick);
    connect(m_btnOk, &QPushButton::clicked, this, &TfrmPreference::btnOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &TfrmPreference::btnCancelClick);
    buttons->addWidget(m_btnDefault);
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);
}

// Returns null for an index that has no button, because qobject_cast of a null button gives null.
QRadioButton* TfrmPreference::PriorityItem(int index) const {
    return qobject_cast<QRadioButton*>(m_rdGrpPriority->button(index));
}

// The base handler runs first. After that, every showing reloads the settings, so edits that were
// cancelled earlier do not reappear.
void TfrmPreference::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Both minimumSizeHint values are taken again on each show, so the dialog never opens smaller than
// its contents need.
void TfrmPreference::FormShow() {
    resize(std::max(kFormWidth, minimumSizeHint().width()),
           std::max(kFormHeight, minimumSizeHint().height()));
    bool stored = true;
    const app::TPreferences p = app::LoadPreferences(m_context.Settings, &stored);
    // A failed write is only logged here. The dialog still opens, showing the preferences that
    // were loaded.
    if (!stored)
        Log(QStringLiteral("Cannot write the snapshot folder to the settings file ") +
            QString::fromStdString(m_context.Settings.FileName()));
    ShowPreferences(p);
    // Focus goes to Ok, so pressing Enter right away saves what is shown.
    m_btnOk->setFocus();
}

// Both quality controls are set even though each follows the other. Setting both directly keeps
// them equal even when QualityFollows rejects the value.
void TfrmPreference::ShowPreferences(const app::TPreferences& p) {
    ShowFolder(p.SnapFolder);
    m_ckFullSize->setChecked(p.FullSize);
    m_ckSmallSize->setChecked(p.SmallSize);
    m_ckBmp->setChecked(p.Bmp);
    m_ckJpg->setChecked(p.Jpg);
    EnableQuality(p.Jpg);
    m_spedCmp->setValue(p.Quality);
    m_trcCmp->setValue(p.Quality);
    // If there is no button for the stored priority, the currently checked radio button is left as
    // it is.
    if (QAbstractButton* item = m_rdGrpPriority->button(p.Priority))
        item->setChecked(true);
    // An out-of-range stored index is clamped into the list. With 4 items, 7 becomes index 3 and
    // -1 becomes index 0.
    m_cmbJobsAtOnce->setCurrentIndex(std::clamp(p.JobsAtOnce, 0, m_cmbJobsAtOnce->count() - 1));
}

void TfrmPreference::ShowFolder(const std::string& folder) {
    m_edtSnapDirectory->setText(QString::fromStdString(folder));
    // Moving the cursor to 0 shows the start of a long path. The tooltip carries the whole path.
    m_edtSnapDirectory->setCursorPosition(0);
    m_edtSnapDirectory->setToolTip(m_edtSnapDirectory->text());
}

void TfrmPreference::EnableQuality(bool on) {
    m_trcCmp->setEnabled(on);
    m_spedCmp->setEnabled(on);
}

app::TPreferences TfrmPreference::Shown() const {
    app::TPreferences p;
    p.SnapFolder = m_edtSnapDirectory->text().toStdString();
    p.FullSize = m_ckFullSize->isChecked();
    p.SmallSize = m_ckSmallSize->isChecked();
    p.Bmp = m_ckBmp->isChecked();
    p.Jpg = m_ckJpg->isChecked();
    // Quality is read from the spin box. The slider always follows it through the connected
    // handlers.
    p.Quality = m_spedCmp->value();
    // checkedId is -1 when no radio button is checked, and currentIndex is -1 for an empty combo.
    // Both are raised to 0 so the stored index is never negative.
    p.Priority = std::max(0, m_rdGrpPriority->checkedId());
    p.JobsAtOnce = std::max(0, m_cmbJobsAtOnce->currentIndex());
    return p;
}

// Opens the folder that is shown in the field, not the one re-read from the settings. If that
// fails, the reason goes to the log.
void TfrmPreference::btnOpenClick() {
    std::string error;
    if (!app::OpenStoredFolder(m_context.Settings, app::kKeySnapOutputDir,
                               m_edtSnapDirectory->text().toStdString(), m_context.OpenWithDesktop,
                               error))
        Log(QString::fromStdString("Cannot open the snapshot folder: " + error));
}

// If the folder dialog is cancelled, nothing changes. Otherwise ApplyChosenFolder decides whether
// the choice counts as a change and whether it was written to the settings. A folder that could
// not be stored is still shown, and a warning box names the settings file.
void TfrmPreference::btnBrowsClick() {
    std::string chosen;
    const std::string shown = m_edtSnapDirectory->text().toStdString();
    if (!m_context.Dialogs.ChooseFolder("Snapshot folder", shown, chosen))
        return;
    const app::TBrowseResult result = app::ApplyChosenFolder(m_context.Settings, m_context.Dialogs,
                                                             app::kKeySnapOutputDir, shown, chosen);
    if (!result.Changed)
        return;
    ShowFolder(result.Folder);
    if (!result.Stored)
        m_context.Dialogs.MessageBox(app::CannotWriteSettingsText(m_context.Settings.FileName()),
                                     app::kWarningTitle, app::TMsgButtons::Ok,
                                     app::TMsgIcon::Warning);
}

// Only the controls change. Nothing is stored until OK is pressed.
void TfrmPreference::btnDefaultClick() {
    ShowPreferences(app::DefaultPreferences());
}

// If saving fails, a warning box appears and the dialog stays open, so the shown values are not
// lost.
void TfrmPreference::btnOkClick() {
    if (!app::SavePreferences(m_context.Settings, Shown())) {
        m_context.Dialogs.MessageBox(app::CannotWriteSettingsText(m_context.Settings.FileName()),
                                     app::kWarningTitle, app::TMsgButtons::Ok,
                                     app::TMsgIcon::Warning);
        return;
    }
    accept();
}

void TfrmPreference::btnCancelClick() {
    reject();
}

// The callback gets the plain line. The fallback adds a "vantiq: " prefix and converts the line to
// the local 8-bit encoding.
void TfrmPreference::Log(const QString& line) {
    if (m_log)
        m_log(line);
    else
        std::fprintf(stderr, "vantiq: %s\n", line.toLocal8Bit().constData());
}

} // namespace vantiq::ui
