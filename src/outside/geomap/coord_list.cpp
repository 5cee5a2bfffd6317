/*
 * Turns a longitude text and a latitude text into rings of points. SplitList cuts each text on its
 * own into rings of numbers, and ParseCoordLists then joins the two results by position. A
 * mismatch or a value out of range discards the rings already built, so a caller gets the complete
 * set or nothing.
 */
#include "outside/geomap/coord_list.h"

#include <charconv>
#include <cmath>

namespace geomap {
namespace {

// Splits at ';' into rings and at ',' into numbers; false for a bad number.
bool SplitList(std::string_view text, std::vector<std::vector<double>>& rings) {
    rings.emplace_back();
    size_t total = 0;
    size_t start = 0;
    // Runs one step past the end, where a made-up ',' closes the last item: "1,2" yields its 2 at
    // i = 3.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ',';
        if (c != ',' && c != ';') continue;
        std::string_view item = text.substr(start, i - start);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t' || item.back() == '\r' || item.back() == '\n'))
            item.remove_suffix(1);
        if (!item.empty()) {
            // from_chars does not accept a leading '+'.
            if (item.front() == '+') item.remove_prefix(1);
            double v = 0;
            const auto r = std::from_chars(item.data(), item.data() + item.size(), v);
            // from_chars reads "inf" and "nan" as numbers and stops early in "12x", so finiteness
            // and the end pointer are tested too.
            if (r.ec != std::errc() || r.ptr != item.data() + item.size() || !std::isfinite(v)) return false;
            if (++total > kMaxListPoints) return false;
            rings.back().push_back(v);
        }
        if (c == ';' && i < text.size()) rings.emplace_back();
        start = i + 1;
    }
    return true;
}

}  // namespace

std::vector<std::vector<LonLat>> ParseCoordLists(std::string_view lons, std::string_view lats) {
    std::vector<std::vector<double>> xs, ys;
    if (!SplitList(lons, xs) || !SplitList(lats, ys) || xs.size() != ys.size()) return {};
    std::vector<std::vector<LonLat>> rings;
    for (size_t r = 0; r < xs.size(); ++r) {
        if (xs[r].size() != ys[r].size()) return {};
        // Both sides are empty here, as after a trailing ';' in both texts.
        if (xs[r].empty()) continue;
        std::vector<LonLat> ring;
        ring.reserve(xs[r].size());
        for (size_t i = 0; i < xs[r].size(); ++i) {
            if (std::fabs(ys[r][i]) > 90 || std::fabs(xs[r][i]) > 540) return {};
            ring.push_back({xs[r][i], ys[r][i]});
        }
        rings.push_back(std::move(ring));
    }
    return rings;
}

}  // namespace geomap
