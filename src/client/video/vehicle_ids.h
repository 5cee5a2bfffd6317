#pragma once
// Vehicle ids and device ids are different numbers: the panes, the video windows and
// live channels go by vehicle id, calls and device commands by device id. These turn
// one into the other for the video area, through the vehicle manager's lookups of
// fleet_ids.h.
#include "fleetbase/fleet/fleet_ids.h"

namespace fdvideo {

// The device a call with a vehicle (talkback, monitoring) goes to: the device with
// video, else the main one; none when the vehicle is unknown or has no device.
fleetbase::DeviceId CallDeviceIdOf(fleetbase::VehicleId vehicleId);
// The vehicle that lists a device; none when no vehicle does.
fleetbase::VehicleId VehicleIdOfDevice(fleetbase::DeviceId deviceId);

}  // namespace fdvideo
