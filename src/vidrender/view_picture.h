#pragma once
// The picture the accelerated displayer shows in a window, made on the processor with
// the nearest-sample rules of its shader: window pixel -> pixel of the frame-sized
// picture -> sample of the zoomed source window, mirrored as asked. A window smaller
// than the frame gets its picture converted at the window's size this way, so only
// the pixels shown are converted and uploaded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vidrender/view_geometry.h"
#include "vidrender/yuv_convert.h"

namespace vidrender {

struct ViewParams {
    int frameWidth = 0, frameHeight = 0;  // at least 2 each
    int winWidth = 0, winHeight = 0;      // at least 1 each
    int zoom = 1;                         // 2 to 8 zooms into `source`, anything else shows the frame
    int mode = 0;                         // mirror: 1 left to right, 2 both ways, else none
    PixelRect source;                     // the zoom's source window (ViewGeometry::SourceWindow)
};

// The samples every window pixel shows.
void ViewSampleMap(SampleMap& map, const ViewParams& p);

// Pixelates the luminance of the window pixels whose picture pixel lies in one of the
// mosaics (rectangles of the frame-sized picture, ViewGeometry::MosaicPixels), in a
// picture made with ViewSampleMap; colour stays that of the pixel's own sample.
void ViewMosaics(uint8_t* out, ptrdiff_t outStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                 int yStride, int uvStride, const SampleMap& map, const ViewParams& p,
                 const std::vector<PixelRect>& mosaics);

}  // namespace vidrender
