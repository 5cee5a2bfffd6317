/*
 * Packs fixed-width fields and whole command messages, and opens and drives the sockets that carry
 * them. Message builds on PutText and needs its zeroed buffer, while SendAll and RecvExact loop
 * because one socket call may move only part of the data.
 */
#include "sim_util.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace fleetsim {

std::string Text(const uint8_t* p, size_t max) {
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), max));
}

// A shorter text leaves the rest of the field as it was, so the field must be zeroed beforehand
// for Text to find its end.
void PutText(uint8_t* p, size_t max, const std::string& s) { std::memcpy(p, s.data(), s.size() < max ? s.size() : max); }

std::vector<uint8_t> Message(uint8_t mainType, uint16_t command, uint8_t result, uint16_t seq,
                             const std::string& session, size_t bodyLen) {
    std::vector<uint8_t> m(kHead + bodyLen, 0);
    m[0] = '#';
    m[1] = 0x08;
    PutU16(&m[2], seq);
    m[4] = result;
    m[5] = mainType;
    PutU16(&m[6], command);
    PutU32(&m[8], uint32_t(m.size()));
    PutText(&m[12], 32, session);
    return m;
}

bool OpenTcpUdp(const std::string& bindAddress, uint16_t port, int backlog, void (*tuneUdp)(int udp), int& tcp,
                int& udp, uint16_t& boundPort) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1) return false;
    for (int tries = 0; tries < 20; ++tries) {
        tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (tuneUdp) tuneUdp(udp);
        // Set again on each try, since getsockname has overwritten addr. With port 0 the system
        // picks the TCP port, getsockname reads it back, and the datagram socket is bound to that
        // same number.
        addr.sin_port = htons(port);
        socklen_t len = sizeof addr;
        if (bind(tcp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockname(tcp, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
            bind(udp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(tcp, backlog) == 0) {
            boundPort = ntohs(addr.sin_port);
            return true;
        }
        close(tcp);
        close(udp);
        tcp = udp = -1;
        // A picked port may be taken on the datagram side, so another is tried; a fixed port gets
        // one attempt.
        if (port != 0) return false;
    }
    return false;
}

bool SendAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool RecvExact(int fd, uint8_t* buf, size_t n, const std::atomic<bool>& stop) {
    size_t got = 0;
    while (got < n) {
        pollfd pfd{fd, POLLIN, 0};
        // Waits at most 100 ms at a time, so a raised stop flag is noticed even when the peer
        // stays silent.
        int r = poll(&pfd, 1, 100);
        if (stop) return false;
        if (r <= 0) continue;
        ssize_t k = recv(fd, buf + got, n - got, 0);
        if (k <= 0) return false;
        got += size_t(k);
    }
    return true;
}

}  // namespace fleetsim
