#pragma once
// What live video's device commands leave at the simulator: the PTZ (2/9) and
// colour (2/50) commands per device, a switch that answers them with a nonzero
// result for one device, and the call server's "devicecall.aspx" on the web port.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim_mgr.h"

namespace fleetsim {

struct PtzCommand {
    std::string device;
    int channel = 0, command = 0, speed = 0, parameter = 0;
};
struct ColorCommand {
    std::string device;
    int channel = 0;
    int values[5] = {};
};

// The commands of one device (all devices when `device` is empty), in arrival order.
std::vector<PtzCommand> PtzCommands(const SimMgr& mgr, const std::string& device = {});
std::vector<ColorCommand> ColorCommands(const SimMgr& mgr, const std::string& device = {});

// PTZ and colour commands to `device` are answered with `result` (0 clears).
void SetVideoCommandResult(const std::string& device, int result);
// The result forced for a command (0: none). Called by the management answers.
int VideoCommandResult(uint8_t mainType, uint16_t command, const std::string& device);

// The device call: the answer body of "devicecall.aspx" (default {"ErrorCode":"0"})
// and the decoded query of the last request.
void SetDeviceCallAnswer(const std::string& body);
std::map<std::string, std::string> LastDeviceCall();
int DeviceCallCount();
// The web port's answer for a request path, when it is the call server's page.
std::optional<std::string> DeviceCallPage(const std::string& path);

}  // namespace fleetsim
