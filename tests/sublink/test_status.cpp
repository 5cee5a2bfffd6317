// Status channels of the platform client: alarm and running-state subscriptions,
// and the vehicle-status poller, against the simulator's subscription side.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platlink/platlink.h"
#include "platlink/status_chan.h"
#include "sub_fixture.h"
#include "sublink/sublink.h"

namespace {

using fdtest::WaitFor;

// Collects what the callbacks deliver from the client's threads. The items are written under the
// mutex; calls is atomic, so a test can poll it without the lock. It is raised after the item is
// stored, so a test that has seen the count finds the item in place.
struct Records {
    std::mutex mu;
    std::vector<std::string> items;
    std::atomic<int> calls{0};
    void Add(const void* p, size_t n) {
        std::lock_guard g(mu);
        items.emplace_back(static_cast<const char*>(p), n);
        ++calls;
    }
    static void Alarm(const void* p, int len, void* usr) { static_cast<Records*>(usr)->Add(p, size_t(len)); }
    // This callback gets no length, so the fixed size of the plain record is copied.
    static void Run(const void* p, void* usr) { static_cast<Records*>(usr)->Add(p, 104); }
    // The extended record has a fixed size too, and again no length comes with it.
    static void RunEx(const void* p, void* usr) { static_cast<Records*>(usr)->Add(p, 552); }
    // The status bytes of every poll, one string per call (read in full: a tail the
    // reply did not hold must still be readable).
    std::vector<std::string> tails;
    static void Status(const void* states, const void* tail, int count, void* usr) {
        auto* r = static_cast<Records*>(usr);
        {
            std::lock_guard g(r->mu);
            // The tail is stored before Add raises calls; a test that waits for calls >= 1 can
            // then read tails[0].
            r->tails.emplace_back(static_cast<const char*>(tail), size_t(count));
        }
        // The records lie back to back, 104 bytes each: two devices give one item of 208 bytes.
        r->Add(states, size_t(104 * count));
    }
};

// Packs the ids into 32-byte slots, the layout the device setters take. The string starts as
// zeros, so a shorter id is zero-terminated: "NOT-A-DEVICE" fills 12 bytes and leaves 20 zeros. An
// id must stay below 32 characters to keep its terminator.
std::string Idnos(const std::vector<std::string>& ids) {
    std::string s(32 * ids.size(), '\0');
    for (size_t i = 0; i < ids.size(); ++i) std::memcpy(&s[32 * i], ids[i].data(), ids[i].size());
    return s;
}

// Runs one simulator on the loopback address for each test and points the client at it. Handles
// are not kept here, so each test closes its own.
class StatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        fdtest::ShortSubTimings();
        auto& t = platlink::GetStatusTimings();
        // Back to the defaults first, so that nothing an earlier test changed stays in the shared
        // object.
        t = platlink::StatusTimings{};
        t.devicePushMs = 100;
        t.pollPeriodMs = 400;
        t.pollWaitMs = 100;
        t.pollConnectMs = 1000;
        t.pollSendMs = 1000;
        t.pollRecvMs = 1000;
        t.stopStepMs = 20;
        fleet_ = fleetsim::GenerateFleet(1, 10, 1, 1);
        ids_ = fdtest::FleetIds(fleet_, 10);
        sim_ = std::make_unique<fleetsim::SubServer>(fleet_, fdtest::QuietOptions());
        ASSERT_TRUE(sim_->Start());
        // The port is asked for only after Start has succeeded, and the address is set before a
        // test opens its channel.
        PLATLINK_SetUserSvrInfo("127.0.0.1", sim_->port());
    }
    void TearDown() override {
        sim_.reset();
        SUBLINK_UnInitialize();
    }
    std::vector<uint8_t> Body(size_t n) { return std::vector<uint8_t>(n, 0x5A); }

    fleetsim::Fleet fleet_;
    std::vector<std::string> ids_;
    std::unique_ptr<fleetsim::SubServer> sim_;
};

TEST_F(StatusTest, AlarmSubscriptionListAndRecordSizes) {
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_VAOpenVehiAlarm(&h), 0);
    Records got;
    EXPECT_EQ(PLATLINK_VASetAlarmInfoCB(h, &got, &Records::Alarm), 0);
    const std::string two = Idnos({ids_[0], ids_[1]});
    EXPECT_EQ(PLATLINK_VASetAlarmDevice(h, two.data(), 2), 0);
    ASSERT_EQ(PLATLINK_VAStartVAChan(h), 0);
    ASSERT_TRUE(WaitFor([&] { return !sim_->stats().devLists.empty(); }));
    // The client adds the event entry itself, after the two devices that were set.
    EXPECT_EQ(sim_->stats().devLists.back(), (std::vector<std::string>{ids_[0], ids_[1], "@@NOTIFY_EVENT@@"}));

    // 748 bytes is the smallest alarm record: 747 is dropped, while 748 and 900 are passed on with
    // their full length. Each push must still find exactly one subscriber.
    for (size_t n : {747u, 748u, 900u}) ASSERT_EQ(sim_->Push(3, Body(n)), 1);
    ASSERT_TRUE(WaitFor([&] { return got.calls == 2; }));
    // Leaves time for a wrongly accepted third record to arrive; without the pause the next check
    // could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(got.calls.load(), 2);
    EXPECT_EQ(got.items[0].size(), 748u);
    EXPECT_EQ(got.items[1].size(), 900u);

    // No devices: an empty list, without the event entry.
    EXPECT_EQ(PLATLINK_VASetAlarmDevice(h, nullptr, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return sim_->stats().devLists.back().empty(); }));
    EXPECT_EQ(PLATLINK_VAStopVAChan(h), 0);
    EXPECT_EQ(PLATLINK_VACloseVehiAlarm(h), 0);
    // A handle that is already closed answers 1 and not 0.
    EXPECT_EQ(PLATLINK_VACloseVehiAlarm(h), 1);
}

TEST_F(StatusTest, RunningStateSetAndRecordSizes) {
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_VROpenVehiRun(&h), 0);
    Records run, ex;
    PLATLINK_VRSetRunningCB(h, &run, &Records::Run);
    PLATLINK_VRSetStateExDataCB(h, &ex, &Records::RunEx);
    // Added as 3, 1, 2 on purpose, so that the list checked below shows sorting by id and not the
    // order of the calls.
    EXPECT_EQ(PLATLINK_VRAddDevice(h, 3, ids_[3].c_str()), 0);
    EXPECT_EQ(PLATLINK_VRAddDevice(h, 1, ids_[1].c_str()), 0);
    EXPECT_EQ(PLATLINK_VRAddDevice(h, 2, ids_[2].c_str()), 0);
    // Id 2 is taken: the call answers 1 and the first device stays, as the list below holds
    // ids_[2] and not ids_[5].
    EXPECT_EQ(PLATLINK_VRAddDevice(h, 2, ids_[5].c_str()), 1);
    // Id 9 was never added, so there is nothing to delete.
    EXPECT_EQ(PLATLINK_VRDelDevice(h, 9), 1);
    ASSERT_EQ(PLATLINK_VRStartVRChan(h), 0);
    EXPECT_EQ(PLATLINK_VRStartVRChan(h), 1);
    ASSERT_TRUE(WaitFor([&] { return sim_->DeviceSet(2).size() == 3; }));
    // The three reach the server together, in id order (the registration itself
    // may send the still empty set first).
    auto st = sim_->stats();
    // A list of one or two devices would mean that the set was sent piece by piece.
    for (const auto& list : st.devLists) EXPECT_TRUE(list.empty() || list.size() == 3);
    EXPECT_EQ(st.devLists.back(), (std::vector<std::string>{ids_[1], ids_[2], ids_[3]}));

    // Four pushes must give one call to each callback: 104 bytes is the plain record and 552 the
    // extended one, while 105 and 103 fit neither.
    for (size_t n : {104u, 105u, 552u, 103u}) ASSERT_EQ(sim_->Push(2, Body(n)), 1);
    ASSERT_TRUE(WaitFor([&] { return run.calls == 1 && ex.calls == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(run.calls.load(), 1);
    EXPECT_EQ(ex.calls.load(), 1);

    EXPECT_EQ(PLATLINK_VRDelDevice(h, 2), 0);
    // A delete on a running channel makes the client send the smaller set without a restart.
    ASSERT_TRUE(WaitFor([&] { return sim_->DeviceSet(2).size() == 2; }));
    EXPECT_EQ(PLATLINK_VRStopVRChan(h), 0);
    EXPECT_EQ(PLATLINK_VRStopVRChan(h), 1);
    EXPECT_EQ(PLATLINK_VRCloseVehiRun(h), 0);
}

TEST_F(StatusTest, PollerDeliversStatesAndRetriesRefusedPolls) {
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_VSOpenVehiStatus(&h), 0);
    Records got;
    PLATLINK_VSSetStatusCB(h, &got, &Records::Status);
    const std::string ids = Idnos({ids_[4], ids_[6]});
    PLATLINK_VSSetStatusDevice(h, ids.data(), 2);
    // Set before the start, so that the very first poll is already refused.
    sim_->SetStatusResult(3);
    ASSERT_EQ(PLATLINK_VSStartVSChan(h), 0);
    // Refused polls reach no callback and are repeated.
    ASSERT_TRUE(WaitFor([&] { return sim_->stats().statusRequests >= 3; }));
    EXPECT_EQ(got.calls.load(), 0);
    sim_->SetStatusResult(0);
    ASSERT_TRUE(WaitFor([&] { return got.calls >= 1; }));
    {
        // The poller is still running and may append to the vectors, so they are read under the
        // lock. The block ends before the stop below, so that a callback waiting for the mutex can
        // finish.
        std::lock_guard g(got.mu);
        ASSERT_EQ(got.items[0].size(), 208u);
        EXPECT_STREQ(got.items[0].data(), ids_[4].c_str());
        // The second record starts 104 bytes in; the records follow the order in which the devices
        // were set.
        EXPECT_STREQ(got.items[0].data() + 104, ids_[6].c_str());
        // this server sends no status bytes: they come as 0
        EXPECT_EQ(got.tails[0], std::string(2, '\0'));
    }
    EXPECT_EQ(PLATLINK_VSStopVSChan(h), 0);
    EXPECT_EQ(PLATLINK_VSStopVSChan(h), 1);
    EXPECT_EQ(PLATLINK_VSCloseVehiStatus(h), 0);
}

TEST_F(StatusTest, PollerPassesTheStatusBytesAfterTheRecords) {
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_VSOpenVehiStatus(&h), 0);
    Records got;
    PLATLINK_VSSetStatusCB(h, &got, &Records::Status);
    // The unknown id stands in the middle, so a dropped or shifted entry would show in the records
    // or in the status bytes.
    const std::string ids = Idnos({ids_[4], "NOT-A-DEVICE", ids_[6]});
    PLATLINK_VSSetStatusDevice(h, ids.data(), 3);
    sim_->SetStatusBytes(true);
    ASSERT_EQ(PLATLINK_VSStartVSChan(h), 0);
    ASSERT_TRUE(WaitFor([&] { return got.calls >= 1; }));
    {
        std::lock_guard g(got.mu);
        // Three records of 104 bytes: the unknown device keeps its place.
        ASSERT_EQ(got.items[0].size(), 312u);
        // The length 3 is given because the text holds a zero byte; without it the string would
        // end after the first byte.
        EXPECT_EQ(got.tails[0], std::string("\x01\x00\x01", 3));
    }
    EXPECT_EQ(PLATLINK_VSCloseVehiStatus(h), 0);
}

TEST_F(StatusTest, ClosingARunningPollerEndsItsCalls) {
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_VSOpenVehiStatus(&h), 0);
    // Held on the heap so that it can be freed while the test goes on, as an owner would do after
    // closing.
    auto got = std::make_unique<Records>();
    PLATLINK_VSSetStatusCB(h, got.get(), &Records::Status);
    const std::string ids = Idnos({ids_[4]});
    PLATLINK_VSSetStatusDevice(h, ids.data(), 1);
    ASSERT_EQ(PLATLINK_VSStartVSChan(h), 0);
    ASSERT_TRUE(WaitFor([&] { return got->calls >= 1; }));
    // closed without a stop first: the owner frees its records right after
    EXPECT_EQ(PLATLINK_VSCloseVehiStatus(h), 0);
    // Read before the reset below, which ends the life of the counter.
    const int calls = got->calls;
    const size_t polls = sim_->stats().statusRequests;
    got.reset();
    // Longer than one poll period of 400 ms, so a poller that was still alive would send another
    // request and change the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(sim_->stats().statusRequests, polls);
    EXPECT_GE(calls, 1);
}

TEST_F(StatusTest, PollerWithoutDevicesNeverCalls) {
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_VSOpenVehiStatus(&h), 0);
    Records got;
    PLATLINK_VSSetStatusCB(h, &got, &Records::Status);
    ASSERT_EQ(PLATLINK_VSStartVSChan(h), 0);
    // Again more than one period: with no devices not even a request goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(sim_->stats().statusRequests, 0);
    const std::string ids = Idnos({ids_[0]});
    // The running poller picks up the devices set now, with no stop and start.
    PLATLINK_VSSetStatusDevice(h, ids.data(), 1);
    ASSERT_TRUE(WaitFor([&] { return got.calls >= 1; }));
    EXPECT_EQ(PLATLINK_VSCloseVehiStatus(h), 0);  // stops the thread too
}

// Handle 0 must be refused with 1 by all three channel kinds, whatever the other arguments are.
TEST_F(StatusTest, NullHandlesAnswerOne) {
    EXPECT_EQ(PLATLINK_VASetAlarmDevice(0, nullptr, 0), 1);
    EXPECT_EQ(PLATLINK_VAStartVAChan(0), 1);
    EXPECT_EQ(PLATLINK_VRAddDevice(0, 1, "x"), 1);
    EXPECT_EQ(PLATLINK_VRStartVRChan(0), 1);
    EXPECT_EQ(PLATLINK_VSStartVSChan(0), 1);
    EXPECT_EQ(PLATLINK_VSCloseVehiStatus(0), 1);
}

}  // namespace
