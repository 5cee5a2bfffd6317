// The alarm feed and the running-state channel against fleetsim's subscription
// side: injected alarm records of chosen types and lengths reach the window's
// queue classified (short ones dropped), and pushed running states move the
// vehicles the loader handed over.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "client/shell/load_sequence.h"
#include "client/shell/load_thread.h"
#include "client/shell/sub_vehi.h"
#include "client/shell/vehicle_running.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "platlink/status_chan.h"
#include "shell_fixture.h"
#include "sublink/sub_timings.h"
#include "sublink/sublink.h"

namespace {

using fdtest::Receiver;

constexpr port::HWND kMainWnd = 0x601;
constexpr port::UINT kMsgRunningChanged = 0x1500;

// Each test gets its own simulator and a logged-in session. The receiver is opened before the
// login, so no message to kMainWnd is refused for want of a window.
class Feeds : public ::testing::Test {
protected:
    void SetUp() override {
        fdtest::ShortTimings();
        auto& st = platlink::GetStatusTimings();
        // The status and subscription timings are reset as well, because they are global and
        // ShortTimings covers only the platlink ones.
        st = platlink::StatusTimings{};
        st.devicePushMs = 100;
        auto& sub = sublink::GetTimings();
        sub = sublink::Timings{};
        sub.registerRetryMs = 300;
        sub.keepAliveMs = 200;
        sub.listConnectMs = 1000;
        sub.listRetryMs = 300;
        sub.housekeepingMs = 100;
        Receiver::Instance().Install();
        Receiver::Instance().Clear();
        Receiver::Instance().Open(kMainWnd);
        sim = std::make_unique<fleetsim::Server>(fdtest::SampleFleet());
        ASSERT_TRUE(sim->Start(0, "127.0.0.1"));
        ASSERT_TRUE(fdtest::Login(*sim, 2));
        // The version is known only once the login has succeeded, and it has to reach the common
        // library before a test loads a fleet.
        COMMONSVRVER_SetSvrVer(PLATLINK_GetSvrVersion());
    }
    void TearDown() override {
        // The session ends while the simulator is still running; stopping the simulator first
        // would leave the client logged in to a server that is gone.
        fdtest::Logout();
        Receiver::Instance().Close(kMainWnd);
        Receiver::Instance().Clear();
        sim->Stop();
        SUBLINK_UnInitialize();
    }
    std::unique_ptr<fleetsim::Server> sim;
};

TEST_F(Feeds, InjectedAlarmsArriveClassifiedAndShortRecordsAreDropped) {
    CSubVehiAlarm feed;
    feed.SetNotify(kMainWnd, kMsgSubVehiAlarm);
    feed.Open();
    // Two slots of 32 bytes: the first holds the identity, the second is all zeros. The count of 1
    // passed below covers the first slot only.
    const char devs[32 * 2] = "50001\0";
    feed.SetDevices(devs, 1);
    // wait until the subscription takes pushes
    ASSERT_TRUE(fdtest::WaitFor([&] {
        sim->InjectAlarm(2, 0, 748);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !feed.TakePending().empty();
    }));
    // Several probe alarms may still be on their way. They are given 200 ms, then drained together
    // with their window messages, or they would show up ahead of the expected kinds.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    feed.TakePending();
    Receiver::Instance().Clear();

    // The lengths sit around the smallest accepted size: type 2 is dropped at 747 bytes and kept
    // at 748, type 131 is dropped at 1419 and kept at 1420. For type 113 the sub type decides: 19
    // is a plain alarm, 20 an event alarm. Of the nine records six are kept.
    struct Case {
        uint16_t type, sub;
        size_t length;
        int kind;  // 0: dropped
    } cases[] = {{2, 0, 747, 0},   {2, 0, 748, kSubKindAlarm}, {131, 0, 1419, 0}, {131, 0, 1420, kSubKindDevInfo},
                 {132, 0, 1000, 0}, {132, 0, 1180, kSubKindLongAlarm}, {113, 19, 748, kSubKindAlarm},
                 {113, 20, 748, kSubKindEventAlarm}, {116, 0, 900, kSubKindEventAlarm}};
    std::vector<int> expected;
    for (const auto& c : cases) {
        ASSERT_EQ(sim->InjectAlarm(c.type, c.sub, c.length), 1);
        if (c.kind) expected.push_back(c.kind);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // keep the order of the datagrams
    }
    std::vector<SubAlarmRecord> got;
    ASSERT_TRUE(fdtest::WaitFor([&] {
        auto more = feed.TakePending();
        for (auto& r : more) got.push_back(std::move(r));
        return got.size() >= expected.size();
    }));
    // The wait above ends as soon as six records are in. This extra time lets a record that should
    // have been dropped still turn up and fail the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto& r : feed.TakePending()) got.push_back(std::move(r));
    std::vector<int> kinds;
    for (const auto& r : got) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, expected);
    // the device information block is the 672 filler bytes behind the alarm, then zeros
    for (const auto& r : got)
        if (r.kind == kSubKindDevInfo) {
            // 1420 bytes less the 748 of the alarm leave 672 filler bytes, so index 671 is the
            // last of them and 672 the first zero.
            EXPECT_EQ(r.bytes[0], 0xA5);
            EXPECT_EQ(r.bytes[671], 0xA5);
            EXPECT_EQ(r.bytes[672], 0);
        }
    EXPECT_TRUE(Receiver::Instance().Next(100));  // the window was told
    feed.Close();
}

TEST_F(Feeds, PushedRunningStatesMoveTheVehicles) {
    CLoadThread loader;
    CLoadSequence seq(loader, kMainWnd, 40000);
    seq.Begin();
    // The test plays the window's part: the sequence moves on only when its step messages are
    // handed back to OnStep.
    while (seq.state() == CLoadSequence::State::Loading) {
        auto m = Receiver::Instance().Next(30000);
        ASSERT_TRUE(m);
        if (m->message == kMsgLoginLoadStep) seq.OnStep(int(m->wParam), m->lParam);
    }
    ASSERT_EQ(seq.state(), CLoadSequence::State::Done);
    Receiver::Instance().Clear();

    const FleetHandle bus = COMMONMGRVEHI_FindDvsDeviceByIDNO("BUS-101");
    ASSERT_NE(bus, 0u);
    const _GPSVehicleState* first = COMMONVEHICLE_GetVehiRunning(bus);
    ASSERT_NE(first, nullptr);
    // Copied as values, since the pushed states are expected to change what the manager holds.
    const int32_t lng0 = first->Gps.nLongitude, lat0 = first->Gps.nLatitude;

    CVehicleRunning running;
    running.SetNotify(kMainWnd, kMsgRunningChanged);
    const auto t0 = std::chrono::steady_clock::now();
    // 0 means the device was added, 1 that it was already there; RemoveDevice below answers 1
    // likewise when there is nothing left to remove.
    EXPECT_EQ(running.AddDevice(fleetbase::DeviceId(10), fleetbase::DeviceIdno("50001")), 0);
    EXPECT_EQ(running.AddDevice(fleetbase::DeviceId(10), fleetbase::DeviceIdno("50001")), 1);  // once only
    EXPECT_TRUE(running.HasDevice(fleetbase::DeviceId(10)));
    // The state is looked up anew on each poll, and a change in either coordinate is enough. With
    // a push interval of 100 ms, 2 s leave room for about twenty pushes.
    ASSERT_TRUE(fdtest::WaitFor([&] {
        const _GPSVehicleState* st = COMMONVEHICLE_GetVehiRunning(bus);
        return st && (st->Gps.nLongitude != lng0 || st->Gps.nLatitude != lat0);
    }, 2000)) << "no pushed state moved the vehicle within 2 s";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    RecordProperty("first_move_ms", int(ms.count()));
    // the window heard of it once and takes the changed vehicle
    auto m = Receiver::Instance().Next(1000);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->message, kMsgRunningChanged);
    const auto changed = running.TakeChanged();
    const auto named = std::find_if(changed.begin(), changed.end(), [&](const fleetbase::NamedVehicle& c) { return c.handle == bus; });
    ASSERT_NE(named, changed.end());
    EXPECT_EQ(named->id, fleetbase::VehicleIdOf(bus)) << "the vehicle comes with its number";

    // with "ignore new GPS" on, pushed states change nothing
    COMMONCONFIG_Initialize(0);
    COMMONINI_Initialize();
    ASSERT_EQ(COMMONINI_WriteIniInt(106, 1), 1);
    ASSERT_EQ(COMMONINI_ReadIniInt(106), 1);
    // A state pushed before the setting took effect may still be in work; it has to settle before
    // the snapshot is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const _GPSVehicleState frozen = *COMMONVEHICLE_GetVehiRunning(bus);
    // About fifteen push intervals, so an unchanged state is not just a gap between two pushes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(std::memcmp(&frozen, COMMONVEHICLE_GetVehiRunning(bus), sizeof frozen), 0);
    // Switched off again, because the setting would keep positions frozen for whatever runs later
    // in this process.
    COMMONINI_WriteIniInt(106, 0);

    EXPECT_EQ(running.RemoveDevice(fleetbase::DeviceId(10)), 0);
    EXPECT_EQ(running.RemoveDevice(fleetbase::DeviceId(10)), 1);
    EXPECT_TRUE(running.IsEmpty());
    EXPECT_EQ(running.Close(), 0);
    EXPECT_EQ(running.Close(), 1);
}

}  // namespace
