/*
 * Routes the engine's own messages and the FFmpeg libraries' log output through one logger to a
 * single OnLog handler. Levels are kept in the engine's eight-step scale and converted to and from
 * the library's scale, which moves in steps of 8; a global copy of the converted level is read by
 * the library callback. The callback formats each library call and prefixes it with the emitting
 * object's name. It then appends the text to a per-thread pending line under a lock, and raises
 * one event per finished line. Install needs avutil loaded, and Uninstall comes before avutil goes
 * away.
 */
#include "engine/av/engine_logger.h"

#include "engine/av/ffmpeg_api.h"
#include "engine/av/ffmpeg_exception.h"

#include <cassert>
#include <cstdio>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantiq::engine {

namespace {
// The library level in force, shared with the library callback.
std::atomic<int> g_libraryLevel{AV_LOG_INFO};
constexpr size_t kLibraryTextSize = 2048;
} // namespace

int LogLevelToLibrary(TLogLevel level) {
    // For example, llQuiet (0) gives -8, llError (3) gives 16 and llDebug (7) gives 48.
    return (static_cast<int>(level) - 1) * 8;
}

TLogLevel LogLevelFromLibrary(int libraryLevel) {
    if (libraryLevel < -8)
        return llQuiet;
    if (libraryLevel >= 48)
        return llDebug;
    // Division rounds toward negative infinity, so -1 gives q = -1 and then llQuiet, while 24
    // gives q = 3 and then llWarning.
    int q = libraryLevel >= 0 ? libraryLevel / 8 : -((-libraryLevel + 7) / 8);
    return static_cast<TLogLevel>(q + 1);
}

std::uint32_t CurrentThreadId() {
    return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

TEngineLogger& TEngineLogger::Instance() {
    static TEngineLogger logger;
    return logger;
}

TLogLevel TEngineLogger::LogLevel() const {
    return static_cast<TLogLevel>(m_level.load());
}

void TEngineLogger::SetLogLevel(TLogLevel level) {
    // The exchange makes setting the current level again a no-op. The library's level is pushed
    // only while installed and only when av_log_set_level is resolved.
    if (m_level.exchange(level) == level)
        return;
    g_libraryLevel = LogLevelToLibrary(level);
    if (m_installed && ff::av_log_set_level)
        ff::av_log_set_level(g_libraryLevel);
}

bool TEngineLogger::TriggerEventInMainThread() const {
    return m_triggerInMainThread;
}

void TEngineLogger::SetTriggerEventInMainThread(bool value) {
    m_triggerInMainThread = value;
}

void TEngineLogger::SetOnLog(TLogEvent handler) {
    m_onLog.Set(std::move(handler));
}

void TEngineLogger::Raise(const void* sender, std::uint32_t threadId, TLogLevel level,
                          std::string message) {
    m_onLog.Raise(m_triggerInMainThread,
                  [&](const TLogEvent& handler) { handler(sender, threadId, level, message); });
}

void TEngineLogger::Log(const void* sender, TLogLevel level, const std::string& message) {
    TLogLevel current = LogLevel();
    // A message passes when its level is at or below the current one. llVerbose also passes at
    // every level but quiet, so at llError a verbose message is raised but a warning is not.
    bool passes = current >= level || (level == llVerbose && current != llQuiet);
    if (!passes)
        return;
    Raise(sender, CurrentThreadId(), level, message);
}

void TEngineLogger::LogFmt(const void* sender, TLogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    Log(sender, level, text);
}

bool TEngineLogger::SetLogLevelName(const std::string& name) {
    static const char* const kNames[] = {"quiet",   "panic", "fatal",   "error",
                                         "warning", "info",  "verbose", "debug"};
    for (int i = 0; i <= llDebug; ++i) {
        if (strcasecmp(name.c_str(), kNames[i]) == 0) {
            SetLogLevel(static_cast<TLogLevel>(i));
            return true;
        }
    }
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(name.c_str(), &end, 10);
    // The input is rejected when it is empty, has trailing characters, overflows, or lies outside
    // ±1,000,000. For example, "32" becomes llInfo and "abc" returns false.
    if (name.empty() || *end != '\0' || errno != 0 || value < -1000000 || value > 1000000)
        return false;
    SetLogLevel(LogLevelFromLibrary(static_cast<int>(value)));
    return true;
}

void TEngineLogger::Install() {
    assert(ff::av_log_set_callback && "the logger needs avutil loaded");
    ff::av_log_set_callback(&TEngineLogger::LibraryCallback);
    // The current level is converted here as well, so a level set before avutil was loaded takes
    // effect.
    g_libraryLevel = LogLevelToLibrary(LogLevel());
    ff::av_log_set_level(g_libraryLevel);
    m_installed = true;
}

void TEngineLogger::Uninstall() {
    m_installed = false;
}

void TEngineLogger::ClearPending() {
    std::lock_guard guard(m_pendingLock);
    m_pending.clear();
}

void TEngineLogger::LibraryCallback(void* context, int level, const char* format, va_list args) {
    // Messages more detailed than the level in force are dropped before any formatting work.
    if (level > g_libraryLevel)
        return;
    auto& self = Instance();
    char prefix[256] = "";
    if (context) {
        // The library passes objects whose first member is an AVClass pointer, which supplies the
        // name shown in the prefix.
        const AVClass* avc = *static_cast<AVClass**>(context);
        if (avc) {
            const char* name = avc->item_name ? avc->item_name(context) : avc->class_name;
            std::snprintf(prefix, sizeof prefix, "[%s @ %p] ", name ? name : "?", context);
        }
    }
    // At most 2048 bytes of text per call; a longer text is cut but keeps its line feed, so
    // that it does not run into the thread's next line.
    char text[kLibraryTextSize];
    va_list copy;
    va_copy(copy, args);
    // A copy of args is used because vsnprintf consumes its list, and args may still be needed
    // below to format the whole text.
    int full = std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    // When the text is cut, the whole text is formatted again only to see whether it ended in a
    // line feed. If it did, the feed goes into the last byte before the terminator: a 3000-byte
    // text ending in '\n' sets text[2046].
    if (full >= static_cast<int>(sizeof text)) {
        std::string whole(static_cast<size_t>(full) + 1, '\0');
        std::vsnprintf(whole.data(), whole.size(), format, args);
        if (whole[static_cast<size_t>(full) - 1] == '\n')
            text[sizeof text - 2] = '\n';
    }

    std::uint32_t tid = CurrentThreadId();
    TLogLevel converted = LogLevelFromLibrary(level);
    std::vector<std::string> lines;
    {
        std::lock_guard guard(self.m_pendingLock);
        std::string& pending = self.m_pending[tid];
        // The prefix is added only when a thread starts a new line, not to every continuation
        // piece.
        if (pending.empty())
            pending = prefix;
        pending += text;
        // Each complete line is moved out without its feed, and any unfinished tail stays pending
        // for the thread's next call.
        for (auto lf = pending.find('\n'); lf != std::string::npos; lf = pending.find('\n')) {
            lines.push_back(pending.substr(0, lf));
            pending.erase(0, lf + 1);
        }
        // Removing finished entries keeps the map from holding one empty string per thread that
        // ever logged.
        if (pending.empty())
            self.m_pending.erase(tid);
    }
    // Events are raised after the lock is released, so a handler that calls back into the logger,
    // such as ClearPending, does not block on m_pendingLock.
    for (auto& line : lines)
        self.Raise(&self, tid, converted, std::move(line));
}

} // namespace vantiq::engine
