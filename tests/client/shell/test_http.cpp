// The HTTP helpers against fleetsim's web port: the GET over a connected socket
// (framed by length, chunked, ended by the close, bodies over 64 KB, silence,
// refused request texts) and the file download thread (success, failures, an
// abort that returns at once).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include "client/shell/http_down.h"
#include "client/shell/http_request.h"
#include "foundation/socket_helpers.h"
#include "shell_fixture.h"
#include "temp_dir.h"

namespace {

// Predictable letters for comparing whole bodies. The i / 7 term shifts the sequence, so it
// repeats after 91 bytes instead of 26 and pieces joined at a wrong offset are more likely to
// show. Index 0 gives 'a', index 1 gives 'f' (31 % 26 = 5) and index 7 gives 'k' (218 % 26 = 10).
std::string Big(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 31 + i / 7) % 26);
    return s;
}

class Http : public ::testing::Test {
protected:
    void SetUp() override {
        sim = std::make_unique<fleetsim::Server>(fdtest::SampleFleet());
        ASSERT_TRUE(sim->Start(0, "127.0.0.1"));
        // The web side listens on a port of its own, apart from the one Start opened; Connect and
        // Url both use this one.
        port = sim->StartWeb(true);
        ASSERT_NE(port, 0);
    }
    // The caller owns the returned socket and closes it. A failed connect is recorded as a test
    // failure, but the calling test goes on.
    int Connect() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        int s = -1;
        EXPECT_EQ(ConnectWithTimeout(&s, &a, 2000), 0);
        return s;
    }
    std::string Url(const std::string& name) {
        return "http://127.0.0.1:" + std::to_string(port) + "/product/velmor/install/" + name;
    }
    std::unique_ptr<fleetsim::Server> sim;
    uint16_t port = 0;
};

TEST_F(Http, GetOverASocketByEveryFraming) {
    const std::string big = Big(200 * 1024);
    sim->web().SetFile("big.bin", big);
    // Each framing is used with a small and a large file. At 700 bytes a piece, the 204,800 bytes
    // of big.bin make 293 pieces, so the reader has to collect the body over many reads.
    struct Case {
        fleetsim::WebBehaviour::Framing framing;
        size_t piece;
        const char* file;
    } cases[] = {{fleetsim::WebBehaviour::kLength, 0, "logo.ini"},
                 {fleetsim::WebBehaviour::kLength, 700, "big.bin"},
                 {fleetsim::WebBehaviour::kChunked, 0, "big.bin"},
                 {fleetsim::WebBehaviour::kChunked, 333, "logo.ini"},
                 {fleetsim::WebBehaviour::kClose, 0, "logo.ini"},     // the close ends the body
                 {fleetsim::WebBehaviour::kClose, 4096, "big.bin"}};  // over 64 KB, ended by the close
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(int(c.framing)) + "/" + std::to_string(c.piece));
        fleetsim::WebBehaviour b;
        b.framing = c.framing;
        b.pieceSize = c.piece;
        sim->web().SetBehaviour(b);
        // A new connection for every case, as the kClose framing uses up the one it is sent on.
        const int s = Connect();
        std::string header, body;
        ASSERT_TRUE(HttpSendRequest(s, std::string("/product/velmor/install/") + c.file, "127.0.0.1", header, body, 5000));
        CloseSocket(s);
        EXPECT_EQ(HttpStatusCode(header), 200);
        EXPECT_TRUE(HttpEndsWithBlankLine(header));
        // Only big.bin has contents set by this test and can be compared whole; for logo.ini a
        // known section name has to do.
        if (std::string(c.file) == "big.bin") EXPECT_EQ(body, big);
        else EXPECT_NE(body.find("[NAME]"), std::string::npos);
    }
    EXPECT_NE(sim->web().stats().lastRequest.find("Host: 127.0.0.1\r\n"), std::string::npos);
}

TEST_F(Http, SilenceFailsAndRefusedTextsAreNeverSent) {
    fleetsim::WebBehaviour b;
    // The server stalls for 3 s while the client waits 300 ms, so a return in under 3 s shows that
    // the client's own time limit ended the call.
    b.stallMs = 3000;
    sim->web().SetBehaviour(b);
    int s = Connect();
    // Filled beforehand, so finding them empty afterwards shows that a failed call clears both.
    std::string header = "x", body = "y";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(HttpSendRequest(s, "/logo.png", "127.0.0.1", header, body, 300));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_TRUE(header.empty() && body.empty());
    CloseSocket(s);

    // The stall is lifted, so the failures below come from the request texts and not from a silent
    // server.
    sim->web().SetBehaviour({});
    const int before = sim->web().stats().requests;
    // A line break in the host would add a header line, and a space or line break in the path
    // would change the request line. Each pair has one such text in either the path or the host.
    for (auto [path, host] : {std::pair{"/logo.png", "127.0.0.1\r\nX-Evil: 1"}, {"/logo.png HTTP/1.0", "h"},
                              {"/logo.png\n", "h"}, {"/a", "a b"}}) {
        s = Connect();
        EXPECT_FALSE(HttpSendRequest(s, path, host, header, body, 300)) << path << " " << host;
        CloseSocket(s);
    }
    // A request sent by mistake gets time to be counted before the totals are compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sim->web().stats().requests, before);
}

// Collects the download's callbacks as (state, value) pairs: state 2 brings the total size, 0 the
// bytes written so far, and 1 the end, with value 2 for success and 0 for failure. The address of
// this object travels as the user value, so it is declared before the CHttpDown and outlives it.
struct Progress {
    std::mutex mu;
    std::vector<std::pair<int, int>> calls;
    static void CB(int state, int value, intptr_t user) {
        auto* p = reinterpret_cast<Progress*>(user);
        std::lock_guard g(p->mu);
        p->calls.emplace_back(state, value);
    }
    std::pair<int, int> Last() {
        std::lock_guard g(mu);
        // Before the first callback the pair is -1, -1, which matches no state, so Ended stays
        // false.
        return calls.empty() ? std::pair{-1, -1} : calls.back();
    }
    bool Ended() { return Last().first == 1; }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(Http, DownloadThreadReportsProgressAndTheEnd) {
    fdtest::TempDir dir;
    const std::string big = Big(300 * 1024);
    sim->web().SetFile("logo.png", big);
    fleetsim::WebBehaviour b;
    // 307,200 bytes in pieces of 50,000 make seven pieces, enough for progress to be reported on
    // the way.
    b.pieceSize = 50000;
    sim->web().SetBehaviour(b);
    Progress p;
    CHttpDown down;
    down.SetProgressCallback(reinterpret_cast<intptr_t>(&p), &Progress::CB);
    const std::string target = dir.str() + "svrlogo.png";
    ASSERT_EQ(down.Start(Url("logo.png"), target), 1);
    ASSERT_TRUE(fdtest::WaitFor([&] { return p.Ended(); }));
    // Stopped before the checks, because they read p.calls without taking its mutex.
    down.Stop();
    ASSERT_GE(p.calls.size(), 3u);
    EXPECT_EQ(p.calls.front(), (std::pair<int, int>{2, int(big.size())}));
    EXPECT_EQ(p.calls[p.calls.size() - 2], (std::pair<int, int>{0, int(big.size())}));
    EXPECT_EQ(p.calls.back(), (std::pair<int, int>{1, 2}));
    // Starts at 2 because call 0 is the total size and call 1 the first progress value, and stops
    // short of the closing call. Each progress value must be greater than the one before.
    for (size_t i = 2; i + 1 < p.calls.size(); ++i) EXPECT_GT(p.calls[i].second, p.calls[i - 1].second);
    EXPECT_EQ(ReadFile(target), big);
}

TEST_F(Http, DownloadFailuresEndWithStateOneValueZero) {
    fdtest::TempDir dir;
    // The download needs a content length, so the close and chunked framings that HttpSendRequest
    // accepts are failures here.
    struct Case {
        std::string url;
        std::string target;
        fleetsim::WebBehaviour::Framing framing;
        const char* why;
    } cases[] = {
        {Url("missing.png"), dir.str() + "a", fleetsim::WebBehaviour::kLength, "status 404"},
        {Url("logo.png"), dir.str() + "b", fleetsim::WebBehaviour::kClose, "no content length"},
        {Url("logo.png"), dir.str() + "b", fleetsim::WebBehaviour::kChunked, "no content length"},
        {Url("logo.png"), dir.str() + "no/such/folder/c", fleetsim::WebBehaviour::kLength, "target not creatable"},
        {"file:///etc/hostname", dir.str() + "d", fleetsim::WebBehaviour::kLength, "not http"},
        {"ftp://127.0.0.1/x", dir.str() + "e", fleetsim::WebBehaviour::kLength, "not http"},
        {"http://127.0.0.1:1/logo.png", dir.str() + "f", fleetsim::WebBehaviour::kLength, "refused connection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fleetsim::WebBehaviour b;
        b.framing = c.framing;
        sim->web().SetBehaviour(b);
        Progress p;
        CHttpDown down;
        down.SetProgressCallback(reinterpret_cast<intptr_t>(&p), &Progress::CB);
        // Start answers 1 even for an address that is not http; the failure is reported through
        // the callback alone.
        ASSERT_EQ(down.Start(c.url, c.target), 1);
        ASSERT_TRUE(fdtest::WaitFor([&] { return p.Ended(); }));
        down.Stop();
        EXPECT_EQ(p.calls.back(), (std::pair<int, int>{1, 0}));
        for (const auto& call : p.calls) EXPECT_NE(call.first, 0);  // nothing was written
    }
}

TEST_F(Http, StopAbortsAtOnceWhileStalledOrConnecting) {
    fdtest::TempDir dir;
    fleetsim::WebBehaviour b;
    b.stallMs = 20000;
    sim->web().SetBehaviour(b);
    // a stalled server, then an address that never answers a connect
    for (const std::string& url : {Url("logo.png"), std::string("http://10.255.255.1:81/logo.png")}) {
        SCOPED_TRACE(url);
        Progress p;
        CHttpDown down;
        down.SetProgressCallback(reinterpret_cast<intptr_t>(&p), &Progress::CB);
        ASSERT_EQ(down.Start(url, dir.str() + "x"), 1);
        // Gives the thread time to get into the stalled reply or the pending connect, so that Stop
        // interrupts a wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(down.Stop(), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
        // An abort ends with the same pair as a failure, and the callback has already been made
        // when Stop returns.
        EXPECT_EQ(p.Last(), (std::pair<int, int>{1, 0}));
    }
}

}  // namespace
