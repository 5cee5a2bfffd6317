/*
 * Checks the transport layer from the bottom up: digest, address and text helpers first, then
 * whole requests over sockets. The helper tests are tables of input and expected output and touch
 * no network. The TransportSim tests start a simulated server per test and call the exported
 * functions against its port on 127.0.0.1. The last two tests answer from hand-written TCP and UDP
 * peers on ports picked by the kernel, so that split headers, odd lengths and a mismatched command
 * can be sent. Tests that use sockets call ShortTimings before their first request.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platlink/cmd_head.h"
#include "platlink/dir_login.h"
#include "platlink/http_text.h"
#include "platlink/md5.h"
#include "platlink/platlink.h"
#include "platlink/sock_ops.h"
#include "sim_fixture.h"

using namespace platlink;

// The 80-digit input is longer than MD5's 64-byte block, so it also covers carrying the state from
// one block to the next.
TEST(Md5, PublishedVectors) {
    struct Case {
        const char* in;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.in), c.hex) << c.in;
    // 33 bytes are the smallest buffer that works: 32 hex digits and the terminator.
    char buf[33];
    EXPECT_EQ(PLATLINK_Md5Encrypt("abc", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "900150983cd24fb0d6963f7d28e17f72");
    // One byte too few for the terminator. The call must return 1 and write nothing, rather than
    // hand back a shortened digest.
    char small[32] = "untouched";
    EXPECT_EQ(PLATLINK_Md5Encrypt("abc", small, sizeof small), 1);
    EXPECT_STREQ(small, "untouched");
}

TEST(SvrAddrList, OrderAndPreference) {
    struct Case {
        const char *lan, *a1, *a2, *preferred;
        std::vector<std::string> expect;
    } cases[] = {
        {"10.0.0.1", "10.0.0.1", "10.0.0.1", "x", {"10.0.0.1"}},
        {"10.0.0.9", "1.1.1.1", "", "x", {"1.1.1.1", "10.0.0.9"}},
        {"10.0.0.9", "1.1.1.1", "2.2.2.2", "x", {"1.1.1.1", "2.2.2.2", "10.0.0.9"}},
        {"10.0.0.9", "1.1.1.1", "2.2.2.2", "10.0.0.9", {"10.0.0.9", "1.1.1.1", "2.2.2.2"}},
        {"10.0.0.9", "1.1.1.1", "2.2.2.2", "1.1.1.1", {"1.1.1.1", "2.2.2.2", "10.0.0.9"}},
        // the LAN address is compared with the first client address only
        {"2.2.2.2", "1.1.1.1", "2.2.2.2", "x", {"1.1.1.1", "2.2.2.2", "2.2.2.2"}},
    };
    for (const auto& c : cases) {
        // The LAN address sits at offset 0, the client addresses at 128 and 160. An empty string
        // there means no address and adds no entry.
        uint8_t block[200] = {};
        std::strcpy(reinterpret_cast<char*>(block), c.lan);
        std::strcpy(reinterpret_cast<char*>(block + 128), c.a1);
        std::strcpy(reinterpret_cast<char*>(block + 160), c.a2);
        // The old entry must be gone afterwards, which shows that the list is rebuilt and not
        // appended to.
        std::vector<std::string> list{"stale"};
        BuildSvrAddrList(list, block, c.preferred);
        EXPECT_EQ(list, c.expect) << c.lan << " " << c.a1 << " " << c.a2;
    }
}

// Blanks around the digits are accepted. A stray letter, an empty value, a missing line end or a
// number too big for 64 bits gives 0, the same answer as for an absent header.
TEST(HttpText, ContentLengthValues) {
    struct Case {
        const char* text;
        size_t expect;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12 \r\n\r\n", 12},
        {"HTTP/1.1 200 OK\r\nContent-Length:12\r\n\r\n", 12},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1a\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5", 0},
        {"HTTP/1.1 200 OK\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpContentLength(c.text), c.expect) << c.text;
}

// A response is complete once the blank line has arrived and as many body bytes as Content-Length
// states. Without that header the length counts as 0, so the blank line alone completes it.
TEST(HttpText, CompletenessAndStatusLine) {
    EXPECT_FALSE(HttpResponseComplete("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n"));
    EXPECT_TRUE(HttpResponseComplete("HTTP/1.1 200 OK\r\n\r\n"));
    EXPECT_FALSE(HttpResponseComplete("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nab"));
    EXPECT_TRUE(HttpResponseComplete("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"));

    struct Case {
        const char* text;
        bool http;
        int status;
        const char* body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, 200, ""},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", true, 404, "nope"},
        // "200 OK" in a header or the body is not the status
        {"HTTP/1.1 500 Error\r\nX-Note: 200 OK\r\nContent-Length: 6\r\n\r\n200 OK", true, 500, "200 OK"},
        {"HTTP/1.0 200\r\n\r\n", true, 200, ""},
        {"garbage HTTP/1.1 200 OK\r\n\r\n", false, 0, ""},
        {"HTTP/1.1 2x0 OK\r\n\r\n", false, 0, ""},
        {"no http at all", false, 0, ""},
    };
    for (const auto& c : cases) {
        // Text that does not start with the HTTP version, or whose status is not a number, gives
        // no value, so status and body are compared only for accepted responses.
        auto r = ParseHttpResponse(c.text);
        ASSERT_EQ(r.has_value(), c.http) << c.text;
        if (!r) continue;
        EXPECT_EQ(r->status, c.status) << c.text;
        EXPECT_EQ(r->body, c.body) << c.text;
    }
}

TEST(HttpText, RequestFormsAndQueryEncoding) {
    const std::time_t t = 1700000000;  // Tue, Nov 14 2023 22:13:20 UTC
    EXPECT_EQ(HttpDateLine(t), "Date: Tue, Nov 14 2023 22:13:20 GMT\r\n");
    EXPECT_EQ(BuildHttpRequest(2, 74, "a=1&b=2", "", t),
              "GET /2/74?a=1&b=2 HTTP/1.1 \r\nDate: Tue, Nov 14 2023 22:13:20 GMT\r\n"
              "Connection:Keep-Alive\r\nVersion: TAVOWeb6.14.0.1 20130731\r\n\r\n");
    // The character in the middle takes three bytes in UTF-8, so the body has 9 characters but 11
    // bytes. Content-Length must state 11, or the receiver would stop short of the closing brace.
    const std::string body = "{\"x\":\"\xE4\xB8\xAD\"}";
    std::string post = BuildHttpRequest(2, 74, "q", body, t);
    // A search from the end limited to position 0 can match only at the very start, so this checks
    // a prefix.
    EXPECT_EQ(post.rfind("POST /2/74?q HTTP/1.1 \r\n", 0), 0u);
    EXPECT_NE(post.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(post.substr(post.size() - body.size()), body);
    // No CR, LF or blank of the query reaches the request line.
    std::string evil = BuildHttpRequest(2, 74, "a=1 HTTP/1.1\r\nHost: x\r\n\r\nGET /", "", t);
    // Cutting at the first line end shows whether the query broke the line. Blank, CR and LF turn
    // into %20, %0D and %0A, while '=', ':' and '/' stay as they are.
    std::string line = evil.substr(0, evil.find("\r\n"));
    EXPECT_EQ(line, "GET /2/74?a=1%20HTTP/1.1%0D%0AHost:%20x%0D%0A%0D%0AGET%20/ HTTP/1.1 ");
}

// Googletest builds a new fixture object for each test, so faults set on one server or a Stop do
// not carry over to the next test.
class TransportSim : public ::testing::Test {
protected:
    void SetUp() override {
        fdtest::ShortTimings();
        sim = fdtest::StartSim();
    }
    std::unique_ptr<fleetsim::Server> sim;
};

// 0 means accepted, 2 an unknown user and 1 any other failure seen here. A wrong password and an
// unreachable server both give 1, so callers cannot tell them apart by the result.
TEST_F(TransportSim, CheckLoginResults) {
    // Kept in a variable because the last check still needs the port after Stop.
    const uint16_t port = sim->port();
    EXPECT_EQ(PLATLINK_CheckLogin("admin", "admin", "127.0.0.1", port), 0);
    EXPECT_EQ(PLATLINK_CheckLogin("admin", "wrong", "127.0.0.1", port), 1);
    EXPECT_EQ(PLATLINK_CheckLogin("nobody", "x", "127.0.0.1", port), 2);
    EXPECT_EQ(PLATLINK_CheckLogin("nopass", "", "127.0.0.1", port), 0);
    // A name the wire cannot carry whole is refused, not cut.
    EXPECT_EQ(PLATLINK_CheckLogin(std::string(32, 'a').c_str(), "x", "127.0.0.1", port), 1);
    sim->Stop();
    EXPECT_EQ(PLATLINK_CheckLogin("admin", "admin", "127.0.0.1", port), 1);
}

TEST_F(TransportSim, CheckOnlineAndFreePresets) {
    EXPECT_EQ(PLATLINK_CheckOnline("admin", "127.0.0.1", sim->port()), 1);
    struct Case {
        const char* dev;
        int channel;
        int result;
        int count;
    } cases[] = {{"50001", 0, 0, 3}, {"50002", 1, 0, 1}, {"50004", 0, 0, 7}, {"50001", 5, 1, -1}, {"zz", 0, 1, -1}};
    for (const auto& c : cases) {
        // Starting at -1 shows that a failed call leaves the output alone, as for channel 5 of
        // device 50001.
        int count = -1;
        EXPECT_EQ(PLATLINK_FreePresetGet(c.dev, c.channel, "127.0.0.1", sim->port(), &count), c.result) << c.dev;
        EXPECT_EQ(count, c.count) << c.dev;
    }
}

TEST_F(TransportSim, FaultyRepliesFailTheRequest) {
    // garbage ahead of the header, a cut reply, a dropped reply
    for (int fault = 0; fault < 3; ++fault) {
        // All three switches are set on every pass, so each pass runs with exactly one fault and
        // clears the one before.
        sim->SetGarbage(fault == 0);
        sim->SetTruncate(fault == 1);
        sim->DropReplies(fault == 2 ? 1 : 0);
        EXPECT_EQ(PLATLINK_CheckLogin("admin", "admin", "127.0.0.1", sim->port()), 1) << fault;
        int count = -1;
        // The count covers a single reply, so the drop is armed again for the second request.
        sim->DropReplies(fault == 2 ? 1 : 0);
        EXPECT_EQ(PLATLINK_FreePresetGet("50001", 0, "127.0.0.1", sim->port(), &count), 1) << fault;
        EXPECT_EQ(count, -1);
    }
}

// A small scripted TCP peer for reply shapes the simulator never sends.
class ScriptedPeer {
public:
    // Binding and listening finish before the thread starts, so a client can connect as soon as
    // the constructor returns. The port in the address is zero, which lets the kernel choose a
    // free one, and getsockname reads it back.
    explicit ScriptedPeer(std::vector<std::vector<uint8_t>> pieces) : pieces_(std::move(pieces)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 1);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            int c = accept(fd_, nullptr, nullptr);
            uint8_t buf[4096];
            recv(c, buf, sizeof buf, 0);
            for (auto& p : pieces_) {
                // The client may already have closed after refusing a header. Without MSG_NOSIGNAL
                // such a write could raise SIGPIPE and end the whole test run.
                send(c, p.data(), p.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            close(c);
        });
    }
    // The thread still uses the listening socket, so it is joined before the close. The join waits
    // for accept, so each peer needs a client that connects.
    ~ScriptedPeer() {
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    std::vector<std::vector<uint8_t>> pieces_;
    int fd_;
    uint16_t port_;
    std::thread thread_;
};

TEST(TcpRequest, ReplyShapes) {
    fdtest::ShortTimings();
    // The length written in the header and the number of body bytes sent are separate, so a header
    // can announce a size that does not match.
    auto reply = [](uint32_t total, size_t bodyBytes) {
        std::vector<uint8_t> m(48 + bodyBytes, 0x42);
        MakeCmdHead(m.data(), 1, 20, total, "", 0);
        return m;
    };
    {
        // header split in two, body in many segments
        auto m = reply(48 + 5000, 5000);
        std::vector<std::vector<uint8_t>> pieces;
        pieces.emplace_back(m.begin(), m.begin() + 20);
        // The 5028 bytes after the first piece go out as seven pieces of 700 and one of 128. The
        // first of them carries the last 28 header bytes together with 672 body bytes.
        for (size_t off = 20; off < m.size(); off += 700)
            pieces.emplace_back(m.begin() + long(off), m.begin() + long(std::min(m.size(), off + 700)));
        ScriptedPeer peer(pieces);
        Reply r;
        EXPECT_EQ(TcpRequestToHost("", 1, 19, "x", 1, 20, "127.0.0.1", peer.port(), r), 0);
        EXPECT_EQ(r.body.size(), 5000u);
        EXPECT_EQ(r.body.back(), 0x42);
    }
    {
        // A total of 48 is the header alone, a valid reply with an empty body.
        ScriptedPeer peer({reply(48, 0)});
        Reply r;
        EXPECT_EQ(TcpRequestToHost("", 1, 19, "x", 1, 20, "127.0.0.1", peer.port(), r), 0);
        EXPECT_TRUE(r.body.empty());
    }
    // total lengths below the header or beyond the limit are refused
    for (uint32_t total : {uint32_t(0), uint32_t(47), kMaxReplyLength + 1, uint32_t(0xFFFFFFFF)}) {
        ScriptedPeer peer({reply(total, 0)});
        Reply r;
        EXPECT_EQ(TcpRequestToHost("", 1, 19, "x", 1, 20, "127.0.0.1", peer.port(), r), 1) << total;
        EXPECT_TRUE(r.body.empty());
    }
}

TEST(UdpRequest, OtherCommandFailsAtOnce) {
    fdtest::ShortTimings();
    // Set after ShortTimings so that this value stands. A client that ignored the wrong command
    // and waited out the 5 seconds would miss the 4-second check below.
    GetTimings().udpReplyMs = 5000;
    int peer = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(peer, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(peer, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread t([peer] {
        uint8_t buf[2048];
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        recvfrom(peer, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
        uint8_t m[52] = {};
        MakeCmdHead(m, 2, 51, 52, "", 0);  // not the reply 2/49
        sendto(peer, m, sizeof m, 0, reinterpret_cast<sockaddr*>(&from), fl);
        MakeCmdHead(m, 2, 49, 52, "", 0);
        // The right reply follows directly, so a client that skipped the first datagram would
        // return 0 and fail the test.
        sendto(peer, m, sizeof m, 0, reinterpret_cast<sockaddr*>(&from), fl);
    });
    Reply r;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(UdpRequestToHost("", 2, 48, 1, "x", 1, 49, "127.0.0.1", ntohs(a.sin_port), r), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    t.join();
    close(peer);
}
