#pragma once
// Upgrade notices, firmware upgrades, files sent to devices and mobile data traffic
// records.
//
// Device actions on the data port (3/7): a firmware upgrade (kind 2) and a file sent
// to a device (kind 5 with file kind 0 or 1 and no device file name) are answered per
// device with progress messages and a result; each is recorded. Per device, a refusal
// code answers at once, a failure code stops the transfer at a given percentage.
// Traffic commands: read (6/38), write (6/40), clear (6/27) and correction (2/29)
// work on a 108-byte record per device and month.
// Console: "transfer refuse IDNO CODE", "transfer fail IDNO PERCENT CODE",
// "transfer clear", "transfers", "flow IDNO [YYYY-MM]", "firmware PATH [NAME]".
#include <cstdint>
#include <string>
#include <vector>

#include "sim_features.h"

namespace fleetsim {

bool DeviceTransfersDatagram(Server& server, const uint8_t* data, size_t n, const std::string& user, const FeatureReply& reply);
bool DeviceTransfersConnection(Server& server, int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                      const std::string& user, const std::atomic<bool>& stop);
bool DeviceTransfersConsole(Server& server, const std::string& line, std::string& answer);
void DeviceTransfersDeviceOnline(Server& server, const std::string& idno);
std::string DeviceTransfersConsoleHelp();
void ClearDeviceTransfers();

// How a device answers upgrades and file sends.
struct TransferSwitch {
    int refuse = 0;         // not 0: the transfer fails at once with this code
    int failAtPercent = -1;  // 0..99: progress up to this percent, then `failCode`
    int failCode = 0;
    int stepDelayMs = 0;    // pause between progress messages
    int steps = 4;          // progress messages of a whole transfer (25, 50, 75, 100 by default)
};
void SetTransferSwitch(const std::string& idno, const TransferSwitch& s);

struct TransferRecord {
    uint32_t kind = 0;        // 2 firmware upgrade, 5 file sent to a device
    std::string device;
    uint32_t serverFileId = 0;
    std::string serverFileName;
    uint32_t fileKind = 0;    // kind 5: 1 picture, 0 any file
    std::string upgradeName;  // kind 2: the name in the upgrade file information
    int result = 0;           // the code answered (0 done)
};
std::vector<TransferRecord> Transfers(const std::string& device = {});

// A device upgrade file the platform client recognises ("AABBCCDD" magic, then the
// name), of `size` bytes (at least 96).
std::vector<uint8_t> MakeTestFirmware(const std::string& name, size_t size = 4096);

// The traffic record of a device for a month ("YYYY-MM"; empty: the current month).
// A device without one gets a made-up record on first use.
std::vector<uint8_t> NetFlowRecord(const std::string& idno, const std::string& month = {});
void SetNetFlowRecord(const std::string& idno, const std::vector<uint8_t>& record, const std::string& month = {});
// Traffic commands to the device are answered with `code` (0: normally).
void SetNetFlowRefuse(const std::string& idno, int code);
// The traffic commands taken (type * 1000 + command), in order.
std::vector<int> NetFlowCommands(const std::string& idno);

}  // namespace fleetsim
