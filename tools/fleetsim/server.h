#pragma once
// The simulated platform server: directory and session server on one loopback
// port (UDP for login, keep-alive, logout, pushes and presets; TCP for the checks
// and the HTTP commands).
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fleet.h"
#include "sim_data.h"
#include "sim_mgr.h"
#include "web_server.h"

namespace fleetsim {

struct Ack {
    uint16_t command = 0;
    uint16_t seq = 0;
    std::string session;
};

struct Stats {
    int loginRequests = 0;
    int keepAlives = 0;
    int logouts = 0;
    std::vector<Ack> acks;
    std::string lastUser;
    std::string lastLoginSession;  // session text in the last login request's header
    std::vector<uint8_t> lastLoginRequest;
    std::string lastHttpRequest;
    int httpRequests = 0;
};

struct HttpBehaviour {
    int status = 200;
    // Body of the answer; when empty, a small JSON text echoing the query.
    std::string body;
    bool useDefaultBody = true;
    size_t pieceSize = 0;      // >0: the answer goes out in pieces of this size
    bool noContentLength = false;
};

class Server {
public:
    explicit Server(Fleet fleet);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds UDP and TCP to the same port on `bindAddress` (port 0: one is chosen).
    bool Start(uint16_t port = 0, const std::string& bindAddress = "127.0.0.1");
    void Stop();
    uint16_t port() const { return port_; }
    const std::string& address() const { return bind_; }

    // Login answers.
    void SetForcedLoginResult(int result);  // -1: answer by the fleet
    void SetRedirect(const std::string& lan, const std::string& client1, const std::string& client2, uint16_t port);
    void ClearRedirect();
    void SetServerVersion(uint16_t version);
    uint16_t serverVersion() const { std::lock_guard g(lock_); return version_; }

    // Faults.
    void SetSilent(bool on);            // answers nothing at all
    void DropReplies(int count);        // the next `count` replies are not sent
    void SetGarbage(bool on);           // garbage goes out before every reply
    void SetTruncate(bool on);          // replies are cut short
    void SetHttp(const HttpBehaviour& http);

    // Sends a push 1/command to the client of the newest session; false when none.
    bool SendPush(uint16_t command);
    // Sends a datagram to the newest session's client from another socket (spoofing).
    bool SendSpoofedPush(uint16_t command);

    Stats stats() const;
    bool IsOnline(const std::string& user) const;
    // A handler asked first for every well-formed datagram (the media server's
    // address requests); true when it took the datagram. `reply` answers from this
    // server's socket, with the reply faults applied.
    using DatagramHook = std::function<bool(const uint8_t* data, size_t n,
                                            const std::function<void(const std::vector<uint8_t>&)>& reply)>;
    void SetDatagramHook(DatagramHook hook);
    // Downloads, queries and data channels.
    SimData& data() { return *data_; }
    // Management commands.
    SimMgr& mgr() { return *mgr_; }
    // Every device without abilities of its own takes text messages (ability bit 3);
    // call before clients log in.
    void GiveDevicesTextAbility();
    // The web port (logo files): listens on the fleet's web port, or on a free one
    // when `anyPort` is set or that port is taken; the application information then
    // names the port in use. Call before clients log in. 0 when it cannot listen.
    uint16_t StartWeb(bool anyPort);
    WebServer& web() { return *web_; }
    // Pushes an alarm record of `type` (and `subType`) with `length` bytes to every
    // alarm subscriber of this server's subscription side: a 748-byte alarm of a
    // fleet device, then filler bytes (0xA5) up to `length`. The number of pushes.
    int InjectAlarm(uint16_t type, uint16_t subType, size_t length);
    std::string UserOfSession(const std::string& session) const;
    // The fleet for run-time changes (fleet_changes.cpp) and the session socket.
    Fleet& fleet() { return fleet_; }
    // Held while the fleet's devices are read or changed by the management commands;
    // never held across a wait.
    std::mutex& fleetLock() { return lock_; }
    int udpSocket() const { return udp_; }

private:
    struct Session {
        std::string user;
        sockaddr_in client{};
    };

    void UdpLoop();
    void AcceptLoop();
    void HandleConnection(int fd);
    void HandleDatagram(const uint8_t* data, size_t n, const sockaddr_in& from);
    void Reply(const std::vector<uint8_t>& msg, const sockaddr_in& to);
    bool TakeDrop();
    std::vector<uint8_t> LoginReply(const uint8_t* req, size_t n, const sockaddr_in& from);
    std::string HttpAnswer(const std::string& request);

    Fleet fleet_;
    std::unique_ptr<SimData> data_;
    std::unique_ptr<SimMgr> mgr_;
    std::unique_ptr<WebServer> web_;
    std::string bind_;
    uint16_t port_ = 0;
    int udp_ = -1;
    int tcp_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread udpThread_;
    std::thread acceptThread_;
    std::mutex connLock_;
    std::vector<std::thread> connThreads_;

    mutable std::mutex lock_;
    int forcedResult_ = -1;
    bool redirect_ = false;
    std::string redirLan_, redir1_, redir2_;
    uint16_t redirPort_ = 0;
    uint16_t version_ = 1;
    bool silent_ = false;
    int drop_ = 0;
    bool garbage_ = false;
    bool truncate_ = false;
    HttpBehaviour http_;
    DatagramHook datagramHook_;
    std::map<std::string, Session> sessions_;
    std::string newestSession_;
    uint32_t sessionCounter_ = 0;
    uint16_t pushSeq_ = 100;
    Stats stats_;
};

}  // namespace fleetsim
