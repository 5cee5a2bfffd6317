// The post-login loader against fleetsim: the login's order of steps on both
// server generations, what the common library and the fleet managers hold
// afterwards, status replies that do not follow the request, a user without
// devices, a cancel in the middle of loading, and the fleet's groups left out when
// the edition the links answer for carries none.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "client/shell/load_sequence.h"
#include "client/shell/load_thread.h"
#include "client/shell/svr_config.h"
#include "canned_fleet.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/settings/privilege.h"
#include "platlink/platlink.h"
#include "port/ini.h"
#include "shell_fixture.h"
#include "temp_dir.h"

namespace {

using fdtest::Receiver;

constexpr port::HWND kLoginWnd = 0x501;

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        fdtest::ShortTimings();
        Receiver::Instance().Install();
        Receiver::Instance().Clear();
        Receiver::Instance().Open(kLoginWnd);
    }
    void TearDown() override {
        fdtest::Logout();
        Receiver::Instance().Close(kLoginWnd);
        Receiver::Instance().Clear();
        if (sim) sim->Stop();
    }
    void Start(fleetsim::Fleet fleet, uint16_t version) {
        sim = std::make_unique<fleetsim::Server>(std::move(fleet));
        ASSERT_TRUE(sim->Start(0, "127.0.0.1"));
        ASSERT_TRUE(fdtest::Login(*sim, version));
        COMMONSVRVER_SetSvrVer(PLATLINK_GetSvrVersion());
    }
    // Runs the login's sequence to its end; the codes other than "step started".
    std::vector<int> Run(CLoadThread& loader, int clientVersion, CLoadSequence::State& end, bool* upgrade = nullptr) {
        CLoadSequence seq(loader, kLoginWnd, clientVersion);
        seq.Begin();
        std::vector<int> codes;
        while (seq.state() == CLoadSequence::State::Loading) {
            auto m = Receiver::Instance().Next(30000);
            if (!m) break;
            if (m->window != kLoginWnd || m->message != kMsgLoginLoadStep) continue;
            if (int(m->wParam) != kLoadStepStarted) codes.push_back(int(m->wParam));
            seq.OnStep(int(m->wParam), m->lParam);
        }
        end = seq.state();
        if (upgrade) *upgrade = seq.UpgradePending();
        return codes;
    }
    std::unique_ptr<fleetsim::Server> sim;
};

TEST_F(Loader, StepsInOrderOnBothGenerationsAndTheManagersHoldTheFleet) {
    for (uint16_t version : {uint16_t(1), uint16_t(2)}) {
        SCOPED_TRACE(version);
        Start(fdtest::SampleFleet(), version);
        CSvrConfig::Instance().SetWord(-1);
        CLoadThread loader;
        CLoadSequence::State end;
        bool upgrade = false;
        const auto codes = Run(loader, 30000, end, &upgrade);
        EXPECT_EQ(end, CLoadSequence::State::Done);
        EXPECT_EQ(codes, (std::vector<int>{kLoadAppInfo, kLoadUserInfo, kLoadFleet, kLoadShields, kLoadMapTab,
                                           kLoadStatus, kLoadDone}));
        EXPECT_TRUE(upgrade);  // the server offers 30102
        EXPECT_EQ(CSvrConfig::Instance().GetWord(), 1);
        EXPECT_EQ(loader.AccountKind(), 2);
        EXPECT_EQ(loader.Shields(), (std::set<int32_t>{2, 11, 49}));
        EXPECT_EQ(COMMONAPP_GetWebPort(), 8088);
        _tagGPSMapMarker point;
        EXPECT_EQ(COMMONMYMAP_FindMapPoint(8, point), 1);

        // the managers: three vehicles and three groups; devices by generation
        EXPECT_EQ(loader.VehicleCount(), 3u);
        EXPECT_EQ(loader.GroupCount(), 3u);
        const FleetHandle bus = COMMONMGRVEHI_FindDvsDeviceByIDNO("BUS-101");
        ASSERT_NE(bus, 0u);
        EXPECT_NE(COMMONMGRVEHI_FindDvsGroupByID(2), 0u);
        if (version == 2) {
            EXPECT_EQ(loader.DeviceCount(), 4u);
            for (const char* dev : {"50001", "50002", "50003", "50004"})
                EXPECT_NE(COMMONMGRDEV_FindDvsDeviceByIDNO(dev), 0u) << dev;
            EXPECT_EQ(COMMONMGRVEHI_FindVehicleFromDev("50004"), COMMONMGRVEHI_FindDvsDeviceByIDNO("VAN-201"));
            // the device state of the status step reached the vehicle
            const _GPSVehicleState* st = COMMONVEHICLE_GetVehiRunning(bus);
            ASSERT_NE(st, nullptr);
            EXPECT_STREQ(st->szDevIDNO, "50001");
        } else {
            EXPECT_EQ(loader.DeviceCount(), 3u);  // each vehicle is its own device
            EXPECT_NE(COMMONMGRDEV_FindDvsDeviceByIDNO("BUS-101"), 0u);
        }
        fdtest::Logout();
        sim->Stop();
    }
}

TEST_F(Loader, AnOlderServerVersionMarksNoUpgradeAndAFailedStepStopsTheSequence) {
    Start(fdtest::SampleFleet(), 2);
    {
        CLoadThread loader;
        CLoadSequence::State end;
        bool upgrade = true;
        Run(loader, 40000, end, &upgrade);
        EXPECT_EQ(end, CLoadSequence::State::Done);
        EXPECT_FALSE(upgrade);
    }
    fleetsim::DataFaults f;
    f.downResult = 5;  // every download refused
    sim->data().SetFaults(f);
    platlink::SetRetryCount(1);
    CLoadThread loader;
    CLoadSequence::State end;
    const auto codes = Run(loader, 40000, end);
    EXPECT_EQ(end, CLoadSequence::State::Failed);
    EXPECT_EQ(codes, (std::vector<int>{kLoadFailed}));
    platlink::SetRetryCount(2);
}

TEST_F(Loader, StatusRepliesAreAppliedByIdentityWhenTheyDoNotFollowTheRequest) {
    Start(fdtest::SampleFleet(), 2);
    fleetsim::DataFaults f;
    f.reverseStatus = true;
    sim->data().SetFaults(f);
    CLoadThread loader;
    CLoadSequence::State end;
    Run(loader, 40000, end);
    ASSERT_EQ(end, CLoadSequence::State::Done);
    // BUS-101's only device is 50001: the reversed reply must not give it 50004's state
    for (const char* vehicle : {"BUS-101", "BUS-102"}) {
        const _GPSVehicleState* st = COMMONVEHICLE_GetVehiRunning(COMMONMGRVEHI_FindDvsDeviceByIDNO(vehicle));
        ASSERT_NE(st, nullptr) << vehicle;
        EXPECT_STREQ(st->szDevIDNO, vehicle[4] == '1' && vehicle[6] == '1' ? "50001" : "50002") << vehicle;
    }
}

TEST_F(Loader, AUserWithoutDevicesStillGetsItsGroupsAndVehiclesHandedOver) {
    fleetsim::Fleet fleet = fdtest::SampleFleet();
    for (auto& v : fleet.vehicles) v.devices.clear();
    Start(std::move(fleet), 2);
    CLoadThread loader;
    CLoadSequence::State end;
    const auto codes = Run(loader, 40000, end);
    EXPECT_EQ(end, CLoadSequence::State::Done);
    EXPECT_EQ(codes, (std::vector<int>{kLoadAppInfo, kLoadUserInfo, kLoadFleet, kLoadShields, kLoadMapTab,
                                       kLoadStatus, kLoadDone}));
    EXPECT_EQ(loader.DeviceCount(), 0u);
    EXPECT_NE(COMMONMGRVEHI_FindDvsDeviceByIDNO("VAN-201"), 0u);
    EXPECT_NE(COMMONMGRVEHI_FindDvsGroupByID(3), 0u);
}

TEST_F(Loader, ALargeFleetLoadsWholeWithAStatusRequestOverOneMegabyte) {
    // 40,000 devices: the status request carries 1.28 MB of identities
    const fleetsim::Fleet fleet = fleetsim::GenerateFleet(100, 20000, 2, 1);
    Start(fleet, 2);
    CLoadThread loader;
    CLoadSequence::State end;
    Run(loader, 40000, end);
    ASSERT_EQ(end, CLoadSequence::State::Done);
    EXPECT_EQ(loader.DeviceCount(), 40000u);
    EXPECT_EQ(COMMONMGRDEV_GetDeviceNum(), 40000);
    // the last vehicle's main device state arrived (it was found by identity on the server)
    const _GPSVehicleState* st = COMMONVEHICLE_GetVehiRunning(COMMONMGRVEHI_FindDvsDeviceByIDNO("V120000"));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(std::string(st->szDevIDNO).substr(0, 6), "102000");
    EXPECT_NE(st->Gps.nLongitude, 0);
    // every device holds its own position, converted for the map, wherever its record
    // lay in the reply (the positions are converted on several threads)
    int wrong = 0, checked = 0;
    for (size_t v = 0; v < fleet.vehicles.size(); ++v) {
        const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByIDNO(fleet.vehicles[v].idno.c_str());
        for (const fleetsim::Device& d : fleet.vehicles[v].devices) {
            const _GPSVehicleState* got = COMMONDEV_GetVehiRunning(COMMONVEHICLE_GetDevice(vehicle, d.idno.c_str()));
            _tagGPSVehicleGps want;
            want.nLongitude = d.lng;
            want.nLatitude = d.lat;
            COMMONGPSCONVERT_GPSConvert(0, &want);
            ++checked;
            wrong += !got || got->szDevIDNO != d.idno || got->Gps.nLongitude != want.nLongitude ||
                     got->Gps.nLatitude != want.nLatitude;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << checked;
}

TEST(FleetsimIndex, DevicesAreFoundByIdentityInCopiesAndAfterChanges) {
    fleetsim::Fleet f = fleetsim::GenerateFleet(2, 50, 2, 1);
    const fleetsim::Fleet copy = f;
    ASSERT_NE(copy.FindDevice("10000251"), nullptr);
    EXPECT_EQ(copy.FindDevice("10000251"), &copy.vehicles[24].devices[1]);
    EXPECT_EQ(copy.FindDevice("nope"), nullptr);
    f.vehicles.erase(f.vehicles.begin());  // positions move: a stale entry is never trusted
    EXPECT_EQ(f.FindDevice("10000251"), &f.vehicles[23].devices[1]);
    f.IndexDevices();
    EXPECT_EQ(f.FindDevice("10000011"), nullptr);
    EXPECT_EQ(f.FindDevice("10000251"), &f.vehicles[23].devices[1]);
}

TEST_F(Loader, ACancelWhileLoadingReturnsAtOnce) {
    Start(fleetsim::GenerateFleet(200, 20000, 2, 4), 2);
    // A cancel at several moments of the fleet and status steps returns at once: it
    // never waits for the transfer or a network time-out. (The bound is generous so a
    // loaded or sanitized run does not fail on scheduling; the speed itself is a
    // benchmark's business.)
    constexpr long kAtOnceMs = 1000;
    for (int delayMs : {0, 50, 200, 400, 800}) {
        SCOPED_TRACE(delayMs);
        Receiver::Instance().Clear();
        CLoadThread loader;
        loader.SetNotify(kLoginWnd, kMsgLoginLoadStep);
        loader.StartDeviceLoad();
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const auto t0 = std::chrono::steady_clock::now();
        loader.StopDeviceLoad();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_LT(ms.count(), kAtOnceMs);
        EXPECT_EQ(loader.DeviceCount(), 0u);
    }
    // and during the status step of a loaded fleet
    Receiver::Instance().Clear();
    CLoadThread loader;
    loader.SetNotify(kLoginWnd, kMsgLoginLoadStep);
    loader.StartDeviceLoad();
    for (;;) {
        auto m = Receiver::Instance().Next(30000);
        ASSERT_TRUE(m);
        if (int(m->wParam) == kLoadFleet) break;
    }
    ASSERT_EQ(loader.DeviceCount(), 40000u);
    ASSERT_TRUE(loader.StartStatusLoad());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto t0 = std::chrono::steady_clock::now();
    loader.StopDeviceLoad();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_LT(ms.count(), kAtOnceMs);
}

// The links of a program whose edition carries no groups (or does): the answer is
// the links' own, whatever the edition bits of the common library say.
class EditionLinks final : public ILoaderLinks {
public:
    explicit EditionLinks(bool withoutGroups) : withoutGroups_(withoutGroups) {}
    void MapServer(const std::wstring&, int) override {}
    void MapLoadPos(int) override {}
    port::HWND ShieldPage() override { return 0; }
    bool FleetWithoutGroups() const override {
        ++asked;
        return withoutGroups_;
    }
    mutable std::atomic<int> asked{0};

private:
    const bool withoutGroups_;
};

// Versions.ini with edition 15 on or off, read as the program reads it.
void SetNoGroupsEdition(const fdtest::TempDir& dir, bool on) {
    const std::string path = dir.str() + "Versions.ini";
    port::WriteProfileString("VERSIONS", "Client", std::to_string(on ? 1 << 15 : 0), path);
    port::FlushProfileCache();
    fleetbase::CVersionsMgr::Instance().Load(path);
}

TEST(LoaderEdition, TheFleetsGroupsAreLeftOutWhenTheLinksEditionCarriesNone) {
    const std::vector<uint8_t> batch = fdtest::CannedFleetBatch(4, 12, 2);
    fdtest::TempDir dir;
    struct Case {
        const char* name;
        int links;  // -1: none, 0: groups kept, 1: groups left out
        bool bit15;
        size_t groups;
    } cases[] = {
        {"links leave them out, the bit is off", 1, false, 0},
        {"links keep them, the bit is on", 0, true, 4},
        {"links keep them, the bit is off", 0, false, 4},
        {"no links: the bit is on", -1, true, 0},
        {"no links: the bit is off", -1, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetNoGroupsEdition(dir, c.bit15);
        std::unique_ptr<EditionLinks> links = c.links < 0 ? nullptr : std::make_unique<EditionLinks>(c.links == 1);
        CLoadThread loader(links.get());
        loader.AddFleetBatch(batch.data(), batch.size());
        EXPECT_EQ(loader.GroupCount(), c.groups);
        if (links) {
            EXPECT_GT(links->asked.load(), 0);
        }
        // the vehicles and devices come whatever the groups do
        EXPECT_EQ(loader.VehicleCount(), 12u);
        EXPECT_EQ(loader.DeviceCount(), 24u);
    }
    SetNoGroupsEdition(dir, false);
}

// The older servers' record by record download asks the links too: the managers get
// the vehicles without a group.
TEST_F(Loader, AnOlderServersFleetComesWithoutGroupsWhenTheLinksEditionCarriesNone) {
    Start(fdtest::SampleFleet(), 1);
    EditionLinks links(true);
    CLoadThread loader(&links);
    CLoadSequence::State end;
    Run(loader, 40000, end);
    ASSERT_EQ(end, CLoadSequence::State::Done);
    EXPECT_GT(links.asked.load(), 0);
    EXPECT_EQ(loader.GroupCount(), 0u);
    EXPECT_EQ(loader.VehicleCount(), 3u);
    EXPECT_EQ(COMMONMGRVEHI_FindDvsGroupByID(2), 0u);
    EXPECT_NE(COMMONMGRVEHI_FindDvsDeviceByIDNO("BUS-101"), 0u);
}

}  // namespace
