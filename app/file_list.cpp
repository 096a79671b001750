/*
 * The batch's Qt table model: each TRow holds the check state, the five display cells, the
 * TlvFilesRecord and the Progress status. data, flags and setData expose the rows to views, and
 * every change goes through begin/end or dataChanged calls so an attached view stays in step. An
 * Add runs BeginAdd once (libraries, plan), then ScreenPath, opening and AppendOpened for each
 * path; TFileAdder calls the same steps from its worker. At is the one row accessor and throws for
 * a bad index.
 */
#include "app/file_list.h"

#include "app/output_path.h"

#include <climits>
#include <filesystem>
#include <stdexcept>

namespace vantiq::app {

const std::vector<TFileColumnInfo>& FileColumns() {
    static const std::vector<TFileColumnInfo> columns = {
        {"Source", 140, TColumnAlign::Left},         {"Length", 65, TColumnAlign::Right},
        {"Trimmed Length", 90, TColumnAlign::Right}, {"Destination File", 120, TColumnAlign::Left},
        {"Progress", 60, TColumnAlign::Center},
    };
    return columns;
}

struct TFileListModel::TRow {
    bool Checked = true;
    std::string Cells[kFileColumnCount];
    TlvFilesRecord Record;
    TRowStatus Status = TRowStatus::None;
    std::string StatusReason;
};

namespace {

// Truncates to whole seconds and clamps: 2,500,000 microseconds gives 2, zero or negative gives 0,
// and anything past INT32_MAX seconds gives INT32_MAX.
std::int32_t WholeSeconds(std::int64_t microseconds) {
    if (microseconds <= 0)
        return 0;
    std::int64_t seconds = microseconds / 1000000;
    return seconds > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(seconds);
}

// Every alignment is vertically centred; any value but Right or Center is left-aligned.
Qt::Alignment ToQt(TColumnAlign align) {
    switch (align) {
    case TColumnAlign::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TColumnAlign::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

TFileListModel::TFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

TFileListModel::~TFileListModel() = default;

int TFileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TFileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFileColumnCount;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
    // The row and column checks come before At and the FileColumns lookup below, so neither can go
    // out of range here.
    if (!index.isValid() || index.row() >= Count() || index.column() >= kFileColumnCount)
        return {};
    const TRow& row = At(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row.Cells[index.column()]);
    case Qt::ToolTipRole:
        // A marked Progress cell shows its reason as tooltip; every other cell repeats its own
        // text.
        if (index.column() == colProgress && row.Status != TRowStatus::None)
            return QString::fromStdString(row.StatusReason);
        return QString::fromStdString(row.Cells[index.column()]);
    case kRowStatusRole:
        if (index.column() == colProgress)
            return static_cast<int>(row.Status);
        return {};
    case Qt::CheckStateRole:
        // Only the Source column has a check box, matching flags.
        if (index.column() == colSource)
            return row.Checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(ToQt(FileColumns()[static_cast<size_t>(index.column())].Align));
    default:
        return {};
    }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kFileColumnCount)
        return {};
    const auto& column = FileColumns()[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(column.Title);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(ToQt(column.Align));
    return {};
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == colSource)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TFileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= Count() || index.column() != colSource ||
        role != Qt::CheckStateRole)
        return false;
    // Only a value equal to Qt::Checked checks the row; any other state unchecks it.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

TFileListModel::TRow& TFileListModel::At(int row) {
    // Row indexes outside [0, Count) throw std::out_of_range instead of reading outside m_rows.
    if (row < 0 || row >= Count())
        throw std::out_of_range("file list row " + std::to_string(row));
    return *m_rows[static_cast<size_t>(row)];
}

const TFileListModel::TRow& TFileListModel::At(int row) const {
    if (row < 0 || row >= Count())
        throw std::out_of_range("file list row " + std::to_string(row));
    return *m_rows[static_cast<size_t>(row)];
}

void TFileListModel::AppendRow(std::unique_ptr<TRow> row) {
    // The begin/end pair around the push tells attached views about the new last row.
    beginInsertRows(QModelIndex(), Count(), Count());
    m_rows.push_back(std::move(row));
    endInsertRows();
}

TAddReport TFileListModel::Add(const TAddContext& context) {
    TAddReport report;
    // A library failure ends before the dialog; the libraries are loaded again inside BeginAdd
    // through AddFiles.
    if (!context.Opener.LoadLibraries(report.LibraryError)) {
        report.LibrariesFailed = true;
        return report;
    }
    TOpenFilesRequest request;
    request.Filters = AddFilesFilter();
    std::vector<std::string> files;
    if (!context.Dialogs.OpenFiles(request, files)) {
        report.Cancelled = true;
        return report;
    }
    return AddFiles(files, context);
}

TAddReport TFileListModel::AddFiles(const std::vector<std::string>& paths,
                                    const TAddContext& context) {
    TAddReport report;
    TAddPlan plan;
    if (!BeginAdd(context, plan, report))
        return report;
    for (const auto& path : paths) {
        std::string why = ScreenPath(path);
        if (!why.empty()) {
            report.Skipped.push_back({path, why});
            continue;
        }
        TProbeResult probe;
        std::string error;
        if (!context.Opener.OpenFile(path, probe, error)) {
            report.Skipped.push_back({path, error});
            continue;
        }
        AppendOpened(path, probe, plan, context, report);
        // Drops the engine task the open made, so tasks do not pile up over the Add.
        context.Opener.ClearTasks();
    }
    return report;
}

bool TFileListModel::BeginAdd(const TAddContext& context, TAddPlan& plan, TAddReport& report) {
    if (!context.Opener.LoadLibraries(report.LibraryError)) {
        report.LibrariesFailed = true;
        return false;
    }
    // Starts the Add with an empty task list.
    context.Opener.ClearTasks();
    // A negative FormatCode in the context means the settings file's format is used.
    plan.FormatCode = context.FormatCode >= 0 ? context.FormatCode : context.Settings.FormatCode();
    // The format's settings section is ensured before its extension and zoom mode are read for the
    // plan.
    EnsureFormatSection(context.Settings, context.Catalogue, plan.FormatCode);
    plan.Suffix = "." + context.Catalogue.FileExt(plan.FormatCode);
    plan.Zoom = context.Settings.ZoomMode(plan.FormatCode);
    return true;
}

std::string TFileListModel::ScreenPath(const std::string& path) const {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return "is a folder";
    if (Contains(path))
        return "is already in the list";
    return {};
}

void TFileListModel::AppendOpened(const std::string& path, const TProbeResult& probe,
                                  const TAddPlan& plan, const TAddContext& context,
                                  TAddReport& report) {
    std::string destination;
    // After the first failure to make an output path, every later row of this Add gets an empty
    // destination without trying again, and only the first error is kept.
    if (report.OutputError.empty()) {
        TOutputPath output = MakeOutputPath(context.Settings, context.Dialogs, path, plan.Suffix);
        if (output.Ok)
            destination = output.Path;
        else
            report.OutputError = output.Error;
    }
    auto row = std::make_unique<TRow>();
    TlvFilesRecord& record = row->Record;
    record.SourceFile = path;
    record.DestFile = destination;
    record.LengthSec = WholeSeconds(probe.DurationUs);
    record.ZoomMode = plan.Zoom;
    row->Cells[colSource] = path;
    row->Cells[colLength] = std::to_string(record.LengthSec);
    // The trimmed length starts equal to the full length.
    row->Cells[colTrimmedLength] = std::to_string(record.LengthSec);
    row->Cells[colDestination] = FileNamePart(destination);
    AppendRow(std::move(row));
    ++report.Added;
}

int TFileListModel::Remove(int row) {
    if (row < 0 || row >= Count())
        return -1;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    if (m_rows.empty())
        return -1;
    // With rows 0 to 4, removing 2 returns 2 (the row that moved up) and removing 4 returns 3.
    return row < Count() ? row : Count() - 1;
}

void TFileListModel::Clear(IFileOpener* opener) {
    // The opener's tasks are cleared even when the list is already empty; the model is reset only
    // when there are rows.
    if (opener)
        opener->ClearTasks();
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TFileListModel::SetChecked(int row, bool checked) {
    TRow& r = At(row);
    // No signal when the state is unchanged, so CheckAll on an all-checked list emits nothing.
    if (r.Checked == checked)
        return;
    r.Checked = checked;
    const QModelIndex cell = index(row, colSource);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void TFileListModel::CheckAll() {
    for (int i = 0; i < Count(); ++i)
        SetChecked(i, true);
}

void TFileListModel::UncheckAll() {
    for (int i = 0; i < Count(); ++i)
        SetChecked(i, false);
}

void TFileListModel::ReverseCheck() {
    for (int i = 0; i < Count(); ++i)
        SetChecked(i, !IsChecked(i));
}

bool TFileListModel::IsChecked(int row) const {
    return At(row).Checked;
}

int TFileListModel::CheckedCount() const {
    int n = 0;
    for (const auto& row : m_rows)
        n += row->Checked ? 1 : 0;
    return n;
}

std::vector<int> TFileListModel::CheckedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < Count(); ++i)
        if (m_rows[static_cast<size_t>(i)]->Checked)
            rows.push_back(i);
    return rows;
}

bool TFileListModel::Contains(const std::string& caption) const {
    for (const auto& row : m_rows)
        if (row->Cells[colSource] == caption)
            return true;
    return false;
}

const std::string& TFileListModel::Caption(int row) const {
    return At(row).Cells[colSource];
}

TlvFilesRecord& TFileListModel::Record(int row) {
    return At(row).Record;
}

const TlvFilesRecord& TFileListModel::Record(int row) const {
    return At(row).Record;
}

std::string TFileListModel::CellText(int row, int column) const {
    if (column < 0 || column >= kFileColumnCount)
        return {};
    return At(row).Cells[column];
}

void TFileListModel::SetCellText(int row, int column, const std::string& text) {
    if (column < 0 || column >= kFileColumnCount)
        return;
    TRow& r = At(row);
    // Writing the Progress cell of a marked row clears the mark, even if the text is unchanged,
    // and the signal still goes out so the view redraws.
    const bool statusCleared = column == colProgress && r.Status != TRowStatus::None;
    if (r.Cells[column] == text && !statusCleared)
        return;
    r.Cells[column] = text;
    if (statusCleared) {
        r.Status = TRowStatus::None;
        r.StatusReason.clear();
    }
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ToolTipRole, kRowStatusRole});
}

void TFileListModel::SetRowStatus(int row, TRowStatus status, const std::string& reason) {
    TRow& r = At(row);
    r.Status = status;
    // The reason is kept only for a real mark; None drops it.
    r.StatusReason = status == TRowStatus::None ? std::string() : reason;
    // None leaves the cell's text as it was; only Failed and Skipped overwrite it.
    if (status == TRowStatus::Failed)
        r.Cells[colProgress] = kRowFailedText;
    else if (status == TRowStatus::Skipped)
        r.Cells[colProgress] = kRowSkippedText;
    const QModelIndex cell = index(row, colProgress);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ToolTipRole, kRowStatusRole});
}

TRowStatus TFileListModel::RowStatus(int row) const {
    return At(row).Status;
}

std::string TFileListModel::RowStatusReason(int row) const {
    return At(row).StatusReason;
}

} // namespace vantiq::app
