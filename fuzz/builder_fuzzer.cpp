// The option builder with arbitrary settings: the input is split into a catalogue section, a
// user section and a few probe and record values; the builder's records are then applied by
// the engine's option appliers to a stand-in job, as a conversion would apply them.
//
// Input layout: "key=value" lines; a line "--" switches from the catalogue section to the
// user section, a second "--" to "name=value" lines for the probe and the record (width,
// height, duration, bitrate, videos, audios, zoom, crop, answer).
#include "app/option_builder.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/options/option_apply.h"
#include "engine/options/option_table.h"
#include "fuzz/fuzz_support.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace {

using namespace vantiq;

// Option target that accepts every call: it ignores streams and the hook switch, OpenOutput
// returns 0, and the input always reports one frame rate of 30000/1001 (about 29.97 fps), so
// rate-dependent options see a fixed value.
class TNullJob : public engine::IOptionTarget {
public:
    void AddStream(AVMediaType) override {}
    std::vector<AVRational> InputVideoFrameRates() const override { return {{30000, 1001}}; }
    void SetHookEnabled(bool) override {}
    int OpenOutput(const std::string&, bool) override { return 0; }
};

// Every message box returns Answer, which the "answer" line sets (nonzero means Yes). The file and
// folder pickers always return false, so the builder never receives a chosen path.
class TAnsweringDialogs : public app::IDialogs {
public:
    app::TMsgResult Answer = app::TMsgResult::Yes;
    app::TMsgResult MessageBox(const std::string&, const std::string&, app::TMsgButtons,
                               app::TMsgIcon) override {
        return Answer;
    }
    bool OpenFiles(const app::TOpenFilesRequest&, std::vector<std::string>&) override {
        return false;
    }
    bool ChooseFolder(const std::string&, const std::string&, std::string&) override {
        return false;
    }
};

// Reads an optional minus sign and the leading decimal digits, stopping at the first non-digit. An
// empty or non-numeric text gives 0. Digits stop being added once the value reaches 2^40, so
// "99999999999999999999" gives 9999999999999 (13 digits) and the value cannot overflow.
long long Number(const std::string& text) {
    long long value = 0;
    bool negative = false;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < (1LL << 40); ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The engine libraries are bound once per process, before any input, and library logging is
    // silenced for every run.
    fuzz::LoadEngineLibrariesOrDie();
    ff::av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    app::TIniSection catalogue, user;
    // The defaults are reset for each input: 640x360, 10 s, one video and one audio stream; lines
    // after the second "--" override them.
    app::TProbeResult probe;
    probe.FileName = "/in/source.mp4";
    probe.FormatName = "mov,mp4,m4a,3gp,3g2,mj2";
    probe.Width = 640;
    probe.Height = 360;
    probe.DurationUs = 10'000'000;
    probe.VideoStreamCount = 1;
    probe.AudioStreamCount = 1;
    app::TlvFilesRecord record;
    record.SourceFile = probe.FileName;
    record.DestFile = "/out/source.mp4";
    TAnsweringDialogs dialogs;

    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    // part counts "--" lines: 0 is the catalogue, 1 the user section, and 2 or more the probe and
    // record values, so any further "--" stays in the third section.
    int part = 0;
    while (std::getline(stream, line)) {
        if (line == "--") {
            ++part;
            continue;
        }
        const std::size_t eq = line.find('=');
        // A line without '=' becomes a key with an empty value, since substr(0, npos) is the whole
        // line.
        const std::string key = line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        if (part == 0)
            catalogue.Set(key, value);
        else if (part == 1)
            user.Set(key, value);
        else {
            const long long n = Number(value);
            if (key == "width")
                probe.Width = static_cast<int>(n);
            else if (key == "height")
                probe.Height = static_cast<int>(n);
            else if (key == "duration")
                probe.DurationUs = n;
            else if (key == "bitrate")
                probe.VideoBitRate = static_cast<std::int32_t>(n);
            else if (key == "videos")
                probe.VideoStreamCount = static_cast<int>(n & 3);
            else if (key == "audios")
                probe.AudioStreamCount = static_cast<int>(n & 3);
            else if (key == "zoom")
                record.ZoomMode = value;
            else if (key == "crop")
                record.CropTop = record.CropBottom = record.CropLeft = record.CropRight =
                    static_cast<std::int32_t>(n & ~1LL);
            else if (key == "answer")
                dialogs.Answer = n ? app::TMsgResult::Yes : app::TMsgResult::No;
        }
    }

    engine::TInputOptions input;
    engine::TOutputOptions output;
    input.FileName = record.SourceFile;
    output.FileName = record.DestFile;
    // The output crops are seeded from the record before building: top and bottom from CropTop,
    // left and right from CropLeft.
    output.CropTop = output.CropBottom = record.CropTop;
    output.CropLeft = output.CropRight = record.CropLeft;
    try {
        // The builder's rejection of a setting ends the input without applying anything.
        app::BuildJobOptions(catalogue, user, probe, record, dialogs, input, output);
    } catch (const app::TSettingsValueError&) {
        return 0;
    }
    engine::TOptionState state;
    TNullJob job;
    try {
        // Input options are applied before output options on one shared state. Conversion and
        // engine errors are swallowed as expected answers; any other exception escapes to the
        // fuzzer.
        engine::ApplyInputOptions(state, job, input);
        engine::ApplyOutputOptions(state, job, output);
    } catch (const engine::EConvertError&) {
    } catch (const engine::FFmpegException&) {
    }
    return 0;
}
