#include "device_downloads.h"

namespace fleetsim {

bool DeviceDownloadsDatagram(Server&, const uint8_t*, size_t, const std::string&, const FeatureReply&) { return false; }
bool DeviceDownloadsConnection(Server&, int, const uint8_t*, const std::vector<uint8_t>&, const std::string&,
                      const std::atomic<bool>&) {
    return false;
}
bool DeviceDownloadsConsole(Server&, const std::string&, std::string&) { return false; }
void DeviceDownloadsDeviceOnline(Server&, const std::string&) {}
std::string DeviceDownloadsConsoleHelp() { return {}; }
void ClearDeviceDownloads() {}

}  // namespace fleetsim
