#pragma once
// Where the device pane's commands hand their target to a window: the pane's own
// handler first, then the windows of other areas (the main window's launchers, the
// video area, the event pane, the map), which the wiring links once the panes exist.
// Without one, or for a name neither knows, the operator is told that the window is
// not available yet (text 90001).
#include <string>

#include "fleetbase/fleet/fleet_ids.h"

namespace devtree_dialogs {

struct LaunchTarget {
    int kind = 0;      // 1 fleet, 2 group, 3 vehicle, 4 virtual group
    int id = 0;        // group id, vehicle id or virtual group number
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
