#pragma once
// The simulator's answers to management commands: one datagram per command with
// the command's sequence, and switches that delay, drop, duplicate or change them.
#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fleet.h"
#include "fences.h"

namespace fleetsim {

struct MngFaults {
    int dropReplies = 0;          // the next N commands get no reply
    bool duplicate = false;       // every reply goes out twice
    int delayMs = 0;              // replies go out this late
    std::deque<int> results;      // result bytes for the next replies (then: by the fleet)
    bool fromOtherPort = false;   // replies come from another port of the same host
    int shortReplies = 0;         // the next N kept-data replies are cut short
};

struct MngCommand {
    uint8_t mainType = 0;
    uint16_t command = 0;
    uint16_t seq = 0;
    std::vector<uint8_t> body;
};

class SimMgr {
public:
    using Sender = std::function<void(const std::vector<uint8_t>&, const sockaddr_in&, bool otherPort)>;
    SimMgr(Fleet& fleet, std::mutex& fleetLock, Sender send) : fleet_(fleet), fleetLock_(fleetLock), send_(std::move(send)) {}
    ~SimMgr();

    // True when the datagram is a management command (answered or dropped).
    bool Handle(const uint8_t* data, size_t n, const sockaddr_in& from, const std::string& user);
    void SetFaults(const MngFaults& f);
    // Notes a command a feature file answered (it is listed with the others).
    void NoteCommand(const uint8_t* data, size_t n);
    // True (and one fewer left) while the faults drop replies: a feature's answer is
    // dropped as the built-in ones are.
    bool TakeDroppedReply();
    std::vector<MngCommand> commands() const;
    // Map markers are saved and deleted here when set.
    void SetMap3(SimMap3* map3) { map3_ = map3; }

private:
    std::vector<uint8_t> Answer(uint8_t mainType, uint16_t cmd, uint16_t seq, const std::vector<uint8_t>& body,
                                const std::string& user, bool refused);

    Fleet& fleet_;
    std::mutex& fleetLock_;
    Sender send_;
    mutable std::mutex lock_;
    MngFaults faults_;
    std::vector<MngCommand> commands_;
    std::vector<std::thread> late_;
    SimMap3* map3_ = nullptr;
};

}  // namespace fleetsim
