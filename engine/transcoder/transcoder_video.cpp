// Video output stage: the output's time range, the "vf" filter graph or cropping and scaling,
// frame-rate synchronisation (drops and duplicates), encoding, deinterlacing.
#include "engine/transcoder/transcoder_core.h"
#include "engine/transcoder/transcoder_sync.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantiq::engine {

namespace {
// OutputEnd returns this value when the output has no end; it is never used as a real time.
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// Moves the data pointers of a picture so that it shows the rectangle without the bands.
bool CropPicture(AVFrame* frame, int top, int left, int width, int height) {
    // Hardware and bitstream formats have no addressable pixels to move. The rectangle must also
    // lie wholly inside the frame.
    const AVPixFmtDescriptor* desc =
        ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
        width <= 0 || height <= 0 || top < 0 || left < 0 || left + width > frame->width ||
        top + height > frame->height)
        return false;
    // This is the byte step per pixel for each plane: the largest step among the components stored
    // there.
    int steps[4] = {0, 0, 0, 0};
    for (int c = 0; c < desc->nb_components; ++c)
        steps[desc->comp[c].plane] = std::max(steps[desc->comp[c].plane], desc->comp[c].step);
    const bool palette = (desc->flags & AV_PIX_FMT_FLAG_PAL) != 0;
    // Planes are handled up to the first null data pointer.
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        // The palette in plane 1 of a paletted format is not pixel data and must keep its pointer.
        if (palette && p == 1)
            break;
        // Chroma planes are subsampled. Example: yuv420p with top 10 and left 6 moves planes 1 and
        // 2 by 5 lines and 3 pixels.
        bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        int sx = chroma ? desc->log2_chroma_w : 0;
        int sy = chroma ? desc->log2_chroma_h : 0;
        frame->data[p] += static_cast<std::ptrdiff_t>(top >> sy) * frame->linesize[p] +
                          static_cast<std::ptrdiff_t>(left >> sx) * steps[p];
    }
    // No pixel is copied; the picture still shares the frame's buffers and linesizes.
    frame->width = width;
    frame->height = height;
    return true;
}
} // namespace

// The frame is skipped when the encoder is closed, when it comes before the output start, or when
// it is at or after the output end.
void TTranscoderCore::DoVideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame) {
    if (!ost.EncoderOpen)
        return;
    const std::int64_t t = ist.Pts;
    if (t < OutputStart(ost))
        return;
    const std::int64_t end = OutputEnd(ost);
    if (end != kNoLimit && t >= end)
        return;

    // A change of size or pixel format recomputes the crop bands and rebuilds the filter graph or
    // the scaler.
    const bool changed = frame->width != ost.SourceWidth || frame->height != ost.SourceHeight ||
                         frame->format != ost.SourcePixFmt;
    if (changed) {
        LogFmt(llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s", ist.FileIndex,
               ist.StreamIndex, frame->width, frame->height,
               ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)));
        // The bands keep their share of the picture, on even values (bands count in the
        // upright picture: a quarter turn swaps its sides).
        if (ost.SourceWidth > 0 && ost.SourceHeight > 0) {
            const bool quarter = ost.Rotation == 90 || ost.Rotation == 270;
            const int oldW = quarter ? ost.SourceHeight : ost.SourceWidth;
            const int oldH = quarter ? ost.SourceWidth : ost.SourceHeight;
            const int newW = quarter ? frame->height : frame->width;
            const int newH = quarter ? frame->width : frame->height;
            // Example: a top band of 20 on 480 lines becomes 20*1080/480 = 45 at 1080 lines, then
            // 44 after clearing the low bit.
            ost.CropTop = (ost.CropTop * newH / oldH) & ~1;
            ost.CropBottom = (ost.CropBottom * newH / oldH) & ~1;
            ost.CropLeft = (ost.CropLeft * newW / oldW) & ~1;
            ost.CropRight = (ost.CropRight * newW / oldW) & ~1;
        }
        ost.SourceWidth = frame->width;
        ost.SourceHeight = frame->height;
        ost.SourcePixFmt = static_cast<AVPixelFormat>(frame->format);
        if (ost.Graph || !ost.Filters.empty()) {
            // The open encoder's size is saved, so a graph that now yields another size can be
            // detected and the size restored before failing.
            int w = ost.Encoder->width, h = ost.Encoder->height;
            SetUpVideoFilters(ost);
            // The encoder is open: the graph must still deliver its size.
            if (ost.Encoder->width != w || ost.Encoder->height != h) {
                ost.Encoder->width = w;
                ost.Encoder->height = h;
                throw FFmpegException("Error opening filters!");
            }
        } else {
            AVCodecContext* enc = ost.Encoder.get();
            // This is the size left after cropping; scaling is needed when it or the pixel format
            // differs from the encoder's.
            int cw = frame->width - ost.CropLeft - ost.CropRight;
            int ch = frame->height - ost.CropTop - ost.CropBottom;
            ost.ScaleNeeded =
                cw != enc->width || ch != enc->height || frame->format != enc->pix_fmt;
            // The old scaler is dropped either way and is only rebuilt when scaling is needed.
            ost.Scaler.reset();
            if (ost.ScaleNeeded)
                CreateScaler(ost, cw, ch, static_cast<AVPixelFormat>(frame->format));
        }
    }

    if (ost.Graph) {
        // The clone carries the pts, so the caller's frame keeps its own.
        ff::FramePtr in(ff::av_frame_clone(frame));
        if (!in)
            throw FFmpegException("Video encoding failed");
        in->pts = t;
        int r = ff::av_buffersrc_add_frame_flags(ost.FilterSource, in.get(), 0);
        if (r < 0)
            throw FFmpegException("Error opening filters: " + LibraryErrorString(r), r);
        // The frames the graph produces are drained and emitted right away.
        PullFiltered(ost);
        return;
    }

    // The picture is a new reference to the frame's buffers, so cropping changes only its
    // pointers.
    ff::FramePtr picture(ff::av_frame_alloc());
    if (!picture || ff::av_frame_ref(picture.get(), frame) < 0)
        throw FFmpegException("Video encoding failed");
    if (ost.Cropping) {
        int w = frame->width - ost.CropLeft - ost.CropRight;
        int h = frame->height - ost.CropTop - ost.CropBottom;
        // A crop that fails stops the run when ExitOnError is set. Otherwise the error is logged
        // and the frame is skipped.
        if (!CropPicture(picture.get(), ost.CropTop, ost.CropLeft, w, h)) {
            if (Options.ExitOnError)
                throw FFmpegException("error cropping picture");
            Log(llError, "error cropping picture");
            return;
        }
    }
    if (ost.ScaleNeeded) {
        AVCodecContext* enc = ost.Encoder.get();
        ff::FramePtr scaled(ff::av_frame_alloc());
        if (!scaled)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        scaled->format = enc->pix_fmt;
        scaled->width = enc->width;
        scaled->height = enc->height;
        if (ff::av_frame_get_buffer(scaled.get(), 0) < 0)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        // The frame properties are copied before the scaled frame replaces the source picture.
        ff::av_frame_copy_props(scaled.get(), picture.get());
        ff::sws_scale(ost.Scaler.get(), picture->data, picture->linesize, 0, picture->height,
                      scaled->data, scaled->linesize);
        picture = std::move(scaled);
    }
    EmitVideo(ost, picture.get(), t);
}

void TTranscoderCore::PullFiltered(TOutputStream& ost) {
    // One frame is reused for every pull and unreferenced after each emit.
    ff::FramePtr out(ff::av_frame_alloc());
    const AVRational tb = ff::av_buffersink_get_time_base(ost.FilterSink);
    for (;;) {
        int r = ff::av_buffersink_get_frame(ost.FilterSink, out.get());
        // EAGAIN means the graph needs more input, and EOF means it is finished; neither is an
        // error.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            throw FFmpegException("Error opening filters: " + LibraryErrorString(r), r);
        // The sink time base is rescaled to AV_TIME_BASE. A frame without a pts gets
        // OutputTime(ost) times AV_TIME_BASE plus the output start.
        std::int64_t time =
            out->pts != AV_NOPTS_VALUE
                ? ff::av_rescale_q(out->pts, tb, AV_TIME_BASE_Q)
                : static_cast<std::int64_t>(OutputTime(ost) * AV_TIME_BASE) + OutputStart(ost);
        EmitVideo(ost, out.get(), time);
        ff::av_frame_unref(out.get());
    }
}

void TTranscoderCore::EmitVideo(TOutputStream& ost, AVFrame* picture, std::int64_t time) {
    AVCodecContext* enc = ost.Encoder.get();
    const AVFormatContext* oc = m_outputFiles[static_cast<size_t>(ost.FileIndex)]->Context.get();
    // This is the position in encoder frame units. Example: 2,000,000 µs after the start with time
    // base 1/25 gives 2 / 0.04 = 50.
    const double syncIpts =
        static_cast<double>(time - OutputStart(ost)) / AV_TIME_BASE / av_q2d(enc->time_base);
    const int vsync = Options.VideoSyncMethod;
    const bool variableFormat = (oc->oformat->flags & AVFMT_VARIABLE_FPS) != 0;
    const bool variable = vsync == 2 || (vsync == -1 && variableFormat);
    // Constant frame rate goes through the grid: a frame is only held here and is written once a
    // later frame settles its slot.
    if (vsync != 0 && !variable) {
        // Constant frame rate: the frame grid, nearest frame per slot.
        TGridAction action = PlaceOnGrid(syncIpts, ost.SyncOpts, ost.HeldPicture != nullptr,
                                         ost.HeldSlot, ost.HeldTime);
        // Replace counts the held frame as dropped, then falls through so the new frame takes its
        // place.
        if (action == TGridAction::Drop || action == TGridAction::Replace) {
            ++m_dropFrames;
            if (Options.Verbose > 2)
                Log(llVerbose, "*** drop!");
            if (action == TGridAction::Drop)
                return;
        }
        // The held frame goes out first, with repeats for any slots before it, and then this frame
        // is held.
        if (action == TGridAction::EmitAndHold)
            EmitHeld(ost);
        // The held frame is a clone, so it stays valid after the caller's picture is reused.
        ost.HeldPicture.reset(ff::av_frame_clone(picture));
        if (!ost.HeldPicture)
            throw FFmpegException("Video encoding failed");
        ost.HeldSlot = std::llround(syncIpts);
        ost.HeldTime = syncIpts;
        return;
    }

    TVideoSyncDecision d =
        DecideVideoSync(syncIpts - static_cast<double>(ost.SyncOpts), vsync, variableFormat);
    // In passthrough the position follows the frame time but never moves back.
    if (vsync == 0)
        ost.SyncOpts = std::max<std::int64_t>(ost.SyncOpts, std::llrint(syncIpts));
    if (d.MovePosition)
        ost.SyncOpts = std::llrint(syncIpts);
    if (d.Frames == 0) {
        ++m_dropFrames;
        if (Options.Verbose > 2)
            Log(llVerbose, "*** drop!");
        return;
    }
    // Once MaxFrames frames are written, more frames are ignored.
    if (ost.MaxFrames - ost.FrameNumber <= 0)
        return;
    // The frame is written at the current position, which then moves on by one.
    EncodeVideoFrame(ost, picture, ost.SyncOpts++);
    if (!ost.LastPicture)
        ost.LastPicture.reset(ff::av_frame_alloc());
    // A reference to the last written picture is kept; EmitHeld repeats it to fill gaps.
    ff::av_frame_unref(ost.LastPicture.get());
    if (ost.LastPicture)
        ff::av_frame_ref(ost.LastPicture.get(), picture);
}

void TTranscoderCore::EmitHeld(TOutputStream& ost) {
    // Taking the held frame clears the held state, so a second call does nothing.
    ff::FramePtr held = std::move(ost.HeldPicture);
    if (!held)
        return;
    const std::int64_t left = ost.MaxFrames - ost.FrameNumber;
    if (left <= 0)
        return;
    // The slots before the held frame's own repeat the picture before it (the held frame
    // itself when nothing came before).
    const std::int64_t gap = std::max<std::int64_t>(ost.HeldSlot - ost.SyncOpts, 0);
    // One frame is always kept for the held picture. Example: SyncOpts 10, HeldSlot 13 and 5
    // frames left give 3 repeats at 10 to 12, then the held frame at 13.
    const std::int64_t dups = std::min<std::int64_t>(gap, left - 1);
    if (dups > 0) {
        m_dupFrames += dups;
        if (Options.Verbose > 2)
            LogFmt(llVerbose, "*** %lld dup!", static_cast<long long>(dups));
        AVFrame* previous = ost.LastPicture ? ost.LastPicture.get() : held.get();
        for (std::int64_t i = 0; i < dups; ++i)
            EncodeVideoFrame(ost, previous, ost.SyncOpts++);
    }
    // The held frame never goes before the next free slot.
    ost.SyncOpts = std::max(ost.SyncOpts, ost.HeldSlot);
    EncodeVideoFrame(ost, held.get(), ost.SyncOpts++);
    ost.LastPicture = std::move(held);
}

void TTranscoderCore::EncodeVideoFrame(TOutputStream& ost, AVFrame* picture, std::int64_t pts) {
    AVCodecContext* enc = ost.Encoder.get();
    // The clone gets its own pts and flags, so the source picture stays unchanged.
    ff::FramePtr frame(ff::av_frame_clone(picture));
    if (!frame)
        throw FFmpegException("Video encoding failed");
    frame->pts = pts;
    // Clearing the picture type and key flag lets the encoder choose them.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    frame->key_frame = 0;
    frame->sample_aspect_ratio = enc->sample_aspect_ratio;
    if (ost.TopFieldFirst >= 0) {
        frame->interlaced_frame = 1;
        frame->top_field_first = ost.TopFieldFirst;
    }
    if (ost.QScale > 0)
        frame->quality =
            Options.SameQuant && picture->quality > 0 ? picture->quality : enc->global_quality;
    int r = ff::avcodec_send_frame(enc, frame.get());
    if (r < 0)
        throw FFmpegException("Video encoding failed", r);
    // The frame is counted once the encoder accepts it; its packets are written right away.
    ++ost.FrameNumber;
    ReceivePackets(ost);
    // The preview time converts the encoder pts back to AV_TIME_BASE and adds the output start.
    PreviewStep(picture, ff::av_rescale_q(pts, enc->time_base, AV_TIME_BASE_Q) + OutputStart(ost),
                m_hookFrameNumber > 0 ? m_hookFrameNumber : static_cast<int>(ost.FrameNumber));
}

// The order matters: the graph is drained first, then the held frame is written, and only then is
// the encoder flushed, because it takes no frames after the null one.
void TTranscoderCore::FlushVideo(TOutputStream& ost) {
    if (ost.Graph && ost.FilterSource) {
        int r = ff::av_buffersrc_add_frame_flags(ost.FilterSource, nullptr, 0);
        if (r >= 0)
            PullFiltered(ost);
    }
    EmitHeld(ost);
    int r = ff::avcodec_send_frame(ost.Encoder.get(), nullptr);
    // AVERROR_EOF here means the encoder was already flushed, so it is not treated as an error.
    if (r < 0 && r != AVERROR_EOF)
        throw FFmpegException("Video encoding failed", r);
    ReceivePackets(ost);
}

// A vertical low-pass over every line of each plane of 8-bit planar pictures, the classic
// "-1 4 2 4 -1" kernel; other formats are not deinterlaced.
bool TTranscoderCore::Deinterlace(AVFrame* frame) {
    const AVPixFmtDescriptor* desc =
        ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // The five-tap filter needs at least 5 lines. Only planar, non-RGB, 8-bit formats are
    // accepted.
    if (!desc || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) || (desc->flags & AV_PIX_FMT_FLAG_RGB) ||
        desc->comp[0].depth != 8 || frame->height < 5)
        return false;
    std::vector<std::uint8_t> copy;
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        bool chroma = p == 1 || p == 2;
        // Negating before the shift rounds up. Example: width 101 with log2 1 gives 51 chroma
        // samples.
        int w = chroma ? -((-frame->width) >> desc->log2_chroma_w) : frame->width;
        int h = chroma ? -((-frame->height) >> desc->log2_chroma_h) : frame->height;
        if (h < 5)
            continue;
        const int ls = frame->linesize[p];
        // Rows are read from a copy, so rows already filtered do not feed the lines below.
        copy.assign(frame->data[p], frame->data[p] + static_cast<size_t>(ls) * h);
        for (int y = 0; y < h; ++y) {
            // At the top and bottom edges the nearest row stands in for any row outside the plane.
            const std::uint8_t* r0 = copy.data() + static_cast<size_t>(std::max(y - 2, 0)) * ls;
            const std::uint8_t* r1 = copy.data() + static_cast<size_t>(std::max(y - 1, 0)) * ls;
            const std::uint8_t* r2 = copy.data() + static_cast<size_t>(y) * ls;
            const std::uint8_t* r3 = copy.data() + static_cast<size_t>(std::min(y + 1, h - 1)) * ls;
            const std::uint8_t* r4 = copy.data() + static_cast<size_t>(std::min(y + 2, h - 1)) * ls;
            std::uint8_t* dst = frame->data[p] + static_cast<size_t>(y) * ls;
            for (int x = 0; x < w; ++x) {
                // The weights sum to 8; +4 rounds before the divide by 8. A negative result is
                // clamped to 0.
                int v = (-r0[x] + 4 * r1[x] + 2 * r2[x] + 4 * r3[x] - r4[x] + 4) >> 3;
                dst[x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    return true;
}

} // namespace vantiq::engine
