// How long a request of a playing live session (a PTZ command) takes to reach the
// media server. A playing session steps rarely (once a second: its silence watch
// needs no more), so a request that waited for the next step would take up to a
// second; one sent at once takes a loop-back round. Single requests a step apart, and
// three queued together (they go out one a step, without the playing session's
// second between them). Reported: the median and the worst, in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "media_server.h"
#include "mediasess/mediasess.h"
#include "mediasess/timings.h"
#include "server.h"

namespace {

using Clock = std::chrono::steady_clock;

fleetsim::Fleet OneDevice() {
    fleetsim::Fleet f;
    fleetsim::Vehicle v;
    v.id = 1;
    v.idno = "V1";
    fleetsim::Device d;
    d.idno = "D100";
    d.channels.resize(1);
    v.devices.push_back(d);
    f.vehicles.push_back(v);
    return f;
}

// Waits until the media server has seen `count` parameters; false after 10 s.
bool WaitParameters(fleetsim::MediaServer& media, size_t count) {
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (media.stats().parameters.size() < count) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_RequestWhilePlaying(benchmark::State& state) {
    const int rounds = int(state.range(0));
    auto& timings = mediasess::GetTimings();
    const uint32_t savedSilence = timings.silenceMs;
    timings.silenceMs = 60000;  // a step a second while playing
    MEDIASESS_Initialize(0);
    fleetsim::Server sim(OneDevice());
    fleetsim::MediaServer media(OneDevice());
    media.SetVideoSize(320, 240);
    if (!sim.Start() || !media.Start()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    sim.SetDatagramHook([&](const uint8_t* d, size_t n, const auto& reply) { return media.HandleDatagram(d, n, reply); });
    MEDIASESS_SetDirSvr("127.0.0.1", sim.port());
    MEDIASESS_SetSession("BENCH");
    MEDIASESS_HANDLE handle = 0;
    std::vector<double> single, batch;
    for (auto _ : state) {
        if (MEDIASESS_OpenRealPlay("D100", 0, 0, 0, 0, &handle) != 0 || MEDIASESS_StartRealPlay(handle, 0, 0) != 0) {
            state.SkipWithError("the session did not open");
            break;
        }
        // playing: the server has answered PLAY
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        while (media.stats().plays < 1 && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        size_t seen = media.stats().parameters.size();
        for (int i = 0; i < rounds; ++i) {
            // half a step after the last one: the session is waiting for its next step
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const auto asked = Clock::now();
            MEDIASESS_PtzCtrl(handle, 7, 8, i);
            if (!WaitParameters(media, ++seen)) break;
            single.push_back(Ms(Clock::now() - asked));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const auto queued = Clock::now();
            for (int k = 0; k < 3; ++k) MEDIASESS_PtzCtrl(handle, k, 0, 0);
            seen += 3;
            if (!WaitParameters(media, seen)) break;
            batch.push_back(Ms(Clock::now() - queued));
        }
        MEDIASESS_CloseRealPlay(handle);
    }
    media.Stop();
    sim.Stop();
    MEDIASESS_UnInitialize();
    timings.silenceMs = savedSilence;
    auto report = [&state](std::vector<double>& v, const char* median, const char* worst) {
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        state.counters[median] = v[v.size() / 2];
        state.counters[worst] = v.back();
    };
    report(single, "single_median_ms", "single_worst_ms");
    report(batch, "three_queued_median_ms", "three_queued_worst_ms");
}

}  // namespace

BENCHMARK(BM_RequestWhilePlaying)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
