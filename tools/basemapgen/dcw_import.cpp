/*
 * Builds a two-level region set from country and state outlines: top records for countries, and
 * under them the leaf regions that own coordinates. Two text tables supply codes and names, and
 * the codes select the longitude and latitude arrays in a netCDF file. Rings are decoded once at
 * full detail and kept in memory; they are then simplified and printed as text again and again
 * with a growing tolerance until the total size fits the caller's limit. Failure to open an input,
 * or to reach that limit, ends in an exception.
 */
#include "dcw_import.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "nc_file.h"
#include "outside/geomap/region_files.h"

namespace basemapgen {
namespace {

// One outline point in degrees: x is longitude, y is latitude.
struct P {
    double x, y;
};
using Ring = std::vector<P>;

struct Named {
    std::string code;  // "CN" or "CN.BJ"
    std::string var;   // netCDF variable prefix: "CN", "CNBJ"
    std::string name;
};

// The first `fields - 1` columns are split at white space and the last takes the rest of the line,
// so names may contain spaces. "AS CN Some Name" with 3 fields gives "AS", "CN", "Some Name".
std::vector<std::vector<std::string>> ReadTable(const std::string& path, int fields) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream ls(line);
        std::vector<std::string> row;
        std::string f;
        for (int i = 0; i < fields - 1 && ls >> f; ++i) row.push_back(f);
        std::getline(ls >> std::ws, f);
        row.push_back(f);
        if (static_cast<int>(row.size()) == fields) rows.push_back(row);
    }
    return rows;
}

// Returns no rings when either variable is absent; the caller relies on this to skip a state or
// fall back to the whole country.
std::vector<Ring> ReadRings(const NcFile& nc, const std::string& prefix) {
    const std::string lv = prefix + "_lon", av = prefix + "_lat";
    if (!nc.Has(lv) || !nc.Has(av)) return {};
    const auto xs = nc.Ints(lv), ys = nc.Ints(av);
    const double xmin = nc.DoubleAttr(lv, "min").value_or(0), xscale = nc.DoubleAttr(lv, "scale").value_or(1);
    const double ymin = nc.DoubleAttr(av, "min").value_or(0), yscale = nc.DoubleAttr(av, "scale").value_or(1);
    std::vector<Ring> rings;
    Ring ring;
    for (size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
        // Coordinates are 16-bit unsigned values, so the mask undoes a sign extension: -1 becomes
        // 65535, the mark between rings. Other values are scaled as min + value / scale.
        if ((xs[i] & 0xFFFF) == 65535 || (ys[i] & 0xFFFF) == 65535) {
            if (ring.size() >= 3) rings.push_back(std::move(ring));
            ring.clear();
            continue;
        }
        ring.push_back({xmin + (xs[i] & 0xFFFF) / xscale, ymin + (ys[i] & 0xFFFF) / yscale});
    }
    // The last ring need not be followed by a mark.
    if (ring.size() >= 3) rings.push_back(std::move(ring));
    // A ring wholly east of 180 degrees is moved to the western half.
    for (auto& r : rings) {
        // One point at or below 180 keeps the whole ring where it is, so a ring crossing the line
        // is not torn apart. A ring wholly beyond it moves as one: 190 becomes -170.
        bool east = true;
        for (const auto& p : r) east = east && p.x > 180;
        if (east)
            for (auto& p : r) p.x -= 360;
    }
    return rings;
}

// Marks in `keep` the points between a and b that must stay; the caller marks both ends. The
// explicit stack keeps long outlines from recursing deeply.
void Simplify(const Ring& in, size_t a, size_t b, double tol2, std::vector<char>& keep) {
    // Iterative Douglas-Peucker on in[a..b].
    std::vector<std::pair<size_t, size_t>> stack{{a, b}};
    while (!stack.empty()) {
        auto [i, j] = stack.back();
        stack.pop_back();
        if (j <= i + 1) continue;
        const double dx = in[j].x - in[i].x, dy = in[j].y - in[i].y;
        const double len2 = dx * dx + dy * dy;
        double best = -1;
        size_t at = i;
        for (size_t k = i + 1; k < j; ++k) {
            double ex = in[k].x - in[i].x, ey = in[k].y - in[i].y;
            double d2;
            // With coinciding ends there is no line to measure from, so the distance to that point
            // is used, which also avoids dividing by zero.
            if (len2 == 0) {
                d2 = ex * ex + ey * ey;
            } else {
                const double cross = ex * dy - ey * dx;
                d2 = cross * cross / len2;
            }
            if (d2 > best) {
                best = d2;
                at = k;
            }
        }
        // Both sides are squared distances, which saves the square root.
        if (best > tol2) {
            keep[at] = 1;
            stack.push_back({i, at});
            stack.push_back({at, j});
        }
    }
}

Ring SimplifyRing(const Ring& r, double tol) {
    if (tol <= 0 || r.size() <= 4) return r;
    std::vector<char> keep(r.size(), 0);
    keep.front() = keep.back() = 1;
    // A ring that ends where it starts has no base line from first to last point. Splitting at the
    // middle gives two real chords, and the three fixed points keep the result from shrinking
    // below a triangle.
    const size_t mid = r.size() / 2;
    keep[mid] = 1;
    Simplify(r, 0, mid, tol * tol, keep);
    Simplify(r, mid, r.size() - 1, tol * tol, keep);
    Ring out;
    for (size_t i = 0; i < r.size(); ++i)
        if (keep[i]) out.push_back(r[i]);
    return out;
}

// Rings too small to see at the tolerance are left out (the largest stays).
geomap::RegionCoords FormatRings(const std::vector<Ring>& rings, double tol) {
    // The first pass finds the ring with the largest width plus height, so a region of tiny
    // islands still keeps one outline.
    geomap::RegionCoords c;
    size_t largest = 0;
    double largestSpan = -1;
    for (size_t i = 0; i < rings.size(); ++i) {
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const auto& p : rings[i]) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        if (x1 - x0 + y1 - y0 > largestSpan) largestSpan = x1 - x0 + y1 - y0, largest = i;
    }
    char buf[32];
    for (size_t i = 0; i < rings.size(); ++i) {
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const auto& p : rings[i]) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        // Both sides must be small: at tolerance 0.005 a ring 0.008 by 0.009 goes, while one 0.02
        // by 0.001 stays.
        if (i != largest && x1 - x0 < 2 * tol && y1 - y0 < 2 * tol) continue;
        const Ring s = SimplifyRing(rings[i], tol);
        if (s.size() < 3) continue;
        // Both strings grow in step, ';' between rings and ',' between points, so the nth
        // longitude pairs with the nth latitude.
        if (!c.lons.empty()) {
            c.lons += ';';
            c.lats += ';';
        }
        for (size_t k = 0; k < s.size(); ++k) {
            if (k) {
                c.lons += ',';
                c.lats += ',';
            }
            std::snprintf(buf, sizeof buf, "%.4f", s[k].x);
            c.lons += buf;
            std::snprintf(buf, sizeof buf, "%.4f", s[k].y);
            c.lats += buf;
        }
    }
    return c;
}

// `max` counts UTF-16 units. Bytes that fit no branch, such as those of four-byte sequences, are
// dropped.
std::u16string Wide(const std::string& s, size_t max) {
    std::u16string out;
    // The names are ASCII or Latin-1 in UTF-8; decode two-byte sequences.
    for (size_t i = 0; i < s.size() && out.size() < max; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            // For example C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F)));
            ++i;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            out.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                                                (static_cast<unsigned char>(s[i + 2]) & 0x3F)));
            i += 2;
        }
    }
    return out;
}

// A name field ends at the next comma of the record, and '#' starts a record:
// neither may stand in a name ("Korea, Republic of" becomes "Korea Republic of").
std::u16string NameField(const std::string& s) {
    std::u16string out;
    for (char16_t c : Wide(s, 64)) {
        if (c == u',' || c == u'#' || c == u'\r' || c == u'\n') continue;
        // Dropping a comma that stood between two spaces would leave both; only one is kept.
        if (c == u' ' && !out.empty() && out.back() == u' ') continue;
        out.push_back(c);
        if (out.size() == 31) break;
    }
    return out;
}
// Commas may stay here; the other marks become spaces, so the length does not change.
std::u16string FullField(const std::string& s) {
    std::u16string out = Wide(s, 127);
    for (auto& c : out)
        if (c == u'#' || c == u'\r' || c == u'\n') c = u' ';
    return out;
}

}  // namespace

RegionSet ImportDcw(const std::string& dir, size_t maxCoordBytes) {
    NcFile nc(dir + "/dcw-gmt.nc");
    if (!nc.ok()) throw std::runtime_error("cannot open " + dir + "/dcw-gmt.nc");
    const auto countries = ReadTable(dir + "/dcw-countries.txt", 3);
    const auto states = ReadTable(dir + "/dcw-states.txt", 3);

    // Keeps the undiminished rings, so every tolerance below starts from full detail.
    struct Leaf {
        int32_t id;
        std::vector<Ring> rings;
    };
    RegionSet set;
    std::vector<Leaf> leaves;
    int32_t nextLeaf = 1;
    int32_t nextTop = 100001;
    for (const auto& c : countries) {
        const std::string& code = c[1];
        const int32_t top = nextTop++;
        // The country is recorded before its outlines are looked up, so one without outlines
        // remains as a top record with nothing under it.
        set.records.push_back({top, 0, NameField(c[2]), FullField(c[2])});
        bool any = false;
        for (const auto& s : states) {
            if (s[0] != code) continue;
            // The variable prefix joins both codes: "CN" and "BJ" read CNBJ_lon and CNBJ_lat. A
            // state without rings uses up no id.
            auto rings = ReadRings(nc, code + s[1]);
            if (rings.empty()) continue;
            set.sourcePolygons += rings.size();
            const int32_t id = nextLeaf++;
            set.records.push_back({id, top, NameField(s[2]), FullField(s[2] + ", " + c[2])});
            leaves.push_back({id, std::move(rings)});
            any = true;
        }
        // Also reached when states are listed but none has rings. The country then gets a leaf of
        // its own name under its top record.
        if (!any) {
            auto rings = ReadRings(nc, code);
            if (rings.empty()) continue;
            set.sourcePolygons += rings.size();
            const int32_t id = nextLeaf++;
            set.records.push_back({id, top, NameField(c[2]), FullField(c[2])});
            leaves.push_back({id, std::move(rings)});
        }
    }
    // Coarsen until the coordinates file fits.
    for (double tol = 0.005;; tol *= 1.5) {
        set.coords.clear();
        size_t bytes = 0;
        for (const auto& leaf : leaves) {
            auto c = FormatRings(leaf.rings, tol);
            bytes += c.lons.size() + c.lats.size() + 24;
            set.coords.emplace(leaf.id, std::move(c));
        }
        if (bytes <= maxCoordBytes) break;
        // Tolerances run 0.005, 0.0075, 0.01125 and so on; the last one tried is about 1.46
        // degrees.
        if (tol > 1) throw std::runtime_error("region outlines do not fit the coordinates file");
    }
    return set;
}

}  // namespace basemapgen
