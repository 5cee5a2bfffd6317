#pragma once
// Upgrade notices, firmware upgrades, files sent to devices and mobile data traffic records.
#include "sim_features.h"

namespace fleetsim {

bool DeviceTransfersDatagram(Server& server, const uint8_t* data, size_t n, const std::string& user, const FeatureReply& reply);
bool DeviceTransfersConnection(Server& server, int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                      const std::string& user, const std::atomic<bool>& stop);
bool DeviceTransfersConsole(Server& server, const std::string& line, std::string& answer);
void DeviceTransfersDeviceOnline(Server& server, const std::string& idno);
std::string DeviceTransfersConsoleHelp();
void ClearDeviceTransfers();

}  // namespace fleetsim
