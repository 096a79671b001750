/*
 * Runs the modal watermark and effect dialog for one row of the file list. On its first show it
 * loads the row's record into m_edit, fills the watermark list and opens the file in its own
 * player, which passes each frame to Hook. The list, the preview's layers and the page controls
 * all act on m_edit's selected item: handlers change it through ChangeSelected, which then calls
 * Changed. Whenever code moves controls itself it sets m_loading, so their signals write nothing
 * back. A QLineEdit laid over the list edits a text item's label in place.
 */
#include "ui/windows/frm_water_mark.h"

#include "app/dialogs.h"
#include "app/file_list.h"
#include "app/frame_hook.h"
#include "media/player/player.h"
#include "ui/bridge/player_binding.h"
#include "ui/bridge/player_events.h"
#include "ui/widgets/layer_view.h"
#include "ui/widgets/player_panel.h"
#include "ui/widgets/seek_bar.h"
#include "ui/widgets/track_bar2.h"
#include "ui/windows/window_parts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantiq::ui {

namespace {

// The row of the watermarks' default face (a new record's), or of the face this system draws
// in its place when it lacks it; the first row when neither is listed.
int DefaultFaceRow(const QComboBox* faces) {
    // The default face is the one a new watermark record gets.
    const QString wanted = QString::fromStdString(app::TWmFont().Name);
    int row = faces->findText(wanted);
    if (row < 0)
        row = faces->findText(QFontInfo(QFont(wanted)).family());
    // Returns -1 only when the box has no rows at all.
    return row >= 0 ? row : (faces->count() > 0 ? 0 : -1);
}

constexpr int kFormWidth = 786;
constexpr int kFormHeight = 605;
constexpr int kViewWidth = 440;
constexpr int kViewHeight = 330;
// One list row is 24 px high. The list is sized to five rows plus 14 px, which is 134 px.
constexpr int kRowHeight = 24;
constexpr int kTimerMs = 15;
// Sizes are listed from 7 upwards, so row 19 holds 7 + 19 = 26.
constexpr int kDefaultSizeRow = 19;  // "26"
constexpr int kDefaultColorRow = 12; // blue
constexpr int kDefaultBackRow = 2;   // green
// Opacity runs from 0 to 255 on the transparency slider, so 125 is about half.
constexpr int kDefaultOpacity = 125;

// A fixed-width box that only displays a slider's value. It gets the same spoken name as its
// slider.
QLineEdit* ReadOnlyBox(QWidget* parent, const char* name, int width, const QString& spoken) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setAccessibleName(spoken);
    box->setReadOnly(true);
    box->setFixedWidth(width);
    return box;
}

QSlider* Slider(QWidget* parent, const char* name, int min, int max) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromUtf8(name));
    slider->setRange(min, max);
    return slider;
}

// Auto-repeat makes a held arrow keep stepping. At 18 by 12 px, an up arrow and a down arrow stack
// beside a time box.
QToolButton* Arrow(QWidget* parent, const char* name, Qt::ArrowType arrow, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setArrowType(arrow);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRepeat(true);
    button->setFixedSize(18, 12);
    return button;
}

// Reads the colour with red in the low byte, green in the next byte and blue in the third. For
// example, 0x00FF0000 gives pure blue. The black border is drawn inside the 14 px square.
QIcon Swatch(app::TColor color) {
    const app::TColor c = app::ResolveColor(color);
    QPixmap pixmap(14, 14);
    pixmap.fill(QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                       static_cast<int>((c >> 16) & 0xFF)));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 13, 13);
    return QIcon(pixmap);
}

// Each row carries its colour as item data, which BoxColor reads back. Row numbers such as
// kDefaultColorRow follow the order of WatermarkColors.
QComboBox* ColorBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    for (const app::TNamedColor& c : app::WatermarkColors())
        box->addItem(Swatch(c.Color), QString::fromUtf8(c.Name), QVariant::fromValue(c.Color));
    box->setMaxVisibleItems(20);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

// When the box has no current row, the empty QVariant yields a default-constructed colour.
app::TColor BoxColor(const QComboBox* box) {
    return box->currentData().value<app::TColor>();
}

// Draws a small picture icon for image rows and a bold "T" for text rows.
QIcon RowIcon(bool image) {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (image) {
        painter.setPen(QColor(60, 90, 140));
        painter.setBrush(QColor(170, 205, 240));
        painter.drawRect(1, 2, 11, 10);
        painter.setBrush(QColor(70, 150, 70));
        painter.drawPolygon(QPolygon({QPoint(2, 11), QPoint(6, 6), QPoint(11, 11)}));
    } else {
        QFont font = painter.font();
        font.setPixelSize(13);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(40, 40, 40));
        painter.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, QStringLiteral("T"));
    }
    return QIcon(pixmap);
}

} // namespace

// The player panel shares a grid cell with the layer view and starts hidden, so the layer view is
// what shows at first.
TfrmWaterMark::TfrmWaterMark(TUiContext& context, int row, QWidget* parent)
    : QDialog(parent), m_context(context), m_row(row) {
    setObjectName(QStringLiteral("frmWaterMark"));
    setWindowTitle(QStringLiteral("Water Mark"));
    setAccessibleName(QStringLiteral("Water Mark"));
    setModal(true);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setHorizontalSpacing(6);

    // The preview.
    m_grpPreview = new QGroupBox(QStringLiteral("Source Preview"), this);
    m_grpPreview->setObjectName(QStringLiteral("grpPreview"));
    auto* preview = new QVBoxLayout(m_grpPreview);
    preview->setContentsMargins(6, 6, 6, 6);
    auto* views = new QGridLayout();
    m_imgView = new TLayerView(m_grpPreview);
    m_imgView->setObjectName(QStringLiteral("ImgView"));
    m_imgView->setAccessibleName(QStringLiteral("Preview"));
    m_imgView->setFixedSize(kViewWidth, kViewHeight);
    connect(m_imgView, &TLayerView::LayerPressed, this, &TfrmWaterMark::LayerPressed);
    connect(m_imgView, &TLayerView::LayerDragged, this, &TfrmWaterMark::LayerDragged);
    m_imgPreview = new TPlayerPanel(Qt::black, m_grpPreview);
    m_imgPreview->setObjectName(QStringLiteral("imgPreview"));
    m_imgPreview->setAccessibleName(QStringLiteral("Player"));
    m_imgPreview->setFixedSize(kViewWidth, kViewHeight);
    m_imgPreview->hide();
    views->addWidget(m_imgView, 0, 0);
    views->addWidget(m_imgPreview, 0, 0);
    preview->addLayout(views);
    m_trcPreview = new TSeekBar(m_grpPreview);
    m_trcPreview->setObjectName(QStringLiteral("trcPreview"));
    m_trcPreview->setAccessibleName(QStringLiteral("Position"));
    m_trcPreview->setFixedWidth(kViewWidth);
    m_trcPreview->setMaximum(0);
    connect(m_trcPreview, &TSeekBar::LeftReleased, this, &TfrmWaterMark::BarReleased);
    preview->addWidget(m_trcPreview);
    auto* transport = new QHBoxLayout();
    QStyle* s = style();
    m_spdBtnPlay = PictureButton(m_grpPreview, "spdBtnPlay", QStringLiteral("play"),
                                 s->standardIcon(QStyle::SP_MediaPlay));
    m_spdBtnPause = PictureButton(m_grpPreview, "spdBtnPause", QStringLiteral("pause"),
                                  s->standardIcon(QStyle::SP_MediaPause));
    connect(m_spdBtnPlay, &QToolButton::clicked, this, &TfrmWaterMark::spdBtnPlayClick);
    connect(m_spdBtnPause, &QToolButton::clicked, this, &TfrmWaterMark::spdBtnPauseClick);
    m_lblPTS = new QLabel(QStringLiteral("Play Time"), m_grpPreview);
    m_lblPTS->setObjectName(QStringLiteral("lblPTS"));
    m_lblLength = new QLabel(QStringLiteral("Length"), m_grpPreview);
    m_lblLength->setObjectName(QStringLiteral("lblLength"));
    m_lblLength->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    transport->addWidget(m_spdBtnPlay);
    transport->addWidget(m_spdBtnPause);
    transport->addSpacing(8);
    transport->addWidget(m_lblPTS);
    transport->addStretch(1);
    transport->addWidget(m_lblLength);
    preview->addLayout(transport);
    preview->addStretch(1);
    layout->addWidget(m_grpPreview, 0, 0, Qt::AlignTop);

    // The pages.
    m_pages = new QTabWidget(this);
    m_pages->setAccessibleName(QStringLiteral("Watermark and effect pages"));
    m_pages->setObjectName(QStringLiteral("suiPageControl1"));
    auto* watermark = new QWidget(m_pages);
    CreateWatermarkPage(watermark);
    auto* effect = new QWidget(m_pages);
    CreateEffectPage(effect);
    m_pages->addTab(watermark, QStringLiteral("Watermark"));
    m_pages->addTab(effect, QStringLiteral("Effect"));
    connect(m_pages, &QTabWidget::currentChanged, this, &TfrmWaterMark::PageChanged);
    layout->addWidget(m_pages, 0, 1);
    // Ctrl+Tab and Ctrl+Page Down (the next page), Ctrl+Shift+Tab and Ctrl+Page Up (the one
    // before) wherever the keyboard is in the window, not only inside the pages.
    auto turnPage = [this](int step) {
        const int count = m_pages->count();
        // Adding count before the modulo wraps backwards as well as forwards. With two pages,
        // index 0 and step -1 give (0 - 1 + 2) % 2 = 1.
        m_pages->setCurrentIndex((m_pages->currentIndex() + step + count) % count);
    };
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this,
                [turnPage] { turnPage(1); });
    // Shift+Tab usually arrives as Backtab, so both forms are registered.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                     QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this,
                [turnPage] { turnPage(-1); });

    auto* bottom = new QHBoxLayout();
    m_btnHelp = NamedButton(this, "btnHelp", QStringLiteral("&Help"));
    m_btnOk = NamedButton(this, "btnOk", QStringLiteral("&Ok"));
    m_btnCancel = NamedButton(this, "btnCancel", QStringLiteral("&Cancel"));
    m_btnOk->setDefault(true);
    connect(m_btnHelp, &QPushButton::clicked, this, &TfrmWaterMark::btnHelpClick);
    connect(m_btnOk, &QPushButton::clicked, this, &TfrmWaterMark::btnOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &TfrmWaterMark::btnCancelClick);
    bottom->addWidget(m_btnHelp);
    bottom->addStretch(1);
    bottom->addWidget(m_btnOk);
    bottom->addWidget(m_btnCancel);
    layout->addLayout(bottom, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);

    // Check boxes and radio buttons are spoken by their captions.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        if (button->accessibleName().isEmpty())
            button->setAccessibleName(button->text().remove('&').simplified());

    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMs);
    connect(m_timer, &QTimer::timeout, this, &TfrmWaterMark::TimerTimer);

    m_player = std::make_unique<media::TMediaPlayer>();
    TPlayerEvents events;
    events.StoppedByOther = [this] {
        m_playing = false;
        m_spdBtnPlay->setEnabled(false);
        m_spdBtnPause->setEnabled(false);
    };
    // Passes on the source width and height, and leaves the screen-size out-parameters as they
    // are.
    events.FileOpen = [this](std::int64_t duration, int width, int height, int&, int&) {
        PlayerFileOpen(duration, width, height);
    };
    events.Position = [this](std::int64_t position) { PlayerPosition(position); };
    events.State = [this](media::TPlayState state) { PlayerState(state); };
    m_binding = BindPlayer(*m_player, m_imgPreview, this, std::move(events));
    // Turns on the frame hook, so each decoded frame goes to Hook together with its pts.
    m_player->SetHook(true);
    m_player->SetOnHook([this](media::TCustomPlayer&, media::TBitmap& bitmap, std::int64_t pts) {
        Hook(bitmap, pts);
    });
    resize(kFormWidth, kFormHeight);
}

// Stops the player before the members it uses are destroyed.
TfrmWaterMark::~TfrmWaterMark() {
    StopPlayer();
}

void TfrmWaterMark::CreateWatermarkPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setVerticalSpacing(3);
    int r = 0;

    m_lsbox = new QListWidget(page);
    m_lsbox->setObjectName(QStringLiteral("lsbox"));
    m_lsbox->setAccessibleName(QStringLiteral("Watermarks"));
    m_lsbox->setFixedHeight(5 * kRowHeight + 14);
    m_lsbox->setUniformItemSizes(true);
    m_lsbox->setMinimumWidth(180);
    m_lsbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lsbox->setTextElideMode(Qt::ElideRight);
    m_lsbox->setStyleSheet(
        QStringLiteral("QListWidget { background: rgb(246, 247, 248); }"
                       "QListWidget::item { height: 24px; }"
                       "QListWidget::item:selected { background: rgb(185, 204, 236); color: black;"
                       " border: 1px solid rgb(122, 160, 218); }"));
    connect(m_lsbox, &QListWidget::currentRowChanged, this, [this](int) { lsboxClick(); });
    connect(m_lsbox, &QListWidget::itemDoubleClicked, this, [this] { lsboxDblClick(); });
    // The editor is a child of the list's viewport, so it scrolls and clips with the rows it
    // covers.
    m_edt1 = new QLineEdit(m_lsbox->viewport());
    m_edt1->setObjectName(QStringLiteral("edt1"));
    m_edt1->setAccessibleName(QStringLiteral("Watermark text"));
    QFont small = m_edt1->font();
    small.setPointSize(11);
    m_edt1->setFont(small);
    m_edt1->hide();
    connect(m_edt1, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Keeps the row being edited selected while its label changes. Both the model and the
        // visible item get the new text.
        if (m_editRow < 0 || m_editRow >= m_edit.Count())
            return;
        m_edit.Select(m_editRow);
        m_edit.SetLabel(text.toStdString());
        if (QListWidgetItem* item = m_lsbox->item(m_editRow))
            item->setText(text);
        Changed();
    });
    connect(m_edt1, &QLineEdit::editingFinished, this, &TfrmWaterMark::EditorDone);
    auto* rows = new QHBoxLayout();
    rows->addWidget(m_lsbox, 1);
    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(2);
    rows->addLayout(buttons);
    m_btnAddText = NamedButton(page, "btnAddText", QStringLiteral("Add Text"));
    m_btnAddImage = NamedButton(page, "btnAddImage", QStringLiteral("Add Image"));
    m_btnDelete = NamedButton(page, "btnDelete", QStringLiteral("Delete"));
    m_btnUp = NamedButton(page, "btnUp", QStringLiteral("Up"));
    m_btnDown = NamedButton(page, "btnDown", QStringLiteral("Down"));
    // With auto-default off, Enter anywhere on the page still presses Ok, the dialog's default
    // button.
    for (QPushButton* b : {m_btnAddText, m_btnAddImage, m_btnDelete, m_btnUp, m_btnDown}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    connect(m_btnAddText, &QPushButton::clicked, this, &TfrmWaterMark::btnAddTextClick);
    connect(m_btnAddImage, &QPushButton::clicked, this, &TfrmWaterMark::btnAddImageClick);
    connect(m_btnDelete, &QPushButton::clicked, this, &TfrmWaterMark::btnDeleteClick);
    connect(m_btnUp, &QPushButton::clicked, this, &TfrmWaterMark::btnUpClick);
    connect(m_btnDown, &QPushButton::clicked, this, &TfrmWaterMark::btnDownClick);
    grid->addLayout(rows, r++, 0, 1, 4);

    struct {
        const char* Caption;
        const char* Slider;
        const char* Box;
        QSlider** SliderOut;
        QLineEdit** BoxOut;
        int Max;
    } const sliders[] = {
        {"Horizontal Position:", "trcTextHoriz", "edtTextHoriz", &m_trcTextHoriz, &m_edtTextHoriz,
         100},
        {"Vertical Position:", "trcTextVert", "edtTextVert", &m_trcTextVert, &m_edtTextVert, 100},
        {"Transparency:", "trcTextTran", "edtTextTran", &m_trcTextTran, &m_edtTextTran, 255},
    };
    // chopped(1) drops the trailing colon, so "Transparency:" is spoken as "Transparency".
    for (const auto& row : sliders) {
        auto* label = new QLabel(QString::fromUtf8(row.Caption), page);
        *row.SliderOut = Slider(page, row.Slider, 0, row.Max);
        (*row.SliderOut)->setAccessibleName(QString::fromUtf8(row.Caption).chopped(1));
        *row.BoxOut = ReadOnlyBox(page, row.Box, 40, (*row.SliderOut)->accessibleName());
        label->setBuddy(*row.SliderOut);
        grid->addWidget(label, r, 0, 1, 1);
        grid->addWidget(*row.SliderOut, r, 1, 1, 2);
        grid->addWidget(*row.BoxOut, r, 3);
        ++r;
    }
    // The value box always follows its slider, but the item changes only when the user moved the
    // slider.
    connect(m_trcTextHoriz, &QSlider::valueChanged, this, [this](int v) {
        m_edtTextHoriz->setText(QString::number(v));
        if (!m_loading)
            ChangeSelected([&] { m_edit.SetLeft(v); });
    });
    connect(m_trcTextVert, &QSlider::valueChanged, this, [this](int v) {
        m_edtTextVert->setText(QString::number(v));
        if (!m_loading)
            ChangeSelected([&] { m_edit.SetTop(v); });
    });
    connect(m_trcTextTran, &QSlider::valueChanged, this, [this](int v) {
        m_edtTextTran->setText(QString::number(v));
        if (!m_loading)
            ChangeSelected([&] { m_edit.SetOpacity(v); });
    });

    auto* note = new QLabel(
        QStringLiteral("Set the period of time when a watermark will be \nshow in the video"),
        page);
    note->setObjectName(QStringLiteral("lblRangeNote"));
    grid->addWidget(note, r++, 0, 1, 4);
    m_trcRange = new TTrackBar2(page);
    m_trcRange->setObjectName(QStringLiteral("trcRange"));
    m_trcRange->setAccessibleName(QStringLiteral("Time range"));
    m_trcRange->SetSecondThumb(true);
    m_trcRange->SetMin(0);
    m_trcRange->SetMax(0);
    m_trcRange->setFixedHeight(24);
    connect(m_trcRange, &TTrackBar2::Changed, this, [this] {
        if (m_loading)
            return;
        // ShowRange reads the item back, so the boxes show whatever SetRange actually stored.
        ChangeSelected([&] { m_edit.SetRange(m_trcRange->PositionL(), m_trcRange->PositionU()); });
        ShowRange();
    });
    grid->addWidget(m_trcRange, r++, 0, 1, 4);
    auto* range = new QHBoxLayout();
    m_edtStart = ReadOnlyBox(page, "edtStart", 58, QStringLiteral("Start time"));
    m_edtEnd = ReadOnlyBox(page, "edtEnd", 58, QStringLiteral("End Time"));
    m_btnStartUp1 = Arrow(page, "btnStartUp1", Qt::UpArrow, QStringLiteral("Start later"));
    m_btnStartDown =
        Arrow(page, "btnStartUpStartDown", Qt::DownArrow, QStringLiteral("Start earlier"));
    m_btnEndUp = Arrow(page, "btnStartUpEndUp", Qt::UpArrow, QStringLiteral("End later"));
    m_btnEndDown = Arrow(page, "btnStartUpEndDown", Qt::DownArrow, QStringLiteral("End earlier"));
    auto arrows = [](QToolButton* up, QToolButton* down) {
        auto* box = new QVBoxLayout();
        box->setSpacing(0);
        box->addWidget(up);
        box->addWidget(down);
        return box;
    };
    range->addWidget(new QLabel(QStringLiteral("Start time:"), page));
    range->addWidget(m_edtStart);
    range->addLayout(arrows(m_btnStartUp1, m_btnStartDown));
    range->addStretch(1);
    range->addWidget(new QLabel(QStringLiteral("End Time:"), page));
    range->addWidget(m_edtEnd);
    range->addLayout(arrows(m_btnEndUp, m_btnEndDown));
    // Each arrow click steps the selected item's start or end by one unit, and ShowRange then
    // shows the result.
    auto step = [this](bool start, int delta) {
        ChangeSelected([&] {
            if (start)
                m_edit.StepStart(delta);
            else
                m_edit.StepEnd(delta);
        });
        ShowRange();
    };
    connect(m_btnStartUp1, &QToolButton::clicked, this, [step] { step(true, 1); });
    connect(m_btnStartDown, &QToolButton::clicked, this, [step] { step(true, -1); });
    connect(m_btnEndUp, &QToolButton::clicked, this, [step] { step(false, 1); });
    connect(m_btnEndDown, &QToolButton::clicked, this, [step] { step(false, -1); });
    grid->addLayout(range, r++, 0, 1, 4);

    auto* back = new QGroupBox(QStringLiteral("Font background color"), page);
    back->setObjectName(QStringLiteral("grpBackground"));
    auto* backLayout = new QHBoxLayout(back);
    backLayout->setContentsMargins(6, 2, 6, 2);
    m_rb1 = new QRadioButton(QStringLiteral("Background color"), back);
    m_rb1->setObjectName(QStringLiteral("rb1"));
    m_rb2 = new QRadioButton(QStringLiteral("Transparent"), back);
    m_rb2->setObjectName(QStringLiteral("rb2"));
    m_cmbBack = ColorBox(back, "suiColorBoxbackground");
    m_cmbBack->setAccessibleName(QStringLiteral("Background color"));
    auto* radios = new QVBoxLayout();
    radios->addWidget(m_rb1);
    radios->addWidget(m_rb2);
    backLayout->addLayout(radios);
    backLayout->addWidget(m_cmbBack, 1);
    // Radio buttons sharing a parent are exclusive. Checking Transparent unchecks rb1, so this
    // handler also runs with false.
    connect(m_rb1, &QRadioButton::toggled, this, [this](bool on) {
        m_cmbBack->setEnabled(on);
        if (!m_loading)
            ChangeSelected([&] { m_edit.SetHasBackColor(on); });
    });
    connect(m_cmbBack, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            ChangeSelected([&] { m_edit.SetBackColor(BoxColor(m_cmbBack)); });
    });
    grid->addWidget(back, r++, 0, 1, 4);

    m_cmbColor = ColorBox(page, "suiColorBoxcmb");
    m_cmbColor->setAccessibleName(QStringLiteral("Font Color"));
    m_cmbFont = new QComboBox(page);
    m_cmbFont->setObjectName(QStringLiteral("suiFontCmb"));
    m_cmbFont->setAccessibleName(QStringLiteral("Font"));
    m_cmbFont->addItems(QFontDatabase::families());
    m_cmbFont->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cmbFont->setMinimumContentsLength(12);
    m_cmbSize = new QComboBox(page);
    m_cmbSize->setObjectName(QStringLiteral("suiFontSizeCmb"));
    m_cmbSize->setAccessibleName(QStringLiteral("Font Size"));
    // Adds 64 rows, sizes 7 to 70, so row i holds size 7 + i.
    for (int size = 7; size <= 70; ++size)
        m_cmbSize->addItem(QString::number(size));
    grid->addWidget(new QLabel(QStringLiteral("Font Color:"), page), r, 0);
    grid->addWidget(m_cmbColor, r++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Font:"), page), r, 0);
    grid->addWidget(m_cmbFont, r++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Font Size:"), page), r, 0);
    grid->addWidget(m_cmbSize, r++, 1, 1, 1, Qt::AlignLeft);
    connect(m_cmbColor, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            ChangeSelected([&] { m_edit.SetFontColor(BoxColor(m_cmbColor)); });
    });
    connect(m_cmbFont, &QComboBox::currentTextChanged, this, [this](const QString& face) {
        if (!m_loading)
            ChangeSelected([&] { m_edit.SetFontName(face.toStdString()); });
    });
    connect(m_cmbSize, &QComboBox::currentTextChanged, this, [this](const QString& size) {
        if (!m_loading)
            ChangeSelected([&] { m_edit.SetFontSize(size.toInt()); });
    });

    auto* styles = new QGridLayout();
    struct {
        const char* Name;
        const char* Caption;
        QCheckBox** Box;
        std::int32_t Bit;
    } const checks[] = {{"suiChkBold", "Bold", &m_chkBold, app::fsBold},
                        {"suiChkItalic", "Italic", &m_chkItalic, app::fsItalic},
                        {"suiChkUnderline", "Underline", &m_chkUnderline, app::fsUnderline},
                        {"suiChkStrikeOut", "Strikeout", &m_chkStrikeOut, app::fsStrikeOut}};
    for (const auto& c : checks) {
        auto* box = new QCheckBox(QString::fromUtf8(c.Caption), page);
        box->setObjectName(QString::fromUtf8(c.Name));
        *c.Box = box;
        const std::int32_t bit = c.Bit;
        connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
            if (!m_loading)
                ChangeSelected([&] { m_edit.SetStyleBit(bit, on); });
        });
        // Lays the boxes out two per row: index 0 at (0,0), 1 at (0,1), 2 at (1,0) and 3 at (1,1).
        const int i = styles->count();
        styles->addWidget(box, i / 2, i % 2);
    }
    grid->addLayout(styles, r++, 0, 1, 4);
    grid->setRowStretch(r, 1);
}

void TfrmWaterMark::CreateEffectPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(8, 10, 8, 8);
    struct {
        const char* Caption;
        const char* Slider;
        const char* Spin;
        app::TEffectRange Range;
    } const rows[] = {{"Brightness:", "trcBrightness", "spedtBrightness", app::kBrightnessRange},
                      {"Contrast:", "trcContrast", "spedtContrast", app::kContrastRange},
                      {"Saturation:", "trcSaturation", "spedtSaturation", app::kSaturationRange},
                      {"Exposure:", "trcExposure", "spedtExposure", app::kExposureRange}};
    int r = 0;
    for (int i = 0; i < 4; ++i) {
        const auto& row = rows[i];
        auto* label = new QLabel(QString::fromUtf8(row.Caption), page);
        QSlider* slider = Slider(page, row.Slider, row.Range.Min, row.Range.Max);
        slider->setValue(row.Range.Neutral);
        slider->setAccessibleName(QString::fromUtf8(row.Caption).chopped(1));
        auto* spin = new QSpinBox(page);
        spin->setObjectName(QString::fromUtf8(row.Spin));
        spin->setRange(row.Range.Min, row.Range.Max);
        spin->setValue(row.Range.Neutral);
        spin->setAccessibleName(QString::fromUtf8(row.Caption).chopped(1));
        label->setBuddy(spin);
        m_trcEffect[i] = slider;
        m_spedtEffect[i] = spin;
        // Coupled: each shows what the other was set to.
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
        // Only the slider reports to EffectChanged. Spin-box edits reach it through the slider.
        connect(slider, &QSlider::valueChanged, this, &TfrmWaterMark::EffectChanged);
        grid->addWidget(label, r, 0);
        grid->addWidget(slider, r + 1, 0, 1, 2);
        grid->addWidget(spin, r + 1, 2);
        r += 2;
    }
    m_btnReset = NamedButton(page, "btnReset", QStringLiteral("Reset"));
    m_btnReset->setAutoDefault(false);
    connect(m_btnReset, &QPushButton::clicked, this, &TfrmWaterMark::btnResetClick);
    grid->addWidget(m_btnReset, r++, 2);
    // Kept with the record, never shown.
    m_trcAutoadjust = Slider(page, "trcAutoadjust", 0, 10);
    m_spedtAutoadjust = new QSpinBox(page);
    m_spedtAutoadjust->setObjectName(QStringLiteral("spedtAutoadjust"));
    m_trcAutoadjust->setAccessibleName(QStringLiteral("Auto adjust"));
    m_spedtAutoadjust->setAccessibleName(QStringLiteral("Auto adjust"));
    m_spedtAutoadjust->setRange(0, 10);
    connect(m_trcAutoadjust, &QSlider::valueChanged, m_spedtAutoadjust, &QSpinBox::setValue);
    connect(m_spedtAutoadjust, &QSpinBox::valueChanged, m_trcAutoadjust, &QSlider::setValue);
    m_rbAudioadjust = new QRadioButton(QStringLiteral("Audio adjust"), page);
    m_rbAudioadjust->setObjectName(QStringLiteral("rbAudioadjust"));
    m_chkProcessText = new QCheckBox(QStringLiteral("Process  Added Text"), page);
    m_chkProcessText->setObjectName(QStringLiteral("chkProcessText"));
    m_chkProcessImage = new QCheckBox(QStringLiteral("Process  Added Image"), page);
    m_chkProcessImage->setObjectName(QStringLiteral("chkProcessImage"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_trcAutoadjust, m_spedtAutoadjust, m_rbAudioadjust,
                                         m_chkProcessText, m_chkProcessImage})
        w->hide();
    // These flags go straight into m_edit's effects, without ChangeSelected or Changed.
    connect(m_chkProcessText, &QCheckBox::toggled, this,
            [this](bool on) { m_edit.Effects().ProcessText = on; });
    connect(m_chkProcessImage, &QCheckBox::toggled, this,
            [this](bool on) { m_edit.Effects().ProcessImage = on; });
    grid->setRowStretch(r, 1);
    grid->setColumnStretch(1, 1);
}

// m_shown limits FormShow to the first show of this instance.
void TfrmWaterMark::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmWaterMark::FormShow() {
    resize(kFormWidth, kFormHeight);
    m_pages->setCurrentIndex(0);
    // The defaults are set with m_loading on, so none of them reach a record. They become the
    // style that new text uses.
    m_loading = true;
    m_trcTextHoriz->setRange(0, 100);
    m_trcTextVert->setRange(0, 100);
    m_cmbSize->setCurrentIndex(kDefaultSizeRow);
    m_cmbColor->setCurrentIndex(kDefaultColorRow);
    m_cmbBack->setCurrentIndex(kDefaultBackRow);
    m_cmbFont->setCurrentIndex(DefaultFaceRow(m_cmbFont));
    m_trcTextTran->setValue(kDefaultOpacity);
    m_edtTextTran->setText(QString::number(kDefaultOpacity));
    m_rb1->setChecked(true);
    m_loading = false;
    const bool valid = m_row >= 0 && m_row < m_context.Files.Count();
    // With no valid row, the controls that would play or add anything are disabled and nothing is
    // loaded.
    if (!valid) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_spdBtnPlay, m_spdBtnPause, m_btnAddText,
                                                          m_btnAddImage})
            w->setEnabled(false);
        return;
    }
    const app::TlvFilesRecord& record = m_context.Files.Record(m_row);
    setWindowTitle(QString::fromStdString(app::WaterMarkCaption(record.SourceFile)));
    // The stored watermarks are the rows from the start, whether or not the file plays.
    m_edit.Load(record);
    // Setting the sliders fires EffectChanged. The copy is written back afterwards, so the loaded
    // effects win over whatever those signals set meanwhile.
    const app::TEffectValues effects = m_edit.Effects();
    m_trcEffect[0]->setValue(effects.Brightness);
    m_trcEffect[1]->setValue(effects.Contrast);
    m_trcEffect[2]->setValue(effects.Saturation);
    m_trcEffect[3]->setValue(effects.Exposure);
    m_chkProcessText->setChecked(effects.ProcessText);
    m_chkProcessImage->setChecked(effects.ProcessImage);
    m_edit.Effects() = effects;
    FillRows();
    Changed();
    // The watermarks stay editable even when the file fails to open; only play and pause are
    // disabled.
    if (!OpenFile()) {
        m_spdBtnPlay->setEnabled(false);
        m_spdBtnPause->setEnabled(false);
        return;
    }
    m_opened = true;
    m_playing = true;
    m_spdBtnPlay->setEnabled(false);
    m_spdBtnPause->setEnabled(true);
    m_player->Probe().CloseFile();
    m_timer->start();
}

// Rebuilds every row from m_edit. Selecting the row under m_loading keeps lsboxClick out of it,
// and LoadControls then runs once.
void TfrmWaterMark::FillRows() {
    m_loading = true;
    m_lsbox->clear();
    for (int i = 0; i < m_edit.Count(); ++i) {
        auto* item = new QListWidgetItem(RowIcon(m_edit.Item(i).Kind == 1),
                                         QString::fromStdString(m_edit.Label(i)));
        item->setSizeHint(QSize(0, kRowHeight));
        item->setToolTip(QString::fromStdString(m_edit.Label(i)));
        m_lsbox->addItem(item);
    }
    m_lsbox->setCurrentRow(m_edit.Selected());
    m_loading = false;
    LoadControls();
}

void TfrmWaterMark::lsboxClick() {
    if (m_loading)
        return;
    m_edit.Select(m_lsbox->currentRow());
    LoadControls();
    Changed();
}

// Reloads every control from the selected item, with m_loading on so no control writes back.
void TfrmWaterMark::LoadControls() {
    m_loading = true;
    const bool selected = m_edit.HasSelection();
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_trcTextHoriz, m_trcTextVert, m_trcRange, m_btnStartUp1,
                                         m_btnStartDown, m_btnEndUp, m_btnEndDown, m_btnDelete})
        w->setEnabled(selected);
    m_btnUp->setEnabled(selected && m_edit.Selected() > 0);
    // Up is disabled on the first row and Down on the last. With three items and row 2 selected, 2
    // < 2 is false, so Down is off.
    m_btnDown->setEnabled(selected && m_edit.Selected() < m_edit.Count() - 1);
    if (selected) {
        const app::TWmRec& item = m_edit.Item(m_edit.Selected());
        const QRect r = m_edit.Rect(m_edit.Selected());
        m_trcTextHoriz->setValue(r.left());
        m_trcTextVert->setValue(r.top());
        m_edtTextHoriz->setText(QString::number(r.left()));
        m_edtTextVert->setText(QString::number(r.top()));
        // Kind 1 items take their opacity from ImageOpacity, and every other kind from
        // TextOpacity.
        const int opacity = item.Kind == 1 ? item.ImageOpacity : item.TextOpacity;
        m_trcTextTran->setValue(opacity);
        m_edtTextTran->setText(QString::number(opacity));
        const bool text = item.Kind == 0;
        // Font and colour controls apply only to text items, which are Kind 0.
        for (QWidget* w : std::initializer_list<QWidget*>{m_rb1, m_rb2, m_cmbColor, m_cmbFont,
                                                          m_cmbSize, m_chkBold, m_chkItalic,
                                                          m_chkUnderline, m_chkStrikeOut})
            w->setEnabled(text);
        if (text) {
            m_cmbBack->setCurrentIndex(app::ColorRow(item.BackColor));
            m_cmbColor->setCurrentIndex(app::ColorRow(item.Font.Color));
            const int sizeRow = m_cmbSize->findText(QString::number(item.Font.Size));
            if (sizeRow >= 0)
                m_cmbSize->setCurrentIndex(sizeRow);
            else
                m_cmbSize->setCurrentText(QString::number(item.Font.Size));
            const int face = m_cmbFont->findText(QString::fromStdString(item.Font.Name));
            // A face that isn't installed leaves the previous face showing.
            if (face >= 0)
                m_cmbFont->setCurrentIndex(face);
            m_chkBold->setChecked((item.Font.Style & app::fsBold) != 0);
            m_chkItalic->setChecked((item.Font.Style & app::fsItalic) != 0);
            m_chkUnderline->setChecked((item.Font.Style & app::fsUnderline) != 0);
            m_chkStrikeOut->setChecked((item.Font.Style & app::fsStrikeOut) != 0);
            (item.HasBackColor ? m_rb1 : m_rb2)->setChecked(true);
        }
        // The background colour is enabled only for a text item that uses one. With nothing
        // selected, it follows the radio button.
        m_cmbBack->setEnabled(text && item.HasBackColor);
    } else {
        m_cmbBack->setEnabled(m_rb1->isChecked());
    }
    m_loading = false;
    ShowRange();
}

void TfrmWaterMark::ShowRange() {
    // Saves and restores m_loading because both the loading paths and the user handlers call this.
    const bool loading = m_loading;
    m_loading = true;
    const int seconds = m_edit.DurationSeconds();
    m_trcRange->SetMax(seconds);
    if (m_edit.HasSelection()) {
        const app::TWmRec& item = m_edit.Item(m_edit.Selected());
        // The thumbs are clamped to the duration but the boxes are not. For example, an end of 90
        // s in a 60 s file puts the thumb at 60 while the box still shows 90 s.
        m_trcRange->SetPositionU(std::min(item.EndSec, seconds));
        m_trcRange->SetPositionL(std::min(item.StartSec, seconds));
        m_edtStart->setText(QString::fromStdString(app::FormatSeconds(item.StartSec)));
        m_edtEnd->setText(QString::fromStdString(app::FormatSeconds(item.EndSec)));
        // The range bar is disabled while the duration is 0 seconds.
        m_trcRange->setEnabled(seconds > 0);
    } else {
        m_edtStart->clear();
        m_edtEnd->clear();
    }
    m_loading = loading;
}

// Does nothing when no item is selected. Otherwise it applies the change and then calls Changed.
void TfrmWaterMark::ChangeSelected(const std::function<void()>& change) {
    if (!m_edit.HasSelection())
        return;
    change();
    Changed();
}

void TfrmWaterMark::LayerPressed(int index) {
    // Clicks on a layer select it only while the Watermark page is showing.
    if (m_pages->currentIndex() != 0)
        return;
    m_edit.Select(index);
    // The list row changes under m_loading so that lsboxClick doesn't select and reload a second
    // time.
    m_loading = true;
    m_lsbox->setCurrentRow(index);
    m_loading = false;
    m_lsbox->setFocus();
    LoadControls();
    Changed();
}

void TfrmWaterMark::LayerDragged(int index, const QRectF& rect, bool final) {
    // Only the selected layer can be dragged.
    if (index != m_edit.Selected())
        return;
    m_edit.SetRect(rect);
    // During a drag only the position sliders move, under m_loading, so the rounded Rect isn't
    // written back. The final drop reloads every control.
    if (final) {
        LoadControls();
    } else {
        m_loading = true;
        const QRect r = m_edit.Rect(index);
        m_trcTextHoriz->setValue(r.left());
        m_trcTextVert->setValue(r.top());
        m_loading = false;
    }
    Changed();
}

// Builds the style for a new text watermark from the current page controls.
app::TTextStyle TfrmWaterMark::CurrentTextStyle() const {
    app::TTextStyle style;
    style.Font.Name = m_cmbFont->currentText().toStdString();
    style.Font.Size = m_cmbSize->currentText().toInt();
    style.Font.Color = BoxColor(m_cmbColor);
    style.Font.Style = (m_chkBold->isChecked() ? app::fsBold : 0) |
                       (m_chkItalic->isChecked() ? app::fsItalic : 0) |
                       (m_chkUnderline->isChecked() ? app::fsUnderline : 0) |
                       (m_chkStrikeOut->isChecked() ? app::fsStrikeOut : 0);
    style.BackColor = BoxColor(m_cmbBack);
    style.Opacity = m_trcTextTran->value();
    return style;
}

// Returns the view's centre in frame coordinates, which is (220, 165) in view pixels. It returns
// the origin while no mapping is valid.
QPointF TfrmWaterMark::ViewCentre() const {
    if (!m_mapping.Valid())
        return {};
    return m_mapping.ToFrame(QPointF(m_imgView->width() / 2, m_imgView->height() / 2));
}

void TfrmWaterMark::btnAddTextClick() {
    // Closes any open label editor first, so it can't write into a row that has moved.
    EditorDone();
    m_edit.AddText(CurrentTextStyle(), ViewCentre());
    FillRows();
    Changed();
    m_lsbox->setFocus();
    // Opens the label editor on whichever row is current after the rebuild.
    lsboxDblClick();
}

void TfrmWaterMark::btnAddImageClick() {
    EditorDone();
    app::TOpenFilesRequest request;
    request.Filters = {{"Bitmap files (*.bmp)", "*.bmp"}};
    request.MultiSelect = false;
    request.MustExist = true;
    request.Resizable = true;
    std::vector<std::string> files;
    // A cancelled dialog or an empty choice changes nothing. Only the first file is used.
    if (!m_context.Dialogs.OpenFiles(request, files) || files.empty())
        return;
    std::string error;
    // The new image takes the transparency slider's current value as its opacity.
    if (!m_edit.AddImage(files.front(), m_trcTextTran->value(), ViewCentre(), error)) {
        m_context.Dialogs.MessageBox(error, app::kWarningTitle, app::TMsgButtons::Ok,
                                     app::TMsgIcon::Warning);
        return;
    }
    FillRows();
    Changed();
    m_lsbox->setFocus();
}

void TfrmWaterMark::btnDeleteClick() {
    EditorDone();
    // Changes nothing when Delete, MoveUp or MoveDown reports no change.
    if (!m_edit.Delete())
        return;
    FillRows();
    Changed();
    m_lsbox->setFocus();
}

void TfrmWaterMark::btnUpClick() {
    EditorDone();
    if (m_edit.MoveUp()) {
        FillRows();
        Changed();
    }
}

void TfrmWaterMark::btnDownClick() {
    EditorDone();
    if (m_edit.MoveDown()) {
        FillRows();
        Changed();
    }
}

void TfrmWaterMark::lsboxDblClick() {
    const int row = m_lsbox->currentRow();
    // Only text items, Kind 0, can be renamed in place.
    if (row < 0 || row >= m_edit.Count() || m_edit.Item(row).Kind != 0)
        return;
    m_editRow = row;
    const QRect r = m_lsbox->visualItemRect(m_lsbox->item(row));
    // Starting at x = 21 leaves the 14 px icon visible. The box is 20 px high inside a 24 px row,
    // 2 px down from the row's top.
    m_edt1->setGeometry(21, r.top() + 2, m_lsbox->viewport()->width() - 25, 20);
    m_edt1->setText(QString::fromStdString(m_edit.Label(row)));
    m_edt1->show();
    m_edt1->setFocus();
    m_edt1->selectAll();
}

// Hides the editor and forgets its row. The label has already been stored as it was typed.
void TfrmWaterMark::EditorDone() {
    if (!m_edt1->isVisible())
        return;
    m_edt1->hide();
    m_editRow = -1;
}

} // namespace vantiq::ui
