#include "engine/picture/bgr_to_yuv420.h"

#include "engine/picture/shared_worker.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VANTIQ_X86 1
#endif

namespace vantiq::engine {

namespace {

// Fixed point with 15 fraction bits: Y = 16 + 219/255 (0.299 R + 0.587 G + 0.114 B),
// U = 128 + 224/255 (B - Y') / 1.772, V = 128 + 224/255 (R - Y') / 1.402. The chroma weights
// of each row sum to zero, so that grey stays exactly grey.
constexpr int kShift = 15;
constexpr std::int32_t kYR = 8415, kYG = 16519, kYB = 3208;
constexpr std::int32_t kUR = -4857, kUG = -9535, kUB = 14392;
constexpr std::int32_t kVR = 14392, kVG = -12052, kVB = -2340;
constexpr std::int32_t kYOffset = (16 << kShift) + (1 << (kShift - 1));
// Chroma works on sums of four pixels: two more bits to shift out.
constexpr int kChromaShift = kShift + 2;
constexpr std::int32_t kCOffset = (128 << kChromaShift) + (1 << (kChromaShift - 1));

std::uint8_t Luma(std::int32_t b, std::int32_t g, std::int32_t r) {
    return static_cast<std::uint8_t>((kYR * r + kYG * g + kYB * b + kYOffset) >> kShift);
}

// Pixels [from, width) of a row pair, one pixel (luma) or pair of pixels (chroma) at a time.
void RowPairScalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* y0,
                   std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, int from, int width) {
    for (int i = from; i < width; ++i) {
        y0[i] = Luma(top[3 * i], top[3 * i + 1], top[3 * i + 2]);
        y1[i] = Luma(bottom[3 * i], bottom[3 * i + 1], bottom[3 * i + 2]);
    }
    for (int i = from / 2; i < width / 2; ++i) {
        const std::uint8_t* t = top + 6 * i;
        const std::uint8_t* d = bottom + 6 * i;
        const std::int32_t b = t[0] + t[3] + d[0] + d[3];
        const std::int32_t g = t[1] + t[4] + d[1] + d[4];
        const std::int32_t r = t[2] + t[5] + d[2] + d[5];
        u[i] = static_cast<std::uint8_t>((kUR * r + kUG * g + kUB * b + kCOffset) >> kChromaShift);
        v[i] = static_cast<std::uint8_t>((kVR * r + kVG * g + kVB * b + kCOffset) >> kChromaShift);
    }
}

#ifdef VANTIQ_X86

// The same arithmetic on 16 pixels at a time. (Lambdas would not inherit the target.)
#define VQ_SSSE3 __attribute__((target("ssse3")))

struct TChannels {
    __m128i B, G, R;
};

// Byte k of channel c comes from byte 3k + c of 48 bytes loaded as three parts.
struct TShuffleMasks {
    alignas(16) std::int8_t Bytes[3][3][16];
};

const TShuffleMasks& ShuffleMasks() {
    static const TShuffleMasks masks = [] {
        TShuffleMasks m{};
        for (int c = 0; c < 3; ++c)
            for (int part = 0; part < 3; ++part)
                for (int k = 0; k < 16; ++k) {
                    const int at = 3 * k + c - 16 * part;
                    m.Bytes[c][part][k] = at >= 0 && at < 16 ? static_cast<std::int8_t>(at) : -128;
                }
        return m;
    }();
    return masks;
}

VQ_SSSE3 __m128i Channel(const TShuffleMasks& m, int c, __m128i a, __m128i b, __m128i d) {
    const auto mask = [&m, c](int part) {
        return reinterpret_cast<const __m128i*>(m.Bytes[c][part]);
    };
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(mask(0))),
                                     _mm_shuffle_epi8(b, _mm_load_si128(mask(1)))),
                        _mm_shuffle_epi8(d, _mm_load_si128(mask(2))));
}

VQ_SSSE3 TChannels Deinterleave(const TShuffleMasks& m, const std::uint8_t* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    return {Channel(m, 0, a, b, d), Channel(m, 1, a, b, d), Channel(m, 2, a, b, d)};
}

// Weighted sums of 8 (R, G, B) 16-bit triples, offset and shifted, as 8 16-bit values. rg
// holds the R and G weights as 16-bit pairs, bz the B weight and zero.
VQ_SSSE3 __m128i Weigh(__m128i r, __m128i g, __m128i b, __m128i rg, __m128i bz, __m128i offset,
                       int shift) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r, g), rg),
                                                   _mm_madd_epi16(_mm_unpacklo_epi16(b, zero), bz)),
                                     offset);
    const __m128i hi = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r, g), rg),
                                                   _mm_madd_epi16(_mm_unpackhi_epi16(b, zero), bz)),
                                     offset);
    const __m128i count = _mm_cvtsi32_si128(shift);
    return _mm_packs_epi32(_mm_sra_epi32(lo, count), _mm_sra_epi32(hi, count));
}

// Two 16-bit weights as the pairs _mm_madd_epi16 takes.
__m128i WeightPair(std::int32_t low, std::int32_t high) {
    return _mm_set1_epi32(static_cast<std::int32_t>((static_cast<std::uint32_t>(high) << 16) |
                                                    (static_cast<std::uint32_t>(low) & 0xFFFF)));
}

VQ_SSSE3 void Luma16(const TChannels& p, std::uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rg = WeightPair(kYR, kYG), bz = WeightPair(kYB, 0);
    const __m128i offset = _mm_set1_epi32(kYOffset);
    const __m128i lo = Weigh(_mm_unpacklo_epi8(p.R, zero), _mm_unpacklo_epi8(p.G, zero),
                             _mm_unpacklo_epi8(p.B, zero), rg, bz, offset, kShift);
    const __m128i hi = Weigh(_mm_unpackhi_epi8(p.R, zero), _mm_unpackhi_epi8(p.G, zero),
                             _mm_unpackhi_epi8(p.B, zero), rg, bz, offset, kShift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
}

// Sums of the eight 2x2 blocks of 16 pixels of two rows, as 16-bit values.
VQ_SSSE3 __m128i BlockSums(__m128i top, __m128i bottom) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
    const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
    return _mm_packs_epi32(_mm_madd_epi16(lo, ones), _mm_madd_epi16(hi, ones));
}

// Returns the first pixel left to do.
VQ_SSSE3 int RowPairSsse3(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* y0,
                          std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v, int width) {
    const TShuffleMasks& masks = ShuffleMasks();
    const __m128i uRG = WeightPair(kUR, kUG), uB = WeightPair(kUB, 0);
    const __m128i vRG = WeightPair(kVR, kVG), vB = WeightPair(kVB, 0);
    const __m128i offset = _mm_set1_epi32(kCOffset);
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        const TChannels t = Deinterleave(masks, top + 3 * i);
        const TChannels d = Deinterleave(masks, bottom + 3 * i);
        Luma16(t, y0 + i);
        Luma16(d, y1 + i);
        const __m128i r = BlockSums(t.R, d.R);
        const __m128i g = BlockSums(t.G, d.G);
        const __m128i b = BlockSums(t.B, d.B);
        const __m128i uu = Weigh(r, g, b, uRG, uB, offset, kChromaShift);
        const __m128i vv = Weigh(r, g, b, vRG, vB, offset, kChromaShift);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + i / 2), _mm_packus_epi16(uu, uu));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + i / 2), _mm_packus_epi16(vv, vv));
    }
    return i;
}

#undef VQ_SSSE3

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

#endif

} // namespace

void Bgr24ToYuv420Rows(const std::uint8_t* bgr, int bgrStride, std::uint8_t* const dst[3],
                       const int dstStride[3], int width, int firstRow, int endRow) {
    for (int row = firstRow; row + 1 < endRow; row += 2) {
        const std::uint8_t* top = bgr + static_cast<std::ptrdiff_t>(row) * bgrStride;
        const std::uint8_t* bottom = top + bgrStride;
        std::uint8_t* y0 = dst[0] + static_cast<std::ptrdiff_t>(row) * dstStride[0];
        std::uint8_t* y1 = y0 + dstStride[0];
        std::uint8_t* u = dst[1] + static_cast<std::ptrdiff_t>(row / 2) * dstStride[1];
        std::uint8_t* v = dst[2] + static_cast<std::ptrdiff_t>(row / 2) * dstStride[2];
        int done = 0;
#ifdef VANTIQ_X86
        if (HasSsse3())
            done = RowPairSsse3(top, bottom, y0, y1, u, v, width);
#endif
        RowPairScalar(top, bottom, y0, y1, u, v, done, width);
    }
}

void Bgr24ToYuv420(const std::uint8_t* bgr, int bgrStride, std::uint8_t* const dst[3],
                   const int dstStride[3], int width, int height) {
    // Chunks of an even number of rows.
    ShareRows(width, height, 32, [&](int first, int end) {
        Bgr24ToYuv420Rows(bgr, bgrStride, dst, dstStride, width, first, end);
    });
}

} // namespace vantiq::engine
