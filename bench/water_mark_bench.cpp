// The effect and watermark window's preview playing a file with two watermarks (a text and an
// image) and the picture effects on, as the user sees it: the window on the X server, each
// frame rendered in the player's hook by the conversion's code. Prints the pictures the player
// showed and those the window's view showed against the file's frame count, the frame rate
// reached against the file's own, and the CPU time per second of playback.
//
//   water_mark_bench FILE SECONDS FRAME_RATE LOGO.bmp [plain]   (under xvfb-run, xcb)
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
#include "ui/windows/frm_water_mark.h"

#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace vantiq;

namespace {

struct Monitor : media::IPlayerMonitor {
    std::atomic<int> pictures{0};
    std::atomic<double> lastTime{-1};
    void AudioBuffer(const std::int16_t*, int, int, int, double) override {}
    void PictureShown(double pictureTime, double) override {
        // A redraw of the same picture does not count.
        if (pictureTime > lastTime.load()) {
            lastTime = pictureTime;
            ++pictures;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: water_mark_bench FILE SECONDS FRAME_RATE LOGO.bmp\n");
        return 2;
    }
    const std::string file = argv[1];
    const double seconds = std::atof(argv[2]);
    const double rate = std::atof(argv[3]);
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
        window.SetEditorsModeless(true);
        window.show();
        window.AddPaths({QString::fromStdString(file)});
        if (!bench::SpinSleeping([&] { return list.Count() == 1 && !window.IsAdding(); }, 30)) {
            std::fprintf(stderr, "the file was not added\n");
            return 1;
        }
        app::TlvFilesRecord& record = list.Record(0);
        app::TWmRec text;
        text.Kind = 0;
        text.Text = "Vantiq preview";
        text.Font.Name = "Liberation Sans";
        text.Font.Size = 36;
        text.Font.Color = 0xFFFFFF;
        text.TextLeft = 80;
        text.TextTop = 60;
        text.TextWidth = 330;
        text.TextHeight = 60;
        text.TextOpacity = 200;
        text.EndSec = 1 << 30;
        app::TWmRec logo;
        logo.Kind = 1;
        logo.ImageFile = argv[4];
        logo.ImageLeft = 1040;
        logo.ImageTop = 580;
        logo.ImageOpacity = 180;
        logo.EndSec = 1 << 30;
        // "plain": no watermarks and neutral effects, for the cost of the hook path alone.
        const bool plain = argc > 5 && std::string(argv[5]) == "plain";
        if (!plain) {
            record.WaterMarks = {text, logo};
            record.Brightness = 300;
            record.Contrast = 20;
            record.Saturation = 300;
            record.Exposure = 30;
        }
        window.lvFiles()->setCurrentIndex(list.index(0, 0));

        Monitor monitor;
        const double cpu0 = bench::CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        window.mnuEffectClick();
        ui::TfrmWaterMark* w = window.WaterMarkWindow();
        if (!w || !w->FileOpened()) {
            std::fprintf(stderr, "the file did not play in the watermark window\n");
            return 1;
        }
        w->Player().SetMonitor(&monitor);
        // Played to the end: the window then stands paused at the start with Play on.
        bench::SpinSleeping([&] { return w->spdBtnPlay()->isEnabled(); }, seconds + 10);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = bench::CpuSeconds() - cpu0;
        w->Player().SetMonitor(nullptr);
        const int viewed = w->PicturesShown();
        w->btnCancelClick();

        const int expected = static_cast<int>(std::lround(seconds * rate));
        const int shown = monitor.pictures;
        const int dropped = std::max(expected - shown, 0);
        std::printf("file: %s, %s\n", file.c_str(),
                    plain ? "no watermarks, neutral effects"
                          : "two watermarks, brightness/contrast/saturation/exposure on");
        std::printf("player pictures: %d of %d, dropped %d (%.2f%%, goal: none at 30 fps)\n", shown,
                    expected, dropped, 100.0 * dropped / std::max(expected, 1));
        std::printf("view pictures: %d of %d\n", viewed, expected);
        std::printf("frame rate: %.2f fps against the file's %.2f fps = %.3f\n",
                    shown / std::max(wall, 1e-9), rate, shown / std::max(wall, 1e-9) / rate);
        std::printf("CPU: %.1f s in %.1f s of playback = %.2f CPU seconds per second\n", cpu, wall,
                    cpu / wall);
        window.EndSession();
    }
    dispatcher.Close();
    return status;
}
