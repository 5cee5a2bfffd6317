#pragma once
// The id of a vehicle handle of the fleet, as the map area keeps it.
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fdmap {

// None for 0 or a handle the fleet no longer knows.
inline fleetbase::VehicleId VehicleIdOf(FleetHandle vehicle) {
    const int id = vehicle ? COMMONVEHICLE_GetDevInt(vehicle, 1) : 0;
    return id > 0 ? fleetbase::VehicleId(id) : fleetbase::VehicleId();
}

}  // namespace fdmap
