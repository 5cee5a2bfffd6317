/*
 * Converts window points and rectangles to frame coordinates and works out from them which pixels
 * are drawn. Zooming and dragging move the origin, the top left corner of the visible part, and
 * later conversions read it together with the zoom level and mirror mode. Mosaics are stored in
 * frame coordinates, so they stay on the same picture content while the view moves. SourceWindow
 * and MosaicPixels lead back to pixels.
 */
#include "vidrender/view_geometry.h"

#include <algorithm>

namespace vidrender {
namespace {

bool Zoomed(int z) { return z >= 2 && z <= ViewGeometry::kMaxZoom; }
int Clamp1000(int v) { return std::clamp(v, 0, 1000); }

}  // namespace

// Keeps the visible part inside the frame: at zoom 4 it spans 250 units, so the origin is at most
// 750; at zoom 1 it can only be 0.
int ViewGeometry::Limit(int value) const {
    if (value < 1) return 0;
    return std::min(value, 1000 - 1000 / zoom_);
}

// A view distance shrinks by the zoom before the origin is added, and a mirrored axis counts from
// the far edge. At zoom 4 with origin 300, view x 400 gives 400, or 450 when mirrored.
Point1000 ViewGeometry::ToFrame(int x, int y) const {
    const int z = zoom_;
    Point1000 p{x / z + origin_.x, y / z + origin_.y};
    if (mirror_ == 1 || mirror_ == 2) p.x = 1000 / z - x / z + origin_.x;
    if (mirror_ == 2) p.y = 1000 / z - y / z + origin_.y;
    return {Clamp1000(p.x), Clamp1000(p.y)};
}

int ViewGeometry::Zoom(int x, int y, int level) {
    if (level < 1) return 12286;
    if (level == 1) {
        origin_ = {};
        zoom_ = 1;
        return 12286;
    }
    // The origin stays put here; one that fitted a lower level still fits, as its limit grows with
    // the zoom.
    if (level > kMaxZoom) {
        zoom_ = kMaxZoom;
        return 12286;
    }
    if (level == kMaxZoom && zoom_ == kMaxZoom) return 12286;

    // The zoom point in frame coordinates with the current origin and level.
    const int z = zoom_;
    Point1000 p{x, y};
    if (mirror_ == 0) {
        p = {x / z + origin_.x, y / z + origin_.y};
    } else if (mirror_ == 1) {
        p = {(1000 - x) / z + origin_.x, y / z + origin_.y};
    } else if (mirror_ == 2) {
        p = {(1000 - x) / z + origin_.x, (1000 - y) / z + origin_.y};
    }
    p = {Clamp1000(p.x), Clamp1000(p.y)};

    // Centres the new visible part on the point, then pushes it back inside the frame: at level 4,
    // point 500 gives origin 375, while 950 gives 825, cut to 750.
    const int span = 1000 / level;
    auto place = [&](int v) {
        v -= span / 2;
        if (v <= 0) return 0;
        return std::min(v, 1000 - span);
    };
    origin_ = {place(p.x), place(p.y)};
    zoom_ = level;
    return 12286;
}

// DragMove leaves origin_ alone, so both drag points are measured from the same origin. At zoom 2
// with origin 200 and no mirror, dragging from view x 600 to 400 is 500 to 400 in the frame, and
// ending sets the origin to 300.
int ViewGeometry::DragStart(int start, int x, int y) {
    if (start != 0) {
        if (!Zoomed(zoom_)) return 1;
        const Point1000 p = ToFrame(x, y);
        drag_ = {true, p, p};
        return 0;
    }
    // Ending moves the origin once; a second end without a new start changes nothing.
    if (drag_.active) {
        origin_ = {Limit(origin_.x + drag_.start.x - drag_.current.x),
                   Limit(origin_.y + drag_.start.y - drag_.current.y)};
        drag_.active = false;
    }
    return 0;
}

int ViewGeometry::DragMove(int x, int y) {
    if (drag_.active) drag_.current = ToFrame(x, y);
    return 0;
}

Point1000 ViewGeometry::EffectiveOrigin() const {
    if (!drag_.active || zoom_ <= 1) return origin_;
    return {Limit(drag_.start.x + origin_.x - drag_.current.x),
            Limit(drag_.start.y + origin_.y - drag_.current.y)};
}

int ViewGeometry::SetPendingMosaic(int left, int top, int right, int bottom) {
    if (!(left < right && top < bottom)) {
        pendingValid_ = false;
        return 1;
    }
    const Point1000 a = ToFrame(left, top);
    const Point1000 b = ToFrame(right, bottom);
    Rect1000 r{a.x, a.y, b.x, b.y};
    // Mirroring reverses the corners: unzoomed, view 100 to 300 becomes 900 and 700, and
    // RightClick needs left below right.
    if (mirror_ == 1 || mirror_ == 2) std::swap(r.left, r.right);
    if (mirror_ == 2) std::swap(r.top, r.bottom);
    pending_ = r;
    pendingValid_ = true;
    return 0;
}

int ViewGeometry::RightClick(int x, int y) {
    rclick_ = ToFrame(x, y);
    selected_ = -1;
    for (size_t i = 0; i < mosaics_.size(); ++i) {
        const Rect1000& m = mosaics_[i];
        if (rclick_.x >= m.left && rclick_.x < m.right && rclick_.y >= m.top && rclick_.y < m.bottom) {
            selected_ = static_cast<int>(i);
            return 0;
        }
    }
    return 1;
}

int ViewGeometry::UpdateMosaics(int add) {
    if (add != 0) {
        if (pendingValid_) mosaics_.push_back(pending_);
        pendingValid_ = false;
        pending_ = {};
    } else {
        if (selected_ >= 0 && selected_ < static_cast<int>(mosaics_.size()))
            mosaics_.erase(mosaics_.begin() + selected_);
        // Erasing shifts the later indices, so the selection cannot outlive it.
        selected_ = -1;
    }
    return 0;
}

PixelRect ViewGeometry::SourceWindow(int width, int height) const {
    const int z = Zoomed(zoom_) ? zoom_ : 1;
    const Point1000 o = z > 1 ? EffectiveOrigin() : Point1000{};
    PixelRect s;
    s.left = static_cast<int>(static_cast<int64_t>(width) * o.x / 1000);
    s.top = static_cast<int>(static_cast<int64_t>(height) * o.y / 1000);
    s.right = s.left + width / z;
    s.bottom = s.top + height / z;
    return s;
}

PixelRect ViewGeometry::MosaicToPixels(const Rect1000& m, int width, int height) const {
    const bool turnX = mirror_ != 0;
    const bool turnY = mirror_ == 2;
    const int z = zoom_;
    int l = m.left, r = m.right, t = m.top, b = m.bottom;
    if (turnX) {
        l = 1000 - m.right;
        r = 1000 - m.left;
    }
    if (turnY) {
        t = 1000 - m.bottom;
        b = 1000 - m.top;
    }
    if (Zoomed(z)) {
        const Point1000 eo = EffectiveOrigin();
        const int span = 1000 / z;
        // The origin is reflected along with the mosaic. At zoom 4 with origin 375, a mosaic from
        // 400 to 500 is cut to 100 to 500, or to 500 to 900 when mirrored.
        const int ox = turnX ? 1000 - span - eo.x : eo.x;
        const int oy = turnY ? 1000 - span - eo.y : eo.y;
        auto cut = [&](int& start, int& end, int o) {
            if (start > o + span || end < o) {
                start = end = 0;
                return;
            }
            start = std::max(start - o, 0) * z;
            end = std::min(end - o, span) * z;
        };
        cut(l, r, ox);
        cut(t, b, oy);
    }
    PixelRect p;
    p.left = static_cast<int>(static_cast<int64_t>(l) * width / 1000);
    p.right = static_cast<int>(static_cast<int64_t>(r) * width / 1000);
    p.top = static_cast<int>(static_cast<int64_t>(t) * height / 1000);
    p.bottom = static_cast<int>(static_cast<int64_t>(b) * height / 1000);
    p.left = std::clamp(p.left, 0, width);
    p.right = std::clamp(p.right, 0, width);
    p.top = std::clamp(p.top, 0, height);
    p.bottom = std::clamp(p.bottom, 0, height);
    return p;
}

std::vector<PixelRect> ViewGeometry::MosaicPixels(int width, int height) const {
    std::vector<PixelRect> out;
    auto add = [&](const Rect1000& m) {
        const PixelRect p = MosaicToPixels(m, width, height);
        if (!p.Empty()) out.push_back(p);
    };
    if (pendingValid_) add(pending_);
    for (const Rect1000& m : mosaics_) add(m);
    return out;
}

}  // namespace vidrender
