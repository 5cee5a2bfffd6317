// The running-state channel's receiving side: a pushed state lands on the device and
// the vehicle the fleet names for its identity now, whatever the fleet named before.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/shell/vehicle_running.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet_fixture.h"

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
        if (after != before) EXPECT_NE(TimeOn(before), second) << "the state went to the vehicle named before";
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }
}

}  // namespace
