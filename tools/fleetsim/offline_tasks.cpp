#include "offline_tasks.h"

namespace fleetsim {

bool OfflineTasksDatagram(Server&, const uint8_t*, size_t, const std::string&, const FeatureReply&) { return false; }
bool OfflineTasksConnection(Server&, int, const uint8_t*, const std::vector<uint8_t>&, const std::string&,
                      const std::atomic<bool>&) {
    return false;
}
bool OfflineTasksConsole(Server&, const std::string&, std::string&) { return false; }
void OfflineTasksDeviceOnline(Server&, const std::string&) {}
std::string OfflineTasksConsoleHelp() { return {}; }
void ClearOfflineTasks() {}

}  // namespace fleetsim
