// What a window does on its own player's events, and the pieces every window with a player
// shares: binding the player to one of its panels with those events, opening a file with the
// user told what went wrong, and stopping the player for good. GUI thread only.
#pragma once

#include "media/player/player_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QObject;

namespace vantiq::app {
class IDialogs;
}
namespace vantiq::media {
class TMediaPlayer;
}

namespace vantiq::ui {

class TPlayerBinding;
class TPlayerPanel;

struct TPlayerEvents {
    // Another binding took SDL and stopped this player.
    std::function<void()> StoppedByOther;
    // The file opened: its duration (microseconds) and frame size; the handler may set the
    // size the player draws at.
    std::function<void(std::int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                       int& screenHeight)>
        FileOpen;
    std::function<void(std::int64_t position)> Position;
    std::function<void(media::TPlayState state)> State;
};

// Binds the player to the panel and passes its file-open, position and state events to the
// handlers while the window lives (an event that comes after it went away is dropped, as is
// one the window gave no handler for).
std::unique_ptr<TPlayerBinding> BindPlayer(media::TMediaPlayer& player, TPlayerPanel* panel,
                                           QObject* window, TPlayerEvents events);

// Loads the player's libraries when it has none; false after telling the user "Cannot play"
// the file with the reason.
bool LoadPlayerLibraries(media::TMediaPlayer& player, const std::string& path,
                         app::IDialogs& dialogs);
// Opens the file in the binding's panel, playing; false after telling the user "Cannot play"
// the file with the player's reason.
bool OpenPlayerFile(TPlayerBinding& binding, const std::string& path, app::IDialogs& dialogs);
// Stops the player and waits for it, then drops its hook, position and state handlers.
void StopAndDetachPlayer(TPlayerBinding& binding);

} // namespace vantiq::ui
