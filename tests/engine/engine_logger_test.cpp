/*
 * Tests TEngineLogger, the process-wide logger instance: mapping its levels to and from the
 * library's AV_LOG values, level filtering, logging with no handler, joining the library's text
 * into whole lines per thread, cutting long text, parsing level names and delivering events
 * through the main-thread dispatcher. SetUp turns main-thread delivery off, sets level info,
 * clears pending partial text and records each event under a mutex. TearDown detaches the handler
 * and restores info, because the instance outlives every test.
 */
#include "engine/av/engine_logger.h"
#include "engine/av/main_thread.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

using namespace vantiq::engine;

namespace {

// One recorded event, with the handler's four arguments.
struct Line {
    const void* sender;
    std::uint32_t thread;
    TLogLevel level;
    std::string text;
};

class LoggerTest : public ::testing::Test {
protected:
    // A single shared instance: anything a test changes persists into the next test unless SetUp
    // or TearDown resets it.
    TEngineLogger& logger = TEngineLogger::Instance();
    std::mutex linesLock;
    std::vector<Line> lines; // guarded by linesLock

    void SetUp() override {
        logger.SetTriggerEventInMainThread(false);
        logger.SetLogLevel(llInfo);
        // Drops any partial line left by an earlier test, so it cannot prefix this test's first
        // line.
        logger.ClearPending();
        logger.SetOnLog([this](const void* s, std::uint32_t t, TLogLevel l, const std::string& m) {
            std::lock_guard g(linesLock);
            lines.push_back({s, t, l, m});
        });
    }
    void TearDown() override {
        logger.SetOnLog(nullptr);
        logger.SetLogLevel(llInfo);
    }
};

// Packs variadic arguments into a va_list, as the library's log callback receives them, and then
// calls the logger's callback.
void Library(void* ctx, int level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    TEngineLogger::LibraryCallback(ctx, level, fmt, args);
    va_end(args);
}

// Its first member is an AVClass pointer, the layout the library expects of a logging context, so
// item_name supplies the mp4 in the line prefix.
struct FakeContext {
    const AVClass* cls;
};
const char* FakeName(void*) {
    return "mp4";
}
AVClass MakeFakeClass() {
    AVClass c{};
    c.class_name = "FakeClass";
    c.item_name = FakeName;
    return c;
}
const AVClass kFakeClass = MakeFakeClass();

TEST(LogLevels, ConvertBothWays) {
    const struct {
        TLogLevel level;
        int library;
    } rows[] = {{llQuiet, -8},   {llPanic, 0}, {llFatal, 8},    {llError, 16},
                {llWarning, 24}, {llInfo, 32}, {llVerbose, 40}, {llDebug, 48}};
    for (const auto& r : rows) {
        EXPECT_EQ(LogLevelToLibrary(r.level), r.library);
        EXPECT_EQ(LogLevelFromLibrary(r.library), r.level);
    }
    const struct {
        int library;
        TLogLevel level;
    } between[] = {{-9, llQuiet},   {-100, llQuiet}, {-1, llQuiet}, {7, llPanic},
                   {31, llWarning}, {47, llVerbose}, {56, llDebug}, {1000, llDebug}};
    for (const auto& b : between)
        EXPECT_EQ(LogLevelFromLibrary(b.library), b.level) << b.library;
}

TEST_F(LoggerTest, LevelFilterWithVerbosePassingAboveQuiet) {
    logger.SetLogLevel(llWarning);
    logger.Log(this, llError, "error");
    logger.Log(this, llInfo, "info");       // above the level: dropped
    logger.Log(this, llVerbose, "verbose"); // verbose passes at any level but quiet
    logger.SetLogLevel(llQuiet);
    logger.Log(this, llPanic, "panic");
    logger.Log(this, llVerbose, "verbose2");
    logger.LogFmt(this, llQuiet, "quiet %d", 1);
    // Of the six calls, only the error, the first verbose and the quiet message pass.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "error");
    EXPECT_EQ(lines[1].text, "verbose");
    EXPECT_EQ(lines[2].text, "quiet 1");
    EXPECT_EQ(lines[2].level, llQuiet);
    EXPECT_EQ(lines[0].sender, this);
    EXPECT_EQ(lines[0].thread, CurrentThreadId());
}

TEST_F(LoggerTest, NoHandlerNoEvent) {
    logger.SetOnLog(nullptr);
    logger.Log(this, llError, "nobody listens"); // must not crash
    EXPECT_TRUE(lines.empty());
}

// Text without a line feed is held per thread. The other thread's complete line is emitted first.
// The first thread's two parts are joined when the line feed arrives, prefixed with the context's
// name and address. The text after the feed waits for a later call from the same thread to end it.
TEST_F(LoggerTest, PartialLinesOfOneThreadJoinAndOtherThreadsDoNotMixIn) {
    FakeContext ctx{&kFakeClass};
    Library(&ctx, AV_LOG_WARNING, "first part %d", 1);
    std::thread other([] { Library(nullptr, AV_LOG_ERROR, "other thread\n"); });
    other.join();
    EXPECT_EQ(lines.size(), 1u);
    FakeContext ctx2{&kFakeClass};
    Library(&ctx2, AV_LOG_WARNING, ", second part\nthird");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "other thread");
    EXPECT_EQ(lines[0].level, llError);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "[mp4 @ %p] ", static_cast<void*>(&ctx));
    EXPECT_EQ(lines[1].text, std::string(prefix) + "first part 1, second part");
    EXPECT_EQ(lines[1].level, llWarning);
    // Lines assembled from library text carry the logger itself as the sender.
    EXPECT_EQ(lines[1].sender, &logger);
    EXPECT_NE(lines[0].thread, lines[1].thread);
    // A call with a null context ends the pending third.
    Library(nullptr, AV_LOG_WARNING, " end\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].text, "third end");
}

TEST_F(LoggerTest, LibraryTextAboveTheLevelIsIgnoredAndLongTextIsCut) {
    logger.SetLogLevel(llWarning);
    Library(nullptr, AV_LOG_INFO, "dropped\n");
    // 5000 characters overflow the buffer, so the line is cut.
    std::string big(5000, 'x');
    Library(nullptr, AV_LOG_ERROR, "%s\n", big.c_str());
    ASSERT_EQ(lines.size(), 1u);
    // The 2048-byte buffer holds 2046 characters, the kept line feed and the terminating zero.
    EXPECT_EQ(lines[0].text.size(), 2046u);
    EXPECT_EQ(lines[0].text.find_first_not_of('x'), std::string::npos);
    logger.ClearPending();
}

TEST_F(LoggerTest, LevelNames) {
    EXPECT_TRUE(logger.SetLogLevelName("DEBUG"));
    EXPECT_EQ(logger.LogLevel(), llDebug);
    EXPECT_TRUE(logger.SetLogLevelName("warning"));
    EXPECT_EQ(logger.LogLevel(), llWarning);
    // A number is accepted as a library level value.
    EXPECT_TRUE(logger.SetLogLevelName("16"));
    EXPECT_EQ(logger.LogLevel(), llError);
    EXPECT_TRUE(logger.SetLogLevelName("-8"));
    EXPECT_EQ(logger.LogLevel(), llQuiet);
    EXPECT_FALSE(logger.SetLogLevelName("loud"));
    // Names that fail to parse leave the level unchanged.
    EXPECT_FALSE(logger.SetLogLevelName(""));
    EXPECT_EQ(logger.LogLevel(), llQuiet);
}

// With main-thread delivery on, a worker's Log call blocks until the dispatcher, served on this
// thread, has run the handler.
TEST_F(LoggerTest, EventsGoThroughTheMainThreadWhenAsked) {
    HeadlessDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    logger.SetTriggerEventInMainThread(true);
    std::thread::id handlerThread;
    logger.SetOnLog([&](const void*, std::uint32_t, TLogLevel, const std::string& m) {
        handlerThread = std::this_thread::get_id();
        std::lock_guard g(linesLock);
        lines.push_back({nullptr, 0, llInfo, m});
    });
    std::atomic<bool> done{false};
    std::uint32_t workerId = 0;
    std::thread worker([&] {
        workerId = CurrentThreadId();
        logger.Log(nullptr, llError, "from worker"); // waits for the main thread
        done = true;
    });
    EXPECT_TRUE(dispatcher.WaitFor([&] { return done.load(); }, std::chrono::seconds(10)));
    worker.join();
    SetMainThreadDispatcher(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "from worker");
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

} // namespace
