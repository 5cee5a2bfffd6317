// The loader's object build for the fleet batch of newer servers, from a canned
// reply in memory (no network, no simulator): 100,000 vehicles with two devices
// each in 2,001 groups, made into the loader's group, vehicle and device objects
// (each vehicle keeping copies of its devices). /0: the objects copy their records
// (as for a reply the loader cannot keep); /1: they read them in place in the kept
// reply, as the download does. Counters: objects made per second of CPU, and the
// resident memory the build added beside the bytes of the reply itself.
// FD_BENCH_VEHICLES overrides the size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench_size.h"
#include "canned_fleet.h"
#include "client/shell/load_thread.h"
#include "fleetbase/fleet/fleet_object.h"

namespace {

long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void BM_BuildCannedFleet(benchmark::State& state) {
    const int vehicles = fdbench::BenchVehicles(100000);
    const std::vector<uint8_t> body = fdtest::CannedFleetBatch(2001, vehicles, 2);
    size_t objects = 0;
    double residentMb = 0;
    for (auto _ : state) {
        auto loader = std::make_unique<CLoadThread>();
        const long before = ResidentKb();
        std::shared_ptr<const void> keep;
        if (state.range(0)) keep = std::shared_ptr<const void>(&body, [](const void*) {});  // the body outlives it
        loader->AddFleetBatch(body.data(), body.size(), std::move(keep));
        state.PauseTiming();
        residentMb = double(ResidentKb() - before) / 1024.0;
        objects = loader->GroupCount() + loader->VehicleCount() + loader->DeviceCount();
        loader.reset();  // the objects go on the reaper thread: wait for them
        while (fleetbase::fleet::LiveObjectCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.ResumeTiming();
    }
    state.counters["objects_per_s"] = benchmark::Counter(double(objects) * double(state.iterations()),
                                                         benchmark::Counter::kIsRate);
    state.counters["reply_MB"] = double(body.size()) / (1024.0 * 1024.0);
    state.counters["build_resident_MB"] = residentMb;
}
BENCHMARK(BM_BuildCannedFleet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
