#pragma once
// The work the platform keeps for offline devices: the offline files uploaded to it
// (uploads of kind 7 with their 232-byte information record, and files put in by
// tests and benchmarks), and one offline task per device (a file the device fetches
// the next time it comes online). The offline requests are answered here: 6/72 the
// files of a device family and time range whose name holds the filter, 6/74 a
// device's task with its file, 6/76 a task set, 6/78 a task copied, 6/80 tasks
// deleted, 6/86 one file assigned to many devices. When a device comes online its
// pending task is carried out: a configuration file (kind 3) becomes the device's
// configuration, a Wi-Fi area file (kind 4) its areas, a download file (kind 2) is
// delivered; the task is then done and no longer pending.
#include <cstdint>
#include <string>
#include <vector>

#include "sim_features.h"

namespace fleetsim {

bool OfflineTasksDatagram(Server& server, const uint8_t* data, size_t n, const std::string& user, const FeatureReply& reply);
bool OfflineTasksConnection(Server& server, int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                      const std::string& user, const std::atomic<bool>& stop);
bool OfflineTasksConsole(Server& server, const std::string& line, std::string& answer);
void OfflineTasksDeviceOnline(Server& server, const std::string& idno);
std::string OfflineTasksConsoleHelp();
void ClearOfflineTasks();

struct OfflineTaskState {
    std::string idno;
    int32_t taskNumber = 0;
    int32_t fileId = 0;
    int32_t kind = 0;
    bool done = false;      // carried out when the device came online
    std::string fileName;
};
// The tasks of the server's devices, pending ones first, then those carried out (in
// the order they were).
std::vector<OfflineTaskState> OfflineTasksOf(Server& server);
// A file put straight into the server's offline files (232-byte record as uploaded;
// the id is given out here); its id.
int32_t OfflineTasksAddFile(Server& server, const std::vector<uint8_t>& record, const std::string& content);
// The Wi-Fi area file a device received last (empty when none).
std::string OfflineTasksWifiAreas(Server& server, const std::string& idno);
// The result code the set requests (6/76, 6/78, 6/80, 6/86) answer with (0: success).
void SetOfflineTasksResult(Server& server, int result);
// The request bodies of `command` the offline requests received.
std::vector<std::vector<uint8_t>> OfflineTasksRequests(Server& server, uint16_t command);

}  // namespace fleetsim
