#pragma once
// The simulator's configuration downloads, directory queries and data channels:
// records encoded from the fleet description, stores for what the client sets,
// and switches that make the answers fail in the ways tests need.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <vector>

#include "fleet.h"
#include "fences.h"
#include "sim_records.h"

namespace fleetsim {

// The device configuration the data channel of kind 4 sends for a device.
std::string DeviceConfigText(const Device& dev);

struct DataFaults {
    int downResult = 0;        // result byte of every download reply (0: answer)
    bool inflateCounts = false;  // download bodies announce more records than they hold
    bool closeMidReply = false;  // a download reply is cut off and the connection closed
    int queryResult = 0;       // result byte of the query reply header
    bool querySilent = false;  // query accepted, then nothing
    bool queryShortPacket = false;  // a record packet without its data
    int openResult = 0;        // result of 3/6 and 3/8 for the next `openResultTimes` opens
    int openResultTimes = 0;
    int error26Times = 0;      // receive streams end with an error packet 26 this often
    int errorCode = 0;         // receive streams end with this error code instead of the data
    int closeAfterBytes = 0;   // an upload connection closes after this many data bytes (once)
    int uploadResult = 0;      // code of the upload result
    bool duplicateEnd = false;  // receive streams send the end packet twice
    bool zeroProgressTotal = false;  // upload progress packets carry a total of 0
    bool breakFirstUpload = false;   // the next upload connection sends half a packet and closes
    bool reverseStatus = false;      // device states (2/13) come back in the reverse order
};

struct UploadRecord {
    std::vector<uint8_t> request;  // the 404-byte request block
    std::vector<uint8_t> data;     // bytes received, at their offsets
    std::vector<uint32_t> offsets;  // resume offsets the server named
    bool ended = false;
};

class SimData {
public:
    explicit SimData(const Fleet& fleet) : fleet_(fleet), map3_(std::make_unique<SimMap3>(fleet)) {}

    void SetFaults(const DataFaults& f);
    DataFaults faults() const;
    // Handles a TCP request (header and body read); false when it is not one of ours.
    bool HandleTcp(int fd, const uint8_t* head, const std::vector<uint8_t>& body, const std::string& user,
                   const std::string& bindAddr, uint16_t port, const std::atomic<bool>& stop);
    // The reply to a 3/1 datagram, or nothing.
    std::optional<std::vector<uint8_t>> HandleAddrRequest(const uint8_t* data, size_t n, const std::string& bindAddr,
                                                          uint16_t port);
    // The reply to a server-address datagram (3/18), naming this server.
    std::optional<std::vector<uint8_t>> HandleServerAddr(const uint8_t* data, size_t n, const std::string& bindAddr,
                                                         uint16_t port);
    // Server file searches (queries 4/7, 4/9, 4/16, 4/5) are answered by this hook:
    // the data packets (inner kind, record) for the request body.
    using FileSearchHook = std::function<std::vector<std::pair<uint32_t, std::vector<uint8_t>>>(
        uint16_t command, const std::vector<uint8_t>& body)>;
    void SetFileSearchHook(FileSearchHook hook);
    std::vector<UploadRecord> uploads() const;
    // Fences, map objects and area fetches.
    SimMap3& map3() { return *map3_; }
    void ClearDevListCache();  // after a fleet change
    // Held shared while a reply reads the fleet's vehicles, devices and identity index,
    // and exclusively by the run-time fleet changes (vehicles added, removed, renamed,
    // given channels) while they change them; never held across a send.
    std::shared_mutex& shapeLock() const { return shape_; }
    // The server generation the device lists are written for (1 older, 2 newer).
    void SetServerVersion(uint16_t version) { version_ = version; }
    // Encodes the device list replies of `commands` (2/32, 2/60, 2/76) now, so that
    // the first request finds them ready; nothing while counts are inflated.
    void PrepareDevLists(std::initializer_list<uint16_t> commands);
    // Makes the buffers of the device states (for a request of every device, or with
    // `byVehicle` of every vehicle) and, with `driveStates`, of the drive states, so
    // that the first answers of a login write into memory already in place.
    void PrepareReplyBuffers(bool byVehicle, bool driveStates);
    std::vector<std::vector<uint8_t>> requests(uint8_t mainType, uint16_t command) const;

private:
    std::vector<uint8_t> Download(uint8_t mainType, uint16_t command, const std::vector<uint8_t>& body,
                                  const std::string& user, bool& known);
    void Query(int fd, uint16_t command, const std::vector<uint8_t>& body, const std::atomic<bool>& stop);
    void RecvChannel(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop);
    void SendChannel(int fd, const std::vector<uint8_t>& body, const std::atomic<bool>& stop);
    // The result of setting an uploaded parameter file on a device (kind 4).
    int SetUploadedConfig(const std::vector<uint8_t>& req, int code);
    // The cached device list reply of `command` in the vehicle layout of the server as
    // it is now, made when there is none.
    std::shared_ptr<const Bytes> DevList(uint16_t command);
    VehicleLayout Layout() const;
    // Large reply buffers (device states 13, drive states 88) kept for the next reply
    // of their kind; `reuse`: the buffer holds an earlier reply of that kind.
    Bytes TakeBuffer(uint16_t kind, bool& reuse);
    void GiveBack(uint16_t kind, Bytes&& buffer);

    const Fleet& fleet_;
    mutable std::shared_mutex shape_;
    mutable std::mutex lock_;
    DataFaults faults_;
    std::map<std::pair<int, int>, std::vector<std::vector<uint8_t>>> requests_;
    std::vector<std::vector<uint8_t>> oil_, plans_, fences_, dloadTasks_;
    std::map<std::string, std::vector<std::vector<uint8_t>>> oflTasks_;
    std::vector<MapLine> addedLines_;
    int nextId_ = 1000;
    std::atomic<uint16_t> version_{1};
    // whole replies (header and body) by command and vehicle layout
    std::map<std::pair<uint16_t, bool>, std::shared_ptr<const Bytes>> devListCache_;
    uint64_t devListGeneration_ = 0;  // counts the cache's clearings
    std::mutex devListBuild_;
    std::map<uint16_t, std::vector<Bytes>> spare_;
    std::vector<UploadRecord> uploads_;
    FileSearchHook fileSearch_;
    std::unique_ptr<SimMap3> map3_;
};

}  // namespace fleetsim
