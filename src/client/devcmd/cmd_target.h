#pragma once
// What a device command window is aimed at: the whole fleet, a group, a virtual group
// of the device tree, one vehicle or one device. The device tree's drag data becomes
// one of these at its edge.
#include <cstdint>

#include "fleetbase/fleet/fleet_ids.h"

namespace fddevcmd {

class CmdTarget {
public:
    enum class Kind { kNone, kFleet, kGroup, kVirtualGroup, kVehicle, kDevice };

    CmdTarget() = default;
    static CmdTarget Fleet() { return CmdTarget(Kind::kFleet, -1); }
    static CmdTarget Group(int groupId) { return CmdTarget(Kind::kGroup, groupId); }
    static CmdTarget VirtualGroup(int number) { return CmdTarget(Kind::kVirtualGroup, number); }
    static CmdTarget Vehicle(fleetbase::VehicleId vehicle) {
        return vehicle ? CmdTarget(Kind::kVehicle, vehicle.value) : CmdTarget();
    }
    static CmdTarget Device(fleetbase::DeviceId device) {
        return device ? CmdTarget(Kind::kDevice, device.value) : CmdTarget();
    }
    // A device tree node as its drag data carries it: 1 the fleet, 2 a group, 3 a
    // vehicle, 4 a virtual group; anything else names nothing.
    static CmdTarget FromTreeNode(int32_t kind, int32_t id) {
        switch (kind) {
        case 1: return Fleet();
        case 2: return Group(id);
        case 3: return Vehicle(fleetbase::VehicleId(id));
        case 4: return VirtualGroup(id);
        default: return {};
        }
    }

    Kind kind() const { return kind_; }
    bool IsNone() const { return kind_ == Kind::kNone; }
    // The group id (kGroup) or the virtual group's number (kVirtualGroup); -1 otherwise.
    int group() const { return kind_ == Kind::kGroup || kind_ == Kind::kVirtualGroup ? id_ : -1; }
    fleetbase::VehicleId vehicle() const { return kind_ == Kind::kVehicle ? fleetbase::VehicleId(id_) : fleetbase::VehicleId{}; }
    fleetbase::DeviceId device() const { return kind_ == Kind::kDevice ? fleetbase::DeviceId(id_) : fleetbase::DeviceId{}; }

    friend bool operator==(const CmdTarget&, const CmdTarget&) = default;

private:
    CmdTarget(Kind kind, int32_t id) : kind_(kind), id_(id) {}
    Kind kind_ = Kind::kNone;
    int32_t id_ = -1;
};

}  // namespace fddevcmd
