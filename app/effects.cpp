#include "app/effects.h"

#include "engine/picture/shared_worker.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace vantiq::app {

namespace {

std::uint8_t ClampByte(std::int64_t v) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// Nearest integer, halves to even (the default rounding mode). Values far outside the tables'
// reach (only from out-of-range effect values) are held where the conversion is defined.
std::int64_t RoundHalfEven(double v) {
    constexpr double kLimit = 1e15;
    if (!(v > -kLimit))
        return static_cast<std::int64_t>(-kLimit);
    if (!(v < kLimit))
        return static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(std::nearbyint(v));
}

} // namespace

TColorTables MakeColorTables(std::int32_t brightness, std::int32_t contrast,
                             std::int32_t saturation) {
    TColorTables t;
    // The curve's slope is 1 / cos(90 degrees) at 100: use 99 there.
    const std::int32_t c = contrast == 100 ? 99 : contrast;
    // The two constants differ in their last digits; both are kept exactly, since stored
    // effect values must give the same picture wherever they are drawn.
    const double k = c > 0 ? 1.0 / std::cos(c * 0.015707963267948967) : std::cos(c * 0.015708);
    for (int i = 0; i < 256; ++i)
        t.L1[static_cast<size_t>(i)] = ClampByte(RoundHalfEven((i - 170) * k + 170));

    const std::int64_t b = brightness;
    for (int j = 0; j < 256; ++j) {
        // Signed division truncating toward zero, as C++ does.
        const std::int64_t v = ((256 - b) + b * j) / 256;
        t.L2[static_cast<size_t>(j)] = t.L1[ClampByte(v)];
    }

    // Held far beyond the useful range (every sum is clamped to a level anyway) so that no
    // later addition can overflow.
    constexpr std::int64_t kSatLimit = 1 << 24;
    for (int x = 0; x < 256; ++x)
        t.Sat[static_cast<size_t>(x)] = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            (static_cast<std::int64_t>(x + 1) * saturation) >> 8, -kSatLimit, kSatLimit));
    for (int n = 0; n < 768; ++n)
        t.Grey[static_cast<size_t>(n)] = n / 3 - t.Sat[static_cast<size_t>(n / 3)];
    return t;
}

std::array<std::uint8_t, 256> MakeExposureTable(std::int32_t exposure) {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double e = std::exp((i / -128.0) * (exposure / 128.0));
        const std::int64_t k = RoundHalfEven((1.0 - e) * 256.0);
        // 64-bit product, logical shift.
        std::int64_t v;
        if (exposure >= 0)
            v = i + static_cast<std::int64_t>(static_cast<std::uint64_t>(k * (255 - i)) >> 8);
        else
            v = i - static_cast<std::int64_t>(static_cast<std::uint64_t>((-k) * (255 - i)) >> 8);
        table[static_cast<size_t>(i)] = ClampByte(v);
    }
    return table;
}

namespace {

// Runs work(firstRow, endRow) over every row of the bitmap, in chunks shared with the helper
// thread on large bitmaps (the hook runs on the job's worker thread while the encoder's threads
// wait for the frame, so a core is usually free). Chunks touch disjoint rows.
void ForRows(const TBitmap24& bitmap, const std::function<void(int, int)>& work) {
    engine::ShareRows(bitmap.Width, bitmap.Height, 16, work);
}

// The colour effect, followed by an optional per-byte map (the exposure curve) folded into
// its last table, so that both effects take one pass.
void ColorPass(TBitmap24& bitmap, const TColorTables& t, const std::uint8_t* after) {
    const std::int32_t* sat = t.Sat.data();
    const std::int32_t* grey = t.Grey.data();
    std::array<std::uint8_t, 256> last;
    for (size_t i = 0; i < 256; ++i)
        last[i] = after ? after[t.L2[i]] : t.L2[i];

    // Grey[s] + Sat[c] spans a known range: one table over that range holds the last table of
    // the clamped sum, so that the pixel loop needs no clamping. (Saturation far outside
    // 0..512 would make the range too large; those values take the clamping loop.)
    const auto [gMin, gMax] = std::minmax_element(t.Grey.begin(), t.Grey.end());
    const auto [sMin, sMax] = std::minmax_element(t.Sat.begin(), t.Sat.end());
    const std::int64_t low = std::int64_t(*gMin) + *sMin;
    const std::int64_t high = std::int64_t(*gMax) + *sMax;
    if (high - low < 4096) {
        std::array<std::uint8_t, 4096> fused;
        for (std::int64_t n = low; n <= high; ++n)
            fused[static_cast<size_t>(n - low)] =
                last[static_cast<size_t>(std::clamp<std::int64_t>(n, 0, 255))];
        // Offsets folded into the saturation table: index = Grey[s] + SatLow[c].
        std::array<std::int32_t, 256> satLow;
        for (size_t i = 0; i < 256; ++i)
            satLow[i] = static_cast<std::int32_t>(sat[i] - low);
        // And both look-ups folded into one table by (channel sum, channel): one look-up per
        // byte in the pixel loop.
        std::vector<std::uint8_t> bySum(768 * 256);
        for (size_t n = 0; n < 768; ++n) {
            std::uint8_t* row = bySum.data() + n * 256;
            const std::int32_t g = grey[n];
            for (size_t c = 0; c < 256; ++c)
                row[c] = fused[static_cast<size_t>(g + satLow[c])];
        }
        const std::uint8_t* table = bySum.data();
        ForRows(bitmap, [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                std::uint8_t* p = bitmap.Row(y);
                for (int x = 0; x < bitmap.Width; ++x, p += 3) {
                    const std::uint8_t* row = table + (size_t(p[0] + p[1] + p[2]) << 8);
                    p[0] = row[p[0]];
                    p[1] = row[p[1]];
                    p[2] = row[p[2]];
                }
            }
        });
        return;
    }
    ForRows(bitmap, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::uint8_t* p = bitmap.Row(y);
            for (int x = 0; x < bitmap.Width; ++x, p += 3) {
                const std::int32_t g = grey[p[0] + p[1] + p[2]];
                p[0] = last[static_cast<size_t>(std::clamp(g + sat[p[0]], 0, 255))];
                p[1] = last[static_cast<size_t>(std::clamp(g + sat[p[1]], 0, 255))];
                p[2] = last[static_cast<size_t>(std::clamp(g + sat[p[2]], 0, 255))];
            }
        }
    });
}

} // namespace

void ColorEffect(TBitmap24& bitmap, std::int32_t brightness, std::int32_t contrast,
                 std::int32_t saturation) {
    ColorPass(bitmap, MakeColorTables(brightness, contrast, saturation), nullptr);
}

void ExposureEffect(TBitmap24& bitmap, std::int32_t exposure) {
    const std::array<std::uint8_t, 256> table = MakeExposureTable(exposure);
    const size_t rowBytes = static_cast<size_t>(bitmap.Width) * 3;
    ForRows(bitmap, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::uint8_t* p = bitmap.Row(y);
            for (size_t i = 0; i < rowBytes; ++i)
                p[i] = table[p[i]];
        }
    });
}

void ColorExposureEffect(TBitmap24& bitmap, std::int32_t brightness, std::int32_t contrast,
                         std::int32_t saturation, std::int32_t exposure) {
    const std::array<std::uint8_t, 256> table = MakeExposureTable(exposure);
    ColorPass(bitmap, MakeColorTables(brightness, contrast, saturation), table.data());
}

void BlendBitmap(TBitmap24& target, const TBitmap24& overlay, int x, int y, int opacity) {
    const int alpha = std::clamp(opacity, 0, 255);
    // Cut at the right and bottom edges...
    const std::int64_t rows = static_cast<std::int64_t>(y) + overlay.Height < target.Height
                                  ? overlay.Height
                                  : static_cast<std::int64_t>(target.Height) - y;
    const std::int64_t cols = static_cast<std::int64_t>(x) + overlay.Width < target.Width
                                  ? overlay.Width
                                  : static_cast<std::int64_t>(target.Width) - x;
    // ...and at the left and top edges.
    const std::int64_t firstRow = y < 0 ? -static_cast<std::int64_t>(y) : 0;
    const std::int64_t firstCol = x < 0 ? -static_cast<std::int64_t>(x) : 0;
    if (rows <= firstRow || cols <= firstCol || alpha == 0)
        return;
    const int keep = 256 - alpha;
    const size_t count = static_cast<size_t>(cols - firstCol) * 3;
    for (std::int64_t row = firstRow; row < rows; ++row) {
        const std::uint8_t* src = overlay.Row(static_cast<int>(row)) + firstCol * 3;
        std::uint8_t* dst = target.Row(static_cast<int>(y + row)) + (x + firstCol) * 3;
        for (size_t i = 0; i < count; ++i)
            dst[i] = static_cast<std::uint8_t>((keep * dst[i] + alpha * src[i]) >> 8);
    }
}

TColor ResolveColor(TColor color) {
    constexpr TColor kSystemFlag = 0x80000000u;
    if ((color & 0xFF000000u) != kSystemFlag)
        return color & 0x00FFFFFFu;
    // The platform's standard colours by index, as 0xRRGGBB (scroll bar, desktop, active
    // caption, inactive caption, menu, window, window frame, menu text, window text, caption
    // text, active border, inactive border, application workspace, highlight, highlight text,
    // button face, button shadow, grey text, button text, inactive caption text, button
    // highlight, 3-D dark shadow, 3-D light, info text, info background, (none), hot light,
    // gradient active caption, gradient inactive caption, menu highlight, menu bar).
    static constexpr std::uint32_t kSystemRgb[] = {
        0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
        0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
        0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
        0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};
    const std::uint32_t index = color & 0x00FFFFFFu;
    if (index >= std::size(kSystemRgb))
        return 0;
    const std::uint32_t rgb = kSystemRgb[index];
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

} // namespace vantiq::app
