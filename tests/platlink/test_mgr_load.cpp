// Management commands in bulk: a text to two thousand recorders at once reaches every
// one of them and every one answers; the commands beyond those in flight wait their
// turn and are neither lost nor held forever when the server stays silent.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "device_commands.h"
#include "fleet.h"
#include "platlink/mng_cmd.h"
#include "test_download_session.h"

namespace {

using platlink::CIMngCmdMgr;

struct Outcomes {
    std::mutex mu;
    std::map<std::string, std::vector<int>> byDevice;  // results per device identity
    std::atomic<int> count{0};
    static void On(PLATLINK_MngMsg* m, void* user) {
        auto* s = static_cast<Outcomes*>(user);
        {
            std::lock_guard g(s->mu);
            s->byDevice[reinterpret_cast<const char*>(m->nValue[0])].push_back(m->nResult);
        }
        ++s->count;
        PLATLINK_MCReleaseMsg(m);
    }
};

class MngLoad : public ::testing::Test {
protected:
    void SetUp() override {
        fdtest::ShortTimings();
        // Every recorder online: each text is answered with 0 by the simulator.
        fleetsim::Fleet fleet = fleetsim::GenerateFleet(20, 1000, 2, 1);
        for (auto& v : fleet.vehicles)
            for (auto& d : v.devices) {
                d.online = true;
                devices.push_back(d.idno);
            }
        fleet.IndexDevices();
        sim = std::make_unique<fleetsim::Server>(std::move(fleet));
        ASSERT_TRUE(sim->Start(0, "127.0.0.1"));
        PLATLINK_RegLoginMsg(this, [](int msg, void* user) {
            if (msg == PLATLINK_LOGIN_OK) static_cast<MngLoad*>(user)->loggedIn = true;
        });
        ASSERT_EQ(PLATLINK_LoginDirSvr(sim->address().c_str(), sim->port(), "", "admin", "admin", 0), 0);
        ASSERT_TRUE(fdtest::WaitFor([&] { return loggedIn.load(); }));
        PLATLINK_MCStartWork();
    }
    void TearDown() override {
        PLATLINK_MCStopWork();
        CIMngCmdMgr::Destroy();
        PLATLINK_LogoutDirSvr();
        PLATLINK_RegLoginMsg(nullptr, nullptr);
        platlink::GetTimings() = platlink::Timings{};
        platlink::SetRetryCount(2);
    }
    // One text to every recorder, sent in one go as the command window does.
    void SendTextToAll(const char* text) {
        for (const std::string& id : devices)
            ASSERT_EQ(PLATLINK_MCSendText(id.c_str(), text, &got, &Outcomes::On), 0) << id;
    }

    std::unique_ptr<fleetsim::Server> sim;
    std::atomic<bool> loggedIn{false};
    std::vector<std::string> devices;
    Outcomes got;
};

TEST_F(MngLoad, TextToTwoThousandRecordersReachesAndIsAnsweredByEvery) {
    ASSERT_EQ(devices.size(), 2000u);
    // Each text goes out once: a datagram lost on the way, or its answer, shows as a
    // failure (101) after the protocol's 21 s instead of being hidden by a resend.
    platlink::SetRetryCount(1);
    SendTextToAll("Report to the depot by six");
    ASSERT_TRUE(fdtest::WaitFor([&] { return got.count.load() >= 2000; }, 60000)) << got.count.load() << " of 2000";

    std::set<std::string> reached;
    size_t texts = 0;
    for (const auto& t : fleetsim::TextCommands(sim->mgr())) {
        EXPECT_EQ(t.text, "Report to the depot by six");
        reached.insert(t.device);
        ++texts;
    }
    EXPECT_EQ(reached.size(), 2000u);
    EXPECT_EQ(texts, 2000u);
    std::lock_guard g(got.mu);
    EXPECT_EQ(got.byDevice.size(), 2000u);
    int failed = 0;
    for (const auto& [id, results] : got.byDevice) {
        EXPECT_EQ(results.size(), 1u) << id;
        failed += results != std::vector<int>{0};
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(CIMngCmdMgr::Instance().PendingCount(), 0u);
}

TEST_F(MngLoad, ASilentServerSlowsTheQueueButEveryCommandEnds) {
    auto& t = platlink::GetTimings();
    t.mngScanMs = 50;
    t.mngResendMs = 300;
    t.mngTimeoutMs = 700;
    // The server takes every text and answers none.
    std::mutex mu;
    std::map<std::string, int> seen;  // datagrams per device
    sim->SetDatagramHook([&](const uint8_t* data, size_t n, const auto&) {
        if (n < 48 + 32 || data[5] != 2 || data[6] != 5) return false;
        std::lock_guard g(mu);
        ++seen[fdtest::Str(data + 48, 32)];
        return true;
    });
    devices.resize(200);
    SendTextToAll("nobody answers");
    // Only a window's worth went out; the rest wait their turn instead of flooding.
    EXPECT_EQ(CIMngCmdMgr::Instance().WaitingCount(), 200u - platlink::kMngInFlight);

    ASSERT_TRUE(fdtest::WaitFor([&] { return got.count.load() >= 200; }, 60000)) << got.count.load() << " of 200";
    std::lock_guard g(got.mu);
    ASSERT_EQ(got.byDevice.size(), 200u);
    for (const auto& [id, results] : got.byDevice) EXPECT_EQ(results, std::vector<int>{101}) << id;
    std::lock_guard sg(mu);
    ASSERT_EQ(seen.size(), 200u);
    for (const auto& [id, sends] : seen) EXPECT_EQ(sends, 2) << id << ": the first send and one resend";
    EXPECT_EQ(CIMngCmdMgr::Instance().WaitingCount(), 0u);
}

}  // namespace
