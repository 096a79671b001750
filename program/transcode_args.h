// The command line of vantiq --transcode, read into the records of one job:
//   [input options] -i INPUT ... [output options] OUTPUT ...
// Every option is a name of the option table (or a library option) with one leading dash; it
// takes the next argument as its value unless the table marks it as a switch. The options
// before an "-i" become the free option lines of that input's record, those before an output
// name the lines of that output's record. "-join" joins the inputs into the next output.
#pragma once

#include "engine/options/option_records.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vantiq::program {

struct TTranscodeArgs {
    // The inputs and outputs in the order given, which is the order they are opened in (an
    // output gets streams of the inputs opened before it). The first input makes the task,
    // the others join its job.
    std::vector<std::variant<engine::TInputOptions, engine::TOutputOptions>> Files;
    // "loglevel" and "v" with their values, in the order given: they also set what the
    // terminal shows.
    std::vector<std::pair<std::string, std::string>> LogOptions;
    // Options followed by no output: they are ignored.
    bool OptionsAfterLastOutput = false;
    // Empty when the command line is sound; else what is wrong with it.
    std::string Error;
    // With an error: the command line lacks its parts (print the usage).
    bool ShowUsage = false;
};

// The arguments after "--transcode". Reads nothing but the option table: no file is opened.
TTranscodeArgs ParseTranscodeArgs(const std::vector<std::string>& args);

// "usage: vantiq --transcode ..."
const char* TranscodeUsage();

} // namespace vantiq::program
