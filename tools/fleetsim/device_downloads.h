#pragma once
// Download tasks kept on devices, media files announced by alarms, pictures and snapshots.
#include "sim_features.h"

namespace fleetsim {

bool DeviceDownloadsDatagram(Server& server, const uint8_t* data, size_t n, const std::string& user, const FeatureReply& reply);
bool DeviceDownloadsConnection(Server& server, int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                      const std::string& user, const std::atomic<bool>& stop);
bool DeviceDownloadsConsole(Server& server, const std::string& line, std::string& answer);
void DeviceDownloadsDeviceOnline(Server& server, const std::string& idno);
std::string DeviceDownloadsConsoleHelp();
void ClearDeviceDownloads();

}  // namespace fleetsim
