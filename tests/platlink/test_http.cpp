/*
 * Runs single HTTP commands against the simulator and checks the message code and content that
 * reach the callback. A command goes through open, set callback, start, stop and close, and its
 * result arrives asynchronously, so the tests wait on a shared Result. The simulator is set to
 * answer normally, in pieces, cut short or not at all, and its request counter shows how often the
 * client really sent.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platlink/platlink.h"
#include "platlink/timings.h"
#include "sim_fixture.h"

namespace {

// Filled by the callback while the test thread polls it, hence the mutex. The optional keeps a
// null content apart from an empty body, which are different results.
struct Result {
    std::mutex mu;
    int calls = 0;
    int msg = -1;
    std::optional<std::string> content;
    static void OnResult(int msg, const char* content, void* user) {
        auto* r = static_cast<Result*>(user);
        std::lock_guard g(r->mu);
        ++r->calls;
        r->msg = msg;
        r->content = content ? std::optional<std::string>(content) : std::nullopt;
    }
};

class Http : public ::testing::Test {
protected:
    void SetUp() override {
        fdtest::ShortTimings();
        // The count covers all attempts, the first included: the cut-short case below expects
        // exactly 2 requests.
        PLATLINK_SetRecntCount(2);
        sim = fdtest::StartSim();
        PLATLINK_SetUserSvrInfo("127.0.0.1", sim->port());
    }
    // Runs one command to its callback.
    void Run(const char* query, const char* body, Result& r) {
        PLATLINK_HANDLE h = 0;
        // A failed ASSERT leaves only Run, not the calling test, which then goes on with r.msg
        // still at -1.
        ASSERT_EQ(PLATLINK_MNOpenNormalCmd(&h, "tag", query, body), 0);
        ASSERT_NE(h, 0u);
        // The callback has to be in place before the start, or a quick answer could come with
        // nobody to receive it.
        ASSERT_EQ(PLATLINK_MNSetNormalCmdCB(h, &r, &Result::OnResult), 0);
        ASSERT_EQ(PLATLINK_MNStartNormalCmd(h), 0);
        ASSERT_TRUE(fdtest::WaitFor([&] {
            std::lock_guard g(r.mu);
            return r.calls > 0;
        }));
        EXPECT_EQ(PLATLINK_MNStopNormalCmd(h), 0);
        EXPECT_EQ(PLATLINK_MNCloseNormalCmd(h), 0);
        EXPECT_EQ(PLATLINK_MNCloseNormalCmd(h), 1);  // a closed handle is unknown
        // Checked after Stop and Close, so a second delivery during shutdown would show up as
        // well.
        EXPECT_EQ(r.calls, 1);
    }
    std::unique_ptr<fleetsim::Server> sim;
};

}  // namespace

TEST_F(Http, ResponsesAndStatuses) {
    struct Case {
        int status;
        const char* body;
        size_t piece;
        int msg;
        const char* content;
        int requests;
    } cases[] = {
        {200, "{\"ok\":1}", 0, 0, "{\"ok\":1}", 1},
        {200, "", 0, 0, "", 1},                                // content length 0
        {404, "missing", 0, 1, "missing", 1},                   // not retried
        {200, "segmented answer body", 3, 0, "segmented answer body", 1},  // many small pieces
    };
    for (const auto& c : cases) {
        fleetsim::HttpBehaviour hb;
        hb.status = c.status;
        hb.body = c.body;
        // Cleared so that the server answers with hb.body, even when that is empty as in the
        // second case.
        hb.useDefaultBody = false;
        hb.pieceSize = c.piece;
        sim->SetHttp(hb);
        // The simulator and its counter live through all the cases, so only the difference belongs
        // to this one.
        const int before = sim->stats().httpRequests;
        Result r;
        Run("a=1", nullptr, r);
        EXPECT_EQ(r.msg, c.msg) << c.status << c.body;
        EXPECT_EQ(r.content.value_or("(null)"), c.content);
        EXPECT_EQ(sim->stats().httpRequests - before, c.requests);
    }
}

TEST_F(Http, PostCarriesTheBodyAndEncodedQuery) {
    Result r;
    Run("id=7&note=a b\r\nX: y", "{\"alarm\":\"ack\"}", r);
    EXPECT_EQ(r.msg, 0);
    const std::string req = sim->stats().lastHttpRequest;
    // rfind with position 0 tests for a prefix. The space and the line break are percent-encoded,
    // so "X: y" stays inside the request line instead of becoming a header of its own, while '=',
    // '&' and ':' pass unchanged.
    EXPECT_EQ(req.rfind("POST /2/74?id=7&note=a%20b%0D%0AX:%20y HTTP/1.1 \r\n", 0), 0u) << req;
    EXPECT_NE(req.find("Content-Length: 15\r\n"), std::string::npos);
    EXPECT_EQ(req.substr(req.size() - 15), "{\"alarm\":\"ack\"}");
}

TEST_F(Http, FailuresHaveTheirCodes) {
    {
        // larger than the response buffer: its own code, not a corrupt body
        fleetsim::HttpBehaviour hb;
        hb.body = std::string(4000, 'x');
        hb.useDefaultBody = false;
        sim->SetHttp(hb);
        Result r;
        Run("big=1", nullptr, r);
        EXPECT_EQ(r.msg, PLATLINK_ERR_HTTP_TOO_LONG);
        EXPECT_FALSE(r.content);
    }
    {
        // cut short: connection closed before complete, retried, then 110
        sim->SetHttp(fleetsim::HttpBehaviour{});
        // The default behaviour set just before replaces the 4000-byte body, so the result here
        // comes from the truncation and not from the length limit.
        sim->SetTruncate(true);
        const int before = sim->stats().httpRequests;
        Result r;
        Run("cut=1", nullptr, r);
        EXPECT_EQ(r.msg, PLATLINK_ERR_LOST);
        EXPECT_EQ(sim->stats().httpRequests - before, 2);
        sim->SetTruncate(false);
    }
    {
        // a server that never answers: 110 after the retry count of attempts
        sim->SetSilent(true);
        Result r;
        Run("silent=1", nullptr, r);
        EXPECT_EQ(r.msg, PLATLINK_ERR_LOST);
        sim->SetSilent(false);
    }
    {
        // nobody listening: 101
        const uint16_t port = sim->port();
        // The port is read before the stop so that the command goes to an address that has just
        // been given up. This block has to stay last, because the simulator is gone afterwards.
        sim->Stop();
        PLATLINK_SetUserSvrInfo("127.0.0.1", port);
        Result r;
        Run("gone=1", nullptr, r);
        EXPECT_EQ(r.msg, PLATLINK_ERR_UNREACHABLE);
    }
}

TEST_F(Http, HandleRules) {
    PLATLINK_HANDLE h = 0;
    EXPECT_EQ(PLATLINK_MNSetNormalCmdCB(0, nullptr, nullptr), 1);
    EXPECT_EQ(PLATLINK_MNStartNormalCmd(0), 1);
    EXPECT_EQ(PLATLINK_MNStopNormalCmd(0), 1);
    EXPECT_EQ(PLATLINK_MNCloseNormalCmd(0), 1);
    // a request that cannot fit the request buffer is refused
    EXPECT_EQ(PLATLINK_MNOpenNormalCmd(&h, "t", std::string(2500, 'q').c_str(), nullptr), 1);
    // A refused open leaves the handle at 0, which the calls above reject as unknown.
    EXPECT_EQ(h, 0u);
    // Start twice: the second is refused while the worker is present; after Stop a
    // new Start of the same object delivers (1, NULL) without sending.
    Result r;
    ASSERT_EQ(PLATLINK_MNOpenNormalCmd(&h, "t", "x=1", ""), 0);
    PLATLINK_MNSetNormalCmdCB(h, &r, &Result::OnResult);
    ASSERT_EQ(PLATLINK_MNStartNormalCmd(h), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] {
        std::lock_guard g(r.mu);
        return r.calls == 1;
    }));
    // The result has already been delivered, yet the object still counts as started: only Stop
    // clears the way for another Start.
    EXPECT_EQ(PLATLINK_MNStartNormalCmd(h), 1);
    PLATLINK_MNStopNormalCmd(h);
    // Taken after Stop, so the comparison at the end shows that the second run sent nothing.
    const int requests = sim->stats().httpRequests;
    PLATLINK_MNSetNormalCmdCB(h, &r, &Result::OnResult);
    ASSERT_EQ(PLATLINK_MNStartNormalCmd(h), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] {
        std::lock_guard g(r.mu);
        return r.calls == 2;
    }));
    // A 404 also reports 1, but with its body as content. The null content tells this case apart.
    EXPECT_EQ(r.msg, 1);
    EXPECT_FALSE(r.content);
    EXPECT_EQ(sim->stats().httpRequests, requests);
    PLATLINK_MNCloseNormalCmd(h);
}
