#include "vehicle_ids.h"

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fdvideo {

namespace {

fleetbase::DeviceId DeviceIdOf(FleetHandle device) {
    return device ? fleetbase::DeviceId(COMMONDEV_GetDevInt(device, 1)) : fleetbase::DeviceId();
}

}  // namespace

fleetbase::DeviceId CallDeviceIdOf(fleetbase::VehicleId vehicleId) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (!vehicle) return {};
    if (const fleetbase::DeviceId video = DeviceIdOf(COMMONVEHICLE_GetDevInfo(vehicle, 9)); video.value > 0) return video;
    const fleetbase::DeviceId main = DeviceIdOf(COMMONVEHICLE_GetDevInfo(vehicle, 1));
    return main.value > 0 ? main : fleetbase::DeviceId();
}

fleetbase::VehicleId VehicleIdOfDevice(fleetbase::DeviceId deviceId) {
    const FleetHandle vehicle = fleetbase::VehicleOfDevice(deviceId);
    const int id = vehicle ? COMMONVEHICLE_GetDevInt(vehicle, 1) : 0;
    return id > 0 ? fleetbase::VehicleId(id) : fleetbase::VehicleId();
}

}  // namespace fdvideo
