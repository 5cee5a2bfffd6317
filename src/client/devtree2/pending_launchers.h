#pragma once
// Seam for the main window's launchers of dialogs that belong to the recordings and
// the device commands subsystems (the shell builds them): the device pane's commands
// hand their target to a launcher by name. The default launcher tells the operator
// that the window is not available (text 40013) and logs the request.
#include <functional>
#include <string>

namespace devtree2 {

struct LaunchTarget {
    int kind = 0;      // 1 fleet, 2 group, 3 vehicle, 4 virtual group
    int id = 0;        // group id, vehicle id or virtual group number
    int vehicleId = 0;
    int deviceId = 0;
    int channel = -1;
    int value = 0;     // the command's own value (window kind, code, stream)
};
using Launcher = std::function<void(const std::string& name, const LaunchTarget& target)>;
void SetLauncher(Launcher launcher);
void Launch(const std::string& name, const LaunchTarget& target);

}  // namespace devtree2
