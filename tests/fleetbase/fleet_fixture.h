/*
 * Fills relation, vehicle and position records with test values and turns the first two kinds into
 * live objects through the fleet calls. NewDevice builds its record with Relation, and both New
 * functions return a handle that the caller must delete or hand to a manager. The fixture puts
 * shared settings, hooks and managers back to one known state, so that one test's changes do not
 * reach the next.
 */
#pragma once
// Small builders of fleet records and objects for the fleet model tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/device_mgr.h"
#include "fleetbase/fleet/fleet_services.h"
#include "fleetbase/fleet/vehicle_mgr.h"

namespace fdtest {

inline void SetUtf8(bool on) {
    _tagGPSAppInfo info;
    info.cUtf8 = on ? 1 : 0;
    COMMONAPP_SetAppInfo(info);
}

inline _tagGPSVehiDevRelation Relation(int id, const char* devIdno, const char* vehiIdno, int type = 1,
                                       const char* channels = "1,2,3,4") {
    _tagGPSVehiDevRelation r;
    r.nID = id;
    // At most 31 characters are copied, and strncpy adds no terminator to a text that long, so
    // keep identities shorter.
    std::strncpy(r.szDevIDNO, devIdno, 31);
    std::strncpy(r.szVehiIDNO, vehiIdno, 31);
    std::strncpy(r.szChnList, channels, 39);
    r.nDevType = type;
    return r;
}

inline FleetHandle NewDevice(int id, const char* devIdno, const char* vehiIdno = "", int type = 1,
                             const char* channels = "1,2,3,4") {
    // The same type goes to the factory and into the record, so the two agree.
    const FleetHandle h = COMMONFACTORYDEV_CreateObject(type);
    const _tagGPSVehiDevRelation r = Relation(id, devIdno, vehiIdno, type, channels);
    COMMONDEV_SetDevRelationInfo(h, &r);
    return h;
}

inline FleetHandle NewVehicle(int id, const char* idno, const char* name = "") {
    const FleetHandle h = COMMONFACTORYVEHI_CreateObject(0);
    _tagGPSDevInfo info;
    info.nID = id;
    std::snprintf(info.szIDNO, 32, "%s", idno);
    std::snprintf(info.szName, 32, "%s", name);
    info.nDevType = 1;
    COMMONVEHICLE_SetDevInfo(h, &info);
    // The identity goes in twice, inside the record and on the vehicle itself; keep both equal.
    COMMONVEHICLE_SetVehiIDNO(h, idno);
    return h;
}

inline _GPSVehicleState State(const char* devIdno, _tagGPSTime time, bool valid, int lng = 113000000,
                              int lat = 22000000) {
    _GPSVehicleState s;
    std::strncpy(s.szDevIDNO, devIdno, 31);
    s.Gps.Time = time;
    s.Gps.uiStatus1 = valid ? 1u : 0u;
    s.Gps.nLongitude = lng;
    s.Gps.nLatitude = lat;
    return s;
}

// Resets both managers and the test hooks around each test.
class FleetTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetUtf8(false);
        COMMONSVRVER_SetSvrVer(1);
        fleetbase::fleet::SetClock(nullptr, nullptr);
        fleetbase::fleet::SetAddressParseQueue(nullptr);
    }
    // Runs also after a failed ASSERT in the test body, so a test that stops early still leaves
    // the shared state reset.
    void TearDown() override {
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
        fleetbase::fleet::SetClock(nullptr, nullptr);
        fleetbase::fleet::SetAddressParseQueue(nullptr);
        SetUtf8(false);
        COMMONSVRVER_SetSvrVer(1);
    }
};

}  // namespace fdtest
