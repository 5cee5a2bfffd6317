// Datum conversion of positions, GPS records and map objects for the current map.
#include <cstring>
#include <string>

#include "fleetbase/common_map.h"
#include "settings_fixture.h"

namespace fdtest {
namespace {

// Checks which datum the current map settings select, and how GPS records and the comma-separated
// point lists of map markers are moved to it. The record and marker conversions take no target
// datum, so a test sets map type, GPSFIX and language through Map() before calling them. Both work
// in place, and the results are compared with a fixed GCJ-02 position, a BD-09 position computed
// from it, or literal lists. A refused GPS record must come back unchanged, whereas a marker's
// lists are rewritten with just the points that could be kept.
class ConvertTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        StartUp();
    }
    // Map type (item 9), GPSFIX (item 10) and the language number.
    void Map(int type, int fix, int language) {
        // A fatal GoogleTest failure returns only from the function it is in, so a failed ASSERT
        // here ends Map() and the calling test still runs on with the old settings.
        ASSERT_EQ(COMMONINI_WriteIniInt(9, type), 1);
        ASSERT_EQ(COMMONINI_WriteIniInt(10, fix), 1);
        port::WriteProfileInt("LANGUAGE", "CUR_LANG", language, Data() + "/Lang.ini");
        // The language is written to the profile directly, not through a COMMONINI call, so the
        // cache is flushed before the check below reads it back.
        port::FlushProfileCache();
        ASSERT_EQ(COMMONLANG_GetCurrentLangType(), language);
    }
};

// A position in Beijing and its published GCJ-02 value, truncated to millionths.
constexpr int32_t kWgsLng = 116404000, kWgsLat = 39915000;
// The shift from the WGS-84 position above is 6244 millionths of a degree in longitude and 1404 in
// latitude, large enough that a skipped conversion cannot pass.
constexpr int32_t kGcjLng = 116410244, kGcjLat = 39916404;

TEST_F(ConvertTest, DatumOfTheCurrentMap) {
    struct Case {
        int type, fix, language, kind;
    };
    // For type 0 GPSFIX and language decide together: 0/0/0 and 0/1/2 give kind 1, while 0/0/2 and
    // 0/1/1 give 0.
    const Case cases[] = {
        {3, 0, 1, 2}, {0, 0, 0, 1}, {0, 1, 2, 1}, {0, 0, 2, 0}, {0, 1, 1, 0},
        {9, 0, 0, 3}, {9, 1, 2, 3}, {1, 1, 2, 0}, {5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.fix) + "/" + std::to_string(c.language));
        Map(c.type, c.fix, c.language);
        EXPECT_EQ(COMMONGPSCONVERT_GetCurMapType(), c.type);
        EXPECT_EQ(COMMONGPSCONVERT_GetCurMapGPSType(), c.kind);
    }
}

TEST_F(ConvertTest, GpsRecordsMoveToTheMapsDatum) {
    // BD-09 of the GCJ-02 position as stored (six decimals), truncated.
    double bdX = 0, bdY = 0;
    // Starts from the truncated GCJ-02 millionths, not the full-precision result, because a record
    // keeps whole millionths between the two steps and the last digit could otherwise differ.
    ASSERT_EQ(COMMONGPSCONVERT_Convert(1, kGcjLng / 1e6, kGcjLat / 1e6, 2, &bdX, &bdY), 0);
    const int32_t bdLng = static_cast<int32_t>(bdX * 1e6), bdLat = static_cast<int32_t>(bdY * 1e6);

    struct Case {
        int type, fix, language;
        int32_t lng, lat;
    };
    // The reported kind does not predict what happens to a record: 1/1/2 has kind 0 in the test
    // above, yet here it moves the record to GCJ-02.
    const Case cases[] = {
        {3, 0, 1, bdLng, bdLat},       // through GCJ-02 to BD-09
        {0, 0, 0, kGcjLng, kGcjLat},
        {9, 0, 0, kGcjLng, kGcjLat},   // stops at GCJ-02 though the map reports kind 3
        {1, 1, 2, kGcjLng, kGcjLat},   // GPSFIX with language 2, whatever the type
        {0, 0, 1, kWgsLng, kWgsLat},   // no conversion
        {9, 1, 1, kWgsLng, kWgsLat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.fix) + "/" + std::to_string(c.language));
        Map(c.type, c.fix, c.language);
        _tagGPSVehicleGps gps;
        gps.nLongitude = kWgsLng;
        gps.nLatitude = kWgsLat;
        gps.uiAlarm = 0x5;  // the record's own datum bits are not consulted
        COMMONGPSCONVERT_GPSConvert(7, &gps);
        EXPECT_EQ(gps.nLongitude, c.lng);
        EXPECT_EQ(gps.nLatitude, c.lat);
        EXPECT_EQ(gps.uiAlarm, 0x5u);
    }
}

TEST_F(ConvertTest, RecordsOutsideChinaOrOfUnknownDevicesStay) {
    // Type 3 moves the Beijing position to BD-09 in the test above, so an unchanged Paris position
    // comes from where it lies and not from the map settings.
    Map(3, 0, 0);
    _tagGPSVehicleGps gps;
    gps.nLongitude = 2352200;  // Paris
    gps.nLatitude = 48856600;
    COMMONGPSCONVERT_GPSConvert(1, &gps);
    EXPECT_EQ(gps.nLongitude, 2352200);
    EXPECT_EQ(gps.nLatitude, 48856600);

    gps.nLongitude = kWgsLng;
    gps.nLatitude = kWgsLat;
    COMMONGPSCONVERT_GPSConvert("no-such-device", &gps);
    COMMONGPSCONVERT_GPSConvert(static_cast<const char*>(nullptr), &gps);
    EXPECT_EQ(gps.nLongitude, kWgsLng);
    EXPECT_EQ(gps.nLatitude, kWgsLat);
    // No result is checked for a null record; the test passes if both overloads simply return.
    COMMONGPSCONVERT_GPSConvert(1, nullptr);
    COMMONGPSCONVERT_GPSConvert("x", nullptr);
}

_tagGPSMapMarker Marker(const std::string& lngs, const std::string& lats, uint16_t datum) {
    _tagGPSMapMarker m;
    m.nID = 5;
    // Copies at most the field size and writes no terminator, so a shorter text relies on the new
    // marker's field already being zero.
    std::memcpy(m.szLongitude, lngs.data(), std::min(lngs.size(), sizeof m.szLongitude));
    std::memcpy(m.szLatitude, lats.data(), std::min(lats.size(), sizeof m.szLatitude));
    m.usGpsType = datum;
    return m;
}

std::string Repeat(const std::string& item, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out;
}

TEST_F(ConvertTest, MapObjectPointLists) {
    struct Case {
        const char* name;
        int mapType;  // language 0: type 0 -> kind 1, type 1 -> kind 0, type 9 -> kind 3
        std::string lngs, lats;
        uint16_t datum;
        // 1 means that the whole of both lists was converted. Leftover items, an unknown datum or
        // a lack of room give 0, even when some points were kept.
        int result;
        std::string lngOut, latOut;
    };
    // The inputs fit, at 239 and 199 characters, but grow to six decimals. 23 longitudes take
    // 23*10+22 = 252 characters and 24 would take 263. Latitudes alone would fit up to 25, but
    // they stop at 23 too, so the lists stay paired.
    const std::string farLng = Repeat("116.4", 40), farLat = Repeat("39.9", 40);
    const Case cases[] = {
        {"two points to GCJ-02", 0, "116.404,116.404", "39.915,39.915", 0, 1,
         "116.410244,116.410244", "39.916404,39.916404"},
        {"same datum, six decimals", 1, "116.4,-2", "39.9,0.5", 0, 1, "116.400000,-2.000000",
         "39.900000,0.500000"},
        {"empty items count as 0", 1, "1,,3", "1,2,", 0, 1, "1.000000,0.000000,3.000000",
         "1.000000,2.000000,0.000000"},
        {"fewer latitudes", 1, "1,2,3", "1,2", 0, 0, "1.000000,2.000000", "1.000000,2.000000"},
        {"fewer longitudes", 1, "1", "1,2", 0, 0, "1.000000", "1.000000"},
        {"unknown target datum drops every point", 9, "116.4,116.5", "39.9,39.8", 0, 0, "", ""},
        {"unknown source datum", 1, "116.4", "39.9", 7, 0, "", ""},
        // 40 points of 10 characters plus separators no longer fit 255 bytes:
        // whole points are kept while both lists fit.
        {"lists that outgrow their fields", 1, farLng, farLat, 0, 0, Repeat("116.400000", 23),
         Repeat("39.900000", 23)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Map(c.mapType, 0, 0);
        _tagGPSMapMarker m = Marker(c.lngs, c.lats, c.datum);
        m.szRemark[0] = 'r';
        EXPECT_EQ(COMMONGPSCONVERT_MarkerConvert(&m), c.result);
        EXPECT_EQ(std::string(port::FieldText(m.szLongitude, sizeof m.szLongitude)), c.lngOut);
        EXPECT_EQ(std::string(port::FieldText(m.szLatitude, sizeof m.szLatitude)), c.latOut);
        EXPECT_EQ(m.szLongitude[sizeof m.szLongitude - 1], '\0');
        EXPECT_EQ(m.szLatitude[sizeof m.szLatitude - 1], '\0');
        EXPECT_EQ(m.usGpsType, c.datum);  // the datum field stays
        EXPECT_EQ(m.szRemark[0], 'r');
    }
    EXPECT_EQ(COMMONGPSCONVERT_MarkerConvert(nullptr), 0);
}

TEST_F(ConvertTest, UnterminatedListFieldsAreReadWithinTheirBounds) {
    Map(1, 0, 0);
    _tagGPSMapMarker m;
    std::memset(m.szLongitude, '1', sizeof m.szLongitude);  // no terminating zero, no comma
    std::memset(m.szLatitude, '2', sizeof m.szLatitude);
    std::memset(m.szColor, 'x', sizeof m.szColor);
    // The result is ignored because only the bounds matter here: both lists must end inside their
    // fields and szColor must keep its filler.
    COMMONGPSCONVERT_MarkerConvert(&m);
    EXPECT_EQ(m.szLongitude[sizeof m.szLongitude - 1], '\0');
    EXPECT_EQ(m.szLatitude[sizeof m.szLatitude - 1], '\0');
    EXPECT_EQ(m.szColor[0], 'x');
}

}  // namespace
}  // namespace fdtest
