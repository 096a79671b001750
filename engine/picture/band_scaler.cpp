#include "engine/picture/band_scaler.h"

#include "engine/picture/shared_worker.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vantiq::engine {

namespace {

// Rows converted past the cut in each band. The scaler's vertical filters reach a few rows
// (more for chroma planes subsampled four times); 32 keeps a wide berth. A multiple of 16, so
// that the bottom band starts on the same dither phase and chroma row as the whole picture.
constexpr int kMargin = 32;
// Below this height the second thread does not pay for itself.
constexpr int kMinBandedHeight = 288;

int ChromaShift(const AVPixFmtDescriptor* desc, int plane) {
    return plane == 1 || plane == 2 ? desc->log2_chroma_h : 0;
}

int PlaneCount(const AVPixFmtDescriptor* desc) {
    int planes = 0;
    for (int i = 0; i < desc->nb_components; ++i)
        planes = std::max(planes, desc->comp[i].plane + 1);
    return planes;
}

// Formats whose planes can be cut at a row: not paletted (the palette lives in a plane of its
// own and output uses error diffusion), not packed into bits, not in hardware memory.
bool CuttableFormat(const AVPixFmtDescriptor* desc) {
    return desc &&
           !(desc->flags &
             (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL)) &&
           PlaneCount(desc) <= 4;
}

} // namespace

bool TBandScaler::Bandable(int height, AVPixelFormat srcFormat, AVPixelFormat dstFormat) {
    const AVPixFmtDescriptor* s = ff::av_pix_fmt_desc_get(srcFormat);
    const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(dstFormat);
    if (height < kMinBandedHeight || !CuttableFormat(s) || !CuttableFormat(d))
        return false;
    // Every band must hold whole chroma rows, or the chroma positions of a band differ from
    // those of the whole picture.
    const int shift = std::max(s->log2_chroma_h, d->log2_chroma_h);
    return height % (1 << shift) == 0;
}

void TBandScaler::Reset() {
    m_whole.reset();
    m_top.reset();
    m_bottom.reset();
    m_scratch.reset();
    m_width = m_height = 0;
    m_srcFormat = m_dstFormat = AV_PIX_FMT_NONE;
    m_banded = false;
}

bool TBandScaler::Prepare(int width, int height, AVPixelFormat srcFormat, AVPixelFormat dstFormat) {
    if (width == m_width && height == m_height && srcFormat == m_srcFormat &&
        dstFormat == m_dstFormat && (m_whole || m_top))
        return true;
    Reset();
    // The library asserts (and aborts) on formats it does not know.
    if (!ff::sws_isSupportedInput(srcFormat) || !ff::sws_isSupportedOutput(dstFormat))
        return false;
    m_whole.reset(ff::sws_getContext(width, height, srcFormat, width, height, dstFormat, m_flags,
                                     nullptr, nullptr, nullptr));
    if (!m_whole)
        return false;
    m_width = width;
    m_height = height;
    m_srcFormat = srcFormat;
    m_dstFormat = dstFormat;
    m_wholeConversions = 0;
    return true;
}

void TBandScaler::MakeBands() {
    auto context = [&](int rows) {
        return ff::SwsPtr(ff::sws_getContext(m_width, rows, m_srcFormat, m_width, rows, m_dstFormat,
                                             m_flags, nullptr, nullptr, nullptr));
    };
    const int height = m_height;
    m_cut = (height / 2) & ~15;
    // The top band's height keeps the whole picture's remainder by 16, the bottom band's has it
    // by construction: conversions that depend on the height's parity (or its alignment)
    // choose the same way in every band.
    m_topRows = std::min(height, m_cut + kMargin + height % 16);
    m_bottomFirst = m_cut - kMargin;
    ff::SwsPtr top = context(m_topRows);
    ff::SwsPtr bottom = context(height - m_bottomFirst);
    ff::FramePtr scratch(ff::av_frame_alloc());
    if (!top || !bottom || !scratch)
        return; // the whole picture's context stays in use
    scratch->format = m_dstFormat;
    scratch->width = m_width;
    scratch->height = height - m_bottomFirst;
    if (ff::av_frame_get_buffer(scratch.get(), 0) < 0)
        return;
    m_top = std::move(top);
    m_bottom = std::move(bottom);
    m_scratch = std::move(scratch);
    m_whole.reset();
    m_banded = true;
}

bool TBandScaler::Convert(const std::uint8_t* const src[4], const int srcStride[4],
                          AVPixelFormat srcFormat, std::uint8_t* const dst[4],
                          const int dstStride[4], AVPixelFormat dstFormat, int width, int height) {
    if (width <= 0 || height <= 0 || !Prepare(width, height, srcFormat, dstFormat))
        return false;
    if (!m_banded) {
        // Pictures go whole until one (the second: the first warms the caches) shows that the
        // conversion is slow enough for a second thread to pay for itself (the library converts
        // the usual 4:2:0 pictures to the bitmap quickly). The result is the same either way.
        const bool timed =
            m_wholeConversions == 1 && WorkCanBeShared() && Bandable(height, srcFormat, dstFormat);
        if (m_wholeConversions < 2)
            ++m_wholeConversions;
        if (!timed) {
            ff::sws_scale(m_whole.get(), src, srcStride, 0, height, dst, dstStride);
            return true;
        }
        const auto start = std::chrono::steady_clock::now();
        ff::sws_scale(m_whole.get(), src, srcStride, 0, height, dst, dstStride);
        if (std::chrono::steady_clock::now() - start >= m_worthBanding)
            MakeBands();
        return true;
    }
    const AVPixFmtDescriptor* s = ff::av_pix_fmt_desc_get(srcFormat);
    const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(dstFormat);
    ShareWork(2, [&](int band) {
        if (band == 0) {
            // Straight into the picture: the rows past the cut are overwritten below.
            ff::sws_scale(m_top.get(), src, srcStride, 0, m_topRows, dst, dstStride);
            return;
        }
        const std::uint8_t* from[4] = {};
        for (int p = 0; p < PlaneCount(s); ++p)
            from[p] = src[p] + static_cast<std::ptrdiff_t>(m_bottomFirst >> ChromaShift(s, p)) *
                                   srcStride[p];
        ff::sws_scale(m_bottom.get(), from, srcStride, 0, height - m_bottomFirst, m_scratch->data,
                      m_scratch->linesize);
    });
    int rowBytes[4] = {};
    ff::av_image_fill_linesizes(rowBytes, dstFormat, width);
    for (int p = 0; p < PlaneCount(d); ++p) {
        const int shift = ChromaShift(d, p);
        const int first = m_cut >> shift, end = height >> shift, skip = kMargin >> shift;
        for (int y = first; y < end; ++y)
            std::memcpy(dst[p] + static_cast<std::ptrdiff_t>(y) * dstStride[p],
                        m_scratch->data[p] +
                            static_cast<std::ptrdiff_t>(y - first + skip) * m_scratch->linesize[p],
                        static_cast<size_t>(rowBytes[p]));
    }
    return true;
}

} // namespace vantiq::engine
