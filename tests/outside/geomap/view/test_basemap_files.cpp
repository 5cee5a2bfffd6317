// The files basemapgen made: the binned base map holds every segment and point of
// the shoreline sources, land and sea fall where they should, the readers refuse
// damaged files, and the region files keep the client reader's rules and limits.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <fstream>
#include <map>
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
    EXPECT_EQ(lines, 9);  // three layers of three resolutions
}

// Known places on land and at sea, drawn at several zooms and resolutions.
TEST(BaseMapFiles, LandAndSeaRenderWhereTheyAre) {
    uitest::App();
    geomapview::BaseMapStore::Instance().LoadNow(kBaseDir);
    const auto set = geomapview::BaseMapStore::Instance().Get();
    ASSERT_TRUE(set && set->crude && set->low && set->intermediate);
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
