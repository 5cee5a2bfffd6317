/*
 * Exercises the socket helpers against real TCP sockets on the local machine: resolving,
 * connecting with a time limit, sending, receiving and setting options. Listener obtains a free
 * port, Connect joins a client to it and accepts the other end, and Connection closes whatever is
 * still open when a test ends. The tests fix the return conventions: connecting gives 0 or 1 and
 * resets the socket on failure, while transfers give byte counts, with 0 for a receive that timed
 * out and -1 once the peer has closed.
 */
#include "foundation/socket_helpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// A listening TCP socket on the loopback interface, port chosen by the system.
class Listener {
public:
    // The address is in host byte order and replaces the loopback default set by Loopback. Checks
    // here are EXPECT because a fatal ASSERT cannot be used in a constructor.
    explicit Listener(int backlog = 8, uint32_t address = INADDR_LOOPBACK) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = Loopback(0);
        addr.sin_addr.s_addr = htonl(address);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(::listen(fd_, backlog), 0);
        // Binding to port 0 made the system choose, so the real port is known only by asking for
        // the bound address.
        socklen_t len = sizeof(addr);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() { ::close(fd_); }
    uint16_t port() const { return port_; }
    // Gives the loopback address even for a listener on all interfaces, which can be reached there
    // too.
    sockaddr_in address() const { return Loopback(port_); }
    // Accepts one connection (blocking); -1 on failure.
    int Accept() const { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return addr;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A connected pair: our non-blocking client socket and the peer's accepted socket.
struct Connection {
    int client = kInvalidSocket;
    int peer = -1;
    // Owns both descriptors, so pass it by reference; a copy would close them twice. A test that
    // closes one end itself must set that member back to -1.
    ~Connection() {
        if (client >= 0) ::close(client);
        if (peer >= 0) ::close(peer);
    }
};

// Works in one thread because the kernel completes the handshake from the listen queue, before
// Accept is called. It returns void because the ASSERT macros require that.
void Connect(const Listener& listener, Connection& c) {
    const sockaddr_in addr = listener.address();
    ASSERT_EQ(ConnectWithTimeout(&c.client, &addr, 5000), 0);
    ASSERT_GE(c.client, 0);
    c.peer = listener.Accept();
    ASSERT_GE(c.peer, 0);
}

// A loopback port with nobody listening on it.
uint16_t ClosedPort() {
    // Binds to let the system pick a free port but never listens, then closes, so a connect to
    // that port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Listener::Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(SocketResolve, HostsAndAddresses) {
    struct Case {
        const char* host;
        int result;
        uint32_t address;  // host byte order, when resolved
    } cases[] = {
        {"127.0.0.1", 0, 0x7F000001},
        {"10.1.2.3", 0, 0x0A010203},
        {"localhost", 0, 0x7F000001},
        {"0.0.0.0", 1, 0},
        {"", 1, 0},
        {nullptr, 1, 0},
        {"no-such-host.invalid", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host != nullptr ? c.host : "(null)");
        // A marker value: a failed lookup must leave the output untouched, while a successful one
        // stores the address in network byte order.
        uint32_t address = 0xDEADBEEF;
        EXPECT_EQ(ResolveHostIPv4(c.host, &address), c.result);
        EXPECT_EQ(address, c.result == 0 ? htonl(c.address) : 0xDEADBEEF);
    }
    // The socket-address form: usable on success, zeroed (never 0.0.0.0 with a port) on failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host != nullptr ? c.host : "(null)");
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        // Filled with non-zero values first, so zeros after a failure prove that the helper
        // cleared the structure.
        sa.sin_port = htons(1);
        EXPECT_EQ(ResolveSockAddr(c.host, 6605, &sa), c.result);
        EXPECT_EQ(sa.sin_family, c.result == 0 ? AF_INET : 0);
        EXPECT_EQ(sa.sin_port, c.result == 0 ? htons(6605) : 0);
        EXPECT_EQ(sa.sin_addr.s_addr, c.result == 0 ? htonl(c.address) : 0u);
    }
    EXPECT_TRUE(IsResolvableHost(L"127.0.0.1"));
    EXPECT_FALSE(IsResolvableHost(L"no-such-host.invalid"));
    // 300 letters without a dot exceed the 63 characters a DNS label may have.
    EXPECT_FALSE(IsResolvableHost(std::wstring(300, L'a')));
    EXPECT_EQ(SocketStartup(), 0);
}

TEST(SocketConnect, ConnectsAndStaysNonBlocking) {
    Listener listener;
    Connection c;
    Connect(listener, c);
    EXPECT_NE(::fcntl(c.client, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_GT(WaitSocket(c.client, 1, 1000), 0);
}

TEST(SocketConnect, RefusedPortFailsBeforeTheTimeOut) {
    const sockaddr_in addr = Listener::Loopback(ClosedPort());
    // Starts as a plausible descriptor, so finding kInvalidSocket later shows the helper wrote it
    // on failure.
    int sock = 12345;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectWithTimeout(&sock, &addr, 60000), 1);
    // A refusal arrives almost at once. The 30-second bound leaves slack for a slow machine but is
    // still well below the 60-second limit, so waiting for the time-out would fail the test.
    EXPECT_LT(MillisecondsSince(start), 30000);
    EXPECT_EQ(sock, kInvalidSocket);
}

TEST(SocketConnect, UnansweredConnectTimesOut) {
    // A listener whose accept queue is full drops further connection requests.
    Listener listener(0);
    std::vector<int> fillers;
    const sockaddr_in addr = listener.address();
    int sock = kInvalidSocket;
    int result = 0;
    // Nobody accepts, so the first few connects fill the queue and a later one gets no answer. How
    // many fit depends on the system, so the test only requires that one of eight attempts fails
    // after its 300 ms.
    for (int i = 0; i < 8 && result == 0; ++i) {
        result = ConnectWithTimeout(&sock, &addr, 300);
        if (result == 0) {
            // Kept open until the end so that the queue stays full.
            fillers.push_back(sock);
        }
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(sock, kInvalidSocket);
    EXPECT_LT(fillers.size(), 8u);
    for (int fd : fillers) {
        CloseSocket(fd);
    }
}

TEST(SocketConnect, HostConnect) {
    Listener anyInterface(8, INADDR_ANY);
    int sock = kInvalidSocket;
    ASSERT_EQ(ConnectHostWithTimeout(&sock, "127.0.0.1", anyInterface.port(), 5000), 0);
    EXPECT_GE(sock, 0);
    EXPECT_EQ(CloseSocket(sock), 0);

    // Unknown hosts fail without connecting anywhere, even though a connect to
    // 0.0.0.0 would reach this listener.
    for (const char* host : {"no-such-host.invalid", "0.0.0.0", ""}) {
        SCOPED_TRACE(host);
        // Set again for each host, so a value left by the previous round cannot pass for a reset.
        sock = 99;
        EXPECT_EQ(ConnectHostWithTimeout(&sock, host, anyInterface.port(), 2000), 1);
        EXPECT_EQ(sock, kInvalidSocket);
    }
}

// Covers the three outcomes of a receive. Plain recv reports an orderly close as 0, but here 0
// means that nothing arrived in time, so the close has to show up as -1.
TEST(SocketTransfer, ReceiveDataTimeOutAndClose) {
    Listener listener;
    Connection c;
    Connect(listener, c);
    char buffer[64];

    EXPECT_EQ(RecvWithTimeout(c.client, buffer, sizeof(buffer), 100), 0);  // nothing yet

    ASSERT_EQ(::send(c.peer, "hello", 5, 0), 5);
    ASSERT_EQ(RecvWithTimeout(c.client, buffer, sizeof(buffer), 5000), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");

    ::close(c.peer);
    // Keeps the destructor from closing the same number again, which by then could belong to
    // another descriptor.
    c.peer = -1;
    EXPECT_EQ(RecvWithTimeout(c.client, buffer, sizeof(buffer), 5000), -1);
}

TEST(SocketTransfer, SendAllAndReadBack) {
    Listener listener;
    Connection c;
    Connect(listener, c);
    const std::string data(1000, 'd');
    // 1000 bytes fit in the socket buffers, so the send finishes although the peer has not started
    // reading.
    EXPECT_EQ(SendWithTimeout(c.client, data.data(), static_cast<int>(data.size()), 5000), 1000);
    std::string got;
    char buffer[256];
    // TCP keeps no message boundaries, so the data is collected piece by piece; with a 256-byte
    // buffer at least four reads are needed for 1000 bytes.
    while (got.size() < data.size()) {
        const ssize_t n = ::recv(c.peer, buffer, sizeof(buffer), 0);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, data);
    // A zero or negative length sends nothing and returns 0, the same value as a send that fails
    // outright.
    EXPECT_EQ(SendWithTimeout(c.client, data.data(), 0, 5000), 0);
    EXPECT_EQ(SendWithTimeout(c.client, data.data(), -5, 5000), 0);
}

TEST(SocketTransfer, PeerThatStopsReadingGivesPartialCount) {
    Listener listener;
    Connection c;
    Connect(listener, c);
    // Small buffers on both ends hold far less than the 8 MiB sent below. As the peer never reads,
    // the send stalls and must return the count so far after 200 ms.
    SetSocketSendBuffer(c.client, 4096);
    SetSocketRecvBuffer(c.peer, 4096);
    const std::string data(8 * 1024 * 1024, 's');
    const int sent = SendWithTimeout(c.client, data.data(), static_cast<int>(data.size()), 200);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<int>(data.size()));
}

TEST(SocketTransfer, SendToClosedPeerFailsWithoutKillingTheProcess) {
    Listener listener;
    Connection c;
    Connect(listener, c);
    ::close(c.peer);
    c.peer = -1;
    // The first sends may still be accepted locally; after the reset they fail.
    // A SIGPIPE here would end the test program.
    const std::string data(64 * 1024, 'p');
    // Any non-zero value will do; it only lets the loop start. The loop ends at the first send
    // that returns 0, and 50 rounds cap the wait.
    int last = 1;
    for (int i = 0; i < 50 && last != 0; ++i) {
        last = SendWithTimeout(c.client, data.data(), static_cast<int>(data.size()), 1000);
    }
    EXPECT_EQ(last, 0);
}

TEST(SocketOptions, CloseAndOptions) {
    EXPECT_EQ(CloseSocket(kInvalidSocket), 1);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SetSocketReuseAddr(fd), 0);
    EXPECT_EQ(SetSocketNonBlocking(fd), 0);
    EXPECT_EQ(SetSocketLinger(fd, 1, 2), 0);
    // The options are read back from the kernel, so the test does not rely on the helpers' return
    // values alone.
    int on = 0;
    socklen_t len = sizeof(on);
    ::getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, &len);
    EXPECT_EQ(on, 1);
    linger value {};
    // getsockopt uses the length as both input and output, so it must be set to the size of the
    // larger structure before this call.
    len = sizeof(value);
    ::getsockopt(fd, SOL_SOCKET, SO_LINGER, &value, &len);
    EXPECT_EQ(value.l_onoff, 1);
    EXPECT_EQ(value.l_linger, 2);
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(CloseSocket(fd), 0);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // really closed
    // Options on a bad descriptor are ignored.
    EXPECT_EQ(SetSocketSendBuffer(-1, 1024), 0);
    EXPECT_EQ(SetSocketRecvBuffer(-1, 1024), 0);
}
