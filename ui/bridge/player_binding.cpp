#include "ui/bridge/player_binding.h"

#include "engine/av/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace vantiq::ui {

namespace {

// The binding whose player has SDL now (GUI thread only).
TPlayerBinding* g_sdlUser = nullptr;

// How long a player that did not end within its own bounded stop is waited for more.
constexpr auto kLateStopWait = std::chrono::seconds(5);

} // namespace

QImage ImageFromBitmap24(const engine::TBitmap24& bitmap) {
    if (bitmap.Empty())
        return {};
    QImage image(bitmap.Width, bitmap.Height, QImage::Format_RGB888);
    for (int y = 0; y < bitmap.Height; ++y) {
        const std::uint8_t* src = bitmap.Row(y);
        std::uint8_t* dst = image.scanLine(y);
        for (int x = 0; x < bitmap.Width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return image;
}

// Pictures from the play thread to the panel: the newest waits under the lock, and one
// delivery at a time is queued to the GUI thread.
struct TPlayerBinding::TPictureSink {
    std::mutex Lock;
    QImage Latest;                // guarded by Lock
    bool Queued = false;          // guarded by Lock
    bool Closed = false;          // guarded by Lock: the binding is gone, drop everything
    QPointer<TPlayerPanel> Panel; // GUI thread only

    void Offer(QImage picture, const std::shared_ptr<TPictureSink>& self) {
        {
            std::lock_guard guard(Lock);
            if (Closed)
                return;
            Latest = std::move(picture);
            if (Queued)
                return;
            Queued = true;
        }
        // Through the program's hand-over (its queue's lock orders the picture for the
        // thread checker too); Qt's own queue where there is none.
        if (engine::MainThreadDispatcher())
            engine::RunOnMainThread([self] { self->Deliver(); }, false);
        else
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self] { self->Deliver(); }, Qt::QueuedConnection);
    }
    void Deliver() {
        QImage picture;
        {
            std::lock_guard guard(Lock);
            Queued = false;
            if (Closed)
                return;
            picture = std::move(Latest);
            Latest = QImage();
        }
        if (Panel && !picture.isNull())
            Panel->ShowPicture(picture);
    }
};

TPlayerBinding::TPlayerBinding(media::TMediaPlayer& player, TPlayerPanel* panel, QObject* parent)
    : QObject(parent), m_player(player), m_panel(panel), m_sink(std::make_shared<TPictureSink>()) {
    m_sink->Panel = panel;
    if (!TPlayerPanel::NativeSurfaceAvailable()) {
        std::weak_ptr<TPictureSink> sink = m_sink;
        m_player.SetOnPresent([sink](media::TCustomPlayer&, const media::TBitmap& surface) {
            if (auto s = sink.lock())
                s->Offer(ImageFromBitmap24(surface), s);
        });
    }
    if (panel)
        connect(panel, &TPlayerPanel::PlayerExposed, this, [this] {
            if (m_player.IsOpen() && m_player.IsPaused())
                m_player.Redraw();
        });
}

TPlayerBinding::~TPlayerBinding() {
    Stop();
    m_player.SetOnPresent(nullptr);
    {
        std::lock_guard guard(m_sink->Lock);
        m_sink->Closed = true;
    }
    if (g_sdlUser == this)
        g_sdlUser = nullptr;
}

bool TPlayerBinding::HoldsSdl() const {
    return g_sdlUser == this;
}

void TPlayerBinding::StopForOther() {
    Stop();
    if (m_onStoppedByOther)
        m_onStoppedByOther();
}

bool TPlayerBinding::Open(const std::string& fileName, bool startPaused) {
    if (g_sdlUser && g_sdlUser != this)
        g_sdlUser->StopForOther();
    // A player that still ends would share SDL with this one: wait for it, else refuse.
    if (g_sdlUser && g_sdlUser != this && g_sdlUser->m_player.IsOpen()) {
        media::TMediaPlayer& other = g_sdlUser->m_player;
        engine::WaitServingMainThread([&] { return !other.IsOpen(); }, kLateStopWait);
        if (other.IsOpen())
            return false;
    }
    g_sdlUser = this;
    {
        std::lock_guard guard(m_sink->Lock);
        m_sink->Latest = QImage();
    }
    media::TPlayerWindow window;
    if (m_panel) {
        window.ClientWidth = m_panel->width();
        window.ClientHeight = m_panel->height();
        window.Handle = static_cast<unsigned long>(m_panel->BeginNativePlayback());
    }
    // No native window: SDL's dummy driver gives the surfaces the panel paints (unless the
    // user chose a driver).
    if (window.Handle == 0 && !std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    const bool opened = m_player.Open(fileName, window, startPaused);
    if (!opened && m_panel)
        m_panel->EndPlayback();
    return opened;
}

void TPlayerBinding::Stop() {
    m_player.Stop(true);
    {
        std::lock_guard guard(m_sink->Lock);
        m_sink->Latest = QImage();
    }
    if (m_panel)
        m_panel->EndPlayback();
    if (g_sdlUser == this && !m_player.IsOpen())
        g_sdlUser = nullptr;
}

} // namespace vantiq::ui
