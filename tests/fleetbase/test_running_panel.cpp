// The running-state panel of a track point: the point's own record, whatever the live
// records of its vehicle's devices say, for a vehicle of one and of two devices.
#include <cstring>
#include <string>

#include "fleet_fixture.h"
#include "texts_fixture.h"

namespace fdtest {
namespace {

class HistoryPanelTest : public TextsTest {
protected:
    void TearDown() override {
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
        TextsTest::TearDown();
    }
};

size_t Count(const std::wstring& text, const std::wstring& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(HistoryPanelTest, ATrackPointShowsItsOwnRecordNotTheLiveOnes) {
    // live: ACC on and an alarm bit on every device; the point: ACC off, another alarm
    _GPSVehicleState live = State("", _tagGPSTime::Make(2024, 5, 2, 9, 0, 0), true);
    live.Gps.uiStatus1 |= 1u << 1;
    live.Gps.uiStatus2 = 1u << 2;
    const _tagGPSVehicleGps point = ValidGps();
    std::wstring oneDevice[2];
    for (const int devices : {1, 2}) {
        SCOPED_TRACE(devices);
        const FleetHandle vehicle = NewVehicle(7, "V7", "Van");
        const FleetHandle first = NewDevice(71, "D71", "V7");
        COMMONVEHICLE_AddDevice(vehicle, first);
        const FleetHandle second = devices == 2 ? NewDevice(72, "D72", "V7") : FleetHandle{};
        if (second) COMMONVEHICLE_AddDevice(vehicle, second);
        COMMONMGRVEHI_UpdateVehiInfo(&vehicle, 1, nullptr, 0);
        for (const char* idno : {"D71", "D72"}) {
            const FleetHandle d = COMMONVEHICLE_GetDevice(COMMONMGRVEHI_FindVehicleFromDev("D71"), idno);
            if (!d) continue;
            _GPSVehicleState state = live;
            std::strncpy(state.szDevIDNO, idno, 31);
            COMMONDEV_UpdateVehiRunning(d, &state, 1);
            COMMONDEV_SetOnline(d, 1);
        }
        const FleetHandle device = COMMONVEHICLE_GetDevice(COMMONMGRVEHI_FindVehicleFromDev("D71"), "D71");
        ASSERT_NE(device, FleetHandle{});
        // the map's marker (with the online state) and the replay popup (without)
        for (const bool withState : {true, false}) {
            SCOPED_TRACE(withState);
            const std::wstring panel = withState ? COMMON_GetVehicleRunningStaus(point, device, 1, 0, 0)
                                                 : COMMON_GetVehicleRunningStausEx(point, device, 1, 0, 0);
            EXPECT_EQ(Count(panel, L"t27035:"), 1u) << "one status row, the point's";
            EXPECT_NE(panel.find(L"t62007"), std::wstring::npos) << "the point's ACC off";
            EXPECT_EQ(panel.find(L"t62006"), std::wstring::npos) << "a live ACC on";
            // the same panel whether the vehicle has one device or two
            std::wstring& same = withState ? oneDevice[0] : oneDevice[1];
            if (devices == 1) same = panel;
            else EXPECT_EQ(panel, same);
            // the live panel of the same device still shows the live records
            const std::wstring now = COMMON_GetVehicleRunningStaus(live.Gps, device, 0, 0, 0);
            EXPECT_NE(now.find(L"t62006"), std::wstring::npos);
        }
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
        COMMONFACTORYVEHI_DeleteObject(vehicle);
        COMMONFACTORYDEV_DeleteObject(first);
        if (second) COMMONFACTORYDEV_DeleteObject(second);
    }
}

}  // namespace
}  // namespace fdtest
