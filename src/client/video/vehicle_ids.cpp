#include "vehicle_ids.h"

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fdvideo {

namespace {

int DeviceId(FleetHandle device) { return device ? COMMONDEV_GetDevInt(device, 1) : 0; }

}  // namespace

int MainDeviceIdOf(int vehicleId) {
    const FleetHandle vehicle = vehicleId > 0 ? COMMONMGRVEHI_FindDvsDeviceByID(vehicleId) : FleetHandle{};
    return vehicle ? DeviceId(COMMONVEHICLE_GetDevInfo(vehicle, 1)) : 0;
}

int CallDeviceIdOf(int vehicleId) {
    const FleetHandle vehicle = vehicleId > 0 ? COMMONMGRVEHI_FindDvsDeviceByID(vehicleId) : FleetHandle{};
    if (!vehicle) return 0;
    if (const int video = DeviceId(COMMONVEHICLE_GetDevInfo(vehicle, 9))) return video;
    return DeviceId(COMMONVEHICLE_GetDevInfo(vehicle, 1));
}

int VehicleIdOfDevice(int deviceId) {
    const FleetHandle vehicle = deviceId > 0 ? COMMONMGRVEHI_FindVechicleFromDevID(deviceId) : FleetHandle{};
    return vehicle ? COMMONVEHICLE_GetDevInt(vehicle, 1) : 0;
}

}  // namespace fdvideo
