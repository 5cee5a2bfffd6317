// 64 local recordings of 64 live channels fed at 25 frames a second each (40 KB
// frames, one key frame a second) through the sessions' fan-out: the longest time one
// frame delivery held a session's delivering thread, against the same delivery to a
// consumer that does nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/video/pv_data_recv.h"
#include "client/video/video_record.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "mediasess/mediasess.h"
#include "outside/recview/recview.h"
#include "port/codepage.h"

namespace {

// 16 vehicles with 4 channels give the 64 sessions. The channel list in LoadFleet names four
// channels by hand, so it has to change along with kChannels.
constexpr int kVehicles = 16, kChannels = 4;

// Sessions are not opened on a network here: the fan-out is fed by hand.
int OpenStub(const char*, int, int, int, int, uint32_t* handle) {
    // The counter is raised before use: the first handle is 1001, the next 1002, so no two
    // sessions share one.
    static uint32_t next = 1000;
    *handle = ++next;
    return 0;
}

void LoadFleet() {
    std::vector<FleetHandle> list;
    for (int i = 1; i <= kVehicles; ++i) {
        const FleetHandle v = COMMONFACTORYVEHI_CreateObject(0);
        _tagGPSDevInfo info;
        info.nID = i;
        const std::string idno = "V" + std::to_string(i);
        std::strncpy(info.szIDNO, idno.c_str(), 31);
        std::strncpy(info.szName, idno.c_str(), 31);
        info.nDevType = 1;
        info.ucChnCount = kChannels;
        COMMONVEHICLE_SetDevInfo(v, &info);
        COMMONVEHICLE_SetVehiIDNO(v, idno.c_str());
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
        _tagGPSVehiDevRelation r;
        r.nID = 10 * i;
        // Vehicle 1 gets device "D100" and vehicle 16 gets "D115".
        const std::string dev = "D" + std::to_string(99 + i);
        std::strncpy(r.szDevIDNO, dev.c_str(), 31);
        std::strncpy(r.szVehiIDNO, idno.c_str(), 31);
        // Channels are listed from 1 here, while the sessions are looked up with channels 0 to 3.
        std::strncpy(r.szChnList, "1,2,3,4", 39);
        r.nDevType = 1;
        COMMONDEV_SetDevRelationInfo(d, &r);
        COMMONVEHICLE_AddDevice(v, d);
        COMMONFACTORYDEV_DeleteObject(d);
        list.push_back(v);
    }
    // The managers own the vehicle objects from here on, so nothing in this function deletes them.
    COMMONMGRVEHI_AdoptVehiInfo(list.data(), int(list.size()), nullptr, 0);
}

// The virtual call still happens, so the baseline holds the cost of the fan-out itself.
struct NullProc : CPVDataProc {
    void OnData(const void*, int, int, int, int) override {}
};

struct Figures {
    double worstMs = 0, p999Ms = 0;
    int over5 = 0;
};

// Feeds 3 s of 25 fps to every session: the worst single delivery, the 99.9th
// percentile and how many deliveries took longer than 5 ms.
Figures Feed(const std::vector<CPVDataRecv*>& sessions) {
    // One buffer, made before the clock runs, serves every delivery, so no timing includes
    // building a frame.
    std::vector<uint8_t> frame(40 * 1024, 0x5a);
    std::vector<double> times;
    double worstUs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < 25 * 3; ++f) {
        for (CPVDataRecv* s : sessions) {
            const auto t0 = std::chrono::steady_clock::now();
            // Rounds 0, 25 and 50 carry key frames, and every session gets its key frame in the
            // same round, which makes those rounds the heaviest for the recorders.
            s->OnData(frame.data(), int(frame.size()), f % 25 == 0 ? MEDIASESS_FRAME_VIDEO_I : MEDIASESS_FRAME_VIDEO_P,
                      0, 0);
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            worstUs = std::max(worstUs, us);
            times.push_back(us);
        }
        // The deadline counts from the start, not from the last round: round 0 ends at 40 ms and
        // round 74 at 3000 ms. A slow round shortens the next sleep instead of shifting the
        // schedule.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * (f + 1)));
    }
    Figures out;
    out.worstMs = worstUs / 1000.0;
    std::sort(times.begin(), times.end());
    // With 64 sessions there are 75 * 64 = 4800 samples, and index 4795 leaves four slower ones
    // above it. The index only means a percentile because the samples were sorted first.
    if (!times.empty()) out.p999Ms = times[std::min(times.size() - 1, times.size() * 999 / 1000)] / 1000.0;
    out.over5 = int(std::count_if(times.begin(), times.end(), [](double us) { return us > 5000; }));
    return out;
}

// A session that is not found is left out silently, so consumers must be added before this is
// called. The pointers are borrowed.
std::vector<CPVDataRecv*> Sessions() {
    std::vector<CPVDataRecv*> out;
    for (int v = 1; v <= kVehicles; ++v)
        for (int c = 0; c < kChannels; ++c)
            if (CPVDataRecv* s = CVideoDataRecv::Instance().Find(fleetbase::VehicleId(v), c, 0)) out.push_back(s);
    return out;
}

void BM_SixtyFourRecordingsThroughTheFanOut(benchmark::State& state) {
    char tmpl[] = "/tmp/video2_bench_XXXXXX";
    // mkdtemp writes the final name into tmpl itself; the fixed directory is used only if that
    // fails.
    const std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp/video2_bench";
    ::setenv("FLEETDESK_HOME", dir.c_str(), 1);
    COMMONCONFIG_Initialize(0);
    COMMONINI_Initialize();
    LoadFleet();
    CPVDataRecv::SetOpenFunction(&OpenStub);
    RECVIEW_Initialize(0, port::Utf8ToWide(dir + "/rec/").c_str(), 0, 0, 0);
    for (auto _ : state) {
        // Baseline: one consumer that does nothing on each of the 64 sessions.
        std::vector<std::unique_ptr<NullProc>> nulls;
        for (int v = 1; v <= kVehicles; ++v)
            for (int c = 0; c < kChannels; ++c) {
                // The sessions get raw pointers, which stay valid while the vector grows because
                // each consumer has its own allocation. The push order matters for the removal
                // below: vehicle 2, channel 3 is entry 7.
                nulls.push_back(std::make_unique<NullProc>());
                CVideoDataRecv::Instance().AddProc(fleetbase::VehicleId(v), c, 0, nulls.back().get());
            }
        const Figures baseline = Feed(Sessions());
        // The same sessions with a local recording each.
        auto& records = CVideoRecord::Instance();
        for (int v = 1; v <= kVehicles; ++v)
            for (int c = 0; c < kChannels; ++c) records.StartRecord(fleetbase::VehicleId(v), c, 1, 0);
        // The idle consumers stay attached, so the recordings are the only difference from the
        // baseline.
        const Figures recording = Feed(Sessions());
        // Read before CloseAll, while the recordings still run.
        state.counters["recordings"] = records.Count();
        state.counters["worst_delivery_ms"] = recording.worstMs;
        state.counters["p999_delivery_ms"] = recording.p999Ms;
        state.counters["deliveries_over_5ms"] = recording.over5;
        state.counters["baseline_worst_ms"] = baseline.worstMs;
        records.CloseAll();
        // The consumers are detached before nulls goes out of scope at the end of this pass.
        for (int v = 1; v <= kVehicles; ++v)
            for (int c = 0; c < kChannels; ++c) CVideoDataRecv::Instance().RemoveProc(fleetbase::VehicleId(v), c, 0, nulls[size_t((v - 1) * kChannels + c)].get());
    }
    RECVIEW_UnInitialize();
    CVideoDataRecv::Instance().Clear();
    CPVDataRecv::SetOpenFunction(nullptr);
    // Deleted last, after the recordings are closed and the libraries that used the directory are
    // shut down.
    std::filesystem::remove_all(dir);
}

}  // namespace

// One pass already feeds for about 6 s, and real time is reported because most of that is sleep,
// which CPU time would not show.
BENCHMARK(BM_SixtyFourRecordingsThroughTheFanOut)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
