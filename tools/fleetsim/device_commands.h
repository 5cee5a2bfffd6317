#pragma once
// What the device command windows leave at the simulator: texts (2/5, 2/64, 2/68),
// transparent serial data (2/36), dispatch records (2/34), vehicle control (2/7) and
// short messages (2/3, 2/62) per device, read back from the management commands;
// per-device switches that refuse a command or answer it late; the server's text
// options of the application information; the user-transparent requests (vehicle
// rename and device status) with their answers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fleet.h"
#include "sim_mgr.h"

namespace fleetsim {

struct TextCommand {
    std::string device;
    uint16_t command = 0;    // 5, 64 or 68
    std::string text;        // the bytes as sent, up to the first 0
};
struct TransparentCommand {
    std::string device;
    int value = 0;
    std::vector<uint8_t> data;
};
struct DispatchCommand {
    std::string device;
    std::string dispatchId;  // 40-byte field
    int kind = 0;
    int32_t lng = 0, lat = 0;
    std::string text;
};
struct ControlCommand {
    std::string device;
    uint32_t code = 0;
    std::string text;
    std::string passwordDigest;  // upper-case MD5 hex as sent
};
struct SmsCommand {
    std::string device;
    uint16_t command = 0;  // 3 or 62
    int value = 0;
    std::string phone;
    std::string text;
};

std::vector<TextCommand> TextCommands(const SimMgr& mgr, const std::string& device = {});
std::vector<TransparentCommand> TransparentCommands(const SimMgr& mgr, const std::string& device = {});
std::vector<DispatchCommand> DispatchCommands(const SimMgr& mgr, const std::string& device = {});
std::vector<ControlCommand> ControlCommands(const SimMgr& mgr, const std::string& device = {});
std::vector<SmsCommand> SmsCommands(const SimMgr& mgr, const std::string& device = {});

// Text, transparent, dispatch, control and SMS commands to `device` are answered
// with `result` (0: as the fleet says) after `delayMs` (0: at once).
void SetDeviceCommandAnswer(const std::string& device, int result, int delayMs);
void ClearDeviceCommandAnswers();
struct DeviceCommandAnswer {
    int result = 0;
    int delayMs = 0;
};
// The switch for a command (called by the management answers).
DeviceCommandAnswer DeviceCommandAnswerFor(uint8_t mainType, uint16_t command, const std::vector<uint8_t>& body);

// Bytes 296 (UTF-8 flag) and 297 (text feature level) of the application information:
// -1 keeps the default (296: 0; 297: the fleet's level).
void SetTextOptions(int utf8Flag, int featureLevel);
uint8_t AppInfoUtf8Flag();
uint8_t AppInfoFeatureLevel(int fleetLevel);

// Ability bit 3 (text messages) for every device of the fleet that has no ability of
// its own set (a recorder's bits plus bit 3).
void GiveTextAbility(Fleet& fleet);

// The user-transparent requests (6/68).
struct RenameRequest {
    bool v7 = false;
    int vehicleId = 0;
    std::string name;  // UTF-8
};
struct StatusRequest {
    int status = 0;
    int deviceId = 0;
};
// Answers a user-transparent request: a rename gets a 4-byte result (0 done, 1 the
// name is taken or the vehicle unknown), a status command a 4-byte 0; any other
// request is echoed.
std::vector<uint8_t> UserTransparentAnswer(const std::vector<uint8_t>& request, const Fleet& fleet);
std::vector<RenameRequest> RenameRequests();
std::vector<StatusRequest> StatusRequests();
// The next user-transparent answers are these bytes (e.g. 2 bytes, or a refusal).
void SetUserTransparentReply(std::optional<std::vector<uint8_t>> bytes);
void ClearUserTransparent();

}  // namespace fleetsim
