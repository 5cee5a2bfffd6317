// The simulator's side of a login to the generated 100,000-vehicle / 200,000-device
// fleet: the CPU time of the large replies it makes (device list, device states,
// drive states) and of the subscription side's set-up, so that the simulator is
// never what makes the client's login slow. FD_BENCH_VEHICLES overrides the size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_size.h"
#include "fleet.h"
#include "sim_records.h"
#include "sim_util.h"
#include "sub_server.h"

namespace {

const fleetsim::Fleet& BenchFleet() {
    static const fleetsim::Fleet fleet = [] {
        const int vehicles = fdbench::BenchVehicles(100000);
        return fleetsim::GenerateFleet(1 + vehicles / 50, vehicles, 2, 4);
    }();
    return fleet;
}

// The status request the client sends: every device identity of the fleet.
std::vector<uint8_t> StatusRequest(const fleetsim::Fleet& fleet) {
    std::vector<uint8_t> req(8);
    for (const auto& v : fleet.vehicles)
        for (const auto& d : v.devices) {
            const size_t at = req.size();
            req.resize(at + 32, 0);
            fleetsim::PutText(&req[at], 31, d.idno);
        }
    fleetsim::PutU32(req.data(), uint32_t((req.size() - 8) / 32));
    return req;
}

void BM_DeviceListReply(benchmark::State& state) {
    const auto& fleet = BenchFleet();
    const auto command = uint16_t(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        auto reply = fleetsim::DevListReply(fleet, command, false);
        bytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_DeviceListReply)->Arg(76)->Arg(32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DeviceStates(benchmark::State& state) {
    const auto& fleet = BenchFleet();
    const auto req = StatusRequest(fleet);
    // as the server answers a repeated poll: into the buffer of the last answer
    fleetsim::Bytes reply;
    bool reuse = false;
    for (auto _ : state) {
        fleetsim::DevStatesReply(reply, reuse, fleet, req, false, false);
        reuse = true;
        benchmark::DoNotOptimize(reply.data());
    }
    state.counters["devices"] = double((req.size() - 8) / 32);
}
BENCHMARK(BM_DeviceStates)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DriveStates(benchmark::State& state) {
    const auto& fleet = BenchFleet();
    fleetsim::Bytes reply;
    bool reuse = false;
    for (auto _ : state) {
        fleetsim::DriveStatesReply(reply, reuse, fleet, false);
        reuse = true;
        benchmark::DoNotOptimize(reply.data());
    }
}
BENCHMARK(BM_DriveStates)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The subscription side as the first subscription of a login makes it: the moving
// fleet and its identity index.
void BM_SubscriptionSideSetUp(benchmark::State& state) {
    const auto& fleet = BenchFleet();
    fleetsim::SubOptions options;
    options.streaming = false;
    for (auto _ : state) {
        fleetsim::SubServer side(fleet, options);
        benchmark::DoNotOptimize(&side);
    }
}
BENCHMARK(BM_SubscriptionSideSetUp)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
