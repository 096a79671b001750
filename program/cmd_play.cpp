// vantiq --play FILE: plays a file in a window of its own.
//   space pauses and resumes, left / right arrows seek 5 s, m mutes, q or Esc quits.
// The program ends at the end of the file, when the window is closed, or on q.
#include "engine/av/engine_logger.h"
#include "engine/av/library_loader.h"
#include "engine/av/main_thread.h"
#include "media/player/player.h"
#include "platform/text.h"
#include "program/commands.h"

#include <SDL/SDL_keysym.h>
#include <atomic>
#include <cstdio>
#include <string>

namespace vantiq::program {

int RunPlay(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantiq --play FILE\n");
        return 2;
    }
    const std::string file = argv[1];
    engine::HeadlessDispatcher dispatcher;
    // The dispatcher is installed before the player exists, and every return path below resets it
    // to null.
    engine::SetMainThreadDispatcher(&dispatcher);
    auto& logger = engine::TEngineLogger::Instance();
    // Log messages are printed on the thread that logs them rather than through the main thread.
    logger.SetTriggerEventInMainThread(false);
    logger.SetOnLog(
        [](const void*, std::uint32_t, engine::TLogLevel level, const std::string& message) {
            // Only warnings and more severe levels are printed. The leading line feed breaks off
            // the position line, which has no line feed of its own.
            if (level <= engine::llWarning)
                std::fprintf(stderr, "\n%s%s", message.c_str(),
                             !message.empty() && message.back() == '\n' ? "" : "\n");
        });

    int result = 0;
    {
        media::TMediaPlayer player;
        if (!player.LoadLibraries(engine::TLibraryLoader::DefaultLibraryFolder())) {
            std::fprintf(stderr, "vantiq: %s\n", player.LastError().c_str());
            engine::SetMainThreadDispatcher(nullptr);
            return 1;
        }
        std::atomic<bool> quit{false};
        // Until the file opens, the duration stays -1, so ClockText shows "--:--:--.--" for it.
        std::int64_t duration = -1;
        std::int64_t position = 0;
        player.SetOnFileOpen([&](media::TCustomPlayer&, std::int64_t d, int w, int h, int&, int&) {
            duration = d;
            std::printf("%s: %s, %dx%d\n", file.c_str(), platform::ClockText(d).c_str(), w, h);
        });
        player.SetOnPosition([&](media::TCustomPlayer&, std::int64_t pts) {
            position = pts;
            std::printf("\r%s / %s ", platform::ClockText(pts).c_str(),
                        platform::ClockText(duration).c_str());
            std::fflush(stdout);
        });
        // Both the end of the file and a stop set quit, which ends the wait loop below.
        player.SetOnState([&](media::TCustomPlayer&, media::TPlayState state) {
            if (state == media::psEnd || state == media::psStop)
                quit = true;
        });
        // Keys arrive on the play thread; they are handled here on the main thread.
        player.SetOnKey([&](media::TCustomPlayer& p, int key) {
            // key is captured by value because the handler runs later on the main thread; position
            // is read there when the key is handled.
            dispatcher.Run(
                [&, key] {
                    switch (key) {
                    case SDLK_SPACE:
                        if (p.IsPaused())
                            p.Resume();
                        else
                            p.Pause();
                        break;
                    case SDLK_LEFT:
                        // A backward seek is clamped at the start: at 3 s it goes to 0 rather than
                        // to -2 s.
                        p.Seek(media::kSeekBackward, false,
                               std::max<std::int64_t>(position - 5000000, 0));
                        break;
                    case SDLK_RIGHT:
                        p.Seek(0, false, position + 5000000);
                        break;
                    case SDLK_m:
                        p.SetMute(!p.Mute());
                        break;
                    case SDLK_q:
                    case SDLK_ESCAPE:
                        quit = true;
                        break;
                    default:
                        break;
                    }
                },
                false);
        });
        if (!player.Open(file, media::TPlayerWindow{}, false)) {
            std::fprintf(stderr, "vantiq: %s\n", player.LastError().c_str());
            result = 1;
        } else {
            // WaitFor returns once quit is set, or after 200 ms to check again. quit is atomic
            // because the play thread's callbacks and the main thread both touch it.
            while (!quit)
                dispatcher.WaitFor([&] { return quit.load(); }, std::chrono::milliseconds(200));
            std::printf("\n");
            player.Stop(true);
        }
    }
    // The log callback and dispatcher are cleared only after the block has destroyed the player,
    // so the player is torn down while both are still in place.
    logger.SetOnLog(nullptr);
    engine::SetMainThreadDispatcher(nullptr);
    return result;
}

} // namespace vantiq::program
