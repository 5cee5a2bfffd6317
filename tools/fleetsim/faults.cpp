/*
 * Turns console lines and direct calls into faults on a running pair of servers. Media faults are
 * a mode plus a target channel on the media server, while a session drop silences the session
 * server and its subscription side and leaves the way back to a timer thread. The free functions
 * push fleet positions, hook the two servers together and replace both on their old ports. A
 * restart destroys the old objects, so a FaultPass made on them, which holds plain references,
 * must be gone before it.
 */
#include "faults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

#include "sim_util.h"
#include "sub_motion.h"
#include "sub_server.h"

namespace fleetsim {

// A drop time of zero or less becomes 30000 ms.
FaultPass::FaultPass(Server& server, MediaServer& media, int dropMs)
    : server_(server), media_(media), dropMs_(dropMs > 0 ? dropMs : 30000) {}

FaultPass::~FaultPass() {
    {
        // Set under the lock, so that the drop thread cannot read stop_ as false and then miss the
        // notify before it sleeps; the join would otherwise last for the rest of the drop.
        std::lock_guard g(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (dropThread_.joinable()) dropThread_.join();
    if (dropped_) SetSessionSilent(false);
}

// Stall and garbage share the media server's one fault setting: a stall replaces running garbage,
// and a resume ends whichever of the two is on.
void FaultPass::StallMedia(bool on) {
    media_.SetFaultChannel({}, 0);
    media_.SetFault(on ? MediaFault::kStall : MediaFault::kNone, 0);
}

void FaultPass::SetSessionSilent(bool on) {
    server_.SetSilent(on);
    if (SubServer* side = SubSideOf(server_.udpSocket())) side->SetSilent(on);
}

void FaultPass::DropSession() {
    // A second call during a drop changes nothing and does not lengthen it.
    if (dropped_.exchange(true)) return;
    // The thread of an earlier drop has ended but is still joinable, and assigning over a joinable
    // std::thread terminates the program.
    if (dropThread_.joinable()) dropThread_.join();
    SetSessionSilent(true);
    dropThread_ = std::thread([this] {
        std::unique_lock l(lock_);
        wake_.wait_for(l, std::chrono::milliseconds(dropMs_), [this] { return stop_; });
        l.unlock();
        // Silence ends before the flag falls. A new drop can start only once the flag is down, so
        // this thread cannot undo the silence of the next one.
        SetSessionSilent(false);
        dropped_ = false;
        wake_.notify_all();
    });
}

void FaultPass::WaitSessionBack() {
    std::unique_lock l(lock_);
    wake_.wait(l, [this] { return !dropped_ || stop_; });
}

std::string FaultPass::LiveIdentity(const std::string& idno) const {
    // a live address names what the server generation reports: the device on the
    // second generation, its vehicle (its own device) on the first
    const bool byDevice = server_.serverVersion() == 2;
    for (const Vehicle& v : server_.fleet().vehicles) {
        // With vehicle V1 and its devices D1 and D2, the second generation gives D1 for "V1" and
        // D2 for "D2", the first gives V1 for all three. A vehicle without devices does not match
        // by its own identity.
        if (v.idno == idno && !v.devices.empty()) return byDevice ? v.devices.front().idno : v.idno;
        for (const Device& d : v.devices)
            if (d.idno == idno) return byDevice ? d.idno : v.idno;
    }
    return {};
}

bool FaultPass::GarbageOn(const std::string& device, int channel) {
    if (device.empty()) {
        media_.SetFault(MediaFault::kNone, 0);
        media_.SetFaultChannel({}, 0);
        return true;
    }
    const std::string live = LiveIdentity(device);
    if (live.empty()) return false;
    // The channel is aimed before garbage starts, and clearing turns the mode off first, so this
    // method does not itself run garbage on an empty target.
    media_.SetFaultChannel(live, channel);
    media_.SetFault(MediaFault::kGarbage, 0);
    return true;
}

bool FaultPass::HandleCommand(const std::string& line) {
    std::istringstream in(line);
    std::string word, what, arg;
    if (!(in >> word >> what) || word != "fault") return false;
    in >> arg;
    if (what == "media" && (arg == "stall" || arg == "resume")) {
        StallMedia(arg == "stall");
    } else if (what == "session" && arg == "drop") {
        DropSession();
    } else if (what == "garbage" && arg == "off") {
        GarbageOn({}, 0);
    } else if (what == "garbage" && !arg.empty()) {
        int channel = -1;
        // A missing or negative channel is refused; an unknown device also ends in false, through
        // GarbageOn.
        if (!(in >> channel) || channel < 0) return false;
        return GarbageOn(arg, channel);
    } else {
        return false;
    }
    return true;
}

int PushFleetPositions(Server& server) {
    SubServer* side = SubSideOf(server.udpSocket());
    if (!side) return 0;
    int sent = 0;
    uint8_t state[kStateSize];
    for (const Vehicle& v : server.fleet().vehicles)
        for (const Device& d : v.devices) {
            std::memset(state, 0, sizeof state);
            // At most 31 bytes are copied into the zeroed 32-byte field, so the identity stays
            // terminated.
            std::memcpy(state, d.idno.data(), std::min<size_t>(d.idno.size(), 31));
            uint8_t* g = state + 32;
            PutU32(g + 0, PackGpsTime());
            PutU32(g + 16, 1u | (1u << 1));  // valid position, ignition on
            PutU32(g + 40, uint32_t(d.lng));
            PutU32(g + 44, uint32_t(d.lat));
            sent += side->Push(2, std::vector<uint8_t>(state, state + sizeof state)) > 0;
        }
    return sent;
}

// Both hooks keep a reference to `media`, which must therefore outlive the server's use of them.
void JoinMedia(Server& server, MediaServer& media) {
    server.SetDatagramHook([&media](const uint8_t* d, size_t n, const auto& reply) {
        return media.HandleDatagram(d, n, reply);
    });
    server.data().SetFileSearchHook([&media](uint16_t c, const auto& b) { return media.sessions().ServerSearch(c, b); });
}

namespace {

// The ports of a stopped server kept while it is away: bound (the stream port without
// listening, so that a connect is refused as by a stopped server), so that no other
// program takes them meanwhile.
class PortHold {
public:
    // Holding is best effort: an unreadable address holds nothing, and a socket that cannot be
    // made or bound is skipped.
    PortHold(const std::string& address, std::initializer_list<uint16_t> ports) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return;
        for (uint16_t port : ports) {
            addr.sin_port = htons(port);
            for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
                const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
                if (fd < 0) continue;
                int on = 1;
                // Connections cut just before can leave the stream port in TIME_WAIT, which would
                // make a plain bind fail.
                if (type == SOCK_STREAM) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
                if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                    fds_.push_back(fd);
                else
                    close(fd);
            }
        }
    }
    ~PortHold() {
        for (int fd : fds_) close(fd);
    }
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;

private:
    std::vector<int> fds_;
};

}  // namespace

bool RestartSimulator(std::unique_ptr<Server>& server, std::unique_ptr<MediaServer>& media, uint16_t version,
                      int downMs) {
    const uint16_t port = server->port();
    const uint16_t mediaPort = media->port();
    const std::string address = server->address();
    Fleet fleet = server->fleet();
    // (the subscription side goes with the server: the new one starts its own when
    // the client registers again)
    media->Stop();
    server->Stop();
    media.reset();
    server.reset();
    if (downMs > 0) {
        // The block ends the hold before the new servers start; otherwise they would find their
        // own ports taken.
        PortHold hold(address, {port, mediaPort});
        std::this_thread::sleep_for(std::chrono::milliseconds(downMs));
    }
    media = std::make_unique<MediaServer>(fleet);
    server = std::make_unique<Server>(std::move(fleet));
    server->SetServerVersion(version);
    // On false the old pair is already gone and the new one is not joined.
    if (!media->Start(mediaPort, address) || !server->Start(port, address)) return false;
    JoinMedia(*server, *media);
    return true;
}

}  // namespace fleetsim
