// Device configuration at the simulator on loopback:
// - a configuration exchange, end to end: a page's request through the parameter
//   dialog's exchange callback, the transparent configuration command, the device's
//   parameter store and back (goal: median of 100 round trips at most 200 ms);
// - one parameter set saved to 1,000 devices: one upload, a setting per vehicle, each
//   row with its result, with the longest stall of the GUI thread meanwhile (goal: no
//   stall over 50 ms).
// FD_BENCH_VEHICLES makes the run small (the smoke run): 10 round trips, the set
// saved to 50 devices (a save takes about 50 ms a device under the sanitizers).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <cstdio>
#include <fstream>

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "../bench_client_fleet.h"
#include "bench_size.h"
#include "client/controls/msg_tip.h"
#include "client/devcmd/config/dlg_paramer_conf.h"
#include "client/devcmd/config/dlg_paramer_mut_conf.h"
#include "device_config.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "foundation/language.h"
#include "platlink/platlink.h"
#include "port/ui/portui.h"
#include "server.h"

namespace {

using devcmdbench::Pump;


void Prepare() {
    static bool prepared = [] {
        LIBCOMMON_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        // the tips the dialogs show are answered at once
        fdclient::SetMsgTipHookForTesting([](const QString&, const QString&, int) { return 1; });
        return true;
    }();
    (void)prepared;
}

// `n` vehicles V<i> (id i), each with one online device D<i> (id 10 i), on both sides,
// and the platform client logged in to the simulator; null (and the state told) on
// failure.
std::unique_ptr<fleetsim::Server> StartFleet(int n, benchmark::State& state) {
    Prepare();
    fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
    COMMONMGRDEV_FreeDevInfo();
    std::vector<FleetHandle> vs, ds;
    fleetsim::Fleet fleet;
    fleetsim::User admin;
    admin.name = "admin";
    admin.password = "admin";
    fleet.users.push_back(admin);
    for (int i = 1; i <= n; ++i) {
        const std::string vid = "V" + std::to_string(i), did = "D" + std::to_string(i);
        _tagGPSDevInfo info;
        info.nID = i;
        std::strncpy(info.szIDNO, vid.c_str(), 31);
        std::snprintf(info.szName, sizeof info.szName, "bus %d", i);
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, vid.c_str());
        _tagGPSVehiDevRelation r;
        r.nID = 10 * i;
        std::strncpy(r.szDevIDNO, did.c_str(), 31);
        std::strncpy(r.szVehiIDNO, vid.c_str(), 31);
        r.nDevType = 1;
        r.ucMainDev = 1;
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONDEV_SetOnline(d, 1);
        COMMONVEHICLE_AddDevice(v, d);
        vs.push_back(v);
        ds.push_back(d);
        fleetsim::Vehicle sv;
        sv.id = i;
        sv.idno = vid;
        fleetsim::Device sd;
        sd.idno = did;
        sd.online = true;
        sv.devices.push_back(sd);
        fleet.vehicles.push_back(sv);
    }
    COMMONMGRVEHI_AdoptVehiInfo(vs.data(), int(vs.size()), nullptr, 0);
    COMMONMGRDEV_AdoptDevInfo(ds.data(), int(ds.size()));
    auto sim = std::make_unique<fleetsim::Server>(fleet);
    if (!sim->Start()) {
        state.SkipWithError("the simulator did not start");
        return nullptr;
    }
    static std::atomic<bool> in{false};
    in = false;
    PLATLINK_RegLoginMsg(&in, [](int msg, void* user) {
        if (msg == PLATLINK_LOGIN_OK) static_cast<std::atomic<bool>*>(user)->store(true);
    });
    PLATLINK_LoginDirSvr("127.0.0.1", sim->port(), "", "admin", "admin", 0);
    PLATLINK_MCStartWork();
    QElapsedTimer wait;
    wait.start();
    while (!in && wait.elapsed() < 30000) Pump(50);
    if (!in) {
        state.SkipWithError("no login");
        sim->Stop();
        return nullptr;
    }
    Pump(300);
    return sim;
}

void StopFleet(fleetsim::Server& sim) {
    PLATLINK_MCStopWork();
    PLATLINK_LogoutDirSvr();
    PLATLINK_RegLoginMsg(nullptr, nullptr);
    sim.Stop();
    fleetsim::ClearDeviceConfig();
}

const int kRoundTrips = fdbench::BenchSizeOr(100, 10);

void BM_ConfigExchangeRoundTrip(benchmark::State& state) {
    std::unique_ptr<fleetsim::Server> sim = StartFleet(1, state);
    if (!sim) return;
    fdcfg::CDlgParamerConf dlg;
    dlg.SetDevice(fleetbase::DeviceId(10));  // vehicle 1's device
    dlg.Create(fdcfg::CDlgParamerConf::IDD, nullptr);
    _tagMDVRParamBuf req{};
    const char text[] = "GET video.fps;video.bitrate";
    req.nLength = int32_t(sizeof text - 1);
    std::memcpy(req.szData, text, sizeof text - 1);
    for (auto _ : state) {
        std::vector<double> ms;
        int ok = 0;
        for (int i = 0; i < kRoundTrips; ++i) {
            _tagMDVRParamBuf reply{};
            QElapsedTimer t;
            t.start();
            ok += fdcfg::CDlgParamerConf::TransparentConfigCB(0, &req, &reply, &dlg);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["max_ms"] = ms.back();
        state.counters["replies"] = ok;
    }
    dlg.DestroyWindow();
    StopFleet(*sim);
}
BENCHMARK(BM_ConfigExchangeRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SaveToManyDevices(benchmark::State& state) {
    const int n = int(state.range(0));
    std::unique_ptr<fleetsim::Server> sim = StartFleet(n, state);
    if (!sim) return;
    for (auto _ : state) {
        std::vector<fleetbase::DeviceId> ids;
        for (int i = 1; i <= n; ++i) ids.emplace_back(10 * i);
        fdcfg::CDlgParamerMutConf dlg;
        dlg.SetDevices(&ids);
        const std::string changed = "/tmp/fleetdesk-bench-changed.cfg";
        std::ofstream(changed) << "[net]\napn=fleet\n";
        dlg.SetPaths(L"source", std::wstring(changed.begin(), changed.end()));
        dlg.Create(fdcfg::CDlgParamerMutConf::IDD, nullptr);
        dlg.OnChangedMode();
        qint64 longest = 0;
        QElapsedTimer beat;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { longest = std::max(longest, beat.restart()); });
        QElapsedTimer t;
        t.start();
        heartbeat.start(5);
        beat.start();
        dlg.OnConfigure();
        const bool started = dlg.running();
        // the run ends with its summary (how many took the set, how many did not)
        while (dlg.running() && t.elapsed() < 120000) Pump(20);
        heartbeat.stop();
        int set = 0;
        for (int row = 0; row < dlg.list().GetItemCount(); ++row)
            if (dlg.list().GetItemText(row, fdcfg::CDlgParamerMutConf::kMarker) == QStringLiteral("SUCCESS")) ++set;
        state.counters["ms"] = double(t.elapsed());
        state.counters["set"] = set;
        state.counters["longest_stall_ms"] = double(longest);
        if (!started) state.SkipWithError(("the save did not start: " + dlg.status().toStdString()).c_str());
        else if (dlg.running()) state.SkipWithError("the save did not end in 120 s");
        dlg.DestroyWindow();
        std::remove(changed.c_str());
    }
    StopFleet(*sim);
}
BENCHMARK(BM_SaveToManyDevices)->Arg(20)->Arg(fdbench::BenchSizeOr(1000, 50))->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The application lives for the whole run (its windows' table goes with it).
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    portui::CWinApp app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
