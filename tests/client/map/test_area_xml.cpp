// The area file terminals fetch: pieces of the coordinate lists, and the document
// read back with an XML reader.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>

#include "client/map/area_xml.h"
#include "temp_dir.h"

namespace {

TEST(AreaXml, ListsSplitAtEveryComma) {
    // A list with n commas gives n + 1 pieces, so an empty list is one empty piece and a trailing
    // comma adds an empty one at the end.
    struct { std::string list; std::vector<std::string> pieces; } cases[] = {
        {"", {""}},
        {"1.5", {"1.5"}},
        {"1,2,", {"1", "2", ""}},
        {"1,,3", {"1", "", "3"}},
    };
    for (auto& c : cases) EXPECT_EQ(SplitAreaList(c.list), c.pieces) << c.list;
}

TEST(AreaXml, TheFileReadsBackFenceByFence) {
    fdtest::TempDir dir;
    const std::string path = dir.str() + "dev_areas.xml";
    // The first name needs escaping in XML. The second fence has four longitudes but five
    // latitudes, to show what happens when the lists differ in length.
    std::vector<AreaFence> fences = {
        {7, "Depot <North> & yard", "113.1,113.2,113.3,", "22.1,22.2,22.3,"},
        {9, "Five by four", "1,2,3,4", "5,6,7,8,9"},
    };
    int written = 0;
    ASSERT_TRUE(WriteAreasXml(path, fences, written));
    EXPECT_EQ(written, 2);
    std::ifstream f(path);
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(text.find("<?xml"), std::string::npos);  // no declaration

    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(path.c_str()));
    TiXmlElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "Areas");
    struct Want { const char* name; const char* id; const char* num; int points; const char* lastLat; };
    // The trailing commas make four pieces of the first fence's three values, so its last point
    // has an empty latitude. For the second, num is 5, the number of latitudes, but the points
    // stop with the shorter list at 4, so the last latitude is 8 and 9 is left out.
    const Want want[] = {{"Depot <North> & yard", "7", "4", 4, ""}, {"Five by four", "9", "5", 4, "8"}};
    int i = 0;
    for (TiXmlElement* poly = root->FirstChildElement("RpPoly_s"); poly; poly = poly->NextSiblingElement("RpPoly_s"), ++i) {
        // Guards the index into want: a surplus fence ends the test here instead of reading past
        // the array.
        ASSERT_LT(i, 2);
        auto text = [&](TiXmlElement* e, const char* n) {
            TiXmlElement* c = e->FirstChildElement(n);
            // GetText returns null for an element without text, and a std::string must not be
            // built from null. An absent element and an empty one both read as "".
            return std::string(c && c->GetText() ? c->GetText() : "");
        };
        EXPECT_EQ(text(poly, "name"), want[i].name);
        EXPECT_EQ(text(poly, "id"), want[i].id);
        EXPECT_EQ(text(poly, "num"), want[i].num);
        EXPECT_EQ(text(poly, "maxspd"), "80");
        EXPECT_EQ(text(poly, "btime"), "0,0,0,0,0,0");
        int points = 0;
        std::string lastLat;
        for (TiXmlElement* p = poly->FirstChildElement("RpPoint_s"); p; p = p->NextSiblingElement("RpPoint_s")) {
            ++points;
            lastLat = text(p, "Lat");
        }
        EXPECT_EQ(points, want[i].points);
        EXPECT_EQ(lastLat, want[i].lastLat);
    }
    EXPECT_EQ(i, 2);
}

TEST(AreaXml, NoFencesStillWritesAnEmptyRootAndAMissingFolderFails) {
    fdtest::TempDir dir;
    // Starts at -1 so that the 0 checked below has to come from the call.
    int written = -1;
    ASSERT_TRUE(WriteAreasXml(dir.str() + "a.xml", {}, written));
    EXPECT_EQ(written, 0);
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile((dir.str() + "a.xml").c_str()));
    EXPECT_EQ(doc.RootElement()->FirstChildElement(), nullptr);
    EXPECT_FALSE(WriteAreasXml(dir.str() + "missing/a.xml", {{1, "x", "1", "2"}}, written));
}

}  // namespace
