#pragma once
// Device features served by files of their own: the download tasks on devices and
// their media files (device_downloads), firmware upgrades, files sent to devices and
// mobile data traffic (device_transfers), and the work the platform keeps for
// offline devices (offline_tasks). Each sees the management datagrams and the
// data-port requests before the built-in handlers, the console lines the built-in
// commands did not take, and each device that comes online.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fleetsim {

class Server;

using FeatureReply = std::function<void(const std::vector<uint8_t>&)>;

// A management datagram (a whole message, head included) from a session of `user`;
// true when a feature answered it (or dropped it on purpose).
bool FeatureDatagram(Server& server, const uint8_t* data, size_t n, const std::string& user, const FeatureReply& reply);
// A data-port request (`head`: the 48-byte head, `body` the rest); true when a feature
// served the connection (the caller then closes it).
bool FeatureConnection(Server& server, int fd, const uint8_t* head, const std::vector<uint8_t>& body,
                       const std::string& user, const std::atomic<bool>& stop);
// A console line; true when a feature took it, with what to print in `answer`.
bool FeatureConsole(Server& server, const std::string& line, std::string& answer);
// A device came online (console "online IDNO" or a random change).
void FeatureDeviceOnline(Server& server, const std::string& idno);
// The console commands of the features, one a line: the command, a tab, its effect
// (console_help.cpp lays them out).
std::string FeatureConsoleHelp();
// Forgets what the features keep (between tests).
void ClearFeatures();

}  // namespace fleetsim
