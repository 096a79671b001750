// Shared pieces of the option tests: a recording stand-in for the job, a log capture, and a
// fixture that binds the engine libraries once.
#pragma once

#include "engine/av/engine_logger.h"
#include "engine/av/library_loader.h"
#include "engine/options/option_state.h"
#include "engine/options/option_table.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace vantiq::test {

// Records what option application asks of the job, as text lines in call order:
// "name=value" for each applied option, "AddStream video", "Hook 1", "OpenOutput out.mp4 0".
class TRecordingJob : public engine::IOptionTarget {
public:
    std::vector<std::string> Calls;
    std::vector<AVRational> FrameRates;
    int OpenOutputResult = 0;

    void AddStream(AVMediaType kind) override {
        Calls.push_back(std::string("AddStream ") + (kind == AVMEDIA_TYPE_VIDEO   ? "video"
                                                     : kind == AVMEDIA_TYPE_AUDIO ? "audio"
                                                                                  : "subtitle"));
    }
    std::vector<AVRational> InputVideoFrameRates() const override { return FrameRates; }
    void SetHookEnabled(bool enabled) override {
        Calls.push_back(std::string("Hook ") + (enabled ? "1" : "0"));
    }
    int OpenOutput(const std::string& fileName, bool joinInputs) override {
        Calls.push_back("OpenOutput " + fileName + (joinInputs ? " 1" : " 0"));
        return OpenOutputResult;
    }
    void OptionApplied(const std::string& name, const std::string& value) override {
        Calls.push_back(name + "=" + value);
    }

    // The recorded calls whose text begins with one of the prefixes, in order.
    std::vector<std::string> Only(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> result;
        for (const std::string& call : Calls)
            for (const std::string& prefix : prefixes)
                if (call.rfind(prefix, 0) == 0) {
                    result.push_back(call);
                    break;
                }
        return result;
    }
};

struct TLogLine {
    engine::TLogLevel Level;
    std::string Text;
};

// Captures the engine log while alive.
class TLogCapture {
public:
    TLogCapture() {
        auto& logger = engine::TEngineLogger::Instance();
        logger.SetTriggerEventInMainThread(false);
        logger.SetLogLevel(engine::llDebug);
        logger.SetOnLog(
            [this](const void*, std::uint32_t, engine::TLogLevel level, const std::string& text) {
                std::lock_guard guard(m_lock);
                m_lines.push_back({level, text});
            });
    }
    ~TLogCapture() {
        auto& logger = engine::TEngineLogger::Instance();
        logger.SetOnLog(nullptr);
        logger.SetLogLevel(engine::llInfo);
    }
    std::vector<TLogLine> Lines() const {
        std::lock_guard guard(m_lock);
        return m_lines;
    }
    bool Has(engine::TLogLevel level, const std::string& text) const {
        for (const TLogLine& line : Lines())
            if (line.Level == level && line.Text == text)
                return true;
        return false;
    }
    void Clear() {
        std::lock_guard guard(m_lock);
        m_lines.clear();
    }

private:
    mutable std::mutex m_lock; // guards m_lines
    std::vector<TLogLine> m_lines;
};

// Binds the engine libraries once per test program; each test gets a fresh option state.
class OptionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto& loader = engine::TLibraryLoader::Instance();
        if (!loader.AllLoaded(engine::kEngineLibraries)) {
            ASSERT_TRUE(loader.LoadSet(engine::kEngineLibraries)) << loader.LastError();
        }
    }
    void SetUp() override { state.Reset(); }

    void Set(const std::string& name, const std::string& value) {
        engine::SetOption(state, job, name, value);
    }

    engine::TOptionState state;
    TRecordingJob job;
    TLogCapture log;
};

// The text of the exception the call raises ("" when none, "<other>" for a foreign type).
template <typename F> std::string ErrorOf(F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "<other>";
    }
    return "";
}

} // namespace vantiq::test
