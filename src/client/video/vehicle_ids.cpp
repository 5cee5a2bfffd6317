/*
 * Translates between vehicle ids and device ids for calls and live windows.
 */
#include "vehicle_ids.h"

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fdvideo {

fleetbase::DeviceId CallDeviceIdOf(fleetbase::VehicleId vehicleId) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (!vehicle) return {};
    // Device 9 is taken when its id is above zero, otherwise device 1; if neither has one, the
    // caller gets a default id.
    if (const fleetbase::DeviceId video = fleetbase::DeviceIdOf(COMMONVEHICLE_GetDevInfo(vehicle, 9)); video.value > 0) return video;
    const fleetbase::DeviceId main = fleetbase::DeviceIdOf(COMMONVEHICLE_GetDevInfo(vehicle, 1));
    return main.value > 0 ? main : fleetbase::DeviceId();
}

fleetbase::VehicleId VehicleIdOfDevice(fleetbase::DeviceId deviceId) {
    return fleetbase::VehicleIdOf(fleetbase::VehicleOfDevice(deviceId));
}

}  // namespace fdvideo
