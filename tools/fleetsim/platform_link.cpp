/*
 * Answers business requests from one process-wide link flag and a fleet lookup, picks the digest a
 * login currently matches, and runs a loopback web server whose bodies need not match their
 * announced length. The flag outlives any one request or fleet, so code that needs an unlinked
 * start resets it first. The web server takes one connection at a time on its own thread.
 */
#include "platform_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platlink/md5.h"

namespace fleetsim {

namespace {
std::atomic<bool> g_linked{false};
}

// The kind is read from bytes 0 to 3, least significant first. A short record answers 1 whatever
// its kind and leaves the link flag as it was.
uint8_t Shell3BusinessResult(const std::vector<uint8_t>& body, const Fleet& fleet) {
    if (body.size() < 580) return 1;
    const int kind = int(uint32_t(body[0]) | uint32_t(body[1]) << 8 | uint32_t(body[2]) << 16 | uint32_t(body[3]) << 24);
    switch (kind) {
    case 6: g_linked = true; return 0;
    case 7: g_linked = false; return 0;
    case 8: return g_linked ? 0 : 2;
    case 1: case 2: case 3: case 4: {
        const char* id = reinterpret_cast<const char*>(&body[4]);
        // strnlen keeps the read inside the 32-byte field when the identity fills it with no
        // terminating zero.
        const std::string idno(id, strnlen(id, 32));
        return fleet.FindReporter(idno) ? 0 : 1;
    }
    default: return 0;  // other kinds are relayed as they come
    }
}

bool Shell3Linked() { return g_linked; }
void Shell3ResetLink() { g_linked = false; }

std::string Shell3CurrentDigest(const User& u) {
    if (!u.passwordDigest.empty()) return u.passwordDigest;
    return u.password.empty() ? std::string() : platlink::Md5Hex(u.password);
}

CutShortWebServer::~CutShortWebServer() { Stop(); }

bool CutShortWebServer::Start() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one and getsockname writes it back into `a`.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void CutShortWebServer::Loop() {
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        // Stop only sets a flag and does not wake this poll, so the 100 ms timeout bounds how long
        // stopping waits here.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        char buf[4096];
        std::string req;
        while (req.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, size_t(n));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                 std::to_string(announced_) + "\r\n\r\n";
        // With 1000 announced and 400 sent, the client sees the connection end 600 bytes early.
        std::string body(sent_, 'x');
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

// The thread is joined before the socket is closed, so Loop never polls a closed descriptor. A
// second call finds nothing left to join or close, which lets the destructor follow an explicit
// Stop.
void CutShortWebServer::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
    listen_ = -1;
}

}  // namespace fleetsim
