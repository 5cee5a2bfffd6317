/*
 * Computes, for each window column and row, which frame samples to show, and repaints the pixels
 * covered by mosaics. Both jobs go through the same per-axis mapping, from window position to
 * picture pixel to source sample, so a mosaic lines up with the picture made from the map.
 * ViewSampleMap has to run first with the same parameters, because ViewMosaics takes its chroma
 * positions from that map.
 */
#include "vidrender/view_picture.h"

#include <algorithm>
#include <cstring>

namespace vidrender {
namespace {

bool Zoomed(const ViewParams& p) { return p.zoom >= 2 && p.zoom <= ViewGeometry::kMaxZoom; }

// One axis of the view: the picture pixel shown at window position `w`, and the luma
// and chroma samples behind it (plain or inside a mosaic).
struct Axis {
    int frame, win, z;
    int begin, end;  // source window along this axis
    bool turned;

    int Picture(int w) const { return static_cast<int>(static_cast<int64_t>(w) * frame / win); }
    // At zoom 4 with a source window from 720 to 1200, picture pixel 300 is 75 samples in: luma
    // 795, or 1124 when turned. Chroma does the same at half size, giving 397 or 562.
    int Luma(int s) const {
        const int q = s / z;
        return std::clamp(turned ? end - 1 - q : begin + q, 0, frame - 1);
    }
    int Chroma(int s) const {
        const int qc = (s / 2) / z;
        return std::clamp(turned ? end / 2 - 1 - qc : begin / 2 + qc, 0, frame / 2 - 1);
    }
    // The block's sample inside a mosaic; `vertical` follows the shader's rule for rows.
    int MosaicLuma(int s, bool vertical) const {
        const int q = s / z;
        const int l = turned ? end - 1 - 16 * (q / 16) : (vertical ? 16 * ((begin + q) / 16) : 16 * (begin / 16) + 16 * (q / 16));
        return std::clamp(l, 0, frame - 1);
    }
};

Axis Horizontal(const ViewParams& p) {
    const bool zoomed = Zoomed(p);
    // Without a valid zoom the source rectangle is ignored and the whole frame is the window.
    return Axis{p.frameWidth, p.winWidth, zoomed ? p.zoom : 1, zoomed ? p.source.left : 0,
                zoomed ? p.source.right : p.frameWidth, p.mode == 1 || p.mode == 2};
}
Axis Vertical(const ViewParams& p) {
    const bool zoomed = Zoomed(p);
    return Axis{p.frameHeight, p.winHeight, zoomed ? p.zoom : 1, zoomed ? p.source.top : 0,
                zoomed ? p.source.bottom : p.frameHeight, p.mode == 2};
}

}  // namespace

void ViewSampleMap(SampleMap& map, const ViewParams& p) {
    const Axis h = Horizontal(p), v = Vertical(p);
    map.lumaX.resize(static_cast<size_t>(std::max(p.winWidth, 0)));
    map.chromaX.resize(map.lumaX.size());
    map.lumaY.resize(static_cast<size_t>(std::max(p.winHeight, 0)));
    map.chromaY.resize(map.lumaY.size());
    for (int x = 0; x < p.winWidth; ++x) {
        const int s = h.Picture(x);
        map.lumaX[static_cast<size_t>(x)] = h.Luma(s);
        map.chromaX[static_cast<size_t>(x)] = h.Chroma(s);
    }
    for (int y = 0; y < p.winHeight; ++y) {
        const int s = v.Picture(y);
        map.lumaY[static_cast<size_t>(y)] = v.Luma(s);
        map.chromaY[static_cast<size_t>(y)] = v.Chroma(s);
    }
}

void ViewMosaics(uint8_t* out, ptrdiff_t outStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                 int yStride, int uvStride, const SampleMap& map, const ViewParams& p,
                 const std::vector<PixelRect>& mosaics) {
    if (mosaics.empty() || map.width() != p.winWidth || map.height() != p.winHeight) return;
    const Axis h = Horizontal(p), vert = Vertical(p);
    for (int wy = 0; wy < p.winHeight; ++wy) {
        const int sy = vert.Picture(wy);
        uint8_t* row = out + wy * outStride;
        for (int wx = 0; wx < p.winWidth; ++wx) {
            const int sx = h.Picture(wx);
            // The test uses picture pixels, before zoom and mirror are undone, because the
            // rectangles already include both. Where mosaics overlap, the pixel is still computed
            // once, from the untouched planes.
            const bool inside = std::any_of(mosaics.begin(), mosaics.end(), [&](const PixelRect& m) {
                return sx >= m.left && sx < m.right && sy >= m.top && sy < m.bottom;
            });
            if (!inside) continue;
            const ptrdiff_t c = static_cast<ptrdiff_t>(map.chromaY[static_cast<size_t>(wy)]) * uvStride +
                                map.chromaX[static_cast<size_t>(wx)];
            const Bgr e = ConvertPixel(y[static_cast<ptrdiff_t>(vert.MosaicLuma(sy, true)) * yStride + h.MosaicLuma(sx, false)],
                                       u[c], v[c]);
            const uint8_t px[4] = {e.b, e.g, e.r, 0xFF};
            std::memcpy(row + 4 * static_cast<ptrdiff_t>(wx), px, 4);
        }
    }
}

}  // namespace vidrender
