// The network pool: datagrams and TCP chunks reach their connection's callback,
// sends complete, and the freed callback is the last one of every connection,
// also when the pool stops with connections open.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/sockpool/sockpool.h"

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return cond();
}

// Records every callback of one connection.
struct Probe {
    std::mutex mu;
    std::vector<std::string> events;  // "recv", "sent", "disc", "free"
    std::string data;
    sockaddr_in from{};
    std::atomic<int> freed{0};
    std::atomic<bool> afterFree{false};
    std::function<void(SOCKPOOL_HANDLE)> onRecv;

    void Add(const char* e) {
        std::lock_guard g(mu);
        if (freed) afterFree = true;
        events.push_back(e);
    }
    size_t Count(const std::string& e) {
        std::lock_guard g(mu);
        size_t n = 0;
        for (auto& x : events) n += x == e;
        return n;
    }
    std::string Data() {
        std::lock_guard g(mu);
        return data;
    }

    static int Recv(SOCKPOOL_HANDLE h, const SOCKPOOL_NetIOBuffer* b, const sockaddr_in* from, void* usr) {
        auto* p = static_cast<Probe*>(usr);
        {
            std::lock_guard g(p->mu);
            p->data.append(reinterpret_cast<const char*>(b->pBuffer), b->usLength);
            if (from) p->from = *from;
        }
        p->Add("recv");
        if (p->onRecv) p->onRecv(h);
        return 0;
    }
    static void Sent(SOCKPOOL_HANDLE, const SOCKPOOL_NetIOBuffer*, int, void* usr) { static_cast<Probe*>(usr)->Add("sent"); }
    static void Disc(SOCKPOOL_HANDLE, void* usr) { static_cast<Probe*>(usr)->Add("disc"); }
    static void Free(SOCKPOOL_HANDLE, void* usr) {
        auto* p = static_cast<Probe*>(usr);
        p->Add("free");
        ++p->freed;
    }
    void Attach(SOCKPOOL_HANDLE h) {
        SOCKPOOL_SetConnRecvDataCB(h, this, &Recv);
        SOCKPOOL_SetConnSendCompleteCB(h, this, &Sent);
        SOCKPOOL_SetConnDisConnectCB(h, this, &Disc);
        SOCKPOOL_SetConnFreeConnectCB(h, this, &Free);
    }
};

sockaddr_in LocalAddr(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return a;
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    return a;
}

// A plain UDP socket on loopback.
struct PlainUdp {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    PlainUdp() {
        sockaddr_in a = Loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~PlainUdp() { close(fd); }
    uint16_t port() const { return ntohs(LocalAddr(fd).sin_port); }
};

// A connected TCP pair on loopback: `client` for the pool, `server` for the test.
struct TcpPair {
    int client = -1, server = -1;
    TcpPair() {
        int lst = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(lst, 1);
        a = LocalAddr(lst);
        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
        server = accept(lst, nullptr, nullptr);
        close(lst);
    }
    ~TcpPair() {
        if (server >= 0) close(server);
    }
};

int SendBytes(SOCKPOOL_HANDLE h, const std::string& text, const sockaddr_in* to) {
    SOCKPOOL_NetIOBuffer b{};
    if (SOCKPOOL_GetNetIOBuffer(&b) != 0) return -1;
    std::memcpy(b.pBuffer, text.data(), text.size());
    b.usLength = uint16_t(text.size());
    const int r = to ? SOCKPOOL_SendUdpData(h, &b, to) : SOCKPOOL_SendTcpData(h, &b);
    if (r != 0) SOCKPOOL_FreeNetIOBuffer(&b);
    return r;
}

class SockPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        SOCKPOOL_Initialize();
        ASSERT_EQ(SOCKPOOL_StartSockPool(128, 2000), 0);
    }
    void TearDown() override {
        SOCKPOOL_StopSockPool();
        SOCKPOOL_UnInitialize();
    }
};

TEST_F(SockPoolTest, BuffersHoldATalkbackFrame) {
    SOCKPOOL_NetIOBuffer b{};
    ASSERT_EQ(SOCKPOOL_GetNetIOBuffer(&b), 0);
    EXPECT_GE(b.usCapacity, 10360);
    EXPECT_EQ(b.usLength, 0);
    EXPECT_EQ(SOCKPOOL_FreeNetIOBuffer(&b), 0);
}

TEST_F(SockPoolTest, UdpDatagramsBothWaysAndFreedLast) {
    Probe probe;
    SOCKPOOL_HANDLE h = 0;
    ASSERT_EQ(SOCKPOOL_OpenUdpListen(&h, "127.0.0.1", 0), 0);
    ASSERT_NE(h, 0u);
    probe.Attach(h);
    PlainUdp peer;
    const sockaddr_in to = Loopback(peer.port());
    ASSERT_EQ(SendBytes(h, "ping", &to), 0);
    char buf[64];
    sockaddr_in from{};
    socklen_t flen = sizeof from;
    ASSERT_EQ(recvfrom(peer.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    EXPECT_TRUE(WaitFor([&] { return probe.Count("sent") == 1; }));
    // Answer to the endpoint's own port.
    sendto(peer.fd, "pong", 4, 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    ASSERT_TRUE(WaitFor([&] { return probe.Data() == "pong"; }));
    EXPECT_EQ(ntohs(probe.from.sin_port), peer.port());
    ASSERT_EQ(SOCKPOOL_CloseUdpListen(h), 0);
    EXPECT_EQ(SOCKPOOL_CloseUdpListen(h), 1);
    ASSERT_TRUE(WaitFor([&] { return probe.freed == 1; }));
    EXPECT_EQ(SendBytes(h, "late", &to), 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(probe.afterFree);
    std::lock_guard g(probe.mu);
    EXPECT_EQ(probe.events.back(), "free");
}

TEST_F(SockPoolTest, RefusedSendsLeaveTheBufferWithTheCaller) {
    SOCKPOOL_HANDLE udp = 0, tcp = 0;
    ASSERT_EQ(SOCKPOOL_OpenUdpListen(&udp, nullptr, 0), 0);
    ASSERT_EQ(SOCKPOOL_OpenConnect(&tcp), 0);
    const sockaddr_in to = Loopback(9);
    struct Case {
        const char* what;
        SOCKPOOL_HANDLE h;
        bool udp;
        uint16_t length;
    } cases[] = {
        {"unknown handle", 0x7fffffu, true, 4},
        {"length above capacity", udp, true, uint16_t(kSockPoolBufferSize + 1)},
        {"empty", udp, true, 0},
        {"tcp send on udp endpoint", udp, false, 4},
        {"udp send on tcp slot", tcp, true, 4},
        {"tcp slot without socket", tcp, false, 4},
    };
    for (const auto& c : cases) {
        SOCKPOOL_NetIOBuffer b{};
        ASSERT_EQ(SOCKPOOL_GetNetIOBuffer(&b), 0);
        b.usLength = c.length;
        if (c.length > b.usCapacity) b.usCapacity = kSockPoolBufferSize;
        const int r = c.udp ? SOCKPOOL_SendUdpData(c.h, &b, &to) : SOCKPOOL_SendTcpData(c.h, &b);
        EXPECT_EQ(r, 1) << c.what;
        SOCKPOOL_FreeNetIOBuffer(&b);
    }
    EXPECT_EQ(SOCKPOOL_CloseUdpListen(udp), 0);
    EXPECT_EQ(SOCKPOOL_CloseConnect(tcp), 0);
}

TEST_F(SockPoolTest, TcpChunksInOrderThenDisconnectThenFree) {
    TcpPair pair;
    Probe probe;
    SOCKPOOL_HANDLE h = 0;
    ASSERT_EQ(SOCKPOOL_OpenConnect(&h), 0);
    probe.Attach(h);
    ASSERT_EQ(SOCKPOOL_BindTcpConn(h, pair.client), 0);
    std::string sent;
    for (int i = 0; i < 200; ++i) {
        const std::string piece = "chunk" + std::to_string(i) + ";";
        sent += piece;
        ASSERT_EQ(send(pair.server, piece.data(), piece.size(), 0), ssize_t(piece.size()));
    }
    ASSERT_TRUE(WaitFor([&] { return probe.Data().size() == sent.size(); }));
    EXPECT_EQ(probe.Data(), sent);
    // A large send goes out whole.
    std::string big(kSockPoolBufferSize, 'x');
    ASSERT_EQ(SendBytes(h, big, nullptr), 0);
    std::string got;
    char buf[4096];
    while (got.size() < big.size()) {
        ssize_t n = recv(pair.server, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        got.append(buf, size_t(n));
    }
    EXPECT_EQ(got, big);
    close(pair.server);
    pair.server = -1;
    ASSERT_TRUE(WaitFor([&] { return probe.Count("disc") == 1; }));
    EXPECT_EQ(SOCKPOOL_CloseTcpConn(h), 0);
    ASSERT_TRUE(WaitFor([&] { return probe.freed == 1; }));
    EXPECT_FALSE(probe.afterFree);
}

TEST_F(SockPoolTest, FailedBindIsClosedWithCloseConnect) {
    Probe probe;
    SOCKPOOL_HANDLE h = 0;
    ASSERT_EQ(SOCKPOOL_OpenConnect(&h), 0);
    probe.Attach(h);
    EXPECT_EQ(SOCKPOOL_BindTcpConn(h, -1), 1);
    EXPECT_EQ(SOCKPOOL_CloseConnect(h), 0);
    EXPECT_TRUE(WaitFor([&] { return probe.freed == 1; }));
}

TEST_F(SockPoolTest, CloseFromInsideTheReceiveCallback) {
    TcpPair pair;
    Probe probe;
    SOCKPOOL_HANDLE h = 0;
    ASSERT_EQ(SOCKPOOL_OpenConnect(&h), 0);
    probe.onRecv = [](SOCKPOOL_HANDLE self) { SOCKPOOL_CloseTcpConn(self); };
    probe.Attach(h);
    ASSERT_EQ(SOCKPOOL_BindTcpConn(h, pair.client), 0);
    ASSERT_EQ(send(pair.server, "bye", 3, 0), 3);
    ASSERT_TRUE(WaitFor([&] { return probe.freed == 1; }));
    send(pair.server, "more", 4, MSG_NOSIGNAL);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(probe.Count("recv"), 1u);
    EXPECT_FALSE(probe.afterFree);
}

TEST(SockPoolShutdown, StopFreesEveryOpenConnectionBeforeReturning) {
    SOCKPOOL_Initialize();
    ASSERT_EQ(SOCKPOOL_StartSockPool(128, 2000), 0);
    ASSERT_EQ(SOCKPOOL_StartSockPool(128, 2000), 0);  // a second user
    Probe udp, tcp, slot;
    SOCKPOOL_HANDLE hu = 0, ht = 0, hs = 0;
    TcpPair pair;
    ASSERT_EQ(SOCKPOOL_OpenUdpListen(&hu, nullptr, 0), 0);
    udp.Attach(hu);
    ASSERT_EQ(SOCKPOOL_OpenConnect(&ht), 0);
    tcp.Attach(ht);
    ASSERT_EQ(SOCKPOOL_BindTcpConn(ht, pair.client), 0);
    ASSERT_EQ(SOCKPOOL_OpenConnect(&hs), 0);
    slot.Attach(hs);
    // Traffic is under way while the pool stops.
    PlainUdp peer;
    const sockaddr_in to = Loopback(peer.port());
    std::atomic<bool> run{true};
    std::thread sender([&] {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        while (run) {
            SendBytes(hu, "x", &to);
            send(pair.server, "y", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(SOCKPOOL_StopSockPool(), 0);  // the first user leaves: still running
    EXPECT_EQ(udp.freed.load(), 0);
    EXPECT_EQ(SOCKPOOL_StopSockPool(), 0);  // the last one: everything is released
    EXPECT_EQ(udp.freed.load(), 1);
    EXPECT_EQ(tcp.freed.load(), 1);
    EXPECT_EQ(slot.freed.load(), 1);
    run = false;
    sender.join();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(udp.afterFree);
    EXPECT_FALSE(tcp.afterFree);
    EXPECT_EQ(SOCKPOOL_StopSockPool(), 1);
    SOCKPOOL_HANDLE h = 0;
    EXPECT_EQ(SOCKPOOL_OpenUdpListen(&h, nullptr, 0), 1);
    SOCKPOOL_UnInitialize();
}

}  // namespace
