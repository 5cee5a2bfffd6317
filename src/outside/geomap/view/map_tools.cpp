/*
 * Turns mouse gestures into map actions: panning, picking, zooming, measuring, or reporting a
 * drawn shape. MakeTool picks the tool for a button number. A tool gathers positions in widget
 * pixels between press and release, or over several clicks, and Paint draws the unfinished shape
 * from that state. Drawing tools convert to longitude and latitude through the map only when
 * measuring or reporting, so a shape in progress stays fixed to the screen, not the ground.
 */
#include "outside/geomap/view/map_tools.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <cmath>

#include "outside/geomap/view/map_widget.h"
#include "outside/geomap/view/projection.h"

namespace geomapview {

MapTool::MapTool(MapWidget* map) : map_(map) {}

namespace {

// Gives one coordinate of every point as a comma-separated list. Callers run it twice over the
// same points, so the nth longitude and nth latitude belong together.
QString Join(const QPolygonF& pts, MapWidget* map, bool lon) {
    QStringList out;
    for (const QPointF& p : pts) {
        const auto ll = map->MapLonLatAt(p);
        out << MapWidget::FormatDegrees(lon ? ll.first : ll.second);
    }
    return out.join(',');
}

// Drag pans (with Shift held, a dragged box is zoomed to); a click without
// movement picks what is under the mouse; a double click zooms in.
class PanTool : public MapTool {
public:
    using MapTool::MapTool;
    void Press(QMouseEvent* e) override {
        pressed_ = e->button();
        start_ = last_ = e->position();
        moved_ = false;
        // Shift counts only at the press; pressing or releasing it mid-drag does not switch
        // between panning and boxing.
        box_ = e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier);
    }
    void Move(QMouseEvent* e) override {
        if (pressed_ != Qt::LeftButton || !map_) return;
        // Small jitter still counts as a click: an offset of (1,1) sums to 2 and is ignored, (2,1)
        // sums to 3 and starts the drag. Since last_ is untouched until then, the first pan step
        // covers the whole offset from the press.
        if (!moved_ && (e->position() - start_).manhattanLength() < 3) return;
        moved_ = true;
        const QPointF d = e->position() - last_;
        last_ = e->position();
        if (box_) map_->update();
        else map_->PanPixels(d);
    }
    void Release(QMouseEvent* e) override {
        if (!map_) return;
        // Only a left drag sets moved_, so releasing another button picks even if the mouse has
        // travelled.
        if (!moved_) map_->Pick(e->position().toPoint(), e->button(), e->globalPosition().toPoint());
        else if (box_) map_->ZoomToRect(QRectF(start_, e->position()).normalized());
        pressed_ = Qt::NoButton;
        box_ = false;
    }
    void DoubleClick(QMouseEvent* e) override {
        if (map_ && e->button() == Qt::LeftButton) map_->ZoomAt(map_->view().zoom + 1, e->position());
    }
    void Paint(QPainter& p) override {
        if (!box_ || !moved_) return;
        p.setPen(QPen(QColor(0, 90, 200), 1.5, Qt::DashLine));
        p.setBrush(QColor(0, 90, 200, 40));
        p.drawRect(QRectF(start_, last_).normalized());
    }
    void Cancel() override { box_ = false; }
    Qt::CursorShape cursor() const override { return Qt::OpenHandCursor; }
    bool oneShot() const override { return false; }

private:
    Qt::MouseButton pressed_ = Qt::NoButton;
    QPointF start_, last_;
    bool moved_ = false;
    bool box_ = false;
};

// A dragged rectangle: code 2 (a map object from two corners), 4 (search in the
// area) or, with code 0, a zoom box.
class RectTool : public MapTool {
public:
    RectTool(MapWidget* map, int code) : MapTool(map), code_(code) {}
    void Press(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        active_ = true;
        a_ = b_ = e->position();
    }
    void Move(QMouseEvent* e) override {
        if (!active_ || !map_) return;
        b_ = e->position();
        map_->update();
    }
    void Release(QMouseEvent* e) override {
        if (!active_ || !map_) return;
        active_ = false;
        b_ = e->position();
        const QRectF r = QRectF(a_, b_).normalized();
        // A box under 3 pixels on either side is dropped, and the repaint wipes its outline.
        if (r.width() < 3 || r.height() < 3) {
            map_->update();
            return;
        }
        // The zoom box has nothing to report, so it signals its end through ToolDone instead.
        if (code_ == 0) {
            map_->ZoomToRect(r);
            map_->ToolDone();
            return;
        }
        // Normalizing makes the drag direction irrelevant: the lists always hold the top-left
        // corner first, then the bottom-right.
        const QPolygonF corners({r.topLeft(), r.bottomRight()});
        map_->Report(code_, Join(corners, map_, true), Join(corners, map_, false), code_ == 4 ? "FF0000" : "");
    }
    void Paint(QPainter& p) override {
        if (!active_) return;
        p.setPen(QPen(QColor(0, 90, 200), 1.5, Qt::DashLine));
        p.setBrush(QColor(0, 90, 200, 40));
        p.drawRect(QRectF(a_, b_).normalized());
    }
    // With active_ cleared, later moves and the pending release are ignored until a new left
    // press.
    void Cancel() override { active_ = false; }

private:
    int code_;
    bool active_ = false;
    QPointF a_, b_;
};

// Clicked vertices, ended by a double click: code 3 (polygon), 9 (line) or, with
// code 0, a distance measure shown on the map.
class PolyTool : public MapTool {
public:
    PolyTool(MapWidget* map, int code) : MapTool(map), code_(code) {}
    void Press(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            Finish();
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        // A press within 2 pixels (horizontal plus vertical) of the last vertex adds nothing, so
        // clicking twice on one spot does not double it.
        if (pts_.isEmpty() || (pts_.last() - e->position()).manhattanLength() > 2) pts_.append(e->position());
        // Without this, the provisional edge would run to wherever the pointer was last seen.
        hover_ = e->position();
        if (map_) map_->update();
    }
    void Move(QMouseEvent* e) override {
        hover_ = e->position();
        if (map_ && !pts_.isEmpty()) map_->update();
    }
    void Release(QMouseEvent*) override {}
    void DoubleClick(QMouseEvent*) override { Finish(); }
    void Paint(QPainter& p) override {
        if (pts_.isEmpty()) return;
        QPolygonF shown = pts_;
        // The pointer acts as a provisional last vertex. It is drawn and measured but never enters
        // pts_, so Finish does not report it.
        shown.append(hover_);
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.setBrush(Qt::NoBrush);
        if (code_ == 3) p.drawPolygon(shown);
        else p.drawPolyline(shown);
        if (code_ == 0 && map_) {
            double metres = 0;
            for (int i = 1; i < shown.size(); ++i) {
                const auto a = map_->MapLonLatAt(shown[i - 1]), b = map_->MapLonLatAt(shown[i]);
                metres += DistanceMetres(a.first, a.second, b.first, b.second);
            }
            // 1234 metres shows as "1.23 km". The unit is chosen before rounding, so 999.6 shows
            // as "1000 m".
            const QString text = metres >= 1000 ? QString::number(metres / 1000, 'f', 2) + " km"
                                                : QString::number(std::lround(metres)) + " m";
            p.setPen(Qt::black);
            p.drawText(hover_ + QPointF(10, -6), text);
        }
    }
    void Cancel() override { pts_.clear(); }
    bool oneShot() const override { return code_ != 0; }

private:
    // Ends the shape on a right press or double click. A measure is just cleared, ready for the
    // next one; a polygon needs three vertices and a line two, and anything shorter is discarded
    // without a report.
    void Finish() {
        if (!map_) return;
        const int need = code_ == 3 ? 3 : 2;
        if (code_ == 0) {
            pts_.clear();
            map_->update();
            return;
        }
        if (pts_.size() < need) {
            pts_.clear();
            map_->update();
            return;
        }
        // Working from a copy lets pts_ be emptied first, so a repaint during Report finds no
        // unfinished shape.
        const QPolygonF pts = pts_;
        pts_.clear();
        map_->Report(code_, Join(pts, map_, true), Join(pts, map_, false), "");
    }
    int code_;
    QPolygonF pts_;
    QPointF hover_;
};

// One click: code 1 with the point.
class PointTool : public MapTool {
public:
    using MapTool::MapTool;
    void Press(QMouseEvent*) override {}
    void Move(QMouseEvent*) override {}
    // Reports where the button is released, with no movement limit, so the user can press, slide
    // to the exact spot and let go.
    void Release(QMouseEvent* e) override {
        if (!map_ || e->button() != Qt::LeftButton) return;
        const QPolygonF p({e->position()});
        map_->Report(1, Join(p, map_, true), Join(p, map_, false), "");
    }
};

// Centre and a drag to the rim: code 10 with the centre and the radius in metres.
class CircleTool : public MapTool {
public:
    using MapTool::MapTool;
    void Press(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        active_ = true;
        // Rim and centre start together, so a click without a drag has radius zero and is dropped
        // on release.
        c_ = r_ = e->position();
    }
    void Move(QMouseEvent* e) override {
        if (!active_ || !map_) return;
        r_ = e->position();
        map_->update();
    }
    void Release(QMouseEvent* e) override {
        if (!active_ || !map_) return;
        active_ = false;
        r_ = e->position();
        const auto c = map_->MapLonLatAt(c_), r = map_->MapLonLatAt(r_);
        // The radius is the ground distance between the two converted points, not a pixel length.
        // It is rounded to whole metres before the test, so 0.4 is discarded and 0.6 is reported
        // as 1.
        const long metres = std::lround(DistanceMetres(c.first, c.second, r.first, r.second));
        if (metres < 1) {
            map_->update();
            return;
        }
        map_->Report(10, MapWidget::FormatDegrees(c.first), MapWidget::FormatDegrees(c.second), QString::number(metres));
    }
    void Paint(QPainter& p) override {
        if (!active_) return;
        // The preview uses the plain pixel distance, so its outline passes through the pointer.
        const double rad = std::hypot(r_.x() - c_.x(), r_.y() - c_.y());
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.setBrush(QColor(200, 0, 0, 40));
        p.drawEllipse(c_, rad, rad);
    }
    void Cancel() override { active_ = false; }

private:
    bool active_ = false;
    QPointF c_, r_;
};

}  // namespace

// For 1 to 10 the button number is also the code the tool reports. 14 and 15 reuse the rectangle
// and vertex tools with code 0, which zooms or measures without reporting. Unknown numbers give
// null, so callers must check.
std::unique_ptr<MapTool> MakeTool(int button, MapWidget* map) {
    switch (button) {
    case 1: return std::make_unique<PointTool>(map);
    case 2: return std::make_unique<RectTool>(map, 2);
    case 3: return std::make_unique<PolyTool>(map, 3);
    case 4: return std::make_unique<RectTool>(map, 4);
    case 9: return std::make_unique<PolyTool>(map, 9);
    case 10: return std::make_unique<CircleTool>(map);
    case 11: return std::make_unique<PanTool>(map);
    case 14: return std::make_unique<RectTool>(map, 0);
    case 15: return std::make_unique<PolyTool>(map, 0);
    default: return nullptr;
    }
}

}  // namespace geomapview
