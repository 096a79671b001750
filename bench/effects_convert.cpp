// One conversion through the engine with the per-frame hook drawing a record's effects and an
// image watermark, as the batch run does; for bench/effects_bench.sh.
//
//   effects_convert SOURCE OUTPUT LOGO.bmp [--no-hook]
//
// The output has the Xbox MP4 settings with its MPEG-4 item (mpeg4 640x480 1500 kbit/s
// 29.97 fps, AAC 44.1 kHz stereo 128 kbit/s). The record: Brightness 300, Contrast 20, Saturation
// 300, and LOGO.bmp at (1040, 580) with opacity 180 on every frame.
#include "app/frame_hook.h"
#include "convert/convert_engine.h"
#include "engine/av/library_loader.h"
#include "engine/av/main_thread.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstring>

using namespace vantiq;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: effects_convert SOURCE OUTPUT LOGO.bmp [--no-hook]\n");
        return 2;
    }
    const bool hook = !(argc > 4 && std::strcmp(argv[4], "--no-hook") == 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication qt(qtArgc, argv);
    engine::HeadlessDispatcher dispatcher;
    engine::SetMainThreadDispatcher(&dispatcher);

    app::TlvFilesRecord record;
    record.Brightness = 300;
    record.Contrast = 20;
    record.Saturation = 300;
    app::TWmRec logo;
    logo.Kind = 1;
    logo.ImageFile = argv[3];
    logo.ImageLeft = 1040;
    logo.ImageTop = 580;
    logo.ImageOpacity = 180;
    logo.EndSec = 1 << 30;
    record.WaterMarks.push_back(logo);

    engine::TConvertEngine eng;
    if (!eng.LoadLibraries(engine::TLibraryLoader::DefaultLibraryFolder())) {
        std::fprintf(stderr, "effects_convert: %s\n", eng.LastError().c_str());
        return 1;
    }
    eng.SetOnCustomHook(app::MakeEngineFrameHook([&](std::int32_t) { return &record; }));
    engine::TTerminateInfo result;
    eng.SetOnTerminate([&](engine::TCustomConvertEngine&, const engine::TTerminateInfo& info) {
        if (info.TaskIndex == 0)
            result = info;
    });
    const int task = eng.AddTask(argv[1]);
    if (task < 0) {
        std::fprintf(stderr, "effects_convert: %s\n", eng.LastError().c_str());
        return 1;
    }
    engine::TOutputOptions out;
    engine::InitOutputOptions(out);
    out.VideoCodec = "mpeg4";
    out.FrameSize = "640x480";
    out.FrameRate = "29.97";
    out.VideoBitrate = 1500000;
    out.AudioCodec = "aac";
    out.AudioSampleRate = 44100;
    out.AudioChannels = 2;
    out.AudioBitrate = 128000;
    out.EnableHook = hook && app::RecordNeedsHook(record);
    if (!eng.SetOutputFile(task, argv[2], &out)) {
        std::fprintf(stderr, "effects_convert: %s\n", eng.LastError().c_str());
        return 1;
    }
    eng.StartTask(0);
    engine::SetMainThreadDispatcher(nullptr);
    if (!result.Finished) {
        std::fprintf(stderr, "effects_convert: %s\n", result.ExceptionMsg.c_str());
        return 1;
    }
    return 0;
}
