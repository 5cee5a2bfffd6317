#pragma once
// Screen-space helpers of the drawing: polylines decimated to the pixel and
// clipped to the view, vehicle clustering, and the grid that answers hit tests
// for what the last paint drew.
#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtGui/QPolygonF>

#include <cstdint>
#include <vector>

#include "outside/geomap/view/map_objects.h"
#include "outside/geomap/view/projection.h"

namespace geomapview {

// Points of a polyline on screen, dropping points that fall on the pixel of the
// previous one and stretches wholly outside `clip`; each visible run becomes one
// polygon in `out`.
void DecimatePolyline(const std::vector<WorldPt>& pts, const ViewState& view, const QRectF& clip,
                      std::vector<QPolygonF>& out);

// A drawn vehicle (count 1) or a cluster badge (count > 1) at a screen position.
struct VehicleItem {
    float x = 0, y = 0;
    uint32_t vehicle = 0;  // index into the store (the first member for a cluster)
    uint32_t count = 1;
};

// Lays the placed vehicles of the view out: vehicles sharing a cell of `cell`
// pixels become one cluster unless `cluster` is off; the selected vehicle and
// alarmed ones are always drawn alone.
void LayoutVehicles(const std::vector<MapVehicle>& vehicles, const ViewState& view, int cell, bool cluster,
                    std::vector<VehicleItem>& out);

// Items by screen cell; each item is an index the caller gives with its box.
class HitGrid {
public:
    void Reset(int width, int height, int cell = 32);
    void Add(int item, const QRect& box);
    // Items whose box holds the point, most recently added first.
    std::vector<int> At(QPoint p) const;

private:
    struct Entry {
        int item;
        QRect box;
    };
    int cell_ = 32, cols_ = 0, rows_ = 0;
    std::vector<std::vector<Entry>> cells_;
};

}  // namespace geomapview
