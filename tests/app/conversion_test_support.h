// Helpers of the tests that convert files as Start does: the options the option builder makes
// for one file, and one task run on the engine and waited for.
#pragma once

#include "app/dialogs.h"
#include "app/file_opener.h"
#include "app/files_record.h"
#include "app/ini_section.h"
#include "convert/convert_engine.h"

#include <string>

namespace vantiq::test {

// The options Start makes for a file: both records initialised, the source's name and format,
// the record's trim start and the output's name set, then the option builder's records of the
// format's catalogue and user sections.
void MakeJobOptions(const app::TIniSection& catalogue, const app::TIniSection& user,
                    const app::TProbeResult& probe, const app::TlvFilesRecord& record,
                    const std::string& output, app::IDialogs& dialogs, engine::TInputOptions& in,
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
