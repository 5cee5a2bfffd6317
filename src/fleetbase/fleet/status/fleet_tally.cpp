/*
 * Counts the vehicle list in one pass and keeps the moment a server loss began. A vehicle that is
 * not online can only add to the lost count; both alarm counts are tested for online vehicles
 * alone. The board holds its change counter and loss time as atomics, so they can be polled
 * without a lock.
 */
#include "fleet_tally.h"

#include <string>

#include "fleetbase/fleet/status/status_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"

namespace fleetbase::status {

FleetTally TallyFleet() {
    FleetTally t;
    for (const auto& v : fleetbase::fleet::CVehicleBaseMgr::Instance().GetAll()) {
        if (!v) continue;
        ++t.total;
        if (v->IsOnline() == 0) {
            if (v->IsLost() != 0) ++t.lost;
            continue;
        }
        ++t.online;
        const _GPSVehicleState* running = v->GetVehiRunning();
        // Without a running state an all-zero record is tested instead.
        const _tagGPSVehicleGps gps = running ? running->Gps : _tagGPSVehicleGps{};
        const auto main = v->GetMainDevice();
        // The vehicle is passed along, which saves IsAlarmStatus a search by device ID.
        if ((main && IsAlarmStatus(gps, *main, v) != 0) || v->GetIOStatusAlarm() != 0 || v->GetSideAlarm() != 0)
            ++t.alarm;
        std::wstring text;
        // The text is tested too, because a shielded disk alarm raises the flag but writes no
        // text.
        if (VehicleIsDiskAlarm(*v, text) != 0 && !text.empty()) ++t.diskAlarm;
    }
    return t;
}

CFleetCountBoard& CFleetCountBoard::Instance() {
    static CFleetCountBoard board;
    return board;
}

void CFleetCountBoard::SetServerLost(bool lost, std::time_t since) {
    if (lost) {
        // the first moment counts: a repeated report of the same loss keeps it
        std::time_t none = 0;
        // The exchange succeeds only while the stored value is 0. A `since` of 0 is replaced by
        // the present time, as 0 would mean the session is here.
        lostSince_.compare_exchange_strong(none, since ? since : std::time(nullptr));
    } else {
        lostSince_ = 0;
    }
    MarkChanged();
}

}  // namespace fleetbase::status
