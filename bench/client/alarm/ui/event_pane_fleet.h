#pragma once
// The event pane benchmarks' fleet: kFleet vans, each with one device, all online
// (100,000; FD_BENCH_VEHICLES makes it smaller, the smoke run).
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_size.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/settings/records.h"

inline const int kFleet = fdbench::BenchSize(100000);

// Vehicle i (1-based) "V<i>" with device "D<i>" (id 10 * i), online with a valid fix.
inline void LoadFleet() {
    std::vector<FleetHandle> list;
    list.reserve(kFleet);
    for (int i = 1; i <= kFleet; ++i) {
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = i;
        std::snprintf(info.szIDNO, 32, "V%d", i);
        std::snprintf(info.szName, 32, "Van %d", i);
        info.nDevType = 1;
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, info.szIDNO);
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        r.nID = 10 * i;
        std::snprintf(r.szDevIDNO, 32, "D%d", i);
        std::snprintf(r.szVehiIDNO, 32, "V%d", i);
        std::strncpy(r.szChnList, "1,2,3,4", 39);
        r.nDevType = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONVEHICLE_AddDevice(v, d);
        COMMONFACTORYDEV_DeleteObject(d);
        list.push_back(v);
    }
    COMMONMGRVEHI_AdoptVehiInfo(list.data(), int(list.size()), nullptr, 0);
    for (int i = 1; i <= kFleet; ++i) {
        FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(i);
        _GPSVehicleState s;
        std::snprintf(s.szDevIDNO, 32, "D%d", i);
        s.Gps.Time = _tagGPSTime::Make(2026, 12, 14, 8, 0, 0);
        s.Gps.uiStatus1 = 1;
        s.Gps.nLongitude = 113000000 + i;
        s.Gps.nLatitude = 22000000;
        COMMONVEHICLE_UpdateVehiRunning(v, &s, 1);
    }
}
