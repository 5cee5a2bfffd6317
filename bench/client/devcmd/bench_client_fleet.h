#pragma once
// What the device command benchmarks share: the client's own fleet model filled
// directly (no download), and the event loop run for a while.
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/vehicle_mgr.h"

namespace devcmdbench {

// `n` vehicles (vehicle i: id i, identity V<i>, name "bus i"), each with one main
// device (id 10 i, identity `deviceIdno(i)`), online when `online`; `shape` sets the
// device's further fields (abilities, protocol).
inline void LoadClientFleet(int n, const std::function<std::string(int)>& deviceIdno, bool online,
                            const std::function<void(_tagGPSVehiDevRelation&)>& shape = {}) {
    fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
    COMMONMGRDEV_FreeDevInfo();
    std::vector<FleetHandle> vehicles, devices;
    vehicles.reserve(size_t(n));
    devices.reserve(size_t(n));
    for (int i = 1; i <= n; ++i) {
        const std::string idno = "V" + std::to_string(i), dev = deviceIdno(i);
        _tagGPSDevInfo info;
        info.nID = i;
        std::strncpy(info.szIDNO, idno.c_str(), 31);
        std::snprintf(info.szName, sizeof info.szName, "bus %d", i);
        info.nDevType = 1;
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, idno.c_str());
        _tagGPSVehiDevRelation r;
        r.nID = 10 * i;
        std::strncpy(r.szDevIDNO, dev.c_str(), 31);
        std::strncpy(r.szVehiIDNO, idno.c_str(), 31);
        r.nDevType = 1;
        r.ucMainDev = 1;
        if (shape) shape(r);
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        COMMONDEV_SetDevRelationInfo(d, &r);
        if (online) COMMONDEV_SetOnline(d, 1);
        COMMONVEHICLE_AddDevice(v, d);
        vehicles.push_back(v);
        devices.push_back(d);
    }
    COMMONMGRVEHI_AdoptVehiInfo(vehicles.data(), int(vehicles.size()), nullptr, 0);
    COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
}

// Runs the event loop for about `ms` milliseconds.
inline void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace devcmdbench
