// Sound and picture stay together in every video format of the catalogue: flash and beep
// sources of several frame rates, sample rates and containers (one whose audio starts 0.3 s
// after its video, one with a variable frame rate) are converted with each format's defaults
// through the option builder and the engine; the outputs are decoded as a player decodes them,
// and every beep must keep its offset from its flash, as the source has it, within half a frame
// of the output.
#include "app/engine_file_opener.h"
#include "app/format_catalogue.h"
#include "app/format_list.h"
#include "app/option_builder.h"
#include "app/output_path.h"
#include "convert/convert_engine.h"
#include "engine/av/ffmpeg_headers.h"
#include "tests/app/app_test_support.h"
#include "tests/app/conversion_test_support.h"
#include "tests/engine/transcoder_checker.h"
#include "tests/support/test_support.h"

#include <cmath>
#include <map>

namespace vantiq::test {
namespace {

using namespace vantiq::app;

const char* const kSources[] = {
    "fb_23976_48k.mp4",  // H.264 + AAC, 23.976 fps, 48 kHz
    "fb_25_44k.mkv",     // H.264 + Vorbis, 25 fps, 44.1 kHz
    "fb_2997_22k.ts",    // MPEG-2 + MP2, 29.97 fps, 22.05 kHz, the stream's clock at 1.4 s
    "fb_15_22k.avi",     // MPEG-4 + MP3, 15 fps, 22.05 kHz
    "fb_late_audio.mp4", // audio 0.3 s after the video
    "fb_vfr.mkv",        // frames at irregular intervals
};

struct TOnsets {
    std::vector<double> Flashes, Beeps;
};

const TOnsets& SourceOnsets(const std::string& path) {
    static std::map<std::string, TOnsets> known;
    auto it = known.find(path);
    if (it == known.end())
        it = known.emplace(path, TOnsets{FlashOnsets(path), BeepOnsets(path)}).first;
    return it->second;
}

std::vector<int> VideoFormats() {
    std::vector<int> codes;
    TFormatCatalogue catalogue(SourceCatalogue());
    for (int code : FormatCodes())
        if (catalogue.HasSection(code) &&
            !catalogue.Section(code).Read("VideoEncoder", "null").empty() &&
            catalogue.Section(code).Read("VideoEncoder", "null") != "null")
            codes.push_back(code);
    return codes;
}

class CatalogueSyncTest : public AppTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        InstallCatalogue();
        WriteSettings("[settings]\nOutPutDir=" + m_dir + "/out\n");
        std::string error;
        ASSERT_TRUE(m_opener.LoadLibraries(error)) << error;
    }

    // Converts a fixture with a format's defaults as Start does, from trimStart on
    // (microseconds); the output's path, or empty after a failure.
    std::string Convert(int code, const std::string& name, std::int64_t trimStart = 0) {
        TSettings settings(m_settingsPath);
        TFormatCatalogue catalogue(m_cataloguePath);
        settings.SetFormatCode(code);
        TFormatSections sections = LoadFormatSections(settings, catalogue, code);
        const std::string source = Fixture(name);
        std::string error;
        TProbeResult probe;
        if (!m_opener.OpenFile(source, probe, error)) {
            ADD_FAILURE() << error;
            return {};
        }
        m_opener.ClearTasks();
        TlvFilesRecord record;
        record.SourceFile = source;
        record.ZoomMode = settings.ZoomMode(code);
        record.TrimStart = trimStart;
        TScriptedDialogs dialogs;
        engine::TInputOptions in;
        engine::TOutputOptions out;
        const TOutputPath output =
            MakeStartJob(settings, catalogue, code, sections, probe, record, dialogs, in, out);
        if (!output.Ok) {
            ADD_FAILURE() << output.Error;
            return {};
        }
        engine::TTerminateInfo result;
        if (!RunOneTask(m_engine, source, in, out, result, error)) {
            ADD_FAILURE() << error;
            return {};
        }
        if (!result.Finished || result.Exception) {
            ADD_FAILURE() << result.ExceptionMsg;
            return {};
        }
        return output.Path;
    }

    // The output's flashes and beeps are the source's from event `first` on; the sound keeps
    // its place to the sample, and each picture goes to the slot of the output's frame grid
    // nearest its time: every beep keeps its offset from its flash within half a frame of the
    // output (and 2 ms, as ASF keeps times in whole milliseconds).
    void ExpectBeside(const std::string& name, const std::string& output, size_t first = 0) {
        const TOnsets& want = SourceOnsets(Fixture(name));
        ASSERT_EQ(want.Flashes.size(), 3u);
        ASSERT_EQ(want.Beeps.size(), 3u);
        const TOutputFacts facts = ProbeOutput(output, false);
        const TStreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr);
        ASSERT_GT(video->FrameRate, 0);
        const double bound = 0.5 / video->FrameRate + 0.002;
        const std::vector<double> flashes = FlashOnsets(output);
        const std::vector<double> beeps = BeepOnsets(output);
        ASSERT_EQ(flashes.size(), want.Flashes.size() - first);
        ASSERT_EQ(beeps.size(), want.Beeps.size() - first);
        for (size_t i = 0; i < flashes.size(); ++i)
            EXPECT_NEAR(beeps[i] - flashes[i], want.Beeps[first + i] - want.Flashes[first + i],
                        bound)
                << "flash " << i << " at " << flashes[i] << " s, beep at " << beeps[i] << " s";
    }

    engine::TConvertEngine m_engine;
    TEngineFileOpener m_opener{m_engine};
};

TEST_P(CatalogueSyncTest, EveryBeepKeepsItsPlaceBesideItsFlash) {
    for (const char* name : kSources) {
        SCOPED_TRACE(name);
        const std::string output = Convert(GetParam(), name);
        if (!output.empty())
            ExpectBeside(name, output);
    }
}

// A trimmed start (between two flashes, after a seek to a key frame before it) keeps them
// together too, also where the audio starts late and the container keeps no stream times.
TEST_F(CatalogueSyncTest, TrimmedStartKeepsThemTogether) {
    for (int code : {0, 1, 2}) {
        for (const char* name : {"fb_late_audio.mp4", "fb_2997_22k.ts"}) {
            SCOPED_TRACE(std::string(name) + " to format " + std::to_string(code));
            const std::string output = Convert(code, name, 1200000);
            if (!output.empty())
                ExpectBeside(name, output, 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VideoFormats, CatalogueSyncTest, ::testing::ValuesIn(VideoFormats()),
                         [](const auto& info) { return "Format" + std::to_string(info.param); });

} // namespace
} // namespace vantiq::test
