// Offline work at fleet scale, with the longest stall of the GUI thread while it runs
// (goal: no stall over 50 ms):
// - 10,000 offline files queried and listed by the offline file list (goal: 1 s);
// - a configuration file sent as offline tasks to 10,000 vehicles: listed in the
//   sender, uploaded, assigned, every row's state shown (goal: 1 s after the listing).
// FD_BENCH_VEHICLES makes the files and the fleet smaller (the smoke run).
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
#include <string>
#include <vector>

#include "../bench_client_fleet.h"
#include "bench_size.h"
#include "client/controls/msg_tip.h"
#include "client/devcmd/offline/dlg_ofl_file.h"
#include "client/devcmd/offline/dlg_send_offline_dev_conf.h"
#include "port/codepage.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "foundation/language.h"
#include "offline_tasks.h"
#include "platlink/platlink.h"
#include "port/ui/portui.h"
#include "server.h"

namespace {

using namespace portui;
using devcmdbench::Pump;


// No zero padding, so vehicle 1 has exactly "D1", the name BM_OfflineFileList looks up. The client
// fleet and SimFleet both take their device names from here, which keeps the two sides matched.
std::string DevIdno(int i) { return "D" + std::to_string(i); }

// `n` vehicles, vehicle i with its main device D<i> (device id 10 i).
void LoadClientFleet(int n) {
    // The static initializer runs on the first call only, so the libraries are set up once per
    // process, while the fleet below is loaded again at each call with the size asked for.
    static const bool once = [] {
        LIBCOMMON_Initialize();
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        return true;
    }();
    (void)once;
    devcmdbench::LoadClientFleet(n, DevIdno, false);
}

// The simulator's half of the fleet: the same device names as the client's half, and the one
// account that LogIn uses.
fleetsim::Fleet SimFleet(int n) {
    fleetsim::Fleet fleet;
    fleetsim::User admin;
    admin.name = "admin";
    admin.password = "admin";
    fleet.users.push_back(admin);
    for (int i = 1; i <= n; ++i) {
        fleetsim::Vehicle v;
        v.id = i;
        v.idno = "V" + std::to_string(i);
        v.name = "bus " + std::to_string(i);
        fleetsim::Device dev;
        dev.idno = DevIdno(i);
        dev.online = false;
        v.devices.push_back(dev);
        fleet.vehicles.push_back(v);
    }
    return fleet;
}

bool LogIn(fleetsim::Server& sim) {
    // Static because its address stays registered as the callback's user pointer after this
    // function returns. It is cleared at each call so that an earlier benchmark's login does not
    // count for this one.
    static std::atomic<bool> in{false};
    in = false;
    // The lambda captures nothing, so it can serve as a plain function pointer; the flag reaches
    // it through `user`.
    PLATLINK_RegLoginMsg(&in, [](int msg, void* user) {
        if (msg == PLATLINK_LOGIN_OK) static_cast<std::atomic<bool>*>(user)->store(true);
    });
    PLATLINK_LoginDirSvr("127.0.0.1", sim.port(), "", "admin", "admin", 0);
    QElapsedTimer wait;
    wait.start();
    while (!in && wait.elapsed() < 60000) Pump(50);
    // Lets what follows the login settle before anything is timed. It also runs after a timeout,
    // so a failed login returns false after about 60.3 s.
    Pump(300);
    return in;
}

void BM_OfflineFileList(benchmark::State& state) {
    const int kFiles = int(state.range(0));
    LoadClientFleet(1);
    fleetsim::Server sim(SimFleet(1));
    if (!sim.Start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO("D1");
    for (int i = 0; i < kFiles; ++i) {
        // The record starts zeroed, which ends the name copied to its start: "file-9999.bin" takes
        // 13 bytes and byte 13 stays 0.
        std::vector<uint8_t> rec(232, 0);
        const std::string name = "file-" + std::to_string(i) + ".bin";
        std::memcpy(rec.data(), name.data(), name.size());
        rec[108] = 2;
        // These four bytes come from the client's own D1, so that the records agree with the
        // device they are listed for. The fleet must be loaded before this; each cast keeps the
        // low 8 bits.
        rec[112] = uint8_t(COMMONDEV_GetDevInt(device, 9));
        rec[113] = uint8_t(COMMONDEV_GetDevInt(device, 10));
        rec[114] = uint8_t(COMMONDEV_GetDevInt(device, 3));
        rec[115] = uint8_t(COMMONDEV_GetDevInt(device, 4));
        std::memcpy(rec.data() + 116, "v1.0,bench", 10);
        fleetsim::OfflineTasksAddFile(sim, rec, "x");
    }
    if (!LogIn(sim)) {
        state.SkipWithError("no login");
        sim.Stop();
        return;
    }
    for (auto _ : state) {
        fdofl::CDlgOflFile dlg;
        dlg.SetDevIDNO(fleetbase::DeviceIdno("D1"));
        qint64 longest = 0;
        QElapsedTimer beat;
        QTimer heartbeat;
        // A beat is handled only when the event loop turns, so the gap between two beats shows how
        // long the GUI thread was held: about 5 ms when idle, about 80 ms after a handler that
        // blocks for 80.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { longest = std::max(longest, beat.restart()); });
        QElapsedTimer t;
        t.start();
        heartbeat.start(5);
        // Started before Create, so time spent inside Create counts towards the first gap.
        beat.start();
        dlg.Create(fdofl::CDlgOflFile::IDD, nullptr);  // queries at once
        // Waits for both the end of the query and the full row count. After 60 s it gives up and
        // still reports, so "rows" below kFiles marks a run that did not finish.
        while ((dlg.querying() || dlg.rowCount() < kFiles) && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.counters["list_ms"] = double(t.elapsed());
        state.counters["rows"] = dlg.rowCount();
        state.counters["longest_stall_ms"] = double(longest);
        heartbeat.stop();
        dlg.DestroyWindow();
    }
    PLATLINK_LogoutDirSvr();
    fleetsim::ClearOfflineTasks();
    sim.Stop();
}
BENCHMARK(BM_OfflineFileList)->Arg(fdbench::BenchSize(100))->Arg(fdbench::BenchSize(10000))->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OfflineTasksToTheFleet(benchmark::State& state) {
    const int kVehicles = int(state.range(0));
    LoadClientFleet(kVehicles);
    fleetsim::Server sim(SimFleet(kVehicles));
    // LogIn needs the port of a started simulator, and the short circuit skips it when Start
    // fails.
    if (!sim.Start() || !LogIn(sim)) {
        state.SkipWithError("no simulator");
        sim.Stop();
        return;
    }
    const std::string file = "/tmp/fleetdesk-offline-bench.cfg";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fputs("[net]\napn=bench\n", f);
        std::fclose(f);
    }
    // Answers each message with 1 at once, so that no message box waits for a user during the
    // timed send.
    fdclient::SetMsgTipHookForTesting([](const QString&, const QString&, int) { return 1; });
    std::vector<fleetbase::VehicleId> ids;
    for (int i = 1; i <= kVehicles; ++i) ids.emplace_back(i);
    // Supplies the history page the dialog's constructor takes, with an empty address. It is
    // declared outside the loop and so outlives each dialog.
    struct NoHistory final : fdofl::IOflHistoryPage {
        std::string HistoryUrl() override { return {}; }
    } history;
    for (auto _ : state) {
        fdofl::CDlgSendOfflineDevConf dlg(nullptr, port::Utf8ToWide(file), port::Utf8ToWide(file), history);
        dlg.Create(fdofl::CDlgSendOfflineDevConf::IDD, nullptr);
        QElapsedTimer t;
        t.start();
        dlg.AddVehicles(ids);
        state.counters["list_ms"] = double(t.elapsed());
        qint64 longest = 0;
        QElapsedTimer beat;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { longest = std::max(longest, beat.restart()); });
        heartbeat.start(5);
        beat.start();
        // The clock starts again after the listing, so send_ms and the 60 s limit cover the send
        // alone. The heartbeat also began after AddVehicles, which keeps the listing out of the
        // longest stall.
        t.restart();
        dlg.OnSend();
        // Two conditions: the dialog must have finished its work and the uploader must hold no
        // handle before the time is taken and the window destroyed.
        while ((dlg.working() || dlg.uploader().handle()) && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.counters["send_ms"] = double(t.elapsed());
        state.counters["longest_stall_ms"] = double(longest);
        // Counted in the simulator, not in the dialog's rows, so it shows how many tasks really
        // arrived; compare it with kVehicles.
        state.counters["tasks"] = double(fleetsim::OfflineTasksOf(sim).size());
        heartbeat.stop();
        dlg.DestroyWindow();
    }
    fdclient::SetMsgTipHookForTesting(nullptr);
    PLATLINK_LogoutDirSvr();
    fleetsim::ClearOfflineTasks();
    sim.Stop();
}
BENCHMARK(BM_OfflineTasksToTheFleet)->Arg(fdbench::BenchSize(100))->Arg(fdbench::BenchSize(10000))->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The environment is set before the application is built because Qt picks its platform plugin
// then. The last argument 0 keeps a value the caller has already set.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("FLEETDESK_HOME", "/tmp", 0);
    // Qt sees only the program name, which leaves the command line's flags to
    // benchmark::Initialize. QApplication-style classes keep references to these two, so they must
    // outlive `app`.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    CWinApp app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
