#include "device_transfers.h"

namespace fleetsim {

bool DeviceTransfersDatagram(Server&, const uint8_t*, size_t, const std::string&, const FeatureReply&) { return false; }
bool DeviceTransfersConnection(Server&, int, const uint8_t*, const std::vector<uint8_t>&, const std::string&,
                      const std::atomic<bool>&) {
    return false;
}
bool DeviceTransfersConsole(Server&, const std::string&, std::string&) { return false; }
void DeviceTransfersDeviceOnline(Server&, const std::string&) {}
std::string DeviceTransfersConsoleHelp() { return {}; }
void ClearDeviceTransfers() {}

}  // namespace fleetsim
