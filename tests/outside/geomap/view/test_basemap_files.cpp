// The files basemapgen made: the binned base map holds every segment and point of
// the shoreline sources, land and sea fall where they should (surveyed inland, sea
// and coastal points drawn at country, city and street zooms; views far inside a
// bin's rings; the drawn fill against the land test), the readers refuse damaged
// files, and the region files keep the client reader's rules and limits.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "outside/geomap/basemap_format.h"
#include "outside/geomap/coord_list.h"
#include "outside/geomap/region_files.h"
#include "outside/geomap/view/base_layer.h"
#include "port/ui/testing/uitest.h"

namespace {

using geomap::BaseLayer;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kBaseDir = std::string(FD_BIN_DIR) + "BaseMap/";

TEST(BaseMapFiles, DecodedCountsEqualTheSources) {
    std::istringstream sources(ReadAll(kBaseDir + "sources.txt"));
    std::string res, layer;
    size_t segs = 0, points = 0;
    int lines = 0;
    while (sources >> res >> layer >> segs >> points) {
        ++lines;
        SCOPED_TRACE(res + " " + layer);
        const auto map = geomap::LoadBaseMap(kBaseDir + "world_" + res + ".fdbm");
        ASSERT_TRUE(map);
        const BaseLayer l = layer == "shore" ? BaseLayer::Shore : layer == "border" ? BaseLayer::Border : BaseLayer::River;
        EXPECT_EQ(map->SegmentCount(l), segs);
        EXPECT_EQ(map->PointCount(l), points);
        EXPECT_GT(map->SegmentCount(BaseLayer::LandFill), 0u);
    }
    EXPECT_EQ(lines, 12);  // three layers of four resolutions
}

// Known places on land and at sea, drawn at several zooms and resolutions.
TEST(BaseMapFiles, LandAndSeaRenderWhereTheyAre) {
    uitest::App();
    geomapview::BaseMapStore::Instance().LoadNow(kBaseDir);
    const auto set = geomapview::BaseMapStore::Instance().Get();
    ASSERT_TRUE(set && set->crude && set->low && set->intermediate && set->high);
    struct Place {
        const char* name;
        double lon, lat;
        bool land;
    };
    const Place places[] = {
        {"Sahara", 10.0, 23.0, true},         {"central China", 105.0, 33.0, true},
        {"Siberia", 100.0, 62.0, true},        {"Amazon", -60.0, -5.0, true},
        {"Kansas", -98.0, 38.5, true},         {"central Australia", 134.0, -24.0, true},
        {"Madrid", -3.7, 40.4, true},          {"Greenland", -40.0, 72.0, true},
        {"Pacific", -150.0, 0.0, false},       {"South Atlantic", -20.0, -30.0, false},
        {"Indian Ocean", 80.0, -20.0, false},  {"North Sea", 3.0, 56.0, false},
        {"Mediterranean", 18.0, 35.0, false},  {"Caspian Sea (a lake)", 51.0, 42.0, false},
        {"Lake Superior", -87.5, 47.6, false}, {"Gulf of Mexico", -90.0, 25.0, false},
    };
    const geomapview::BasePalette palette;
    for (int zoom : {2, 4, 7}) {
        for (const Place& p : places) {
            if (zoom >= 7 && std::string(p.name) == "Lake Superior") continue;
            SCOPED_TRACE(std::string(p.name) + " at zoom " + std::to_string(zoom));
            geomapview::ViewState v;
            v.zoom = zoom;
            v.width = v.height = 64;
            v.CentreOn(p.lon, p.lat);
            QImage image(v.width, v.height, QImage::Format_RGB32);
            geomapview::RenderBaseMap(image, v, set.get(), palette);
            const QColor c = image.pixelColor(32, 32);
            EXPECT_EQ(c == palette.land, p.land) << c.name().toStdString();
            EXPECT_EQ(c == palette.sea, !p.land) << c.name().toStdString();
        }
    }
}

// A hand-made map of one land bin (10 degrees, south-west corner 0 E 0 N) with a
// lake in it: at street zoom the bin's rings lie hundreds of thousands of pixels
// outside the image, and the fill of a view still follows the land test.
TEST(BaseMapFiles, FillOfAViewFarInsideABinsRings) {
    uitest::App();
    geomap::BaseMapData map;
    map.bins.assign(size_t{map.nx} * map.ny, {});
    auto ring = [&](std::vector<std::pair<uint16_t, uint16_t>> pts) {
        geomap::BaseSegment seg;
        seg.layer = BaseLayer::LandFill;
        seg.level = 1;
        seg.first = static_cast<uint32_t>(map.xs.size());
        seg.count = static_cast<uint32_t>(pts.size());
        for (auto [x, y] : pts) map.xs.push_back(x), map.ys.push_back(y);
        map.segments.push_back(seg);
    };
    ring({{0, 0}, {65535, 0}, {65535, 65535}, {0, 65535}});                  // the whole bin
    ring({{20000, 20000}, {45000, 20000}, {45000, 45000}, {20000, 45000}});  // the lake
    const uint32_t bin = map.BinAt(5.0, 5.0);
    map.bins[bin] = {0, 2};
    for (uint32_t b = bin + 1; b < map.bins.size(); ++b) map.bins[b].firstSegment = 2;
    auto decoded = geomap::DecodeBaseMap(geomap::EncodeBaseMap(map));
    ASSERT_TRUE(decoded);
    geomapview::BaseMapSet set;
    set.high = std::make_shared<const geomap::BaseMapData>(std::move(*decoded));
    const double lakeWest = 20000 * 10.0 / 65535, lakeEast = 45000 * 10.0 / 65535;
    const struct {
        const char* where;
        double lon, lat;
        bool land;
        int fromZoom;  // where the shore is more than a pixel away
    } cases[] = {
        {"in the lake", 5.0, 5.0, false, 4},
        {"land south-west of the lake", 1.0, 1.0, true, 4},
        {"land east of the lake", 8.0, 5.0, true, 4},
        {"the bin to the west (no rings)", -5.0, 5.0, false, 4},
        {"land just west of the lake's shore", lakeWest - 0.002, 5.0, true, 12},
        {"the lake just east of its west shore", lakeWest + 0.002, 5.0, false, 12},
        {"the lake just west of its east shore", lakeEast - 0.002, 5.0, false, 12},
    };
    const geomapview::BasePalette palette;
    for (const auto& c : cases) {
        EXPECT_EQ(set.high->IsLand(c.lon, c.lat), c.land) << c.where;
        for (int zoom : {4, 9, 12, 16, 18}) {
            if (zoom < c.fromZoom) continue;
            geomapview::ViewState v;
            v.zoom = zoom;
            v.width = 300;
            v.height = 200;
            v.CentreOn(c.lon, c.lat);
            QImage image(v.width, v.height, QImage::Format_RGB32);
            geomapview::RenderBaseMap(image, v, &set, palette);
            EXPECT_EQ(image.pixelColor(150, 100), c.land ? palette.land : palette.sea) << c.where << " at zoom " << zoom;
        }
    }
}

// Surveyed places drawn from the files at country, city and street zooms: a view
// deep inland or far out at sea has no coast in it, so its fill comes from the
// base map's own land and sea test.
TEST(BaseMapFiles, SurveyedInlandAndSeaPointsAtEveryZoom) {
    uitest::App();
    geomapview::BaseMapStore::Instance().LoadNow(kBaseDir);
    const auto set = geomapview::BaseMapStore::Instance().Get();
    ASSERT_TRUE(set);
    struct Place {
        const char* name;
        double lon, lat;
        bool land;
    };
    const Place places[] = {
        {"Beijing, Tiananmen", 116.3975, 39.9087, true},
        {"Guangzhou, Tianhe", 113.3245, 23.1386, true},
        {"Madrid, Puerta del Sol", -3.7038, 40.4168, true},
        {"off Hong Kong", 114.50, 21.60, false},
        {"Bay of Biscay", -5.0, 45.0, false},
    };
    const geomapview::BasePalette palette;
    for (int zoom : {4, 9, 12, 16}) {
        for (const Place& p : places) {
            SCOPED_TRACE(std::string(p.name) + " at zoom " + std::to_string(zoom));
            geomapview::ViewState v;
            v.zoom = zoom;
            v.width = 640;
            v.height = 480;
            v.CentreOn(p.lon, p.lat);
            QImage image(v.width, v.height, QImage::Format_RGB32);
            geomapview::RenderBaseMap(image, v, set.get(), palette);
            if (zoom == 12) {
                std::filesystem::create_directories(FD_SCREENS_DIR);
                image.save(QString(FD_SCREENS_DIR "basemap_z12_%1.png").arg(QString(p.name).section(',', 0, 0).replace(' ', '_')));
            }
            // Lines (rivers, borders) may cross the centre: the fill around it decides.
            const QColor want = p.land ? palette.land : palette.sea;
            const QColor other = p.land ? palette.sea : palette.land;
            int wanted = 0, wrong = 0;
            for (int y = 240 - 3; y <= 240 + 3; ++y)
                for (int x = 320 - 3; x <= 320 + 3; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    wanted += c == want;
                    wrong += c == other;
                }
            EXPECT_GE(wanted, 12) << "of 49";
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Surveyed points on the coast drawn at zoom 12 (20 to 30 m a pixel here): both
// land and sea lie within a few pixels of them (the coarser coasts miss some by
// a kilometre and more).
TEST(BaseMapFiles, SurveyedCoastalPointsLieOnTheDrawnCoast) {
    uitest::App();
    geomapview::BaseMapStore::Instance().LoadNow(kBaseDir);
    const auto set = geomapview::BaseMapStore::Instance().Get();
    ASSERT_TRUE(set);
    struct Place {
        const char* name;
        double lon, lat;
    };
    const Place places[] = {
        {"Cabo da Roca", -9.5005, 38.7804},
        {"Cape Finisterre", -9.2722, 42.8825},
        {"Land's End", -5.7150, 50.0656},
        {"Dover, Admiralty Pier", 1.3080, 51.1130},
        {"Cap de Creus", 3.3222, 42.3192},
        {"Cape St Vincent", -8.9973, 37.0225},
        {"Punta de Tarifa", -5.6100, 36.0013},
    };
    const geomapview::BasePalette palette;
    constexpr int kSize = 201, kMid = 100;
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        geomapview::ViewState v;
        v.zoom = 12;
        v.width = v.height = kSize;
        v.CentreOn(p.lon, p.lat);
        QImage image(v.width, v.height, QImage::Format_RGB32);
        geomapview::RenderBaseMap(image, v, set.get(), palette);
        std::filesystem::create_directories(FD_SCREENS_DIR);
        image.save(QString(FD_SCREENS_DIR "basemap_coast_z12_%1.png").arg(QString(p.name).section(',', 0, 0).replace(' ', '_').remove('\'')));
        // The nearest pixel of each fill to the surveyed point.
        double nearestLand = 1e9, nearestSea = 1e9;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const QColor c = image.pixelColor(x, y);
                const double d = std::hypot(x - kMid, y - kMid);
                if (c == palette.land) nearestLand = std::min(nearestLand, d);
                if (c == palette.sea) nearestSea = std::min(nearestSea, d);
            }
        EXPECT_LE(nearestLand, 10.0);
        EXPECT_LE(nearestSea, 10.0);
    }
}

// Wherever the centre of a drawn view is plain fill, it is the fill the base
// map's land test gives for that place, at city and street zooms and across the
// edges of the bins.
TEST(BaseMapFiles, DrawnFillAgreesWithTheLandTest) {
    uitest::App();
    geomapview::BaseMapStore::Instance().LoadNow(kBaseDir);
    const auto set = geomapview::BaseMapStore::Instance().Get();
    ASSERT_TRUE(set);
    const geomapview::BasePalette palette;
    std::mt19937 rng(54);
    struct Box {
        double west, south, east, north;
    };
    const Box boxes[] = {{115, 39, 118, 41.5}, {112, 22, 115, 24.5}, {-9, 37, 3, 44}, {100, 20, 120, 45}};
    int compared = 0;
    for (const Box& box : boxes) {
        for (int i = 0; i < 120; ++i) {
            const double lon = std::uniform_real_distribution<>(box.west, box.east)(rng);
            const double lat = std::uniform_real_distribution<>(box.south, box.north)(rng);
            geomapview::ViewState v;
            v.zoom = 9 + i % 8;
            v.width = 1200;
            v.height = 800;
            v.CentreOn(lon, lat);
            QImage image(v.width, v.height, QImage::Format_RGB32);
            geomapview::RenderBaseMap(image, v, set.get(), palette);
            const QColor c = image.pixelColor(600, 400);
            if (c != palette.land && c != palette.sea) continue;  // a line crosses the centre
            ++compared;
            EXPECT_EQ(c == palette.land, set->ForZoom(v.zoom)->IsLand(lon, lat))
                << lon << "," << lat << " at zoom " << v.zoom;
        }
    }
    EXPECT_GT(compared, 300);
}

TEST(BaseMapFiles, DamagedFilesAreRefused) {
    const std::string good = ReadAll(kBaseDir + "world_c.fdbm");
    ASSERT_TRUE(geomap::DecodeBaseMap(good));
    auto patch = [&](size_t at, uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return b;
    };
    const size_t binTable = 28, segTable = binTable + 648 * 8;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 20)},
        {"cut short", good.substr(0, good.size() - 1)},
        {"one byte more", good + "x"},
        {"wrong magic", "XDBM" + good.substr(4)},
        {"unknown version", patch(4, 2)},
        {"zero bin size", patch(8, 0)},
        {"grid not covering the world", patch(12, 35)},
        {"more points declared", patch(24, 1u << 30)},
        {"bin segments beyond the table", patch(binTable, 0xFFFFFFF0u)},
        {"segment points beyond the table", patch(segTable + 4, 0xFFFFFFF0u)},
        {"unknown layer", [&] { std::string b = good; b[segTable] = 9; return b; }()},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(geomap::DecodeBaseMap(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(RegionFiles, HierarchyAndOutlinesFitTheClientReader) {
    const std::string list = ReadAll(std::string(FD_BIN_DIR) + "AdministrativeRegion/english");
    const std::string coords = ReadAll(std::string(FD_BIN_DIR) + "AdministrativeRegion/LatitudeAndLongitude");
    ASSERT_GE(list.size(), 1u);
    ASSERT_LE(list.size(), geomap::kMaxRegionListBytes);
    ASSERT_GE(coords.size(), 1u);
    ASSERT_LE(coords.size(), geomap::kMaxRegionCoordBytes);
    const auto records = geomap::ParseRegionList(list);
    const auto outlines = geomap::ParseRegionCoords(coords);
    ASSERT_TRUE(records && outlines);
    std::map<int32_t, geomap::RegionRecord> byId;
    for (const auto& r : *records) EXPECT_TRUE(byId.emplace(r.id, r).second) << r.id;
    int tops = 0, leaves = 0;
    bool china = false, beijing = false;
    for (const auto& r : *records) {
        if (r.parent == 0) {
            // Top level: ids above 100000, no outline of their own.
            ++tops;
            EXPECT_GT(r.id, 100000);
            china = china || r.name == u"China";
            continue;
        }
        // Under a country: ids 1..100000 with an outline that parses.
        ++leaves;
        EXPECT_GE(r.id, 1);
        EXPECT_LE(r.id, 100000);
        ASSERT_TRUE(byId.count(r.parent)) << r.id;
        EXPECT_EQ(byId[r.parent].parent, 0);
        ASSERT_TRUE(outlines->count(r.id)) << r.id;
        const auto& o = outlines->at(r.id);
        EXPECT_FALSE(geomap::ParseCoordLists(o.lons, o.lats).empty()) << r.id;
        EXPECT_LE(r.name.size(), 31u);
        EXPECT_LE(r.fullName.size(), 127u);
        beijing = beijing || r.name == u"Beijing";
    }
    EXPECT_GT(tops, 200);
    EXPECT_GT(leaves, tops);
    EXPECT_TRUE(china);
    EXPECT_TRUE(beijing);
}

TEST(RegionFiles, ReadersKeepTheRecordRules) {
    // The last record without its carriage return is not read; a record without
    // three commas is skipped; names are cut to 31 characters; the first of two
    // outlines of one id stays.
    std::vector<geomap::RegionRecord> records = {{7, 100001, u"A", u"A, X"},
                                                 {8, 100001, std::u16string(40, u'n'), u"full, with, commas"}};
    std::string list = geomap::EncodeRegionList(records);
    std::string bad = "#9,no commas";
    for (char c : bad) list += std::string{c, '\0'};
    list += std::string("\r\0\n\0", 4);
    for (char c : std::string("#10,B,100001,B")) list += std::string{c, '\0'};
    const auto parsed = geomap::ParseRegionList(list);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[1].name.size(), 31u);
    EXPECT_EQ((*parsed)[1].fullName, u"full, with, commas");
    const auto coords = geomap::ParseRegionCoords("#5|1,2,3|4,5,6\r\n#5|7|8\r\n#6|1|");
    ASSERT_TRUE(coords);
    ASSERT_EQ(coords->size(), 1u);
    EXPECT_EQ(coords->at(5).lons, "1,2,3");
    EXPECT_FALSE(geomap::ParseRegionCoords(""));
    EXPECT_FALSE(geomap::ParseRegionCoords(std::string(geomap::kMaxRegionCoordBytes + 1, '#')));
}

TEST(CoordLists, Table) {
    const struct {
        const char *lons, *lats;
        size_t rings, firstRing;
    } cases[] = {
        {"116.1,116.2", "39.9,40.0", 1, 2},
        {"1,2,3;4,5,6,7", "1,2,3;4,5,6,7", 2, 3},
        {"1,,2,", "3,4", 1, 2},              // empty items skipped
        {" 1 , 2 ", "3,4", 1, 2},             // blanks around numbers
        {"1,2", "3", 0, 0},                   // counts differ
        {"1;2", "3,4", 0, 0},                 // rings differ
        {"1,x", "3,4", 0, 0},                 // not a number
        {"1,2", "3,91", 0, 0},                // latitude out of range
        {"1,nan", "3,4", 0, 0},
        {"", "", 0, 0},
    };
    for (const auto& c : cases) {
        const auto r = geomap::ParseCoordLists(c.lons, c.lats);
        EXPECT_EQ(r.size(), c.rings) << c.lons << " | " << c.lats;
        if (!r.empty()) {
            EXPECT_EQ(r[0].size(), c.firstRing) << c.lons;
        }
    }
}

}  // namespace
