/*
 * Answers clients over UDP and TCP on one port number: one thread reads datagrams, a second
 * accepts connections, and each connection gets its own thread. A datagram passes the silent
 * switch, the header check and the installed hook before it is dispatched by main type and
 * command; a connection is sorted by its first four bytes. Logins fill the session table, which
 * the pushes and the online checks read. The non-recursive lock_ guards that table, the fault
 * switches and the statistics, so it is released before Reply, TakeDrop or a hook runs. Stop must
 * join the threads before it closes the descriptors they use.
 */
#include "server.h"
#include "device_commands.h"
#include "sim_features.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platlink/md5.h"
#include "sim_util.h"
#include "sub_server.h"
#include "platform_link.h"

namespace fleetsim {
namespace {

// Sent with sizeof minus one, so the terminating zero stays behind. The first byte is not '#', so
// it cannot pass for the start of a packet header.
const char kGarbage[] = "\x01\x02garbage-between-packets\xff\xfe";
// Requests up to this size are read: the status request for 200,000 devices is
// about 6.4 MB.
constexpr uint32_t kMaxTcpRequest = 64u << 20;

}  // namespace

// fleet_ is declared before data_, so the fleet has already been moved in when SimData receives
// it. Keep that member order.
Server::Server(Fleet fleet)
    : fleet_(std::move(fleet)), data_(std::make_unique<SimData>(fleet_)), web_(std::make_unique<WebServer>()) {
    fleet_.IndexDevices();
    // The callback reads udp_ and bind_ when it is called, not when it is made, so the manager can
    // be built before Start has opened the socket.
    mgr_ = std::make_unique<SimMgr>(fleet_, lock_, [this](const std::vector<uint8_t>& m, const sockaddr_in& to,
                                                           bool otherPort) {
        if (!otherPort) {
            sendto(udp_, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            return;
        }
        // A socket bound to the server's address with port zero gets a free port from the kernel.
        // The client then sees the right address but a source port other than the session port.
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        inet_pton(AF_INET, bind_.c_str(), &self.sin_addr);
        bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self);
        sendto(s, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        close(s);
    });
    mgr_->SetMap3(&data_->map3());
}

Server::~Server() { Stop(); }

// With port 0 the chosen number comes back in port_, which later goes into session texts and
// address replies.
bool Server::Start(uint16_t port, const std::string& bindAddress) {
    bind_ = bindAddress;
    if (!OpenTcpUdp(bindAddress, port, 16, nullptr, tcp_, udp_, port_)) return false;
    // Both loops poll the read end, so the pipe has to exist before either thread starts; stop_ is
    // cleared first as well, or the loops would end at once.
    if (pipe2(wake_, O_CLOEXEC) != 0) return false;
    stop_ = false;
    udpThread_ = std::thread([this] { UdpLoop(); });
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void Server::Stop() {
    // The exchange lets one caller do the work and sends a second one, such as the destructor
    // after an explicit Stop, straight back.
    if (stop_.exchange(true)) return;
    if (wake_[1] >= 0) {
        // Nobody reads this byte, so the pipe stays readable and one write wakes both loops.
        [[maybe_unused]] ssize_t n = write(wake_[1], "x", 1);
    }
    if (udpThread_.joinable()) udpThread_.join();
    if (acceptThread_.joinable()) acceptThread_.join();
    web_->Stop();
    std::vector<std::thread> conns;
    {
        // The accept thread is already joined, so no connection can be added after the swap. The
        // joins happen outside connLock_, on the local vector.
        std::lock_guard g(connLock_);
        conns.swap(connThreads_);
    }
    for (auto& t : conns) t.join();
    // the side belongs to this socket: a later server given the same number starts its own
    if (udp_ >= 0) DropSubSide(udp_);
    // Closing waits until all threads are joined; otherwise a loop could poll a number the system
    // has already given to something else. The -1 makes a repeated pass skip the descriptor.
    for (int* fd : {&udp_, &tcp_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

// Before Start has run, bind_ is empty and the web server falls back to loopback. The port is
// stored under lock_ because connection threads read it for the "/3/22" answer.
uint16_t Server::StartWeb(bool anyPort) {
    if (!web_->Start(anyPort ? 0 : uint16_t(fleet_.app.webPort), bind_.empty() ? "127.0.0.1" : bind_)) return 0;
    std::lock_guard g(lock_);
    fleet_.app.webPort = web_->port();
    return web_->port();
}

// The subscription side is found by the number of the UDP socket; while there is none, nothing is
// pushed and the result is 0.
int Server::InjectAlarm(uint16_t type, uint16_t subType, size_t length) {
    SubServer* side = SubSideOf(udp_);
    return side ? side->PushAlarm(type, subType, length) : 0;
}

// Any value from 0 up overrides the user lookup and the password check. A forced 8 also sends the
// redirect addresses stored at that time.
void Server::SetForcedLoginResult(int result) {
    std::lock_guard g(lock_);
    forcedResult_ = result;
}

// The redirect replaces only a login that would have succeeded: a wrong password still gives 1 and
// an unknown user 2.
void Server::SetRedirect(const std::string& lan, const std::string& client1, const std::string& client2,
                         uint16_t port) {
    std::lock_guard g(lock_);
    redirect_ = true;
    redirLan_ = lan;
    redir1_ = client1;
    redir2_ = client2;
    redirPort_ = port;
}

void Server::ClearRedirect() {
    std::lock_guard g(lock_);
    redirect_ = false;
}

void Server::SetServerVersion(uint16_t version) {
    {
        std::lock_guard g(lock_);
        version_ = version;
    }
    data_->SetServerVersion(version);  // the device lists are written for it
}

void Server::SetSilent(bool on) {
    std::lock_guard g(lock_);
    silent_ = on;
}

// Sets the count rather than adding to it. Datagram replies and TCP answers draw on the same
// count.
void Server::DropReplies(int count) {
    std::lock_guard g(lock_);
    drop_ = count;
}

void Server::SetGarbage(bool on) {
    std::lock_guard g(lock_);
    garbage_ = on;
}

void Server::SetTruncate(bool on) {
    std::lock_guard g(lock_);
    truncate_ = on;
}

void Server::SetDatagramHook(DatagramHook hook) {
    std::lock_guard g(lock_);
    datagramHook_ = std::move(hook);
}

void Server::SetHttp(const HttpBehaviour& http) {
    std::lock_guard g(lock_);
    http_ = http;
}

Stats Server::stats() const {
    std::lock_guard g(lock_);
    return stats_;
}

// Each login adds a session under a new key, so a user can have several and stays online until the
// last is logged out. Missing keep-alives do not end a session.
bool Server::IsOnline(const std::string& user) const {
    std::lock_guard g(lock_);
    for (const auto& [s, sess] : sessions_)
        if (sess.user == user) return true;
    return false;
}

// An unknown session gives an empty user name, which the handlers receive in place of a user.
std::string Server::UserOfSession(const std::string& session) const {
    std::lock_guard g(lock_);
    auto it = sessions_.find(session);
    return it == sessions_.end() ? std::string() : it->second.user;
}

bool Server::TakeDrop() {
    std::lock_guard g(lock_);
    if (drop_ > 0) {
        --drop_;
        return true;
    }
    return false;
}

void Server::Reply(const std::vector<uint8_t>& msg, const sockaddr_in& to) {
    bool garbage, truncate;
    {
        std::lock_guard g(lock_);
        garbage = garbage_;
        truncate = truncate_;
    }
    // Runs after the block above has released lock_, because TakeDrop locks it again. A dropped
    // reply sends no garbage either.
    if (TakeDrop()) return;
    auto addr = reinterpret_cast<const sockaddr*>(&to);
    if (garbage) sendto(udp_, kGarbage, sizeof kGarbage - 1, 0, addr, sizeof to);
    size_t n = truncate ? msg.size() / 2 : msg.size();
    sendto(udp_, msg.data(), n, 0, addr, sizeof to);
}

// Reads up to byte 432 of the request (176 + 256) without checking n; HandleDatagram calls it only
// for requests of exactly 468 bytes.
std::vector<uint8_t> Server::LoginReply(const uint8_t* req, size_t n, const sockaddr_in& from) {
    const std::string user = Text(req + 144, 32);
    const std::string digest = Text(req + 176, 256);
    std::lock_guard g(lock_);
    ++stats_.loginRequests;
    stats_.lastUser = user;
    stats_.lastLoginSession = Text(req + 12, 32);
    stats_.lastLoginRequest.assign(req, req + n);
    const User* u = fleet_.FindUser(user);
    int result;
    // The first matching rule decides: forced result, unknown user, the user's own fixed result,
    // wrong digest, then redirect or success. The expected digest is the stored one if present, an
    // empty text for an empty password, and otherwise the MD5 of the password.
    if (forcedResult_ >= 0) result = forcedResult_;
    else if (!u) result = 2;
    else if (u->loginResult) result = u->loginResult;
    else if (digest != (!u->passwordDigest.empty() ? u->passwordDigest
                        : u->password.empty()  ? std::string()
                                               : platlink::Md5Hex(u->password)))
        result = 1;
    else result = redirect_ ? 8 : 0;
    auto m = Message(1, 2, uint8_t(result), GetU16(req + 2), "", 246);
    if (result == 0) {
        char session[40];
        // Always 32 characters, 8 + 8 + 16, which fills the header's session field exactly. The
        // first login on port 8000 gets 00001F40, 00000001 and 000000000005EED5 joined together;
        // the counter keeps later keys distinct.
        std::snprintf(session, sizeof session, "%08X%08X%016X", unsigned(port_), ++sessionCounter_, 0x5eed5u);
        // The sender's address is kept because pushes go there later. Only result 0 creates a
        // session; a redirected client gets none.
        sessions_[session] = Session{user, from};
        newestSession_ = session;
        PutText(&m[52], 39, session);
        PutText(&m[12], 32, session);
    } else if (result == 8) {
        PutText(&m[96], 127, redirLan_);
        PutText(&m[224], 31, redir1_);
        PutText(&m[256], 31, redir2_);
        PutU16(&m[290], redirPort_);
    }
    PutU16(&m[292], version_);
    return m;
}

void Server::HandleDatagram(const uint8_t* data, size_t n, const sockaddr_in& from) {
    {
        std::lock_guard g(lock_);
        if (silent_) return;
    }
    // The length field must equal the datagram's size, so a cut or padded datagram is ignored
    // without an answer.
    if (n < kHead || data[0] != '#' || data[1] != 0x08 || GetU32(data + 8) != n) return;
    DatagramHook hook;
    {
        std::lock_guard g(lock_);
        // The hook is copied and called without the lock: its reply function ends in Reply, which
        // takes lock_ and would deadlock.
        hook = datagramHook_;
    }
    if (hook && hook(data, n, [&](const std::vector<uint8_t>& m) { Reply(m, from); })) return;
    const uint8_t mainType = data[5];
    const uint16_t cmd = GetU16(data + 6);
    const std::string session = Text(data + 12, 32);
    // Feature handlers come before the manager and the data handlers, but never see main type 1. A
    // reply dropped by the manager does not reach Reply and so leaves the DropReplies count alone.
    if (mainType != 1 && FeatureDatagram(*this, data, n, UserOfSession(session), [&](const std::vector<uint8_t>& m) {
            if (!mgr_->TakeDroppedReply()) Reply(m, from);
        })) {
        mgr_->NoteCommand(data, n);
        return;
    }
    if (mainType == 1 && cmd == 1 && n == 468) {
        Reply(LoginReply(data, n, from), from);
    } else if (mainType == 1 && cmd == 5) {
        {
            std::lock_guard g(lock_);
            ++stats_.keepAlives;
        }
        Reply(Message(1, 5, 0, GetU16(data + 2), session, 0), from);
    } else if (mainType == 1 && cmd == 3) {
        std::lock_guard g(lock_);
        ++stats_.logouts;
        // A logout is not answered. newestSession_ keeps its value, so after the newest session
        // logs out pushes fail even if older sessions remain.
        sessions_.erase(session);
    } else if (mainType == 1 && (cmd == 8 || cmd == 12 || cmd == 14 || cmd == 16 || cmd == 18)) {
        std::lock_guard g(lock_);
        // Acknowledgements are only recorded. The sequence number lets a caller match them with
        // the push that was sent.
        stats_.acks.push_back(Ack{cmd, GetU16(data + 2), session});
    } else if (mainType == 66) {
        SubSideDatagram(fleet_, udp_, bind_, data, n, from);  // subscriptions: redirect to their side
    } else if (mgr_->Handle(data, n, from, UserOfSession(session))) {
    } else if (mainType == 3 && cmd == 1) {
        if (auto m = data_->HandleAddrRequest(data, n, bind_, port_)) Reply(*m, from);
    } else if (mainType == 3 && cmd == 18) {
        if (auto m = data_->HandleServerAddr(data, n, bind_, port_)) Reply(*m, from);
    } else if (mainType == 2 && cmd == 48 && n >= kHead + 36) {
        const std::string idno = Text(data + kHead, 32);
        const uint32_t channel = GetU32(data + kHead + 32);
        const Device* dev = fleet_.FindReporter(idno);
        auto m = Message(2, 49, 0, GetU16(data + 2), "", 36);
        // The channel is a zero-based index, so with 4 channels the valid values are 0 to 3. An
        // unknown device or channel sets byte 4 of the reply and writes no count.
        if (!dev || channel >= dev->channels.size()) m[4] = 1;
        else PutU32(&m[kHead], uint32_t(dev->channels[channel].freePresets));
        Reply(m, from);
    }
}

void Server::UdpLoop() {
    uint8_t buf[2048];
    while (!stop_) {
        pollfd pfd[2] = {{udp_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(pfd, 2, 200) <= 0 || !(pfd[0].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // A datagram over 2048 bytes is cut to the buffer, and its length field then no longer
        // matches, so HandleDatagram ignores it.
        ssize_t n = recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0) HandleDatagram(buf, size_t(n), from);
    }
}

// Sends directly, not through Reply, so the fault switches do not touch pushes. The sequence
// starts at 100 and is raised first, so the first push carries 101.
bool Server::SendPush(uint16_t command) {
    sockaddr_in to;
    std::string session;
    uint16_t seq;
    {
        std::lock_guard g(lock_);
        auto it = sessions_.find(newestSession_);
        if (it == sessions_.end()) return false;
        to = it->second.client;
        session = it->first;
        seq = ++pushSeq_;
    }
    auto m = Message(1, command, 0, seq, session, 0);
    return sendto(udp_, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == ssize_t(m.size());
}

bool Server::SendSpoofedPush(uint16_t command) {
    sockaddr_in to;
    std::string session;
    {
        std::lock_guard g(lock_);
        auto it = sessions_.find(newestSession_);
        if (it == sessions_.end()) return false;
        to = it->second.client;
        session = it->first;
    }
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    inet_pton(AF_INET, bind_.c_str(), &self.sin_addr);
    bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self);  // same address, another port
    // Uses a fixed sequence number and leaves pushSeq_ alone, so the numbering of the real pushes
    // has no gap.
    auto m = Message(1, command, 0, 7, session, 0);
    bool ok = sendto(s, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == ssize_t(m.size());
    close(s);
    return ok;
}

void Server::AcceptLoop() {
    while (!stop_) {
        pollfd pfd[2] = {{tcp_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(pfd, 2, 200) <= 0 || !(pfd[0].revents & POLLIN)) continue;
        int fd = accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The thread owns fd and closes it on whichever path HandleConnection returns. Finished
        // threads stay in the vector until Stop joins them.
        std::lock_guard g(connLock_);
        connThreads_.emplace_back([this, fd] {
            HandleConnection(fd);
            close(fd);
        });
    }
}

std::string Server::HttpAnswer(const std::string& request) {
    HttpBehaviour h;
    {
        std::lock_guard g(lock_);
        h = http_;
        ++stats_.httpRequests;
        stats_.lastHttpRequest = request;
    }
    std::string body = h.body;
    if (h.useDefaultBody && body.empty()) {
        // For "GET /a?x=1 HTTP/1.1" the '?' is at 6 and the next space at 10, so the query is the
        // three characters "x=1". Without a '?' it is empty.
        size_t q = request.find('?');
        size_t sp = request.find(' ', q == std::string::npos ? 0 : q);
        std::string query = (q == std::string::npos || sp == std::string::npos) ? "" : request.substr(q + 1, sp - q - 1);
        body = "{\"result\":0,\"query\":\"" + query + "\"}";
    }
    const char* reason = h.status == 200 ? "OK" : h.status == 404 ? "Not Found" : "Error";
    std::string resp = "HTTP/1.1 " + std::to_string(h.status) + " " + reason + "\r\nContent-Type: text/html\r\n";
    if (!h.noContentLength) resp += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    resp += "\r\n" + body;
    return resp;
}

void Server::HandleConnection(int fd) {
    uint8_t first[kHead];
    // Wait for the first bytes: a command header or an HTTP request line.
    if (!RecvExact(fd, first, 4, stop_)) return;
    bool silent, garbage, truncate;
    {
        std::lock_guard g(lock_);
        silent = silent_;
        garbage = garbage_;
        truncate = truncate_;
    }
    if (first[0] == '#') {
        if (!RecvExact(fd, first + 4, kHead - 4, stop_)) return;
        const uint32_t total = GetU32(first + 8);
        // The total includes the header, so the lower bound keeps the subtraction below from
        // wrapping, and the upper bound limits the allocation.
        if (total < kHead || total > kMaxTcpRequest) return;
        std::vector<uint8_t> body(total - kHead);
        if (!body.empty() && !RecvExact(fd, body.data(), body.size(), stop_)) return;
        // The client sees an open connection without an answer until the server stops. While
        // silent is set, TakeDrop is not called and the drop count is kept.
        if (silent || TakeDrop()) {
            while (!stop_) usleep(50000);
            return;
        }
        const uint16_t cmd = GetU16(first + 6);
        std::vector<uint8_t> m;
        if (first[5] == 1 && cmd == 19 && body.size() >= 420) {
            // These offsets count from the end of the header, unlike those in LoginReply, which
            // count from the start of the packet.
            const User* u = fleet_.FindUser(Text(body.data() + 96, 32));
            const std::string digest = Text(body.data() + 128, 256);
            uint8_t result = !u ? 2 : digest != Shell3CurrentDigest(*u) ? 1 : 0;
            m = Message(1, 20, result, 0, "", 0);
        } else if (first[5] == 1 && cmd == 21 && body.size() >= 40) {
            m = Message(1, 22, IsOnline(Text(body.data(), 40)) ? 0 : 1, 0, "", 0);
        } else if (FeatureConnection(*this, fd, first, body, UserOfSession(Text(first + 12, 32)), stop_)) {
            return;
        } else {
            // This handler and the feature handlers above get the socket itself, so the garbage
            // and truncate steps below apply only to answers built in m.
            data_->HandleTcp(fd, first, body, UserOfSession(Text(first + 12, 32)), bind_, port_, stop_);
            return;
        }
        if (garbage) SendAll(fd, kGarbage, sizeof kGarbage - 1);
        SendAll(fd, m.data(), truncate ? m.size() / 2 : m.size());
        return;
    }
    // The web-port query: the five characters "/3/22" and nothing around them; the
    // answer is an HTTP reply whose body names the web port.
    if (std::memcmp(first, "/3/2", 4) == 0) {
        uint8_t last = 0;
        if (!RecvExact(fd, &last, 1, stop_) || last != '2') return;
        if (silent || TakeDrop()) {
            while (!stop_) usleep(50000);
            return;
        }
        int webPort;
        {
            std::lock_guard g(lock_);
            webPort = fleet_.app.webPort;
        }
        const std::string body = "{\"result\":0,\"port\":" + std::to_string(webPort) + ",\"ok\":1}";
        const std::string resp = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
        SendAll(fd, resp.data(), truncate ? resp.size() / 2 : resp.size());
        return;
    }
    // HTTP: read the header, then the Content-Length body.
    std::string req(reinterpret_cast<char*>(first), 4);
    // Ends at the blank line or once 65,536 bytes are held; what has arrived by then is the
    // request.
    while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
        char c[1024];
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) {
            if (stop_) return;
            continue;
        }
        ssize_t k = recv(fd, c, sizeof c, 0);
        if (k <= 0) return;
        req.append(c, size_t(k));
    }
    if (silent || TakeDrop()) {
        while (!stop_) usleep(50000);
        return;
    }
    std::string resp = HttpAnswer(req);
    if (truncate) {
        resp.resize(resp.size() / 2);
        SendAll(fd, resp.data(), resp.size());
        return;
    }
    size_t piece;
    {
        std::lock_guard g(lock_);
        piece = http_.pieceSize;
    }
    // A step of zero would never advance the loop. With a piece size of 100, a 250-byte answer
    // goes out as 100, 100 and 50 bytes, with a short pause after each.
    if (piece == 0) piece = resp.size();
    for (size_t off = 0; off < resp.size(); off += piece) {
        if (!SendAll(fd, resp.data() + off, std::min(piece, resp.size() - off))) return;
        if (piece < resp.size()) usleep(2000);
    }
    // Keep the connection until the client closes it.
    char c;
    pollfd pfd{fd, POLLIN, 0};
    // Waits at most 50 times 100 ms, about five seconds, for an idle client; a close by the client
    // ends it sooner.
    for (int i = 0; i < 50 && !stop_; ++i)
        if (poll(&pfd, 1, 100) > 0) {
            if (recv(fd, &c, 1, 0) <= 0) break;
        }
}

void Server::GiveDevicesTextAbility() {
    {
        std::lock_guard g(lock_);
        GiveTextAbility(fleet_);
    }
    // Cleared after the change, not before: a list built in between would keep the old abilities.
    data_->ClearDevListCache();
}

}  // namespace fleetsim
