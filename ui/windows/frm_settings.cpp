// The settings window's option boxes and buttons.
#include "ui/windows/frm_settings.h"

#include "app/dialogs.h"
#include "app/format_catalogue.h"
#include "ui/widgets/format_drop_down.h"
#include "ui/widgets/option_item_delegate.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantiq::ui {

namespace {

// The size the window opens at; FormShow grows it when the layout's minimum size hint is larger.
constexpr int kFormWidth = 475;
constexpr int kFormHeight = 370;

// One row of an option group. makeGroup turns each entry into a label and a combo box, and stores
// the box in m_boxes at Id.
struct TBoxControl {
    app::TOptionBoxId Id;
    const char* Name;    // object name
    const char* Caption; // label
    const char* Access;  // accessible name
};

// In the order the groups show them.
constexpr TBoxControl kVideoBoxes[] = {
    {app::obVideoSize, "cmbVideoSize", "Frame Size:", "Frame Size"},
    {app::obVideoEncoder, "cmbVideoEncoder", "Encoder:", "Video Encoder"},
    {app::obVideoBitRate, "cmbVideoBitRate", "BitRate (Kbps):", "Video BitRate (Kbps)"},
    {app::obFrameRate, "cmbFrameRate", "FrameRate (Fps):", "FrameRate (Fps)"},
};
// The array order is also the tab order, because CreateControls chains the boxes by walking
// kVideoBoxes and then kAudioBoxes.
constexpr TBoxControl kAudioBoxes[] = {
    {app::obSampleRate, "cmbSamplerate", "SampleRate (Hz):", "SampleRate (Hz)"},
    {app::obAudioEncoder, "cmbAudioEncoder", "Encoder:", "Audio Encoder"},
    {app::obChannel, "cmbChannel", "Channel:", "Channel"},
    {app::obAudioBitRate, "cmbAudioBitRate", "BitRate (Kbps):", "Audio BitRate (Kbps)"},
    {app::obVolume, "cmbVolume", "Volume:", "Volume"},
};

// Builds one option box. Typed boxes are editable with NoInsert, so Enter never adds the typed
// text as a new item. Other boxes only allow picking from the list.
QComboBox* MakeBox(QWidget* parent, const char* name, const QString& access, bool typed) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setAccessibleName(access);
    box->setEditable(typed);
    if (typed) {
        box->setInsertPolicy(QComboBox::NoInsert);
        box->lineEdit()->setAccessibleName(access);
        // Completion would put an item's text into the box while the user types.
        box->setCompleter(nullptr);
    }
    // The delegate is parented to the box, so it is deleted with it.
    box->setItemDelegate(new TOptionItemDelegate(box));
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(11);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

// The Error icon is used only for the input-error title. Every other check title gets Warning.
app::TMsgIcon IconOf(const std::string& title) {
    return title == app::kInputErrorTitle ? app::TMsgIcon::Error : app::TMsgIcon::Warning;
}

} // namespace

// m_picker is declared before m_pickerBinding, so it is fully built before the binding receives it
// by reference.
TfrmSettings::TfrmSettings(TUiContext& context, QWidget* parent)
    : QDialog(parent), m_context(context),
      m_picker(context.Settings, app::TPickerMode::SettingsWindow),
      m_pickerBinding(m_picker, this) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setAccessibleName(windowTitle());
    setModal(true);
    CreateControls();
    resize(kFormWidth, kFormHeight);
}

// Removes this window as the application's event filter, but only while a QApplication instance
// still exists.
TfrmSettings::~TfrmSettings() {
    if (QApplication::instance())
        qApp->removeEventFilter(this);
}

// m_boxes and m_cmbZoom must all be filled here before the tab chain below runs, and before any
// ShowForm or Form call.
void TfrmSettings::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    // The format picker: field, arrow button and the list that opens below them.
    auto* pickerRow = new QHBoxLayout();
    pickerRow->setSpacing(0);
    auto* formatLabel = new QLabel(QStringLiteral("Output format:"), this);
    m_edt1 = new QLineEdit(this);
    m_edt1->setObjectName(QStringLiteral("edt1"));
    m_edt1->setAccessibleName(QStringLiteral("Output format"));
    m_edt1->setReadOnly(true);
    m_edt1->setCursor(Qt::ArrowCursor);
    m_edt1->setContextMenuPolicy(Qt::NoContextMenu);
    m_edt1->setTextMargins(4, 2, 0, 0);
    QPalette fieldPalette = m_edt1->palette();
    fieldPalette.setColor(QPalette::Base, kDropDownBackground);
    m_edt1->setPalette(fieldPalette);
    // BoxOf returns -1 for the field, so eventFilter hands its events straight to
    // PickerEventFilter.
    m_edt1->installEventFilter(this);
    formatLabel->setBuddy(m_edt1);
    // Each text change reloads the boxes for the picker's current format, unless ShowForm is
    // filling them.
    connect(m_edt1, &QLineEdit::textChanged, this, [this] { edt1Change(); });
    m_imgbtn1 = new QToolButton(this);
    m_imgbtn1->setObjectName(QStringLiteral("imgbtn1"));
    m_imgbtn1->setArrowType(Qt::DownArrow);
    m_imgbtn1->setToolTip(QStringLiteral("Choose the output format"));
    m_imgbtn1->setAccessibleName(m_imgbtn1->toolTip());
    // TabFocus means the arrow button takes focus by Tab but not by a click.
    m_imgbtn1->setFocusPolicy(Qt::TabFocus);
    connect(m_imgbtn1, &QToolButton::clicked, this, [this] { TogglePicker(); });
    pickerRow->addWidget(formatLabel);
    pickerRow->addSpacing(6);
    pickerRow->addWidget(m_edt1, 1);
    pickerRow->addWidget(m_imgbtn1);
    layout->addLayout(pickerRow);

    // The two groups of option boxes.
    auto* groups = new QHBoxLayout();
    groups->setSpacing(8);
    // A generic lambda, so the four-entry video array and the five-entry audio array both fit.
    // Only the video group gets the Zoom row, after its boxes.
    auto makeGroup = [this](const QString& title, const auto& controls, bool zoom) {
        auto* group = new QGroupBox(title, this);
        group->setObjectName(title);
        auto* grid = new QGridLayout(group);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(8);
        int row = 0;
        for (const TBoxControl& c : controls) {
            auto* label = new QLabel(QString::fromUtf8(c.Caption), group);
            QComboBox* box =
                MakeBox(group, c.Name, QString::fromUtf8(c.Access), app::TakesTypedText(c.Id));
            label->setBuddy(box);
            box->setAccessibleDescription(title);
            // Key presses of an editable box arrive at its line edit, so both objects are
            // filtered. BoxOf maps either one back to the box index.
            box->installEventFilter(this);
            if (box->lineEdit())
                box->lineEdit()->installEventFilter(this);
            // Form, ShowForm and BoxOf read every slot below kOptionBoxCount, so each slot needs a
            // box from one of the two arrays.
            m_boxes[static_cast<size_t>(c.Id)] = box;
            grid->addWidget(label, row, 0);
            grid->addWidget(box, row, 1);
            ++row;
        }
        if (zoom) {
            auto* label = new QLabel(QStringLiteral("Zoom:"), group);
            m_cmbZoom = MakeBox(group, "cmbZoom", QStringLiteral("Zoom"), false);
            m_cmbZoom->setAccessibleDescription(title);
            for (const char* item : app::ZoomItems())
                m_cmbZoom->addItem(QString::fromUtf8(item));
            // The Zoom items are added once here. ShowForm only sets Zoom's index and enabled
            // state.
            m_cmbZoom->setMaxVisibleItems(app::kZoomItemCount);
            label->setBuddy(m_cmbZoom);
            grid->addWidget(label, row, 0);
            grid->addWidget(m_cmbZoom, row, 1);
            ++row;
        }
        // Column 1 stretches, so the boxes take any extra width and the labels keep their own
        // width.
        grid->setColumnStretch(1, 1);
        return group;
    };
    groups->addWidget(makeGroup(QStringLiteral("Video Options"), kVideoBoxes, true));
    groups->addWidget(makeGroup(QStringLiteral("Audio Options"), kAudioBoxes, false));
    layout->addLayout(groups, 1);

    auto* buttons = new QHBoxLayout();
    // The accessible name drops the mnemonic marker, so "&Default" becomes "Default". autoDefault
    // is off so that only Ok, set as default below, answers Enter.
    auto makeButton = [this](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        QString plain = caption;
        b->setAccessibleName(plain.remove('&'));
        b->setAutoDefault(false);
        b->setMinimumWidth(80);
        return b;
    };
    m_btnDefault = makeButton(QStringLiteral("&Default"), QStringLiteral("btnDefault"));
    m_btnOk = makeButton(QStringLiteral("&Ok"), QStringLiteral("btnOk"));
    m_btnCancel = makeButton(QStringLiteral("&Cancel"), QStringLiteral("btnCancel"));
    m_btnOk->setDefault(true);
    connect(m_btnDefault, &QPushButton::clicked, this, &TfrmSettings::btnDefaultClick);
    connect(m_btnOk, &QPushButton::clicked, this, &TfrmSettings::btnOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);
    buttons->addWidget(m_btnDefault);
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);

    // The list floats over the window, below the field.
    m_lst1 = new TFormatDropDown(this);
    m_lst1->setObjectName(QStringLiteral("lst1"));
    m_lst1->hide();
    // The binding ties m_picker to the field, the arrow button and the list. It calls PlacePicker
    // to position the list and PickerChose when a format is chosen.
    m_pickerBinding.Bind(
        m_edt1, m_imgbtn1, m_lst1, [this] { PlacePicker(); }, [this] { PickerChose(); });

    // Tab order: the picker, the video boxes, the audio boxes, the buttons.
    QWidget* previous = m_edt1;
    // Each call links the previous widget to the next one and moves on, so the tab order is the
    // call order.
    auto chain = [&](QWidget* next) {
        setTabOrder(previous, next);
        previous = next;
    };
    chain(m_imgbtn1);
    for (const TBoxControl& c : kVideoBoxes)
        chain(Box(c.Id));
    // Zoom comes right after the video boxes, matching its place in the Video Options group.
    chain(m_cmbZoom);
    for (const TBoxControl& c : kAudioBoxes)
        chain(Box(c.Id));
    chain(m_btnDefault);
    chain(m_btnOk);
    chain(m_btnCancel);
}

// The base show runs first; FormShow then reloads everything on every showing.
void TfrmSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// The floating list is closed first, so it does not stay open after the window hides.
void TfrmSettings::hideEvent(QHideEvent* event) {
    ClosePicker();
    QDialog::hideEvent(event);
}

void TfrmSettings::FormShow() {
    // For example, a hint width of 520 gives 520, while a hint of 400 keeps 475.
    resize(std::max(kFormWidth, minimumSizeHint().width()),
           std::max(kFormHeight, minimumSizeHint().height()));
    // The picker is filled and its current format loaded before LoadSettingsForm reads CurrentCode
    // and CurrentName.
    FillPicker();
    m_picker.LoadCurrent();
    ShowForm(app::LoadSettingsForm(m_context.Settings, m_context.Catalogue, m_picker.CurrentCode(),
                                   m_picker.CurrentName(), app::TFormLoad::Show));
    m_edt1->setFocus();
}

// Skipped while m_loading is set. Otherwise the boxes are reloaded with the FormatChange load kind
// instead of Show.
void TfrmSettings::edt1Change() {
    if (m_loading)
        return;
    ShowForm(app::LoadSettingsForm(m_context.Settings, m_context.Catalogue, m_picker.CurrentCode(),
                                   m_picker.CurrentName(), app::TFormLoad::FormatChange));
}

void TfrmSettings::ShowForm(const app::TSettingsForm& form) {
    // m_loading makes BoxExit and edt1Change do nothing while boxes are cleared and refilled.
    m_loading = true;
    for (int i = 0; i < app::kOptionBoxCount; ++i)
        ShowBox(static_cast<app::TOptionBoxId>(i), form.Boxes[static_cast<size_t>(i)]);
    // Zoom follows the video part: it is disabled when the form says video is off.
    m_cmbZoom->setCurrentIndex(form.Zoom);
    m_cmbZoom->setEnabled(form.VideoEnabled);
    m_loading = false;
}

void TfrmSettings::ShowBox(app::TOptionBoxId id, const app::TOptionBox& box) {
    QComboBox* combo = Box(id);
    // Signals of the box stay blocked until this function returns, so clearing and refilling it
    // fires no change handlers.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto& item : box.Items)
        combo->addItem(QString::fromStdString(item));
    // The drop-down shows every item at once.
    combo->setMaxVisibleItems(std::max(1, combo->count()));
    combo->setCurrentIndex(box.Index);
    // The edit text is set after the index, because setCurrentIndex on an editable box replaces
    // its text with the item's text.
    if (combo->isEditable())
        combo->setEditText(QString::fromStdString(box.Text));
    combo->setEnabled(box.Enabled);
}

app::TSettingsForm TfrmSettings::Form() const {
    app::TSettingsForm form;
    form.Code = m_picker.CurrentCode();
    form.Name = m_picker.CurrentName();
    for (int i = 0; i < app::kOptionBoxCount; ++i) {
        const QComboBox* combo = m_boxes[static_cast<size_t>(i)];
        app::TOptionBox& box = form.Boxes[static_cast<size_t>(i)];
        for (int item = 0; item < combo->count(); ++item)
            box.Items.push_back(combo->itemText(item).toStdString());
        box.Index = combo->currentIndex();
        box.Text = combo->currentText().toStdString();
        box.Enabled = combo->isEnabled();
    }
    // currentIndex is -1 when nothing is selected; that is stored as 0.
    form.Zoom = std::max(0, m_cmbZoom->currentIndex());
    // Video and audio count as enabled when their encoder box has any item, whatever the boxes'
    // enabled state.
    form.VideoEnabled = Box(app::obVideoEncoder)->count() > 0;
    form.AudioEnabled = Box(app::obAudioEncoder)->count() > 0;
    return form;
}

// Gathers what the boxes show now, applies the catalogue's defaults for the format and redisplays
// the result. Nothing is written until OK.
void TfrmSettings::btnDefaultClick() {
    app::TSettingsForm form = Form();
    app::ApplyFormatDefaults(form, m_context.Catalogue);
    ShowForm(form);
}

void TfrmSettings::btnOkClick() {
    app::TSettingsForm form = Form();
    const app::TSettingsOk ok =
        app::CommitSettingsForm(m_context.Settings, m_context.Catalogue, form, m_picker);
    if (!ok.Checks.empty()) {
        // Nothing was written: each box is corrected as its check says and the window stays.
        for (const auto& check : ok.Checks)
            ShowCheck(check);
        // Focus goes to the box of the first check.
        Box(ok.Checks.front().Box)->setFocus();
        return;
    }
    // The checks passed but writing failed: the error text is shown and the window stays open.
    if (!ok.Written) {
        m_context.Dialogs.MessageBox(ok.WriteError, app::kWarningTitle, app::TMsgButtons::Ok,
                                     app::TMsgIcon::Warning);
        return;
    }
    // The window closes as accepted only after a successful write.
    accept();
}

void TfrmSettings::btnCancelClick() {
    reject();
}

void TfrmSettings::ShowCheck(const app::TBoxCheck& check) {
    // An empty message returns early, so the box is left uncorrected as well.
    if (check.Message.empty())
        return;
    // m_checking is set while the modal message is up, so the focus-out it causes does not run
    // BoxExit again and show a second message.
    m_checking = true;
    m_context.Dialogs.MessageBox(check.Message, check.Title, app::TMsgButtons::Ok,
                                 IconOf(check.Title));
    m_checking = false;
    QComboBox* combo = Box(check.Box);
    const QSignalBlocker block(combo);
    if (check.NewText)
        combo->setEditText(QString::fromStdString(*check.NewText));
    else if (check.SelectSecondItem)
        combo->setCurrentIndex(1);
}

// Maps a watched object to its box index by matching the combo or its line edit. It returns -1 for
// anything else, such as edt1.
int TfrmSettings::BoxOf(QObject* watched) const {
    for (int i = 0; i < app::kOptionBoxCount; ++i) {
        QComboBox* combo = m_boxes[static_cast<size_t>(i)];
        if (watched == combo || (combo->lineEdit() && watched == combo->lineEdit()))
            return i;
    }
    return -1;
}

bool TfrmSettings::BoxKeyPress(app::TOptionBoxId id, QKeyEvent* event) {
    const QString text = event->text();
    // Control keys (backspace, Enter, Escape, shortcuts) are not judged.
    if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7f ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // Only the first code point of the typed text is judged.
    const char32_t key = text.toUcs4().value(0);
    app::TKeyVerdict verdict;
    if (id == app::obVideoSize) {
        // The typed key will replace any selection, so the frame size is judged on the text left
        // without it. With "640x480" and "480" selected, a digit is judged against "640x".
        QLineEdit* edit = Box(id)->lineEdit();
        QString remaining = edit->text();
        if (edit->hasSelectedText())
            remaining.remove(edit->selectionStart(), edit->selectedText().size());
        verdict = app::FrameSizeKey(remaining.toStdString(), key);
    } else {
        verdict = app::NumberKey(key);
    }
    // Accepted keys return false and reach the line edit as usual.
    if (verdict == app::TKeyVerdict::Accept)
        return false;
    // Each rejected key beeps and is consumed. DropAndWarn also shows the numeric-text warning,
    // guarded by m_checking like ShowCheck.
    QApplication::beep();
    if (verdict == app::TKeyVerdict::DropAndWarn) {
        m_checking = true;
        m_context.Dialogs.MessageBox(app::kEnterNumericalText, app::kWarningTitle,
                                     app::TMsgButtons::Ok, app::TMsgIcon::Warning);
        m_checking = false;
    }
    return true;
}

void TfrmSettings::BoxExit(app::TOptionBoxId id) {
    QComboBox* combo = Box(id);
    // No check runs while the boxes are loading, while a message is up, while the window is hidden
    // or for a disabled box.
    if (m_loading || m_checking || !isVisible() || !combo->isEnabled())
        return;
    // Leaving for Cancel discards the box anyway: no message about it.
    if (QApplication::focusWidget() == m_btnCancel)
        return;
    // The check receives the box's current text and its item count. ShowCheck shows any message
    // and applies the correction.
    ShowCheck(app::CheckBoxText(id, combo->currentText().toStdString(), combo->count()));
}

bool TfrmSettings::eventFilter(QObject* watched, QEvent* event) {
    if (const int box = BoxOf(watched); box >= 0) {
        const auto id = static_cast<app::TOptionBoxId>(box);
        // Key presses are judged only for boxes that take typed text; returning true drops the
        // key.
        if (event->type() == QEvent::KeyPress && app::TakesTypedText(id) &&
            BoxKeyPress(id, static_cast<QKeyEvent*>(event)))
            return true;
        // Both the combo and its line edit receive FocusOut, so only the combo's event counts and
        // one exit runs one check. Opening the box's own popup or switching windows does not count
        // as leaving.
        if (event->type() == QEvent::FocusOut && app::TakesTypedText(id) && watched == Box(id)) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                BoxExit(id);
        }
    }
    // Every event not consumed above, including those of the picker's controls, goes to the
    // picker's filter, which may consume it.
    if (PickerEventFilter(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace vantiq::ui
