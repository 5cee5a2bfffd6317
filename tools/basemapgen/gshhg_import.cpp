#include "gshhg_import.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "nc_file.h"

namespace basemapgen {
namespace {

using geomap::BaseLayer;

struct Pt {
    double x, y;  // 0..65535 inside the bin
};
using Ring = std::vector<Pt>;

// One segment as read: its points, level and the sides it enters and leaves by
// (0 south, 1 east, 2 north, 3 west, 4 none: a closed ring inside the bin).
struct Piece {
    std::vector<Pt> pts;
    int level = 0;
    int entry = 4, exit = 4;
};

// Position along the bin's outline, counter-clockwise from the south-west corner.
double Perimeter(const Pt& p, int side) {
    switch (side) {
    case 0: return p.x;
    case 1: return 65535 + p.y;
    case 2: return 2 * 65535.0 + (65535 - p.x);
    default: return 3 * 65535.0 + (65535 - p.y);
    }
}

// Closes an open piece along the outline from its exit back to its entry, going
// counter-clockwise and taking the corners on the way. Any closing would do: the
// fill uses the even-odd rule against a corner whose level is known.
Ring CloseAlongOutline(const Piece& piece) {
    static const std::array<Pt, 4> kCorners = {Pt{65535, 0}, Pt{65535, 65535}, Pt{0, 65535}, Pt{0, 0}};
    static const std::array<double, 4> kCornerT = {65535, 2 * 65535.0, 3 * 65535.0, 4 * 65535.0};
    Ring ring = piece.pts;
    double t = Perimeter(piece.pts.back(), piece.exit);
    const double target = Perimeter(piece.pts.front(), piece.entry);
    const double perimeter = 4 * 65535.0;
    double distance = target - t;
    if (distance < 0) distance += perimeter;
    // The corners met on the way, starting with the first one past the exit.
    int c = 0;
    while (c < 4 && kCornerT[static_cast<size_t>(c)] <= t) ++c;
    c %= 4;
    for (int k = 0; k < 4; ++k, c = (c + 1) % 4) {
        double d = kCornerT[static_cast<size_t>(c)] - t;
        if (d <= 0) d += perimeter;
        if (d >= distance) break;
        ring.push_back(kCorners[static_cast<size_t>(c)]);
        distance -= d;
        t = kCornerT[static_cast<size_t>(c)];
        if (t >= perimeter) t -= perimeter;
    }
    return ring;
}

bool EvenOdd(const std::vector<Ring>& rings, Pt p) {
    bool inside = false;
    for (const auto& ring : rings) {
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const Pt& a = ring[i];
            const Pt& b = ring[j];
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
    }
    return inside;
}

void AddSegment(geomap::BaseMapData& out, BaseLayer layer, int level, const std::vector<Pt>& pts) {
    geomap::BaseSegment s;
    s.layer = layer;
    s.level = static_cast<uint8_t>(level);
    s.first = static_cast<uint32_t>(out.xs.size());
    s.count = static_cast<uint32_t>(pts.size());
    for (const auto& p : pts) {
        out.xs.push_back(static_cast<uint16_t>(std::clamp(p.x, 0.0, 65535.0)));
        out.ys.push_back(static_cast<uint16_t>(std::clamp(p.y, 0.0, 65535.0)));
    }
    out.segments.push_back(s);
}

struct LineFile {
    std::vector<int> firstSeg, nSegs, segPoints, segLevel, segFirst, dx, dy;
};

LineFile ReadLineFile(const NcFile& f) {
    LineFile l;
    l.firstSeg = f.Ints("Id_of_first_segment_in_a_bin");
    l.nSegs = f.Ints("N_segments_in_a_bin");
    l.segPoints = f.Ints("N_points_for_a_segment");
    l.segLevel = f.Ints("Hierarchial_level_of_a_segment");
    l.segFirst = f.Ints("Id_of_first_point_in_a_segment");
    l.dx = f.Ints("Relative_longitude_from_SW_corner_of_bin");
    l.dy = f.Ints("Relative_latitude_from_SW_corner_of_bin");
    return l;
}

}  // namespace

void ImportGshhg(const GshhgSet& files, geomap::BaseMapData& out, SourceCounts counts[3]) {
    NcFile shore(files.shore), border(files.border), river(files.river);
    for (const NcFile* f : {&shore, &border, &river})
        if (!f->ok()) throw std::runtime_error("cannot open a shoreline file");
    const int binMinutes = shore.Scalar("Bin_size_in_minutes");
    const int nx = shore.Scalar("N_bins_in_360_longitude_range");
    const int ny = shore.Scalar("N_bins_in_180_degree_latitude_range");
    const int nbins = nx * ny;
    for (const NcFile* f : {&border, &river})
        if (f->Scalar("Bin_size_in_minutes") != binMinutes || f->Scalar("N_bins_in_file") != nbins)
            throw std::runtime_error("shoreline files of one resolution disagree on their bins");
    out.binMinutes = static_cast<uint32_t>(binMinutes);
    out.nx = static_cast<uint32_t>(nx);
    out.ny = static_cast<uint32_t>(ny);
    out.bins.assign(static_cast<size_t>(nbins), {});

    const auto sFirstSeg = shore.Ints("Id_of_first_segment_in_a_bin");
    const auto sNSegs = shore.Ints("N_segments_in_a_bin");
    // The corner levels that go with the Antarctic pieces of flag 0 (the other
    // Antarctic outline, flag 1, is kept as lines only).
    const auto sNodes = shore.Ints(shore.Has("Embedded_node_levels_in_a_bin_ANT") ? "Embedded_node_levels_in_a_bin_ANT"
                                                                                  : "Embedded_node_levels_in_a_bin");
    const auto sInfo = shore.Ints("Embedded_npts_levels_exit_entry_for_a_segment");
    const auto sFirst = shore.Ints("Id_of_first_point_in_a_segment");
    const auto sAnt = shore.Ints("Embedded_ANT_flag");
    const auto sDx = shore.Ints("Relative_longitude_from_SW_corner_of_bin");
    const auto sDy = shore.Ints("Relative_latitude_from_SW_corner_of_bin");
    const LineFile bl = ReadLineFile(border), rl = ReadLineFile(river);

    counts[0] = {static_cast<size_t>(shore.Scalar("N_segments_in_file")), static_cast<size_t>(shore.Scalar("N_points_in_file"))};
    counts[1] = {static_cast<size_t>(border.Scalar("N_segments_in_file")), static_cast<size_t>(border.Scalar("N_points_in_file"))};
    counts[2] = {static_cast<size_t>(river.Scalar("N_segments_in_file")), static_cast<size_t>(river.Scalar("N_points_in_file"))};

    auto pointAt = [](const std::vector<int>& dx, const std::vector<int>& dy, size_t i) {
        if (i >= dx.size() || i >= dy.size()) throw std::runtime_error("point index out of range");
        return Pt{static_cast<double>(dx[i] & 0xFFFF), static_cast<double>(dy[i] & 0xFFFF)};
    };

    for (int b = 0; b < nbins; ++b) {
        geomap::BaseBin& bin = out.bins[static_cast<size_t>(b)];
        bin.firstSegment = static_cast<uint32_t>(out.segments.size());
        std::vector<Ring> fill;
        // Shore pieces: every one kept as a line; all but the second Antarctic
        // outline (flag 1) also take part in the land fill.
        for (int s = sFirstSeg[b]; s < sFirstSeg[b] + sNSegs[b]; ++s) {
            const auto si = static_cast<size_t>(s);
            Piece piece;
            const int n = sInfo.at(si) >> 9;
            piece.level = (sInfo[si] >> 6) & 7;
            piece.entry = (sInfo[si] >> 3) & 7;
            piece.exit = sInfo[si] & 7;
            for (int k = 0; k < n; ++k) piece.pts.push_back(pointAt(sDx, sDy, static_cast<size_t>(sFirst[si] + k)));
            AddSegment(out, BaseLayer::Shore, piece.level, piece.pts);
            if (piece.pts.size() < 2 || sAnt.at(si) != 0) continue;
            fill.push_back(piece.entry >= 4 || piece.exit >= 4 ? piece.pts : CloseAlongOutline(piece));
        }
        // The corner levels are four octal digits, south-west first. The level of
        // the south-west corner decides which side of the even-odd fill is land
        // (odd levels are land: land, island in a lake).
        const int swLevel = (sNodes[static_cast<size_t>(b)] >> 9) & 7;
        const bool swLand = swLevel % 2 == 1;
        const bool swFilled = EvenOdd(fill, Pt{0.5, 0.5});
        if (swLand != swFilled) fill.push_back({{0, 0}, {65535, 0}, {65535, 65535}, {0, 65535}});
        for (const auto& lf : {&bl, &rl}) {
            const BaseLayer layer = lf == &bl ? BaseLayer::Border : BaseLayer::River;
            for (int s = lf->firstSeg.at(static_cast<size_t>(b)); s < lf->firstSeg[static_cast<size_t>(b)] + lf->nSegs[static_cast<size_t>(b)]; ++s) {
                const auto si = static_cast<size_t>(s);
                std::vector<Pt> pts;
                for (int k = 0; k < lf->segPoints.at(si); ++k) pts.push_back(pointAt(lf->dx, lf->dy, static_cast<size_t>(lf->segFirst[si] + k)));
                AddSegment(out, layer, lf->segLevel[si], pts);
            }
        }
        for (const auto& ring : fill) AddSegment(out, BaseLayer::LandFill, 1, ring);
        bin.segmentCount = static_cast<uint32_t>(out.segments.size()) - bin.firstSegment;
    }
}

}  // namespace basemapgen
