// Running-state rules, GPS source choice and lost test with an injected clock;
// address results that arrive after the object is gone.
#include "fleet_fixture.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "settings_fixture.h"

namespace {

using namespace fdtest;

uint32_t g_tick = 0;
SYSTEMTIME g_now;
uint32_t FakeTick() { return g_tick; }
void FakeNow(SYSTEMTIME& out) { out = g_now; }

class FleetRules : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        fleetbase::fleet::SetClock(&FakeTick, &FakeNow);
        g_tick = 1000;
    }
};

const _tagGPSTime kOld = _tagGPSTime::Make(2020, 1, 1, 8, 0, 0);
const _tagGPSTime kNew = _tagGPSTime::Make(2020, 1, 1, 9, 0, 0);

TEST_F(FleetRules, StatusBlockKeepsTheNewerStateUnlessForced) {
    fleetbase::fleet::CDevStatus block;
    EXPECT_EQ(block.IsEmpty(), 1);
    EXPECT_EQ(block.HasDatedState(), 0);
    EXPECT_EQ(block.IsUpdated(), 1);
    EXPECT_EQ(block.Update(State("D", kNew, true), 0), 1);
    EXPECT_EQ(block.Update(State("D", kOld, true), 0), 0);
    EXPECT_EQ(block.Get()->Gps.Time.uiTime, kNew.uiTime);
    EXPECT_EQ(block.Update(State("D", kOld, true), 1), 1);  // forced
    EXPECT_EQ(block.Get()->Gps.Time.uiTime, kOld.uiTime);
    EXPECT_EQ(block.HasDatedState(), 1);
    _GPSVehicleState onlyTime;
    onlyTime.Gps.Time = kNew;
    block.Update(onlyTime, 1);
    EXPECT_EQ(block.IsEmpty(), 1);  // the time alone does not count
}

struct RunningCase {
    const char* what;
    int onlineA, onlineB;
    bool validA, validB;
    _tagGPSTime timeA, timeB;
    char expect;  // 'A', 'B' or 'S'
};

TEST_F(FleetRules, RunningStateChoiceBetweenTwoDevices) {
    const RunningCase cases[] = {
        {"same online, both valid, equal times", 1, 1, true, true, kNew, kNew, 'A'},
        {"same online, both valid, A older", 0, 0, true, true, kOld, kNew, 'B'},
        {"same online, only B valid", 1, 1, false, true, kNew, kOld, 'B'},
        {"A online invalid, B offline valid", 1, 0, false, true, kNew, kNew, 'B'},
        {"A online valid", 1, 0, true, true, kOld, kNew, 'A'},
        {"different online, none valid", 0, 1, false, false, kNew, kNew, 'S'},
    };
    for (const RunningCase& c : cases) {
        const FleetHandle v = NewVehicle(1, "V");
        const FleetHandle a = NewDevice(1, "A");
        const FleetHandle b = NewDevice(2, "B");
        const FleetHandle third = NewDevice(3, "C");
        COMMONVEHICLE_AddDevice(v, a);
        COMMONVEHICLE_AddDevice(v, b);
        COMMONVEHICLE_AddDevice(v, third);
        _GPSVehicleState sa = State("a", c.timeA, c.validA), sb = State("B", c.timeB, c.validB);
        EXPECT_EQ(COMMONVEHICLE_UpdateVehiRunning(v, &sa, 1), 1) << c.what;  // found without regard to case
        COMMONVEHICLE_UpdateVehiRunning(v, &sb, 1);
        _GPSVehicleState sc = State("C", _tagGPSTime::Make(2030, 1, 1, 0, 0, 0), true);
        COMMONVEHICLE_UpdateVehiRunning(v, &sc, 1);  // the third device takes no part
        _GPSVehicleState own = State("S", kOld, false);
        fleetbase::fleet::Resolve<fleetbase::fleet::CVehicleBase>(v)->Status().Update(own, 1);
        FleetHandle* list = nullptr;
        int count = 0;
        COMMONVEHICLE_GetDevList(v, &list, count);
        COMMONDEV_SetOnline(list[0], c.onlineA);
        COMMONDEV_SetOnline(list[1], c.onlineB);
        const _GPSVehicleState* r = COMMONVEHICLE_GetVehiRunning(v);
        const char* expected = c.expect == 'A' ? "a" : c.expect == 'B' ? "B" : "S";
        EXPECT_STREQ(r->szDevIDNO, expected) << c.what;
        LIBCOMMON_Release(list);
        for (FleetHandle h : {v, a, b, third}) COMMONFACTORYDEV_DeleteObject(h);
    }
}

TEST_F(FleetRules, GpsSourceSwitchesAfterTwentySecondsOfInvalidFixes) {
    COMMONSVRVER_SetSvrVer(2);
    const FleetHandle v = NewVehicle(1, "V");
    const _GPSVehicleState badA = State("A", kNew, false), goodB = State("B", kNew, true);
    g_tick = 0xFFFFF000u;  // the streak crosses a wrap of the tick counter
    EXPECT_EQ(COMMONVEHICLE_IsEnableGPS(v, &badA), 1);  // the first report chooses A
    EXPECT_EQ(COMMONVEHICLE_IsEnableGPS(v, &badA), 1);
    g_tick += 19999;
    EXPECT_EQ(COMMONVEHICLE_IsEnableGPS(v, &goodB), 0);
    g_tick += 1;
    EXPECT_EQ(COMMONVEHICLE_IsEnableGPS(v, &goodB), 1);  // B is the source now
    EXPECT_EQ(COMMONVEHICLE_IsEnableGPS(v, &badA), 0);
    COMMONSVRVER_SetSvrVer(1);
    EXPECT_EQ(COMMONVEHICLE_IsEnableGPS(v, &badA), 1);  // older servers take every report
    COMMONFACTORYVEHI_DeleteObject(v);
}

class FleetLost : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        StartUp();
        fleetbase::fleet::SetClock(&FakeTick, &FakeNow);
        g_now = Vonvert2SystemTime(_tagGPSTime::Make(2020, 1, 4, 9, 0, 1));  // 72 h + 1 s after kNew
    }
    void TearDown() override {
        fleetbase::fleet::SetClock(nullptr, nullptr);
        SettingsTest::TearDown();
    }
};

TEST_F(FleetLost, LostAfterTheConfiguredHoursUnlessOnline) {
    const FleetHandle d = NewDevice(1, "D");
    const _GPSVehicleState s = State("D", kNew, true);
    COMMONDEV_UpdateVehiRunning(d, &s, 1);
    _tagGPSTime when;
    int seconds = 0;
    EXPECT_EQ(COMMONDEV_GetLostInfo(d, when, seconds), 1);
    EXPECT_EQ(seconds, 72 * 3600 + 1);
    EXPECT_EQ(when.uiTime, kNew.uiTime);
    g_now = Vonvert2SystemTime(_tagGPSTime::Make(2020, 1, 4, 9, 0, 0));
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 17), 0);  // exactly 72 h is not lost
    COMMONDEV_SetOnline(d, 1);
    g_now = Vonvert2SystemTime(_tagGPSTime::Make(2030, 1, 1, 0, 0, 0));
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 17), 0);
    COMMONINI_WriteIniInt(67, 0);
    COMMONDEV_SetOnline(d, 0);
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 17), 0);  // the test is switched off

    const FleetHandle v = NewVehicle(1, "V");
    COMMONVEHICLE_AddDevice(v, d);
    COMMONVEHICLE_UpdateVehiRunning(v, &s, 1);
    COMMONINI_WriteIniInt(67, 1);
    EXPECT_EQ(COMMONVEHICLE_GetLostInfo(v, when, seconds), 1);
    COMMONFACTORYVEHI_DeleteObject(v);
    COMMONFACTORYDEV_DeleteObject(d);
}

// The fleet counts split the vehicles: a vehicle with a device online counts as
// online even when another of its devices is lost; lost are the others with a lost
// device (online and lost never add up to more than the fleet).
TEST_F(FleetLost, AVehicleWithADeviceOnlineIsNotCountedLostToo) {
    const _GPSVehicleState s = State("A1", kNew, true);
    const FleetHandle both = NewVehicle(1, "BOTH");
    const FleetHandle mainOfBoth = NewDevice(11, "A1", "BOTH");
    const FleetHandle otherOfBoth = NewDevice(12, "A2", "BOTH");
    const FleetHandle lostOnly = NewVehicle(2, "LOST");
    const FleetHandle lostDevice = NewDevice(21, "B1", "LOST");
    const FleetHandle idle = NewVehicle(3, "IDLE");
    COMMONVEHICLE_AddDevice(both, mainOfBoth);
    COMMONVEHICLE_AddDevice(both, otherOfBoth);
    COMMONVEHICLE_AddDevice(lostOnly, lostDevice);
    const FleetHandle vehicles[] = {both, lostOnly, idle};
    COMMONMGRVEHI_UpdateVehiInfo(vehicles, 3, nullptr, 0);
    // The states reach the manager's own devices, as the status feed's do.
    for (const char* idno : {"A1", "A2", "B1"}) {
        const FleetHandle d = COMMONVEHICLE_GetDevice(COMMONMGRVEHI_FindVehicleFromDev(idno), idno);
        ASSERT_NE(d, FleetHandle{}) << idno;
        _GPSVehicleState state = s;
        std::strncpy(state.szDevIDNO, idno, 31);
        COMMONDEV_UpdateVehiRunning(d, &state, 1);
        COMMONDEV_SetOnline(d, std::strcmp(idno, "A1") == 0 ? 1 : 0);
    }

    int total = -1, on = -1, lost = -1, disk = -1;
    COMMONMGRVEHI_GetStaticsInfo(total, on, lost, disk);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(lost, 1);
    for (FleetHandle v : vehicles) COMMONFACTORYVEHI_DeleteObject(v);
}

// The address service stand-in: keeps the last request to answer it later.
struct Pending {
    fleetbase::fleet::AddressParseCallback callback = nullptr;
    void* user = nullptr;
    int value = 0;
} g_pending;
int KeepRequest(fleetbase::fleet::AddressParseCallback cb, void* user, int value, int, int) {
    g_pending = {cb, user, value};
    return 1;
}
int Refuse(fleetbase::fleet::AddressParseCallback, void*, int, int, int) { return 0; }

TEST_F(FleetRules, AddressResultsReachLiveObjectsOnly) {
    fleetbase::fleet::SetAddressParseQueue(&KeepRequest);
    const FleetHandle v = NewVehicle(7, "V");
    COMMONVEHICLE_ParseCurGPS(v);
    g_pending.callback(1, L"Main Street", L"Town", g_pending.value, g_pending.user);
    EXPECT_EQ(fleetbase::fleet::Resolve<fleetbase::fleet::CVehicleBase>(v)->GetAddressText(), L"Main Street");
    // Three failures in a row clear the address; a success in between resets the count.
    for (int ok : {0, 1, 0, 0}) COMMONVEHICLE_SetParseAddressSuc(v, ok);
    EXPECT_EQ(fleetbase::fleet::Resolve<fleetbase::fleet::CVehicleBase>(v)->GetAddressText(), L"Main Street");
    COMMONVEHICLE_SetParseAddressSuc(v, 0);
    EXPECT_EQ(fleetbase::fleet::Resolve<fleetbase::fleet::CVehicleBase>(v)->GetAddressText(), L"");

    // A result for a deleted vehicle is dropped.
    COMMONVEHICLE_ParseCurGPS(v);
    COMMONFACTORYVEHI_DeleteObject(v);
    g_pending.callback(1, L"Late", L"", g_pending.value, g_pending.user);  // must not crash

    const FleetHandle d = NewDevice(3, "D");
    const _GPSVehicleState s = State("D", kNew, true);
    COMMONDEV_UpdateVehiRunning(d, &s, 1);
    COMMONDEV_SetParseAddressState(d, 1);
    fleetbase::fleet::SetAddressParseQueue(&Refuse);
    COMMONDEV_ParseCurGPS(d);
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 44), 0);  // a refused request resets the parse state
    fleetbase::fleet::SetAddressParseQueue(&KeepRequest);
    COMMONDEV_ParseCurGPS(d);
    g_pending.callback(1, L"Dock 4", L"", g_pending.value, g_pending.user);
    EXPECT_EQ(COMMONDEV_GetDevStr(d, 14), L"Dock 4");
    COMMONFACTORYDEV_DeleteObject(d);
}

TEST_F(FleetRules, DeviceAttributesFromTheRelation) {
    const FleetHandle d = NewDevice(1, "D", "V", 1, "");
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 2), 1);  // an empty list is the set {0}
    _tagGPSVehiDevRelation r = *COMMONDEV_GetDevRelationInfo(d);
    std::strcpy(r.szChnList, "1,2,");
    COMMONDEV_SetDevRelationInfo(d, &r);
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 2), 3);  // {0, 1, 2}
    EXPECT_EQ(COMMONDEV_GetRealChn(d, 2), 2);
    EXPECT_EQ(COMMONDEV_GetRealChn(d, 5), -1);
    COMMONDEV_SetFactoryType(d, 300);
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 10), 44);
    COMMONDEV_SetProtocol(d, 1);
    COMMONDEV_SetFactoryType(d, 24);
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 42), 1);
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 16), 0);
    EXPECT_EQ(COMMONDEV_GetDevStr(d, 16, 12), L"IO_ 13");
    COMMONDEV_SetIPPort(d, 0x0100007Fu, 6605);  // 127.0.0.1 in network order
    EXPECT_EQ(COMMONDEV_GetDevStr(d, 13), L"127.0.0.1");
    COMMONDEV_SetPTZStatus(d, 14, 33);  // channel bits taken modulo 32
    EXPECT_EQ(COMMONDEV_GetPTZStatus(d, 0, 1), 1);
    COMMONFACTORYDEV_DeleteObject(d);
}

// Values a device gets only now and then (network port, traffic state, PTZ masks,
// the position of the last address asked for) read 0 until set, also where a
// clear or a zero comes first, and then follow every change.
TEST_F(FleetRules, OccasionalDeviceValuesStartAtZeroAndFollowEachSet) {
    const FleetHandle d = NewDevice(1, "D", "V");
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 6), 0);   // port
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 66), 0);  // traffic state
    EXPECT_EQ(COMMONDEV_GetDevStr(d, 13), L"");
    COMMONDEV_SetPTZStatus(d, 15, 3);  // a clear before any set
    COMMONDEV_SetFlowStatus(d, 0);
    COMMONDEV_SetParseAddressGps(d, 0, 0);
    EXPECT_EQ(COMMONDEV_GetPTZStatus(d, 0, 3), 0);
    EXPECT_EQ(COMMONDEV_IsParseAddressGpsSame(d, 0, 0), 1);
    EXPECT_EQ(COMMONDEV_IsParseAddressGpsSame(d, 1, 0), 0);

    COMMONDEV_SetPTZStatus(d, 16, 3);
    EXPECT_EQ(COMMONDEV_GetPTZStatus(d, 1, 3), 1);
    EXPECT_EQ(COMMONDEV_GetPTZStatus(d, 0, 3), 0);  // the other mask
    COMMONDEV_SetPTZStatus(d, 17, 3);
    EXPECT_EQ(COMMONDEV_GetPTZStatus(d, 1, 3), 0);
    COMMONDEV_SetFlowStatus(d, 2);
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 66), 2);
    COMMONDEV_SetParseAddressGps(d, 113000000, 22000000);
    EXPECT_EQ(COMMONDEV_IsParseAddressGpsSame(d, 113000000, 22000000), 1);
    EXPECT_EQ(COMMONDEV_IsParseAddressGpsSame(d, 0, 0), 0);
    COMMONDEV_SetIPPort(d, 0x0100007Fu, 6605);
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 6), 6605);
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 66), 2);  // kept beside the texts
    COMMONDEV_SetFlowStatus(d, 0);
    EXPECT_EQ(COMMONDEV_GetDevInt(d, 66), 0);
    COMMONFACTORYDEV_DeleteObject(d);

    // The address lookup's state and failure count, on a device that has no other
    // occasional value yet: three failures in a row clear the address, a success in
    // between starts the count again.
    const FleetHandle e = NewDevice(2, "E", "V");
    const auto device = fleetbase::fleet::Resolve<fleetbase::fleet::CDevBase>(e);
    EXPECT_EQ(COMMONDEV_GetDevInt(e, 44), 0);
    EXPECT_EQ(device->NoParseFailure(), 1);
    COMMONDEV_SetParseAddressSuc(e, 1);
    EXPECT_EQ(device->NoParseFailure(), 1);
    COMMONDEV_SetParseAddressState(e, 1);
    EXPECT_EQ(COMMONDEV_GetDevInt(e, 44), 1);
    COMMONDEV_SetGPSAddress(e, L"Dock 4");
    for (int ok : {0, 1, 0, 0}) COMMONDEV_SetParseAddressSuc(e, ok);
    EXPECT_EQ(device->NoParseFailure(), 0);
    EXPECT_EQ(device->GetAddressText(), L"Dock 4");
    COMMONDEV_SetParseAddressSuc(e, 0);
    EXPECT_EQ(device->GetAddressText(), L"");
    COMMONDEV_SetParseAddressState(e, 0);
    EXPECT_EQ(COMMONDEV_GetDevInt(e, 44), 0);
    COMMONFACTORYDEV_DeleteObject(e);
}

}  // namespace
