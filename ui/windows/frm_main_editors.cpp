// The main window's per-file editors: trim, crop, effects and watermarks, and the file
// information window, opened on the selected row (the first row when none is selected). The
// windows with a player stop the preview first.
#include "ui/widgets/file_list_view.h"
#include "ui/windows/frm_crop.h"
#include "ui/windows/frm_file_info.h"
#include "ui/windows/frm_main.h"
#include "ui/windows/frm_trim.h"
#include "ui/windows/frm_water_mark.h"

#include <QDialog>

namespace vantiq::ui {

int TfrmMain::PrepareEditor() {
    ClosePicker();
    imgbtnStopClick();
    return RowToOpen();
}

void TfrmMain::RunEditor(QDialog& editor) {
    if (m_editorsModeless) {
        editor.show();
        return;
    }
    editor.exec();
}

void TfrmMain::mnuTrimClick() {
    if (m_running)
        return;
    const int row = PrepareEditor();
    if (row < 0)
        return;
    if (!m_trim)
        m_trim = std::make_unique<TfrmTrim>(m_context, this);
    m_trim->SetRow(row);
    RunEditor(*m_trim);
}

void TfrmMain::mnuCropClick() {
    if (m_running)
        return;
    const int row = PrepareEditor();
    if (row < 0)
        return;
    // A new window for each opening; the earlier one (stopped when it closed) goes first.
    m_crop.reset();
    m_crop = std::make_unique<TfrmCrop>(m_context, row, this);
    RunEditor(*m_crop);
}

void TfrmMain::mnuEffectClick() {
    if (m_running)
        return;
    const int row = PrepareEditor();
    if (row < 0)
        return;
    // A new window for each opening; the earlier one (stopped when it closed) goes first.
    m_waterMark.reset();
    m_waterMark = std::make_unique<TfrmWaterMark>(m_context, row, this);
    RunEditor(*m_waterMark);
}

void TfrmMain::popInfoClick() {
    if (m_running)
        return;
    ClosePicker();
    if (!m_info)
        m_info = std::make_unique<TfrmFileInfo>(m_context, this);
    m_info->SetRow(RowToOpen());
    RunEditor(*m_info);
}

} // namespace vantiq::ui
