#pragma once
// The same small fleet on the simulated platform and in the common library: vehicle
// i (1-based) "V<i>" named "Van <i>" with one device "D<99 + i>" of four channels.
#include <cstring>
#include <string>
#include <vector>

#include "fleet.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"

namespace fdtest {

inline fleetsim::Fleet SimFleet(int vehicles = 1) {
    fleetsim::Fleet f;
    for (int i = 1; i <= vehicles; ++i) {
        fleetsim::Vehicle v;
        v.id = i;
        v.idno = "V" + std::to_string(i);
        v.name = "Van " + std::to_string(i);
        fleetsim::Device d;
        d.idno = "D" + std::to_string(99 + i);
        d.channels.resize(4);
        d.online = true;
        v.devices.push_back(d);
        f.vehicles.push_back(v);
    }
    return f;
}

// The same vehicles in the common library's fleet model.
inline void LoadClientFleet(int vehicles = 1) {
    std::vector<FleetHandle> list;
    for (int i = 1; i <= vehicles; ++i) {
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = i;
        const std::string idno = "V" + std::to_string(i);
        const std::string name = "Van " + std::to_string(i);
        std::strncpy(info.szIDNO, idno.c_str(), 31);
        std::strncpy(info.szName, name.c_str(), 31);
        info.nDevType = 1;
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, idno.c_str());
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        r.nID = 10 * i;
        const std::string dev = "D" + std::to_string(99 + i);
        std::strncpy(r.szDevIDNO, dev.c_str(), 31);
        std::strncpy(r.szVehiIDNO, idno.c_str(), 31);
        std::strncpy(r.szChnList, "1,2,3,4", 39);
        r.nDevType = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONVEHICLE_AddDevice(v, d);
        COMMONFACTORYDEV_DeleteObject(d);
        list.push_back(v);
    }
    COMMONMGRVEHI_AdoptVehiInfo(list.data(), int(list.size()), nullptr, 0);
}

}  // namespace fdtest
