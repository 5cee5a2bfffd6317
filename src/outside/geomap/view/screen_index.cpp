/*
 * Turns world positions into what the map view draws, and answers which drawn item lies under a
 * point. Polylines are walked once, thinned to pixel precision and split where they leave the clip
 * rectangle. Vehicles are projected in one pass and gathered into square cells, whose contents are
 * output after the vehicles that stand alone. The hit grid works apart from both: the caller sizes
 * it with Reset, adds boxes in painting order and then queries it, and the next Reset empties it.
 */
#include "outside/geomap/view/screen_index.h"

#include <algorithm>
#include <cmath>

namespace geomapview {
namespace {

// One bit per side the point lies beyond: 1 left, 2 right, 4 above, 8 below, so a point left of
// and above the rectangle gives 5. A point on an edge counts as inside. If two codes share a bit,
// both points are beyond the same side and the segment between them cannot cross the rectangle.
int OutCode(double x, double y, const QRectF& r) {
    int c = 0;
    if (x < r.left()) c |= 1;
    else if (x > r.right()) c |= 2;
    if (y < r.top()) c |= 4;
    else if (y > r.bottom()) c |= 8;
    return c;
}

}  // namespace

void DecimatePolyline(const std::vector<WorldPt>& pts, const ViewState& view, const QRectF& clip,
                      std::vector<QPolygonF>& out) {
    if (pts.empty()) return;
    QPolygonF run;
    double lx = 0, ly = 0;  // the last point put into the run
    double px = 0, py = 0;  // the previous point, drawn or not
    int lastCode = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const double x = view.ScreenX(pts[i].x), y = view.ScreenY(pts[i].y);
        const int code = OutCode(x, y, clip);
        if (i > 0 && (code & lastCode) != 0) {
            // This stretch lies wholly beyond one side of the view: end the run.
            if (run.size() > 1) out.push_back(run);
            run.clear();
        } else {
            // The line comes back towards the view. The previous point was left out when the run
            // ended, so it goes in first, or the entering segment would be missing.
            if (run.isEmpty() && i > 0) {
                run.append(QPointF(px, py));
                lx = px, ly = py;
            }
            if (run.isEmpty()) {
                run.append(QPointF(x, y));
                lx = x, ly = y;
            } else if (std::lround(x) != std::lround(lx) || std::lround(y) != std::lround(ly) || i + 1 == pts.size()) {
                // A point that only carries the line on in the same direction
                // (within half a pixel) replaces the previous one.
                const int n = static_cast<int>(run.size());
                if (n >= 2) {
                    const QPointF a = run[n - 2], b = run[n - 1];
                    const double dx = x - a.x(), dy = y - a.y();
                    const double len = std::hypot(dx, dy);
                    // Distance of b from the line through a and the new point, by the cross
                    // product. With a (0, 0), b (5, 0.3) and the new point (10, 0) it is 3 / 10 =
                    // 0.3, so b can go.
                    const double off = len > 0 ? std::fabs((b.x() - a.x()) * dy - (b.y() - a.y()) * dx) / len : 0;
                    // With a at 0, b at 10 and the new point at 5 on one line, the second product
                    // is -25, so the turn at b stays.
                    const bool between = (b.x() - a.x()) * dx + (b.y() - a.y()) * dy >= 0 &&
                                         (x - b.x()) * dx + (y - b.y()) * dy >= 0;
                    if (off <= 0.5 && between) run.removeLast();
                }
                run.append(QPointF(x, y));
                lx = x, ly = y;
            }
        }
        lastCode = code;
        px = x, py = y;
    }
    // A run of one point makes no line and is dropped, unless the whole input is a single point
    // inside the clip.
    if (run.size() > 1) out.push_back(run);
    else if (pts.size() == 1 && run.size() == 1 && lastCode == 0) out.push_back(run);
}

void LayoutVehicles(const std::vector<MapVehicle>& vehicles, const ViewState& view, int cell, bool cluster,
                    std::vector<VehicleItem>& out) {
    out.clear();
    const int margin = 16;
    // For a width of 800 and a cell of 40 this is 832 / 40 + 1 = 21 columns. `cell` must not be
    // zero.
    const int cols = std::max(1, (view.width + 2 * margin) / cell + 1);
    const int rows = std::max(1, (view.height + 2 * margin) / cell + 1);
    struct Cell {
        uint32_t first = 0;
        uint32_t count = 0;
        float sx = 0, sy = 0;
    };
    std::vector<Cell> cells(cluster ? static_cast<size_t>(cols) * rows : 0);
    // ScreenX and ScreenY with the view's constants taken out of the loop: a whole
    // fleet goes through here on every redraw of the vehicles
    const double ws = WorldSize(view.zoom), scale = ws / kFixed, half = ws / 2;
    const double left = -margin, top = -margin, right = view.width + margin, bottom = view.height + margin;
    for (uint32_t i = 0; i < vehicles.size(); ++i) {
        const MapVehicle& v = vehicles[i];
        if (!v.placed()) continue;
        const double y = v.pos.y * scale - view.cy + view.height / 2.0;
        if (y < top || y > bottom) continue;
        double x = v.pos.x * scale - view.cx;
        if (x > half) x -= ws;
        else if (x < -half) x += ws;
        x += view.width / 2.0;
        if (x < left || x > right) continue;
        // These bypass the cells, so a cluster's count does not include them.
        if (!cluster || (v.flags & MapVehicle::kSelected) || v.alarmed()) {
            out.push_back({static_cast<float>(x), static_cast<float>(y), i, 1});
            continue;
        }
        const int cx = std::clamp(static_cast<int>((x + margin) / cell), 0, cols - 1);
        const int cy = std::clamp(static_cast<int>((y + margin) / cell), 0, rows - 1);
        Cell& c = cells[static_cast<size_t>(cy) * cols + cx];
        // Vehicles are walked in index order, so `first` is the lowest index in the cell. The sums
        // become the mean position below.
        if (c.count++ == 0) c.first = i;
        c.sx += static_cast<float>(x);
        c.sy += static_cast<float>(y);
    }
    for (const Cell& c : cells) {
        if (c.count == 0) continue;
        if (c.count == 1) {
            out.push_back({c.sx, c.sy, c.first, 1});
        } else {
            out.push_back({c.sx / c.count, c.sy / c.count, c.first, c.count});
        }
    }
}

void HitGrid::Reset(int width, int height, int cell) {
    cell_ = std::max(8, cell);
    cols_ = std::max(1, width / cell_ + 1);
    rows_ = std::max(1, height / cell_ + 1);
    cells_.assign(static_cast<size_t>(cols_) * rows_, {});
}

void HitGrid::Add(int item, const QRect& box) {
    if (cells_.empty()) return;
    const int x0 = std::clamp(box.left() / cell_, 0, cols_ - 1), x1 = std::clamp(box.right() / cell_, 0, cols_ - 1);
    const int y0 = std::clamp(box.top() / cell_, 0, rows_ - 1), y1 = std::clamp(box.bottom() / cell_, 0, rows_ - 1);
    if (box.right() < 0 || box.bottom() < 0 || box.left() >= cols_ * cell_ || box.top() >= rows_ * cell_) return;
    // The box is stored in each cell it touches, so At needs to look into one cell only.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) cells_[static_cast<size_t>(y) * cols_ + x].push_back({item, box});
}

std::vector<int> HitGrid::At(QPoint p) const {
    std::vector<int> out;
    if (cells_.empty() || p.x() < 0 || p.y() < 0) return out;
    const int x = p.x() / cell_, y = p.y() / cell_;
    if (x >= cols_ || y >= rows_) return out;
    const auto& entries = cells_[static_cast<size_t>(y) * cols_ + x];
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->box.contains(p)) out.push_back(it->item);
    return out;
}

}  // namespace geomapview
