#pragma once
// Vehicle ids and device ids are different numbers: the panes, the video windows and
// live channels go by vehicle id, calls and device commands by device id. These are
// the one place where one becomes the other.
namespace fdvideo {

// The id of a vehicle's main device; 0 for an unknown vehicle or one without devices.
int MainDeviceIdOf(int vehicleId);
// The device a call with a vehicle (talkback, monitoring) goes to: the device with
// video, else the main one; 0 when there is none.
int CallDeviceIdOf(int vehicleId);
// The vehicle that lists a device; 0 when none does.
int VehicleIdOfDevice(int deviceId);

}  // namespace fdvideo
