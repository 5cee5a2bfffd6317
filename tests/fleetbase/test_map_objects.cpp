// The user's map configuration, map objects and route lines.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "fleetbase/common_map.h"
#include "fleetbase/map/line_info.h"
#include "fleetbase/map/map_objects.h"
#include "outside/geomap/geomap.h"
#include "settings_fixture.h"

namespace fdtest {
namespace {

// Exercises the user's map configuration, the stores of markers, points, lines and regions, and
// the route lines, mainly through their COMMON* functions. These all keep their data in
// process-wide singletons, so the fixture empties them before and after each of its tests. A
// typical test adds records, reads them back by id, name or as an array, and checks which
// duplicate won and whether the caller got a copy. The last two tests need none of that state and
// use no fixture: one formats millionths as text, the other tries to load an unsuitable library as
// the line plug-in.
class MapObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fleetbase::CVMgrMyMapInfomation::Instance().Clear();
        fleetbase::CUserMapConfig::Instance().Reset();
        fleetbase::CLineInfoMgr::Instance().Clear();
    }
    // Clearing again afterwards keeps these records from reaching other tests in the same process.
    void TearDown() override { SetUp(); }
};

_tagGPSMapMarker Marker(int id, int cls, const char* name, const char* remark = "") {
    _tagGPSMapMarker m;
    m.nID = id;
    m.nClass = cls;
    std::snprintf(m.szName, sizeof m.szName, "%s", name);
    std::snprintf(m.szRemark, sizeof m.szRemark, "%s", remark);
    return m;
}

_tagAdministrativeRegions Region(int id, const char16_t* name, const char16_t* fullName) {
    _tagAdministrativeRegions r;
    r.nID = id;
    port::CopyToField(r.szName, std::size(r.szName), name);
    port::CopyToField(r.szFullName, std::size(r.szFullName), fullName);
    return r;
}

// These wrappers let a test pass a temporary record, whose address could not be taken directly.
// The temporary is gone after the statement, so later lookups also depend on the store having
// copied it.
int AddMarker(const _tagGPSMapMarker& m) { return COMMONMYMAP_AddMapMarker(&m); }
int AddPoint(const _tagGPSMapMarker& m) { return COMMONMYMAP_AddMapPoint(&m); }
int AddRegion(const _tagAdministrativeRegions& r) { return COMMONMYMAP_AddAdministiveRegion(&r); }

TEST_F(MapObjectsTest, UserMapConfiguration) {
    EXPECT_EQ(COMMONMAPCFG_IsLoadUserMapConfigFinish(), 0);
    _tagUserMapConfig given;
    given.nMapType = 3;
    given.nCentreLat = 22500000;
    // Setting the last element of the reserved array shows later that the record is copied through
    // to its end.
    given.reserved16[127] = 9;
    COMMONMAPCFG_SetUserMapConfig(0, &given);  // no record: loaded, still zero
    EXPECT_EQ(COMMONMAPCFG_IsLoadUserMapConfigFinish(), 1);
    EXPECT_EQ(COMMONMAPCFG_GetMapType(), 0);

    COMMONMAPCFG_SetUserMapConfig(1, &given);
    EXPECT_EQ(COMMONMAPCFG_GetMapType(), 3);
    EXPECT_EQ(COMMONMAPCFG_GetUserMapConfig().reserved16[127], 9);
    EXPECT_EQ(COMMONMAPCFG_GetCentreLong(), L"");  // no centre longitude: both texts empty
    // The latitude of 22.5 was given, yet it is withheld as long as the longitude is 0.
    EXPECT_EQ(COMMONMAPCFG_GetCentreLat(), L"");

    given.nCentreLong = -73985000;
    given.nZoom = 12;
    COMMONMAPCFG_SetUserMapConfig(1, &given);
    EXPECT_EQ(COMMONMAPCFG_GetCentreLong(), L"-73.985000");
    EXPECT_EQ(COMMONMAPCFG_GetCentreLat(), L"22.500000");
    EXPECT_EQ(COMMONMAPCFG_GetMapZoom(), 12);
    COMMONMAPCFG_SetUserMapConfig(1, nullptr);  // a flag without a record keeps what is there
    EXPECT_EQ(COMMONMAPCFG_GetMapZoom(), 12);
}

TEST_F(MapObjectsTest, StoresReplaceByIdButRegionsKeepTheFirst) {
    EXPECT_EQ(AddMarker(Marker(7, 2, "first")), 1);
    EXPECT_EQ(AddMarker(Marker(7, 2, "second")), 1);
    _tagGPSMapMarker found;
    ASSERT_EQ(COMMONMYMAP_FindMapMarker(7, found), 1);
    EXPECT_STREQ(found.szName, "second");

    EXPECT_EQ(AddRegion(Region(7, u"A", u"Region A")), 1);
    // Adding a duplicate region still answers 1 although the first one is kept, so the return
    // value does not tell whether the record was stored.
    EXPECT_EQ(AddRegion(Region(7, u"B", u"Region B")), 1);
    _tagAdministrativeRegions region;
    EXPECT_EQ(COMMONMYMAP_FindAdministiveRegion(7, region), 0);  // found by its number, not its id
    // The lookup number equals 100000 minus the id, so id 7 is found under 99993.
    ASSERT_EQ(COMMONMYMAP_FindAdministiveRegion(99993, region), 1);
    EXPECT_EQ(std::u16string(region.szFullName), u"Region A");

    // A failed lookup must leave the caller's record as it was, hence the name to compare
    // afterwards.
    _tagGPSMapMarker untouched = Marker(1, 1, "keep");
    EXPECT_EQ(COMMONMYMAP_FindMapPoint(7, untouched), 0);
    EXPECT_STREQ(untouched.szName, "keep");
    EXPECT_EQ(COMMONMYMAP_AddMapMarker(nullptr), 0);
}

TEST_F(MapObjectsTest, NamesByIdSearchEveryStoreInOrder) {
    AddMarker(Marker(1, 2, "marker 1"));
    AddPoint(Marker(1, 1, "point 1"));
    AddPoint(Marker(2, 1, "point 2"));
    auto line = std::make_unique<_tagGPSMapLine>();
    line->nID = 2;
    std::strcpy(line->szName, "line 2");
    COMMONMYMAP_AddMapLine(line.get());
    // Reusing the same buffer for a second line is fine because the store took a copy of the
    // first.
    line->nID = 3;
    std::strcpy(line->szName, "line 3");
    COMMONMYMAP_AddMapLine(line.get());
    AddRegion(Region(99997, u"R", u"Region three"));  // key 3
    AddRegion(Region(7, u"S", u"Region 99993"));      // key 99993

    struct Case {
        int id;
        const wchar_t* name;
    };
    // The search order is markers, points, lines, then regions. Id 1 is both a marker and a point,
    // and the marker wins; 2 is a point and a line, and the point wins; 3 is a line and a region
    // key, and the line wins. 99993 is reached only as a region key, and 4 matches nothing, which
    // gives an empty text.
    const Case cases[] = {{1, L"marker 1"}, {2, L"point 2"}, {3, L"line 3"}, {99993, L"Region 99993"}, {4, L""}};
    for (const Case& c : cases) EXPECT_EQ(COMMONMYMAP_GetMarkerName(c.id), c.name) << c.id;
}

TEST_F(MapObjectsTest, NarrowTextsFollowTheUtf8Flag) {
    _tagGPSMapMarker gbk = Marker(1, 2, "\xB1\xB1\xBE\xA9", "\xC9\xCF\xBA\xA3,dev1");  // CP936
    _tagGPSMapMarker utf8 = Marker(2, 2, "\xE5\x8C\x97\xE4\xBA\xAC");
    // The flag is applied when a text is read, not when the marker is filled, so it has to match
    // the bytes of the marker being read. The two byte strings for the name are different
    // encodings of the same two characters.
    COMMONMYMAP_SetFormatUtf8(0);
    EXPECT_EQ(COMMONMYMAP_GetMarkerName(&gbk), L"\u5317\u4eac");
    EXPECT_EQ(COMMONMYMAP_GetMarkerRemark(&gbk), L"\u4e0a\u6d77,dev1");
    COMMONMYMAP_SetFormatUtf8(1);
    EXPECT_EQ(COMMONMYMAP_GetFormatUtf8(), 1);
    EXPECT_EQ(COMMONMYMAP_GetMarkerName(&utf8), L"\u5317\u4eac");
    // A name that fills its field without a terminating zero ends at the field.
    _tagGPSMapMarker full;
    std::memset(full.szName, 'a', sizeof full.szName);
    // A read that ran on into this field would add 'b' characters to the expected 32 'a's.
    std::memset(full.szLongitude, 'b', sizeof full.szLongitude);
    EXPECT_EQ(COMMONMYMAP_GetMarkerName(&full), std::wstring(32, L'a'));
    EXPECT_EQ(COMMONMYMAP_GetMarkerName(static_cast<const _tagGPSMapMarker*>(nullptr)), L"");
}

TEST_F(MapObjectsTest, ArraysAreCopiesInIdOrder) {
    // Nothing stored: the count is 0 and the caller's pointer stays as it was.
    _tagGPSMapMarker* markers = nullptr;
    int count = -1;
    COMMONMYMAP_GetArrayMyMapMarker(&markers, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(markers, nullptr);
    // Releasing the pointer that an empty result left null has to be harmless, so callers need not
    // test the count first.
    LIBCOMMON_Release(markers);

    for (int id : {30, 10, 20}) AddPoint(Marker(id, 1, ("p" + std::to_string(id)).c_str()));
    _tagGPSMapMarker* points = nullptr;
    // The array belongs to the caller, who gives it back with LIBCOMMON_Release.
    COMMONMYMAP_GetArrayMyMapPoint(&points, count);
    ASSERT_EQ(count, 3);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points[0].nID, 10);
    EXPECT_STREQ(points[1].szName, "p20");
    EXPECT_EQ(points[2].nID, 30);
    std::strcpy(points[0].szName, "changed");  // a copy: the store keeps its own
    _tagGPSMapMarker stored;
    COMMONMYMAP_FindMapPoint(10, stored);
    EXPECT_STREQ(stored.szName, "p10");
    LIBCOMMON_Release(points);

    auto line = std::make_unique<_tagGPSMapLine>();
    for (int id : {5, 4}) {
        line->nID = id;
        // Marks the last byte of the line data with the id, so a copy that stopped short would
        // show up in the checks below.
        line->lineData[sizeof line->lineData - 1] = static_cast<uint8_t>(id);
        COMMONMYMAP_AddMapLine(line.get());
    }
    _tagGPSMapLine* lines = nullptr;
    COMMONMYMAP_GetArrayMyMapLine(&lines, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(lines[0].nID, 4);
    EXPECT_EQ(lines[1].lineData[sizeof line->lineData - 1], 5);
    LIBCOMMON_Release(lines);
    ASSERT_EQ(COMMONMYMAP_FindMapLine(5, *line), 1);
    EXPECT_EQ(line->lineData[sizeof line->lineData - 1], 5);
}

// ---------------------------------------------------------------- route lines

_tagFennLineBaseInfo LineBase(const char* start, const char* end) {
    _tagFennLineBaseInfo base;
    // strncpy fills the rest of the field with zeros but adds no terminator when the text takes up
    // the whole field; the names used here are shorter.
    std::strncpy(base.szStartPoint, start, sizeof base.szStartPoint);
    std::strncpy(base.szEndPoint, end, sizeof base.szEndPoint);
    return base;
}

TEST_F(MapObjectsTest, RouteLinesByTheirEndNames) {
    const _tagFennLineBaseInfo base = LineBase("North Gate", "\xC4\xCF\xD5\xBE");  // CP936 text
    EXPECT_EQ(COMMONLINEINFO_FindLine(&base), 0);
    EXPECT_EQ(COMMONLINEINFO_AddLineBase(&base), 1);
    // A line is identified by its two end names, so adding the same pair again is refused with 0
    // instead of replacing the first.
    EXPECT_EQ(COMMONLINEINFO_AddLineBase(&base), 0);
    EXPECT_EQ(COMMONLINEINFO_FindLine(&base), 1);
    auto* line = static_cast<fleetbase::CLineInfo*>(COMMONLINEINFO_GetLine("North Gate", "\xC4\xCF\xD5\xBE"));
    ASSERT_NE(line, nullptr);
    // Without the plug-in the fetch calls nothing outside and finds nothing.
    line->WaitFetch();
    EXPECT_EQ(line->RecordCount(), 0u);
    // Both ends have to match; a known start with another end finds nothing.
    EXPECT_EQ(COMMONLINEINFO_GetLine("North Gate", "Elsewhere"), nullptr);
    EXPECT_EQ(COMMONLINEINFO_GetLine(nullptr, nullptr), nullptr);
    EXPECT_EQ(COMMONLINEINFO_AddLineBase(nullptr), 0);
}

TEST_F(MapObjectsTest, RoutePointLists) {
    COMMONLINEINFO_AddLineStartPoint("Depot");
    COMMONLINEINFO_AddLineStartPoint("Depot");
    COMMONLINEINFO_AddLineStartPoint(nullptr);
    COMMONLINEINFO_AddLineEndPoint("\xC4\xCF\xD5\xBE");
    COMMONLINEINFO_AddVehicleType("");
    std::vector<std::wstring> points;
    int count = -1;
    COMMONLINEINFO_GetAllLineStartPoint(points, count);
    EXPECT_EQ(count, 3);
    // Unlike the route lines, the point lists keep duplicates, and a null name is stored as an
    // empty text. The order is that of adding.
    EXPECT_EQ(points, (std::vector<std::wstring>{L"Depot", L"Depot", L""}));
    COMMONLINEINFO_GetAllLineEndPoint(points, count);
    // The vector still held three start points before this call, so the single item shows that the
    // contents are replaced, not appended to.
    EXPECT_EQ(points, (std::vector<std::wstring>{L"\u5357\u7ad9"}));
    std::vector<std::wstring> untouched{L"x"};
    count = 9;
    COMMONLINEINFO_GetAllLine(untouched, count);
    COMMONLINEINFO_GetAllVehicleType(untouched, count);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(untouched.size(), 1u);
}

TEST(MapTexts, MillionthsOfADegreeAsDecimalText) {
    // For -1 the whole part is 0 and carries no sign, so the minus has to be written separately.
    // INT32_MIN has no positive counterpart in 32 bits, which rules out simply negating the value
    // in that type.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0.000000"},          {1, "0.000001"},          {-1, "-0.000001"},
        {113123456, "113.123456"}, {-22500000, "-22.500000"}, {INT32_MIN, "-2147.483648"},
        {INT32_MAX, "2147.483647"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(fleetbase::FormatMillionths(value), text) << value;
}

TEST(RouteLinePlugin, LibraryWithoutTheEntryPointIsNotKept) {
    Dl_info info{};
    // dladdr answers nonzero on success. It supplies the path of the module holding
    // MAP_ConvertGps, a file that surely exists and can be loaded, so the refusal below is due to
    // the entry point and not to a bad path.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&MAP_ConvertGps), &info), 0);
    fleetbase::CPluginHttpEntity& plugin = fleetbase::CPluginHttpEntity::Instance();
    // Here 1 is the failure answer, the reverse of the COMMON* calls above. The plug-in object is
    // a singleton, so a library kept by mistake would also be seen by later tests that count on
    // having no plug-in.
    EXPECT_EQ(plugin.Load(info.dli_fname), 1);  // a library, but not the line plug-in
    EXPECT_FALSE(plugin.IsLoaded());
    intptr_t handle = 0;
    // With nothing loaded, opening and closing both answer 1 as well, and the handle passed on to
    // the close is the initial 0 unless the open changed it.
    EXPECT_EQ(plugin.OpenLineInfo(&handle), 1);
    EXPECT_EQ(plugin.CloseLineInfo(handle), 1);
}

}  // namespace
}  // namespace fdtest
