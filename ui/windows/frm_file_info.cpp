/*
 * Shows the container, video and audio details of one row of the shared file list in read-only
 * boxes. The constructor builds the video and audio groups from small tables that pair each box's
 * object name and caption with the member that keeps it. Each show first clears every box, then
 * loads the start libraries and reads the texts through the window's own engine component before
 * filling the boxes. The caller picks the row with SetRow before showing. done() clears the
 * engine's tasks and closes its probe's file on every way the window ends.
 */
#include "ui/windows/frm_file_info.h"

#include "app/file_info.h"
#include "app/file_list.h"
#include "app/startup.h"
#include "convert/convert_engine.h"
#include "engine/av/library_loader.h"
#include "ui/windows/window_parts.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantiq::ui {

namespace {

constexpr int kFormWidth = 420;
constexpr int kFormHeight = 460;
constexpr int kSourceNameWidth = 270;

QLineEdit* InfoBox(QWidget* parent, const char* name, const QString& caption) {
    // The accessible name is the caption less its last character, so "Bit Rate:" gives "Bit Rate";
    // every caption in the tables ends in ":".
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    QString accessible = caption;
    accessible.chop(1); // without its ":"
    e->setAccessibleName(accessible);
    e->setReadOnly(true);
    return e;
}

// The two groups' boxes line up: their labels share one width.
QLabel* FormLabel(QWidget* parent, const char* caption) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setMinimumWidth(90);
    return label;
}

} // namespace

TfrmFileInfo::TfrmFileInfo(TUiContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_engine(std::make_unique<engine::TConvertEngine>()) {
    setObjectName(QStringLiteral("frmFileInfo"));
    setWindowTitle(QStringLiteral("File infomation"));
    setAccessibleName(windowTitle());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);

    auto* file = new QFormLayout();
    m_lblSourceName = new QLabel(this);
    m_lblSourceName->setObjectName(QStringLiteral("lblSourceName"));
    m_lblSourceName->setAccessibleName(QStringLiteral("File Name"));
    m_lblSourceName->setMinimumWidth(kSourceNameWidth);
    m_lblFileLength = new QLabel(this);
    m_lblFileLength->setObjectName(QStringLiteral("lblFileLength"));
    m_lblFileLength->setAccessibleName(QStringLiteral("Duration"));
    file->addRow(QStringLiteral("File Name:"), m_lblSourceName);
    file->addRow(QStringLiteral("Duration:"), m_lblFileLength);
    layout->addLayout(file);

    auto* video = new QGroupBox(QStringLiteral("Video "), this);
    video->setObjectName(QStringLiteral("grpVideo"));
    auto* videoForm = new QFormLayout(video);
    // Each entry holds the address of the member pointer, so one loop both makes the box and
    // stores it in its field.
    struct TBox {
        const char* Name;
        const char* Caption;
        QLineEdit** Edit;
    };
    for (const TBox& b : {TBox{"edtFormat", "Format:", &m_edtFormat},
                          TBox{"edtResloution", "Resloution:", &m_edtResloution},
                          TBox{"edtBitRate", "Bit Rate:", &m_edtBitRate},
                          TBox{"edtFrameRate", "Frame Rate:", &m_edtFrameRate},
                          TBox{"edtTotalFrame", "Total Frame:", &m_edtTotalFrame},
                          TBox{"edtRotation", "Rotation:", &m_edtRotation}}) {
        *b.Edit = InfoBox(video, b.Name, QString::fromUtf8(b.Caption));
        videoForm->addRow(FormLabel(video, b.Caption), *b.Edit);
    }
    layout->addWidget(video);

    auto* audio = new QGroupBox(QStringLiteral("Audio"), this);
    audio->setObjectName(QStringLiteral("grpAudio"));
    auto* audioForm = new QFormLayout(audio);
    for (const TBox& b : {TBox{"edtAudioForamt", "Format:", &m_edtAudioForamt},
                          TBox{"edtAudioBitRate", "Bit Rate:", &m_edtAudioBitRate},
                          TBox{"edtSampleRate", "Sample Rate:", &m_edtSampleRate},
                          TBox{"edtChannel", "Channel:", &m_edtChannel}}) {
        *b.Edit = InfoBox(audio, b.Name, QString::fromUtf8(b.Caption));
        audioForm->addRow(FormLabel(audio, b.Caption), *b.Edit);
    }
    // The audio table reuses the captions "Format:" and "Bit Rate:", which would give these two
    // boxes the same accessible names as the video boxes; these lines make them distinct.
    m_edtAudioForamt->setAccessibleName(QStringLiteral("Audio Format"));
    m_edtAudioBitRate->setAccessibleName(QStringLiteral("Audio Bit Rate"));
    layout->addWidget(audio);
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout();
    m_btn1 = NamedButton(this, "btn1", QStringLiteral("&Ok"));
    m_btn1->setDefault(true);
    connect(m_btn1, &QPushButton::clicked, this, &TfrmFileInfo::btn1Click);
    bottom->addStretch(1);
    bottom->addWidget(m_btn1);
    layout->addLayout(bottom);
    resize(kFormWidth, kFormHeight);
}

TfrmFileInfo::~TfrmFileInfo() = default;

void TfrmFileInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmFileInfo::FormShow() {
    // The window is reused, so it takes its size again on each show.
    resize(kFormWidth, kFormHeight);
    m_lblSourceName->clear();
    m_lblFileLength->clear();
    // Clearing comes before any check, so each early return below leaves empty boxes rather than
    // the last file's values.
    for (QLineEdit* e :
         {m_edtFormat, m_edtResloution, m_edtBitRate, m_edtFrameRate, m_edtTotalFrame,
          m_edtRotation, m_edtAudioForamt, m_edtAudioBitRate, m_edtSampleRate, m_edtChannel})
        e->clear();
    // Focus is set before the early returns, so OK has it whatever happens next.
    m_btn1->setFocus();
    // A row of -1 (empty list) or past the end shows the cleared window with no message.
    if (m_row < 0 || m_row >= m_context.Files.Count())
        return;
    const std::string path = m_context.Files.Caption(m_row);
    std::string error;
    // The libraries must load before the engine can read the file; on failure only the warning is
    // shown.
    if (!app::LoadStartLibraries(engine::kEngineLibraries, error)) {
        m_context.Dialogs.MessageBox(error, app::kWarningTitle, app::TMsgButtons::Ok,
                                     app::TMsgIcon::Warning);
        return;
    }
    const app::TFileInfoTexts info = app::ReadFileInfo(*m_engine, path);
    // An error text wins over the Opened flag: with an error the user gets a warning, while a file
    // that did not open and gave no error just leaves the boxes empty.
    if (!info.Error.empty()) {
        m_context.Dialogs.MessageBox("Cannot open " + path + ": " + info.Error, app::kWarningTitle,
                                     app::TMsgButtons::Ok, app::TMsgIcon::Warning);
        return;
    }
    if (!info.Opened)
        return;
    m_lblSourceName->setText(QString::fromStdString(info.SourceName));
    // The label shows the short source name, and the tool tip keeps the full path.
    m_lblSourceName->setToolTip(QString::fromStdString(path));
    m_lblFileLength->setText(QString::fromStdString(info.FileLength));
    m_edtFormat->setText(QString::fromStdString(info.Format));
    m_edtResloution->setText(QString::fromStdString(info.Resolution));
    m_edtBitRate->setText(QString::fromStdString(info.BitRate));
    m_edtFrameRate->setText(QString::fromStdString(info.FrameRate));
    m_edtTotalFrame->setText(QString::fromStdString(info.TotalFrame));
    m_edtRotation->setText(QString::fromStdString(info.Rotation));
    m_edtAudioForamt->setText(QString::fromStdString(info.AudioFormat));
    m_edtAudioBitRate->setText(QString::fromStdString(info.AudioBitRate));
    m_edtSampleRate->setText(QString::fromStdString(info.SampleRate));
    m_edtChannel->setText(QString::fromStdString(info.Channel));
}

void TfrmFileInfo::btn1Click() {
    accept();
}

void TfrmFileInfo::done(int result) {
    // done() runs for OK, Escape and the close box alike, so the engine is cleared and its probe's
    // file closed each time the reused window ends.
    m_engine->ClearTasks();
    m_engine->Probe().CloseFile();
    QDialog::done(result);
}

} // namespace vantiq::ui
