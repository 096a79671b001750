// Converts clips with the defaults of the catalogue's formats, through the option builder and
// the engine, and checks the output file against what the console plays.
#include "app/engine_file_opener.h"
#include "app/format_catalogue.h"
#include "app/format_list.h"
#include "app/option_builder.h"
#include "app/output_path.h"
#include "app/settings_form.h"
#include "convert/convert_engine.h"
#include "engine/av/ffmpeg_headers.h"
#include "media/probe/media_probe.h"
#include "tests/app/app_test_support.h"
#include "tests/app/conversion_test_support.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <filesystem>

namespace vantiq::test {
namespace {

using namespace vantiq::app;

class CatalogueConvertTest : public AppTest {};

TEST_F(CatalogueConvertTest, DefaultsMakeFilesTheConsolePlays) {
    InstallCatalogue();
    WriteSettings("[settings]\nOutPutDir=" + m_dir + "/out\n");
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    engine::TConvertEngine engine;
    TEngineFileOpener opener(engine);
    std::string error;
    // The libraries must load before OpenFile can probe the source.
    ASSERT_TRUE(opener.LoadLibraries(error)) << error;

    struct Expected {
        int code;
        const char* container; // input format name of the output
        AVCodecID video;
        AVCodecID audio;
        const char* videoTag; // fourcc in the container, or null when not checked
        int maxKbits;
        const char* encoderItem; // chosen in the settings window, or null for the default
    } formats[] = {
        {0, "asf", AV_CODEC_ID_WMV2, AV_CODEC_ID_WMAV2, nullptr, 15000, nullptr},
        {1, "avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3, "xvid", 5000, nullptr},
        {2, "mov,mp4,m4a,3gp,3g2,mj2", AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC, nullptr, 5000, "MPEG-4"},
        {2, "mov,mp4,m4a,3gp,3g2,mj2", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, nullptr, 10000, nullptr},
    };
    const std::string source = Fixture("wide_640x360.mp4");
    for (const auto& f : formats) {
        SCOPED_TRACE("format " + std::to_string(f.code) + " " +
                     (f.encoderItem ? f.encoderItem : "default"));
        settings.SetFormatCode(f.code);
        // Erasing the user section leaves the catalogue defaults for this format code.
        settings.Ini().EraseSection(FormatSection(f.code));
        if (f.encoderItem) {
            // The defaults with another encoder item, as the settings window's OK writes them.
            TSettingsForm form = LoadSettingsForm(settings, catalogue, f.code, "", TFormLoad::Show);
            TOptionBox& box = form.Box(obVideoEncoder);
            const auto item = std::find(box.Items.begin(), box.Items.end(), f.encoderItem);
            ASSERT_NE(item, box.Items.end());
            box.Select(static_cast<int>(item - box.Items.begin()));
            for (const auto& [key, value] : FormatSectionValues(form, catalogue))
                settings.Ini().WriteString(FormatSection(f.code), key, value);
        }
        TFormatSections sections = LoadFormatSections(settings, catalogue, f.code);

        TProbeResult probe;
        ASSERT_TRUE(opener.OpenFile(source, probe, error)) << error;
        // OpenFile probes through the engine. Its tasks are cleared before RunOneTask adds the
        // conversion task.
        opener.ClearTasks();
        TlvFilesRecord record;
        record.SourceFile = source;
        record.ZoomMode = settings.ZoomMode(f.code);

        TScriptedDialogs dialogs;
        engine::TInputOptions in;
        engine::TOutputOptions out;
        const TOutputPath output =
            MakeStartJob(settings, catalogue, f.code, sections, probe, record, dialogs, in, out);
        ASSERT_TRUE(output.Ok) << output.Error;
        // The defaults must build a job without any dialog message.
        EXPECT_TRUE(dialogs.Messages.empty());

        engine::TTerminateInfo result;
        ASSERT_TRUE(RunOneTask(engine, source, in, out, result, error)) << error;
        ASSERT_TRUE(result.Finished) << result.ExceptionMsg;

        media::TMediaProbe check;
        ASSERT_TRUE(check.LoadFile(output.Path)) << check.LastError();
        EXPECT_EQ(check.GetFormatName(), f.container);
        ASSERT_EQ(check.VideoStreamCount(), 1);
        ASSERT_EQ(check.AudioStreamCount(), 1);
        EXPECT_EQ(check.StreamCount(), 2);
        const AVFormatContext* ctx = check.FormatContext();
        const AVCodecParameters* video = ctx->streams[check.FirstVideoStream()]->codecpar;
        const AVCodecParameters* audio = ctx->streams[check.FirstAudioStream()]->codecpar;
        // The 640x360 source must come out as 640x480 yuv420p, stereo at 44100 Hz, for every row.
        EXPECT_EQ(video->codec_id, f.video);
        EXPECT_EQ(audio->codec_id, f.audio);
        EXPECT_EQ(video->width, 640);
        EXPECT_EQ(video->height, 480);
        EXPECT_EQ(video->format, AV_PIX_FMT_YUV420P);
        if (f.videoTag) {
            // codec_tag holds the fourcc with its first character in the lowest byte. The tag is
            // read byte by byte into a zero-terminated string.
            char tag[5] = {};
            for (int i = 0; i < 4; ++i)
                tag[i] = static_cast<char>((video->codec_tag >> (8 * i)) & 0xFF);
            EXPECT_STREQ(tag, f.videoTag);
        }
        // FF_PROFILE_UNKNOWN is also accepted, for when the container records no profile.
        if (video->codec_id == AV_CODEC_ID_MPEG4) { // Simple or Advanced Simple only
            EXPECT_TRUE(video->profile == FF_PROFILE_MPEG4_SIMPLE ||
                        video->profile == FF_PROFILE_MPEG4_ADVANCED_SIMPLE ||
                        video->profile == FF_PROFILE_UNKNOWN)
                << video->profile;
        }
        if (video->codec_id == AV_CODEC_ID_H264) { // Baseline, Main or High up to level 4.1
            EXPECT_TRUE(video->profile == FF_PROFILE_H264_CONSTRAINED_BASELINE ||
                        video->profile == FF_PROFILE_H264_BASELINE ||
                        video->profile == FF_PROFILE_H264_MAIN ||
                        video->profile == FF_PROFILE_H264_HIGH)
                << video->profile;
            EXPECT_GT(video->level, 0);
            // Levels are stored times ten, so 41 is level 4.1.
            EXPECT_LE(video->level, 41);
        }
        media::TVideoStreamInfo v;
        check.GetVideoStreamInfo(-1, v);
        ASSERT_GT(v.FrameRateDen, 0);
        // The frame rate is checked as a fraction, after the denominator is known to be positive.
        EXPECT_LE(static_cast<double>(v.FrameRateNum) / v.FrameRateDen, 30.0);
        EXPECT_EQ(audio->ch_layout.nb_channels, 2);
        EXPECT_EQ(audio->sample_rate, 44100);
        media::TFileStreamInfo file;
        check.GetFileStreamInfo(file);
        EXPECT_GT(file.BitRate, 0);
        // BitRate is in bits per second, so the limit in kbit/s is multiplied by 1000.
        EXPECT_LE(file.BitRate, f.maxKbits * 1000);
    }
}

// Every format of the catalogue converts a clip with its defaults.
TEST_F(CatalogueConvertTest, EveryFormatConvertsWithItsDefaults) {
    InstallCatalogue();
    WriteSettings("[settings]\nOutPutDir=" + m_dir + "/all\n");
    TSettings settings(m_settingsPath);
    TFormatCatalogue catalogue(m_cataloguePath);
    engine::TConvertEngine engine;
    TEngineFileOpener opener(engine);
    std::string error;
    ASSERT_TRUE(opener.LoadLibraries(error)) << error;
    const std::string source = Fixture("wide_640x360.mp4");
    // Unlike the test above, this builds the job from the parts step by step: output path, then
    // options, then task and output file.
    for (int code : FormatCodes()) {
        SCOPED_TRACE("format " + std::to_string(code));
        TFormatSections sections = LoadFormatSections(settings, catalogue, code);
        TProbeResult probe;
        ASSERT_TRUE(opener.OpenFile(source, probe, error)) << error;
        opener.ClearTasks();
        TlvFilesRecord record;
        record.ZoomMode = settings.ZoomMode(code);
        TScriptedDialogs dialogs;
        TOutputPath output =
            MakeOutputPath(settings, dialogs, source, "." + catalogue.FileExt(code));
        ASSERT_TRUE(output.Ok) << output.Error;
        engine::TInputOptions in;
        engine::TOutputOptions out;
        in.FileName = source;
        in.FileFormat = probe.FormatName;
        in.StartTime = 0;
        out.FileName = output.Path;
        BuildJobOptions(sections.Catalogue, sections.User, probe, record, dialogs, in, out);
        // A negative index means the task was not added.
        const int task = engine.AddTask(source, &in);
        ASSERT_GE(task, 0) << engine.LastError();
        // On failure the tasks are cleared, so the next format starts with an empty task list.
        if (!engine.SetOutputFile(task, output.Path, &out)) {
            ADD_FAILURE() << engine.LastError();
            engine.ClearTasks();
            continue;
        }
        engine::TTerminateInfo result;
        // The handler keeps only the terminate event of this format's task.
        engine.SetOnTerminate([&](engine::TCustomConvertEngine&, const engine::TTerminateInfo& i) {
            if (i.TaskIndex == task)
                result = i;
        });
        engine.StartTask(0);
        engine.ClearTasks();
        // The result is read right after StartTask returns, so the terminate handler must already
        // have run.
        EXPECT_TRUE(result.Finished) << result.ExceptionMsg;
        media::TMediaProbe check;
        if (!check.LoadFile(output.Path)) {
            ADD_FAILURE() << check.LastError();
            continue;
        }
        // Codes from 200 up are expected to hold no video stream. Every format is expected to hold
        // one audio stream.
        EXPECT_EQ(check.VideoStreamCount(), code >= 200 ? 0 : 1);
        EXPECT_EQ(check.AudioStreamCount(), 1);
    }
}

} // namespace
} // namespace vantiq::test
