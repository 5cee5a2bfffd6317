/*
 * Draws the map and answers the mouse on it. The setters and tools change view_, the shapes,
 * tracks or vehicles and ask for a repaint, and PaintAll then stacks the layers: base map, tiles,
 * lines, markers, vehicles and the current tool. Base map and lines come from cached images wider
 * than the view, so a short pan only copies pixels; the base image is made on a worker thread and
 * handed back under a generation number. Painting also fills grid_, markerHits_ and items_, which
 * HitTest reads, so a pick answers for what was last painted. Selection and popups build on that,
 * with callbacks that may change the vehicle store while they run.
 */
#include "outside/geomap/view/map_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QToolButton>

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "outside/geomap/datum.h"
#include "outside/geomap/view/base_layer.h"
#include "outside/geomap/view/map_tools.h"
#include "outside/geomap/view/popup_panel.h"
#include "outside/geomap/view/popup_text.h"
#include "outside/geomap/view/tile_layer.h"
#include "port/ui/portui.h"

namespace geomapview {
namespace {

constexpr int kMargin = 256;  // cached layers reach this far beyond the view
// Also part of the margin in IsShown, so that a badge reaching into the view still counts as
// drawn.
constexpr int kClusterCell = 40;
constexpr int kNoClusterZoom = 16;
constexpr int kLocateZoom = kNoClusterZoom;  // a selected vehicle is shown among its neighbours
constexpr int kMaxLabels = 400;  // names drawn per paint at most
constexpr size_t kMaxSingles = 4000;  // vehicles drawn one by one in a view at most
// Atomic, so it can be set and read from different threads. A widget copies the resulting datum
// into mapDatum_ when it is built, so a later change does not reach that member.
std::atomic<bool> g_chinese{false};

// Indexed by a vehicle's image number. Numbers above 11 take the last colour, since both users
// limit the index first.
const QColor kImageColours[12] = {{0, 160, 0},   {150, 150, 150}, {225, 175, 0},  {220, 0, 0},
                                  {0, 120, 200}, {120, 0, 200},   {0, 150, 150},  {150, 100, 50},
                                  {220, 0, 0},   {40, 80, 220},   {0, 110, 60},   {255, 120, 0}};

// Shortest signed way round a world ws pixels wide, between -ws/2 and ws/2. With ws 1024, 1000
// becomes -24: two centres on either side of the date line count as 24 pixels apart.
double Wrap(double d, double ws) {
    d = std::fmod(d, ws);
    if (d > ws / 2) d -= ws;
    else if (d < -ws / 2) d += ws;
    return d;
}

// Draws around at with the painter moved and turned, so save and restore are needed or everything
// drawn afterwards would be turned too.
void DrawArrow(QPainter& p, QPointF at, int direction, const QColor& fill, int iconType, bool selected) {
    p.save();
    p.translate(at);
    if (selected) {
        p.setPen(QPen(QColor(255, 200, 0), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, 0), 12, 12);
    }
    p.rotate(direction);
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(fill);
    // Only odd or even counts here, which is why VehicleSprite puts just iconType & 1 into its
    // key.
    if (iconType % 2 == 1) {
        p.drawRoundedRect(QRectF(-5, -8, 10, 16), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(-3, -7, 6, 3));
    } else {
        // The tip lies at (0, -10), so direction 0 points up the screen and larger angles turn
        // clockwise.
        static const QPointF arrow[4] = {{0, -10}, {7, 8}, {0, 4}, {-7, 8}};
        p.drawPolygon(arrow, 4);
    }
    p.restore();
}

// Vehicles and cluster badges are drawn from small pictures made once: a repaint
// of thousands of vehicles is then a row of image copies.
const QImage& VehicleSprite(int image, int iconType, int direction) {
    // The key has 12 * 2 * 72 = 1728 values at most, so this table needs no clearing. It is shared
    // by all map widgets and has no lock: call it from the painting thread only.
    static QHash<int, QImage> sprites;
    // Rounds to steps of 5 degrees after bringing negative angles into 0..359. -3 becomes 357,
    // then 359 / 5 = 71, drawn at 355; 358 gives 360 / 5 = 72, which the last % 72 turns into 0.
    const int bucket = ((direction % 360 + 360) % 360 + 2) / 5 % 72;
    const int key = (std::clamp(image, 0, 11) * 2 + (iconType & 1)) * 72 + bucket;
    auto it = sprites.find(key);
    if (it == sprites.end()) {
        QImage sprite(28, 28, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn without the selection ring, which is not part of the key; PaintVehicles draws a
        // selected vehicle directly instead.
        DrawArrow(p, QPointF(14, 14), bucket * 5, kImageColours[std::clamp(image, 0, 11)], iconType, false);
        it = sprites.insert(key, sprite);
    }
    return *it;
}

// The text alone is the key, so callers must pass the same font each time. A later call may clear
// the table, so use the returned reference before calling again.
const QImage& BadgeSprite(const QString& text, const QFont& font) {
    static QHash<QString, QImage> badges;
    auto it = badges.find(text);
    if (it == badges.end()) {
        if (badges.size() > 4096) badges.clear();
        // The disc grows with the text: "12" gives a radius of 15 and a side of 34, which leaves 2
        // pixels all round for the outline.
        const double r = 10 + 2.5 * text.size();
        const int side = static_cast<int>(2 * r) + 4;
        QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font);
        const QPointF c(side / 2.0, side / 2.0);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(40, 100, 200, 220));
        p.drawEllipse(c, r, r);
        p.setPen(Qt::white);
        p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, text);
        it = badges.insert(text, sprite);
    }
    return *it;
}

}  // namespace

// Gives the datum of the coordinates callers pass in and get back. What is drawn may be in another
// one, drawDatum_, and ToWorld and MapLonLatAt convert between the two.
int DatumOfMapType(int mapType) {
    if (mapType == 3) return kDatumBd09;
    if (mapType == 0 && g_chinese) return kDatumGcj02;
    return kDatumWgs84;
}

void SetLanguageIsChinese(bool chinese) { g_chinese = chinese; }

// The order matters: SetPlatformAddress configures tiles_ and reads its datum, so the tile layer
// has to exist before that call.
MapWidget::MapWidget(QWidget* parent, int mapType, const QString& typeList, portui::CWnd* host)
    : QWidget(parent), host_(host), mapType_(mapType), typeList_(typeList) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to clear the background before a paint. PaintAll must therefore cover the whole
    // widget, by the cached base image or by the interim fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    mapDatum_ = DatumOfMapType(mapType);
    tiles_ = new TileLayer(this);
    connect(tiles_, &TileLayer::tileArrived, this, qOverload<>(&QWidget::update));
    SetPlatformAddress({}, 0);
    popup_ = new PopupPanel(this);
    vehicleRedraw_ = new QTimer(this);
    // Fires once per start. VehicleRedraw starts it only when it is idle, so a burst of vehicle
    // changes ends in one repaint.
    vehicleRedraw_->setSingleShot(true);
    vehicleRedraw_->setInterval(kVehicleRedrawMs);
    connect(vehicleRedraw_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    BuildToolbar();
    SetTool(11);
    view_.width = std::max(1, width());
    view_.height = std::max(1, height());
    view_.CentreOn(0, 0);
    // Until this signal RequestBase does nothing. Resetting both flags makes the next paint ask
    // for an image from the data that has just arrived.
    connect(&BaseMapStore::Instance(), &BaseMapStore::loaded, this, [this] {
        base_.valid = false;
        baseRequested_ = false;
        update();
    });
}

// Outdates a base map job still under way. Its result is dropped as well once the job's QPointer
// has become null.
MapWidget::~MapWidget() { ++baseGeneration_; }

void MapWidget::SetPlatformAddress(const QString& host, int port) {
    platformHost_ = host;
    platformPort_ = port;
    // Has to come before the datum is read below, because enabled() and config() answer for the
    // configuration applied here.
    tiles_->Configure(ReadTileConfig(host, port));
    const int draw = tiles_->enabled() ? tiles_->config().datum : kDatumWgs84;
    if (draw != drawDatum_) {
        drawDatum_ = draw;
        // Positions already placed stay where they are; callers move vehicles often
        // and redraw markers on their next update.
    }
    // The next paint then goes through RequestBase instead of copying the image made under the old
    // settings.
    base_.valid = false;
    update();
}

// From the map's datum to the place on the drawn world. If the conversion gives no result, the
// coordinates are used as they came.
WorldPt MapWidget::ToWorld(double lon, double lat) const {
    if (mapDatum_ != drawDatum_) {
        if (const auto p = geomap::ConvertDatum(mapDatum_, drawDatum_, {lon, lat})) return geomapview::ToWorld(p->lon, p->lat);
    }
    return geomapview::ToWorld(lon, lat);
}

// The way back from ToWorld for a widget pixel: first degrees in the drawn datum, then in the
// map's datum. Without a conversion result the drawn degrees are returned.
std::pair<double, double> MapWidget::MapLonLatAt(QPointF p) const {
    double lon = view_.LonAt(p.x()), lat = view_.LatAt(p.y());
    if (mapDatum_ != drawDatum_)
        if (const auto q = geomap::ConvertDatum(drawDatum_, mapDatum_, {lon, lat})) lon = q->lon, lat = q->lat;
    return {lon, lat};
}

std::pair<double, double> MapWidget::MapLonLatOf(WorldPt w) const {
    // A WorldPt holds fractions of the world's width and height multiplied by kFixed, so dividing
    // by it gives back what FracToLon and FracToLat take.
    double lon = FracToLon(w.x / kFixed), lat = FracToLat(w.y / kFixed);
    if (mapDatum_ != drawDatum_)
        if (const auto q = geomap::ConvertDatum(drawDatum_, mapDatum_, {lon, lat})) lon = q->lon, lat = q->lat;
    return {lon, lat};
}

// Six decimals are about 0.11 m on the ground at the equator.
QString MapWidget::FormatDegrees(double v) { return QString::number(v, 'f', 6); }

// A zoom of 0 or less keeps the present one. The zoom is set before the centre because cx and cy
// are pixels at the current zoom, so Scale() must already be the new one.
void MapWidget::SetCentre(double lon, double lat, int zoom) {
    if (zoom > 0) view_.zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    const WorldPt w = ToWorld(lon, lat);
    view_.cx = w.x * view_.Scale();
    view_.cy = w.y * view_.Scale();
    view_.ClampY();
    HidePopup();
    update();
}

// Moves the map content by delta, and an open popup by the same amount so that it stays with its
// object.
void MapWidget::PanPixels(QPointF delta) {
    view_.PanBy(delta.x(), delta.y());
    if (popup_->isVisible()) popup_->move(popup_->pos() + delta.toPoint());
    update();
}

void MapWidget::ZoomAt(int zoom, QPointF anchor) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Leaves early when the limited zoom is the present one, so turning the wheel at the end of
    // the range does not close the popup.
    if (zoom == view_.zoom) return;
    view_.SetZoom(zoom, anchor.x(), anchor.y());
    HidePopup();
    update();
}

// Whole zoom steps only, and never outwards. For a 200x100 rectangle in a 1000x800 view the fit is
// min(5, 8) = 5, log2 is 2.3, so two steps in, and the rectangle becomes 800x400. An empty
// rectangle counts as one pixel.
void MapWidget::ZoomToRect(const QRectF& rect) {
    const double fit = std::min(width() / std::max(1.0, rect.width()), height() / std::max(1.0, rect.height()));
    const int steps = static_cast<int>(std::floor(std::log2(std::max(1.0, fit))));
    // Pans first, so that the rectangle's centre already lies in the middle when ZoomAt uses the
    // middle as its anchor.
    view_.PanBy(width() / 2.0 - rect.center().x(), height() / 2.0 - rect.center().y());
    ZoomAt(view_.zoom + steps, QPointF(width() / 2.0, height() / 2.0));
    // ZoomAt returns without a repaint when the zoom stays the same; the pan still has to be
    // shown.
    update();
}

// The centre stays the same, so the extra width and height are shared equally and the image
// reaches kMargin beyond each edge.
ViewState MapWidget::MarginView() const {
    ViewState v = view_;
    v.width += 2 * kMargin;
    v.height += 2 * kMargin;
    return v;
}

// True while the view lies wholly inside the cached image at the same zoom. The slack is 256
// pixels each way at first; if the window has grown by 100 pixels since, it is (512 - 100) / 2 =
// 206. Only x is wrapped, as the world repeats sideways but not up and down.
bool MapWidget::CacheCovers(const Cache& c) const {
    if (!c.valid || c.view.zoom != view_.zoom) return false;
    const double ws = WorldSize(view_.zoom);
    const double dx = std::fabs(Wrap(view_.cx - c.view.cx, ws)), dy = std::fabs(view_.cy - c.view.cy);
    return dx <= (c.view.width - view_.width) / 2.0 && dy <= (c.view.height - view_.height) / 2.0;
}

void MapWidget::DrawCache(QPainter& p, const Cache& c) const {
    if (!c.valid) return;
    const double ws = WorldSize(view_.zoom);
    if (c.view.zoom == view_.zoom) {
        // The image starts beyond the view's edge by the margin, and further by the pan since.
        // With a margin of 256 and a centre moved 30 pixels right, x is -30 - 256 = -286.
        const double x = -Wrap(view_.cx - c.view.cx, ws) - (c.view.width - view_.width) / 2.0;
        const double y = -(view_.cy - c.view.cy) - (c.view.height - view_.height) / 2.0;
        // Whole pixels keep this a plain copy; a fractional offset would blur the image.
        p.drawImage(QPointF(std::round(x), std::round(y)), c.image);
        return;
    }
    const double s = std::ldexp(1.0, view_.zoom - c.view.zoom);
    const double left = (c.view.cx - c.view.width / 2.0) * s - (view_.cx - view_.width / 2.0);
    const double top = (c.view.cy - c.view.height / 2.0) * s - (view_.cy - view_.height / 2.0);
    p.drawImage(QRectF(left, top, c.view.width * s, c.view.height * s), c.image);
}

// When this is true, the next paint needs no interim fill under the base map.
bool MapWidget::IsBaseReady() const { return BaseMapStore::Instance().IsLoaded() && CacheCovers(base_); }

// Starts at most one job for a given area: while the requested image still covers the view,
// further paints during a pan return here without a new job.
void MapWidget::RequestBase() {
    if (!BaseMapStore::Instance().IsLoaded()) return;
    if (baseRequested_ && baseRequestedView_.zoom == view_.zoom) {
        // A cache without an image, made only so that CacheCovers can judge the requested view by
        // the same rule as a finished one.
        Cache pending;
        pending.valid = true;
        pending.view = baseRequestedView_;
        if (CacheCovers(pending)) return;
    }
    baseRequested_ = true;
    baseRequestedView_ = MarginView();
    // Each request takes a new number. With 4 running and 5 started, the result of 4 no longer
    // matches baseGeneration_ and is dropped.
    const uint64_t generation = ++baseGeneration_;
    // The job captures its own copy of this pointer, so the data stays alive while it renders even
    // if the store changes to another set.
    auto set = BaseMapStore::Instance().Get();
    const ViewState v = baseRequestedView_;
    QPointer<MapWidget> self(this);
    // The worker uses only its captured copies. Members are touched in the queued call alone,
    // which runs on the application's thread, where the widget lives.
    WorkerPool().start([self, set, v, generation] {
        QImage image(v.width, v.height, QImage::Format_RGB32);
        RenderBaseMap(image, v, set.get());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, image, v, generation] {
                // self is tested first because the widget may have been destroyed meanwhile. An
                // outdated result leaves baseRequested_ as it is, since the flag then belongs to a
                // newer request.
                if (!self || generation != self->baseGeneration_) return;
                self->base_.image = image;
                self->base_.view = v;
                self->base_.valid = true;
                self->baseRequested_ = false;
                self->update();
            },
            Qt::QueuedConnection);
    });
}

// Renders on the calling thread and blocks until done, for callers that need the base map in the
// very next paint or snapshot.
void MapWidget::RenderBaseNow() {
    // Without this, a job started earlier could finish later and replace this image with one of an
    // older view.
    ++baseGeneration_;
    baseRequested_ = false;
    const ViewState v = MarginView();
    QImage image(v.width, v.height, QImage::Format_RGB32);
    RenderBaseMap(image, v, BaseMapStore::Instance().Get().get());
    base_.image = image;
    base_.view = v;
    base_.valid = true;
}

// Pass true when shapes or track lines changed, as these are kept in an image. Vehicles and track
// markers are drawn afresh in each paint and need only the update.
void MapWidget::Changed(bool lines) {
    if (lines) linesDirty_ = true;
    update();
}

void MapWidget::resizeEvent(QResizeEvent*) {
    // At least one pixel, so that later sizes and divisions do not meet a zero. The caches are
    // kept; CacheCovers decides whether they still suffice.
    view_.width = std::max(1, width());
    view_.height = std::max(1, height());
    view_.ClampY();
    LayoutToolbar();
    update();
}

// ---- painting ------------------------------------------------------------------------

void MapWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintAll(p);
}

// Paints as the window does, so without a covering base image it shows the interim fill and merely
// requests the map. Call RenderBaseNow first if the picture has to be complete.
QImage MapWidget::Snapshot() {
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    QPainter p(&image);
    PaintAll(p);
    // Must end here: an image can have only one active painter, and the next one opens on the same
    // image.
    p.end();
    // The popup and the toolbar are child widgets: draw them over the map.
    QPainter over(&image);
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible()) child->render(&over, child->pos());
    return image;
}

QColor MapWidget::InterimFill() const {
    // Until the drawn base map of this view arrives: the fill of the place in the
    // middle of the view, as the base map's land test gives it (a view no coast
    // crosses is then right at once).
    const BasePalette palette;
    // Held for the whole function, as map points to data that this set keeps alive.
    const auto set = BaseMapStore::Instance().Get();
    const geomap::BaseMapData* map = set ? set->ForZoom(view_.zoom) : nullptr;
    if (!map) return palette.sea;
    return map->IsLand(view_.CentreLon(), view_.CentreLat()) ? palette.land : palette.sea;
}

void MapWidget::PaintAll(QPainter& p) {
    // The old image is still drawn over the fill below, so the part it covers stays visible while
    // the new one is being made.
    if (!CacheCovers(base_)) {
        RequestBase();
        p.fillRect(rect(), InterimFill());
    }
    DrawCache(p, base_);
    if (tiles_->enabled()) tiles_->Draw(p, view_);

    // Markers and track lines: nothing to draw or copy when there are none.
    const bool anyLines = !shapes_.empty() || !tracks_.empty();
    // Redrawn when the content changed or the view left the margin. The image itself is allocated
    // again only when the window size has changed.
    if (anyLines && (linesDirty_ || !CacheCovers(lines_))) {
        const ViewState mv = MarginView();
        if (lines_.image.size() != QSize(mv.width, mv.height))
            lines_.image = QImage(mv.width, mv.height, QImage::Format_ARGB32_Premultiplied);
        lines_.image.fill(Qt::transparent);
        QPainter lp(&lines_.image);
        PaintLines(lp, mv);
        lines_.view = mv;
        lines_.valid = true;
        linesDirty_ = false;
    }
    if (anyLines) DrawCache(p, lines_);

    // These lists belong together: grid_ holds indices into markerHits_ and items_, so all have to
    // be filled again in the same paint.
    grid_.Reset(view_.width, view_.height);
    markerHits_.clear();
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn over the cached lines rather than into them, so that selecting a shape does not force
    // the cache to be redrawn.
    if (selectedShape_) {
        auto it = shapes_.find(selectedShape_);
        if (it != shapes_.end() && it->second->kind) {
            p.setPen(QPen(QColor(255, 200, 0), 3, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            for (const auto& ring : it->second->rings) {
                QPolygonF poly;
                for (const auto& w : ring) poly.append(QPointF(view_.ScreenX(w.x), view_.ScreenY(w.y)));
                if (it->second->kind == kKindCircle && !ring.empty()) {
                    // Metres become pixels at the circle's own latitude, because the map's scale
                    // changes with it: 300 m at 2 m per pixel is a radius of 150. The 2 pixels
                    // added put the dashes just outside the normal outline.
                    const double r = it->second->radiusMetres / MetresPerPixel(it->second->centreLat, view_.zoom);
                    p.drawEllipse(poly[0], r + 2, r + 2);
                } else if (poly.size() == 2 && it->second->isArea()) {
                    p.drawRect(QRectF(poly[0], poly[1]).normalized());
                } else if (it->second->isLine() || poly.size() < 3) {
                    p.drawPolyline(poly);
                } else {
                    p.drawPolygon(poly);
                }
            }
        }
    }
    PaintTrackMarkers(p);
    PaintVehicles(p);
    // Last, so that a shape being drawn lies above everything else.
    if (tool_) tool_->Paint(p);
}

// v is the view of the cached image with its margin, so every position here must come from v;
// view_ would shift the lines by the margin.
void MapWidget::PaintLines(QPainter& p, const ViewState& v) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF clip(-8, -8, v.width + 16, v.height + 16);
    std::vector<QPolygonF> runs;
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    // Later entries paint over earlier ones; HitTest goes through the same map backwards to match.
    for (const auto& [id, shape] : shapes_) {
        const MapShape& s = *shape;
        if (!s.kind) continue;
        const QColor line = s.colour.isValid() ? s.colour : QColor(0, 0, 255);
        QColor fill = line;
        fill.setAlpha(50);
        QPainterPath area;
        // All rings of a shape go into one path, so a ring lying inside another one leaves a hole
        // in the fill.
        area.setFillRule(Qt::OddEvenFill);
        QPointF labelAt;
        bool haveLabel = false;
        for (const auto& ring : s.rings) {
            if (ring.empty()) continue;
            const QPointF first(v.ScreenX(ring[0].x), v.ScreenY(ring[0].y));
            if (!haveLabel) labelAt = first, haveLabel = true;
            if (s.kind == kKindPoint) {
                p.setPen(QPen(Qt::white, 1.2));
                p.setBrush(line);
                QPainterPath pin;
                pin.moveTo(first);
                pin.lineTo(first + QPointF(-6, -12));
                // The tip sits on the point itself. The head is a circle of radius 7 centred 15
                // pixels above it; the arc starts at 210 degrees, lower left, and runs 240 degrees
                // clockwise over the top to the lower right, from where closing the path leads
                // back to the tip.
                pin.arcTo(QRectF(first.x() - 7, first.y() - 22, 14, 14), 210, -240);
                pin.closeSubpath();
                p.drawPath(pin);
                continue;
            }
            if (s.kind == kKindCircle) {
                const double r = s.radiusMetres / MetresPerPixel(s.centreLat, v.zoom);
                area.addEllipse(first, r, r);
                continue;
            }
            runs.clear();
            if (s.isLine()) {
                DecimatePolyline(ring, v, clip, runs);
                p.setPen(QPen(line, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                for (const auto& r : runs) p.drawPolyline(r);
                continue;
            }
            QPolygonF poly;
            for (const auto& w : ring) poly.append(QPointF(v.ScreenX(w.x), v.ScreenY(w.y)));
            if (poly.size() == 2) poly = QPolygonF(QRectF(poly[0], poly[1]).normalized());  // two corners
            area.addPolygon(poly);
            area.closeSubpath();
        }
        // Stays empty for points and lines, which have been drawn in the loop already.
        if (!area.isEmpty()) {
            p.setPen(QPen(line, 2));
            p.setBrush(fill);
            p.drawPath(area);
        }
        const QString text = !s.name.isEmpty() ? s.name : s.label;
        if (haveLabel && !text.isEmpty()) {
            p.setPen(QColor(30, 30, 30));
            // A circle with a label shows both: name "Depot" and label "300" give "Depot (300 m)".
            // Other shapes show the name, or the label when they have no name.
            p.drawText(labelAt + QPointF(8, -4), s.kind == kKindCircle && !s.label.isEmpty() ? s.name + " (" + s.label + " m)" : text);
        }
    }
    for (const auto& [handle, track] : tracks_) {
        runs.clear();
        DecimatePolyline(track->points, v, clip, runs);
        p.setPen(QPen(track->colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        for (const auto& r : runs) {
            // A run of one point has no segment, so a polyline would show nothing; the point is
            // drawn as a dot instead.
            if (r.size() == 1) p.drawPoint(r[0]);
            else p.drawPolyline(r);
        }
    }
}

void MapWidget::PaintTrackMarkers(QPainter& p) {
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    for (const auto& [handle, track] : tracks_) {
        for (const auto& [id, m] : track->markers) {
            if (!m.placed) continue;
            const QPointF at(view_.ScreenX(m.pos.x), view_.ScreenY(m.pos.y));
            // The 20 pixels spare markers whose centre is just outside but whose symbol still
            // reaches into the view.
            if (at.x() < -20 || at.y() < -20 || at.x() > width() + 20 || at.y() > height() + 20) continue;
            const bool selected = track->selectedMarker == id;
            QString letter;
            QColor colour;
            // Kinds 5, 6 and 4 get a lettered disc. Other kinds leave the letter empty and become
            // a small dot.
            if (m.kind == 5) letter = "S", colour = QColor(0, 160, 0);
            else if (m.kind == 6) letter = "E", colour = QColor(200, 0, 0);
            else if (m.kind == 4) letter = "P", colour = QColor(40, 80, 220);
            // Id 1000 is drawn as an arrow with a direction, whatever its kind, and gets no speed
            // or time text.
            if (id == 1000 || letter.isEmpty()) {
                if (id == 1000) DrawArrow(p, at, m.direction, QColor(0, 160, 0), m.icon, selected);
                else {
                    p.setPen(QPen(Qt::white, 1));
                    p.setBrush(QColor(0, 90, 255));
                    p.drawEllipse(at, 4, 4);
                }
            } else {
                p.setPen(QPen(Qt::white, 1.5));
                p.setBrush(colour);
                p.drawEllipse(at, 9, 9);
                p.setPen(Qt::white);
                p.drawText(QRectF(at.x() - 9, at.y() - 9, 18, 18), Qt::AlignCenter, letter);
            }
            if (id != 1000 && letter.isEmpty() && (!m.speed.isEmpty() || !m.time.isEmpty())) {
                p.setPen(QColor(20, 20, 20));
                p.drawText(at + QPointF(7, -3), m.time.isEmpty() ? m.speed : m.time + " " + m.speed);
            }
            // Pushed before the grid entry, so that the size is the index plus one: the first
            // marker becomes -1 and HitTest turns it back into 0. Item 0 thus stays free for the
            // first vehicle.
            markerHits_.push_back({handle, id});
            grid_.Add(-static_cast<int>(markerHits_.size()), QRect(at.toPoint() - QPoint(10, 10), QSize(21, 21)));
        }
    }
}

void MapWidget::PaintVehicles(QPainter& p) {
    // Below zoom 16 vehicles are grouped. From 16 on they are drawn singly unless more than
    // kMaxSingles are laid out; with clustering switched off that limit does not apply.
    const bool cluster = clustering_ && view_.zoom < kNoClusterZoom;
    LayoutVehicles(vehicles_.all(), view_, kClusterCell, cluster, items_);
    // A street view crowded past telling vehicles apart (a depot, a whole fleet
    // parked in a few streets) groups them as a country view does: they would
    // hide each other, and drawing them one by one would stall the window.
    if (!cluster && clustering_ && items_.size() > kMaxSingles)
        LayoutVehicles(vehicles_.all(), view_, kClusterCell, true, items_);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    const QFontMetrics fm(font);
    // Labels are culled: one per cell of a coarse occupancy grid row.
    const int cell = 12;
    // Two extra columns and rows cover the part cell at the edge: a width of 1000 gives 83 + 2 =
    // 85 columns.
    const int cols = view_.width / cell + 2, rows = view_.height / cell + 2;
    std::vector<uint8_t> taken(labels_ ? static_cast<size_t>(cols) * rows : 0, 0);
    const auto& all = vehicles_.all();
    int labelsDrawn = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const VehicleItem& it = items_[i];
        const QPointF at(it.x, it.y);
        if (it.count > 1) {
            // Whole thousands, rounded down: 12345 shows as "12k". This keeps large badges narrow.
            const QString n = it.count > 9999 ? QString("%1k").arg(it.count / 1000) : QString::number(it.count);
            const QImage& badge = BadgeSprite(n, font);
            const QPointF corner = at - QPointF(badge.width() / 2.0, badge.height() / 2.0);
            p.drawImage(corner.toPoint(), badge);
            // The clickable box is the badge picture itself, so larger badges are easier to hit.
            grid_.Add(static_cast<int>(i), QRect(corner.toPoint(), badge.size()));
            continue;
        }
        // it.vehicle is a position in vehicles_.all(), so the store must not change between the
        // layout above and this loop.
        const MapVehicle& v = all[it.vehicle];
        // The sprites carry no selection ring and are turned in steps of 5 degrees; the selected
        // vehicle is drawn directly, at its exact direction.
        if (v.flags & MapVehicle::kSelected) {
            DrawArrow(p, at, v.direction, kImageColours[std::min<int>(v.image, 11)], v.iconType, true);
        } else {
            p.drawImage(QPoint(static_cast<int>(std::lround(at.x())) - 14, static_cast<int>(std::lround(at.y())) - 14),
                        VehicleSprite(v.image, v.iconType, v.direction));
        }
        grid_.Add(static_cast<int>(i), QRect(at.toPoint() - QPoint(10, 10), QSize(21, 21)));
        if (!labels_ || labelsDrawn >= kMaxLabels) continue;
        const QString name = v.Text(0);
        if (name.isEmpty()) continue;
        const QRect box(static_cast<int>(at.x()) + 10, static_cast<int>(at.y()) - 8, fm.horizontalAdvance(name) + 6, 16);
        // Cells touched by the label box, limited to the grid. A box from x 130 to 200 and y 50 to
        // 65 takes columns 10 to 16 and rows 4 to 5.
        const int c0 = std::max(0, box.left() / cell), c1 = std::min(cols - 1, box.right() / cell);
        const int r0 = std::max(0, box.top() / cell), r1 = std::min(rows - 1, box.bottom() / cell);
        // The tests on right and bottom are needed because integer division rounds towards zero:
        // -5 / 12 is 0, so a box wholly left of the view would seem to lie in column 0.
        bool free = box.right() >= 0 && box.bottom() >= 0 && c0 <= c1 && r0 <= r1;
        for (int r = r0; free && r <= r1; ++r)
            for (int c = c0; free && c <= c1; ++c) free = !taken[static_cast<size_t>(r) * cols + c];
        // A selected vehicle keeps its name even where the cells are taken. It still marks them,
        // so later names stay off it.
        if (!free && !(v.flags & MapVehicle::kSelected)) continue;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) taken[static_cast<size_t>(r) * cols + c] = 1;
        p.setPen(QColor(90, 90, 90));
        p.setBrush(QColor(255, 255, 255, 220));
        p.drawRect(box);
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, name);
        ++labelsDrawn;
    }
}

// ---- hit tests, selection, popups -------------------------------------------------------

MapWidget::Hit MapWidget::HitTest(QPoint pt) const {
    // Markers and vehicles come from the grid of the last paint, and its first entry at the point
    // wins. Shapes are not in the grid, so they are tested by geometry afterwards.
    Hit hit;
    for (int item : grid_.At(pt)) {
        if (item < 0) {
            const MarkerHit& m = markerHits_[static_cast<size_t>(-item - 1)];
            hit.kind = Hit::TrackMarker;
            hit.key = m.track;
            hit.id = m.id;
            return hit;
        }
        const VehicleItem& it = items_[static_cast<size_t>(item)];
        hit.kind = it.count > 1 ? Hit::Cluster : Hit::Vehicle;
        // For a cluster this is the key of a single vehicle in it; Pick uses only the position
        // then.
        hit.key = vehicles_.all()[it.vehicle].key;
        hit.at = QPointF(it.x, it.y);
        return hit;
    }
    // Markers: points first, then the areas, circles and lines, the latest on top.
    const QPointF p(pt);
    // Reverse of the paint order, whatever the kind, so the shape seen on top is found first.
    for (auto it = shapes_.rbegin(); it != shapes_.rend(); ++it) {
        const MapShape& s = *it->second;
        if (!s.kind) continue;
        bool inside = false;
        for (const auto& ring : s.rings) {
            if (ring.empty() || inside) continue;
            QPolygonF poly;
            for (const auto& w : ring) poly.append(QPointF(view_.ScreenX(w.x), view_.ScreenY(w.y)));
            if (s.kind == kKindPoint) {
                // The box of the drawn pin: 22 pixels up from the tip, 8 to either side and 2
                // below it.
                inside = QRectF(poly[0] - QPointF(8, 22), QSizeF(16, 24)).contains(p);
            } else if (s.kind == kKindCircle) {
                const double r = s.radiusMetres / MetresPerPixel(s.centreLat, view_.zoom);
                inside = std::hypot(p.x() - poly[0].x(), p.y() - poly[0].y()) <= r + 3;
            } else if (s.isLine() || poly.size() == 1) {
                for (int i = 1; i < poly.size() && !inside; ++i) {
                    const QPointF a = poly[i - 1], b = poly[i];
                    const QPointF ab = b - a;
                    const double len2 = QPointF::dotProduct(ab, ab);
                    // Nearest place on the segment, kept between its ends. From (0,0) to (10,0)
                    // with the mouse at (4,3), t is 0.4 and the distance 3, within the 5 allowed.
                    // Two equal points have no length, so t is 0 and the distance to that point
                    // counts.
                    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0;
                    const QPointF q = a + t * ab;
                    inside = std::hypot(p.x() - q.x(), p.y() - q.y()) <= 5;
                }
            } else {
                if (poly.size() == 2) poly = QPolygonF(QRectF(poly[0], poly[1]).normalized());
                inside = poly.containsPoint(p, Qt::OddEvenFill);
            }
        }
        if (inside) {
            hit.kind = Hit::Shape;
            hit.id = s.id;
            hit.at = p;
            return hit;
        }
    }
    return hit;
}

// The popup shows markup, so the plain texts are escaped first. Empty texts get no line of their
// own.
QString MapWidget::VehiclePopup(const MapVehicle& v) const {
    QString html = "<b>" + EscapeText(v.Text(0)) + "</b>";
    // speed and time are plain texts; the state is the running-state text
    for (int i = 1; i <= 3; ++i) {
        const QString t = v.Text(i);
        if (!t.isEmpty()) html += "<br/>" + (i == 3 ? RunningStateMarkup(t) : EscapeText(t));
    }
    return html;
}

QString MapWidget::ShapePopup(const MapShape& s) const {
    QString html = "<b>" + EscapeText(s.name) + "</b>";
    // This text may bring its own markup, so it goes through RestrictMarkup; escaping it would
    // show the tags as words.
    if (!s.popup.isEmpty()) html += "<br/>" + RestrictMarkup(s.popup);
    return html;
}

QString MapWidget::TrackMarkerPopup(const TrackMarker& m) const {
    QString html = "<b>" + EscapeText(m.name) + "</b>";
    // The state is recognised by its address, so the comparison in the loop holds even when
    // another text reads the same.
    for (const QString* t : {&m.text, &m.state, &m.speed, &m.time})
        if (!t->isEmpty()) html += "<br/>" + (t == &m.state ? RunningStateMarkup(*t) : EscapeText(*t));
    return html;
}

// Clears popupVehicle_, since this may be the popup of a shape or marker. Whoever shows a vehicle
// must set popupVehicle_ again afterwards.
void MapWidget::ShowPopup(const QString& html, QPointF at) {
    popupVehicle_ = 0;
    popup_->ShowAt(html, at);
}
void MapWidget::HidePopup() {
    popupVehicle_ = 0;
    popup_->hide();
}

// A selected vehicle counts as shown wherever it is placed. Others count up to 16 + 40 = 56 pixels
// outside the view.
bool MapWidget::IsShown(const MapVehicle& v) const {
    if (!v.placed()) return false;
    if (v.flags & MapVehicle::kSelected) return true;
    // the margin of the vehicle layout and a cluster badge's half width
    const double margin = 16 + kClusterCell;
    const double x = view_.ScreenX(v.pos.x), y = view_.ScreenY(v.pos.y);
    return x >= -margin && y >= -margin && x <= view_.width + margin && y <= view_.height + margin;
}

void MapWidget::VehicleRedraw() {
    // Counts the requests, not the paints. A running timer is not started again, so a steady
    // stream of updates cannot keep putting the repaint off.
    ++vehicleRedraws_;
    if (!vehicleRedraw_->isActive()) vehicleRedraw_->start();
}

bool MapWidget::vehicleRedrawPending() const { return vehicleRedraw_->isActive(); }

// wasShown has to be found out before the removal, as the vehicle is no longer in the store to be
// asked.
void MapWidget::VehicleRemoved(uint32_t key, bool wasShown) {
    if (key == popupVehicle_) HidePopup();
    if (key == selectedVehicle_) selectedVehicle_ = 0;
    if (!wasShown) return;
    VehicleRedraw();
}

// A key of 0 names no vehicle, and then wasShown alone decides. A vehicle that has just left the
// view still needs a redraw to vanish from its old place.
void MapWidget::VehicleUpdated(uint32_t key, bool wasShown) {
    if (key && key == popupVehicle())
        if (ShowVehiclePopup(key)) popupVehicle_ = key;
    const MapVehicle* v = key ? vehicles_.Find(key) : nullptr;
    // a vehicle out of view (before and after) changes nothing drawn
    if (!wasShown && !(v && IsShown(*v))) return;
    VehicleRedraw();
}

void MapWidget::VehicleTextsChanged(uint32_t key, bool ask) {
    // While askingTexts_ is set, ShowVehiclePopup is waiting for its callback and will build the
    // popup itself afterwards, so a change reported from within it needs nothing here.
    if (!key || key != popupVehicle() || askingTexts_) return;
    const MapVehicle* v = vehicles_.Find(key);
    if (!v || !v->placed()) return;
    if (ask) {
        if (ShowVehiclePopup(key)) popupVehicle_ = key;
        return;
    }
    // Shows the stored texts without asking for new ones. It calls the panel directly, so
    // popupVehicle_ keeps its value.
    popup_->ShowAt(VehiclePopup(*v), QPointF(view_.ScreenX(v->pos.x), view_.ScreenY(v->pos.y)));
}

// 0 while the popup is hidden, so callers check that their own key is not 0 before comparing.
uint32_t MapWidget::popupVehicle() const { return popup_->isVisible() ? popupVehicle_ : 0; }

// Asks for fresh texts, then shows them at the given point, or at the vehicle when at is null.
// Returns false if the vehicle is unknown or has no position; on true the caller stores the key in
// popupVehicle_.
bool MapWidget::ShowVehiclePopup(uint32_t key, const QPointF* at) {
    // The flag keeps a callback that leads back here from asking again without end.
    if (textsWanted_ && !askingTexts_) {
        askingTexts_ = true;
        textsWanted_(key);
        askingTexts_ = false;
    }
    // (found again: the callee may have changed the store)
    const MapVehicle* v = vehicles_.Find(key);
    if (!v || !v->placed()) return false;
    ShowPopup(VehiclePopup(*v), at ? *at : QPointF(view_.ScreenX(v->pos.x), view_.ScreenY(v->pos.y)));
    return true;
}
QString MapWidget::popupHtml() const { return popup_->isVisible() ? popup_->html() : QString(); }
bool MapWidget::popupShown() const { return popup_->isVisible(); }
QString MapWidget::popupText() const { return popup_->isVisible() ? popup_->plainText() : QString(); }

void MapWidget::SelectVehicle(uint32_t key) {
    MapVehicle* v = vehicles_.Find(key);
    if (!v) return;
    // Cleared before the new flag is set: when the same vehicle is selected again, the other order
    // would leave it unselected.
    if (MapVehicle* old = vehicles_.Find(selectedVehicle_)) old->flags &= ~MapVehicle::kSelected;
    selectedVehicle_ = key;
    v->flags |= MapVehicle::kSelected;
    if (v->placed()) {
        // locating a vehicle from a country or world view comes down to its street
        if (view_.zoom < kLocateZoom) view_.zoom = kLocateZoom;
        // Comes after the zoom change, because cx and cy are pixels at the current zoom.
        view_.cx = v->pos.x * view_.Scale();
        view_.cy = v->pos.y * view_.Scale();
        view_.ClampY();
        // Must follow the centring, as the popup is placed by view_. v is not used after it, since
        // the callback for texts may change the store.
        if (ShowVehiclePopup(key)) popupVehicle_ = key;
    }
    update();
}

void MapWidget::SelectShape(int32_t id) {
    auto it = shapes_.find(id);
    if (it == shapes_.end()) return;
    selectedShape_ = id;
    const MapShape& s = *it->second;
    if (!s.rings.empty() && !s.rings[0].empty()) {
        // Centre on the middle of the object's box.
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const auto& ring : s.rings)
            for (const auto& w : ring) {
                const double sx = view_.ScreenX(w.x), sy = view_.ScreenY(w.y);
                x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
            }
        // Moves the box's middle to the view's middle and keeps the zoom: a middle at (700, 300)
        // in a 1000x800 view pans by (-200, 100). The popup comes after it, or the pan would carry
        // it along.
        PanPixels(QPointF(width() / 2.0 - (x0 + x1) / 2, height() / 2.0 - (y0 + y1) / 2));
        ShowPopup(ShapePopup(s), QPointF(width() / 2.0, height() / 2.0));
    }
    update();
}

void MapWidget::SelectTrackMarker(uint32_t track, int id) {
    auto it = tracks_.find(track);
    if (it == tracks_.end()) return;
    it->second->selectedMarker = id;
    auto m = it->second->markers.find(id);
    if (m != it->second->markers.end() && m->second.placed) {
        const double sx = view_.ScreenX(m->second.pos.x), sy = view_.ScreenY(m->second.pos.y);
        // Pans only when the marker lies outside the view, so stepping along a visible track
        // leaves the map still. The position is worked out again below, as the pan has changed it.
        if (sx < 0 || sy < 0 || sx > width() || sy > height()) PanPixels(QPointF(width() / 2.0 - sx, height() / 2.0 - sy));
        ShowPopup(TrackMarkerPopup(m->second), QPointF(view_.ScreenX(m->second.pos.x), view_.ScreenY(m->second.pos.y)));
    } else if (id == -1) {
        HidePopup();
    }
    update();
}

void MapWidget::Pick(QPoint pt, Qt::MouseButton button, QPoint globalPos) {
    const Hit hit = HitTest(pt);
    switch (hit.kind) {
    case Hit::Vehicle:
        // The right button opens the menu and leaves the selection alone. Any other button
        // selects, without centring the map as SelectVehicle does.
        if (button == Qt::RightButton) {
            ShowVehicleMenu(hit.key, globalPos);
        } else if (MapVehicle* v = vehicles_.Find(hit.key)) {
            if (MapVehicle* old = vehicles_.Find(selectedVehicle_)) old->flags &= ~MapVehicle::kSelected;
            selectedVehicle_ = hit.key;
            v->flags |= MapVehicle::kSelected;
            if (ShowVehiclePopup(hit.key, &hit.at)) popupVehicle_ = hit.key;
            update();
        }
        break;
    case Hit::Cluster:
        // Two levels make everything four times as large, which spreads the group around the
        // badge's place.
        ZoomAt(view_.zoom + 2, hit.at);
        break;
    case Hit::Shape:
        // Looked up again, since the hit carries only an id.
        if (auto it = shapes_.find(hit.id); it != shapes_.end()) {
            selectedShape_ = hit.id;
            ShowPopup(ShapePopup(*it->second), QPointF(pt));
            update();
        }
        break;
    case Hit::TrackMarker:
        if (auto t = tracks_.find(hit.key); t != tracks_.end())
            if (auto m = t->second->markers.find(hit.id); m != t->second->markers.end())
                ShowPopup(TrackMarkerPopup(m->second), QPointF(pt));
        break;
    case Hit::None:
        // A click on an empty place closes the popup and drops the shape selection; the selected
        // vehicle stays selected.
        HidePopup();
        selectedShape_ = 0;
        update();
        break;
    }
}

void MapWidget::ShowVehicleMenu(uint32_t key, QPoint globalPos) {
    // Called before the menu is looked up, so that the callee can still put it into the store.
    if (menuWanted_) menuWanted_(key);
    const VehicleMenu* menu = vehicles_.FindMenu(key);
    if (!menu || menu->groups.empty()) return;
    portui::CMenu popup;
    popup.CreatePopupMenu();
    for (const auto& [group, g] : menu->groups) {
        if (g.flag && !g.items.empty()) {
            auto sub = std::make_shared<portui::CMenu>();
            sub->CreatePopupMenu();
            // Group and item share one command number, so an item must be below 256. Group 2, item
            // 5 gives 1 + 512 + 5 = 518, and below 517 splits back into 2 and 5. The 1 keeps 0
            // free for a menu closed without a choice.
            for (const auto& [item, caption] : g.items) sub->AppendMenu(portui::MF_STRING, 1 + group * 256 + item, caption);
            popup.AppendPopup(portui::MF_POPUP, sub, g.caption);
        } else {
            // A group without a submenu reports item 0: group 2 gives 513, which splits into 2 and
            // 0.
            popup.AppendMenu(portui::MF_STRING, 1 + group * 256, g.caption);
        }
    }
    const portui::UINT chosen = static_cast<portui::UINT>(
        popup.TrackPopupMenu(portui::TPM_RETURNCMD | portui::TPM_RIGHTBUTTON, globalPos.x(), globalPos.y(), host_));
    if (chosen == 0 || !menuPick_) return;
    // Only the key and the numbers are used here, not menu, as the store may have changed while
    // the popup was open.
    menuPick_(key, static_cast<int>((chosen - 1) / 256), static_cast<int>((chosen - 1) % 256));
}

void MapWidget::ShowMapTypeMenu(QPoint globalPos) {
    portui::CMenu popup;
    popup.CreatePopupMenu();
    for (const QString& part : typeList_.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        // Parts that are no number, or outside 0 to 1000, are left out of the menu.
        const int type = part.trimmed().toInt(&ok);
        if (!ok || type < 0 || type > 1000) continue;
        // A type in another datum is offered only over a tile source in that datum.
        const int datum = DatumOfMapType(type);
        if (datum != kDatumWgs84 && !(tiles_->enabled() && tiles_->config().datum == datum)) continue;
        // The type is raised by one because type 0 is valid while a result of 0 means that nothing
        // was chosen.
        popup.AppendMenu(type == mapType_ ? portui::MF_CHECKED : portui::MF_STRING, 1 + type, QString("Map %1").arg(type));
    }
    if (popup.GetMenuItemCount() == 0) return;
    const portui::UINT chosen = static_cast<portui::UINT>(
        popup.TrackPopupMenu(portui::TPM_RETURNCMD, globalPos.x(), globalPos.y(), host_));
    // Only reports the choice; mapType_ and the view stay as they are here.
    if (chosen) Report(8, QString::number(chosen - 1), "", "");
}

}  // namespace geomapview
