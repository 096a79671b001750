// The video side of the pipeline: the decode thread with its filter graph and the hook, the
// picture queue, the subtitle thread, and what the play thread draws.
#include "media/player/player_pipeline.h"

#include "engine/av/engine_logger.h"
#include "engine/av/ffmpeg_exception.h"
#include "engine/av/stream_shape.h"
#include "engine/picture/frame_bitmap_conversion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace vantiq::media {

using engine::Format;

namespace {

// Used by the paused loop in VideoThread, which polls rather than waiting on a condition.
void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void CopyPlane(std::uint8_t* dst, int dstPitch, const std::uint8_t* src, int srcPitch, int width,
               int height) {
    // Copying row by row allows the two pitches to differ. Only width bytes of each row are
    // copied.
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * dstPitch,
                    src + static_cast<size_t>(y) * srcPitch, width);
}

// A new YUV 4:2:0 frame from a bitmap of the same size, with the properties of the frame it
// replaces.
ff::FramePtr NewFrameFromBitmap(const TBitmap& bitmap, const AVFrame* like,
                                engine::TBandScaler& scaler) {
    // Any failure returns null, and QueuePicture then falls back to a clone of the filtered frame.
    ff::FramePtr frame(ff::av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = bitmap.Width;
    frame->height = bitmap.Height;
    if (ff::av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    // The properties are copied before the conversion so that timing and the other properties
    // match the frame being replaced.
    ff::av_frame_copy_props(frame.get(), like);
    if (!engine::BitmapToFrame(bitmap, frame.get(), scaler))
        return nullptr;
    return frame;
}

} // namespace

bool TPlayback::ConfigureFilters(const AVFrame* frame) {
    // The graph is rebuilt only when the size or pixel format changes, so a steady stream reuses
    // one graph.
    if (m_graph && frame->width == m_graphWidth && frame->height == m_graphHeight &&
        frame->format == m_graphFormat)
        return true;
    m_graph.reset(ff::avfilter_graph_alloc());
    m_bufferSource = m_bufferSink = nullptr;
    // The format is invalidated before building, so a failed build can never pass the reuse test
    // above, and the next frame tries again.
    m_graphFormat = -1;
    if (!m_graph)
        return false;
    m_graph->nb_threads = 1;
    ff::av_opt_set(m_graph.get(), "scale_sws_opts", Format("flags=%d", SWS_BICUBIC).c_str(), 0);
    AVRational sar = frame->sample_aspect_ratio;
    std::string args =
        Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
               frame->height, frame->format, m_videoTimeBase.num, std::max(m_videoTimeBase.den, 1),
               sar.num > 0 ? sar.num : 0, sar.num > 0 && sar.den > 0 ? sar.den : 1);
    int r = ff::avfilter_graph_create_filter(&m_bufferSource, ff::avfilter_get_by_name("buffer"),
                                             "player_input", args.c_str(), nullptr, m_graph.get());
    if (r >= 0)
        r = ff::avfilter_graph_create_filter(&m_bufferSink, ff::avfilter_get_by_name("buffersink"),
                                             "player_output", nullptr, nullptr, m_graph.get());
    if (r >= 0) {
        // The sink accepts only YUV420P, so every filtered frame has the three planes that
        // QueuePicture copies into the YV12 overlay.
        const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P};
        r = ff::av_opt_set_bin(m_bufferSink, "pix_fmts",
                               reinterpret_cast<const std::uint8_t*>(formats), sizeof(formats),
                               AV_OPT_SEARCH_CHILDREN);
    }
    // The picture turned upright first (a phone's portrait recording stands).
    AVFilterContext* last = m_bufferSource;
    // LinkUprightTurn is given the graph, the current end of the chain and m_rotation. The end of
    // the chain is then linked to the sink.
    if (r >= 0)
        r = engine::LinkUprightTurn(m_graph.get(), last, m_rotation);
    if (r >= 0)
        r = ff::avfilter_link(last, 0, m_bufferSink, 0);
    if (r >= 0)
        r = ff::avfilter_graph_config(m_graph.get(), nullptr);
    // Any failed step logs the error and drops the whole graph, so no half-built graph is ever
    // used.
    if (r < 0) {
        Log(engine::llError, Format("%s: cannot set up the picture filters (error %d)",
                                    m_settings.FileName.c_str(), r));
        m_graph.reset();
        return false;
    }
    m_graphWidth = frame->width;
    m_graphHeight = frame->height;
    m_graphFormat = frame->format;
    return true;
}

void TPlayback::WaitPictureQueueEmpty() {
    std::unique_lock guard(m_pictLock);
    // The decoder blocks here after a flush until the play thread has emptied the picture queue,
    // or until quit or abort.
    m_pictChanged.wait(guard, [this] { return m_pictSize == 0 || m_quit || m_videoq.Aborted(); });
}

void TPlayback::VideoThread() {
    ff::FramePtr frame(ff::av_frame_alloc());
    ff::FramePtr filtered(ff::av_frame_alloc());
    AVCodecContext* codec = m_videoCodec.get();
    // The serial stays -1 until the first flush entry; Start queues that flush before any data.
    int serial = -1;
    bool decodeClockKnown = false;
    for (;;) {
        // m_decoderBusy is false while the thread waits for input.
        m_decoderBusy = false;
        // Paused: wait, unless a seek is pending, the file was opened paused, or the first
        // picture after a flush is still missing (so that a paused seek shows its picture).
        while (m_paused && !m_quit && !m_videoq.Aborted() && !m_settings.StartPaused &&
               m_lastQueuedSerial.load() == m_videoq.Serial()) {
            {
                std::lock_guard guard(m_seekLock);
                if (m_seekRequested)
                    break;
            }
            // The paused loop polls every 10 ms and wakes for quit, abort, or a pending seek.
            Sleep(10);
        }
        TPacketQueue::TEntry entry;
        // A blocking Get returns -1 only after Abort, which ends the thread.
        if (m_videoq.Get(entry, true) < 0)
            break;
        m_decoderBusy = true;
        if (entry.Kind == TPacketQueue::pkFlush) {
            ff::avcodec_flush_buffers(codec);
            serial = entry.Serial;
            // The wait must come before the timer reset, so no picture decoded before the seek is
            // still queued with a target from the old timeline.
            WaitPictureQueueEmpty();
            {
                std::lock_guard guard(m_clockLock);
                m_frameTimer.Timer = Now();
                m_frameTimer.LastDelay = 0;
                // A NaN LastPts marks the next queued picture as the first after the flush, and
                // QueuePicture makes it due at once.
                m_frameTimer.LastPts = std::nan("");
            }
            {
                std::lock_guard guard(m_pictLock);
                // A skip factor of 1 means no picture is skipped until lateness raises it again.
                m_skipFactor = 1;
            }
            m_skipCount = 0;
            decodeClockKnown = false;
            continue;
        }
        if (entry.Serial != m_videoq.Serial())
            continue; // queued before a seek that has not reached us yet
        int r = ff::avcodec_send_packet(
            codec, entry.Kind == TPacketQueue::pkEnd ? nullptr : entry.Packet.get());
        // EAGAIN and EOF fall through to the receive loop, which still collects pictures the
        // decoder already holds.
        if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF)
            continue; // a damaged packet: the next one may decode
        while (!m_quit) {
            r = ff::avcodec_receive_frame(codec, frame.get());
            if (r < 0)
                break;
            // Picture time: the library's best guess from presentation and decoding times
            // (the automatic reorder mode); a picture without one continues the clock.
            double pts;
            if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                pts = frame->best_effort_timestamp * av_q2d(m_videoTimeBase);
            else
                pts = decodeClockKnown ? m_videoDecodeClock : m_startTime / 1000000.0;
            // The decode clock predicts the next picture's time. Example: a frame duration of 0.04
            // with repeat_pict 1 puts it at pts + 0.06.
            m_videoDecodeClock = pts + m_frameDuration * (1 + frame->repeat_pict * 0.5);
            decodeClockKnown = true;
            std::int64_t pos = frame->pkt_pos;

            double factor;
            {
                std::lock_guard guard(m_pictLock);
                factor = m_skipFactor;
            }
            // About one picture in every factor is shown. Example: at factor 1.5 the counts run 1
            // (skip), 2 (show, leaves 0.5), 1.5 (show, leaves 0), 1 (skip), so the first and
            // fourth pictures are skipped.
            m_skipCount += 1;
            if (m_skipCount < factor) {
                ff::av_frame_unref(frame.get());
                continue; // skipped to catch up
            }
            // Subtracting at least 1 keeps the count from creeping upward while the factor is
            // below 1.
            m_skipCount -= std::max(1.0, factor);

            if (!ConfigureFilters(frame.get())) {
                ff::av_frame_unref(frame.get());
                continue;
            }
            // On success the buffer source takes over the frame's references. On failure the frame
            // is unreferenced here so the next receive starts clean.
            if (ff::av_buffersrc_add_frame_flags(m_bufferSource, frame.get(), 0) < 0) {
                ff::av_frame_unref(frame.get());
                continue;
            }
            // All filtered pictures are drained. A false from QueuePicture (quit or abort) stops
            // the draining, and the outer loop then exits at its m_quit check or at the next Get.
            while (ff::av_buffersink_get_frame(m_bufferSink, filtered.get()) >= 0) {
                bool ok = QueuePicture(filtered.get(), pts, pos, serial);
                ff::av_frame_unref(filtered.get());
                if (!ok)
                    break;
            }
        }
    }
    m_decoderBusy = false;
}

bool TPlayback::QueuePicture(AVFrame* frame, double pts, std::int64_t pos, int serial) {
    int width = frame->width, height = frame->height;
    int index;
    {
        std::unique_lock guard(m_pictLock);
        // A full queue with no refresh pending means the decoder is ahead, so the factor is
        // lowered by 5% with a floor of 0.95. Example: 1.2 becomes 1.14, and 1 becomes 0.95.
        if (m_pictSize >= 2 && !m_refreshPending)
            m_skipFactor = std::max(0.95, 0.95 * m_skipFactor);
        m_decoderBusy = false;
        m_pictChanged.wait(guard, [&] {
            // The write slot is free when fewer than 2 pictures are queued and HandleRedraw is not
            // drawing that slot. A change of serial also ends the wait, so a seek never leaves the
            // decoder stuck here.
            return (m_pictSize < 2 && m_slotRedrawing != m_pictWrite) || m_quit ||
                   m_videoq.Aborted() || serial != m_videoq.Serial();
        });
        m_decoderBusy = true;
        if (m_quit || m_videoq.Aborted())
            return false;
        if (serial != m_videoq.Serial())
            return true; // a seek came: this picture is not shown
        index = m_pictWrite;
        m_slotWriting = index; // until it is queued
        TPictureSlot& slot = m_slots[index];
        if (!slot.Allocated || slot.Width != width || slot.Height != height) {
            slot.Allocated = false;
            slot.Width = width;
            slot.Height = height;
            // The lock is released before posting, because the play thread's HandleAllocate takes
            // m_pictLock before it sets Allocated.
            guard.unlock();
            PushEvent(kEventAllocate, index);
            guard.lock();
            m_pictChanged.wait(guard,
                               [&] { return slot.Allocated || m_quit || m_videoq.Aborted(); });
            if (m_quit || m_videoq.Aborted()) {
                m_slotWriting = -1;
                return false;
            }
        }
    }
    // This guard clears m_slotWriting on every return path from here on and wakes the threads
    // waiting on m_pictChanged.
    struct TWritingDone {
        TPlayback* self;
        ~TWritingDone() {
            std::lock_guard guard(self->m_pictLock);
            self->m_slotWriting = -1;
            self->m_pictChanged.notify_all();
        }
    } writingDone{this};
    // The serial is checked again, since a seek may have come while the lock was released.
    if (serial != m_videoq.Serial())
        return true;

    ff::FramePtr shown;
    // Example: a pts of 12.5 s with m_startTime 2,000,000 gives a hookPts of 10,500,000
    // microseconds.
    std::int64_t hookPts = std::llround(pts * 1000000.0) - m_startTime;
    if (m_host.HookWanted()) {
        if (!engine::FrameToBitmap(frame, m_hookBitmap, m_hookToRgb)) {
            Log(engine::llError, "Cannot initialize the toRGB conversion context");
        } else {
            bool called = false;
            try {
                m_host.CallHook(m_hookBitmap, hookPts);
                called = true;
            } catch (const std::exception& e) {
                Log(engine::llError, std::string("Error occurs OnHook: ") + e.what());
            } catch (...) {
                Log(engine::llError, "Error occurs OnHook: unknown exception");
            }
            // The hook's bitmap is used only when the hook returned normally and kept the picture
            // size. Otherwise the filtered frame is shown.
            if (called && m_hookBitmap.Width == width && m_hookBitmap.Height == height) {
                shown = NewFrameFromBitmap(m_hookBitmap, frame, m_hookFromRgb);
                if (!shown)
                    Log(engine::llError, "Cannot initialize the fromRGB conversion context");
            }
        }
    }
    if (!shown)
        shown.reset(ff::av_frame_clone(frame));
    // If even the clone fails, the picture is dropped but true is returned, so decoding goes on.
    if (!shown)
        return true;

    // The slot is outside the queue until it is counted below, so the play thread leaves its
    // overlay alone.
    TPictureSlot& slot = m_slots[index];
    if (slot.Overlay) {
        sdl::SDL_LockYUVOverlay(slot.Overlay);
        // YV12: Y, then V, then U.
        CopyPlane(slot.Overlay->pixels[0], slot.Overlay->pitches[0], shown->data[0],
                  shown->linesize[0], width, height);
        // Chroma planes are half size, rounded up. Example: a width of 641 gives 321.
        CopyPlane(slot.Overlay->pixels[1], slot.Overlay->pitches[1], shown->data[2],
                  shown->linesize[2], (width + 1) / 2, (height + 1) / 2);
        CopyPlane(slot.Overlay->pixels[2], slot.Overlay->pitches[2], shown->data[1],
                  shown->linesize[1], (width + 1) / 2, (height + 1) / 2);
        sdl::SDL_UnlockYUVOverlay(slot.Overlay);
    }

    bool syncToOther = m_settings.Master == TMasterClock::External ||
                       (m_settings.Master == TMasterClock::Audio && HasAudio());
    // The clocks are read before m_pictLock is taken.
    double diff = syncToOther ? VideoClock() - MasterClock() : 0;
    {
        std::lock_guard guard(m_pictLock);
        slot.Pts = pts;
        slot.Pos = pos;
        slot.Serial = serial;
        slot.SarNum = frame->sample_aspect_ratio.num;
        slot.SarDen = frame->sample_aspect_ratio.den;
        slot.Frame = std::move(shown);
        {
            std::lock_guard clockGuard(m_clockLock);
            if (std::isnan(m_frameTimer.LastPts)) {
                m_frameTimer.LastPts = pts; // the first picture after a flush is due at once
                slot.Target = m_frameTimer.Timer;
            } else {
                slot.Target = NextTargetTime(m_frameTimer, pts, syncToOther, diff);
            }
        }
        // The write index advances before the count is raised, both under m_pictLock, so the play
        // thread sees a complete slot.
        m_pictWrite = (m_pictWrite + 1) % 2;
        ++m_pictSize;
    }
    // This tells the paused loop in VideoThread that the current serial already has a picture, so
    // it may wait again.
    m_lastQueuedSerial = serial;
    m_decoderBusy = false;
    // The pause is posted once, when exactly the second picture has been queued.
    if (m_settings.StartPaused && ++m_queuedPictures == 2)
        m_host.PostState(psPause);
    return true;
}

void TPlayback::HandleAllocate(int index) {
    int width, height;
    {
        std::lock_guard guard(m_pictLock);
        width = m_slots[index].Width;
        height = m_slots[index].Height;
    }
    // The surface is set up outside m_pictLock. The overlay is then created against the current
    // m_screen.
    EnsureSurface(width, height, false);
    std::lock_guard guard(m_pictLock);
    TPictureSlot& slot = m_slots[index];
    if (slot.Overlay)
        sdl::SDL_FreeYUVOverlay(slot.Overlay);
    slot.Overlay =
        m_screen ? sdl::SDL_CreateYUVOverlay(width, height, SDL_YV12_OVERLAY, m_screen) : nullptr;
    // Allocated is set even when no overlay could be made, so QueuePicture stops waiting. Its copy
    // step skips a null overlay.
    slot.Allocated = true;
    m_pictChanged.notify_all();
}

void TPlayback::HandleRefresh() {
    if (HasVideo()) {
        for (;;) {
            // The loop takes the lock again on every pass, and each pass either drops the oldest
            // picture and goes on, or shows it, or stops.
            std::unique_lock guard(m_pictLock);
            if (m_pictSize == 0)
                break;
            TPictureSlot& slot = m_slots[m_pictRead];
            bool drop = slot.Serial != m_videoq.Serial(); // decoded before a seek
            if (!drop) {
                // While paused, a picture is still shown if none has been shown yet, so a paused
                // open or seek shows its picture.
                if (m_paused && m_firstPictureShown)
                    break; // paused: the shown picture stays
                double now = Now();
                // The first picture is shown regardless of its target.
                if (now < slot.Target && m_firstPictureShown)
                    break;
                {
                    std::lock_guard clockGuard(m_clockLock);
                    m_videoCurrent = slot.Pts;
                    // This records the time of the picture being shown and its offset from now.
                    m_videoDrift = slot.Pts - now;
                    m_videoStarted = true;
                }
                // The next due time is the following picture's target, or one frame duration after
                // this one when it is alone in the queue.
                double next = m_pictSize > 1 ? m_slots[(m_pictRead + 1) % 2].Target
                                             : slot.Target + m_frameDuration;
                // A late picture raises the skip factor by 5% (1 becomes 1.05). It is dropped only
                // when another picture is waiting or it is more than 0.5 s late; otherwise it is
                // still shown.
                if (m_settings.FrameDrop && !m_live && !m_paused && now > next) {
                    m_skipFactor *= 1.05;
                    if (m_pictSize > 1 || now > next + 0.5)
                        drop = true;
                }
            }
            if (drop) {
                m_pictRead = (m_pictRead + 1) % 2;
                --m_pictSize;
                // The notify wakes a decoder that is waiting in QueuePicture for a free slot.
                m_pictChanged.notify_all();
                continue;
            }
            // The slot stays counted while it is drawn, so the decoder does not touch it.
            guard.unlock();
            RetireSubtitles(slot.Pts);
            Display(slot);
            guard.lock();
            // A clone is kept in m_shownFrame, so CurrentFrame still has the picture after the
            // slot is reused.
            m_shownFrame.reset(slot.Frame ? ff::av_frame_clone(slot.Frame.get()) : nullptr);
            m_lastShown = m_pictRead;
            m_shownPts = slot.Pts;
            m_pictRead = (m_pictRead + 1) % 2;
            --m_pictSize;
            m_firstPictureShown = true;
            m_pictChanged.notify_all();
            break;
        }
    } else if (HasAudio() && m_showVisualisation) {
        DrawVisualisation();
    }
    // Runs after every refresh, with or without video.
    UpdatePosition();
    m_refreshPending = false;
}

bool TPlayback::EnsureSurface(int width, int height, bool force) {
    if (!m_settings.Display)
        return false;
    int w = 0, h = 0;
    m_host.ScreenSize(w, h);
    // The size comes from the host if it reports one. Otherwise the existing surface size is kept,
    // then the picture size is used, then 640x480.
    if (w <= 0 || h <= 0) {
        if (m_screen) {
            w = m_screenWidth;
            h = m_screenHeight;
        } else if (width > 0 && height > 0) {
            w = width;
            h = height;
        } else {
            w = 640;
            h = 480;
        }
    }
    // The mode is set again only when the size changed or force is given.
    if (m_screen && !force && w == m_screenWidth && h == m_screenHeight)
        return true;
    char driver[32] = {0};
    sdl::SDL_VideoDriverName(driver, sizeof(driver));
    // The dummy driver (no display) gets a 32-bit software surface. Other drivers get hardware
    // flags with a depth of 0, which SDL 1.2 takes as the current display depth.
    bool software = std::strcmp(driver, "dummy") == 0;
    Uint32 flags = software ? SDL_SWSURFACE : (SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_HWACCEL);
    if (!m_settings.WindowEmbedded)
        flags |= SDL_RESIZABLE;
    m_screen = sdl::SDL_SetVideoMode(w, h, software ? 32 : 0, flags);
    if (!m_screen) {
        Log(engine::llError, "SDL: could not set video mode.");
        m_screenWidth = m_screenHeight = 0;
        return false;
    }
    sdl::SDL_WM_SetCaption("Player", "Player");
    m_screenWidth = m_screen->w;
    m_screenHeight = m_screen->h;
    // Each new mode starts out black.
    sdl::SDL_FillRect(m_screen, nullptr, sdl::SDL_MapRGB(m_screen->format, 0, 0, 0));
    sdl::SDL_UpdateRect(m_screen, 0, 0, 0, 0);
    return true;
}

void TPlayback::Display(TPictureSlot& slot) {
    if (!slot.Overlay || !EnsureSurface(slot.Width, slot.Height, false))
        return;
    double aspect = DisplayAspect(m_host.ForcedAspect(), slot.SarNum, slot.SarDen, slot.Width,
                                  slot.Height, m_screenWidth, m_screenHeight);
    TPictureRect r = FitPicture(m_screenWidth, m_screenHeight, aspect);
    // Blending writes into the overlay itself, so a redraw of this slot shows the subtitle again.
    BlendSubtitles(slot);
    SDL_Rect rect{static_cast<Sint16>(r.X), static_cast<Sint16>(r.Y), static_cast<Uint16>(r.Width),
                  static_cast<Uint16>(r.Height)};
    sdl::SDL_DisplayYUVOverlay(slot.Overlay, &rect);
    if (m_host.PresentWanted())
        PresentSurface();
    if (IPlayerMonitor* monitor = m_host.Monitor())
        monitor->PictureShown(slot.Pts, MasterClock());
}

void TPlayback::HandleRedraw(bool recreateSurface) {
    if (!EnsureSurface(0, 0, recreateSurface))
        return;
    if (recreateSurface) {
        sdl::SDL_FillRect(m_screen, nullptr, sdl::SDL_MapRGB(m_screen->format, 0, 0, 0));
        sdl::SDL_UpdateRect(m_screen, 0, 0, 0, 0);
    }
    int shown;
    {
        // The shown slot may be outside the queue: keep the decoder off it while drawing.
        std::lock_guard guard(m_pictLock);
        // The slot the decoder is writing is never redrawn. m_slotRedrawing makes QueuePicture
        // wait before writing into the slot being drawn here.
        shown = m_lastShown >= 0 && m_lastShown != m_slotWriting ? m_lastShown : -1;
        m_slotRedrawing = shown;
    }
    if (shown >= 0) {
        Display(m_slots[shown]);
        std::lock_guard guard(m_pictLock);
        m_slotRedrawing = -1;
        m_pictChanged.notify_all();
    } else if (HasAudio() && m_showVisualisation) {
        DrawVisualisation();
    }
}

void TPlayback::HandleResize(int width, int height) {
    (void)width;
    (void)height;
    // The size passed in is not used. The surface is rebuilt at the host's size, falling back as
    // in EnsureSurface.
    HandleRedraw(true);
}

void TPlayback::FreeDisplay() {
    std::lock_guard guard(m_pictLock);
    for (auto& slot : m_slots) {
        if (slot.Overlay)
            sdl::SDL_FreeYUVOverlay(slot.Overlay);
        slot.Overlay = nullptr;
        slot.Allocated = false;
    }
    // The notify wakes a QueuePicture that is waiting for Allocated, so it checks its condition
    // again.
    m_pictChanged.notify_all();
    m_screen = nullptr; // the surface belongs to SDL until SDL_Quit
}

void TPlayback::PresentSurface() {
    if (!m_screen || !m_screen->format)
        return;
    const SDL_PixelFormat* f = m_screen->format;
    int bpp = f->BytesPerPixel;
    // Only 2 to 4 bytes per pixel are converted.
    if (bpp < 2 || bpp > 4)
        return;
    // The surface is locked only when SDL requires it, and unlocked only if that lock succeeded.
    bool locked = SDL_MUSTLOCK(m_screen) && sdl::SDL_LockSurface(m_screen) == 0;
    m_presentBitmap.SetSize(m_screen->w, m_screen->h);
    for (int y = 0; y < m_screen->h; ++y) {
        const std::uint8_t* src = static_cast<const std::uint8_t*>(m_screen->pixels) +
                                  static_cast<size_t>(y) * m_screen->pitch;
        std::uint8_t* dst = m_presentBitmap.Row(y);
        for (int x = 0; x < m_screen->w; ++x, src += bpp, dst += 3) {
            Uint32 p = 0;
            std::memcpy(&p, src, bpp); // little-endian machine
            // Mask and shift extract each channel, and the loss restores its 8-bit scale. Example:
            // red in 16-bit 565 is mask 0xF800, shift 11, loss 3. The bitmap row is stored in B,
            // G, R order.
            dst[0] = static_cast<std::uint8_t>(((p & f->Bmask) >> f->Bshift) << f->Bloss);
            dst[1] = static_cast<std::uint8_t>(((p & f->Gmask) >> f->Gshift) << f->Gloss);
            dst[2] = static_cast<std::uint8_t>(((p & f->Rmask) >> f->Rshift) << f->Rloss);
        }
    }
    if (locked)
        sdl::SDL_UnlockSurface(m_screen);
    m_host.Present(m_presentBitmap);
}

void TPlayback::DrawVisualisation() {
    if (!EnsureSurface(0, 0, false))
        return;
    int w = m_screenWidth, h = m_screenHeight;
    // At least 1024 samples are taken so that the bar mode has a full block, and at least w for
    // one column per pixel.
    std::vector<std::int16_t> samples(std::max(w, 1024));
    {
        std::lock_guard guard(m_visLock);
        int n = static_cast<int>(samples.size());
        for (int i = 0; i < n; ++i)
            samples[i] = m_visSamples[(m_visIndex - n + i + kVisualSamples) % kVisualSamples];
    }
    Uint32 black = sdl::SDL_MapRGB(m_screen->format, 0, 0, 0);
    Uint32 colour = sdl::SDL_MapRGB(m_screen->format, 0x40, 0xE0, 0x80);
    sdl::SDL_FillRect(m_screen, nullptr, black);
    if (!m_frequencyBars) {
        // Waveform of the newest samples, one column per pixel.
        int middle = h / 2;
        for (int x = 0; x < w; ++x) {
            // samples holds at least w values, so this takes the newest w.
            int s = samples[samples.size() - w + x];
            // Example: with h of 480 and s of 16384, the amplitude is 120 px. Positive samples
            // extend above the middle line, others below it.
            int amplitude = std::abs(s) * middle / 32768;
            SDL_Rect r{static_cast<Sint16>(x),
                       static_cast<Sint16>(s > 0 ? middle - amplitude : middle), 1,
                       static_cast<Uint16>(std::max(amplitude, 1))};
            sdl::SDL_FillRect(m_screen, &r, colour);
        }
    } else {
        // Frequency bars of the newest 1024 samples in 64 bands (windowed DFT).
        constexpr int kSize = 1024, kBands = 64;
        const std::int16_t* block = samples.data() + samples.size() - kSize;
        int barWidth = std::max(w / kBands, 1);
        for (int band = 0; band < kBands; ++band) {
            double re = 0, im = 0;
            // The bins spread from 1 to about 504. Example: band 63 gives 1 + 63 × 511 / 64, about
            // 504.
            double k = 1 + band * (kSize / 2 - 1) / static_cast<double>(kBands);
            for (int i = 0; i < kSize; ++i) {
                // A Hann window reduces leakage between bins.
                double window = 0.5 - 0.5 * std::cos(2 * M_PI * i / (kSize - 1));
                double v = block[i] * window / 32768.0;
                re += v * std::cos(2 * M_PI * k * i / kSize);
                im -= v * std::sin(2 * M_PI * k * i / kSize);
            }
            double magnitude = std::sqrt(re * re + im * im) / (kSize / 4);
            // The square root compresses the range, and the bar is clamped to the surface height.
            int bar = std::min(h, static_cast<int>(h * std::sqrt(magnitude)));
            SDL_Rect r{static_cast<Sint16>(band * barWidth), static_cast<Sint16>(h - bar),
                       static_cast<Uint16>(std::max(barWidth - 1, 1)), static_cast<Uint16>(bar)};
            sdl::SDL_FillRect(m_screen, &r, colour);
        }
    }
    sdl::SDL_UpdateRect(m_screen, 0, 0, 0, 0);
    if (m_host.PresentWanted())
        PresentSurface();
}

bool TPlayback::CurrentFrame(TBitmap& bitmap, std::int64_t& position) {
    if (!HasVideo()) {
        bitmap.Clear();
        position = -1;
        return false;
    }
    std::lock_guard guard(m_pictLock);
    const AVFrame* frame = m_shownFrame.get();
    double pts = m_shownPts;
    // With no picture shown yet, the oldest queued picture is used.
    if (!frame && m_pictSize > 0) {
        frame = m_slots[m_pictRead].Frame.get();
        pts = m_slots[m_pictRead].Pts;
    }
    if (!frame) {
        // Nothing decoded yet: black at the decoded size.
        bitmap.Clear();
        bitmap.SetSize(std::max(FrameWidth(), 0), std::max(FrameHeight(), 0));
        position = 0;
        // Returns true only when the decoded size is known and not zero.
        return !bitmap.Empty();
    }
    if (!engine::FrameToBitmap(frame, bitmap, m_frameScaler)) {
        bitmap.Clear();
        position = -1;
        return false;
    }
    // The position is in microseconds from the start, as for the hook.
    position = std::llround(pts * 1000000.0) - m_startTime;
    return true;
}

void TPlayback::SubtitleThread() {
    AVCodecContext* codec = m_subtitleCodec.get();
    AVRational timeBase = m_input->streams[m_subtitleStream]->time_base;
    for (;;) {
        TPacketQueue::TEntry entry;
        if (m_subtitleq.Get(entry, true) < 0)
            break;
        if (entry.Kind == TPacketQueue::pkFlush) {
            ff::avcodec_flush_buffers(codec);
            std::lock_guard guard(m_subLock);
            // A flush frees every pending subtitle and wakes a decoder waiting for room.
            for (auto& item : m_subtitles)
                ff::avsubtitle_free(&item.Sub);
            m_subtitles.clear();
            m_subChanged.notify_all();
            continue;
        }
        if (entry.Kind != TPacketQueue::pkData)
            continue;
        TSubtitleItem item;
        int got = 0;
        if (ff::avcodec_decode_subtitle2(codec, &item.Sub, &got, entry.Packet.get()) < 0 || !got)
            continue;
        // AVSubtitle.pts is in microseconds; the packet pts is in the stream time base.
        if (item.Sub.pts != AV_NOPTS_VALUE)
            item.Pts = item.Sub.pts / 1000000.0;
        else if (entry.Packet->pts != AV_NOPTS_VALUE)
            item.Pts = entry.Packet->pts * av_q2d(timeBase);
        std::unique_lock guard(m_subLock);
        // At most 4 subtitles are kept pending. RetireSubtitles on the play thread frees room and
        // notifies.
        m_subChanged.wait(
            guard, [this] { return m_subtitles.size() < 4 || m_quit || m_subtitleq.Aborted(); });
        if (m_quit || m_subtitleq.Aborted()) {
            ff::avsubtitle_free(&item.Sub);
            break;
        }
        // The deque's copy now holds the subtitle's rectangles, which are freed at retirement or
        // flush.
        m_subtitles.push_back(item);
    }
}

void TPlayback::RetireSubtitles(double now) {
    std::lock_guard guard(m_subLock);
    while (!m_subtitles.empty()) {
        const TSubtitleItem& first = m_subtitles.front();
        // Display times are milliseconds after Pts. Example: Pts 10 with an end time of 3000 ends
        // after 13 s.
        bool ended = now > first.Pts + first.Sub.end_display_time / 1000.0;
        bool replaced = m_subtitles.size() > 1 &&
                        now >= m_subtitles[1].Pts + m_subtitles[1].Sub.start_display_time / 1000.0;
        if (!ended && !replaced)
            break;
        ff::avsubtitle_free(&m_subtitles.front().Sub);
        m_subtitles.pop_front();
        m_subChanged.notify_all();
    }
}

void TPlayback::BlendSubtitles(TPictureSlot& slot) {
    std::lock_guard guard(m_subLock);
    if (m_subtitles.empty() || !slot.Overlay)
        return;
    const TSubtitleItem& item = m_subtitles.front();
    // Only the front subtitle is drawn, and only once its start time is reached.
    if (slot.Pts < item.Pts + item.Sub.start_display_time / 1000.0)
        return;
    SDL_Overlay* o = slot.Overlay;
    sdl::SDL_LockYUVOverlay(o);
    for (unsigned i = 0; i < item.Sub.num_rects; ++i) {
        const AVSubtitleRect* rect = item.Sub.rects[i];
        if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1])
            continue; // text subtitles are not drawn
        const std::uint32_t* palette = reinterpret_cast<const std::uint32_t*>(rect->data[1]);
        for (int y = 0; y < rect->h; ++y) {
            int oy = rect->y + y;
            if (oy < 0 || oy >= o->h)
                continue;
            for (int x = 0; x < rect->w; ++x) {
                int ox = rect->x + x;
                if (ox < 0 || ox >= o->w)
                    continue;
                // Each byte of data[0] indexes the palette, whose entries are read as A, R, G, B
                // from the high byte down.
                std::uint32_t c = palette[rect->data[0][y * rect->linesize[0] + x]];
                int a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                if (a == 0)
                    continue;
                auto blend = [a](std::uint8_t& dst, int value) {
                    // Example: a = 128, dst = 16 and value = 235 give (16×127 + 235×128) / 255 =
                    // 125.
                    dst = static_cast<std::uint8_t>((dst * (255 - a) + value * a) / 255);
                };
                // RGB is converted to limited-range YCbCr in integer fixed point, scaled by 256.
                int luma = (66 * r + 129 * g + 25 * b + 128) / 256 + 16;
                blend(o->pixels[0][oy * o->pitches[0] + ox], luma);
                // 4:2:0 shares one chroma sample per 2×2 block, so chroma is blended only at even
                // coordinates. V goes to plane 1 and U to plane 2, following the YV12 order.
                if ((ox & 1) == 0 && (oy & 1) == 0) {
                    int u = (-38 * r - 74 * g + 112 * b + 128) / 256 + 128;
                    int v = (112 * r - 94 * g - 18 * b + 128) / 256 + 128;
                    blend(o->pixels[1][(oy / 2) * o->pitches[1] + ox / 2], v);
                    blend(o->pixels[2][(oy / 2) * o->pitches[2] + ox / 2], u);
                }
            }
        }
    }
    sdl::SDL_UnlockYUVOverlay(o);
}

} // namespace vantiq::media
