// "states count" against the client's own tally: the client's loader and running-state
// channel take the simulator's fleet and states as the program does, and the fleet's
// counts the client makes of them (total, online, in alarm) are those the console
// prints, on the sample fleet and on a generated fleet of every kind of device, through
// a state mix, an alarm raised on a device and a recorder's faulty disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/load_sequence.h"
#include "client/shell/load_thread.h"
#include "client/shell/vehicle_running.h"
#include "fleet.h"
#include "fleet_changes.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/status/fleet_tally.h"
#include "foundation/language.h"
#include "platlink/status_chan.h"
#include "server.h"
#include "shell_fixture.h"
#include "sim_alarms.h"
#include "sim_records.h"
#include "sub_server.h"
#include "sublink/sub_timings.h"
#include "sublink/sublink.h"

namespace {

using fdtest::Receiver;

constexpr port::HWND kMainWnd = 0x611;
constexpr port::UINT kMsgRunningChanged = 0x1500;

class ClientCounts : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("FLEETSIM_SUB_ALARM_MS", "0", 1);  // no random alarm pushes: the states alone
        fdtest::ShortTimings();
        auto& st = platlink::GetStatusTimings();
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
        // the disk's alarm is said in the program's words
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    }
    void TearDown() override {
        if (running) running->Close();
        running.reset();
        devtree.reset();
        fdtest::Logout();
        Receiver::Instance().Close(kMainWnd);
        Receiver::Instance().Clear();
        if (sim) sim->Stop();
        SUBLINK_UnInitialize();
    }

    // The simulator of `fleet`, logged in to, its fleet loaded by the client's loader and
    // the running states of all its devices taken as the program takes them.
    void Start(fleetsim::Fleet fleet) {
        sim = std::make_unique<fleetsim::Server>(std::move(fleet));
        ASSERT_TRUE(sim->Start(0, "127.0.0.1"));
        ASSERT_TRUE(fdtest::Login(*sim, 2));
        COMMONSVRVER_SetSvrVer(PLATLINK_GetSvrVersion());
        devtree = std::make_unique<fleetsim::DevTreeSim>(*sim);
        CLoadThread loader;
        CLoadSequence seq(loader, kMainWnd, 40000);
        seq.Begin();
        while (seq.state() == CLoadSequence::State::Loading) {
            auto m = Receiver::Instance().Next(30000);
            ASSERT_TRUE(m) << "the load stalled";
            if (m->message == kMsgLoginLoadStep) seq.OnStep(int(m->wParam), m->lParam);
        }
        ASSERT_EQ(seq.state(), CLoadSequence::State::Done);
        running = std::make_unique<CVehicleRunning>();
        running->SetNotify(kMainWnd, kMsgRunningChanged);
        for (const fleetsim::Vehicle& v : sim->fleet().vehicles)
            for (size_t d = 0; d < v.devices.size(); ++d)
                running->AddDevice(fleetbase::DeviceId(fleetsim::RelationDeviceId(v, d)),
                                   fleetbase::DeviceIdno(v.devices[d].idno));
        ASSERT_TRUE(fdtest::WaitFor([&] { return Sub() != nullptr; })) << "no subscription side";
    }
    fleetsim::SubServer* Sub() { return fleetsim::SubSideOf(sim->udpSocket()); }

    // Waits until the client's tally is what "states count" says under `mix`.
    void ExpectAgreement(const char* step, const fleetsim::StateMix& mix, int alarms) {
        SCOPED_TRACE(step);
        const fleetsim::StateCounts want = devtree->CountStates(mix);
        EXPECT_EQ(want.alarm, alarms) << "the console's count";
        fleetbase::status::FleetTally got;
        const bool same = fdtest::WaitFor(
            [&] {
                Receiver::Instance().Clear();
                got = fleetbase::status::TallyFleet();
                return got.total == want.total && got.online == want.online && got.alarm == want.alarm;
            },
            15000);
        EXPECT_TRUE(same) << "client total " << got.total << " online " << got.online << " alarm " << got.alarm
                          << "; states count total " << want.total << " online " << want.online << " alarm "
                          << want.alarm;
    }
    // Raises (or ends) an alarm that holds the state of device `idno`, as the console's
    // "alarms raise" does.
    void HoldAlarm(const std::string& idno, bool on) {
        Sub()->WithMotion([&](fleetsim::FleetMotion& motion) {
            const long i = motion.Find(idno);
            ASSERT_GE(i, 0) << idno;
            uint32_t& raised = motion.mutable_device(size_t(i)).raisedAlarms;
            raised = on ? raised + 1 : raised - 1;
        });
    }

    std::unique_ptr<fleetsim::Server> sim;
    std::unique_ptr<fleetsim::DevTreeSim> devtree;
    std::unique_ptr<CVehicleRunning> running;
};

TEST_F(ClientCounts, TheSampleFleetThroughRaisedAlarmsAndAFaultyDisk) {
    fleetsim::Fleet fleet = fdtest::SampleFleet();
    fleet.vehicles[1].devices[0].online = true;  // Bus 102 too
    fleet.vehicles[1].devices[0].disk = 2;       // with a faulty disk
    fleet.IndexDevices();
    Start(std::move(fleet));
    const fleetsim::StateMix calm{};
    ExpectAgreement("as loaded", calm, 1);
    HoldAlarm("50001", true);
    ExpectAgreement("Bus 101 in alarm", calm, 2);
    HoldAlarm("50001", false);
    ExpectAgreement("the alarm ended", calm, 1);
}

// Forty vehicles of the generated mix: ten offline, thirty in alarm, of which vehicles
// 17 and 37 carry fixed recorders (no alarm shown) and 27 a handheld terminal.
TEST_F(ClientCounts, AGeneratedFleetOfEveryKindThroughAStateMix) {
    fleetsim::Fleet fleet = fleetsim::GenerateFleet(2, 40, 1, 2);
    fleetsim::MixDeviceTypes(fleet);
    const fleetsim::StateMix mix{10, 30, 0, 0, 0};
    fleetsim::ApplyStateMix(fleet, mix);
    Start(std::move(fleet));
    fleetsim::ApplyStateMix(*Sub(), sim->fleet(), mix);
    ExpectAgreement("the mix", mix, 28);
    HoldAlarm(sim->fleet().vehicles[16].devices[0].idno, true);  // the fixed recorder raises one
    ExpectAgreement("an alarm on a fixed recorder", mix, 28);
}

// A generated fleet whose vehicles carry two recorders each (both with video), as the
// large generated fleets do: every vehicle with a device online takes the states
// pushed for it (its GPS time moves on from the loaded one), whether one or both of
// its devices are online, and an alarm raised on a vehicle with both online is
// counted by the client as by the console.
TEST_F(ClientCounts, EveryOnlineVehicleOfTwoRecordersTakesItsStatesAndAlarms) {
    fleetsim::Fleet fleet = fleetsim::GenerateFleet(2, 40, 2, 2);
    Start(std::move(fleet));
    struct Watched {
        FleetHandle vehicle;
        uint32_t loaded;
        bool bothOnline;
        std::string idno;
    };
    std::vector<Watched> watched;
    for (const fleetsim::Vehicle& v : sim->fleet().vehicles) {
        const bool any = v.devices[0].online || v.devices[1].online;
        if (!any) continue;
        const FleetHandle vehicle = COMMONMGRVEHI_FindVehicleFromDev(v.devices[0].idno.c_str());
        ASSERT_NE(vehicle, FleetHandle{}) << v.name;
        watched.push_back({vehicle, COMMONVEHICLE_GetVehiTime(vehicle).uiTime,
                           v.devices[0].online && v.devices[1].online, v.devices[0].idno});
    }
    auto both = std::find_if(watched.begin(), watched.end(), [](const Watched& w) { return w.bothOnline; });
    ASSERT_NE(both, watched.end()) << "no vehicle with both devices online";
    std::vector<std::string> stale;
    const bool moved = fdtest::WaitFor(
        [&] {
            Receiver::Instance().Clear();
            stale.clear();
            for (const Watched& w : watched)
                if (COMMONVEHICLE_GetVehiTime(w.vehicle).uiTime == w.loaded) stale.push_back(w.idno);
            return stale.empty();
        },
        20000);
    EXPECT_TRUE(moved) << stale.size() << " online vehicles kept their loaded state, the first with device "
                       << (stale.empty() ? "" : stale[0]);
    const fleetsim::StateMix calm{};
    const int before = devtree->CountStates(calm).alarm;
    HoldAlarm(both->idno, true);
    ExpectAgreement("a vehicle of two online recorders in alarm", calm, before + 1);
}

}  // namespace
