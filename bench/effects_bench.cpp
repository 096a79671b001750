// Speed of the picture effects, the watermark blend and the whole per-frame hook at 720p.
//
//   effects_bench [--benchmark_filter=...]
//
// Times are wall-clock (the effects work large frames on two threads). The pixel operations
// report megapixels per second; the whole hook reports time per frame,
// including the conversion of a decoded 4:2:0 picture to the 24-bit bitmap and back, as the
// engine does for every hooked frame.
#include "app/frame_hook.h"
#include "engine/av/ffmpeg_ptr.h"
#include "engine/av/library_loader.h"
#include "engine/picture/band_scaler.h"
#include "engine/picture/bgr_to_yuv420.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

using namespace vantiq;
using namespace vantiq::app;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

TBitmap24 RandomFrame(int width = kWidth, int height = kHeight, unsigned seed = 1) {
    TBitmap24 b;
    b.SetSize(width, height);
    std::mt19937 rng(seed);
    for (auto& byte : b.Pixels)
        byte = static_cast<std::uint8_t>(rng() >> 7);
    return b;
}

void SetPixelRate(benchmark::State& state, double pixelsPerIteration) {
    state.counters["Mpx/s"] =
        benchmark::Counter(pixelsPerIteration * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
}

void BM_ColorEffect(benchmark::State& state) {
    TBitmap24 frame = RandomFrame();
    for (auto _ : state) {
        ColorEffect(frame, 300, 20, 300);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, double(kWidth) * kHeight);
}
BENCHMARK(BM_ColorEffect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExposureEffect(benchmark::State& state) {
    TBitmap24 frame = RandomFrame();
    for (auto _ : state) {
        ExposureEffect(frame, 60);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, double(kWidth) * kHeight);
}
BENCHMARK(BM_ExposureEffect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlendBitmap(benchmark::State& state) {
    TBitmap24 frame = RandomFrame();
    const TBitmap24 overlay = RandomFrame(kWidth, kHeight, 2);
    for (auto _ : state) {
        BlendBitmap(frame, overlay, 0, 0, 160);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, double(kWidth) * kHeight);
}
BENCHMARK(BM_BlendBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

// A record as a user would make it: effects, a text box with a background and a logo.
// Made on first use by the benchmarks that need the libraries, Qt's font system or the logo
// file; the logo's folder goes at exit.
struct HookSetup {
    std::string Dir;
    TlvFilesRecord Record;
    ~HookSetup() {
        if (!Dir.empty())
            std::filesystem::remove_all(Dir);
    }
};

void Fill(HookSetup& s) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "effects_bench";
    static char* qtArgv[] = {name, nullptr};
    new QGuiApplication(qtArgc, qtArgv); // lives until the program ends
    auto& loader = engine::TLibraryLoader::Instance();
    loader.SetLibraryFolder(engine::TLibraryLoader::DefaultLibraryFolder());
    if (!loader.LoadSet(engine::kEngineLibraries)) {
        std::fprintf(stderr, "effects_bench: %s\n", loader.LastError().c_str());
        std::exit(1);
    }
    char dir[] = "/tmp/vantiq-effects-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    s.Dir = dir;
    QImage logo(200, 100, QImage::Format_RGB888);
    logo.fill(QColor(30, 90, 200));
    const std::string logoPath = s.Dir + "/logo.bmp";
    logo.save(QString::fromStdString(logoPath), "BMP");
    s.Record.Brightness = 300;
    s.Record.Contrast = 20;
    s.Record.Saturation = 300;
    TWmRec text;
    text.Kind = 0;
    text.Text = "Vantiq sample";
    text.Font.Name = "Liberation Sans";
    text.Font.Size = 20;
    text.Font.Color = 0xFFFFFF;
    text.HasBackColor = true;
    text.BackColor = 0x400000;
    text.TextLeft = 40;
    text.TextTop = 40;
    text.TextWidth = 200;
    text.TextHeight = 32;
    text.TextOpacity = 200;
    text.EndSec = 1000;
    s.Record.WaterMarks.push_back(text);
    TWmRec image;
    image.Kind = 1;
    image.ImageFile = logoPath;
    image.ImageLeft = 1040;
    image.ImageTop = 580;
    image.ImageOpacity = 180;
    image.EndSec = 1000;
    s.Record.WaterMarks.push_back(image);
}

HookSetup& Setup() {
    static HookSetup setup;
    static const bool filled = (Fill(setup), true);
    (void)filled;
    return setup;
}

// The engine's round trip for one hooked frame: 4:2:0 to the bitmap, the hook, back.
void BM_WholeHook720p(benchmark::State& state) {
    HookSetup& setup = Setup();
    ff::FramePtr frame(ff::av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    if (ff::av_frame_get_buffer(frame.get(), 0) < 0) {
        state.SkipWithError("av_frame_get_buffer failed");
        return;
    }
    std::mt19937 rng(3);
    for (int plane = 0; plane < 3; ++plane) {
        const int h = plane ? kHeight / 2 : kHeight;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < frame->linesize[plane]; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] =
                    static_cast<std::uint8_t>(16 + (x + y) % 200 + (rng() & 7));
    }
    engine::TBandScaler toRgb(SWS_BICUBIC);
    TBitmap24 bitmap;
    bitmap.SetSize(kWidth, kHeight);
    const TRecordLookup lookup = [&](std::int32_t) { return &setup.Record; };
    std::int64_t pts = 0;
    for (auto _ : state) {
        std::uint8_t* dst[4] = {bitmap.Pixels.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {bitmap.Stride, 0, 0, 0};
        toRgb.Convert(frame->data, frame->linesize, AV_PIX_FMT_YUV420P, dst, dstStride,
                      AV_PIX_FMT_BGR24, kWidth, kHeight);
        engine::PHookInfo info;
        info.Bitmap = &bitmap;
        info.PTS = pts;
        pts += 33367;
        EngineFrameHook(lookup, info);
        engine::Bgr24ToYuv420(bitmap.Pixels.data(), bitmap.Stride, frame->data, frame->linesize,
                              kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeHook720p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two conversions alone (the engine's share of a hooked frame): way 0 and 1 as the engine
// does them, 2 and 3 with the library's scaler on one thread, for comparison.
void BM_ConversionsOnly720p(benchmark::State& state) {
    Setup();
    ff::FramePtr frame(ff::av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    if (ff::av_frame_get_buffer(frame.get(), 0) < 0) {
        state.SkipWithError("av_frame_get_buffer failed");
        return;
    }
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], 100,
                    static_cast<size_t>(frame->linesize[plane]) * (plane ? kHeight / 2 : kHeight));
    ff::SwsPtr toRgb(ff::sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight,
                                        AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    ff::SwsPtr fromRgb(ff::sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight,
                                          AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                          nullptr));
    engine::TBandScaler bands(SWS_BICUBIC);
    TBitmap24 bitmap;
    bitmap.SetSize(kWidth, kHeight);
    const auto way = state.range(0);
    for (auto _ : state) {
        std::uint8_t* dst[4] = {bitmap.Pixels.data(), nullptr, nullptr, nullptr};
        int stride[4] = {bitmap.Stride, 0, 0, 0};
        switch (way) {
        case 0: // the engine's way to the bitmap
            bands.Convert(frame->data, frame->linesize, AV_PIX_FMT_YUV420P, dst, stride,
                          AV_PIX_FMT_BGR24, kWidth, kHeight);
            break;
        case 1: // the engine's way back
            engine::Bgr24ToYuv420(bitmap.Pixels.data(), bitmap.Stride, frame->data, frame->linesize,
                                  kWidth, kHeight);
            break;
        case 2: // the library's scaler on one thread, to the bitmap
            ff::sws_scale(toRgb.get(), frame->data, frame->linesize, 0, kHeight, dst, stride);
            break;
        default: // and back
            ff::sws_scale(fromRgb.get(), dst, stride, 0, kHeight, frame->data, frame->linesize);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConversionsOnly720p)
    ->ArgName("way")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The hook without the two conversions, for comparison.
void BM_HookOnly720p(benchmark::State& state) {
    HookSetup& setup = Setup();
    TBitmap24 bitmap = RandomFrame();
    const TRecordLookup lookup = [&](std::int32_t) { return &setup.Record; };
    for (auto _ : state) {
        engine::PHookInfo info;
        info.Bitmap = &bitmap;
        EngineFrameHook(lookup, info);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HookOnly720p)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
