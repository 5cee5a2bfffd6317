// The administrative regions store: filing by parent id, children and leaves, the
// saved pick and the regions shown from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/map/admin_region_mgr.h"
#include "outside/geomap/region_files.h"
#include "temp_dir.h"

namespace {

// Binary mode gives back the exact bytes on disk. A file that cannot be opened reads as an empty
// string, so a pick that was never saved fails the comparison with its expected text.
std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class RegionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each row holds an id, its parent's id, a short name and a full name. Parent 0 marks a
        // top region, and 7777 has no row of its own, which makes 990001 an orphan.
        std::vector<geomap::RegionRecord> list = {
            {440000, 0, u"Guangdong", u"Guangdong Province"},
            {4401, 440000, u"Guangzhou", u"Guangzhou, Guangdong"},
            {440103, 4401, u"Liwan", u"Liwan District"},
            {440104, 4401, u"Yuexiu", u"Yuexiu District"},
            {4403, 440000, u"Shenzhen", u"Shenzhen"},
            {440303, 4403, u"Luohu", u"Luohu District"},
            {110000, 0, u"Beijing", u"Beijing"},
            {1101, 110000, u"A name of forty characters and too long", u"x"},
            {990001, 7777, u"Orphan", u"no such group"},
        };
        dir_.write("regions/english", geomap::EncodeRegionList(list));
        std::map<int32_t, geomap::RegionCoords> coords;
        // The trailing comma belongs to the stored text and is expected back unchanged by the
        // coordinate checks.
        for (auto& r : list) coords[r.id] = {"113.1,113.2,", "23.1,23.2,"};
        dir_.write("regions/LatitudeAndLongitude", geomap::EncodeRegionCoords(coords));
    }
    // The paths are joined without a separator, so they rely on dir_.str() ending in one. Managers
    // set up from the same fixture share one pick file, which lets a second manager stand for the
    // next start.
    CAdministrativeRegionMgr::Setup RegionSetup(bool english = true) const {
        return {dir_.str() + "regions/", "english", english, dir_.str() + "data/SelCityID", false};
    }
    std::vector<int> Ids(const CAdministrativeRegionMgr::RegionMap& m) {
        std::vector<int> v;
        for (auto& [k, r] : m) v.push_back(k);
        return v;
    }
    fdtest::TempDir dir_;
};

TEST_F(RegionsTest, EnglishNeedsItsSetting) {
    CAdministrativeRegionMgr off;
    off.Load(RegionSetup(false));
    EXPECT_FALSE(off.IsLoaded());
    CAdministrativeRegionMgr::RegionMap m;
    EXPECT_EQ(off.GetChildRegions(0, m), 0);
    CAdministrativeRegionMgr on;
    on.Load(RegionSetup(true));
    EXPECT_TRUE(on.IsLoaded());
}

TEST_F(RegionsTest, ChildrenAndLeavesFollowTheFilingRule) {
    CAdministrativeRegionMgr mgr;
    mgr.Load(RegionSetup());
    CAdministrativeRegionMgr::RegionMap m;
    // A second-level region is filed in its own group: 4401 lists itself beside 440103 and 440104,
    // while 440000 is not among its own children. For the same reason 1101, which has no
    // districts, still counts as a leaf under 0.
    struct Case {
        int id;
        bool leaves;
        std::vector<int> ids;
    } cases[] = {
        {0, false, {110000, 440000}},
        {440000, false, {4401, 4403}},
        {4401, false, {4401, 440103, 440104}},
        {440000, true, {4401, 4403, 440103, 440104, 440303}},
        {0, true, {1101, 4401, 4403, 440103, 440104, 440303}},
        {7777, false, {}},  // the orphan's group does not exist
    };
    for (auto& c : cases) {
        // The map is reused by all the cases, so it is emptied to compare each case on its own.
        m.clear();
        if (c.leaves) mgr.GetLeafRegionIds(c.id, m);
        else mgr.GetChildRegions(c.id, m);
        EXPECT_EQ(Ids(m), c.ids) << c.id << (c.leaves ? " leaves" : " children");
    }
    m.clear();
    mgr.GetChildRegions(110000, m);
    // This check must stop the test on failure, because the next line dereferences the first
    // entry.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(std::u16string(m.begin()->second->szName).size(), 31u);  // cut from 40
    std::wstring lng;
    ASSERT_EQ(mgr.GetRegionLng(4401, lng), 1);
    EXPECT_EQ(lng, L"113.1,113.2,");
    char small[6];
    ASSERT_EQ(mgr.GetRegionLatText(4401, small, sizeof small), 1);
    // The six bytes are all text, cut from "23.1,23.2,", with no room for a terminator. The string
    // must therefore be built with an explicit length.
    EXPECT_EQ(std::string(small, 6), "23.1,2");
    EXPECT_EQ(mgr.GetRegionLng(5, lng), 0);
}

TEST_F(RegionsTest, ThePickIsSavedAndShownAgainAtTheNextStart) {
    {
        CAdministrativeRegionMgr mgr;
        mgr.Load(RegionSetup());
        CAdministrativeRegionMgr::RegionMap leaves;
        mgr.GetLeafRegionIds(440000, leaves);
        // The five are 4401 and 4403 with their districts 440103, 440104 and 440303.
        EXPECT_EQ(mgr.AddSelRegions(leaves), 5);
        mgr.SelectCity(440000);  // saves its direct children
        EXPECT_TRUE(mgr.IsSelCity(4401));
        // With five regions picked the valid indexes are 0 to 4; one step outside either end gives
        // null.
        EXPECT_EQ(mgr.GetSelRegion(-1), nullptr);
        EXPECT_EQ(mgr.GetSelRegion(5), nullptr);
        EXPECT_EQ(mgr.GetSelRegion(0)->nID, 4401);  // ascending ids
    }
    EXPECT_EQ(Read(dir_.str() + "data/SelCityID"), "4401,4403,");
    CAdministrativeRegionMgr again;
    again.Load(RegionSetup());
    // Only two ids were saved, but each brings back its whole group: three regions for 4401 and
    // two for 4403.
    EXPECT_EQ(again.GetSelRegionCount(), 5);
    again.UnselectCity(4403);
    // Unselecting rewrites the file at once, while the manager is still alive.
    EXPECT_EQ(Read(dir_.str() + "data/SelCityID"), "4401,");
}

TEST_F(RegionsTest, FreedRegionsLoadAgainForTheNextSession) {
    dir_.write("data/SelCityID", "4403,");
    CAdministrativeRegionMgr mgr;
    mgr.Load(RegionSetup());
    ASSERT_EQ(mgr.GetSelRegionCount(), 2);
    mgr.Free();
    EXPECT_FALSE(mgr.IsLoaded());
    EXPECT_EQ(mgr.GetSelRegionCount(), 0);
    EXPECT_FALSE(mgr.IsSelCity(4403));
    CAdministrativeRegionMgr::RegionMap m;
    EXPECT_EQ(mgr.GetChildRegions(0, m), 0);

    // the pick saved meanwhile is the one read back
    dir_.write("data/SelCityID", "4401,");
    mgr.Load(RegionSetup());
    EXPECT_TRUE(mgr.IsLoaded());
    // 4401 and its two districts; anything left over from the earlier pick of 4403 would raise the
    // count.
    EXPECT_EQ(mgr.GetSelRegionCount(), 3);
    EXPECT_TRUE(mgr.IsSelCity(4401));
    EXPECT_FALSE(mgr.IsSelCity(4403));
    EXPECT_EQ(mgr.GetChildRegions(0, m), 2);
}

TEST_F(RegionsTest, SavedPicksWithEmptyPiecesOrTooLongAreHandled) {
    dir_.write("data/SelCityID", "4403,,1101,");
    CAdministrativeRegionMgr mgr;
    mgr.Load(RegionSetup());
    EXPECT_EQ(mgr.GetSelRegionCount(), 3);  // 4403 with Luohu, and 1101 (its own group)
    EXPECT_TRUE(mgr.IsSelCity(1101));

    std::string big;
    while (big.size() < 2000) big += "4401,";
    dir_.write("data/SelCityID", big);
    CAdministrativeRegionMgr ignored;
    ignored.Load(RegionSetup());
    EXPECT_EQ(ignored.GetSelRegionCount(), 0);
}

}  // namespace
