// The shape a video picture is shown with: its stored size turned upright by the stream's
// rotation, stretched by its pixel aspect. Crops count in pixels of the upright picture; the
// zoom modes and the crop window keep the shown shape.
#pragma once

namespace vantiq::app {

struct TPictureShape {
    int UprightWidth = 0; // the stored picture turned upright, in its own pixels
    int UprightHeight = 0;
    int SarNum = 1; // pixel aspect of the upright picture
    int SarDen = 1;
    int ShownWidth = 0;  // the same picture with square pixels: the height stays, the width is
    int ShownHeight = 0; // widened or narrowed by the pixel aspect (to an even number)
};

// width x height stored, pixel aspect sarNum:sarDen (unknown or not positive counts as 1:1),
// turned clockwise by rotation degrees (90 and 270 swap the sides and invert the aspect). A
// square-pixel, unturned picture keeps its size exactly.
TPictureShape ShapeOfPicture(int width, int height, int sarNum, int sarDen, int rotation);

} // namespace vantiq::app
