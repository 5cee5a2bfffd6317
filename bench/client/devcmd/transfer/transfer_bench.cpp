// The upgrade notice at fleet scale:
// - a notice to 10,000 devices queued (goal: 2 s) and the longest stall of the GUI
//   thread while the pass runs on its worker (goal: none over 50 ms);
// - the per-device states of 1,000 transfers arriving together, twenty each, with the
//   longest stall of the GUI thread while they are shown (goal: none over 50 ms).
// FD_BENCH_VEHICLES makes the devices and the transfers fewer (the smoke run).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../bench_client_fleet.h"
#include "bench_size.h"
#include "client/controls/msg_tip.h"
#include "client/devcmd/transfer/dlg_dev_upgrade.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "foundation/language.h"
#include "platlink/platlink.h"
#include "port/winmsg.h"
#include "server.h"

namespace {

using namespace portui;
using devcmdbench::Pump;

// `n` vehicles, each with one online device that takes upgrade notices.
void LoadFleet(int n) {
    devcmdbench::LoadClientFleet(
        n, [](int i) { return "D" + std::to_string(100000 + i); }, true,
        [](_tagGPSVehiDevRelation& r) { r.ucProtocol = 6; });
}



void Prepare() {
    static bool done = [] {
        LIBCOMMON_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        // the message at the end of a pass is answered at once
        fdclient::SetMsgTipHookForTesting([](const QString&, const QString&, int) { return 1; });
        return true;
    }();
    (void)done;
}

// The longest gap between the beats of a 5 ms timer while `running` holds (at most `maxMs`).
qint64 LongestStall(const std::function<bool()>& running, int maxMs) {
    qint64 longest = 0;
    QElapsedTimer beat, total;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { longest = std::max(longest, beat.restart()); });
    heartbeat.start(5);
    beat.start();
    total.start();
    while (running() && total.elapsed() < maxMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Pump(50);
    return longest;
}

void BM_NoticeToTenThousandDevices(benchmark::State& state) {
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
        d.idno = "D" + std::to_string(100000 + i);
        d.online = true;
        v.devices.push_back(d);
        fleet.vehicles.push_back(v);
    }
    fleetsim::Server sim(fleet);
    if (!sim.Start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    sim.GiveDevicesTextAbility();
    std::atomic<bool> in{false};
    PLATLINK_RegLoginMsg(&in, [](int msg, void* user) {
        if (msg == PLATLINK_LOGIN_OK) static_cast<std::atomic<bool>*>(user)->store(true);
    });
    PLATLINK_LoginDirSvr("127.0.0.1", sim.port(), "", "admin", "admin", 0);
    PLATLINK_MCStartWork();
    QElapsedTimer wait;
    wait.start();
    while (!in && wait.elapsed() < 60000) Pump(50);
    if (!in) {
        state.SkipWithError("no login");
        sim.Stop();
        return;
    }
    Pump(500);  // the login's downloads settle
    for (auto _ : state) {
        fdtransfer::CDlgDevUpgrade dlg;
        dlg.Create(fdtransfer::CDlgDevUpgrade::IDD, nullptr);
        dlg.AddDevices(fddevcmd::CmdTarget::Fleet());
        // a file uploaded before
        const int row = dlg.files().InsertItem(0, QStringLiteral("FW_V1.0_2026.bin"));
        dlg.files().SetItemData(row, 2);
        dlg.files().SetSelected(row);
        QElapsedTimer t;
        t.start();
        dlg.NotifyNextDevice();
        state.counters["queue_ms"] = double(t.elapsed());
        state.counters["rows"] = dlg.devices().GetItemCount();
        // the pass runs on its worker; the GUI thread shows each device's state meanwhile
        state.counters["longest_stall_ms"] = double(LongestStall([&] { return dlg.Notifying(); }, 15000));
        int done = 0;
        for (int row = 0; row < dlg.devices().GetItemCount(); ++row)
            done += dlg.devices().GetItemText(row, 1) == QString::fromStdWString(CLanguage::GetInstance()->GetString(40056));
        state.counters["notified_in_15s"] = done;
        dlg.DestroyWindow();
    }
    PLATLINK_MCStopWork();
    PLATLINK_LogoutDirSvr();
    PLATLINK_RegLoginMsg(nullptr, nullptr);
    sim.Stop();
}
BENCHMARK(BM_NoticeToTenThousandDevices)->Arg(fdbench::BenchSize(10000))->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThousandTransfersShowProgress(benchmark::State& state) {
    Prepare();
    const int kRows = fdbench::BenchSize(1000), kSteps = 20;
    LoadFleet(kRows);
    for (auto _ : state) {
        fdtransfer::CDlgDevUpgrade dlg;
        dlg.Create(fdtransfer::CDlgDevUpgrade::IDD, nullptr);
        dlg.AddDevices(fddevcmd::CmdTarget::Fleet());
        const port::HWND hwnd = dlg.GetSafeHwnd();
        // the platform's threads post each device's state as it changes
        for (int step = 0; step < kSteps; ++step)
            for (int row = 0; row < kRows; ++row)
                port::PostMessage(hwnd, fdtransfer::WM_NOTICE_STATE, WPARAM(row), step % 2 ? 40051 : 39934);
        QElapsedTimer t;
        t.start();
        int shown = 0;
        state.counters["longest_stall_ms"] = double(LongestStall(
            [&] {
                shown = 0;
                for (int row = 0; row < kRows; row += 97) shown += dlg.devices().GetItemText(row, 1).isEmpty() ? 0 : 1;
                return t.elapsed() < 2000;
            },
            3000));
        state.counters["rows"] = dlg.devices().GetItemCount();
        dlg.DestroyWindow();
    }
}
BENCHMARK(BM_ThousandTransfersShowProgress)->Iterations(1)->Unit(benchmark::kMillisecond);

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
