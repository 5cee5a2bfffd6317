#pragma once
// The small fleet of the live video tests (vehicle i "V<i>" with device "D<99 + i>"
// of four channels, online) in the common library, with its channel count set as the
// platform's vehicle records carry it.
#include <cstring>
#include <string>
#include <vector>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"

namespace fdtest {

inline void LoadVideoFleet(int vehicles, bool online = true) {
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
        info.ucChnCount = 4;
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
        r.nOnline = online ? 1 : 0;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONVEHICLE_AddDevice(v, d);
        COMMONFACTORYDEV_DeleteObject(d);
        list.push_back(v);
    }
    COMMONMGRVEHI_AdoptVehiInfo(list.data(), int(list.size()), nullptr, 0);
}

}  // namespace fdtest
