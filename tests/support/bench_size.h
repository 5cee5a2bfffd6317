// The size a benchmark runs at. Without FD_BENCH_VEHICLES a benchmark runs at its own
// full sizes. Set to a positive number it sizes the run; below the standard fleet
// (100,000) it makes the run small (the smoke run builds and runs every benchmark
// program once with 500, so that each takes a few seconds):
//  - BenchSmallRun(): whether the run is small;
//  - BenchVehicles(full): a generated fleet's vehicle count, the variable's number in
//    place of full (larger too: a bigger fleet on purpose);
//  - BenchSize(full): any other count (rows, items, a size argument): the variable's
//    number when it is smaller than full;
//  - BenchIterations(full): a fixed iteration count, 1 in a small run;
//  - BenchSizeOr(full, small): a count the variable's number does not fit (a stream's
//    frames, a number of handles): small in a small run;
//  - BenchSeconds(variable, full): a fixed-duration run's seconds, the named variable's
//    number when it holds a positive one (VIDRENDER_BENCH_SECONDS, VIDEO_BENCH_SECONDS,
//    SHELL4_BENCH_SECONDS: the smoke run sets each to 1).
// A benchmark's registration may call them (they only read the environment).
#pragma once

#include <cstdlib>

namespace fdbench {

// The standard fleet the benchmarks are sized for.
inline constexpr int kBenchFleet = 100000;

// A positive number held by the variable, or 0.
inline int BenchEnvNumber(const char* variable) {
    const char* v = std::getenv(variable);
    if (!v || !*v) return 0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end != v && n > 0 && n <= 1000000000L ? static_cast<int>(n) : 0;
}

// FD_BENCH_VEHICLES as a positive number, or 0 when it is unset or holds none.
inline int BenchVehiclesSetting() { return BenchEnvNumber("FD_BENCH_VEHICLES"); }

// Whether FD_BENCH_VEHICLES asks for a run smaller than the standard fleet.
inline bool BenchSmallRun() {
    const int n = BenchVehiclesSetting();
    return n > 0 && n < kBenchFleet;
}

inline int BenchVehicles(int full = kBenchFleet) {
    const int n = BenchVehiclesSetting();
    return n > 0 ? n : full;
}

inline int BenchSize(int full) {
    const int n = BenchVehiclesSetting();
    return n > 0 && n < full ? n : full;
}

inline int BenchSizeOr(int full, int small) { return BenchSmallRun() && small < full ? small : full; }

inline int BenchIterations(int full) { return BenchSizeOr(full, 1); }

inline double BenchSeconds(const char* variable, double full) {
    const char* v = std::getenv(variable);
    if (!v || !*v) return full;
    char* end = nullptr;
    const double s = std::strtod(v, &end);
    return end != v && s > 0 && s <= 1e6 ? s : full;
}

}  // namespace fdbench
