/*
 * Reads the arguments after --transcode in one left-to-right pass into the ordered input and
 * output records of one job. Options collect as name=value lines until an -i or a bare output name
 * claims them, so each record gets just the options written since the record before it. A few of
 * those options also become typed fields of the next output, and loglevel and v are kept aside for
 * the terminal. A fault comes back as the Error text of the result, along with the records read
 * before it.
 */
#include "program/transcode_args.h"

#include "engine/options/option_table.h"

namespace vantiq::program {

namespace {

// Keeps the records parsed so far and adds the error text; usage marks a command line that lacks
// its parts, so the caller also prints the usage line.
TTranscodeArgs Failed(TTranscodeArgs args, std::string error, bool usage = false) {
    args.Error = std::move(error);
    args.ShowUsage = usage;
    return args;
}

} // namespace

const char* TranscodeUsage() {
    return "usage: vantiq --transcode [input options] -i INPUT ... [output options] OUTPUT ...";
}

TTranscodeArgs ParseTranscodeArgs(const std::vector<std::string>& args) {
    TTranscodeArgs result;
    std::string lines; // free option lines of the next input or output
    bool joinNext = false;
    bool anyInput = false, anyOutput = false;
    std::vector<std::pair<std::string, std::string>> fields; // record fields of the next output
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" fails the size check and is taken as an output name, as is any argument not
        // starting with a dash.
        if (arg.size() > 1 && arg[0] == '-') {
            const std::string name = arg.substr(1);
            if (name == "i") {
                // An -i as the last argument has no file name and is treated as an incomplete
                // command line, with usage.
                if (i + 1 >= args.size())
                    return Failed(std::move(result), TranscodeUsage(), true);
                engine::TInputOptions record;
                record.FileName = args[++i];
                // The input takes the lines gathered since the previous record; clearing them
                // keeps them out of the next record. For example, "-ss 5 -i a.mp4" gives a.mp4 the
                // line "ss=5" if the table says ss takes a value.
                record.ExtOptions = lines;
                lines.clear();
                result.Files.emplace_back(std::move(record));
                anyInput = true;
                continue;
            }
            // A record field without an option name: joins the inputs into the next output.
            if (name == "join") {
                joinNext = true;
                continue;
            }
            // A switch the table marks as taking no value is recorded as name=1.
            std::string value = "1";
            if (engine::OptionTakesValue(name)) {
                if (i + 1 >= args.size())
                    return Failed(std::move(result), "option -" + name + " needs a value");
                value = args[++i];
            }
            // loglevel and v go both to LogOptions and into the lines of the record they come
            // before.
            if (name == "loglevel" || name == "v")
                result.LogOptions.emplace_back(name, value);
            lines += name + "=" + value + "\n";
            // An output record always assigns these fields, over its own free lines: the
            // options given here become the fields.
            if (name == "async" || name == "vsync" || name == "isync" || name == "alang" ||
                name == "vlang" || name == "slang")
                fields.emplace_back(name, value);
            continue;
        }
        // Any other argument is an output name, and the typed fields gathered since the last
        // output go into its record.
        engine::TOutputOptions record;
        for (const auto& [name, value] : fields) {
            // std::stoi reads a leading number and ignores the rest, so "2x" gives 2, but "x" or a
            // number out of int range throws, and the throw becomes the error.
            try {
                if (name == "async")
                    record.AudioSyncMethod = std::stoi(value);
                else if (name == "vsync")
                    record.VideoSyncMethod = std::stoi(value);
            } catch (...) {
                return Failed(std::move(result), "'" + value + "' is not a valid integer value");
            }
            // isync is on for any value but "0", so the switch form's "1" turns it on.
            if (name == "isync")
                record.InputSync = value != "0";
            else if (name == "alang")
                record.AudioLanguage = value;
            else if (name == "vlang")
                record.VideoLanguage = value;
            else if (name == "slang")
                record.SubtitleLanguage = value;
        }
        fields.clear();
        record.FileName = arg;
        record.ExtOptions = lines;
        // -join applies to this one output and is reset for the next.
        record.JoinInputs = joinNext;
        joinNext = false;
        lines.clear();
        // An output name seen before any -i is an error, not a record.
        if (!anyInput)
            return Failed(std::move(result), "output " + arg + " comes before any input");
        result.Files.emplace_back(std::move(record));
        anyOutput = true;
    }
    // Options left after the last output belong to no record; this flag only reports them.
    result.OptionsAfterLastOutput = !lines.empty();
    // No arguments, or options alone, give the usage error; inputs with no output still pass.
    if (!anyInput && !anyOutput)
        return Failed(std::move(result), TranscodeUsage(), true);
    return result;
}

} // namespace vantiq::program
