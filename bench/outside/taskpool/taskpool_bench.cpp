// The task pool's wake-ups for objects with long pauses: objects added at different
// times fall due on one grid and share their wake-ups, so the pool wakes about once
// per pause however many such objects it holds. Reported per second of running:
// the wake-ups (steps less than 2 ms apart count as one) and the steps.
// FD_BENCH_VEHICLES makes the fixed iteration count 1 (the smoke run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_size.h"
#include "outside/taskpool/taskpool.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Steps {
    std::mutex mu;
    std::vector<Clock::time_point> at;
};

class Watcher : public CTaskPoolThreadBase {
public:
    Watcher(Steps& steps, uint32_t periodMs) : steps_(steps), periodMs_(periodMs) {}
    int RunOnce() override {
        std::lock_guard g(steps_.mu);
        steps_.at.push_back(Clock::now());
        return 0;
    }
    uint32_t StepPeriodMs() const override { return periodMs_; }

private:
    Steps& steps_;
    uint32_t periodMs_;
};

void BM_LongPauseWakeUps(benchmark::State& state) {
    const int objects = int(state.range(0));
    const uint32_t periodMs = uint32_t(state.range(1));
    TASKPOOL_Initialize();
    const TASKPOOL_HANDLE pool = TASKPOOL_StartTaskPool(3);
    double wakeUps = 0, steps = 0, seconds = 0;
    for (auto _ : state) {
        Steps record;
        std::vector<std::unique_ptr<Watcher>> watchers;
        // added at different times within one pause
        for (int i = 0; i < objects; ++i) {
            watchers.push_back(std::make_unique<Watcher>(record, periodMs));
            TASKPOOL_AddTPThread(pool, watchers.back().get());
            std::this_thread::sleep_for(std::chrono::milliseconds(periodMs / uint32_t(objects) + 1));
        }
        const auto from = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto to = Clock::now();
        for (auto& w : watchers) TASKPOOL_DelTPThread(w.get());
        std::vector<Clock::time_point> at;
        for (const auto& t : record.at)
            if (t >= from && t < to) at.push_back(t);
        std::sort(at.begin(), at.end());
        for (size_t i = 0; i < at.size(); ++i)
            if (i == 0 || at[i] - at[i - 1] > std::chrono::milliseconds(2)) ++wakeUps;
        steps += double(at.size());
        seconds += std::chrono::duration<double>(to - from).count();
    }
    TASKPOOL_StopTaskPool(pool);
    state.counters["wakeups_per_s"] = wakeUps / seconds;
    state.counters["steps_per_s"] = steps / seconds;
}
BENCHMARK(BM_LongPauseWakeUps)->Args({2, 200})->Args({20, 200})->Args({20, 1000})->Iterations(fdbench::BenchIterations(2))->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
