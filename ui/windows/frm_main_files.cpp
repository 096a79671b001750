// The main window's file list: Add (dialog, drop, command line), Remove, Clear, the check
// commands, the menus' enabling rules and Start.
#include "app/global_object.h"
#include "app/list_commands.h"
#include "ui/widgets/file_list_view.h"
#include "ui/windows/frm_main.h"
#include "ui/windows/frm_progress.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace vantiq::ui {

namespace {

// How long an Add may take before its progress dialog shows.
constexpr int kAddProgressDelayMs = 600;

} // namespace

// Gives the first row in the selection model's list of selected rows, or -1 when nothing is
// selected; when several rows are selected only that first one counts.
int TfrmMain::SelectedRow() const {
    const QModelIndexList rows = m_lvFiles->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// An out-of-range row, including -1, clears the selection instead of selecting anything. Otherwise
// the row becomes current, replaces any earlier selection as a whole row, and is scrolled into
// view.
void TfrmMain::SelectRow(int row) {
    if (row < 0 || row >= m_context.Files.Count()) {
        m_lvFiles->clearSelection();
        return;
    }
    const QModelIndex index = m_context.Files.index(row, 0);
    m_lvFiles->setCurrentIndex(index);
    m_lvFiles->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
    m_lvFiles->scrollTo(index);
}

void TfrmMain::UpdateCommands() {
    // Enabling follows the file count and a busy flag that covers both a running batch and an Add
    // in progress. Edit, by contrast, is blocked only by a batch.
    const app::TToolState s = app::ToolState(m_context.Files.Count(), m_running || IsAdding());
    m_actAdd->setEnabled(s.Add);
    m_actRemove->setEnabled(s.Remove);
    m_actClear->setEnabled(s.Clear);
    const bool start = s.Start;
    m_actStart->setEnabled(start);
    m_btnStart->setEnabled(start);
    m_actEdit->setEnabled(!m_running);
}

void TfrmMain::EditMenuAboutToShow() {
    // The state is recomputed on each opening, since the count and the selection change between
    // openings. Crop, Trim and Effect also stay off while a batch runs.
    const app::TEditMenuState s = app::EditMenuState(m_context.Files.Count(), SelectedRow() >= 0);
    m_mnuEffect->setVisible(true);
    m_mnuCheckAll->setEnabled(s.CheckAll);
    m_mnuUncheckAll->setEnabled(s.UncheckAll);
    m_mnuReverseCheck->setEnabled(s.ReverseCheck);
    m_mnuCheck->setEnabled(s.Check);
    m_mnuUncheck->setEnabled(s.Uncheck);
    m_mnuCrop->setEnabled(s.Crop && !m_running);
    m_mnuTrim->setEnabled(s.Trim && !m_running);
    m_mnuEffect->setEnabled(s.Effect && !m_running);
}

void TfrmMain::PopupAboutToShow() {
    const app::TPopupMenuState s = app::PopupMenuState(SelectedRow() >= 0);
    // List-changing entries are off while a batch or an Add runs; the editor and information
    // entries are off only during a batch.
    const bool busy = m_running || IsAdding();
    m_popEffect->setVisible(true);
    m_popAdd->setEnabled(s.Add && !busy);
    m_popRemove->setEnabled(s.Remove && !busy);
    m_popClear->setEnabled(s.Clear && !busy);
    m_popStart->setEnabled(s.Start && !busy);
    m_popCrop->setEnabled(s.Crop && !m_running);
    m_popTrim->setEnabled(s.Trim && !m_running);
    m_popInfo->setEnabled(s.Info && !m_running);
    m_popEffect->setEnabled(s.Effect && !m_running);
}

void TfrmMain::btnEditClick() {
    // The pop-up opens at the bottom-left corner of the Edit button, or of the list when there is
    // no button.
    QWidget* anchor = m_btnEdit ? static_cast<QWidget*>(m_btnEdit) : m_lvFiles;
    m_popup->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// On failure the same error text goes both to the hidden log and to a warning box, and callers
// then skip the Add.
bool TfrmMain::LoadLibrariesForAdd() {
    std::string error;
    if (m_opener.LoadLibraries(error))
        return true;
    AppendLog(QString::fromStdString(error));
    m_context.Dialogs.MessageBox(error, app::kWarningTitle, app::TMsgButtons::Ok,
                                 app::TMsgIcon::Warning);
    return false;
}

void TfrmMain::btnAddClick() {
    // The enabled check makes a call while the command is disabled do nothing. Libraries are
    // loaded before the dialog, so a load failure appears before any files are picked.
    if (!m_actAdd->isEnabled() || !LoadLibrariesForAdd())
        return;
    app::TOpenFilesRequest request;
    request.Filters = app::AddFilesFilter();
    std::vector<std::string> files;
    if (!m_context.Dialogs.OpenFiles(request, files))
        return;
    StartAdd(files, false);
}

void TfrmMain::AddPaths(const QStringList& paths) {
    // Paths are made absolute, and folders are expanded, unlike in the file dialog path.
    if (m_running || IsAdding() || paths.isEmpty() || !LoadLibrariesForAdd())
        return;
    std::vector<std::string> files;
    for (const QString& p : paths)
        files.push_back(QFileInfo(p).absoluteFilePath().toStdString());
    StartAdd(files, true);
}

void TfrmMain::StartAdd(const std::vector<std::string>& paths, bool expandFolders) {
    // The context captures the format shown now and is kept in m_addContext until AddFinished or a
    // failed start resets it.
    m_addContext = std::make_unique<app::TAddContext>(app::TAddContext{
        m_context.Settings, m_context.Catalogue, m_context.Dialogs, m_opener, CurrentFormatCode()});
    // A failed start logs the library error when that was the cause, drops the context and shows
    // no progress.
    if (!m_adder.Start(paths, *m_addContext, expandFolders)) {
        if (m_adder.Report().LibrariesFailed)
            AppendLog(QString::fromStdString(m_adder.Report().LibraryError));
        m_addContext.reset();
        return;
    }
    UpdateCommands();
    // The dialog appears only if the Add is still running after the delay and none exists yet. Its
    // 0..0 range shows a busy bar until AddProgress sets a maximum. With autoClose and autoReset
    // off, reaching the maximum neither hides nor resets it; AddFinished removes it. Cancel asks
    // the adder to stop.
    QTimer::singleShot(kAddProgressDelayMs, this, [this] {
        if (!IsAdding() || m_addProgress)
            return;
        m_addProgress = new QProgressDialog(QStringLiteral("Adding files..."),
                                            QStringLiteral("Cancel"), 0, 0, this);
        m_addProgress->setObjectName(QStringLiteral("AddProgress"));
        m_addProgress->setWindowTitle(QString::fromStdString(m_context.Global.ProductName()));
        m_addProgress->setWindowModality(Qt::WindowModal);
        m_addProgress->setMinimumDuration(0);
        m_addProgress->setAutoClose(false);
        m_addProgress->setAutoReset(false);
        connect(m_addProgress, &QProgressDialog::canceled, this, [this] { m_adder.Cancel(); });
        AddProgress();
        m_addProgress->show();
    });
}

void TfrmMain::AddProgress() {
    if (!m_addProgress)
        return;
    m_addProgress->setMaximum(m_adder.Total());
    // The value is clamped to the total so the bar never passes its maximum, while the label shows
    // the raw counts.
    m_addProgress->setValue(std::min(m_adder.Handled(), m_adder.Total()));
    m_addProgress->setLabelText(
        QStringLiteral("Adding files... %1 of %2").arg(m_adder.Handled()).arg(m_adder.Total()));
}

void TfrmMain::AddFinished() {
    // Clearing the pointer makes the pending timer and AddProgress treat the dialog as gone.
    if (m_addProgress) {
        m_addProgress->hide();
        m_addProgress->deleteLater();
        m_addProgress = nullptr;
    }
    m_addContext.reset();
    m_lvFiles->clearSelection();
    if (m_context.Files.Count() > 0)
        m_lvFiles->scrollTo(m_context.Files.index(m_context.Files.Count() - 1, 0));
    UpdateCommands();
    m_lvFiles->viewport()->update();
    // All unopened files are reported in one warning; empty text means every file opened.
    const std::string failed = app::AddFailureText(m_adder.Unopened());
    if (!failed.empty())
        m_context.Dialogs.MessageBox(failed, app::kWarningTitle, app::TMsgButtons::Ok,
                                     app::TMsgIcon::Warning);
    // Play on an empty list asked for this Add: play now.
    if (m_playAfterAdd) {
        m_playAfterAdd = false;
        if (m_context.Files.Count() > 0)
            imgbtnPlayClick();
    }
}

void TfrmMain::btnRemoveClick() {
    if (!m_actRemove->isEnabled())
        return;
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Remove returns the row to select next, and SelectRow clears the selection when that row is
    // -1 or out of range.
    const int next = m_context.Files.Remove(row);
    SelectRow(next);
    UpdateCommands();
}

void TfrmMain::btnClearClick() {
    if (!m_actClear->isEnabled() || m_context.Files.Count() < 1)
        return;
    m_context.Files.Clear(&m_opener);
    UpdateCommands();
}

void TfrmMain::mnuCheckAllClick() {
    m_context.Files.CheckAll();
}

void TfrmMain::mnuUncheckAllClick() {
    m_context.Files.UncheckAll();
}

void TfrmMain::mnuReverseCheckClick() {
    m_context.Files.ReverseCheck();
}

void TfrmMain::mnuCheckClick() {
    // Only the first selected row is changed.
    if (SelectedRow() >= 0)
        m_context.Files.SetChecked(SelectedRow(), true);
}

void TfrmMain::mnuUncheckClick() {
    if (SelectedRow() >= 0)
        m_context.Files.SetChecked(SelectedRow(), false);
}

void TfrmMain::btnStartClick() {
    // Disabled at once, so that a second Start before the run is over does nothing.
    if (m_running || !m_actStart->isEnabled())
        return;
    ClosePicker();
    // m_running stays true for the whole RunBatchWithProgress call, so commands are disabled
    // during it and re-enabled afterwards.
    m_running = true;
    UpdateCommands();
    RunBatchWithProgress(m_context, this);
    m_running = false;
    UpdateCommands();
    // Repaints the rows, whose state the batch may have changed.
    m_lvFiles->viewport()->update();
}

} // namespace vantiq::ui
