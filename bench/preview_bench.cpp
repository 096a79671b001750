// Playback in the main window's preview panel, as the user sees it: the main window on the
// X server, the player drawing into pan1. Plays a file to its end (or for the seconds given)
// and prints the pictures shown, the pictures dropped against the file's frame count, the
// audio clock against each picture shown, the offset between the flashes and the beeps of the
// flash/beep clip, and the CPU time used per second of playback.
//
//   preview_bench FILE SECONDS FRAME_RATE [flashbeep]     (under xvfb-run, QT_QPA_PLATFORM=xcb)
#include "app/file_list.h"
#include "app/format_catalogue.h"
#include "app/global_object.h"
#include "app/settings.h"
#include "app/startup.h"
#include "bench/bench_support.h"
#include "convert/convert_engine.h"
#include "engine/av/library_loader.h"
#include "media/player/player.h"
#include "ui/bridge/application.h"
#include "ui/bridge/qt_dialogs.h"
#include "ui/bridge/qt_dispatcher.h"
#include "ui/widgets/file_list_view.h"
#include "ui/windows/frm_main.h"

#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

using namespace vantiq;

namespace {

struct Monitor : media::IPlayerMonitor {
    std::mutex lock;
    std::vector<std::pair<double, double>> pictures; // picture time, audio clock
    std::vector<double> onsets;                      // beeps as played (media time)
    double lastLoud = -10;
    void AudioBuffer(const std::int16_t* s, int frames, int channels, int rate,
                     double mediaTime) override {
        std::lock_guard g(lock);
        for (int i = 0; i < frames; ++i) {
            const double t = mediaTime + static_cast<double>(i) / rate;
            if (std::abs(s[i * channels]) > 4000) {
                if (t - lastLoud > 0.3)
                    onsets.push_back(t);
                lastLoud = t;
            }
        }
    }
    void PictureShown(double pictureTime, double masterClock) override {
        std::lock_guard g(lock);
        pictures.emplace_back(pictureTime, masterClock);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: preview_bench FILE SECONDS FRAME_RATE [flashbeep]\n");
        return 2;
    }
    const std::string file = argv[1];
    const double seconds = std::atof(argv[2]);
    const double rate = std::atof(argv[3]);
    const bool flashBeep = argc > 4 && std::string(argv[4]) == "flashbeep";
    int qtArgc = 1;
    ui::TApplication application(qtArgc, argv);
    ui::TQtDispatcher dispatcher;
    app::TGlobalObject globals;
    globals.InitDefaults();
    app::StartApplication(globals, engine::kPlayerLibraries);
    app::TSettings settings(globals.SettingsFile());
    app::TFormatCatalogue catalogue(globals.FormatFile());
    ui::TQtDialogs dialogs;
    engine::TConvertEngine engine;
    app::TFileListModel list;
    int status = 0;
    {
        ui::TUiContext context{globals, settings, catalogue, engine, list, dialogs, dispatcher};
        ui::TfrmMain window(context);
        window.show();
        window.AddPaths({QString::fromStdString(file)});
        if (!bench::SpinSleeping([&] { return list.Count() == 1 && !window.IsAdding(); }, 30)) {
            std::fprintf(stderr, "the file was not added\n");
            return 1;
        }
        // Full volume: the stored volume of a new settings file is 0 (silence).
        window.trcVolume()->setValue(128);
        Monitor monitor;
        window.Player().SetMonitor(&monitor);
        const double cpu0 = bench::CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        window.imgbtnPlay()->click();
        if (!window.Player().IsOpen()) {
            std::fprintf(stderr, "the file did not play: %s\n",
                         window.LogText().toStdString().c_str());
            return 1;
        }
        bench::SpinSleeping([&] { return window.PreviewStopped(); }, seconds + 5);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = bench::CpuSeconds() - cpu0;
        window.imgbtnStop()->click();
        window.Player().SetMonitor(nullptr);

        std::lock_guard g(monitor.lock);
        if (std::getenv("PREVIEW_BENCH_DEBUG")) {
            for (size_t i = 0; i < std::min<size_t>(monitor.pictures.size(), 30); ++i)
                std::printf("picture %.3f clock %.3f\n", monitor.pictures[i].first,
                            monitor.pictures[i].second);
            for (double o : monitor.onsets)
                std::printf("onset %.3f\n", o);
        }
        const int expected = static_cast<int>(std::lround(seconds * rate));
        int shown = 0;
        double lastTime = -1, worstOffset = 0, sumOffset = 0;
        for (const auto& [picture, clock] : monitor.pictures) {
            if (picture <= lastTime)
                continue; // a redraw of the same picture
            lastTime = picture;
            ++shown;
            worstOffset = std::max(worstOffset, std::abs(clock - picture));
            sumOffset += std::abs(clock - picture);
        }
        const int dropped = std::max(expected - shown, 0);
        std::printf("file: %s\n", file.c_str());
        std::printf("pictures shown: %d of %d, dropped: %d (%.2f%%, goal under 1%%)\n", shown,
                    expected, dropped, 100.0 * dropped / std::max(expected, 1));
        std::printf("audio clock against the picture shown: mean %.1f ms, largest %.1f ms\n",
                    1000 * sumOffset / std::max(shown, 1), 1000 * worstOffset);
        if (flashBeep) {
            // The flashes are the pictures in the first 40 ms after each half second.
            double worstBeep = 0, worstClock = 0;
            int pairs = 0;
            for (const auto& [picture, clock] : monitor.pictures) {
                const double phase = std::fmod(picture - 0.5 + 10, 1.0);
                if (phase >= 0.04)
                    continue;
                double nearest = 1e9;
                for (double onset : monitor.onsets)
                    if (std::abs(onset - picture) < std::abs(nearest))
                        nearest = onset - picture;
                if (std::abs(nearest) > 0.5)
                    continue;
                ++pairs;
                worstBeep = std::max(worstBeep, std::abs(nearest));
                // When the flash was on screen, the audio clock stood here against it.
                worstClock = std::max(worstClock, std::abs(clock - picture));
            }
            std::printf("flash/beep: %d flashes; largest offset of a beep from its flash %.1f "
                        "ms, of the audio clock from a flash on screen %.1f ms (goal within 40 "
                        "ms)\n",
                        pairs, 1000 * worstBeep, 1000 * worstClock);
            if (pairs == 0)
                status = 1;
        }
        std::printf("CPU: %.1f s in %.1f s of playback = %.2f CPU seconds per second\n", cpu, wall,
                    cpu / wall);
        window.EndSession();
    }
    dispatcher.Close();
    return status;
}
