#pragma once
// The numbered attribute switches of a vehicle: integer attributes, texts and the
// rules that pick one of its devices. The numbers are fixed interface constants
// that the client and the plug-ins pass as literals.
#include <string>

#include "fleetbase/fleet/vehicle.h"

namespace fleetbase::texts {

// Numbers whose meaning the client's own code must follow (some pieces of the
// client name them differently: these are the meanings of the switches).
namespace vehicle_attr {
// The byte at offset 105 of the vehicle record, returned as stored; the client's
// trees, lists and maps read it as the vehicle's icon type 1-10 (a value outside
// that range counts as 1).
inline constexpr int kIntIOInCount = 5;
inline constexpr int kIntIconState = 13;     // the icon state set by COMMONVEHICLE_SetVehiState, 2 at start
inline constexpr int kTextMainDevIDNO = 2;   // the main device's identity (not the vehicle identity)
inline constexpr int kTextCity = 12;         // city as shown
}  // namespace vehicle_attr

int VehicleGetDevInt(const fleet::CVehicleBase& vehicle, int n);
std::wstring VehicleGetDevStr(const fleet::CVehicleBase& vehicle, int n, int index);
fleet::DevicePtr VehicleGetDevInfo(const fleet::CVehicleBase& vehicle, int n, int arg);

}  // namespace fleetbase::texts
