// The engine's single log sink, for its own messages and the FFmpeg libraries' log output.
//
// Library text arrives in pieces; the logger keeps a pending line per thread and raises one
// OnLog event per complete line, so that partial lines of different threads never mix.
#pragma once

#include "engine/av/main_thread.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vantiq::engine {

enum TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// (level - 1) x 8: -8, 0, 8, ... 48.
int LogLevelToLibrary(TLogLevel level);
// Below -8 quiet, 48 and above debug, else level / 8 rounded down, plus 1.
TLogLevel LogLevelFromLibrary(int libraryLevel);

using TLogEvent = std::function<void(const void* sender, std::uint32_t threadId, TLogLevel level,
                                     const std::string& message)>;

class TEngineLogger {
public:
    // The one instance, created on first use.
    static TEngineLogger& Instance();

    TEngineLogger(const TEngineLogger&) = delete;
    TEngineLogger& operator=(const TEngineLogger&) = delete;

    TLogLevel LogLevel() const;
    void SetLogLevel(TLogLevel level);
    bool TriggerEventInMainThread() const;
    void SetTriggerEventInMainThread(bool value);
    void SetOnLog(TLogEvent handler);

    void Log(const void* sender, TLogLevel level, const std::string& message);
    void LogFmt(const void* sender, TLogLevel level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // "quiet" ... "debug" (any case) or a number in library units; false when neither.
    bool SetLogLevelName(const std::string& name);

    // Points the library's log callback at the logger and applies the level (avutil loaded).
    void Install();
    // Forgets the library (called before avutil is unloaded).
    void Uninstall();

    // The library callback; public so that tests can feed it text.
    static void LibraryCallback(void* context, int level, const char* format, va_list args);
    // Drops every pending partial line.
    void ClearPending();

private:
    TEngineLogger() = default;
    void Raise(const void* sender, std::uint32_t threadId, TLogLevel level, std::string message);

    std::atomic<int> m_level{llInfo};
    std::atomic<bool> m_triggerInMainThread{true};
    std::atomic<bool> m_installed{false};

    // The lines of different threads are delivered side by side.
    THandlerSlot<TLogEvent> m_onLog{TCallOrder::Overlapping};

    std::mutex m_pendingLock;                       // guards m_pending
    std::map<std::uint32_t, std::string> m_pending; // per thread id: text without its line feed
};

// The calling thread's id as the system numbers it.
std::uint32_t CurrentThreadId();

} // namespace vantiq::engine
