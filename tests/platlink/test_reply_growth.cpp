// A request's reply buffer grows with the bytes that really arrive: a peer that
// announces a huge reply and sends little costs little. The largest single
// allocation is watched through this program's own operator new.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "platlink/sock_ops.h"
#include "platwire/cmd_head.h"
#include "sim_fixture.h"

namespace {
std::atomic<bool> g_watch{false};
std::atomic<size_t> g_largest{0};
}  // namespace

void* operator new(size_t n) {
    if (g_watch.load(std::memory_order_relaxed)) {
        size_t seen = g_largest.load(std::memory_order_relaxed);
        while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
        }
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The pair replaces the global allocation functions of this program: what the
// new above returns, these release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace platlink;

// Answers one request with a header announcing `total` bytes, then `body` bytes,
// then closes.
class AnnouncingPeer {
public:
    AnnouncingPeer(uint32_t total, size_t body) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 1);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, total, body] {
            const int c = accept(fd_, nullptr, nullptr);
            uint8_t buf[4096];
            recv(c, buf, sizeof buf, 0);
            std::vector<uint8_t> m(kCmdHeadSize + body, 0x42);
            MakeCmdHead(m.data(), 1, 20, total, "", 0);
            for (size_t off = 0; off < m.size();) {
                const ssize_t n = send(c, m.data() + off, m.size() - off, MSG_NOSIGNAL);
                if (n <= 0) break;
                off += size_t(n);
            }
            close(c);
        });
    }
    ~AnnouncingPeer() {
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

TEST(TcpRequest, ReplyBufferGrowsWithTheBytesThatArrive) {
    fdtest::ShortTimings();
    struct Case {
        uint32_t total;
        size_t sent;
        int result;
    } cases[] = {
        {kMaxReplyLength, 1000, 1},                   // 512 MiB announced, 1,000 bytes sent
        {uint32_t(kCmdHeadSize + 3000000), 3000000, 0},  // a whole 3 MB reply
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        // the whole reply must not miss the receive limit on a busy machine; the cut
        // one ends on it
        platlink::GetTimings().tcpRecvMs = c.result == 0 ? 10000 : 800;
        AnnouncingPeer peer(c.total, c.sent);
        Reply r;
        g_largest = 0;
        g_watch = true;
        const int result = TcpRequestToHost("", 1, 19, "x", 1, 20, "127.0.0.1", peer.port(), r);
        g_watch = false;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(r.body.size(), c.result == 0 ? c.sent : 0u);
        // Never more than about twice what arrived, and never the announced size.
        EXPECT_LE(g_largest.load(), 2 * c.sent + (1u << 20));
    }
}

}  // namespace
