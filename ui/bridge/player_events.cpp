/*
 * Wires a player's callbacks to a window's handlers through a new binding, and wraps library
 * loading and file opening with a warning box on failure. Each callback holds a guarded pointer to
 * the window and checks it and its handler before calling. StopAndDetachPlayer stops with waiting
 * first and only then clears the handlers.
 */
#include "ui/bridge/player_events.h"

#include "app/dialogs.h"
#include "app/startup.h"
#include "engine/av/library_loader.h"
#include "media/player/player.h"
#include "ui/bridge/player_binding.h"

#include <QPointer>

namespace vantiq::ui {

namespace {

// "Cannot play " + path + ": " + reason (a reason without one says so).
std::string CannotPlayText(const std::string& path, const std::string& reason) {
    // For example, path /v/a.ts with an empty reason gives "Cannot play /v/a.ts: unknown reason".
    return "Cannot play " + path + ": " + (reason.empty() ? std::string("unknown reason") : reason);
}

} // namespace

std::unique_ptr<TPlayerBinding> BindPlayer(media::TMediaPlayer& player, TPlayerPanel* panel,
                                           QObject* window, TPlayerEvents events) {
    // The binding has no Qt parent; the returned unique_ptr owns it.
    auto binding = std::make_unique<TPlayerBinding>(player, panel);
    binding->SetOnStoppedByOther(std::move(events.StoppedByOther));
    // QPointer turns null when the window is destroyed, and each lambda copies it, so the check is
    // current whenever the player calls back.
    QPointer<QObject> self(window);
    // Each handler is moved into its lambda, so events no longer holds it afterwards.
    player.SetOnFileOpen([self, fileOpen = std::move(events.FileOpen)](media::TCustomPlayer&,
                                                                       std::int64_t duration, int w,
                                                                       int h, int& sw, int& sh) {
        if (self && fileOpen)
            fileOpen(duration, w, h, sw, sh);
    });
    player.SetOnPosition(
        [self, position = std::move(events.Position)](media::TCustomPlayer&, std::int64_t pts) {
            if (self && position)
                position(pts);
        });
    player.SetOnState(
        [self, state = std::move(events.State)](media::TCustomPlayer&, media::TPlayState s) {
            if (self && state)
                state(s);
        });
    return binding;
}

bool LoadPlayerLibraries(media::TMediaPlayer& player, const std::string& path,
                         app::IDialogs& dialogs) {
    std::string error;
    // When the libraries are already loaded, nothing is loaded; otherwise error receives the
    // reason shown to the user.
    if (!player.LibrariesLoaded() && !app::LoadStartLibraries(engine::kPlayerLibraries, error)) {
        dialogs.MessageBox(CannotPlayText(path, error), app::kWarningTitle, app::TMsgButtons::Ok,
                           app::TMsgIcon::Warning);
        return false;
    }
    return true;
}

bool OpenPlayerFile(TPlayerBinding& binding, const std::string& path, app::IDialogs& dialogs) {
    // Opened not paused, so playback starts at once; on failure LastError holds the reason.
    if (!binding.Open(path, false)) {
        dialogs.MessageBox(CannotPlayText(path, binding.Player().LastError()), app::kWarningTitle,
                           app::TMsgButtons::Ok, app::TMsgIcon::Warning);
        return false;
    }
    return true;
}

void StopAndDetachPlayer(TPlayerBinding& binding) {
    binding.Stop();
    // Dropped after the waiting stop, so later calls of the player reach none of these handlers.
    binding.Player().SetOnHook(nullptr);
    binding.Player().SetOnPosition(nullptr);
    binding.Player().SetOnState(nullptr);
}

} // namespace vantiq::ui
