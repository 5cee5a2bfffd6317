/*
 * Tests positions against circle and polygon fences, and runs a search that narrows a set of
 * vehicles fence by fence. MarkerFence pairs a fence object from the shared factory with a
 * bounding box that is tested first. For the search, Begin sets the order, AddHit takes each
 * result of the current fence, and OnQueryFinished moves on, handing the vehicles just hit to the
 * next query. At the end only the rows of vehicles hit in the last query remain.
 */
#include "fence_search.h"

#include "marker_radius.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

bool FenceHitHasExit(const FenceHitRecord& hit) {
    return hit.tmExit.Year() != 0 && hit.tmExit.Month() != 0 && hit.tmExit.Day() != 0;
}

FenceHitRecord DecodeFenceHit(const void* data, size_t length) {
    FenceHitRecord r;
    // Shorter data leaves the remaining fields at their initial values, and longer data is cut at
    // the record size.
    if (data) std::memcpy(&r, data, std::min(length, sizeof r));
    return r;
}

std::vector<double> ParseCoordinateList(const char* list, size_t maxBytes) {
    std::vector<double> out;
    if (!list) return out;
    // The length is bounded because a full field may have no terminator.
    const std::string text(list, strnlen(list, maxBytes));
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        const std::string piece = text.substr(at, comma - at);
        // Blank pieces are dropped, so "1,,2" gives two numbers.
        if (piece.find_first_not_of(" \t") != std::string::npos) out.push_back(std::strtod(piece.c_str(), nullptr));
        at = comma + 1;
    }
    return out;
}

std::vector<FencePoint> MarkerPolygonPoints(const _tagGPSMapMarker& marker) {
    const auto xs = ParseCoordinateList(marker.szLongitude, sizeof marker.szLongitude);
    const auto ys = ParseCoordinateList(marker.szLatitude, sizeof marker.szLatitude);
    const size_t n = std::min(xs.size(), ys.size());
    std::vector<FencePoint> pts;
    if (n == 2) {
        // Two points are opposite corners of a rectangle: (1,2) and (3,5) become (1,2), (3,2),
        // (3,5), (1,5). A single point gives no polygon.
        pts = {{xs[0], ys[0]}, {xs[1], ys[0]}, {xs[1], ys[1]}, {xs[0], ys[1]}};
    } else if (n >= 3) {
        for (size_t i = 0; i < n; ++i) pts.push_back({xs[i], ys[i]});
    }
    return pts;
}

MarkerFence::MarkerFence(const _tagGPSMapMarker& marker) {
    auto& factory = CFenceFactory::Instance();
    if (marker.nClass == 10) {
        const auto xs = ParseCoordinateList(marker.szLongitude, sizeof marker.szLongitude);
        const auto ys = ParseCoordinateList(marker.szLatitude, sizeof marker.szLatitude);
        auto* circle = static_cast<CFenceCircle*>(factory.CreateFence(CFence::kCircle));
        fence_ = circle;
        const int radius = MarkerRadius(marker);  // 0..65535 metres
        if (!circle || xs.empty() || ys.empty() || radius <= 0) {
            // Without a centre or a positive radius the circle is set to zero size and the box is
            // not computed.
            if (circle) circle->SetCircle(0, 0, 0);
            return;
        }
        circle->SetCircle(xs[0], ys[0], radius);
        // degrees of latitude are about 111 km; longitude degrees shrink with the latitude
        const double dLat = (radius + 1.0) / 110000.0;
        // The floor of 0.01 keeps the division usable near the poles. At latitude 60 with a radius
        // of 1099, dLat is 0.01 and dLon 0.02.
        const double c = std::max(0.01, std::cos(ys[0] * 3.14159265358979 / 180));
        const double dLon = dLat / c;
        minLon_ = xs[0] - dLon, maxLon_ = xs[0] + dLon, minLat_ = ys[0] - dLat, maxLat_ = ys[0] + dLat;
        return;
    }
    SetPolygon(MarkerPolygonPoints(marker));
}

MarkerFence::MarkerFence(const std::vector<FencePoint>& polygon) { SetPolygon(polygon); }

void MarkerFence::SetPolygon(const std::vector<FencePoint>& pts) {
    auto* polygon = static_cast<CFencePolygon*>(CFenceFactory::Instance().CreateFence(CFence::kPolygon));
    fence_ = polygon;
    // The factory's object gets the points unchanged; the loop below only grows the box around
    // them.
    if (polygon) polygon->SetPoints(pts);
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i == 0) {
            minLon_ = maxLon_ = pts[0].x, minLat_ = maxLat_ = pts[0].y;
            continue;
        }
        minLon_ = std::min(minLon_, pts[i].x), maxLon_ = std::max(maxLon_, pts[i].x);
        minLat_ = std::min(minLat_, pts[i].y), maxLat_ = std::max(maxLat_, pts[i].y);
    }
}

// The factory made the fence, so it is returned there rather than deleted.
MarkerFence::~MarkerFence() { CFenceFactory::Instance().ReleaseFence(fence_); }

bool MarkerFence::Contains(double lon, double lat) const {
    // The box cheaply rules out distant positions before the exact shape test.
    if (!fence_ || !InBox(lon, lat)) return false;
    const FencePoint p{lon, lat};
    return fence_->PointInFence(&p, 0) != 0;
}

// Builds the fence once for all positions; the keys come back in the order of the positions.
std::vector<uint32_t> VehiclesInsideFence(const _tagGPSMapMarker& fence, const std::vector<VehiclePosition>& positions) {
    MarkerFence f(fence);
    std::vector<uint32_t> inside;
    for (const auto& p : positions)
        if (f.Contains(p.lon, p.lat)) inside.push_back(p.key);
    return inside;
}

std::vector<uint32_t> VehiclesInsidePolygon(const std::vector<FencePoint>& polygon,
                                            const std::vector<VehiclePosition>& positions) {
    MarkerFence f(polygon);
    std::vector<uint32_t> inside;
    for (const auto& p : positions)
        if (f.Contains(p.lon, p.lat)) inside.push_back(p.key);
    return inside;
}

void CFenceMultiSearch::Clear() {
    order_.clear();
    pos_ = 0;
    hits_.clear();
    rows_.clear();
    running_ = false;
}

void CFenceMultiSearch::Begin(std::vector<int> order) {
    Clear();
    order_ = std::move(order);
    // An empty order never starts a search, so CurrentFence gives -1.
    running_ = !order_.empty();
}

int CFenceMultiSearch::CurrentFence() const { return running_ && pos_ < order_.size() ? order_[pos_] : -1; }

// Keeps a vehicle's rows together: with rows A, B, a new hit for A goes in at index 1. The
// returned index is the place of the new row.
size_t CFenceMultiSearch::AddHit(const FenceHitRecord& hit) {
    const fleetbase::VehicleId vehicle(hit.nVehiID);
    hits_.insert(vehicle);
    size_t at = rows_.size();
    for (size_t i = rows_.size(); i-- > 0;) {
        if (rows_[i].vehicleId == vehicle) {
            at = i + 1;
            break;
        }
    }
    // The row records the current fence, so a fence's hits must be added before OnQueryFinished
    // advances.
    rows_.insert(rows_.begin() + long(at), Row{vehicle, CurrentFence(), hit});
    return at;
}

CFenceMultiSearch::Step CFenceMultiSearch::OnQueryFinished(std::vector<fleetbase::VehicleId>* next) {
    ++pos_;
    // With no hits, no vehicle can satisfy the remaining fences, so the search ends early.
    if (pos_ < order_.size() && !hits_.empty()) {
        if (next) next->assign(hits_.begin(), hits_.end());
        // Emptied so that the next query collects only its own hits.
        hits_.clear();
        return Step::kNextFence;
    }
    Finish();
    return Step::kFinished;
}

void CFenceMultiSearch::Finish() {
    // If fence one hits 7 and 9 and the last fence hits only 9, every row of 7 goes and both
    // fences' rows of 9 stay. After a query without hits, no row is left.
    std::erase_if(rows_, [this](const Row& r) { return !hits_.count(r.vehicleId); });
    running_ = false;
}
