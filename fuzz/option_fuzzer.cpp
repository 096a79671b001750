// Free option lines and option values: the input is parsed as the "ExtOptions" text of an
// option record, and every line is applied by the option table to a fresh option state and a
// stand-in job. Conversion errors and the engine's own errors are the expected answers to bad
// values; anything else (another exception, a crash) is a fault.
#include "engine/av/ffmpeg_exception.h"
#include "engine/options/option_lines.h"
#include "engine/options/option_state.h"
#include "engine/options/option_table.h"
#include "fuzz/fuzz_support.h"

#include <cstdint>
#include <string>

namespace {

using namespace vantiq;

class TNullJob : public engine::IOptionTarget {
public:
    void AddStream(AVMediaType) override {}
    std::vector<AVRational> InputVideoFrameRates() const override { return {{25, 1}}; }
    void SetHookEnabled(bool) override {}
    int OpenOutput(const std::string&, bool) override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::LoadEngineLibrariesOrDie();
    ff::av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<engine::TOptionLine> lines = engine::ParseOptionLines(text);
    engine::TOptionState state;
    TNullJob job;
    for (const engine::TOptionLine& line : lines) {
        try {
            engine::SetOption(state, job, line.Name, line.Value);
        } catch (const engine::EConvertError&) {
        } catch (const engine::FFmpegException&) {
        }
    }
    return 0;
}
