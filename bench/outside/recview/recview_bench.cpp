// 64 local recordings fed at 25 frames a second each (40 KB frames, one key frame
// a second): the longest time one RECVIEW_InputRecData held the delivering thread.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "outside/recview/recview.h"
#include "port/codepage.h"

namespace {

// Measures how long a single frame delivery can block its caller while 64 recordings are open.
// Each pass opens the handles, feeds one shared buffer to all of them in turn for 75 ticks, and
// keeps the largest duration of any input call. Closing falls outside those timings. The temporary
// directory is removed only after the library is shut down.
void BM_SixtyFourRecordings(benchmark::State& state) {
    char tmpl[] = "/tmp/recview_bench_XXXXXX";
    const std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp/recview_bench";
    RECVIEW_Initialize(0, port::Utf8ToWide(dir + "/").c_str(), 0, 0, 0);
    std::vector<uint8_t> frame(40 * 1024, 0x5a);
    for (auto _ : state) {
        std::vector<RECVIEW_HANDLE> handles(64);
        for (int i = 0; i < 64; ++i)
            RECVIEW_OpenRecHandle(port::Utf8ToWide("D" + std::to_string(i)).c_str(), i, 0, 0, &handles[size_t(i)]);
        double worstUs = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < 25 * 3; ++f) {  // three seconds of video
            for (RECVIEW_HANDLE h : handles) {
                const auto t0 = std::chrono::steady_clock::now();
                RECVIEW_InputRecData(h, frame.data(), int32_t(frame.size()), f % 25 == 0 ? 0x63643000 : 0x63643100, 0, 0);
                worstUs = std::max(worstUs, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            }
            // The deadline is counted from start, not from the previous wake-up, so delays don't
            // add up: tick 0 ends at 40 ms, tick 74 at 3000 ms.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * (f + 1)));
        }
        for (RECVIEW_HANDLE h : handles) RECVIEW_CloseRecHandle(h);
        state.counters["worst_input_ms"] = worstUs / 1000.0;
    }
    RECVIEW_UnInitialize();
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_SixtyFourRecordings)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
