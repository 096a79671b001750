// Binds a player to the panel it shows its pictures on, and keeps SDL to one player at a time.
//
// Under X11 the player draws into the panel's native child (SDL_WINDOWID), and a paused
// picture is drawn again when the panel is uncovered. Without native windows the player runs
// on SDL's dummy video driver and every surface it draws reaches the panel through the
// present callback: copied on the play thread, handed to the GUI thread, newest wins.
//
// SDL 1.2 is one per process: a binding that opens a file first stops (and waits for) the
// player of any other binding, which is told through its OnStoppedByOther handler. Every
// binding stops its player with waiting before it goes away, so a panel's window never goes
// away under a drawing player. GUI thread only.
#pragma once

#include "media/player/player.h"
#include "ui/widgets/player_panel.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

namespace vantiq::ui {

// The engine's 24-bit picture as a QImage (a deep copy).
QImage ImageFromBitmap24(const engine::TBitmap24& bitmap);

class TPlayerBinding : public QObject {
    Q_OBJECT
public:
    TPlayerBinding(media::TMediaPlayer& player, TPlayerPanel* panel, QObject* parent = nullptr);
    ~TPlayerBinding() override;

    media::TMediaPlayer& Player() { return m_player; }
    TPlayerPanel* Panel() const { return m_panel; }

    // Opens the file in the panel (the previous user of SDL stopped first). False with the
    // reason in Player().LastError().
    bool Open(const std::string& fileName, bool startPaused);
    // Stops the player and waits for it; the panel shows its background again.
    void Stop();
    // Whether this binding's player is the one that has SDL now.
    bool HoldsSdl() const;

    // Called when another binding took SDL and this binding's player was stopped for it.
    void SetOnStoppedByOther(std::function<void()> handler) {
        m_onStoppedByOther = std::move(handler);
    }

private:
    struct TPictureSink;
    void StopForOther();

    media::TMediaPlayer& m_player;
    QPointer<TPlayerPanel> m_panel;
    std::shared_ptr<TPictureSink> m_sink;
    std::function<void()> m_onStoppedByOther;
};

} // namespace vantiq::ui
