#pragma once
// The subscription side of the simulated platform: a session server for the
// subscription protocol (main type 66) on its own loopback port. It registers
// subscribers, takes their device lists, answers keep-alives, moves the fleet and
// pushes running states and alarms at a set rate; it also answers the
// device-status request (2/13) on its TCP port. Test and benchmark controls push
// chosen bodies, faults and bursts.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "fleet.h"
#include "name_index.h"
#include "sub_motion.h"

namespace fleetsim {

struct SubOptions {
    bool streaming = true;           // move the fleet and push on its own
    uint32_t stepMs = 100;           // motion and push step
    uint32_t stateIntervalMs = 1000; // each subscribed device's running state, this often
    uint32_t alarmIntervalMs = 5000; // one alarm to each alarm subscriber, this often (0: none)
    bool ackWanted = false;          // pushes ask for acknowledgement
};

// Options from the environment of the fleetsim program: FLEETSIM_SUB_STEP_MS,
// FLEETSIM_SUB_STATE_MS, FLEETSIM_SUB_ALARM_MS, FLEETSIM_SUB_ACK (0/1), FLEETSIM_SUB_STREAM (0/1).
SubOptions SubOptionsFromEnv();

struct SubStats {
    int registers = 0;
    int keepAlives = 0;
    int logouts = 0;
    int acks = 0;
    int statusRequests = 0;
    std::vector<std::string> registerSessions;      // session text of every register message
    std::vector<std::vector<std::string>> devLists;  // every device list received
    std::vector<uint16_t> devListCounts;             // the count field of each
    uint64_t pushes = 0;
};

class SubServer {
public:
    explicit SubServer(const Fleet& fleet, SubOptions options = {});
    ~SubServer();
    SubServer(const SubServer&) = delete;
    SubServer& operator=(const SubServer&) = delete;

    bool Start(uint16_t port = 0, const std::string& bindAddress = "127.0.0.1");
    void Stop();
    uint16_t port() const { return port_; }
    const std::string& address() const { return bind_; }

    SubStats stats() const;
    // A subscriber has registered since the start.
    bool AnyRegistered() const;
    int Subscribers(int kind) const;
    // Device set of the newest subscriber of the kind.
    std::vector<std::string> DeviceSet(int kind) const;

    void SetSilent(bool on);                 // answers and pushes nothing
    void SetDevListResult(uint8_t result);   // result byte of 66/8
    void SetStatusResult(uint8_t result);    // result byte of 2/14
    // 2/14 also carries one status byte per record (1 known device, 0 unknown).
    void SetStatusBytes(bool on);
    void SetStreaming(bool on);

    // One push of `body` to every subscriber of the kind; the number sent.
    int Push(int kind, const std::vector<uint8_t>& body, bool ackWanted = false);
    // The same from another port of the same address.
    int PushSpoofed(int kind, const std::vector<uint8_t>& body);
    // A datagram made from the subscriber's key to every subscriber of the kind.
    int PushCustom(int kind, const std::function<std::vector<uint8_t>(const std::string& key, uint16_t seq)>& make);
    int SendRegisterAgain(int kind);
    // An alarm of `type` and `subType` from a fleet device, `length` bytes long: the
    // 748-byte record, then filler bytes (0xA5); shorter lengths cut the record. To
    // every alarm subscriber; the number sent.
    int PushAlarm(uint16_t type, uint16_t subType, size_t length);
    // Running states of the subscribed devices, `count` in all, to every running-state
    // subscriber as fast as the socket takes them. Each state carries its number
    // (from `first`) in the bytes at 32+48. With `to`, the same datagrams (those of
    // the first subscriber) go to that address instead. The number of datagrams sent.
    size_t Blast(size_t count, uint32_t first = 0, const sockaddr_in* to = nullptr);

    // A device taken online or offline: an offline device's running state is pushed
    // no more and it raises no alarm until it is back. False for an unknown device.
    bool SetDeviceOnline(const std::string& idno, bool online);

    // Runs `fn` on the moving fleet under the server's lock (states set this way are
    // what the next pushes carry).
    template <typename Fn>
    void WithMotion(Fn&& fn) {
        std::lock_guard g(lock_);
        fn(motion_);
    }

    // A push datagram as the server sends it.
    static std::vector<uint8_t> MakePush(const std::string& key, uint16_t seq, const uint8_t* body, size_t length,
                                         bool ackWanted);

private:
    struct Subscriber {
        sockaddr_in addr{};
        int kind = 0;
        std::string key;
        std::vector<size_t> devices;  // indices into the motion
        bool notifyEvents = false;
        uint16_t seq = 0;
        uint64_t order = 0;
    };

    void UdpLoop();
    void AcceptLoop();
    void PushLoop();
    void HandleDatagram(const uint8_t* data, size_t n, const sockaddr_in& from);
    void HandleConnection(int fd);
    void SendTo(const std::vector<uint8_t>& m, const sockaddr_in& to);
    size_t SendBatch(std::vector<std::vector<uint8_t>>& msgs, std::vector<sockaddr_in>& to);
    std::vector<Subscriber*> OfKind(int kind);

    FleetMotion motion_;
    NameIndex index_;
    SubOptions options_;
    std::string bind_;
    uint16_t port_ = 0;
    int udp_ = -1;
    int tcp_ = -1;
    std::atomic<bool> stop_{true};
    std::thread udpThread_, acceptThread_, pushThread_;

    mutable std::mutex lock_;
    std::map<std::string, Subscriber> subs_;  // by key
    uint64_t keyCounter_ = 0;
    bool silent_ = false;
    bool streaming_ = true;
    uint8_t devListResult_ = 0;
    uint8_t statusResult_ = 0;
    bool statusBytes_ = false;
    uint32_t alarmSeq_ = 0;
    SubStats stats_;
};

// The subscription side started for the main server's datagram socket, or null.
SubServer* SubSideOf(int udpSock);
// The subscription side of the main server's datagram socket, started now (with
// SubOptionsFromEnv, from `fleet` as it is now) when there is none; null when it
// cannot start.
SubServer* EnsureSubSide(const Fleet& fleet, int udpSock, const std::string& bindAddress);
// Stops and forgets the subscription side of the datagram socket: the main server
// calls it before it closes the socket, so that a server that gets the same socket
// number later starts a side of its own fleet. (Whoever still holds the side holds
// a stopped one: it stays until the process ends, knows nobody and pushes nothing.)
void DropSubSide(int udpSock);

// Hook of the main server: a subscription register message that reaches the
// directory port is answered with a redirect to the subscription side, which is
// started (EnsureSubSide) on first use for that server. True when the datagram was
// a subscription message.

bool SubSideDatagram(const Fleet& fleet, int udpSock, const std::string& bindAddress, const uint8_t* data, size_t n,
                     const sockaddr_in& from);

}  // namespace fleetsim
