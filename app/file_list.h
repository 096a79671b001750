// The batch: one row per source file with a check box (only checked rows are converted), five
// text cells and the row's TlvFilesRecord. A Qt item model, so that the main window's list
// view shows it directly; the commands (Add, Remove, Clear, the check commands) are plain
// member functions that tests call without any window. UI thread only.
#pragma once

#include "app/dialogs.h"
#include "app/file_opener.h"
#include "app/files_record.h"
#include "app/format_catalogue.h"
#include "app/settings.h"

#include <QAbstractTableModel>
#include <memory>
#include <string>
#include <vector>

namespace vantiq::app {

enum TFileColumn : int {
    colSource = 0,
    colLength,
    colTrimmedLength,
    colDestination,
    colProgress,
    kFileColumnCount
};

enum class TColumnAlign { Left, Right, Center };

// How a row's last conversion went when it brought no output: its job failed, or the row could
// not become a job at Start. The "Progress" cell then reads "Failed" or "Skipped" and the
// cell's tooltip gives the reason.
enum class TRowStatus { None = 0, Failed, Skipped };
inline constexpr const char* kRowFailedText = "Failed";
inline constexpr const char* kRowSkippedText = "Skipped";
// The item data role under which the "Progress" cell gives its TRowStatus as an int.
inline constexpr int kRowStatusRole = Qt::UserRole + 1;

struct TFileColumnInfo {
    const char* Title;
    int Width; // pixels
    TColumnAlign Align;
};
const std::vector<TFileColumnInfo>& FileColumns();

// What Add needs: the two settings files, the dialogs and the engine side.
struct TAddContext {
    TSettings& Settings;
    const TFormatCatalogue& Catalogue;
    IDialogs& Dialogs;
    IFileOpener& Opener;
    // The format the main window shows; -1: "FormatCode" of the settings file.
    int FormatCode = -1;
};

struct TSkippedFile {
    std::string Path;
    std::string Reason;
};

// What an Add did. The window shows none of it (files are skipped silently); the command line
// prints it.
struct TAddReport {
    bool LibrariesFailed = false;
    std::string LibraryError;
    bool Cancelled = false;
    int Added = 0;
    std::vector<TSkippedFile> Skipped;
    // Set when no output folder could be made; the rows were added without a destination.
    std::string OutputError;
};

// What every file of one Add shares: the current format's output suffix and zoom mode.
struct TAddPlan {
    int FormatCode = kDefaultFormatCode;
    std::string Suffix; // "." + extension
    std::string Zoom;
};

class TFileListModel : public QAbstractTableModel {
public:
    explicit TFileListModel(QObject* parent = nullptr);
    ~TFileListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Add: loads the libraries (a failure ends Add without a message), shows the file dialog
    // (cancel ends Add) and adds the chosen files.
    TAddReport Add(const TAddContext& context);
    // Add without the dialog: for each path in order, skips directories, paths already in the
    // list (same text, case counts) and files the engine cannot open; appends a checked row
    // with a new record for each of the others.
    TAddReport AddFiles(const std::vector<std::string>& paths, const TAddContext& context);

    // The steps of AddFiles, for an Add that opens the files elsewhere (off the GUI thread).
    // BeginAdd loads the libraries (false with report.LibrariesFailed and the reason), empties
    // the engine's task list and makes the plan.
    bool BeginAdd(const TAddContext& context, TAddPlan& plan, TAddReport& report);
    // Why a path is not opened at all: "is a folder", "is already in the list"; empty when it
    // is to be opened.
    std::string ScreenPath(const std::string& path) const;
    // Appends the checked row of a file that opened, with its new record.
    void AppendOpened(const std::string& path, const TProbeResult& probe, const TAddPlan& plan,
                      const TAddContext& context, TAddReport& report);

    // Deletes a row and its record; returns the row to select next (the one that took its
    // place, or the new last row), -1 when the list is empty or row is not a row.
    int Remove(int row);
    // Empties the engine's task list and the list.
    void Clear(IFileOpener* opener = nullptr);

    void CheckAll();
    void UncheckAll();
    void ReverseCheck();
    void SetChecked(int row, bool checked);
    bool IsChecked(int row) const;
    int CheckedCount() const;
    // Indexes of the checked rows in list order.
    std::vector<int> CheckedRows() const;

    int Count() const { return static_cast<int>(m_rows.size()); }
    bool Contains(const std::string& caption) const;
    const std::string& Caption(int row) const;
    TlvFilesRecord& Record(int row);
    const TlvFilesRecord& Record(int row) const;
    std::string CellText(int row, int column) const;
    // The "Trimmed Length", "Destination File" and "Progress" cells change during editing and
    // conversion.
    void SetCellText(int row, int column, const std::string& text);

    // Marks the row's "Progress" cell ("Failed" or "Skipped", the reason as its tooltip).
    // TRowStatus::None, or any later SetCellText on that cell, clears the mark.
    void SetRowStatus(int row, TRowStatus status, const std::string& reason);
    TRowStatus RowStatus(int row) const;
    std::string RowStatusReason(int row) const;

private:
    struct TRow;
    void AppendRow(std::unique_ptr<TRow> row);
    TRow& At(int row);
    const TRow& At(int row) const;

    std::vector<std::unique_ptr<TRow>> m_rows;
};

} // namespace vantiq::app
