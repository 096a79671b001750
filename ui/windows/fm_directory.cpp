/*
 * A modal folder picker over a file-system model that lists only folders under "/". Showing it
 * selects the start folder, or the home folder when the start folder is unusable, and turns
 * following on. While following, the model's background loading signals keep re-centring that
 * selection until the user first clicks, scrolls or presses a key in the tree. Ok checks the
 * selected path against the mount table and either stores it in ChosenPath and accepts, or clears
 * it and shows a message. TDirectoryChooser creates the window on first use and reuses it, reading
 * ChosenPath after exec returns.
 */
#include "ui/windows/fm_directory.h"

#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace vantiq::ui {

namespace {

constexpr int kFormWidth = 322;
constexpr int kFormHeight = 351;

} // namespace

TfmDirectory::TfmDirectory(app::IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("fmDirectory"));
    setWindowTitle(QStringLiteral("Brows"));
    setAccessibleName(windowTitle());
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Please select an output directory:"), this);
    layout->addWidget(label);

    m_model = new QFileSystemModel(this);
    // Only folders are listed, without "." and "..", so every row is a real directory.
    m_model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    m_model->setReadOnly(true);
    m_model->setRootPath(QStringLiteral("/"));
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("stview_selectdir"));
    m_tree->setAccessibleName(QStringLiteral("Folders"));
    m_tree->setModel(m_model);
    // The view's root is "/" itself, so the root is not drawn as a row and its children form the
    // top level.
    m_tree->setRootIndex(m_model->index(QStringLiteral("/")));
    // The model's columns after the name are size, type and date; hiding them leaves a plain name
    // tree.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->viewport()->installEventFilter(this);
    label->setBuddy(m_tree);
    layout->addWidget(m_tree, 1);
    // Any change of the current row, whether from a click, a key or setCurrentIndex, re-runs the
    // Ok check.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { stview_selectdirClick(); });
    // Folders are read and sorted in the background: until the user moves in the tree, the
    // folder selected at showing is kept in sight as rows come in and move.
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { FollowSelected(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { FollowSelected(); });
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this] { FollowSelected(); });
    m_tree->installEventFilter(this);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_btnOk = new QPushButton(QStringLiteral("Ok"), this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setAccessibleName(QStringLiteral("Ok"));
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setAccessibleName(QStringLiteral("Cancel"));
    // Without this, Cancel would become the Enter target whenever it had focus; Enter should
    // always mean Ok.
    m_btnCancel->setAutoDefault(false);
    connect(m_btnOk, &QPushButton::clicked, this, &TfmDirectory::btnOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &TfmDirectory::btnCancelClick);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);
    resize(kFormWidth, kFormHeight);
}

void TfmDirectory::SetMountTable(std::function<std::string()> mountTable) {
    m_mountTable = std::move(mountTable);
}

void TfmDirectory::SetStartFolder(const std::string& folder) {
    m_startFolder = QString::fromStdString(folder);
}

void TfmDirectory::SelectFolder(const QString& path) {
    // cleanPath normalises the path so the lookup matches the model's own form, e.g.
    // "/home/u/../u/" becomes "/home/u". An unknown path leaves the selection as it was.
    const QModelIndex index = m_model->index(QDir::cleanPath(path));
    if (!index.isValid())
        return;
    m_tree->setCurrentIndex(index);
    ShowSelected();
    stview_selectdirClick();
}

void TfmDirectory::FollowSelected() {
    // m_followPosted coalesces a burst of model signals into one queued call. The zero-delay timer
    // runs after the current signal has been handled, so the view has laid out the new rows before
    // it scrolls.
    if (!m_followSelected || m_followPosted)
        return;
    m_followPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_followPosted = false;
        // Following is checked again because the user may have moved between posting and running.
        if (m_followSelected && m_tree->currentIndex().isValid())
            ShowSelected();
    });
}

void TfmDirectory::ShowSelected() {
    const QModelIndex index = m_tree->currentIndex();
    // Each ancestor is expanded, walking from the direct parent up to the top level.
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
        m_tree->expand(above);
    m_tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

QString TfmDirectory::SelectedFolder() const {
    const QModelIndex index = m_tree->currentIndex();
    return index.isValid() ? m_model->filePath(index) : QString();
}

void TfmDirectory::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    resize(kFormWidth, kFormHeight);
    QString start = m_startFolder;
    // Falls back to the home folder when the start folder is unset, is not an existing directory,
    // or has no row in the model.
    if (start.isEmpty() || !QFileInfo(start).isDir() || !m_model->index(start).isValid())
        start = QDir::homePath();
    // Following is switched on before selecting, so rows that load later keep the selection
    // centred.
    m_followSelected = true;
    SelectFolder(start);
    FollowSelected();
    // Needed because SelectFolder returns early on an invalid index, which would leave Ok's state
    // from the previous showing.
    stview_selectdirClick();
    m_tree->setFocus();
}

void TfmDirectory::stview_selectdirClick() {
    // No virtual entries in this tree: Ok needs a folder that can be read.
    const QString path = SelectedFolder();
    // A folder the user cannot read, such as one with no read permission, keeps Ok disabled.
    m_btnOk->setEnabled(!path.isEmpty() && QFileInfo(path).isReadable());
}

bool TfmDirectory::eventFilter(QObject* watched, QEvent* event) {
    // The user moves in the tree: it no longer follows the folder selected at showing.
    if ((watched == m_tree->viewport() &&
         (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)) ||
        (watched == m_tree && event->type() == QEvent::KeyPress))
        m_followSelected = false;
    // A right click selects too.
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The type was checked as MouseButtonPress, so the event is a QMouseEvent.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QModelIndex index = m_tree->indexAt(mouse->position().toPoint());
            if (index.isValid())
                m_tree->setCurrentIndex(index);
            // The right press is consumed, so the view's own press handling never runs for it,
            // even over empty space.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmDirectory::btnOkClick() {
    const QString path = SelectedFolder();
    if (path.isEmpty())
        return;
    m_chosenPath = path.toStdString();
    // When a mount-table source was set, its text is passed to the test; otherwise the
    // one-argument overload reads the system's own table.
    const bool onDisc = m_mountTable ? platform::IsOnCdRom(m_chosenPath, m_mountTable())
                                     : platform::IsOnCdRom(m_chosenPath);
    if (onDisc) {
        // Clearing the path keeps ChosenPath empty after a refusal; the dialog stays open for
        // another choice.
        m_chosenPath.clear();
        m_dialogs.MessageBox(kCdRomRefusedText, QCoreApplication::applicationName().toStdString(),
                             app::TMsgButtons::Ok, app::TMsgIcon::Information);
        return;
    }
    accept();
}

void TfmDirectory::btnCancelClick() {
    reject();
}

void TfmDirectory::reject() {
    // The path is cleared before the base reject, so exec's caller sees an empty ChosenPath after
    // Escape or the close button.
    m_chosenPath.clear();
    QDialog::reject();
}

TDirectoryChooser::~TDirectoryChooser() = default;

TfmDirectory& TDirectoryChooser::Window() {
    // The window is created without a parent and kept, so later calls reuse the same tree and
    // model.
    if (!m_window)
        m_window = std::make_unique<TfmDirectory>(m_dialogs);
    return *m_window;
}

bool TDirectoryChooser::ChooseFolder(const std::string&, const std::string& initial,
                                     std::string& folder) {
    TfmDirectory& window = Window();
    window.SetStartFolder(initial);
    // A rejected dialog or an empty path returns false and leaves folder unchanged.
    if (window.exec() != QDialog::Accepted || window.ChosenPath().empty())
        return false;
    folder = window.ChosenPath();
    return true;
}

} // namespace vantiq::ui
