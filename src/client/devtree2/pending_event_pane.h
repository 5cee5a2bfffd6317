#pragma once
// Seam for the event pane's address resolution of a vehicle's current position (the
// event pane is built by the alarms subsystem). The status pane calls it before it
// shows a position; the program plugs the event pane's operation in. Empty by
// default: positions are then shown as coordinates.
#include <functional>

#include "fleetbase/fleet/common_fleet.h"

namespace devtree2 {

using ResolveAddressHook = std::function<void(FleetHandle vehicle)>;
void SetResolveAddressHook(ResolveAddressHook hook);
void ResolveVehicleAddress(FleetHandle vehicle);

}  // namespace devtree2
