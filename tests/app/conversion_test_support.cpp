/*
 * Builds the job that Start would make for one file and runs it as a single engine task.
 * MakeStartJob makes the output path and fills the engine's input and output records. RunOneTask
 * hands those records to the engine and reports the task's end through the engine's terminate
 * callback.
 */
#include "tests/app/conversion_test_support.h"

namespace vantiq::test {

app::TOutputPath MakeStartJob(app::TSettings& settings, const app::TFormatCatalogue& catalogue,
                              int code, const app::TFormatSections& sections,
                              const app::TProbeResult& probe, const app::TlvFilesRecord& record,
                              app::IDialogs& dialogs, engine::TInputOptions& in,
                              engine::TOutputOptions& out) {
    app::TOutputPath output =
        app::MakeOutputPath(settings, dialogs, record.SourceFile, "." + catalogue.FileExt(code));
    // When no output path can be made, in and out are left as the caller passed them.
    if (!output.Ok)
        return output;
    // Both records are initialised first; the source, trim start and output name are set on top of
    // that; the option builder comes last.
    engine::InitInputOptions(in);
    engine::InitOutputOptions(out);
    in.FileName = record.SourceFile;
    in.FileFormat = probe.FormatName;
    in.StartTime = record.TrimStart;
    out.FileName = output.Path;
    app::BuildJobOptions(sections.Catalogue, sections.User, probe, record, dialogs, in, out);
    return output;
}

bool RunOneTask(engine::TConvertEngine& engine, const std::string& source,
                engine::TInputOptions& in, engine::TOutputOptions& out,
                engine::TTerminateInfo& result, std::string& error) {
    const int task = engine.AddTask(source, &in);
    // A negative index means that adding the task failed, so no output is set for it. Either
    // failure clears the engine's tasks.
    if (task < 0 || !engine.SetOutputFile(task, out.FileName, &out)) {
        error = engine.LastError();
        engine.ClearTasks();
        return false;
    }
    // Only the terminate report of the task added here is copied into result.
    engine.SetOnTerminate([&](engine::TCustomConvertEngine&, const engine::TTerminateInfo& i) {
        if (i.TaskIndex == task)
            result = i;
    });
    // Index 0 is started, so the engine must hold no earlier task. The ClearTasks that follows
    // keeps the next call within that rule.
    engine.StartTask(0);
    engine.ClearTasks();
    return true;
}

} // namespace vantiq::test
