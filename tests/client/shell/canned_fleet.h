#pragma once
// A fleet batch as newer servers send it (u32 group, vehicle and relation counts,
// then the records), made in memory: `vehicles` vehicles in `groups` groups, each
// with `devices` devices (the first its main device), channels, inputs and outputs
// listed, every seventh device of type 3, every other one online.
#include <cstdio>
#include <cstring>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"

namespace fdtest {

inline std::vector<uint8_t> CannedFleetBatch(int groups, int vehicles, int devices) {
    const size_t relations = size_t(vehicles) * size_t(devices);
    std::vector<uint8_t> body(12 + groups * sizeof(_tagGPSDEVGroup) + vehicles * sizeof(_tagGPSDevInfo) +
                              relations * sizeof(_tagGPSVehiDevRelation));
    const uint32_t counts[3] = {uint32_t(groups), uint32_t(vehicles), uint32_t(relations)};
    std::memcpy(body.data(), counts, sizeof counts);
    uint8_t* at = body.data() + 12;
    for (int g = 0; g < groups; ++g, at += sizeof(_tagGPSDEVGroup)) {
        _tagGPSDEVGroup rec;
        rec.nID = g + 1;
        std::snprintf(rec.szName, sizeof rec.szName, "group %d", g + 1);
        rec.nParentID = g == 0 ? 0 : 1;
        std::memcpy(at, &rec, sizeof rec);
    }
    for (int v = 0; v < vehicles; ++v, at += sizeof(_tagGPSDevInfo)) {
        _tagGPSDevInfo rec;
        rec.nID = v + 1;
        std::snprintf(rec.szIDNO, sizeof rec.szIDNO, "V%07d", v);
        std::snprintf(rec.szName, sizeof rec.szName, "bus %d", v);
        std::snprintf(rec.szSIM, sizeof rec.szSIM, "139%08d", v);
        rec.nDevType = 1;
        rec.nGroupID = groups ? 1 + v % groups : 0;
        rec.ucChnCount = 4;
        rec.ucIOInCount = 2;
        std::memcpy(at, &rec, sizeof rec);
    }
    for (size_t r = 0; r < relations; ++r, at += sizeof(_tagGPSVehiDevRelation)) {
        const int v = int(r / size_t(devices)), k = int(r % size_t(devices));
        _tagGPSVehiDevRelation rec;
        rec.nID = int32_t(r + 1);
        std::snprintf(rec.szVehiIDNO, sizeof rec.szVehiIDNO, "V%07d", v);
        std::snprintf(rec.szDevIDNO, sizeof rec.szDevIDNO, "D%07d-%d", v, k);
        std::snprintf(rec.szSIM, sizeof rec.szSIM, "138%08d", int(r));
        std::strcpy(rec.szChnList, k == 0 ? "1,2,3,4" : "1,2");
        std::strcpy(rec.szIOInList, "1,2");
        std::strcpy(rec.szIOOutList, k == 0 ? "1" : "");
        rec.uiAbility = 0x1FF;
        rec.nDevType = r % 7 == 3 ? 3 : 1;
        rec.ucMainDev = k == 0;
        rec.ucProtocol = 1;
        rec.ucFactoryType = uint8_t(1 + r % 5);
        rec.nOnline = int(r % 2);
        std::snprintf(reinterpret_cast<char*>(rec.PerDev), 16, "drv%d", int(r % 1000));
        std::memcpy(at, &rec, sizeof rec);
    }
    return body;
}

}  // namespace fdtest
