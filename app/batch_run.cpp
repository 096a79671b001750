#include "app/batch_run.h"

#include "app/file_opener.h"
#include "app/frame_hook.h"
#include "app/option_builder.h"
#include "app/output_path.h"
#include "engine/av/main_thread.h"
#include "platform/system.h"

#include <set>

namespace vantiq::app {

using engine::PProgressInfo;
using engine::TPreviewInfo;
using engine::TTerminateInfo;

int ProgressPercent(std::int64_t currentUs, std::int64_t totalUs) {
    if (totalUs <= 0 || currentUs <= 0)
        return 0;
    std::int64_t percent = currentUs / totalUs >= 1 ? 100 : currentUs * 100 / totalUs;
    return static_cast<int>(percent > 100 ? 100 : percent);
}

std::string OutputLabelText(const std::string& caption) {
    if (caption.size() < 51)
        return caption;
    std::string name = FileNamePart(caption);
    auto dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    return caption.substr(0, 44) + ".." + extension;
}

TProgressTexts MakeProgressTexts(const PProgressInfo& info, int jobCount,
                                 const std::string& caption) {
    TProgressTexts t;
    t.Percent = ProgressPercent(info.CurrentTime, info.TotalDuration);
    t.Time = std::to_string(info.CurrentTime / 1000000) + " Second";
    t.Length = std::to_string(info.TotalDuration / 1000000) + " Second";
    t.Size = std::to_string(info.TotalSize / 1000) + " kb";
    t.Progress = "[" + std::to_string(info.TaskIndex + 1) + "/" + std::to_string(jobCount) + "]";
    t.Output = OutputLabelText(caption);
    return t;
}

bool PriorityFromSetting(int value, engine::TThreadPriority& priority) {
    switch (value) {
    case 0:
        priority = engine::TThreadPriority::tpIdle;
        return true;
    case 1:
        priority = engine::TThreadPriority::tpNormal;
        return true;
    case 2:
        priority = engine::TThreadPriority::tpLower;
        return true;
    case 3:
        priority = engine::TThreadPriority::tpLowest;
        return true;
    default:
        return false;
    }
}

TBatchRun::TBatchRun(const TBatchContext& context, IBatchView* view)
    : m_context(context), m_view(view), m_alive(std::make_shared<std::atomic<bool>>(true)) {}

TBatchRun::~TBatchRun() {
    *m_alive = false;
    auto& engine = m_context.Engine;
    engine.SetOnProgress(nullptr);
    engine.SetOnPreviewBitmap(nullptr);
    engine.SetOnTerminate(nullptr);
    engine.SetOnCustomHook(nullptr);
    if (m_running)
        engine.StopAll(true);
}

int TBatchRun::RowOfTask(int task) const {
    return task >= 0 && task < static_cast<int>(m_taskToRow.size())
               ? m_taskToRow[static_cast<size_t>(task)]
               : -1;
}

bool TBatchRun::Prepare() {
    auto& engine = m_context.Engine;
    auto& list = m_context.List;
    auto& settings = m_context.Settings;

    engine::TThreadPriority priority;
    if (PriorityFromSetting(settings.Priority(), priority))
        engine.SetThreadPriority(priority);

    std::vector<int> rows = list.CheckedRows();
    if (rows.empty()) {
        m_context.Dialogs.MessageBox(kNoCheckedRowText, kWarningTitle, TMsgButtons::Ok,
                                     TMsgIcon::Warning);
        return false;
    }
    m_taskToRow.clear();
    m_taskToRow.reserve(rows.size());
    m_results.clear();
    m_resultOfTask.clear();
    engine.ClearTasks();

    const int code = settings.FormatCode();
    std::string extension = m_context.Catalogue.FileExt(code);
    std::set<std::string> reserved; // output names given to earlier rows of this run
    auto& probe = engine.Probe();

    for (int row : rows) {
        TlvFilesRecord& record = list.Record(row);
        TJobResult result;
        result.Row = row;
        result.Source = list.Caption(row);
        // A row that cannot become a job is reported and left out; the map keeps only rows
        // that became jobs, so task k always belongs to map[k].
        auto skip = [&](const std::string& reason) {
            result.Failed = true;
            result.Message = reason;
            m_results.push_back(result);
            probe.CloseFile();
        };

        engine::TInputOptions in;
        engine::InitInputOptions(in);
        in.FileName = result.Source;
        if (!probe.LoadFile(in.FileName)) {
            skip(probe.LastError());
            continue;
        }
        TProbeResult probed = ReadProbeResult(probe);
        in.FileFormat = probed.FormatName;
        in.StartTime = record.TrimStart;

        TOutputPath path = MakeOutputPath(settings, m_context.Dialogs, probe.GetFileName(),
                                          "." + extension, &reserved);
        if (!path.Ok) {
            skip(path.Error);
            continue;
        }
        result.Output = path.Path;
        record.ZoomMode = settings.ZoomMode(code);

        engine::TOutputOptions out;
        engine::InitOutputOptions(out);
        out.FileName = path.Path;
        if (record.HasCrop()) {
            out.CropTop = record.CropTop;
            out.CropBottom = record.CropBottom;
            out.CropLeft = record.CropLeft;
            out.CropRight = record.CropRight;
        }
        if (record.TrimLength > 0)
            out.Duration = record.TrimLength;
        try {
            TFormatSections sections = LoadFormatSections(settings, m_context.Catalogue, code);
            BuildJobOptions(sections.Catalogue, sections.User, probed, record, m_context.Dialogs,
                            in, out);
        } catch (const std::exception& e) {
            skip(e.what());
            continue;
        }
        int task = engine.AddTask(in.FileName, &in);
        if (task < 0) {
            skip(engine.LastError());
            continue;
        }
        out.EnableHook = RecordNeedsHook(record);
        if (!engine.SetOutputFile(task, path.Path, &out)) {
            std::string reason = engine.LastError();
            engine.RemoveTask(task);
            skip(reason);
            continue;
        }
        probe.CloseFile();
        reserved.insert(path.Path);
        list.SetCellText(row, colDestination, path.Path);
        result.Started = true;
        m_taskToRow.push_back(row);
        m_resultOfTask.push_back(static_cast<int>(m_results.size()));
        m_results.push_back(result);
    }
    return !m_taskToRow.empty();
}

void TBatchRun::Run() {
    auto& engine = m_context.Engine;
    auto alive = m_alive;
    // The destructor detaches one handler after the other, and events of those not yet
    // detached may be served meanwhile: they do nothing then.
    engine.SetOnProgress([this, alive](engine::TCustomConvertEngine&, const PProgressInfo& info) {
        if (*alive)
            OnProgress(info);
    });
    engine.SetOnPreviewBitmap(
        [this, alive](engine::TCustomConvertEngine&, const TPreviewInfo& info) {
            if (*alive)
                OnPreview(info);
        });
    engine.SetOnTerminate([this, alive](engine::TCustomConvertEngine&, const TTerminateInfo& info) {
        // Arrives on a termination thread: everything it changes happens on the main thread.
        engine::RunOnMainThread(
            [this, alive, info] {
                if (*alive)
                    OnTerminate(info);
            },
            false);
    });
    TFileListModel& list = m_context.List;
    const std::vector<int>& map = m_taskToRow;
    engine.SetOnCustomHook(MakeEngineFrameHook([&list, &map](std::int32_t task) {
        return task >= 0 && task < static_cast<std::int32_t>(map.size())
                   ? &std::as_const(list).Record(map[static_cast<size_t>(task)])
                   : nullptr;
    }));
    engine.SetPreviewBitmap(true);
    m_running = true;
    m_paused = false;
    engine.StartTask(1);
}

void TBatchRun::Pause() {
    m_context.Engine.PauseAll();
    m_paused = true;
}

void TBatchRun::Resume() {
    m_context.Engine.ResumeAll();
    m_paused = false;
}

void TBatchRun::Stop() {
    m_context.Engine.StopAll(true);
}

void TBatchRun::OnProgress(const PProgressInfo& info) {
    int row = RowOfTask(info.TaskIndex);
    if (row < 0)
        return;
    TProgressTexts texts =
        MakeProgressTexts(info, static_cast<int>(m_taskToRow.size()), m_context.List.Caption(row));
    texts.Row = row;
    m_context.List.SetCellText(row, colProgress, std::to_string(texts.Percent) + "%");
    if (m_view)
        m_view->ProgressChanged(texts);
}

void TBatchRun::OnPreview(const TPreviewInfo& info) {
    if (!info.Bitmap || info.Bitmap->Width <= 0 || info.Bitmap->Height <= 0)
        return;
    m_preview = *info.Bitmap;
    if (m_view)
        m_view->PreviewChanged(m_preview);
}

void TBatchRun::OnTerminate(const TTerminateInfo& info) {
    if (info.TaskIndex < 0) {
        m_running = false;
        m_context.Engine.ClearTasks();
        if (m_view)
            m_view->RunOver();
        return;
    }
    int row = RowOfTask(info.TaskIndex);
    if (row < 0)
        return;
    TJobResult& result = m_results[static_cast<size_t>(m_resultOfTask[info.TaskIndex])];
    result.Finished = info.Finished;
    result.Failed = info.Exception;
    result.Message = info.ExceptionMsg;
    if (info.Finished && !info.Exception) {
        m_context.List.SetCellText(row, colProgress, "100%");
        if (m_view) {
            TProgressTexts full;
            full.Row = row;
            full.Percent = 100;
            m_view->ProgressChanged(full);
        }
        if (info.TaskIndex + 1 == static_cast<int>(m_taskToRow.size()))
            RunEndActions();
    }
    if (m_view)
        m_view->JobEnded(result);
}

void TBatchRun::RunEndActions() {
    std::string error;
    if (m_openFolderAtEnd && !platform::OpenWithDesktop(m_context.Settings.OutputDir(), error))
        m_endActionErrors.push_back(error);
    if (m_shutDownAtEnd && !platform::PowerOff(error))
        m_endActionErrors.push_back(error);
}

} // namespace vantiq::app
