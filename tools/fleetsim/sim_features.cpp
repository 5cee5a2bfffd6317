/*
 * Joins the separate feature modules behind one set of entry points. Datagrams, connections and
 * console lines pass through a chain of || calls, so the first module that returns true ends the
 * search and the later ones do not see the input; false means that no module took it. Online
 * events and clearing have no such contest and reach the modules one after another. No state is
 * kept here.
 */
#include "sim_features.h"

#include "device_config.h"
#include "device_downloads.h"
#include "device_transfers.h"
#include "jt808_params.h"
#include "offline_tasks.h"

namespace fleetsim {

bool FeatureDatagram(Server& server, const uint8_t* data, size_t n, const std::string& user, const FeatureReply& reply) {
    return DeviceDownloadsDatagram(server, data, n, user, reply) || DeviceTransfersDatagram(server, data, n, user, reply) ||
           OfflineTasksDatagram(server, data, n, user, reply) || MotionParamsDatagram(data, n, reply);
}

bool FeatureConnection(Server& server, int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                       const std::string& user, const std::atomic<bool>& stop) {
    return DeviceDownloadsConnection(server, fd, head, body, user, stop) ||
           DeviceTransfersConnection(server, fd, head, body, user, stop) ||
           OfflineTasksConnection(server, fd, head, body, user, stop);
}

bool FeatureConsole(Server& server, const std::string& line, std::string& answer) {
    return DeviceDownloadsConsole(server, line, answer) || DeviceTransfersConsole(server, line, answer) ||
           OfflineTasksConsole(server, line, answer) || Jt808Console(line, answer);
}

// Nothing is returned, so one module cannot keep the event from the next, unlike in the chains
// above.
void FeatureDeviceOnline(Server& server, const std::string& idno) {
    DeviceDownloadsDeviceOnline(server, idno);
    DeviceTransfersDeviceOnline(server, idno);
    OfflineTasksDeviceOnline(server, idno);
}

std::string FeatureConsoleHelp() {
    return DeviceDownloadsConsoleHelp() + DeviceTransfersConsoleHelp() + OfflineTasksConsoleHelp() + Jt808ConsoleHelp();
}

void ClearFeatures() {
    ClearDeviceDownloads();
    ClearDeviceTransfers();
    ClearOfflineTasks();
}

}  // namespace fleetsim
