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
#include <climits>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/sockpool/sockpool.h"

namespace {

using namespace std::chrono_literals;

// Polls every 5 ms, by default 1000 times, and looks once more after the last sleep. The condition
// runs on the test's thread, so it has to take whatever locks its data needs.
bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return cond();
}

// Records every callback of one connection.
struct Probe {
    // Guards events, data and from, which pool threads write while the test reads. onRecv has no
    // guard and must therefore be set before Attach.
    std::mutex mu;
    std::vector<std::string> events;  // "recv", "sent", "disc", "free"
    std::string data;
    sockaddr_in from{};
    std::atomic<int> freed{0};
    // Set if some callback arrives after the freed one, a second freed callback included.
    std::atomic<bool> afterFree{false};
    std::function<void(SOCKPOOL_HANDLE)> onRecv;

    // freed is checked before the event is stored, which is why Free calls this first and raises
    // freed afterwards: its own event must not count as late.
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

    // The data is stored under the lock, which is released before Add because Add takes the same
    // non-recursive mutex. onRecv runs last and without the lock, so it may send, close or wait
    // without blocking the test's own reads of the probe.
    static int Recv(SOCKPOOL_HANDLE h, const SOCKPOOL_NetIOBuffer* b, const sockaddr_in* from, void* usr) {
        auto* p = static_cast<Probe*>(usr);
        {
            std::lock_guard g(p->mu);
            p->data.append(reinterpret_cast<const char*>(b->pBuffer), b->usLength);
            // Stored in the same locked section as the data, so a test that has seen the data can
            // rely on the sender's address.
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
    // Gives the four callbacks this probe as their user pointer, so the probe has to live until
    // freed is raised. For TCP this comes before the bind, so that no early chunk is missed.
    void Attach(SOCKPOOL_HANDLE h) {
        SOCKPOOL_SetConnRecvDataCB(h, this, &Recv);
        SOCKPOOL_SetConnSendCompleteCB(h, this, &Sent);
        SOCKPOOL_SetConnDisConnectCB(h, this, &Disc);
        SOCKPOOL_SetConnFreeConnectCB(h, this, &Free);
    }
};

// Reads back the port the system chose for a socket bound to port 0.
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
    // The member initialiser runs before the constructor's body, so the socket exists when it is
    // bound.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    PlainUdp() {
        sockaddr_in a = Loopback(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~PlainUdp() { close(fd); }
    uint16_t port() const { return ntohs(LocalAddr(fd).sin_port); }
};

// A connected TCP pair on loopback: `client` for the pool, `server` for the test;
// `clientBuffer`: the client's receive buffer (0: the system's).
struct TcpPair {
    int client = -1, server = -1;
    explicit TcpPair(int clientBuffer = 0) {
        int lst = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(lst, 1);
        a = LocalAddr(lst);
        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connect, because the TCP window scale is agreed on in the handshake and a
        // larger buffer set later would not be used in full.
        if (clientBuffer > 0) setsockopt(client, SOL_SOCKET, SO_RCVBUF, &clientBuffer, sizeof clientBuffer);
        // The system completes the connection through the listen queue, so one thread can call
        // connect and then accept without blocking itself.
        connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
        server = accept(lst, nullptr, nullptr);
        close(lst);
    }
    ~TcpPair() {
        // Just the server side is closed here; the client side is handed to the pool with
        // SOCKPOOL_BindTcpConn and is the pool's to close.
        if (server >= 0) close(server);
    }
};

// Copies text into a pool buffer and sends it, by UDP if there is an address, otherwise by TCP.
// Returns -1 if there was no buffer, which differs from the pool's own refusal, 1. text must not
// be longer than a pool buffer, as the copy does not check it.
int SendBytes(SOCKPOOL_HANDLE h, const std::string& text, const sockaddr_in* to) {
    SOCKPOOL_NetIOBuffer b{};
    if (SOCKPOOL_GetNetIOBuffer(&b) != 0) return -1;
    std::memcpy(b.pBuffer, text.data(), text.size());
    b.usLength = uint16_t(text.size());
    const int r = to ? SOCKPOOL_SendUdpData(h, &b, to) : SOCKPOOL_SendTcpData(h, &b);
    // An accepted buffer belongs to the pool from then on; a refused one stays with the caller and
    // would leak without this.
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
    // Port 0 lets the system choose, so the test does not know the endpoint's port; the peer
    // learns it from the source address of "ping".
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
    // A handle can be closed once; later calls, sends included, are refused and not ignored.
    EXPECT_EQ(SOCKPOOL_CloseUdpListen(h), 1);
    ASSERT_TRUE(WaitFor([&] { return probe.freed == 1; }));
    EXPECT_EQ(SendBytes(h, "late", &to), 1);
    // Leaves time for a late callback to arrive before afterFree is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(probe.afterFree);
    std::lock_guard g(probe.mu);
    EXPECT_EQ(probe.events.back(), "free");
}

TEST_F(SockPoolTest, RefusedSendsLeaveTheBufferWithTheCaller) {
    SOCKPOOL_HANDLE udp = 0, tcp = 0;
    ASSERT_EQ(SOCKPOOL_OpenUdpListen(&udp, nullptr, 0), 0);
    ASSERT_EQ(SOCKPOOL_OpenConnect(&tcp), 0);
    // The address is well formed, so it cannot be the cause of a refusal, and nothing is sent
    // there.
    const sockaddr_in to = Loopback(9);
    // Each case breaks one condition: the handle, the length, the kind of connection, or the
    // missing socket.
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
        // The refused buffer must still be the caller's; if the send had taken it, this would
        // release it twice.
        SOCKPOOL_FreeNetIOBuffer(&b);
    }
    EXPECT_EQ(SOCKPOOL_CloseUdpListen(udp), 0);
    // CloseConnect is for a slot without a socket; once a socket is bound, CloseTcpConn is the
    // call.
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
        // The numbered pieces show order and loss. TCP may merge or split them, so the test
        // compares the whole stream and not the number of callbacks.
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
        // recv may return a part of the data, so the loop runs until the full length is there.
        ssize_t n = recv(pair.server, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        got.append(buf, size_t(n));
    }
    EXPECT_EQ(got, big);
    close(pair.server);
    // Keeps the destructor from closing the same descriptor number again.
    pair.server = -1;
    // The peer's close is reported but frees nothing: the handle stays valid until CloseTcpConn,
    // and the freed callback follows after that.
    ASSERT_TRUE(WaitFor([&] { return probe.Count("disc") == 1; }));
    EXPECT_EQ(SOCKPOOL_CloseTcpConn(h), 0);
    ASSERT_TRUE(WaitFor([&] { return probe.freed == 1; }));
    EXPECT_FALSE(probe.afterFree);
}

// Replies sent from the receive callback (on the pool's thread) go out in order and
// each completes.
TEST_F(SockPoolTest, RepliesSentFromTheReceiveCallbackGoOutAndComplete) {
    TcpPair pair;
    Probe probe;
    SOCKPOOL_HANDLE h = 0;
    ASSERT_EQ(SOCKPOOL_OpenConnect(&h), 0);
    // Runs on the pool's thread. The send must not wait for that thread, which is busy with this
    // very callback.
    probe.onRecv = [](SOCKPOOL_HANDLE self) { EXPECT_EQ(SendBytes(self, "ack;", nullptr), 0); };
    probe.Attach(h);
    ASSERT_EQ(SOCKPOOL_BindTcpConn(h, pair.client), 0);
    std::string got;
    char buf[64];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(send(pair.server, "ping", 4, 0), 4);
        // The next "ping" goes out only after the answer to this one has arrived: 4 bytes in the
        // first round, 8 in the second, 12 in the third. Two pings in one chunk would cause a
        // single callback and a single "ack;".
        while (got.size() < size_t(4 * (i + 1))) {
            const ssize_t n = recv(pair.server, buf, sizeof buf, 0);
            ASSERT_GT(n, 0);
            got.append(buf, size_t(n));
        }
    }
    EXPECT_EQ(got, "ack;ack;ack;");
    EXPECT_TRUE(WaitFor([&] { return probe.Count("sent") == 3; }));
    EXPECT_EQ(SOCKPOOL_CloseTcpConn(h), 0);
    EXPECT_TRUE(WaitFor([&] { return probe.freed == 1; }));
}

TEST_F(SockPoolTest, FailedBindIsClosedWithCloseConnect) {
    Probe probe;
    SOCKPOOL_HANDLE h = 0;
    ASSERT_EQ(SOCKPOOL_OpenConnect(&h), 0);
    probe.Attach(h);
    // A refused bind leaves the slot open, so it still has to be closed, and its freed callback
    // comes although it never had a socket.
    EXPECT_EQ(SOCKPOOL_BindTcpConn(h, -1), 1);
    EXPECT_EQ(SOCKPOOL_CloseConnect(h), 0);
    EXPECT_TRUE(WaitFor([&] { return probe.freed == 1; }));
}

TEST_F(SockPoolTest, CloseFromInsideTheReceiveCallback) {
    TcpPair pair;
    Probe probe;
    SOCKPOOL_HANDLE h = 0;
    ASSERT_EQ(SOCKPOOL_OpenConnect(&h), 0);
    // The close is called from the callback it would have to wait for, so waiting here would be a
    // deadlock.
    probe.onRecv = [](SOCKPOOL_HANDLE self) { SOCKPOOL_CloseTcpConn(self); };
    probe.Attach(h);
    ASSERT_EQ(SOCKPOOL_BindTcpConn(h, pair.client), 0);
    ASSERT_EQ(send(pair.server, "bye", 3, 0), 3);
    ASSERT_TRUE(WaitFor([&] { return probe.freed == 1; }));
    // The pool may have closed its side by now; without MSG_NOSIGNAL this send could end the
    // process.
    send(pair.server, "more", 4, MSG_NOSIGNAL);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(probe.Count("recv"), 1u);
    EXPECT_FALSE(probe.afterFree);
}

// A stream of `n` bytes whose every byte tells its position: a reordered, lost or
// repeated chunk shows.
std::string Pattern(size_t n, char salt) {
    std::string s(n, '\0');
    // The values repeat after 251 bytes, an odd prime, so a shift by a block whose size is a power
    // of two changes the content. With salt 'a' (97) the stream begins 97, 104, 111. Different
    // salts also show bytes that ended up on the wrong connection.
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + size_t(salt)) % 251);
    return s;
}

// Bytes that wait beyond what one turn of a connection reads are read to the end,
// in order, while other connections of the same thread keep getting turns: three
// connections (two of them share a pool thread) whose whole streams wait in their
// sockets before the pool reads them, and callbacks slow enough that a reader who
// drained one socket first would finish it before the next connection saw a byte.
TEST_F(SockPoolTest, BusyConnectionsShareTheirThreadAndAreReadToTheEnd) {
    constexpr int kConns = 3;
    constexpr size_t kBytes = 3u << 20;
    std::mutex orderMu;
    std::vector<int> order;  // the connection of every callback, in time order
    struct Side {
        // Asks for a 4 MiB receive buffer for a 3 MiB stream, so that the whole stream can wait in
        // the client's socket before the pool reads it.
        TcpPair pair{int(kBytes + (1u << 20))};
        Probe probe;
        SOCKPOOL_HANDLE h = 0;
        std::string sent;
    };
    // Held by pointer because the callbacks keep the address of each probe, which must not move as
    // the vector grows.
    std::vector<std::unique_ptr<Side>> sides;
    for (int i = 0; i < kConns; ++i) {
        auto s = std::make_unique<Side>();
        s->sent = Pattern(kBytes, char('a' + i));
        // i is captured by value since the loop variable changes; the shared order list is
        // captured by reference and locked, as callbacks may run on different pool threads.
        s->probe.onRecv = [&, i](SOCKPOOL_HANDLE) {
            {
                std::lock_guard g(orderMu);
                order.push_back(i);
            }
            std::this_thread::sleep_for(1ms);
        };
        ASSERT_EQ(SOCKPOOL_OpenConnect(&s->h), 0);
        s->probe.Attach(s->h);
        sides.push_back(std::move(s));
    }
    std::vector<std::thread> senders;
    for (auto& s : sides) {
        senders.emplace_back([side = s.get()] {
            size_t off = 0;
            while (off < side->sent.size()) {
                const ssize_t n = send(side->pair.server, side->sent.data() + off, side->sent.size() - off, MSG_NOSIGNAL);
                // Ends the thread on an error; the missing bytes then show as a timeout in the
                // wait below.
                if (n <= 0) return;
                off += size_t(n);
            }
        });
    }
    // The streams wait in the sockets before the pool reads them.
    for (auto& t : senders) t.join();
    for (auto& s : sides) ASSERT_EQ(SOCKPOOL_BindTcpConn(s->h, s->pair.client), 0);
    for (auto& s : sides)
        ASSERT_TRUE(WaitFor([&] { return s->probe.Data().size() >= kBytes; }, 60000)) << s->probe.Data().size();
    // Compares with EXPECT_TRUE so that a failure does not print megabytes of text.
    for (auto& s : sides) EXPECT_TRUE(s->probe.Data() == s->sent);
    // Every connection had a turn before any other one was done.
    std::vector<size_t> first(kConns, SIZE_MAX), last(kConns, 0);
    {
        // Still needed although the data is complete: a probe stores its data before it calls
        // onRecv, so the last entry may be written at this moment.
        std::lock_guard g(orderMu);
        for (size_t k = 0; k < order.size(); ++k) {
            first[size_t(order[k])] = std::min(first[size_t(order[k])], k);
            last[size_t(order[k])] = k;
        }
    }
    for (int a = 0; a < kConns; ++a) {
        for (int b = 0; b < kConns; ++b) {
            if (a == b) continue;
            // With the order 0 1 0 2 1 0 2, connection 2 starts at position 3, before 0 ends at 5
            // and 1 ends at 4, which passes. With 0 0 1 1, connection 1 starts at 2, after 0 ended
            // at 1, which fails.
            EXPECT_LT(first[size_t(b)], last[size_t(a)]) << b << " waited for " << a;
        }
    }
    for (auto& s : sides) EXPECT_EQ(SOCKPOOL_CloseTcpConn(s->h), 0);
    // Waited for before sides is destroyed, because the callbacks point into it.
    for (auto& s : sides) EXPECT_TRUE(WaitFor([&] { return s->probe.freed == 1; }));
}

// A burst of datagrams larger than one turn reads is delivered whole.
TEST_F(SockPoolTest, UdpBurstBeyondOneTurnIsReadToTheEnd) {
    Probe probe;
    std::atomic<int> count{0};
    probe.onRecv = [&](SOCKPOOL_HANDLE) { ++count; };
    SOCKPOOL_HANDLE h = 0;
    ASSERT_EQ(SOCKPOOL_OpenUdpListen(&h, "127.0.0.1", 0), 0);
    probe.Attach(h);
    PlainUdp peer;
    // The endpoint's port: its first datagram to the peer tells it.
    const sockaddr_in to = Loopback(peer.port());
    ASSERT_EQ(SendBytes(h, "hi", &to), 0);
    char buf[16];
    sockaddr_in from{};
    socklen_t flen = sizeof from;
    ASSERT_EQ(recvfrom(peer.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen), 2);
    // UDP keeps datagrams apart, so this is also the number of callbacks expected; "hi" goes the
    // other way and is not counted.
    constexpr int kDatagrams = 1000;
    std::string expect;
    for (int i = 0; i < kDatagrams; ++i) {
        const std::string d = std::to_string(i) + ";";
        expect += d;
        ASSERT_EQ(sendto(peer.fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from), ssize_t(d.size()));
    }
    ASSERT_TRUE(WaitFor([&] { return count == kDatagrams; })) << count;
    EXPECT_EQ(probe.Data(), expect);
    EXPECT_EQ(SOCKPOOL_CloseUdpListen(h), 0);
    EXPECT_TRUE(WaitFor([&] { return probe.freed == 1; }));
}

// Sends beyond what the socket takes wait for the peer and then go out whole, in
// order, each completed once.
TEST_F(SockPoolTest, TcpSendsQueuedBehindAFullSocketGoOutWhenThePeerReads) {
    TcpPair pair;
    Probe probe;
    SOCKPOOL_HANDLE h = 0;
    ASSERT_EQ(SOCKPOOL_OpenConnect(&h), 0);
    probe.Attach(h);
    ASSERT_EQ(SOCKPOOL_BindTcpConn(h, pair.client), 0);
    constexpr int kBuffers = 400;  // 6.4 MB: far beyond the socket buffers
    const std::string all = Pattern(size_t(kBuffers) * kSockPoolBufferSize, 'z');
    // The sends are accepted although the peer reads nothing: the pool keeps what the socket does
    // not take and returns at once.
    for (int i = 0; i < kBuffers; ++i)
        ASSERT_EQ(SendBytes(h, all.substr(size_t(i) * kSockPoolBufferSize, kSockPoolBufferSize), nullptr), 0) << i;
    std::this_thread::sleep_for(100ms);  // the peer reads nothing yet
    // A completion tells that a buffer has left the pool's queue, so some have to be missing while
    // the peer is idle.
    EXPECT_LT(probe.Count("sent"), size_t(kBuffers));
    std::string got;
    std::vector<char> buf(1 << 16);
    while (got.size() < all.size()) {
        const ssize_t n = recv(pair.server, buf.data(), buf.size(), 0);
        ASSERT_GT(n, 0);
        got.append(buf.data(), size_t(n));
    }
    EXPECT_TRUE(got == all);
    EXPECT_TRUE(WaitFor([&] { return probe.Count("sent") == size_t(kBuffers); }));
    EXPECT_EQ(SOCKPOOL_CloseTcpConn(h), 0);
    EXPECT_TRUE(WaitFor([&] { return probe.freed == 1; }));
}

// A close from another thread while the connection's callback runs returns at
// once; the freed call waits for that callback to end, and nothing follows it,
// though the peer keeps sending.
TEST_F(SockPoolTest, CloseWhileACallbackRunsFreesAfterIt) {
    TcpPair pair;
    Probe probe;
    // entered tells the test that the callback is running, and release lets the callback go on,
    // which fixes the order of the close and the callback without relying on timing.
    std::promise<void> entered, release;
    std::shared_future<void> go = release.get_future().share();
    std::atomic<bool> inside{false}, freedInside{false};
    std::atomic<int> calls{0};
    probe.onRecv = [&](SOCKPOOL_HANDLE) {
        // Later calls are counted but return at once; a second set_value on the same promise would
        // throw.
        if (calls++ != 0) return;
        inside = true;
        entered.set_value();
        go.wait();
        // Leaves a gap in which a freed callback that came too early would be seen by the next
        // line.
        std::this_thread::sleep_for(20ms);
        if (probe.freed) freedInside = true;
        inside = false;
    };
    SOCKPOOL_HANDLE h = 0;
    ASSERT_EQ(SOCKPOOL_OpenConnect(&h), 0);
    probe.Attach(h);
    ASSERT_EQ(SOCKPOOL_BindTcpConn(h, pair.client), 0);
    std::atomic<bool> run{true};
    std::thread sender([&] {
        const std::string chunk(4096, 'q');
        while (run) {
            // The pool does not read while the callback is held, so the socket may fill up;
            // MSG_DONTWAIT keeps the sender from blocking there and holding up the join.
            send(pair.server, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(SOCKPOOL_CloseTcpConn(h), 0);  // does not wait for the callback
    // Still true because release has not been set, which proves that the close returned while the
    // callback was running.
    EXPECT_TRUE(inside);
    release.set_value();
    ASSERT_TRUE(WaitFor([&] { return probe.freed == 1; }));
    EXPECT_FALSE(freedInside);
    // The sender keeps going during this pause, so data after the freed callback has a chance to
    // cause a wrong call.
    std::this_thread::sleep_for(50ms);
    run = false;
    sender.join();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(probe.afterFree);
}

TEST(SockPoolShutdown, StopFreesEveryOpenConnectionBeforeReturning) {
    SOCKPOOL_Initialize();
    ASSERT_EQ(SOCKPOOL_StartSockPool(128, 2000), 0);
    // Starts are counted: with two of them, the first stop must leave the connections alone.
    ASSERT_EQ(SOCKPOOL_StartSockPool(128, 2000), 0);  // a second user
    // One probe for each state a connection can be in when the pool stops: a UDP endpoint, a TCP
    // connection with its socket, and a slot that has none.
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
            // Goes on during and after the stop, so sends on a handle that is being released must
            // be refused; the result is ignored because both outcomes occur here.
            SendBytes(hu, "x", &to);
            send(pair.server, "y", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(SOCKPOOL_StopSockPool(), 0);  // the first user leaves: still running
    EXPECT_EQ(udp.freed.load(), 0);
    EXPECT_EQ(SOCKPOOL_StopSockPool(), 0);  // the last one: everything is released
    // Read directly, without WaitFor: the freed callbacks must have run before the last stop
    // returns, so that their user data may be destroyed right after it.
    EXPECT_EQ(udp.freed.load(), 1);
    EXPECT_EQ(tcp.freed.load(), 1);
    EXPECT_EQ(slot.freed.load(), 1);
    run = false;
    sender.join();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(udp.afterFree);
    EXPECT_FALSE(tcp.afterFree);
    // One stop more than there were starts is refused, and a stopped pool opens no endpoint.
    EXPECT_EQ(SOCKPOOL_StopSockPool(), 1);
    SOCKPOOL_HANDLE h = 0;
    EXPECT_EQ(SOCKPOOL_OpenUdpListen(&h, nullptr, 0), 1);
    SOCKPOOL_UnInitialize();
}

}  // namespace
