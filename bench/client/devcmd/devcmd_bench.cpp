// The device command windows at fleet scale:
// - 100,000 vehicles added to the dispatch list and 100,000 devices to the command
//   window's list (goal: 2 s each; the "already listed" test is a hash lookup);
// - a text to 10,000 devices queued from the command window (goal: 2 s) and their
//   answers from the simulator listed, with the longest stall of the GUI thread while
//   they come in (goal: no stall over 50 ms).
// FD_BENCH_VEHICLES makes the fleet and the text's devices smaller (the smoke run).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_client_fleet.h"
#include "bench_size.h"
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "device_commands.h"
#include "fleetbase/common_settings.h"
#include "foundation/language.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "platlink/mng_cmd.h"
#include "platlink/platlink.h"
#include "port/ui/portui.h"
#include "server.h"

namespace {

using namespace portui;
using devcmdbench::Pump;

// the fleet the lists take
const int kFleet = fdbench::BenchSize(100000);

std::string DevIdno(int i) { return "D" + std::to_string(100000 + i); }

// `n` vehicles, each with one online device that takes texts (vehicle i: device 10 i).
void LoadFleet(int n) {
    devcmdbench::LoadClientFleet(n, DevIdno, true, [](_tagGPSVehiDevRelation& r) { r.uiAbility = 1u | 1u << 3; });
}



void Prepare() {
    static bool done = [] {
        LIBCOMMON_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");  // the answers' words
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        return true;
    }();
    (void)done;
}

void BM_DispatchListTakesTheFleet(benchmark::State& state) {
    Prepare();
    LoadFleet(kFleet);
    for (auto _ : state) {
        fddevcmd::CDlgSendCMD dlg;
        dlg.Create(fddevcmd::CDlgSendCMD::IDD, nullptr);
        QElapsedTimer t;
        t.start();
        dlg.AddTargets(fddevcmd::CmdTarget::Fleet());
        state.counters["rows"] = dlg.list().GetItemCount();
        state.counters["ms"] = double(t.elapsed());
        dlg.DestroyWindow();
    }
}
BENCHMARK(BM_DispatchListTakesTheFleet)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CommandWindowTakesTheFleet(benchmark::State& state) {
    Prepare();
    LoadFleet(kFleet);
    for (auto _ : state) {
        fddevcmd::CDlgCmdSend dlg;
        dlg.Create(fddevcmd::CDlgCmdSend::IDD, nullptr);
        dlg.SetSendType(1);
        QElapsedTimer t;
        t.start();
        for (int i = 1; i <= kFleet; ++i) dlg.AddDevice(fleetbase::DeviceId(10 * i), false);
        // a second pass finds every device listed already
        for (int i = 1; i <= kFleet; ++i) dlg.AddDevice(fleetbase::DeviceId(10 * i), false);
        state.counters["rows"] = dlg.list().GetItemCount();
        state.counters["ms"] = double(t.elapsed());
        dlg.DestroyWindow();
    }
}
BENCHMARK(BM_CommandWindowTakesTheFleet)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TextToTenThousandDevices(benchmark::State& state) {
    Prepare();
    const int kDevices = int(state.range(0));
    LoadFleet(kDevices);
    fleetsim::Fleet fleet;
    fleetsim::User admin;
    admin.name = "admin";
    admin.password = "admin";
    fleet.users.push_back(admin);
    for (int i = 1; i <= kDevices; ++i) {
        fleetsim::Vehicle v;
        v.id = i;
        v.idno = "V" + std::to_string(i);
        v.name = "bus " + std::to_string(i);
        fleetsim::Device d;
        d.idno = DevIdno(i);
        d.online = true;
        v.devices.push_back(d);
        fleet.vehicles.push_back(v);
    }
    fleetsim::Server sim(fleet);
    if (!sim.Start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    std::atomic<bool> in{false};
    PLATLINK_RegLoginMsg(&in, [](int msg, void* user) {
        if (msg == PLATLINK_LOGIN_OK) static_cast<std::atomic<bool>*>(user)->store(true);
    });
    PLATLINK_LoginDirSvr("127.0.0.1", sim.port(), "", "admin", "admin", 0);
    QElapsedTimer wait;
    wait.start();
    PLATLINK_MCStartWork();
    while (!in && wait.elapsed() < 60000) Pump(50);
    if (!in) {
        state.SkipWithError("no login");
        sim.Stop();
        return;
    }
    Pump(500);  // the login's downloads settle
    // every tenth device refuses: their lines go to the log
    for (int i = 10; i <= kDevices; i += 10) fleetsim::SetDeviceCommandAnswer(DevIdno(i), 5, 0);
    for (auto _ : state) {
        fddevcmd::CDlgCmdSend dlg;
        dlg.Create(fddevcmd::CDlgCmdSend::IDD, nullptr);
        dlg.SetSendType(1);
        for (int i = 1; i <= kDevices; ++i) dlg.AddDevice(fleetbase::DeviceId(10 * i), false);
        // the GUI thread's longest stall while the answers come in (a 5 ms heartbeat)
        qint64 longest = 0;
        QElapsedTimer beat;
        beat.start();
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longest = std::max(longest, beat.restart());
        });
        QElapsedTimer t;
        t.start();
        dlg.Send(QStringLiteral("Return to the depot"), true);
        state.counters["queue_ms"] = double(t.elapsed());
        heartbeat.start(5);
        beat.restart();
        // every device answers (datagrams the burst lost are sent again by the platform client)
        auto answeredRows = [&] {
            int listed = 0;
            for (int row = 0; row < dlg.list().GetItemCount(); ++row)
                if (!dlg.list().GetItemText(row, fddevcmd::CDlgCmdSend::kAnswer).isEmpty()) ++listed;
            return listed;
        };
        int listed = 0;
        while ((listed = answeredRows()) < kDevices && t.elapsed() < 60000) Pump(100);
        state.counters["answers"] = listed;
        state.counters["all_ms"] = double(t.elapsed());
        state.counters["longest_stall_ms"] = double(longest);
        heartbeat.stop();
        dlg.DestroyWindow();
    }
    fleetsim::ClearDeviceCommandAnswers();
    PLATLINK_MCStopWork();
    PLATLINK_LogoutDirSvr();
    sim.Stop();
}
BENCHMARK(BM_TextToTenThousandDevices)->Arg(fdbench::BenchSize(100))->Arg(fdbench::BenchSize(10000))->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The application lives for the whole run (its windows' table goes with it).
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    CWinApp app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
