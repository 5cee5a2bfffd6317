// The posted queue: how long a 0 ms timer waits behind a long queue of posts (it runs
// between slices, not after the whole batch) and what one delivered post costs.
// FD_BENCH_VEHICLES makes the queue shorter and the fixed rounds one (the smoke run).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "bench_size.h"
#include "port/ui/portui.h"

using namespace portui;

namespace {

constexpr UINT kMsg = WM_USER + 1;

class Sink : public CWnd {
public:
    Sink() {
        MapMessage(kMsg, [this](WPARAM, LPARAM) {
            ++got;
            // a handler of about 20 microseconds, as the status feeds' are
            if (work) {
                auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
                while (std::chrono::steady_clock::now() < until) {
                }
            }
            return 0;
        });
    }
    long got = 0;
    bool work = false;
};

void RunUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Time from queueing N posts to the firing of a 0 ms timer started after them.
void BM_ZeroTimerBehindPosts(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    SetPostedQueueBound(n + 1);
    Sink sink;
    sink.work = state.range(1) != 0;
    sink.Create(nullptr, QRect(0, 0, 10, 10), 0, WS_POPUP);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) sink.PostMessage(kMsg, 0, 0);
        bool fired = false;
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, [&] { fired = true; });
        RunUntil([&] { return fired; });
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.counters["delivered_before_timer"] = static_cast<double>(sink.got);
        state.PauseTiming();
        RunUntil([] { return PendingPostedMessages() == 0; });
        sink.got = 0;
        state.ResumeTiming();
    }
    sink.DestroyWindow();
}
BENCHMARK(BM_ZeroTimerBehindPosts)->Args({fdbench::BenchSize(100000), 0})->UseManualTime()->Unit(benchmark::kMillisecond);
// with 20 us handlers delivering the whole queue takes about 2 s: a few rounds only
BENCHMARK(BM_ZeroTimerBehindPosts)->Args({fdbench::BenchSize(100000), 1})->Iterations(fdbench::BenchIterations(3))->UseManualTime()->Unit(benchmark::kMillisecond);

// Cost of one post and its delivery (handler doing nothing).
void BM_PostAndDeliver(benchmark::State& state) {
    SetPostedQueueBound(1 << 20);
    Sink sink;
    sink.Create(nullptr, QRect(0, 0, 10, 10), 0, WS_POPUP);
    const int batch = 10000;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) sink.PostMessage(kMsg, 0, 0);
        RunUntil([&] { return PendingPostedMessages() == 0; });
    }
    state.SetItemsProcessed(state.iterations() * batch);
    sink.DestroyWindow();
}
BENCHMARK(BM_PostAndDeliver)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CWinApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
