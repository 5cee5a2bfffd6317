// A request's reply costs the bytes that really arrive: a peer that announces a
// huge reply and sends little costs little. Small bodies are watched through this
// program's own operator new, large ones (mapped, not from the heap) through the
// resident memory while the peer holds the connection open.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>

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

uint8_t Pattern(size_t i) { return uint8_t(i * 7 % 251); }

// Answers one request with a header announcing `total` bytes, then `body` bytes of
// a pattern in pieces of at most `piece` bytes, then (once released, when `hold`)
// closes.
class AnnouncingPeer {
public:
    AnnouncingPeer(uint32_t total, size_t body, size_t piece = 1u << 30, bool hold = false) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 1);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        auto released = release_.get_future().share();
        thread_ = std::thread([this, total, body, piece, hold, released] {
            const int c = accept(fd_, nullptr, nullptr);
            uint8_t buf[4096];
            recv(c, buf, sizeof buf, 0);
            std::vector<uint8_t> m(kCmdHeadSize + body);
            for (size_t i = 0; i < body; ++i) m[kCmdHeadSize + i] = Pattern(i);
            MakeCmdHead(m.data(), 1, 20, total, "", 0);
            for (size_t off = 0; off < m.size();) {
                const ssize_t n = send(c, m.data() + off, std::min(piece, m.size() - off), MSG_NOSIGNAL);
                if (n <= 0) break;
                off += size_t(n);
            }
            sent_ = true;
            if (hold) released.wait();
            // The request may have come in more than one segment: what is still unread
            // would make close() reset the connection and the client could lose the
            // reply's tail. Finish sending, then read until the client closes.
            shutdown(c, SHUT_WR);
            while (recv(c, buf, sizeof buf, 0) > 0) {
            }
            close(c);
        });
    }
    ~AnnouncingPeer() {
        Release();
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }
    bool sent() const { return sent_; }
    void Release() {
        if (!released_) release_.set_value();
        released_ = true;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> sent_{false};
    std::promise<void> release_;
    bool released_ = false;
    std::thread thread_;
};

long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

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

// A large body is read straight into its place, whether it arrives in small
// segments or in one piece, and a long one while helpers back its pages ahead.
TEST(TcpRequest, LargeBodyArrivesWhole) {
    fdtest::ShortTimings();
    platlink::GetTimings().tcpRecvMs = 10000;
    struct Case {
        size_t size, piece;
    } cases[] = {
        {3 * ReplyBody::kMapFrom + 12345, 1000},
        {3 * ReplyBody::kMapFrom + 12345, size_t(1) << 30},
        {ReplyBody::kWarmFrom + ReplyBody::kWarmAhead + 54321, 100000},
    };
    for (const auto& [size, piece] : cases) {
        SCOPED_TRACE(size);
        SCOPED_TRACE(piece);
        AnnouncingPeer peer(uint32_t(kCmdHeadSize + size), size, piece);
        Reply r;
        ASSERT_EQ(TcpRequestToHost("", 1, 19, "x", 1, 20, "127.0.0.1", peer.port(), r), 0);
        ASSERT_EQ(r.body.size(), size);
        EXPECT_TRUE(r.body.mapped());
        size_t wrong = 0;
        for (size_t i = 0; i < size; ++i) wrong += r.body[i] != Pattern(i);
        EXPECT_EQ(wrong, 0u);
    }
}

// 512 MiB announced and 3 MB sent: while the request waits for the rest, the
// process holds about what arrived; when the peer closes, the request fails with
// an empty body.
TEST(TcpRequest, AnnouncedButMissingBytesCostNothing) {
    fdtest::ShortTimings();
    platlink::GetTimings().tcpRecvMs = 10000;
    const size_t sent = 3u << 20;
    AnnouncingPeer peer(kMaxReplyLength, sent, 1u << 30, true);
    const long before = ResidentKb();
    long during = 0;
    std::thread sampler([&] {
        while (!peer.sent()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the request takes what was sent
        during = ResidentKb();
        peer.Release();
    });
    Reply r;
    EXPECT_EQ(TcpRequestToHost("", 1, 19, "x", 1, 20, "127.0.0.1", peer.port(), r), 1);
    sampler.join();
    EXPECT_TRUE(r.body.empty());
    // the bytes sent (sender's copy and ours) and a few huge pages; far from 512 MiB
    EXPECT_LT(during - before, 64L << 10);
}

// A body read once from the front gives back what is behind the reader in whole
// steps; what is ahead stays intact and resident. A heap body is left alone.
TEST(ReplyBodyRelease, GivesBackOnlyWholeStepsBehindTheReader) {
    const size_t step = ReplyBody::kReleaseStep;
    ReplyBody body;
    ASSERT_TRUE(body.Reserve(3 * step + 5000));
    for (size_t i = 0; i < body.capacity(); ++i) body.End()[i] = Pattern(i);
    body.Grow(body.capacity());
    ASSERT_TRUE(body.mapped());
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    auto residentPages = [&](size_t from, size_t to) {
        std::vector<unsigned char> vec((to - from + page - 1) / page);
        EXPECT_EQ(mincore(body.data() + from, to - from, vec.data()), 0);
        size_t n = 0;
        for (unsigned char v : vec) n += v & 1;
        return n;
    };

    body.ReleaseBefore(body.data() + step - 1);  // less than a step read: nothing
    EXPECT_EQ(body.released(), 0u);
    body.ReleaseBefore(body.data() + 2 * step + 100);
    EXPECT_EQ(body.released(), 2 * step);
    EXPECT_EQ(residentPages(0, 2 * step), 0u);
    EXPECT_EQ(residentPages(2 * step, body.size()), (body.size() - 2 * step + page - 1) / page);
    size_t wrong = 0;
    for (size_t i = 2 * step; i < body.size(); ++i) wrong += body[i] != Pattern(i);
    EXPECT_EQ(wrong, 0u);
    body.ReleaseBefore(body.data() + step);  // behind what was given back: nothing
    body.ReleaseBefore(body.data() + 100 * step);  // beyond the end: up to the last whole step
    EXPECT_EQ(body.released(), 3 * step);

    ReplyBody moved(std::move(body));
    EXPECT_EQ(moved.released(), 3 * step);

    ReplyBody small;
    ASSERT_TRUE(small.Reserve(1000));
    std::memset(small.End(), 7, 1000);
    small.Grow(1000);
    small.ReleaseBefore(small.data() + 1000);
    EXPECT_EQ(small.released(), 0u);
    EXPECT_EQ(small[999], 7);
}

}  // namespace
