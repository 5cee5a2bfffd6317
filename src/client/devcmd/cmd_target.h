#pragma once
// What a device command window is aimed at: the whole fleet, a group, a virtual group
// of the device tree, one vehicle or one device. The device tree's drag data and the
// tool windows' plain (kind, id) pairs become one of these at their edge.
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

    // The plain (kind, id) pair of the tool windows' AddTarget and the launchers'
    // plain entries: 1 the fleet, 2 a group, 3 a device, 4 a virtual group, 5 a vehicle.
    static CmdTarget FromPlain(int kind, int id) {
        switch (kind) {
        case 3: return Device(fleetbase::DeviceId(id));
        case 5: return Vehicle(fleetbase::VehicleId(id));
        default: return kind == 1 || kind == 2 || kind == 4 ? FromTreeNode(kind, id) : CmdTarget();
        }
    }
    int PlainKind() const {
        switch (kind_) {
        case Kind::kFleet: return 1;
        case Kind::kGroup: return 2;
        case Kind::kDevice: return 3;
        case Kind::kVirtualGroup: return 4;
        case Kind::kVehicle: return 5;
        case Kind::kNone: break;
        }
        return 0;
    }
    int PlainId() const { return kind_ == Kind::kFleet ? 0 : id_; }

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
