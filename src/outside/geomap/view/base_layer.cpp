#include "outside/geomap/view/base_layer.h"

#include <cstdlib>

#include <QtCore/QThreadPool>

#include <QtCore/QMetaObject>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace geomapview {

const geomap::BaseMapData* BaseMapSet::ForZoom(int zoom) const {
    // Preferred first, then the nearest finer and coarser ones.
    const geomap::BaseMapData* byRes[4] = {crude.get(), low.get(), intermediate.get(), high.get()};
    const int want = zoom <= 2 ? 0 : zoom <= 5 ? 1 : zoom <= 7 ? 2 : 3;
    for (int d = 0; d < 4; ++d) {
        if (want + d < 4 && byRes[want + d]) return byRes[want + d];
        if (want - d >= 0 && byRes[want - d]) return byRes[want - d];
    }
    return nullptr;
}

BaseMapStore& BaseMapStore::Instance() {
    static BaseMapStore* store = new BaseMapStore;  // lives to the end of the process
    return *store;
}

std::shared_ptr<BaseMapSet> BaseMapStore::ReadSet(const std::string& folder) {
    auto set = std::make_shared<BaseMapSet>();
    auto load = [&](const char* name) -> std::shared_ptr<const geomap::BaseMapData> {
        auto data = geomap::LoadBaseMap(folder + name);
        return data ? std::make_shared<const geomap::BaseMapData>(std::move(*data)) : nullptr;
    };
    set->crude = load("world_c.fdbm");
    set->low = load("world_l.fdbm");
    set->intermediate = load("world_i.fdbm");
    set->high = load("world_h.fdbm");
    return set;
}

void BaseMapStore::Load(const std::string& folder) {
    {
        std::lock_guard lock(mu_);
        if (started_) return;
        started_ = true;
    }
    std::thread([this, folder] {
        auto set = ReadSet(folder);
        QMetaObject::invokeMethod(this, [this, set] { Finish(set); }, Qt::QueuedConnection);
    }).detach();
}

void BaseMapStore::LoadNow(const std::string& folder) {
    {
        std::lock_guard lock(mu_);
        started_ = true;
    }
    Finish(ReadSet(folder));
}

void BaseMapStore::Finish(std::shared_ptr<BaseMapSet> set) {
    {
        std::lock_guard lock(mu_);
        set_ = std::move(set);
        loaded_ = true;
    }
    emit loaded();
}

void BaseMapStore::Reset() {
    std::lock_guard lock(mu_);
    started_ = loaded_ = false;
    set_.reset();
}

bool BaseMapStore::IsLoaded() const {
    std::lock_guard lock(mu_);
    return loaded_;
}

std::shared_ptr<const BaseMapSet> BaseMapStore::Get() const {
    std::lock_guard lock(mu_);
    return set_;
}

namespace {

// Screen position of a bin point, relative to the bin's own west edge so that a
// bin never tears across the world's seam.
struct BinFrame {
    double x0;       // screen x of the bin's west edge
    double west;     // degrees
    double binDeg;
    double worldPx;
    const ViewState* view;
    uint32_t bin;
    const geomap::BaseMapData* map;

    QPointF At(uint32_t p) const {
        const double lon = west + map->xs[p] * binDeg / 65535.0;
        const double lat = map->BinSouth(bin) + map->ys[p] * binDeg / 65535.0;
        return {x0 + (lon - west) / 360.0 * worldPx, LatToFrac(lat) * worldPx - view->cy + view->height / 2.0};
    }
};

}  // namespace

QThreadPool& WorkerPool() {
    static QThreadPool* pool = [] {
        // Bring up the drawing globals the workers use on this thread first, so they
        // are registered for destruction before the wait below and outlive it.
        QImage warm(2, 2, QImage::Format_RGB32);
        {
            QPainter p(&warm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::black, 1.5));
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(2, 0), QPointF(1, 2)}));
            p.setPen(Qt::NoPen);
            p.drawRect(0, 0, 1, 1);
        }
        auto* created = new QThreadPool;  // never destroyed: work may be queued at exit
        created->setMaxThreadCount(2);
        std::atexit([] {
            WorkerPool().clear();
            WorkerPool().waitForDone();
        });
        return created;
    }();
    return *pool;
}

namespace {

// Cuts a closed ring to a rectangle (one edge after the other). Inside the
// rectangle every point keeps its even-odd parity, which is all the fill needs.
QPolygonF ClipRing(const QPolygonF& ring, const QRectF& r) {
    QPolygonF in = ring, out;
    for (int edge = 0; edge < 4; ++edge) {
        out.clear();
        if (in.isEmpty()) break;
        auto inside = [&](const QPointF& p) {
            switch (edge) {
            case 0: return p.x() >= r.left();
            case 1: return p.x() <= r.right();
            case 2: return p.y() >= r.top();
            default: return p.y() <= r.bottom();
            }
        };
        auto cross = [&](const QPointF& a, const QPointF& b) {
            double t;
            switch (edge) {
            case 0: t = (r.left() - a.x()) / (b.x() - a.x()); break;
            case 1: t = (r.right() - a.x()) / (b.x() - a.x()); break;
            case 2: t = (r.top() - a.y()) / (b.y() - a.y()); break;
            default: t = (r.bottom() - a.y()) / (b.y() - a.y()); break;
            }
            return a + (b - a) * t;
        };
        QPointF prev = in.last();
        bool prevIn = inside(prev);
        for (const QPointF& p : in) {
            const bool pIn = inside(p);
            if (pIn != prevIn) out.append(cross(prev, p));
            if (pIn) out.append(p);
            prev = p;
            prevIn = pIn;
        }
        std::swap(in, out);
    }
    return in;
}

// Whether the segment a-b meets the rectangle (Liang-Barsky).
bool SegmentMeets(const QPointF& a, const QPointF& b, const QRectF& r) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

void RenderBaseMap(QImage& image, const ViewState& view, const BaseMapSet* set, const BasePalette& palette) {
    image.fill(palette.sea);
    const geomap::BaseMapData* map = set ? set->ForZoom(view.zoom) : nullptr;
    if (!map) return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, view.zoom >= 3);
    const double worldPx = WorldSize(view.zoom);
    const double binDeg = map->BinDegrees();
    const double binPx = binDeg / 360.0 * worldPx;
    const QRectF screen(0, 0, view.width, view.height);
    // What the fill and the lines are cut to: a little more than the image.
    const QRectF cut = screen.adjusted(-4, -4, 4, 4);
    // How many copies of the world the view shows side by side.
    const int copies = static_cast<int>(std::ceil(view.width / worldPx)) + 1;

    QPen coast(palette.coast, view.zoom >= 6 ? 1.2 : 0.8);
    QPen border(palette.border, 1.0, Qt::DashLine);
    QPen river(palette.river, 0.8);
    const int riverLevels = view.zoom <= 4 ? 2 : view.zoom <= 6 ? 4 : 11;
    for (uint32_t b = 0; b < map->bins.size(); ++b) {
        const geomap::BaseBin& bin = map->bins[b];
        const double west = map->BinWest(b);
        const double south = map->BinSouth(b);
        const double yTop = LatToFrac(std::min(south + binDeg, kMaxLat)) * worldPx - view.cy + view.height / 2.0;
        const double yBottom = LatToFrac(std::max(south, -kMaxLat)) * worldPx - view.cy + view.height / 2.0;
        if (yBottom < 0 || yTop > view.height || yBottom <= yTop) continue;
        const double xw = view.ScreenX(ToWorld(west + 1e-9, 0).x);
        for (int k = -copies; k <= copies; ++k) {
            const double x0 = xw + k * worldPx;
            if (x0 + binPx < 0 || x0 > view.width) continue;
            const BinFrame frame{x0, west, binDeg, worldPx, &view, b, map};
            // The part of the bin the image shows.
            const QRectF visible = QRectF(QPointF(x0, yTop), QPointF(x0 + binPx, yBottom)).intersected(cut);
            if (visible.isEmpty()) continue;
            QPainterPath land;
            land.setFillRule(Qt::OddEvenFill);
            bool crossed = false;
            for (uint32_t s = bin.firstSegment; s < bin.firstSegment + bin.segmentCount; ++s) {
                const auto& seg = map->segments[s];
                if (seg.layer != geomap::BaseLayer::LandFill || seg.count < 3) continue;
                QPolygonF poly;
                poly.reserve(static_cast<int>(seg.count));
                for (uint32_t p = seg.first; p < seg.first + seg.count; ++p) poly.append(frame.At(p));
                if (!poly.boundingRect().intersects(visible)) continue;
                const QPolygonF clipped = ClipRing(poly, visible);
                if (clipped.size() < 3) continue;
                // A ring whose edges all miss the visible part either holds it whole
                // (the land test below counts it) or lies outside it.
                bool meets = false;
                for (int i = 0, j = static_cast<int>(poly.size()) - 1; i < poly.size() && !meets; j = i++)
                    meets = SegmentMeets(poly[j], poly[i], visible);
                if (!meets) continue;
                crossed = true;
                land.addPolygon(clipped);
                land.closeSubpath();
            }
            // Without antialiasing: the rings of neighbouring bins meet on the bin
            // edges without seams; the coast drawn over it is smooth.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.land);
            if (!crossed) {
                // No ring edge in sight: one fill for the whole visible part.
                const QPointF mid = visible.center();
                if (map->IsLand(view.LonAt(mid.x()), view.LatAt(mid.y()))) painter.drawRect(visible);
            } else {
                // The rings that hold the visible part whole still count for the
                // parity: add the visible rectangle once for each of them.
                const QPointF mid = visible.center();
                const bool midLand = map->IsLand(view.LonAt(mid.x()), view.LatAt(mid.y()));
                if (midLand != land.contains(mid)) land.addRect(visible);
                painter.drawPath(land);
            }
            painter.setRenderHint(QPainter::Antialiasing, view.zoom >= 3);
            for (uint32_t s = bin.firstSegment; s < bin.firstSegment + bin.segmentCount; ++s) {
                const auto& seg = map->segments[s];
                if (seg.layer == geomap::BaseLayer::LandFill || seg.count < 2) continue;
                if (seg.layer == geomap::BaseLayer::River && seg.level > riverLevels) continue;
                if (seg.layer == geomap::BaseLayer::Border && seg.level > (view.zoom >= 5 ? 2 : 1)) continue;
                painter.setPen(seg.layer == geomap::BaseLayer::Shore ? coast
                               : seg.layer == geomap::BaseLayer::Border ? border
                                                                        : river);
                painter.setBrush(Qt::NoBrush);
                // Drawn in runs of the pieces that meet the image; points closer than
                // a pixel to the last one kept are skipped.
                QPolygonF line;
                QPointF last(-1e9, -1e9);
                QPointF prev = frame.At(seg.first);
                for (uint32_t p = seg.first + 1; p < seg.first + seg.count; ++p) {
                    const QPointF q = frame.At(p);
                    if (!SegmentMeets(prev, q, cut)) {
                        if (line.size() >= 2) painter.drawPolyline(line);
                        line.clear();
                        prev = q;
                        continue;
                    }
                    if (line.isEmpty()) {
                        line.append(prev);
                        last = prev;
                    }
                    if (std::fabs(q.x() - last.x()) >= 0.7 || std::fabs(q.y() - last.y()) >= 0.7 ||
                        p + 1 == seg.first + seg.count) {
                        line.append(q);
                        last = q;
                    }
                    prev = q;
                }
                if (line.size() >= 2) painter.drawPolyline(line);
            }
        }
    }
}

}  // namespace geomapview
