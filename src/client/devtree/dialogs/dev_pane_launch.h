#pragma once
// Where the device pane's commands hand their target to a window: the pane's own
// handler first, then the windows of other areas (the main window's launchers, the
// video area, the event pane, the map), which the wiring links once the panes exist.
// Without one, or for a name neither knows, the operator is told that the window
// could not be opened, with its name (text 90045).
#include <string>
#include <variant>

#include "fleetbase/fleet/fleet_ids.h"

namespace devtree_dialogs {

// The tree's groups and virtual groups have their own identities beside the vehicle's:
// a group's record number and a virtual group's number are never taken one for the
// other, nor for a vehicle id.
struct GroupIdTag {};
struct VirtualGroupTag {};
using GroupId = fleetbase::ids_detail::NumberId<GroupIdTag>;
using VirtualGroupNo = fleetbase::ids_detail::NumberId<VirtualGroupTag>;
// The identity of a tree item a command is for: none (the fleet, or no item), a group,
// a vehicle (also for a channel item) or a virtual group.
using ItemId = std::variant<std::monostate, GroupId, fleetbase::VehicleId, VirtualGroupNo>;
// The identity of the type asked for; none (invalid) when the item is of another kind.
template <class Id>
Id IdAs(const ItemId& item) {
    const Id* id = std::get_if<Id>(&item);
    return id ? *id : Id{};
}

struct LaunchTarget {
    int kind = 0;      // 1 fleet, 2 group, 3 vehicle, 4 virtual group
    ItemId id;         // the group, vehicle or virtual group
    fleetbase::VehicleId vehicle;  // the target's vehicle (none: invalid)
    fleetbase::DeviceId device;    // the vehicle's device the command is for (none: invalid)
    int channel = -1;
    int value = 0;     // the command's own value (window kind, code, stream)
    // A device login the operator has just entered for the command (empty: the
    // device login store's); the receiver wipes what it copied after use.
    std::wstring user;
    std::wstring password;
};
// Opens the window `name` for a target; false for a name it does not handle.
class IWindowLauncher {
public:
    virtual ~IWindowLauncher() = default;
    virtual bool LaunchWindow(const std::string& name, const LaunchTarget& target) = 0;
};
// The tip of a window that is not available yet (logged with its name).
void NotAvailable(const std::string& name);

// The SMS window of the main window, as the device pane's SMS commands fill it: shown
// and set to a kind (false: the window is not available), asked whether it lists a
// vehicle already, and given a vehicle with the device login to use.
class ISmsWindow {
public:
    virtual ~ISmsWindow() = default;
    virtual bool Show(int kind) = 0;
    virtual bool HasVehicle(fleetbase::VehicleId vehicle) = 0;
    virtual void AddVehicle(fleetbase::VehicleId vehicle, const std::wstring& user, const std::wstring& password) = 0;
};

}  // namespace devtree_dialogs
