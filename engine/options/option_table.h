// The option table: every option that reaches a transcoder, from a record field or a free
// option line, is applied by name through SetOption. The table knows 114 names; any other
// name is tried as a library option (generic_options.h) and is never an error.
//
// Errors: a rejected value raises FFmpegException with its fixed text, a number that does not
// parse raises EConvertError. Callers catch std::exception.
//
// The engine libraries must be loaded (TLibraryLoader, kEngineLibraries): names, sizes, rates,
// times and library options are checked by the libraries themselves. A TOptionState holding
// library contexts (after a library option was set) must be reset or destroyed before the
// libraries are unloaded.
#pragma once

#include "engine/av/ffmpeg_headers.h"
#include "engine/options/option_state.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantiq::engine {

// What applying options needs from the job it configures. The transcoder implements it; tests
// use a recording stand-in.
class IOptionTarget {
public:
    virtual ~IOptionTarget() = default;

    // "newvideo", "newaudio", "newsubtitle": adds one more stream of the kind (video, audio or
    // subtitle) to the output created last. Raises FFmpegException on failure.
    virtual void AddStream(AVMediaType kind) = 0;

    // The codec frame rates of the video streams of the inputs opened so far, in input and
    // stream order (a target's automatic norm looks at them).
    virtual std::vector<AVRational> InputVideoFrameRates() const = 0;

    // Attaches (true) or detaches the per-frame hook for the output about to be created.
    virtual void SetHookEnabled(bool enabled) = 0;

    // Creates the output from the current option state; the output index, or -1 with the
    // reason in the job's LastError.
    virtual int OpenOutput(const std::string& fileName, bool joinInputs) = 0;

    // Told of every option the record appliers (option_apply.h) apply, before it is applied,
    // in order: record fields and free lines by option name ("target" with "norm-type" for a
    // record's target). Only for tracing; the default does nothing.
    virtual void OptionApplied(const std::string& name, const std::string& value) {
        (void)name;
        (void)value;
    }
};

// The platform's string-to-number conversion error: "'%s' is not a valid integer value" or
// "'%s' is not a valid floating point value".
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// Decimal conversions of option values (surrounding blanks allowed); EConvertError otherwise,
// also when the number does not fit.
std::int32_t StrToInt(const std::string& text);
std::int64_t StrToInt64(const std::string& text);
double StrToFloat(const std::string& text);

// Applies one option by the table (name compared exactly, first match wins); an unknown name
// goes to SetGenericOption and its result is ignored.
void SetOption(TOptionState& state, IOptionTarget& job, const std::string& name,
               const std::string& value);

// Whether the option takes a value on a command line: false for the table's switches ("vn",
// "y", "newaudio", ...), which stand alone and mean "1"; true for the others and for any name
// the table does not know (a library option).
bool OptionTakesValue(const std::string& name);

// "vcodec", "acodec", "scodec": an encoder name, or "copy" for stream copy (either one
// replaces the other). For the presets and targets, which set codecs as the table does.
void SetCodecOption(TOptionState& state, AVMediaType kind, const std::string& value);

// The names of the table in matching order (114 entries), for tests and listings.
const std::vector<std::string>& OptionTableNames();

} // namespace vantiq::engine
