// Pre-processing of decoded video frames (deinterlacing and the per-frame hook with its 24-bit
// BGR bitmap) and the throttled preview step.
#include "engine/library_lock.h"
#include "engine/transcoder_core.h"

#include <cstring>

namespace vantiq::engine {

namespace {
// Minimum gap between two previews in av_gettime_relative time: 100000 µs is 0.1 s, so at 30 fps
// (one frame every 33 ms) roughly one frame in three is converted.
constexpr std::int64_t kPreviewInterval = 100000; // microseconds

// Packed BGR with even dimensions and the bitmap's row size: rows are copied as they are.
bool DirectCopy(const AVFrame* frame, const TBitmap24& bitmap) {
    // Both directions use this test; when it holds, one memcpy of Pixels.size() bytes replaces the
    // swscale pass, because the frame's row pitch equals the bitmap's stride.
    return frame->format == AV_PIX_FMT_BGR24 && frame->width % 2 == 0 && frame->height % 2 == 0 &&
           frame->linesize[0] == bitmap.Stride;
}
} // namespace

bool TTranscoderCore::FrameToBitmap(const AVFrame* frame, TBitmap24& bitmap, ff::SwsPtr& scaler) {
    // SetSize comes first because DirectCopy compares the frame's linesize with the stride that
    // SetSize has just set.
    bitmap.SetSize(frame->width, frame->height);
    if (DirectCopy(frame, bitmap)) {
        std::memcpy(bitmap.Pixels.data(), frame->data[0], bitmap.Pixels.size());
        return true;
    }
    // sws_getCachedContext may free the context it is given and return a new one, or return null.
    // The release() and reset(ctx) pair keeps the caller's scaler holding whatever came back, so
    // it never holds a freed pointer.
    SwsContext* ctx = ff::sws_getCachedContext(
        scaler.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    scaler.reset(ctx);
    // The scaler is already null here, so the next call builds a fresh context.
    if (!ctx)
        return false;
    std::uint8_t* dst[4] = {bitmap.Pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {bitmap.Stride, 0, 0, 0};
    // Input and output sizes are equal, so this pass only converts the pixel format into the
    // single BGR plane.
    ff::sws_scale(ctx, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    return true;
}

// Reverse of FrameToBitmap, writing into the frame's existing buffers with the frame's own size
// and format. It caches its context in m_fromRgb.
bool TTranscoderCore::BitmapToFrame(const TBitmap24& bitmap, AVFrame* frame) {
    if (DirectCopy(frame, bitmap)) {
        std::memcpy(frame->data[0], bitmap.Pixels.data(), bitmap.Pixels.size());
        return true;
    }
    SwsContext* ctx = ff::sws_getCachedContext(m_fromRgb.release(), bitmap.Width, bitmap.Height,
                                               AV_PIX_FMT_BGR24, frame->width, frame->height,
                                               static_cast<AVPixelFormat>(frame->format),
                                               SWS_BICUBIC, nullptr, nullptr, nullptr);
    m_fromRgb.reset(ctx);
    if (!ctx)
        return false;
    const std::uint8_t* src[4] = {bitmap.Pixels.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {bitmap.Stride, 0, 0, 0};
    ff::sws_scale(ctx, src, srcStride, 0, bitmap.Height, frame->data, frame->linesize);
    return true;
}

AVFrame* TTranscoderCore::PreProcessVideo(TInputStream& ist, AVFrame* frame) {
    const bool hook = HookActive && m_owner.m_hook;
    // With no deinterlacing, no hook and no vhook, the decoder's frame goes on untouched.
    // UsingVhook alone still yields the private copy below.
    if (!Options.DoDeinterlace && !hook && !Options.UsingVhook)
        return frame;
    // The hook and the deinterlacer work on a private copy: the decoder may still refer to
    // the decoded picture.
    AVFrame* picture = m_hookPicture.get();
    // Drops the previous frame's reference, since av_frame_ref needs an empty destination.
    ff::av_frame_unref(picture);
    // av_frame_make_writable copies the buffers when they are shared. If either step fails, the
    // original frame goes on unprocessed.
    if (ff::av_frame_ref(picture, frame) < 0 || ff::av_frame_make_writable(picture) < 0) {
        ff::av_frame_unref(picture);
        Log(llError, "hook buf malloc error.");
        return frame;
    }
    if (Options.DoDeinterlace && !Deinterlace(picture))
        Log(llError, "Deinterlacing failed.");
    // Counts every copied frame, including frames when the hook is off, so FrameNumber counts from
    // the first frame that was copied.
    ++m_hookFrameNumber;
    if (!hook)
        return picture;

    if (!FrameToBitmap(picture, m_hookBitmap, m_toRgb)) {
        Log(llError, "Cannot initialize the toRGB conversion context");
        // A failed conversion turns the hook off for all later frames. This picture still goes on,
        // deinterlaced if that was asked for.
        HookActive = false;
        return picture;
    }
    PHookInfo info;
    info.Bitmap = &m_hookBitmap;
    info.FrameNumber = m_hookFrameNumber;
    info.PTS = ist.Pts;
    // The hook may clear Update to keep the picture as it was, and may set StopHook to end hooking
    // after this frame.
    info.Update = true;
    info.StopHook = false;
    try {
        m_owner.m_hook(m_owner, info);
    } catch (const std::exception& e) {
        Log(llError, std::string("Error occurs OnCustomHook: ") + e.what());
        // A hook that throws has its bitmap edits discarded.
        info.Update = false;
    } catch (...) {
        Log(llError, "Error occurs OnCustomHook: unknown exception");
        info.Update = false;
    }
    // A hook that changed the bitmap's shape has no picture to give back.
    const TBitmap24& b = m_hookBitmap;
    // Example: for a 640x360 picture, a hook that resized the bitmap to 320x180 fails the width
    // test, so the picture keeps its pre-hook pixels. The size test keeps BitmapToFrame from
    // reading past Pixels.
    if (b.Width != picture->width || b.Height != picture->height ||
        b.Stride != TBitmap24::StrideFor(b.Width) ||
        b.Pixels.size() < static_cast<size_t>(b.Stride) * static_cast<size_t>(b.Height)) {
        info.Update = false;
        m_hookBitmap = TBitmap24();
    }
    // A fromRGB failure also disables the hook, and the picture goes on as it was before the hook.
    if (info.Update && !BitmapToFrame(m_hookBitmap, picture)) {
        Log(llError, "Cannot initialize the fromRGB conversion context");
        HookActive = false;
    }
    if (info.StopHook)
        HookActive = false;
    return picture;
}

void TTranscoderCore::PreviewStep(const AVFrame* picture, std::int64_t ptsMicroseconds,
                                  int frameNumber) {
    const int flags = m_owner.m_previewFlags;
    // When neither preview kind is requested, there is no timing and no conversion.
    if (!(flags & (kPreviewBitmap | kPreviewWindow)))
        return;
    const std::int64_t now = ff::av_gettime_relative();
    // m_lastPreview of zero means no preview yet. Example: last preview at 1000000, now 1050000,
    // the gap is 50000 < 100000, so this frame is skipped.
    if (m_lastPreview && now - m_lastPreview < kPreviewInterval)
        return;
    const bool toBitmap = (flags & kPreviewBitmap) && m_owner.m_onPreviewBitmap;
    // The bitmap preview wins: the window preview runs only when the bitmap preview is off or has
    // no handler.
    const bool toWindow = !toBitmap && (flags & kPreviewWindow) && m_owner.m_onPreviewWindow;
    if (!toBitmap && !toWindow)
        return;
    {
        // The conversion is the preview step proper; the callbacks run after the lock is
        // released (they may wait for the main thread, which may be changing the flags).
        std::lock_guard guard(EngineLock());
        // On failure, kPreviewBitmap is cleared and m_lastPreview stays unchanged.
        if (!FrameToBitmap(picture, m_previewBitmap, m_previewToRgb)) {
            Log(llError, "Cannot initialize the toRGB conversion context");
            m_owner.m_previewFlags &= ~kPreviewBitmap;
            return;
        }
    }
    // The timestamp is set only after a successful conversion.
    m_lastPreview = now;
    if (toBitmap) {
        TPreviewInfo info;
        info.Bitmap = &m_previewBitmap;
        info.FrameNumber = frameNumber;
        info.PTS = ptsMicroseconds;
        m_owner.m_onPreviewBitmap(m_owner, info);
        return;
    }
    // A negative PTS shows as zero. Example: 3723456789 µs gives 3723456 ms, which shows as
    // 01:02:03.456, since %.2d pads to two digits.
    std::int64_t ms = std::max<std::int64_t>(ptsMicroseconds, 0) / 1000;
    std::string caption = Format("%.2d:%.2d:%.2d.%.3d", static_cast<int>(ms / 3600000),
                                 static_cast<int>(ms / 60000 % 60),
                                 static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    // A window handler that returns false turns the window preview off; the flag changes under the
    // same engine lock as the conversion.
    if (!m_owner.m_onPreviewWindow(m_owner, m_previewBitmap, caption)) {
        std::lock_guard guard(EngineLock());
        m_owner.m_previewFlags &= ~kPreviewWindow;
    }
}

} // namespace vantiq::engine
