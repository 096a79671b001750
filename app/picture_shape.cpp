/*
 * Turns a stored picture size and pixel aspect into the upright size and the even, square-pixel
 * width it is shown with.
 */
#include "app/picture_shape.h"

#include <algorithm>
#include <cstdint>

namespace vantiq::app {

TPictureShape ShapeOfPicture(int width, int height, int sarNum, int sarDen, int rotation) {
    TPictureShape s;
    // Only exactly 90 or 270 swaps the sides; any other value, -90 included, leaves the picture as
    // stored.
    const bool quarter = rotation == 90 || rotation == 270;
    s.UprightWidth = quarter ? height : width;
    s.UprightHeight = quarter ? width : height;
    if (sarNum > 0 && sarDen > 0) {
        s.SarNum = quarter ? sarDen : sarNum;
        s.SarDen = quarter ? sarNum : sarDen;
    }
    s.ShownWidth = s.UprightWidth;
    s.ShownHeight = s.UprightHeight;
    if (s.SarNum != s.SarDen && s.UprightWidth > 0 && s.UprightHeight > 0) {
        // Width times aspect, halved and rounded to nearest, then doubled to stay even: 720 at
        // 16:15 gives (11520+15)/30 = 384, shown 768. The result is clamped to 2..1048576.
        const std::int64_t scaled =
            (static_cast<std::int64_t>(s.UprightWidth) * s.SarNum + s.SarDen) / (2 * s.SarDen);
        s.ShownWidth = static_cast<int>(std::clamp<std::int64_t>(2 * scaled, 2, 1 << 20));
    }
    return s;
}

} // namespace vantiq::app
