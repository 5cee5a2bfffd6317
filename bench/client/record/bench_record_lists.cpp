// The found-files list and the download queue at size: 20,000 results arriving in
// random order listed in date and begin order, re-sorted by a column, and a queue of
// 500 downloads written and read back as at a restart. The quadratic walk of the
// list for every insertion is measured beside them as the baseline.
// FD_BENCH_VEHICLES makes the lists smaller (the smoke run).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unistd.h>

#include "bench_size.h"
#include "client/record/down_queue.h"
#include "client/record/result_rows.h"

using namespace fdrecord;

namespace {

std::vector<CRecResult> Results(int n) {
    std::mt19937 rng(7);
    std::vector<CRecResult> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        CRecResult& r = out[size_t(i)];
        r.file.nYear = 2026, r.file.nMonth = 3, r.file.nDay = 1 + int(rng() % 3);
        r.file.nBeginSecond = rng() % 86000;
        r.file.nEndSecond = r.file.nBeginSecond + 60;
        r.SetName("/rec/file" + std::to_string(i) + ".grec");
        r.SetDeviceIdno(fleetbase::DeviceIdno("D10"));
    }
    return out;
}

void BM_ListResults(benchmark::State& state) {
    const auto in = Results(int(state.range(0)));
    for (auto _ : state) {
        CResultRows rows;
        for (const CRecResult& r : in) rows.Add(std::make_unique<CRecResult>(r));
        rows.SortBy([](const CRecResult& r) { return r.Name(); }, true);
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_ListResults)->Arg(fdbench::BenchSize(20000))->Unit(benchmark::kMillisecond);

// The walk from the top for every new row (the baseline the list replaces).
void BM_ListResultsLinearWalk(benchmark::State& state) {
    const auto in = Results(int(state.range(0)));
    for (auto _ : state) {
        std::vector<std::unique_ptr<CRecResult>> rows;
        for (const CRecResult& r : in) {
            size_t at = 0;
            while (at < rows.size() && !(rows[at]->DateKey() > r.DateKey() ||
                                         (rows[at]->DateKey() == r.DateKey() &&
                                          rows[at]->file.nBeginSecond > r.file.nBeginSecond)))
                ++at;
            rows.insert(rows.begin() + long(at), std::make_unique<CRecResult>(r));
        }
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_ListResultsLinearWalk)->Arg(fdbench::BenchSize(20000))->Unit(benchmark::kMillisecond);

void BM_RestoreQueue(benchmark::State& state) {
    const std::string path = "/tmp/fd_bench_queue_" + std::to_string(::getpid());
    {
        CDownQueue q;
        const auto in = Results(int(state.range(0)));
        for (size_t i = 0; i < in.size(); ++i) {
            auto item = std::make_unique<DownItem>();
            item->rec = in[i];
            item->localPath = "/home/op/download/Van 1(D10)/2026-03-01/file" + std::to_string(i) + ".grec";
            q.Add(std::move(item));
        }
        q.Save(path);
    }
    for (auto _ : state) {
        CDownQueue q;
        q.Load(path, "/home/op/download/");
        benchmark::DoNotOptimize(q.size());
    }
    ::unlink(path.c_str());
}
BENCHMARK(BM_RestoreQueue)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
