/*
 * Implements the program's dialogs with Qt widgets: message boxes, an open-files dialog built from
 * the request's filters, and folder choice handed to the chooser that is set. NameFilters turns
 * each filter's semicolon list into Qt's "Label (patterns)" form, which MakeOpenFilesDialog
 * installs on a non-native dialog. Message boxes and file dialogs are modal over the active
 * window.
 */
#include "ui/bridge/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace vantiq::ui {

QStringList NameFilters(const std::vector<app::TFileFilter>& filters) {
    QStringList result;
    for (const auto& f : filters) {
        QStringList patterns;
        // For example, label Video with patterns "*.avi; *.*;;*.avi" gives "Video (*.avi *)":
        // empty parts are skipped, parts are trimmed, *.* becomes *, and duplicates are removed.
        for (const QString& p : QString::fromStdString(f.Patterns).split(';', Qt::SkipEmptyParts)) {
            QString pattern = p.trimmed();
            // Qt's *.* matches only names with a dot, and * matches files without an extension
            // too.
            patterns << (pattern == "*.*" ? QStringLiteral("*") : pattern);
        }
        patterns.removeDuplicates();
        result << QString::fromStdString(f.Label) + " (" + patterns.join(' ') + ")";
    }
    return result;
}

std::unique_ptr<QFileDialog> MakeOpenFilesDialog(const app::TOpenFilesRequest& request,
                                                 QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Open"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Only the labels appear in the filter list, not the patterns.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // MultiSelect lets the user pick several existing files; otherwise exactly one.
    dialog->setFileMode(request.MultiSelect ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
    dialog->setNameFilters(NameFilters(request.Filters));
    dialog->setSizeGripEnabled(request.Resizable);
    return dialog;
}

TQtDialogs::TQtDialogs(IFolderChooser* chooser) : m_chooser(chooser) {}

void TQtDialogs::SetFolderChooser(IFolderChooser* chooser) {
    m_chooser = chooser;
}

app::TMsgResult TQtDialogs::MessageBox(const std::string& text, const std::string& title,
                                       app::TMsgButtons buttons, app::TMsgIcon icon) {
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
    case app::TMsgIcon::Information:
        qtIcon = QMessageBox::Information;
        break;
    case app::TMsgIcon::Warning:
        qtIcon = QMessageBox::Warning;
        break;
    case app::TMsgIcon::Question:
        qtIcon = QMessageBox::Question;
        break;
    case app::TMsgIcon::Error:
        qtIcon = QMessageBox::Critical;
        break;
    case app::TMsgIcon::None:
        break;
    }
    const bool yesNo = buttons == app::TMsgButtons::YesNo;
    QMessageBox box(qtIcon, QString::fromStdString(title), QString::fromStdString(text),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeWindow());
    // Plain text keeps markup-like characters in paths or error texts shown as they are.
    box.setTextFormat(Qt::PlainText);
    // Yes is the default button, so Enter confirms.
    if (yesNo)
        box.setDefaultButton(QMessageBox::Yes);
    const int answer = box.exec();
    // An Ok box reports Ok however it was closed, Escape included.
    if (!yesNo)
        return app::TMsgResult::Ok;
    // In a Yes/No box anything but Yes, closing the box included, counts as No.
    return answer == QMessageBox::Yes ? app::TMsgResult::Yes : app::TMsgResult::No;
}

bool TQtDialogs::OpenFiles(const app::TOpenFilesRequest& request, std::vector<std::string>& files) {
    auto dialog = MakeOpenFilesDialog(request, QApplication::activeWindow());
    if (dialog->exec() != QDialog::Accepted)
        return false;
    // files is cleared only after the dialog was accepted; a cancel leaves it unchanged.
    files.clear();
    for (const QString& f : dialog->selectedFiles())
        files.push_back(f.toStdString());
    // An accepted dialog with no selection still returns false.
    return !files.empty();
}

bool TQtDialogs::ChooseFolder(const std::string& title, const std::string& initial,
                              std::string& folder) {
    // With no chooser set the answer is false, as if cancelled.
    return m_chooser && m_chooser->ChooseFolder(title, initial, folder);
}

} // namespace vantiq::ui
