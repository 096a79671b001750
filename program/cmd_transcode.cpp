// vantiq --transcode [input options] -i INPUT ... [output options] OUTPUT ...
//
// One conversion job for developers, tests and benchmarks. Every option is a name of the
// option table with one leading dash; the options before an "-i" become the free option
// lines of that input's record, those before an output name the lines of that output's
// record. Progress goes to the terminal; a failed job prints its failure text and exits with
// 1 (2 for a bad command line).
#include "convert/convert_engine.h"
#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/library_loader.h"
#include "engine/av/main_thread.h"
#include "program/commands.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantiq::program {

namespace {

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
    g_interrupted = true;
}

// Options of the table that take no value on the command line.
bool IsSwitch(const std::string& name) {
    static const std::set<std::string> kSwitches = {
        "L",        "h",        "version",     "formats", "codecs", "bsfs",   "protocols",
        "filters",  "y",        "benchmark",   "dump",    "hex",    "re",     "loop_input",
        "shortest", "intra",    "vn",          "an",      "sn",     "sameq",  "deinterlace",
        "psnr",     "qphist",   "force_fps",   "isync",   "copyts", "xerror", "vstats",
        "newvideo", "newaudio", "newsubtitle", "join"};
    return kSwitches.count(name) > 0;
}

void Usage() {
    std::fprintf(stderr, "usage: vantiq --transcode [input options] -i INPUT ... "
                         "[output options] OUTPUT ...\n");
}

std::string FormatTime(std::int64_t microseconds) {
    if (microseconds < 0)
        return "--:--:--.--";
    std::int64_t cs = microseconds / 10000;
    return engine::Format("%02d:%02d:%02d.%02d", static_cast<int>(cs / 360000),
                          static_cast<int>(cs / 6000 % 60), static_cast<int>(cs / 100 % 60),
                          static_cast<int>(cs % 100));
}

} // namespace

int RunTranscode(int argc, char** argv) {
    using namespace engine;
    auto& loader = TLibraryLoader::Instance();
    loader.SetLibraryFolder(TLibraryLoader::DefaultLibraryFolder());
    if (!loader.LoadSet(kEngineLibraries)) {
        std::fprintf(stderr, "vantiq: %s\n", loader.LastError().c_str());
        return 1;
    }
    auto& logger = TEngineLogger::Instance();
    logger.SetTriggerEventInMainThread(false);
    logger.SetLogLevel(llWarning);
    logger.SetOnLog(
        [&logger](const void*, std::uint32_t, TLogLevel level, const std::string& text) {
            if (level <= logger.LogLevel())
                std::fprintf(stderr, "%s\n", text.c_str());
        });

    // The job runs through the engine component, as every conversion of the program does:
    // its first input makes the task, further inputs join that task's job.
    HeadlessDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    struct DispatcherReset {
        ~DispatcherReset() { SetMainThreadDispatcher(nullptr); }
    } dispatcherReset;
    TConvertEngine engine;
    int task = -1;
    std::string lines;
    int inputs = 0, outputs = 0;
    bool joinNext = false;
    std::vector<std::pair<std::string, std::string>> fields; // record fields of the next output
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() > 1 && arg[0] == '-') {
            std::string name = arg.substr(1);
            if (name == "i") {
                if (i + 1 >= argc) {
                    Usage();
                    return 2;
                }
                TInputOptions record;
                record.FileName = argv[++i];
                record.ExtOptions = lines;
                lines.clear();
                if (task < 0) {
                    task = engine.AddTask(record.FileName, &record);
                    if (task < 0) {
                        std::fprintf(stderr, "vantiq: %s\n", engine.LastError().c_str());
                        return 1;
                    }
                } else if (!engine.Job(task)->AddInput(record.FileName, &record)) {
                    std::fprintf(stderr, "vantiq: %s\n", engine.Job(task)->LastError().c_str());
                    return 1;
                }
                ++inputs;
                continue;
            }
            std::string value = "1";
            if (!IsSwitch(name)) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "vantiq: option -%s needs a value\n", name.c_str());
                    return 2;
                }
                value = argv[++i];
            }
            // Record fields without an option name: "-join" joins the inputs into the next
            // output.
            if (name == "join") {
                joinNext = true;
                continue;
            }
            // The log level also reaches the terminal output here.
            if (name == "loglevel")
                logger.SetLogLevelName(value);
            if (name == "v") {
                try {
                    int v = std::stoi(value);
                    logger.SetLogLevel(v < 0 ? llError : v >= 2 ? llVerbose : llInfo);
                } catch (...) {
                }
            }
            lines += name + "=" + value + "\n";
            // An output record always assigns these fields, over its own free lines: the
            // options given here become the fields.
            if (name == "async" || name == "vsync" || name == "isync" || name == "alang" ||
                name == "vlang" || name == "slang")
                fields.emplace_back(name, value);
            continue;
        }
        TOutputOptions record;
        for (const auto& [name, value] : fields) {
            try {
                if (name == "async")
                    record.AudioSyncMethod = std::stoi(value);
                else if (name == "vsync")
                    record.VideoSyncMethod = std::stoi(value);
            } catch (...) {
                std::fprintf(stderr, "vantiq: '%s' is not a valid integer value\n", value.c_str());
                return 2;
            }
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
        record.JoinInputs = joinNext;
        joinNext = false;
        lines.clear();
        if (task < 0) {
            std::fprintf(stderr, "vantiq: output %s comes before any input\n", arg.c_str());
            return 2;
        }
        if (!engine.SetOutputFile(task, record.FileName, &record)) {
            std::fprintf(stderr, "vantiq: %s\n", engine.LastError().c_str());
            return 1;
        }
        ++outputs;
    }
    if (!lines.empty())
        std::fprintf(stderr, "vantiq: options after the last output are ignored\n");
    if (inputs == 0 && outputs == 0) {
        Usage();
        return 2;
    }

    std::signal(SIGINT, OnInterrupt);
    engine.SetOnProgress([](TCustomConvertEngine& sender, const PProgressInfo& p) {
        if (g_interrupted)
            sender.StopAll(false);
        std::string line;
        if (p.FrameNumber >= 0)
            line += Format("frame=%6d fps=%4d q=%4.1f ", p.FrameNumber, p.FPS, p.Quantizer);
        line += Format("size=%8lldkB time=%s", static_cast<long long>(p.TotalSize / 1024),
                       FormatTime(p.CurrentTime).c_str());
        if (p.TotalDuration > 0)
            line += Format(" of %s (%3d%%)", FormatTime(p.TotalDuration).c_str(),
                           static_cast<int>(
                               std::min<std::int64_t>(100, p.CurrentTime * 100 / p.TotalDuration)));
        line += Format(" bitrate=%7.1fkbits/s", p.BitRate);
        std::fprintf(stderr, "\r%s%s", line.c_str(), p.InputIndex < 0 ? "\n" : "");
    });
    // Terminations arrive on termination threads: the job's own first, then the batch's end.
    std::mutex resultLock;
    TTerminateInfo result; // guarded by resultLock
    bool allDone = false;  // guarded by resultLock
    engine.SetOnTerminate([&](TCustomConvertEngine&, const TTerminateInfo& info) {
        std::lock_guard guard(resultLock);
        if (info.TaskIndex < 0)
            allDone = true;
        else
            result = info;
    });
    engine.StartTask(1);
    dispatcher.WaitFor(
        [&] {
            std::lock_guard guard(resultLock);
            return allDone;
        },
        std::chrono::hours(24 * 365));
    std::signal(SIGINT, SIG_DFL);
    std::lock_guard guard(resultLock);
    if (result.Exception) {
        std::fprintf(stderr, "vantiq: %s\n", result.ExceptionMsg.c_str());
        return 1;
    }
    if (!result.Finished) {
        std::fprintf(stderr, "vantiq: stopped\n");
        return 1;
    }
    return 0;
}

} // namespace vantiq::program
