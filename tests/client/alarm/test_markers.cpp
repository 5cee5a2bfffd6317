// The alarm markers: which alarms get a marker, the geocoding requests and where their
// answers land, and what happens to answers for copies the store has let go.
#include <gtest/gtest.h>

#include <map>

#include "client/alarm/alarm_marker_manager.h"
#include "fake_main_map.h"

namespace {

// Builds a zeroed alarm in which the device and the position are the same each time, so alarms in
// these tests differ only by guid, type and validity. The valid flag becomes bit 0 of uiStatus1,
// the bit FakeMarkerServices::ValidPosition tests; the coordinates are filled in even for an
// invalid position.
_tagGPSVehicleAlarm Alarm(const std::string& guid, int type, bool valid) {
    _tagGPSVehicleAlarm a{};
    std::snprintf(a.szDevIDNO, sizeof a.szDevIDNO, "%s", "DEV1");
    std::snprintf(a.szGuid, sizeof a.szGuid, "%s", guid.c_str());
    a.nAlarmType = int16_t(type);
    a.Gps.uiStatus1 = valid ? 1u : 0u;
    a.Gps.nLongitude = 113000000;
    a.Gps.nLatitude = 22000000;
    return a;
}

// Texts for the store's rows. Coordinates gives "coords", which the tests expect in column 3 for
// as long as a row has no address.
struct FakeRowServices final : IAlarmStoreServices {
    bool IsV7() override { return false; }
    void Format(const _tagGPSVehicleAlarm& a, std::wstring& type, int&, std::wstring& desc) override {
        type = L"T" + std::to_wstring(a.nAlarmType);
        desc = L"<img src=x>";
    }
    std::wstring VehicleName(const fleetbase::DeviceIdno&) override { return L"Bus"; }
    std::wstring Coordinates(const _tagGPSVehicleAlarm&) override { return L"coords"; }
    std::wstring Status(const _tagGPSVehicleAlarm&) override { return L"st"; }
    std::wstring Text(int id) override { return std::to_wstring(id); }
};

// A position is valid with status bit 0; the geocoder takes every request and keeps it.
struct FakeMarkerServices final : IAlarmMarkerServices {
    bool parse = true;
    std::vector<int> requests;
    bool ValidPosition(const _tagGPSVehicleAlarm& a) override { return (a.Gps.uiStatus1 & 1) != 0; }
    bool ParseAddresses() override { return parse; }
    // Accepts the request without answering it. The kept number lets a test choose when to answer,
    // and for which request, through OnAddressResult.
    bool RequestAddress(int request, int, int) override {
        requests.push_back(request);
        return true;
    }
    std::wstring Text(int id) override { return std::to_wstring(id); }
    // The type carries an ampersand and angle brackets, and VehicleName carries quotes, so a popup
    // built without escaping would show up in the text checks.
    void Format(const _tagGPSVehicleAlarm&, std::wstring& type, std::wstring& desc) override {
        type = L"Fire & <smoke>";
        desc = L"d";
    }
    std::wstring VehicleName(const fleetbase::DeviceIdno&) override { return L"Bus \"7\""; }
    std::wstring Coordinates(const _tagGPSVehicleAlarm&) override { return L"coords"; }
    std::wstring AlarmTime(const _tagGPSTime&) override { return L"t"; }
    std::wstring MarkerTime(const _tagGPSTime&) override { return L"t"; }
    std::wstring Lng(const _tagGPSVehicleAlarm&) override { return L"113"; }
    std::wstring Lat(const _tagGPSVehicleAlarm&) override { return L"22"; }
};

class MarkerTest : public ::testing::Test {
protected:
    // Store and marker manager need each other: the manager looks alarms up in the store, and the
    // store reports to the manager as its sink. Both links and the map must be in place before the
    // first AddAlarm.
    void SetUp() override {
        markers_.SetStore(&store_);
        store_.SetMarkerSink(&markers_);
        markers_.LinkMap(&map_);
    }
    void TearDown() override {
        // markers_ is declared after store_ and so is destroyed first; unhooking it here keeps the
        // store from holding a pointer to a destroyed sink.
        store_.SetMarkerSink(nullptr);
        markers_.LinkMap(nullptr);
    }
    FakeRowServices rowServices_;
    FakeMarkerServices markerServices_;
    // The references are short names for fields of the fakes, and each must be declared after the
    // fake it binds to, since members are initialised in declaration order.
    bool& parse_ = markerServices_.parse;
    FakeMainMap map_;
    int& nextMarker_ = map_.nextMarker;
    int& selected_ = map_.selected;
    std::vector<int>& deleted_ = map_.deleted;
    std::map<int, std::wstring>& popups_ = map_.popups;
    std::vector<int>& requests_ = markerServices_.requests;
    CAlarmDataManager store_{rowServices_};
    CAlarmMarkerManager markers_{markerServices_};
};

TEST_F(MarkerTest, MarkersOnlyForTheFourTypesWithAValidPosition) {
    struct Case {
        int type;
        bool valid;
        bool marker;
        // Marker and request are separate decisions: type 12 with a valid position gets no marker
        // but still asks for its address, while an invalid position gets neither, even for type
        // 36.
        bool request;
    } cases[] = {{35, true, true, true},  {36, true, true, true},   {38, true, true, true}, {123, true, true, true},
                 {36, false, false, false}, {12, true, false, true}, {12, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        requests_.clear();
        const _tagGPSVehicleAlarm a = Alarm("g" + std::to_string(c.type), c.type, c.valid);
        store_.AddAlarm(&a, L"");
        // Starts at -1 because FindMarker returns 1 for a listed alarm without a marker too and
        // then has to write 0; an id left untouched would fail the next check.
        int id = -1;
        ASSERT_EQ(markers_.FindMarker(store_.GetAlarm(0), &id), 1);
        EXPECT_EQ(id != 0, c.marker);
        EXPECT_EQ(markers_.IsAlarmMarker(id), c.marker ? 1 : 0);
        EXPECT_EQ(requests_.size(), c.request ? 1u : 0u);
        // Checked only for marker cases, as selected_ otherwise still holds the key of an earlier
        // case.
        if (c.marker) {
            EXPECT_EQ(selected_, id);
        }
    }
}

// Each half removes one reason to ask: the first alarm brings its address while parsing is on, the
// second has none but parsing is off.
TEST_F(MarkerTest, NoRequestWhenAnAddressCameOrParsingIsOff) {
    const _tagGPSVehicleAlarm a = Alarm("a", 35, true);
    store_.AddAlarm(&a, L"Main St");
    parse_ = false;
    store_.AddAlarm(&a, L"");
    EXPECT_TRUE(requests_.empty());
}

TEST_F(MarkerTest, TheAnswerLandsInTheRowAndThePopup) {
    const _tagGPSVehicleAlarm a = Alarm("a", 35, true);
    store_.AddAlarm(&a, L"");
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(store_.FormatAlarmRow(0, 3), L"coords");
    markers_.OnAddressResult({requests_[0], L"1 <High> St"});
    EXPECT_EQ(store_.FormatAlarmRow(0, 3), L"1 <High> St");
    // The fake map increments before returning a key, so nextMarker_ is the key of the newest
    // marker, here 101.
    const std::wstring popup = popups_[nextMarker_];
    // platform and plug-in texts go into the popup escaped
    EXPECT_NE(popup.find(L"1 &lt;High&gt; St"), std::wstring::npos) << std::string(popup.begin(), popup.end());
    EXPECT_NE(popup.find(L"Fire &amp; &lt;smoke&gt;"), std::wstring::npos);
    EXPECT_NE(popup.find(L"Bus &quot;7&quot;"), std::wstring::npos);
    EXPECT_EQ(popup.find(L"<smoke>"), std::wstring::npos);
    // Text returns the id as digits, so the popup opens with 17 characters of tag followed by the
    // five digits of text 16112, 22 in all.
    EXPECT_EQ(popup.substr(0, 22), L"<span class =\"b\">16112");
    // the same request answered twice changes nothing more
    markers_.OnAddressResult({requests_[0], L"elsewhere"});
    EXPECT_EQ(store_.FormatAlarmRow(0, 3), L"1 <High> St");
}

TEST_F(MarkerTest, AnAnswerForARecycledCopyIsDropped) {
    // the first alarm asks for its address, then leaves the store; a later alarm may
    // get the same memory, but the answer names the first copy and is dropped
    const _tagGPSVehicleAlarm first = Alarm("first", 12, true);
    // Type 12 makes a request without a marker, so this covers answers that concern the row alone.
    store_.AddAlarm(&first, L"");
    ASSERT_EQ(requests_.size(), 1u);
    store_.DeleteAlarm(0);
    const _tagGPSVehicleAlarm second = Alarm("second", 12, true);
    store_.AddAlarm(&second, L"");
    markers_.OnAddressResult({requests_[0], L"wrong street"});
    EXPECT_EQ(store_.FormatAlarmRow(0, 3), L"coords");
    markers_.OnAddressResult({requests_[1], L"right street"});
    EXPECT_EQ(store_.FormatAlarmRow(0, 3), L"right street");
}

TEST_F(MarkerTest, MarkersGoWithTheirRows) {
    for (int i = 0; i < 1000; ++i) {
        // Only alarm 0 is of a marker type, and the address "x" keeps all of them from sending
        // requests.
        const _tagGPSVehicleAlarm a = Alarm("m" + std::to_string(i), i == 0 ? 38 : 12, true);
        store_.AddAlarm(&a, L"x");
    }
    // Still the key of alarm 0's marker, because none of the other 999 alarms inserted one.
    const int first = nextMarker_;
    // Count covers rows without a marker as well: 1000 entries, though the map holds a single
    // marker.
    EXPECT_EQ(markers_.Count(), 1000u);
    const _tagGPSVehicleAlarm next = Alarm("next", 12, true);
    store_.AddAlarm(&next, L"x");  // the oldest row (with the marker) is recycled
    EXPECT_EQ(deleted_, std::vector<int>{first});
    EXPECT_EQ(markers_.IsAlarmMarker(first), 0);
    // One row went and one came, so the count stays at 1000 instead of growing to 1001.
    EXPECT_EQ(markers_.Count(), 1000u);
    std::wstring lng;
    EXPECT_EQ(markers_.GetMarkerLngLat(first, &lng, nullptr), 0);
    store_.Clear();
    EXPECT_EQ(markers_.Count(), 0u);
}

}  // namespace
