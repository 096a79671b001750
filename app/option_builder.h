// The option builder: turns a format's catalogue section, the user's section for that format,
// what the probe learned about the source and the row's record into the two option records of
// one engine job. A pure function of its inputs apart from the one question it may ask (a
// missing or malformed frame size), which goes through IDialogs.
#pragma once

#include "app/dialogs.h"
#include "app/file_opener.h"
#include "app/files_record.h"
#include "app/format_catalogue.h"
#include "app/ini_section.h"
#include "app/settings.h"
#include "engine/options/option_records.h"

#include <stdexcept>
#include <string>

namespace vantiq::app {

// A settings value the builder cannot convert (a "paraVolume" that is no integer). The
// message names the value and the key.
class TSettingsValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The two sections of format N, read when a job is built.
struct TFormatSections {
    TIniSection Catalogue; // catalogue "formatInfo" + N
    TIniSection User;      // settings "formatInfo" + N
};

// Fills a missing user section with the catalogue's defaults (EnsureFormatSection) and reads
// both sections.
TFormatSections LoadFormatSections(TSettings& settings, const TFormatCatalogue& catalogue,
                                   int code);

// Fills the records (already initialised; the caller has set the file names, the input's
// format and start time, and the output's crop margins and duration from the record):
// target, audio-only jobs, video codec and preset (with the H.264 encoder also the profile,
// level and rate limits the user's section holds), bit rates, frame rate, container, frame
// size (asking kDefaultSizeQuestion when the size is missing or malformed), zoom (full,
// letterbox, pan and scan), filters and the audio of video jobs. Throws TSettingsValueError
// for a "paraVolume" that is neither "256" nor an integer.
void BuildJobOptions(const TIniSection& catalogue, const TIniSection& user,
                     const TProbeResult& probe, const TlvFilesRecord& record, IDialogs& dialogs,
                     engine::TInputOptions& input, engine::TOutputOptions& output);

} // namespace vantiq::app
