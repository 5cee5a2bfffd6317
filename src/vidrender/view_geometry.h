#pragma once
// Zoom, drag, mirror and mosaic state of the accelerated displayer. Caller geometry is
// in view coordinates 0 to 1000 across the window; it is kept in frame coordinates,
// also 0 to 1000 across the whole frame.
#include <cstdint>
#include <vector>

namespace vidrender {

struct Rect1000 {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect1000&) const = default;
};

// A rectangle in frame pixels.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
    bool operator==(const PixelRect&) const = default;
};

struct Point1000 {
    int x = 0, y = 0;
    bool operator==(const Point1000&) const = default;
};

class ViewGeometry {
public:
    static constexpr int kMaxZoom = 8;

    void SetMirrorMode(int mode) { mirror_ = mode; }
    int mirror() const { return mirror_; }
    int zoom() const { return zoom_; }
    Point1000 origin() const { return origin_; }
    bool dragging() const { return drag_.active; }

    // View point to frame coordinates with the current origin and level.
    Point1000 ToFrame(int x, int y) const;

    // Always 12286 (the export answers 0).
    int Zoom(int x, int y, int level);
    // start != 0 starts a drag (0, or 1 when not zoomed); start == 0 ends it (0).
    int DragStart(int start, int x, int y);
    int DragMove(int x, int y);
    // Pending mosaic: 0 when left < right and top < bottom, else 1 (and none pending).
    int SetPendingMosaic(int left, int top, int right, int bottom);
    // 0 when a listed mosaic holds the point (it becomes the selection), else 1.
    int RightClick(int x, int y);
    // add != 0 appends a valid pending mosaic; 0 removes the selected one. Always 0.
    int UpdateMosaics(int add);

    const std::vector<Rect1000>& mosaics() const { return mosaics_; }
    int selected() const { return selected_; }
    bool pendingValid() const { return pendingValid_; }
    Rect1000 pending() const { return pending_; }

    // The origin in use while drawing: the dragged one during a drag.
    Point1000 EffectiveOrigin() const;
    // The visible part of a W x H frame in frame pixels.
    PixelRect SourceWindow(int width, int height) const;
    // Mosaics to pixelate (pending first, then the list) as rectangles of the drawn
    // picture in frame pixels; rectangles outside the visible part are left out.
    std::vector<PixelRect> MosaicPixels(int width, int height) const;

private:
    int Limit(int value) const;  // below 1 -> 0, at most 1000 - 1000 / zoom
    PixelRect MosaicToPixels(const Rect1000& r, int width, int height) const;

    int mirror_ = 0;
    int zoom_ = 1;
    Point1000 origin_;
    struct Drag {
        bool active = false;
        Point1000 start, current;
    } drag_;
    Rect1000 pending_;
    bool pendingValid_ = false;
    std::vector<Rect1000> mosaics_;
    Point1000 rclick_;
    int selected_ = -1;
};

}  // namespace vidrender
