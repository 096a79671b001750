// vantiq --transcode [input options] -i INPUT ... [output options] OUTPUT ...
//
// One conversion job for developers, tests and benchmarks; the command line is read by
// ParseTranscodeArgs (transcode_args.h). Progress goes to the terminal; a failed job prints its
// failure text and exits with 1 (2 for a bad command line).
#include "convert/convert_engine.h"
#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/library_loader.h"
#include "engine/av/main_thread.h"
#include "platform/text.h"
#include "program/commands.h"
#include "program/transcode_args.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vantiq::program {

namespace {

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
    g_interrupted = true;
}

// The terminal shows the engine's log at the level the command line asks for.
void LogToTerminal(const std::vector<std::pair<std::string, std::string>>& logOptions) {
    using namespace engine;
    auto& logger = TEngineLogger::Instance();
    logger.SetTriggerEventInMainThread(false);
    logger.SetLogLevel(llWarning);
    logger.SetOnLog(
        [&logger](const void*, std::uint32_t, TLogLevel level, const std::string& text) {
            if (level <= logger.LogLevel())
                std::fprintf(stderr, "%s\n", text.c_str());
        });
    for (const auto& [name, value] : logOptions) {
        if (name == "loglevel") {
            logger.SetLogLevelName(value);
        } else {
            try {
                int v = std::stoi(value);
                logger.SetLogLevel(v < 0 ? llError : v >= 2 ? llVerbose : llInfo);
            } catch (...) {
            }
        }
    }
}

// Opens the inputs and outputs in their order into one task; false after printing why not.
bool AddFiles(engine::TConvertEngine& engine, const TTranscodeArgs& args) {
    using namespace engine;
    int task = -1;
    for (const auto& file : args.Files) {
        if (const auto* input = std::get_if<TInputOptions>(&file)) {
            TInputOptions record = *input;
            if (task < 0) {
                task = engine.AddTask(record.FileName, &record);
                if (task < 0) {
                    std::fprintf(stderr, "vantiq: %s\n", engine.LastError().c_str());
                    return false;
                }
            } else if (!engine.Job(task)->AddInput(record.FileName, &record)) {
                std::fprintf(stderr, "vantiq: %s\n", engine.Job(task)->LastError().c_str());
                return false;
            }
        } else {
            TOutputOptions record = std::get<TOutputOptions>(file);
            if (!engine.SetOutputFile(task, record.FileName, &record)) {
                std::fprintf(stderr, "vantiq: %s\n", engine.LastError().c_str());
                return false;
            }
        }
    }
    return true;
}

// One progress line, rewritten in place; the last one ends with a line feed.
void PrintProgress(engine::TCustomConvertEngine& sender, const engine::PProgressInfo& p) {
    using engine::Format;
    if (g_interrupted)
        sender.StopAll(false);
    std::string line;
    if (p.FrameNumber >= 0)
        line += Format("frame=%6d fps=%4d q=%4.1f ", p.FrameNumber, p.FPS, p.Quantizer);
    line += Format("size=%8lldkB time=%s", static_cast<long long>(p.TotalSize / 1024),
                   platform::ClockText(p.CurrentTime).c_str());
    if (p.TotalDuration > 0)
        line += Format(
            " of %s (%3d%%)", platform::ClockText(p.TotalDuration).c_str(),
            static_cast<int>(std::min<std::int64_t>(100, p.CurrentTime * 100 / p.TotalDuration)));
    line += Format(" bitrate=%7.1fkbits/s", p.BitRate);
    std::fprintf(stderr, "\r%s%s", line.c_str(), p.InputIndex < 0 ? "\n" : "");
}

} // namespace

int RunTranscode(int argc, char** argv) {
    using namespace engine;
    const TTranscodeArgs args = ParseTranscodeArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (args.ShowUsage) {
        std::fprintf(stderr, "%s\n", args.Error.c_str());
        return 2;
    }
    if (!args.Error.empty()) {
        std::fprintf(stderr, "vantiq: %s\n", args.Error.c_str());
        return 2;
    }

    auto& loader = TLibraryLoader::Instance();
    loader.SetLibraryFolder(TLibraryLoader::DefaultLibraryFolder());
    if (!loader.LoadSet(kEngineLibraries)) {
        std::fprintf(stderr, "vantiq: %s\n", loader.LastError().c_str());
        return 1;
    }
    LogToTerminal(args.LogOptions);

    // The job runs through the engine component, as every conversion of the program does:
    // its first input makes the task, further inputs join that task's job.
    HeadlessDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    struct DispatcherReset {
        ~DispatcherReset() { SetMainThreadDispatcher(nullptr); }
    } dispatcherReset;
    TConvertEngine engine;
    if (!AddFiles(engine, args))
        return 1;
    if (args.OptionsAfterLastOutput)
        std::fprintf(stderr, "vantiq: options after the last output are ignored\n");

    std::signal(SIGINT, OnInterrupt);
    engine.SetOnProgress(PrintProgress);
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
