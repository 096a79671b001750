#include "tests/app/conversion_test_support.h"

#include "app/option_builder.h"

namespace vantiq::test {

void MakeJobOptions(const app::TIniSection& catalogue, const app::TIniSection& user,
                    const app::TProbeResult& probe, const app::TlvFilesRecord& record,
                    const std::string& output, app::IDialogs& dialogs, engine::TInputOptions& in,
                    engine::TOutputOptions& out) {
    engine::InitInputOptions(in);
    engine::InitOutputOptions(out);
    in.FileName = record.SourceFile;
    in.FileFormat = probe.FormatName;
    in.StartTime = record.TrimStart;
    out.FileName = output;
    app::BuildJobOptions(catalogue, user, probe, record, dialogs, in, out);
}

bool RunOneTask(engine::TConvertEngine& engine, const std::string& source,
                engine::TInputOptions& in, engine::TOutputOptions& out,
                engine::TTerminateInfo& result, std::string& error) {
    const int task = engine.AddTask(source, &in);
    if (task < 0 || !engine.SetOutputFile(task, out.FileName, &out)) {
        error = engine.LastError();
        engine.ClearTasks();
        return false;
    }
    engine.SetOnTerminate([&](engine::TCustomConvertEngine&, const engine::TTerminateInfo& i) {
        if (i.TaskIndex == task)
            result = i;
    });
    engine.StartTask(0);
    engine.ClearTasks();
    return true;
}

} // namespace vantiq::test
