/*
 * Drives the directory login through its whole life against the simulator: accepted and refused
 * logins, redirects, a lost server with relogin, server pushes and logout. A login call only
 * starts the attempt, and its outcome comes later as a message, which a recorder collects under a
 * lock while the test waits for it. The simulator's counters and stored requests show the other
 * side, what the client really sent. Several tests compare the whole message list, so an extra
 * message fails them just as a missing one does.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platlink/dir_login.h"
#include "platlink/status_chan.h"
#include "platlink/platlink.h"
#include "sim_fixture.h"

namespace {

// Collects login messages and device changes in order of arrival. The callbacks are static and get
// the object through their user pointer, and both lists share one mutex with the readers.
struct Recorder {
    std::mutex mu;
    std::vector<int> msgs;
    std::vector<int> devChanges;
    static void OnLogin(int msg, void* user) {
        auto* r = static_cast<Recorder*>(user);
        std::lock_guard g(r->mu);
        r->msgs.push_back(msg);
    }
    static void OnDev(int kind, void* user) {
        auto* r = static_cast<Recorder*>(user);
        std::lock_guard g(r->mu);
        r->devChanges.push_back(kind);
    }
    // Returns a copy made under the lock, so that a test can compare it while further messages
    // arrive.
    std::vector<int> Msgs() {
        std::lock_guard g(mu);
        return msgs;
    }
    bool Has(int msg) {
        std::lock_guard g(mu);
        for (int m : msgs)
            if (m == msg) return true;
        return false;
    }
    size_t Count(int msg) {
        std::lock_guard g(mu);
        size_t n = 0;
        for (int m : msgs) n += m == msg;
        return n;
    }
};

class Login : public ::testing::Test {
protected:
    void SetUp() override {
        fdtest::ShortTimings();
        sim = fdtest::StartSim();
        // Registered before any login starts, so the first message cannot be missed.
        PLATLINK_RegLoginMsg(&rec, &Recorder::OnLogin);
        PLATLINK_DEVDeviceChangeCB(&rec, &Recorder::OnDev);
    }
    // The callbacks hold a pointer to rec, which dies with the fixture after each test. They are
    // removed here so that a late message cannot reach a destroyed recorder.
    void TearDown() override {
        PLATLINK_LogoutDirSvr();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        PLATLINK_DEVDeviceChangeCB(nullptr, nullptr);
    }
    // True means only that the attempt was started. A wrong password also gives true, and its
    // refusal follows as a message.
    bool LoginAs(const char* user, const char* pwd, fleetsim::Server* server = nullptr) {
        server = server ? server : sim.get();
        return PLATLINK_LoginDirSvr(server->address().c_str(), server->port(), "", user, pwd, 0) == 0;
    }
    std::unique_ptr<fleetsim::Server> sim;
    Recorder rec;
};

}  // namespace

TEST_F(Login, AcceptedKeepsSessionAndLogsOut) {
    ASSERT_TRUE(LoginAs("admin", "admin"));
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Has(0); }));
    char host[80], session[40];
    unsigned short port = 0;
    ASSERT_EQ(PLATLINK_GetDirSvr(host, sizeof host, &port, session, sizeof session), 0);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_EQ(port, sim->port());
    EXPECT_EQ(std::strlen(session), 32u);
    EXPECT_TRUE(sim->IsOnline("admin"));
    EXPECT_TRUE(fdtest::WaitFor([&] { return sim->stats().keepAlives >= 3; }));
    // Compared only after three keep-alives, so a message caused by one of them would be in the
    // list.
    EXPECT_EQ(rec.Msgs(), std::vector<int>{0});  // keep-alives keep the session quiet

    PLATLINK_LogoutDirSvr();
    // One logout call makes the simulator count two logouts.
    EXPECT_TRUE(fdtest::WaitFor([&] { return sim->stats().logouts == 2; }));
    EXPECT_FALSE(sim->IsOnline("admin"));
    // The session text survives the logout and goes out with the next login.
    char after[40];
    PLATLINK_GetSession(after, sizeof after);
    EXPECT_STREQ(after, session);
    ASSERT_TRUE(LoginAs("admin", "admin"));
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Count(0) == 2; }));
    EXPECT_EQ(sim->stats().lastLoginSession, std::string(session));
}

// Each pair is the server's result code and the message it has to become. The codes 5 and 200 have
// no message of their own and fall back to the general failure 1.
TEST_F(Login, RefusalsGiveTheirMessages) {
    struct Case {
        int result;
        int msg;
    } cases[] = {{1, 3}, {2, 4}, {4, 6}, {6, 9}, {9, 10}, {5, 1}, {200, 1}};
    for (const auto& c : cases) {
        // Each round needs an empty list, since the check below expects exactly one message.
        rec.msgs.clear();
        sim->SetForcedLoginResult(c.result);
        ASSERT_TRUE(LoginAs("admin", "admin"));
        ASSERT_TRUE(fdtest::WaitFor([&] { return !rec.Msgs().empty(); })) << c.result;
        PLATLINK_LogoutDirSvr();
        EXPECT_EQ(rec.Msgs(), std::vector<int>{c.msg}) << c.result;
    }
}

TEST_F(Login, CredentialsFromTheFleet) {
    struct Case {
        const char *user, *pwd;
        // The first three refusals give the same messages as the result codes 1, 2 and 4 in the
        // test above, this time decided by the simulator's user data. The "nopass" case must stay
        // last, because the request examined after the loop is the last one sent.
        int msg;
    } cases[] = {{"admin", "wrong", 3}, {"ghost", "x", 4}, {"locked", "locked", 6}, {"nopass", "", 0}};
    for (const auto& c : cases) {
        rec.msgs.clear();
        ASSERT_TRUE(LoginAs(c.user, c.pwd));
        ASSERT_TRUE(fdtest::WaitFor([&] { return !rec.Msgs().empty(); })) << c.user;
        PLATLINK_LogoutDirSvr();
        EXPECT_EQ(rec.Msgs(), std::vector<int>{c.msg}) << c.user;
    }
    // An empty password is sent as an empty digest field.
    const auto req = sim->stats().lastLoginRequest;
    ASSERT_EQ(req.size(), 468u);
    // The user name starts at offset 144 and has 32 bytes, and the digest field follows from 176
    // to 431. All 256 bytes of it have to be zero for an empty password.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&req[144])), "nopass");
    for (size_t i = 176; i < 432; ++i) ASSERT_EQ(req[i], 0) << i;
}

TEST_F(Login, OverlongNamesAreRefusedBeforeSending) {
    // A name field holds 32 bytes with its closing zero, so 31 characters is the longest name that
    // fits. The limit applies to the third argument as well as to the user.
    const std::string name(32, 'u');
    EXPECT_EQ(PLATLINK_LoginDirSvr("127.0.0.1", sim->port(), "", name.c_str(), "x", 0), 1);
    EXPECT_EQ(PLATLINK_LoginDirSvr("127.0.0.1", sim->port(), name.c_str(), "admin", "admin", 0), 1);
    const std::string fits(31, 'u');
    EXPECT_EQ(PLATLINK_LoginDirSvr("127.0.0.1", sim->port(), "", fits.c_str(), "x", 0), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return !rec.Msgs().empty(); }));
    // Three calls but one request: the two refused names never reached the server.
    EXPECT_EQ(sim->stats().loginRequests, 1);
    EXPECT_EQ(sim->stats().lastUser, fits);
}

TEST_F(Login, RedirectGoesToTheSecondServer) {
    auto second = fdtest::StartSim();
    // LAN address equal to the directory host: it is put first and tried first.
    sim->SetRedirect("127.0.0.1", "127.0.0.5", "", second->port());
    ASSERT_TRUE(LoginAs("admin", "admin"));
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Has(0); }));
    // Each server sees exactly one request: the first one only redirects, and the second one does
    // the login. From then on the reported port and the keep-alives belong to the second server.
    EXPECT_EQ(sim->stats().loginRequests, 1);
    EXPECT_EQ(second->stats().loginRequests, 1);
    EXPECT_TRUE(second->IsOnline("admin"));
    char host[80], session[40];
    unsigned short port = 0;
    ASSERT_EQ(PLATLINK_GetDirSvr(host, sizeof host, &port, session, sizeof session), 0);
    EXPECT_EQ(port, second->port());
    EXPECT_TRUE(fdtest::WaitFor([&] { return second->stats().keepAlives >= 2; }));
}

TEST_F(Login, RedirectFailOverReachesTheLastEntry) {
    auto last = fdtest::StartSim("127.0.0.3");
    // list: 127.0.0.2 (nobody), then 127.0.0.3 (the last entry)
    sim->SetRedirect("127.0.0.2", "127.0.0.2", "127.0.0.3", last->port());
    ASSERT_TRUE(LoginAs("admin", "admin"));
    ASSERT_TRUE(fdtest::WaitFor([&] { return !rec.Msgs().empty(); }));
    EXPECT_EQ(rec.Msgs(), std::vector<int>{0});
    EXPECT_TRUE(last->IsOnline("admin"));
}

TEST_F(Login, RedirectToNobodyFails) {
    sim->SetRedirect("127.0.0.2", "127.0.0.4", "127.0.0.6", 9);
    ASSERT_TRUE(LoginAs("admin", "admin"));
    ASSERT_TRUE(fdtest::WaitFor([&] { return !rec.Msgs().empty(); }));
    // Running through the whole list without an answer gives one failure message, not one for each
    // address.
    EXPECT_EQ(rec.Msgs(), std::vector<int>{1});
}

// A server name that does not resolve says so: the login dialog tells the operator
// why, not only that the login failed.
TEST_F(Login, AServerNameThatDoesNotResolveSaysSo) {
    // Names under .invalid are reserved and never resolve. The call still returns 0, because the
    // name is looked up after the attempt has started and the failure comes as a message.
    ASSERT_EQ(PLATLINK_LoginDirSvr("no-such-server.invalid", sim->port(), "", "admin", "admin", 0), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return !rec.Msgs().empty(); }));
    EXPECT_EQ(rec.Msgs(), std::vector<int>{PLATLINK_LOGIN_NO_HOST});
}

TEST_F(Login, SilentServerThenRelogin) {
    ASSERT_TRUE(LoginAs("admin", "admin"));
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Has(0); }));
    sim->SetSilent(true);
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Has(GPS_LOGIN_DISCNT); }));
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Has(1); }));  // a relogin that got no answer
    sim->SetSilent(false);
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Count(0) == 2; }));
    auto msgs = rec.Msgs();
    // The number of failed relogins during the silence depends on timing, so only the fixed points
    // are checked: accepted, then disconnected, and accepted again at the end.
    EXPECT_EQ(msgs.front(), 0);
    EXPECT_EQ(msgs[1], GPS_LOGIN_DISCNT);
    EXPECT_EQ(msgs.back(), 0);
}

// The vehicle states read before the server was lost do not hold: once it is back
// and the login is accepted again, the poller reads every state at once, not at its
// next period (minutes away).
TEST_F(Login, TheStatesAreReadAgainAsSoonAsTheServerIsBack) {
    // The reference changes timings that are shared by the whole process, so the saved copy has to
    // be put back at the end of the test.
    platlink::StatusTimings& t = platlink::GetStatusTimings();
    const platlink::StatusTimings saved = t;
    // One hour is far longer than the test runs, so any poll seen here must come from the relogin
    // and not from the period.
    t.pollPeriodMs = 3600000;
    t.pollWaitMs = 20;
    ASSERT_TRUE(LoginAs("admin", "admin"));
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Has(0); }));
    struct Polls {
        std::atomic<int> calls{0};
        static void Got(const void*, const void*, int count, void* user) {
            // Calls without any status are not counted, so the counter rises only when states were
            // really read.
            if (count > 0) ++static_cast<Polls*>(user)->calls;
        }
    } polls;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_VSOpenVehiStatus(&h), 0);
    PLATLINK_VSSetStatusCB(h, &polls, &Polls::Got);
    char idno[32] = "50001";
    PLATLINK_VSSetStatusDevice(h, idno, 1);
    ASSERT_EQ(PLATLINK_VSStartVSChan(h), 0);
    sim->SetSilent(true);
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Has(GPS_LOGIN_DISCNT); }));
    EXPECT_EQ(polls.calls.load(), 0) << "no poll before its period";
    sim->SetSilent(false);
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Count(0) == 2; }));
    EXPECT_TRUE(fdtest::WaitFor([&] { return polls.calls > 0; })) << "the states were not read when the server came back";
    // The channel is stopped and closed before polls goes out of scope, because its callback
    // writes through a pointer to that local.
    EXPECT_EQ(PLATLINK_VSStopVSChan(h), 0);
    EXPECT_EQ(PLATLINK_VSCloseVehiStatus(h), 0);
    t = saved;
}

TEST_F(Login, SessionEndingPushesAreAcknowledged) {
    // The acknowledgement is always the push number plus one, while the message to the application
    // has its own numbering: push 11 gives message 8 and acknowledgement 12.
    struct Case {
        uint16_t push;
        int msg;
        uint16_t ack;
    } cases[] = {{7, 7, 8}, {11, 8, 12}, {15, 11, 16}, {17, 12, 18}};
    for (const auto& c : cases) {
        rec.msgs.clear();
        ASSERT_TRUE(LoginAs("admin", "admin"));
        ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Has(0); }));
        // Both counters keep growing over the rounds, so each round compares with its own starting
        // values.
        const size_t acksBefore = sim->stats().acks.size();
        const int loginsBefore = sim->stats().loginRequests;
        ASSERT_TRUE(sim->SendPush(c.push));
        ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Has(c.msg); })) << c.push;
        ASSERT_TRUE(fdtest::WaitFor([&] { return sim->stats().acks.size() == acksBefore + 1; }));
        EXPECT_EQ(sim->stats().acks.back().command, c.ack);
        // no relogin afterwards
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        // An absent relogin cannot be waited for, so the test pauses for 800 ms and then expects
        // the request count to be unchanged.
        EXPECT_EQ(sim->stats().loginRequests, loginsBefore) << c.push;
        PLATLINK_LogoutDirSvr();
    }
}

TEST_F(Login, DeviceChangeAndLostSessionPushes) {
    ASSERT_TRUE(LoginAs("admin", "admin"));
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Has(0); }));
    char session[40];
    PLATLINK_GetSession(session, sizeof session);
    ASSERT_TRUE(sim->SendPush(13));
    ASSERT_TRUE(fdtest::WaitFor([&] { return !sim->stats().acks.empty(); }));
    auto ack = sim->stats().acks.back();
    EXPECT_EQ(ack.command, 14);
    // The acknowledgement has to repeat the push's sequence and carry the session, as the server
    // could not match it otherwise.
    EXPECT_EQ(ack.seq, 101);  // the push's own sequence
    EXPECT_EQ(ack.session, std::string(session));
    {
        std::lock_guard g(rec.mu);
        // Read without a further wait: the test relies on the callback having run by the time the
        // acknowledgement is counted.
        EXPECT_EQ(rec.devChanges, std::vector<int>{0});
    }
    // 1/6: session lost, a relogin follows
    ASSERT_TRUE(sim->SendPush(6));
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Count(0) == 2; }));
    // Unlike the session-ending pushes above, this one reports 1 and the client then logs in again
    // by itself.
    EXPECT_TRUE(rec.Has(1));
}

TEST_F(Login, SpoofedDatagramsAreIgnored) {
    ASSERT_TRUE(LoginAs("admin", "admin"));
    ASSERT_TRUE(fdtest::WaitFor([&] { return rec.Has(0); }));
    ASSERT_TRUE(sim->SendSpoofedPush(7));  // right session, wrong port
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(rec.Has(7));
    EXPECT_TRUE(sim->stats().acks.empty());
    // The same push from the real server port is accepted. This shows that the earlier one was
    // dropped for its origin, and that it left the session intact.
    ASSERT_TRUE(sim->SendPush(7));
    EXPECT_TRUE(fdtest::WaitFor([&] { return rec.Has(7); }));
}
