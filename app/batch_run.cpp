#include "app/batch_run.h"

#include "app/end_actions.h"
#include "app/file_opener.h"
#include "app/frame_hook.h"
#include "app/option_builder.h"
#include "app/output_path.h"
#include "engine/av/main_thread.h"
#include <algorithm>
#include <sys/stat.h>
#include <thread>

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

int MachineCores() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The automatic rule, from the batch benchmark (bench/batch_bench.sh) on two cores: one job
// per core, each decoder and encoder single-threaded, converts a batch fastest; frame or
// slice threads inside one job cost more switching than they win once every core has a job
// of its own. A batch of one file keeps the codecs' own thread counts.
TJobsAtOnce ChooseJobsAtOnce(int setting, int cores, int jobs) {
    TJobsAtOnce choice;
    cores = std::max(cores, 1);
    choice.Jobs = setting > 0 ? setting : cores;
    choice.Jobs = std::max(1, std::min(choice.Jobs, std::max(jobs, 1)));
    choice.CodecThreads = choice.Jobs > 1 ? std::max(1, cores / choice.Jobs) : 0;
    return choice;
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
    if (m_powerOff.joinable())
        m_powerOff.join();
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
    m_jobLengths.clear();
    m_endActionErrors.clear();
    m_lastTexts = TProgressTexts();
    engine.ClearTasks();
    // How many jobs run at once decides the codec threads of each, which the jobs take when
    // they are added.
    const int setting = m_context.JobsAtOnce >= 0 ? m_context.JobsAtOnce : settings.JobsAtOnce();
    m_jobsAtOnce = ChooseJobsAtOnce(setting, MachineCores(), static_cast<int>(rows.size()));
    engine.SetCodecThreads(m_jobsAtOnce.CodecThreads);
    // Each job holds no file until it starts.
    engine.SetOpenJobsWhenStarted(true);

    const int code = m_context.FormatCode >= 0 ? m_context.FormatCode : settings.FormatCode();
    std::string extension = m_context.Catalogue.FileExt(code);
    m_names->Clear(); // output names given to earlier rows of this run
    // The output folder, made usable once for the run (its message shown once).
    const TOutputPath folder = EnsureOutputFolder(settings, m_context.Dialogs, kKeyOutputDir);
    auto& probe = engine.Probe();

    for (int row : rows) {
        TlvFilesRecord& record = list.Record(row);
        TJobResult result;
        result.Row = row;
        result.Source = list.Caption(row);
        // A row that cannot become a job is reported and left out; the map keeps only rows
        // that became jobs, so task k always belongs to map[k].
        auto skip = [&](const std::string& reason) {
            if (!result.Output.empty())
                m_names->Release(result.Output);
            result.Failed = true;
            result.Message = reason;
            m_results.push_back(result);
            list.SetRowStatus(row, TRowStatus::Skipped, reason);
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

        const std::string source = probe.GetFileName();
        const std::string suffix = "." + extension;
        TOutputPath path = folder;
        if (path.Ok)
            path = m_names->Take(folder.Path, source, suffix);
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
        // The output is renamed to its name when the job finished; another program may have
        // taken that name by then: the next free one, never a replaced file.
        engine.Job(task)->SetOnNameTaken(
            [names = m_names, folder = FolderPart(path.Path), source, suffix](const std::string&) {
                TOutputPath next = names->Take(folder, source, suffix);
                return next.Ok ? next.Path : std::string();
            });
        list.SetCellText(row, colDestination, FileNamePart(path.Path));
        if (list.RowStatus(row) != TRowStatus::None)
            list.SetCellText(row, colProgress, ""); // the mark of an earlier run
        std::int64_t length = record.TrimLength > 0 ? record.TrimLength
                              : probed.DurationUs > 0
                                  ? std::max<std::int64_t>(probed.DurationUs - record.TrimStart, 0)
                                  : -1;
        m_jobLengths.push_back(length);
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
    m_stopped = false;
    m_lastJobFinished = false;
    m_runningTasks.clear();
    m_remaining.Reset(m_jobLengths);
    m_activeBefore = {};
    m_activeSince = std::chrono::steady_clock::now();
    engine.StartTask(m_jobsAtOnce.Jobs);
}

void TBatchRun::Pause() {
    m_context.Engine.PauseAll();
    if (!m_paused)
        m_activeBefore += std::chrono::steady_clock::now() - m_activeSince;
    m_paused = true;
}

void TBatchRun::Resume() {
    m_context.Engine.ResumeAll();
    if (m_paused)
        m_activeSince = std::chrono::steady_clock::now();
    m_paused = false;
}

double TBatchRun::ActiveSeconds() const {
    auto active = m_activeBefore;
    if (m_running && !m_paused)
        active += std::chrono::steady_clock::now() - m_activeSince;
    return std::chrono::duration<double>(active).count();
}

void TBatchRun::Stop() {
    if (m_running)
        m_stopped = true;
    m_context.Engine.StopAll(true);
}

int TBatchRun::FollowedTask() const {
    return m_runningTasks.empty() ? -1 : *m_runningTasks.begin();
}

void TBatchRun::OnProgress(const PProgressInfo& info) {
    int row = RowOfTask(info.TaskIndex);
    if (row < 0)
        return;
    TProgressTexts texts =
        MakeProgressTexts(info, static_cast<int>(m_taskToRow.size()), m_context.List.Caption(row));
    texts.Row = row;
    m_remaining.Progress(info.TaskIndex, info.CurrentTime, info.TotalDuration);
    texts.Remaining = RemainingTimeText(m_remaining.RemainingUs(ActiveSeconds()));
    texts.Overall = static_cast<int>(m_remaining.DoneFraction() * 100);
    m_context.List.SetCellText(row, colProgress, std::to_string(texts.Percent) + "%");
    // The last report of a job comes before its end: it is still running then.
    m_runningTasks.insert(info.TaskIndex);
    if (info.TaskIndex != FollowedTask()) {
        // Another job's progress moves only the batch's figures of the job shown.
        if (m_view && m_lastTexts.Row >= 0) {
            m_lastTexts.Remaining = texts.Remaining;
            m_lastTexts.Overall = texts.Overall;
            m_view->ProgressChanged(m_lastTexts);
        }
        return;
    }
    m_lastTexts = texts;
    if (m_view)
        m_view->ProgressChanged(texts);
}

void TBatchRun::OnPreview(const TPreviewInfo& info) {
    if (!info.Bitmap || info.Bitmap->Width <= 0 || info.Bitmap->Height <= 0)
        return;
    // The live picture is the followed job's (or the first job's before any reported).
    const int followed = FollowedTask();
    if (followed >= 0 && info.TaskIndex != followed)
        return;
    m_preview = *info.Bitmap;
    if (m_view)
        m_view->PreviewChanged(m_preview);
}

void TBatchRun::OnTerminate(const TTerminateInfo& info) {
    if (info.TaskIndex < 0) {
        m_running = false;
        m_runningTasks.clear();
        m_context.Engine.ClearTasks();
        // Once, after every job ended: the last job in list order finished and the run was
        // not cancelled.
        if (m_lastJobFinished && !m_stopped)
            RunEndActions();
        if (m_view)
            m_view->RunOver();
        return;
    }
    // The window shows the end of the job it follows, or of a job that ended before it
    // reported anything while no other reported.
    const int shown = FollowedTask();
    const bool followed = shown < 0 || shown == info.TaskIndex;
    m_runningTasks.erase(info.TaskIndex);
    int row = RowOfTask(info.TaskIndex);
    if (row < 0)
        return;
    TJobResult& result = m_results[static_cast<size_t>(m_resultOfTask[info.TaskIndex])];
    if (info.Finished && !info.Exception)
        if (engine::TTranscodeJob* job = m_context.Engine.Job(info.TaskIndex)) {
            std::vector<std::string> kept = job->KeptOutputs();
            if (!kept.empty() && kept.front() != result.Output) {
                result.Output = kept.front(); // its name was taken during the run
                m_context.List.SetCellText(row, colDestination, FileNamePart(result.Output));
            }
        }
    result.Finished = info.Finished;
    result.Failed = info.Exception;
    result.Message = info.ExceptionMsg;
    m_remaining.JobEnded(info.TaskIndex);
    if (info.Exception)
        m_context.List.SetRowStatus(row, TRowStatus::Failed,
                                    info.ExceptionMsg.empty() ? "the conversion failed"
                                                              : info.ExceptionMsg);
    if (info.Finished && !info.Exception) {
        m_context.List.SetCellText(row, colProgress, "100%");
        if (m_view && followed) {
            // The labels of the job's last progress (or, for a job too short to report any,
            // its length and its output's size), now at its end.
            TProgressTexts full = m_lastTexts;
            if (full.Row != row) {
                engine::PProgressInfo end;
                end.TaskIndex = info.TaskIndex;
                end.TotalDuration =
                    std::max<std::int64_t>(m_jobLengths[static_cast<size_t>(info.TaskIndex)], 0);
                struct stat st {};
                end.TotalSize = ::stat(result.Output.c_str(), &st) == 0 ? st.st_size : 0;
                full = MakeProgressTexts(end, static_cast<int>(m_taskToRow.size()),
                                         m_context.List.Caption(row));
                full.Row = row;
            }
            full.Percent = 100;
            full.Time = full.Length;
            full.Remaining = RemainingTimeText(m_remaining.RemainingUs(ActiveSeconds()));
            full.Overall = static_cast<int>(m_remaining.DoneFraction() * 100);
            m_lastTexts = full;
            m_view->ProgressChanged(full);
        }
        if (info.TaskIndex + 1 == static_cast<int>(m_taskToRow.size()))
            m_lastJobFinished = true;
    }
    if (m_view)
        m_view->JobEnded(result);
}

void TBatchRun::RunEndActions() {
    IEndActions& actions = EndActions();
    std::string error;
    const std::string folder = m_context.Settings.OutputDir();
    if (m_openFolderAtEnd && !actions.OpenFolder(folder, error))
        m_endActionErrors.push_back(OpenFolderFailedText(folder, error));
    if (!m_shutDownAtEnd)
        return;
    if (m_powerOff.joinable())
        m_powerOff.join(); // the request of an earlier run, long returned
    m_powerOffDone = false;
    IEndActions* target = &actions;
    m_powerOff = std::thread([this, target] {
        std::string reason;
        bool ok = target->PowerOff(reason);
        {
            std::lock_guard guard(m_powerOffLock);
            m_powerOffError = ok ? std::string() : PowerOffFailedText(reason);
        }
        m_powerOffDone = true;
    });
}

void TBatchRun::WaitEndActions() {
    if (!m_powerOff.joinable())
        return;
    while (!engine::WaitServingMainThread([this] { return m_powerOffDone.load(); },
                                          std::chrono::seconds(1))) {
    }
    m_powerOff.join();
    std::lock_guard guard(m_powerOffLock);
    if (!m_powerOffError.empty())
        m_endActionErrors.push_back(m_powerOffError);
    m_powerOffError.clear();
}

} // namespace vantiq::app
