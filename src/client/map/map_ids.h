#pragma once
// The id of a vehicle handle of the fleet, as the map area keeps it.
#include "fleetbase/fleet/fleet_ids.h"

namespace fdmap {

using fleetbase::VehicleIdOf;

}  // namespace fdmap
