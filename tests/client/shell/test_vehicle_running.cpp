// The running-state channel's receiving side: a pushed state lands on the device and
// the vehicle the fleet names for its identity now, whatever the fleet named before.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "client/shell/vehicle_running.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet_fixture.h"
#include "shell_fixture.h"

namespace {

using namespace fdtest;

class StateOwners : public FleetTest {
protected:
    // Vehicle `vehicleIdno` (id `vehicleId`) holding device "D1" (id 1), filed in both managers.
    static FleetHandle FileFleet(int vehicleId, const char* vehicleIdno) {
        FleetHandle device = NewDevice(1, "D1", vehicleIdno);
        FleetHandle vehicle = NewVehicle(vehicleId, vehicleIdno, vehicleIdno);
        COMMONVEHICLE_AddDevice(vehicle, device);
        COMMONMGRDEV_UpdateDevInfo(&device, 1);
        COMMONMGRVEHI_UpdateVehiInfo(&vehicle, 1, nullptr, 0);
        COMMONFACTORYVEHI_DeleteObject(vehicle);
        COMMONFACTORYDEV_DeleteObject(device);
        return COMMONMGRVEHI_FindDvsDeviceByIDNO(vehicleIdno);
    }
    static uint32_t TimeOn(FleetHandle vehicle) {
        const _GPSVehicleState* s = vehicle ? COMMONVEHICLE_GetVehiRunning(vehicle) : nullptr;
        return s ? s->Gps.Time.uiTime : 0;
    }
    static void Push(CVehicleRunning& running, int minute) {
        const _GPSVehicleState s = State("D1", _tagGPSTime::Make(2026, 12, 17, 10, minute, 0), true);
        running.OnRunning(&s);
    }
};

TEST_F(StateOwners, AStateLandsOnTheOwnerTheFleetNamesNow) {
    struct Case {
        const char* what;
        std::function<FleetHandle()> change;  // the fleet after the change: the vehicle that should take D1's state
    };
    const Case cases[] = {
        {"the device moves to another vehicle", [] { return FileFleet(20, "V2"); }},
        {"the fleet is loaded again with new objects",
         [] {
             fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
             COMMONMGRDEV_FreeDevInfo();
             return FileFleet(10, "V1");
         }},
        {"the device leaves the fleet",
         [] {
             fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
             COMMONMGRDEV_FreeDevInfo();
             return FleetHandle{};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVehicleRunning running;
        const FleetHandle before = FileFleet(10, "V1");
        ASSERT_NE(before, 0u);
        Push(running, 1);  // the identity's owners are found and kept
        EXPECT_EQ(TimeOn(before), _tagGPSTime::Make(2026, 12, 17, 10, 1, 0).uiTime);

        const FleetHandle after = c.change();
        Push(running, 2);
        const uint32_t second = _tagGPSTime::Make(2026, 12, 17, 10, 2, 0).uiTime;
        if (after) {
            EXPECT_EQ(TimeOn(after), second) << "the state did not reach the vehicle the fleet names now";
            EXPECT_EQ(COMMONDEV_GetVehiRunning(COMMONMGRDEV_FindDvsDeviceByIDNO("D1"))->Gps.Time.uiTime, second);
        }
        if (after != before) {
            EXPECT_NE(TimeOn(before), second) << "the state went to the vehicle named before";
        }
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }
}

// A fleet reloaded over and over while another thread pushes states: once the last
// fleet is in, a state from either thread lands on the vehicle it names, whatever
// each thread kept from the fleets before.
TEST_F(StateOwners, AfterReloadsOnAnotherThreadEveryThreadFollowsTheLastFleet) {
    // V1 (id 10) and V2 (id 20), D1 on the one named
    const auto fileBoth = [](const char* holder) {
        FleetHandle device = NewDevice(1, "D1", holder);
        FleetHandle vehicles[] = {NewVehicle(10, "V1", "V1"), NewVehicle(20, "V2", "V2")};
        COMMONVEHICLE_AddDevice(vehicles[std::strcmp(holder, "V1") == 0 ? 0 : 1], device);
        COMMONMGRDEV_UpdateDevInfo(&device, 1);
        COMMONMGRVEHI_UpdateVehiInfo(vehicles, 2, nullptr, 0);
        for (FleetHandle v : vehicles) COMMONFACTORYVEHI_DeleteObject(v);
        COMMONFACTORYDEV_DeleteObject(device);
    };
    CVehicleRunning running;
    fileBoth("V1");
    std::atomic<int> phase{0};  // 0 pushing, 1 reloads done, 2 last state pushed
    std::thread pusher([&] {
        for (int i = 0; phase.load() == 0; ++i) Push(running, i % 50);
        Push(running, 55);
        phase.store(2);
    });
    for (int i = 0; i < 200; ++i) fileBoth(i % 2 ? "V1" : "V2");
    fileBoth("V2");
    const FleetHandle last = COMMONMGRVEHI_FindDvsDeviceByIDNO("V2");
    const FleetHandle other = COMMONMGRVEHI_FindDvsDeviceByIDNO("V1");
    ASSERT_NE(other, 0u);
    phase.store(1);
    pusher.join();
    ASSERT_EQ(phase.load(), 2);
    const uint32_t pushed = _tagGPSTime::Make(2026, 12, 17, 10, 55, 0).uiTime;
    EXPECT_EQ(TimeOn(last), pushed) << "the pushing thread's state missed the vehicle of the last fleet";
    EXPECT_NE(TimeOn(other), pushed) << "the pushing thread's state went to the vehicle of a fleet before";
    Push(running, 56);
    EXPECT_EQ(TimeOn(last), _tagGPSTime::Make(2026, 12, 17, 10, 56, 0).uiTime);
}

// A peer's identity is the record's 32 bytes up to the first zero byte: it names a
// device of the fleet only when that text is the device's whole identity.
TEST_F(StateOwners, APeersIdentityNamesOnlyTheDeviceOfThatExactText) {
    const std::string full(32, 'A');  // an identity filling the record's field
    std::string near = full;
    near[31] = 'B';  // differs in its last byte only
    FleetHandle device = COMMONFACTORYDEV_CreateObject(1);
    _tagGPSVehiDevRelation r = fdtest::Relation(1, "", "V1");
    std::memcpy(r.szDevIDNO, full.data(), 32);
    COMMONDEV_SetDevRelationInfo(device, &r);
    FleetHandle vehicle = NewVehicle(10, "V1", "V1");
    COMMONVEHICLE_AddDevice(vehicle, device);
    COMMONMGRDEV_UpdateDevInfo(&device, 1);
    COMMONMGRVEHI_UpdateVehiInfo(&vehicle, 1, nullptr, 0);
    COMMONFACTORYVEHI_DeleteObject(vehicle);
    COMMONFACTORYDEV_DeleteObject(device);
    const FleetHandle filed = COMMONMGRVEHI_FindDvsDeviceByIDNO("V1");
    ASSERT_NE(filed, 0u);

    struct Case {
        const char* what;
        std::string bytes;  // the record's field (at most 32 bytes, zero-filled)
        bool lands;
    };
    const Case cases[] = {
        {"the whole 32 bytes", full, true},
        {"the last byte differs", near, false},
        {"one byte short", full.substr(0, 31), false},
        {"a zero byte, then the identity", std::string(1, '\0') + full.substr(0, 31), false},
        {"empty", "", false},
    };
    int minute = 0;
    CVehicleRunning running;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++minute;
        _GPSVehicleState s = State("", _tagGPSTime::Make(2026, 12, 17, 11, minute, 0), true);
        std::memcpy(s.szDevIDNO, c.bytes.data(), c.bytes.size());
        running.OnRunning(&s);
        const uint32_t time = _tagGPSTime::Make(2026, 12, 17, 11, minute, 0).uiTime;
        EXPECT_EQ(TimeOn(filed) == time, c.lands);
    }
}

// A peer that sends identities the fleet does not hold leaves nothing behind: the
// identities kept stay those of the fleet's devices.
TEST_F(StateOwners, UnknownIdentitiesAreNotKept) {
    CVehicleRunning running;
    const FleetHandle vehicle = FileFleet(10, "V1");
    Push(running, 1);
    for (int i = 0; i < 5000; ++i) {
        const std::string idno = "X" + std::to_string(i);
        const _GPSVehicleState s = State(idno.c_str(), _tagGPSTime::Make(2026, 12, 17, 12, 0, 0), true);
        running.OnRunning(&s);
    }
    EXPECT_EQ(CVehicleRunning::OwnersKeptOnThisThread(), 1u);
    Push(running, 2);
    EXPECT_EQ(TimeOn(vehicle), _tagGPSTime::Make(2026, 12, 17, 10, 2, 0).uiTime);
}

// The window told of changed vehicles takes each with its number, found once with the
// state's owners, so it need not search the fleet for it, and with the fleet's
// generation it was found under: after the fleet is loaded again it no longer stands.
TEST_F(StateOwners, AChangedVehicleComesWithItsNumberOnlyForTheFleetItWasFoundIn) {
    constexpr port::HWND kWindow = 0x7301;
    constexpr port::UINT kMsg = 0x8123;
    Receiver::Instance().Install();
    Receiver::Instance().Open(kWindow);
    CVehicleRunning running;
    running.SetNotify(kWindow, kMsg);
    struct Step {
        const char* what;
        std::function<FleetHandle()> before;  // the fleet change before D1's state; the vehicle it names
        bool reloadAfter;                     // the fleet loaded again before the take
        int number;                           // the number handed with the vehicle (0: none)
    } steps[] = {
        {"the fleet as it is", [] { return FileFleet(10, "V1"); }, false, 10},
        {"the device moved to another vehicle", [] { return FileFleet(20, "V2"); }, false, 20},
        {"the fleet loaded again after the state",
         [] { return COMMONMGRVEHI_FindDvsDeviceByIDNO("V2"); }, true, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Receiver::Instance().Clear();
        const FleetHandle vehicle = step.before();
        ASSERT_NE(vehicle, FleetHandle{});
        Push(running, 1);
        if (step.reloadAfter) {
            fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
            COMMONMGRDEV_FreeDevInfo();
            FileFleet(20, "V2");
        }
        ASSERT_TRUE(Receiver::Instance().Next(1000)) << "the window was told";
        const std::vector<fleetbase::NamedVehicle> changed = running.TakeChanged();
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].handle, vehicle);
        const bool standing = changed[0].fleet == COMMONMGRVEHI_GetFleetGeneration();
        EXPECT_EQ(changed[0].id.IsValid() && standing ? changed[0].id.value : 0, step.number);
    }
    running.SetNotify(0, 0);
    Receiver::Instance().Close(kWindow);
    fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
    COMMONMGRDEV_FreeDevInfo();
}

}  // namespace
