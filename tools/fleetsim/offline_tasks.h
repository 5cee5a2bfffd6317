#pragma once
// Tasks the platform keeps for offline devices and carries out when they come online.
#include "sim_features.h"

namespace fleetsim {

bool OfflineTasksDatagram(Server& server, const uint8_t* data, size_t n, const std::string& user, const FeatureReply& reply);
bool OfflineTasksConnection(Server& server, int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                      const std::string& user, const std::atomic<bool>& stop);
bool OfflineTasksConsole(Server& server, const std::string& line, std::string& answer);
void OfflineTasksDeviceOnline(Server& server, const std::string& idno);
std::string OfflineTasksConsoleHelp();
void ClearOfflineTasks();

}  // namespace fleetsim
