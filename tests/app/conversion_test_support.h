// Helpers of the tests that convert files as Start does: the output path and options Start
// makes for one file, and one task run on the engine and waited for.
#pragma once

#include "app/dialogs.h"
#include "app/file_opener.h"
#include "app/files_record.h"
#include "app/format_catalogue.h"
#include "app/option_builder.h"
#include "app/output_path.h"
#include "app/settings.h"
#include "convert/convert_engine.h"

#include <string>

namespace vantiq::test {

// What Start makes for the record's source in a format: the output path with the format's
// extension and, when it could be made (Ok), the job's options: both records initialised, the
// source's name and format, the record's trim start and the output's name set, then the option
// builder's records of the format's catalogue and user sections.
app::TOutputPath MakeStartJob(app::TSettings& settings, const app::TFormatCatalogue& catalogue,
                              int code, const app::TFormatSections& sections,
                              const app::TProbeResult& probe, const app::TlvFilesRecord& record,
                              app::IDialogs& dialogs, engine::TInputOptions& in,
                              engine::TOutputOptions& out);

// Runs one conversion on the engine: the task added with in, its output (out.FileName) set with
// out, started
// and waited for, then the engine's tasks cleared. False with the engine's reason in error when
// the task could not be added or its output set (the tasks cleared too); else true with how
// the task ended in result.
bool RunOneTask(engine::TConvertEngine& engine, const std::string& source,
                engine::TInputOptions& in, engine::TOutputOptions& out,
                engine::TTerminateInfo& result, std::string& error);

} // namespace vantiq::test
