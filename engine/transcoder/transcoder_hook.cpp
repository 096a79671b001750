// Pre-processing of decoded video frames (deinterlacing and the per-frame hook with its 24-bit
// BGR bitmap) and the throttled preview step.
#include "engine/av/library_lock.h"
#include "engine/av/stream_shape.h"
#include "engine/picture/frame_bitmap_conversion.h"
#include "engine/transcoder/transcoder_core.h"
#include "platform/text.h"

namespace vantiq::engine {

namespace {
constexpr std::int64_t kPreviewInterval = 100000; // microseconds
} // namespace

AVFrame* TTranscoderCore::PreProcessVideo(TInputStream& ist, AVFrame* frame) {
    const bool hook = HookActive && m_owner.m_hook;
    if (!Options.DoDeinterlace && !hook && !Options.UsingVhook)
        return frame;
    // The deinterlacer and the hook write into a picture of their own: the decoder may still
    // refer to the decoded one. The deinterlacer works on a copy; the hook only reads the
    // decoded picture and writes its result into a new one, so nothing is copied for it.
    AVFrame* picture = m_hookPicture.get();
    ff::av_frame_unref(picture);
    AVFrame* source = frame;
    if (Options.DoDeinterlace || !hook) {
        if (ff::av_frame_ref(picture, frame) < 0 || ff::av_frame_make_writable(picture) < 0) {
            ff::av_frame_unref(picture);
            Log(llError, "hook buf malloc error.");
            return frame;
        }
        if (Options.DoDeinterlace && !Deinterlace(picture))
            Log(llError, "Deinterlacing failed.");
        source = picture;
    }
    ++m_hookFrameNumber;
    if (!hook)
        return picture;

    if (!FrameToBitmap(source, m_hookBitmap, m_toRgb)) {
        Log(llError, "Cannot initialize the toRGB conversion context");
        HookActive = false;
        return source;
    }
    // A turned source: the hook draws on the picture standing as it is shown, which is turned
    // back afterwards (the filter chain turns the frame itself later).
    const int turn = StreamRotation(ist.Stream);
    if (turn != 0) {
        TurnBitmap(m_hookBitmap, turn, m_hookTurned);
        std::swap(m_hookBitmap, m_hookTurned);
    }
    PHookInfo info;
    info.Bitmap = &m_hookBitmap;
    info.FrameNumber = m_hookFrameNumber;
    info.PTS = ist.Pts;
    info.Update = true;
    info.StopHook = false;
    try {
        m_owner.m_hook(m_owner, info);
    } catch (const std::exception& e) {
        Log(llError, std::string("Error occurs OnCustomHook: ") + e.what());
        info.Update = false;
    } catch (...) {
        Log(llError, "Error occurs OnCustomHook: unknown exception");
        info.Update = false;
    }
    if (info.StopHook)
        HookActive = false;
    if (turn != 0 && info.Update) {
        TurnBitmap(m_hookBitmap, 360 - turn, m_hookTurned);
        std::swap(m_hookBitmap, m_hookTurned);
    }
    // A hook that changed the bitmap's shape has no picture to give back.
    const TBitmap24& b = m_hookBitmap;
    if (b.Width != source->width || b.Height != source->height ||
        b.Stride != TBitmap24::StrideFor(b.Width) ||
        b.Pixels.size() < static_cast<size_t>(b.Stride) * static_cast<size_t>(b.Height)) {
        info.Update = false;
        m_hookBitmap = TBitmap24();
    }
    if (!info.Update)
        return source;
    if (source == frame) {
        picture->format = frame->format;
        picture->width = frame->width;
        picture->height = frame->height;
        if (ff::av_frame_get_buffer(picture, 0) < 0 ||
            ff::av_frame_copy_props(picture, frame) < 0) {
            ff::av_frame_unref(picture);
            Log(llError, "hook buf malloc error.");
            return frame;
        }
    }
    if (!BitmapToFrame(m_hookBitmap, picture, m_fromRgb)) {
        Log(llError, "Cannot initialize the fromRGB conversion context");
        HookActive = false;
        // The new picture holds nothing yet: the frame goes on unchanged.
        if (source == frame) {
            ff::av_frame_unref(picture);
            return frame;
        }
    }
    return picture;
}

void TTranscoderCore::PreviewStep(const AVFrame* picture, std::int64_t ptsMicroseconds,
                                  int frameNumber) {
    const int flags = m_owner.m_previewFlags;
    if (!(flags & (kPreviewBitmap | kPreviewWindow)))
        return;
    const std::int64_t now = ff::av_gettime_relative();
    if (m_lastPreview && now - m_lastPreview < kPreviewInterval)
        return;
    const bool toBitmap = (flags & kPreviewBitmap) && m_owner.m_onPreviewBitmap;
    const bool toWindow = !toBitmap && (flags & kPreviewWindow) && m_owner.m_onPreviewWindow;
    if (!toBitmap && !toWindow)
        return;
    {
        // The conversion is the preview step proper; the callbacks run after the lock is
        // released (they may wait for the main thread, which may be changing the flags).
        std::lock_guard guard(EngineLock());
        if (!FrameToBitmap(picture, m_previewBitmap, m_previewToRgb)) {
            Log(llError, "Cannot initialize the toRGB conversion context");
            m_owner.m_previewFlags &= ~kPreviewBitmap;
            return;
        }
    }
    m_lastPreview = now;
    if (toBitmap) {
        TPreviewInfo info;
        info.Bitmap = &m_previewBitmap;
        info.FrameNumber = frameNumber;
        info.PTS = ptsMicroseconds;
        m_owner.m_onPreviewBitmap(m_owner, info);
        return;
    }
    const std::string caption = platform::DurationText(std::max<std::int64_t>(ptsMicroseconds, 0));
    if (!m_owner.m_onPreviewWindow(m_owner, m_previewBitmap, caption)) {
        std::lock_guard guard(EngineLock());
        m_owner.m_previewFlags &= ~kPreviewWindow;
    }
}

} // namespace vantiq::engine
