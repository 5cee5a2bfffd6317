#pragma once
// Vehicle and device identities as distinct types. A vehicle id (number) and a
// device id are different numbers, and so are a vehicle's IDNO text and a device's;
// an interface says which it takes by its parameter's type, and one is never passed
// where the other is expected. Converting between them (a vehicle's main device, the
// vehicle a device is mounted in) goes through the helpers at the end of this file,
// which ask the vehicle manager.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fleetbase {

namespace ids_detail {
// A number identity: -1 (or any negative) is "none".
template <class Tag>
struct NumberId {
    int32_t value = -1;
    constexpr NumberId() = default;
    constexpr explicit NumberId(int32_t v) : value(v) {}
    constexpr bool IsValid() const { return value >= 0; }
    constexpr explicit operator bool() const { return IsValid(); }
    friend constexpr auto operator<=>(const NumberId&, const NumberId&) = default;
};

// A text identity (the narrow IDNO the platform uses as its key).
template <class Tag>
struct TextId {
    std::string text;
    TextId() = default;
    explicit TextId(std::string t) : text(std::move(t)) {}
    explicit TextId(std::string_view t) : text(t) {}
    explicit TextId(const char* t) : text(t ? t : "") {}
    bool IsEmpty() const { return text.empty(); }
    const char* c_str() const { return text.c_str(); }
    std::string_view view() const { return text; }
    friend auto operator<=>(const TextId&, const TextId&) = default;
    friend bool operator==(const TextId&, const TextId&) = default;
};
}  // namespace ids_detail

struct VehicleIdTag {};
struct DeviceIdTag {};

using VehicleId = ids_detail::NumberId<VehicleIdTag>;      // the vehicle record's number
using DeviceId = ids_detail::NumberId<DeviceIdTag>;        // a device's number
using VehicleIdno = ids_detail::TextId<VehicleIdTag>;      // the vehicle's IDNO text
using DeviceIdno = ids_detail::TextId<DeviceIdTag>;        // a device's IDNO text

// --- The one place where one kind of identity becomes the other -----------------

// The vehicle a device is mounted in (0 when unknown).
inline FleetHandle VehicleOfDevice(const DeviceIdno& device) {
    return device.IsEmpty() ? FleetHandle{} : COMMONMGRVEHI_FindVehicleFromDev(device.c_str());
}
inline FleetHandle VehicleOfDevice(DeviceId device) {
    return device.IsValid() ? COMMONMGRVEHI_FindVechicleFromDevID(device.value) : FleetHandle{};
}
// The vehicle handle of a vehicle identity (0 when unknown).
inline FleetHandle VehicleHandle(const VehicleIdno& vehicle) {
    return vehicle.IsEmpty() ? FleetHandle{} : COMMONMGRVEHI_FindDvsDeviceByIDNO(vehicle.c_str());
}
inline FleetHandle VehicleHandle(VehicleId vehicle) {
    return vehicle.IsValid() ? COMMONMGRVEHI_FindDvsDeviceByID(vehicle.value) : FleetHandle{};
}
// The number of a vehicle handle and of a device handle: none for handle 0, for a
// handle the fleet no longer knows and for the platform's "no record" number 0.
inline VehicleId VehicleIdOf(FleetHandle vehicle) {
    const int id = vehicle ? COMMONVEHICLE_GetDevInt(vehicle, 1) : 0;
    return id > 0 ? VehicleId(id) : VehicleId{};
}
inline DeviceId DeviceIdOf(FleetHandle device) {
    const int id = device ? COMMONDEV_GetDevInt(device, 1) : 0;
    return id > 0 ? DeviceId(id) : DeviceId{};
}
// A vehicle named by its handle, with its number as found under the vehicle manager's
// generation `fleet` (none: to be found from the handle). The number stands for the
// handle only while that generation does: after the fleet is loaded again it may be
// another vehicle's.
struct NamedVehicle {
    FleetHandle handle{};
    VehicleId id;
    uint64_t fleet = 0;
};
// The identities of a vehicle handle.
inline VehicleIdno VehicleIdnoOf(FleetHandle vehicle) {
    return vehicle ? VehicleIdno(COMMONVEHICLE_GetVehiIDNO(vehicle)) : VehicleIdno{};
}
// A vehicle's main device (the device that stands for its position and state).
inline DeviceIdno MainDeviceOf(const VehicleIdno& vehicle) {
    const FleetHandle handle = VehicleHandle(vehicle);
    return handle ? DeviceIdno(COMMONVEHICLE_GetMainDevIDNO(handle)) : DeviceIdno{};
}
// The vehicle identity a device belongs to (empty when unknown).
inline VehicleIdno VehicleIdnoOfDevice(const DeviceIdno& device) {
    return VehicleIdnoOf(VehicleOfDevice(device));
}

}  // namespace fleetbase

template <class Tag>
struct std::hash<fleetbase::ids_detail::NumberId<Tag>> {
    size_t operator()(const fleetbase::ids_detail::NumberId<Tag>& id) const noexcept {
        return std::hash<int32_t>{}(id.value);
    }
};
template <class Tag>
struct std::hash<fleetbase::ids_detail::TextId<Tag>> {
    size_t operator()(const fleetbase::ids_detail::TextId<Tag>& id) const noexcept {
        return std::hash<std::string>{}(id.text);
    }
};
