/*
 * Carries one command and its reply over TCP or UDP, with a poll of limited length before each
 * send and receive. A request is a 48-byte header followed by the body; the header that comes back
 * is checked before its length field is used, and the result byte and the body go into a Reply.
 * That Reply is emptied first, so a failed request leaves nothing of an earlier one in it. The
 * ToHost variants use a socket of their own and close it, the others leave the caller's socket
 * open. Each limit covers one wait, not the whole exchange.
 */
#include "platlink/sock_ops.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "foundation/socket_helpers.h"
#include "foundation/thread_base.h"
#include "platlink/timings.h"
#include "platwire/av_parse.h"
#include "platwire/cmd_head.h"

namespace platlink {
namespace {

// Asked for once a reply body exceeds 4 * 512000 = 2,048,000 bytes; the kernel may grant less than
// these 4 MiB.
constexpr int kLongReplySockBuf = 4 << 20;

// A datagram that poll announced can still be discarded before it is read; on a blocking socket
// the read would then wait with no limit.
void SetNonBlocking(int s) {
    int fl = fcntl(s, F_GETFL, 0);
    fcntl(s, F_SETFL, fl | O_NONBLOCK);
}

// An error or a hang-up counts as ready, so that the send or receive that follows meets it and
// reports it. A descriptor that is not open yields POLLNVAL alone and so false.
bool WaitFor(int s, short events, uint32_t timeoutMs) {
    if (s < 0) return false;
    pollfd pfd{s, events, 0};
    for (;;) {
        // poll takes a negative time as no limit: 0xFFFFFFFF would become -1, hence the cap at the
        // largest int.
        int r = poll(&pfd, 1, int(timeoutMs > 0x7FFFFFFF ? 0x7FFFFFFF : timeoutMs));
        // A signal starts the wait again with the full time.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        return (pfd.revents & (events | POLLERR | POLLHUP)) != 0;
    }
}

// Header and body share one buffer because a datagram has to leave in a single sendto. The length
// in the header includes the header itself: a body of 100 bytes is announced as 148.
std::vector<uint8_t> BuildMessage(const char* session, uint8_t mainType, uint16_t command, uint16_t seq,
                                  const void* body, size_t length) {
    std::vector<uint8_t> msg(kCmdHeadSize + length);
    MakeCmdHead(msg.data(), mainType, command, uint32_t(kCmdHeadSize + length), session, seq);
    if (length) std::memcpy(msg.data() + kCmdHeadSize, body, length);
    return msg;
}

}  // namespace

int CreateUdpSocket(int& sock) {
    sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        sock = kInvalidSocket;
        return 1;
    }
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    SetNonBlocking(sock);
    return 0;
}

int Resolve(const char* host, uint16_t port, sockaddr_in& addr) {
    return ::ResolveSockAddr(host, port, &addr, int(GetTimings().resolveMs));
}

int ConnectTcp(const char* host, uint16_t port, uint32_t timeoutMs) {
    int s = kInvalidSocket;
    // Capped for the same reason as in WaitFor: the value must not turn negative as an int.
    const int ms = timeoutMs > 0x7FFFFFFF ? 0x7FFFFFFF : int(timeoutMs);
    if (::ConnectHostWithTimeout(&s, host, port, ms) != 0) return kInvalidSocket;
    return s;
}

// Resets the caller's variable, so a second call returns 1 instead of closing a descriptor number
// the system may have handed out again.
int CloseSocket(int& sock) {
    if (sock < 0) return 1;
    shutdown(sock, SHUT_RDWR);
    close(sock);
    sock = kInvalidSocket;
    return 0;
}

int SetSendBuffer(int sock, int size) {
    return setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0 ? 0 : 1;
}
int SetRecvBuffer(int sock, int size) {
    return setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0 ? 0 : 1;
}
bool WaitReadable(int sock, uint32_t timeoutMs) { return WaitFor(sock, POLLIN, timeoutMs); }
bool WaitWritable(int sock, uint32_t timeoutMs) { return WaitFor(sock, POLLOUT, timeoutMs); }

// 0 stands for a timeout as well as an error, so callers compare the result with the length they
// passed.
int SendDatagram(int sock, const void* bytes, size_t length, const sockaddr_in& to, uint32_t timeoutMs) {
    if (!WaitWritable(sock, timeoutMs)) return 0;
    ssize_t n = sendto(sock, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n < 0 ? 0 : int(n);
}

// The time spent resolving comes on top of timeoutMs.
int SendDatagramToHost(int sock, const void* bytes, size_t length, const char* host, uint16_t port,
                       uint32_t timeoutMs) {
    sockaddr_in to;
    if (Resolve(host, port, to) != 0) return 0;
    return SendDatagram(sock, bytes, length, to, timeoutMs);
}

// A datagram longer than `size` is cut and its rest is lost. `from` is written only when bytes
// were received.
int RecvDatagram(int sock, void* buffer, size_t size, sockaddr_in* from, uint32_t timeoutMs) {
    if (!WaitReadable(sock, timeoutMs)) return 0;
    sockaddr_in src{};
    socklen_t len = sizeof src;
    ssize_t n = recvfrom(sock, buffer, size, 0, reinterpret_cast<sockaddr*>(&src), &len);
    if (n <= 0) return 0;
    if (from) *from = src;
    return int(n);
}

// Success is a result equal to `length`. A timeout returns the part already sent, an error returns
// 0 even if bytes went out before it.
int SendAll(int sock, const void* bytes, size_t length, uint32_t timeoutMs) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t sent = 0;
    while (sent < length) {
        if (!WaitWritable(sock, timeoutMs)) break;
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed raises SIGPIPE, which
        // by default ends the process.
        ssize_t n = send(sock, p + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return 0;
        sent += size_t(n);
    }
    return int(sent);
}

int RecvSome(int sock, void* buffer, size_t size, uint32_t timeoutMs) {
    if (!WaitReadable(sock, timeoutMs)) return 0;
    for (;;) {
        ssize_t n = recv(sock, buffer, size, 0);
        if (n > 0) return int(n);
        if (n < 0 && errno == EINTR) continue;
        // Readiness can vanish between poll and recv; that counts as nothing arrived, not as a
        // broken connection.
        if (n < 0 && errno == EAGAIN) return 0;
        return -1;
    }
}

int RecvIntoSplitter(int sock, CAVParse& parse, uint8_t* buffer, size_t size, uint32_t timeoutMs) {
    const size_t space = parse.FreeSpace();
    // Full without a whole packet in it: only a peer that breaks the framing does that.
    if (space == 0) return -1;
    // With a 1460-byte buffer and 500 bytes free in the splitter only 500 are read; the rest stays
    // in the socket for the next call.
    const int n = RecvSome(sock, buffer, size < space ? size : space, timeoutMs);
    if (n <= 0) return n;
    return parse.InputData(buffer, size_t(n)) == CAVParse::kInputOk ? n : -1;
}

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// After a 1 the stream may stand in the middle of a message, so the socket is not fit for another
// request.
int TcpRequest(int sock, const char* session, uint8_t mainType, uint16_t command, const void* body,
               size_t length, uint16_t replyCommand, uint32_t sendMs, uint32_t recvMs, Reply& reply) {
    reply = Reply{};
    if (sock < 0) return 1;
    SetSendBuffer(sock, kRequestSockBuf);
    SetRecvBuffer(sock, kRequestSockBuf);
    uint8_t head[kCmdHeadSize];
    MakeCmdHead(head, mainType, command, uint32_t(kCmdHeadSize + length), session, 0);
    if (SendAll(sock, head, sizeof head, sendMs) != int(sizeof head)) return 1;
    if (length && SendAll(sock, body, length, sendMs) != int(length)) return 1;

    // The header may arrive in more than one segment: collect all 48 bytes first.
    uint8_t piece[kReadPiece];
    // Collects the header and whatever body bytes come with it, at most 47 + 1460 = 1507 bytes.
    std::vector<uint8_t> first;
    while (first.size() < kCmdHeadSize) {
        int n = RecvSome(sock, piece, sizeof piece, recvMs);
        if (n <= 0) return 1;
        first.insert(first.end(), piece, piece + n);
    }
    if (!IsCmdReply(first.data(), mainType, replyCommand)) return 1;
    const uint32_t total = GetU32(first.data() + 8);
    // A total below 48 would wrap around in the subtraction that follows and announce an enormous
    // body.
    if (total < kCmdHeadSize || total > kMaxReplyLength) return 1;
    // Example: total 1048 gives a body of 1000; if 1460 bytes were already read, `have` is 1412
    // and is cut to 1000.
    const size_t bodyLen = total - kCmdHeadSize;
    reply.result = first[4];
    size_t have = first.size() - kCmdHeadSize;
    if (have > bodyLen) have = bodyLen;  // bytes beyond the announced message are not ours
    // The socket reads straight into the body. A large body is address space that
    // is backed only as its bytes arrive, so a header announcing a large reply
    // costs nothing until the bytes are really there. A long reply gets a larger
    // socket buffer so that the sender is not throttled.
    if (bodyLen > size_t(kRequestSockBuf) * 4) SetRecvBuffer(sock, kLongReplySockBuf);
    if (!reply.body.Reserve(bodyLen)) {
        reply = Reply{};
        return 1;
    }
    // An empty body has no storage and End() is null, so nothing may be copied then.
    if (have) std::memcpy(reply.body.End(), first.data() + kCmdHeadSize, have);
    reply.body.Grow(have);
    // Room() falls to 0 exactly at the announced end, so no recv here reaches into a following
    // message. A reply without a body skips the loop.
    while (reply.body.Room() > 0) {
        const int n = RecvSome(sock, reply.body.End(), reply.body.Room(), recvMs);
        if (n <= 0) {
            reply = Reply{};
            return 1;
        }
        reply.body.Grow(size_t(n));
    }
    return 0;
}

int TcpRequestToHost(const char* session, uint8_t mainType, uint16_t command, const void* body,
                     size_t length, uint16_t replyCommand, const char* host, uint16_t port, Reply& reply) {
    reply = Reply{};
    const Timings& t = GetTimings();
    int s = ConnectTcp(host, port, t.tcpConnectMs);
    if (s < 0) return 1;
    int r = TcpRequest(s, session, mainType, command, body, length, replyCommand, t.tcpSendMs, t.tcpRecvMs, reply);
    CloseSocket(s);
    return r;
}

// Sends once and waits for one datagram; repeating a lost request is up to the caller.
int UdpRequest(int sock, const char* session, uint8_t mainType, uint16_t command, uint16_t seq,
               const void* body, size_t length, uint16_t replyCommand, const sockaddr_in& to, Reply& reply) {
    reply = Reply{};
    if (sock < 0) return 1;
    SetSendBuffer(sock, kRequestSockBuf);
    SetRecvBuffer(sock, kRequestSockBuf);
    auto msg = BuildMessage(session, mainType, command, seq, body, length);
    if (SendDatagram(sock, msg.data(), msg.size(), to, 100) != int(msg.size())) return 1;
    uint8_t buf[kReadPiece];
    sockaddr_in from{};
    uint32_t wait = GetTimings().udpReplyMs;
    int n = RecvDatagram(sock, buf, sizeof buf, &from, wait);
    // Only the peer the request went to may answer it.
    if (n < int(kCmdHeadSize) || !SameEndpoint(from, to)) return 1;
    if (!IsCmdReply(buf, mainType, replyCommand)) return 1;
    uint32_t total = GetU32(buf + 8);
    // A total above the received size means a cut or false message, a smaller one leaves trailing
    // bytes unused. The 1460-byte buffer limits the body to 1412 bytes.
    if (total < kCmdHeadSize || total > uint32_t(n)) return 1;
    reply.result = buf[4];
    reply.body.assign(buf + kCmdHeadSize, buf + total);
    return 0;
}

int UdpRequestToHost(const char* session, uint8_t mainType, uint16_t command, uint16_t seq, const void* body,
                     size_t length, uint16_t replyCommand, const char* host, uint16_t port, Reply& reply) {
    reply = Reply{};
    sockaddr_in to;
    // Resolved before the socket is created, so a failure here has nothing to close.
    if (Resolve(host, port, to) != 0) return 1;
    int s;
    if (CreateUdpSocket(s) != 0) return 1;
    int r = UdpRequest(s, session, mainType, command, seq, body, length, replyCommand, to, reply);
    CloseSocket(s);
    return r;
}

int ConnectAlongList(int& sock, const std::vector<std::string>& list, uint16_t port, const CThreadBase* stopper) {
    sock = kInvalidSocket;
    int result = 1;
    for (const auto& host : list) {
        // The stop is looked at between hosts only; a connect under way runs to its own limit
        // first. An empty list returns 1.
        if (stopper && stopper->IsStopping()) break;
        sock = ConnectTcp(host.c_str(), port, GetTimings().listConnectMs);
        result = sock < 0 ? 1 : 0;
        if (result == 0) break;
    }
    return result;
}

}  // namespace platlink
