/*
 * Keeps the map's vehicles in step with their running state. Tick collects a round of vehicles and
 * works through it in slices, calling Refresh for each; Refresh adds a vehicle to the map pane
 * once, remembers its entry by device number and afterwards only updates that entry.
 */
#include "client/mapui/pending_monitor_list.h"

#include <set>

#include "client/mapui/dlg_pane_map.h"
#include "client/shell/vehicle_running.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"

CMapVehicleMirror::~CMapVehicleMirror() = default;

bool CMapVehicleMirror::Refresh(FleetHandle vehicle) {
    const _GPSVehicleState* run = COMMONVEHICLE_GetVehiRunning(vehicle);
    if (!run || (!IsValidGPS(run->Gps) && !IsValidLastGPS(run->Gps))) return false;
    const int id = COMMONVEHICLE_GetDevInt(vehicle, 1);
    auto it = entries_.find(id);
    if (it == entries_.end()) {
        uint32_t entry = 0;
        pane_.AddVehicle(&entry, vehicle, 0);
        // Nothing is stored for a zero entry, so a later call tries the add again.
        if (!entry) return false;
        it = entries_.emplace(id, entry).first;
    }
    const _tagGPSVehicleGps gps = run->Gps;
    const FleetHandle device = COMMONVEHICLE_GetDevInfo(vehicle, 6);
    std::wstring state, time, speed;
    // Without device info the three texts stay empty, but the position is still updated.
    if (device) {
        state = COMMON_GetVehicleRunningStaus(gps, device, 0, 0.0, 0);
        time = FormatGpsTimeEx(Vonvert2SystemTime(gps.Time));
        speed = FormatGpsSpeedAndDirection(gps);
    }
    pane_.UpdateVehicle(it->second, COMMONVEHICLE_GetDevStr(vehicle, 1), GetLang(gps), GetLat(gps), speed, time,
                        int(gps.Heading()), state, COMMONDEVIMG_GetDevMapImg(vehicle));
    return true;
}

void CMapVehicleMirror::Tick() {
    if (!pane_.IsMapLoaded()) return;
    // A new round starts only when the last is used up, so a changed subscription waits until
    // then: 10000 vehicles take ticks of 4000, 4000 and 2000.
    if (next_ >= round_.size()) {
        round_.clear();
        next_ = 0;
        std::set<int> devices;
        CVehicleRunning::Instance().ForSubscribed([&](const std::set<int>& ids, int) { devices = ids; });
        if (!devices.empty()) {
            // Several devices may lead to one vehicle; it joins the round once.
            std::set<FleetHandle> seen;
            for (int d : devices)
                if (FleetHandle v = COMMONMGRVEHI_FindVechicleFromDevID(d); v && seen.insert(v).second)
                    round_.push_back(v);
        } else {
            FleetHandle* all = nullptr;
            int count = 0;
            COMMONMGRVEHI_GetAllDevMap(&all, count, 0x11, 0x1111, 0xFFFF);
            if (all) {
                round_.assign(all, all + count);
                LIBCOMMON_Release(all);
            }
        }
    }
    const size_t end = std::min(round_.size(), next_ + kSlice);
    for (; next_ < end; ++next_) Refresh(round_[next_]);
}
