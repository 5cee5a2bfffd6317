// The sortable list and the check trees with 100,000 vehicles, offscreen:
//  - an owner-data list sorted by a column (plain names, numbers, date-times): the
//    keys are built once per sort, the owner's records reordered and the list
//    repainted; goal 300 ms. Baseline in the same run: the same order by comparing
//    the texts at every step of the sort;
//  - ticking the root of a check tree of 100,000 vehicles under 2,000 groups (goal
//    200 ms) and one vehicle among 100,000 siblings (goal 5 ms), for the case where
//    every sibling agrees (the whole group is looked at) and where one does not.
// FD_BENCH_VEHICLES makes the fleet (its groups one for 50 vehicles, as many as 2,000)
// and the fixed iteration counts smaller (the smoke run).
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "bench_size.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "foundation/controls/xlist_ctrl.h"

using namespace portui;
using namespace fdui;

namespace {

using fdbench::BenchIterations;

const int kVehicles = fdbench::BenchSize(100000);
const int kGroups = std::min(2000, std::max(1, kVehicles / 50));

CWinApp& App() {
    static int argc = 1;
    static char name[] = "fdlists-bench";
    static char* argv[] = {name, nullptr};
    static CWinApp* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new CWinApp(argc, argv);
    }();
    return *app;
}

struct Record {
    QString name, speed, time;
};
std::vector<Record> MakeRecords(int n) {
    std::mt19937 rng(11);
    std::vector<Record> r;
    r.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Record rec;
        rec.name = QString("Vehicle %1").arg(rng() % 1000000);
        rec.speed = QString::number((rng() % 12000) / 10.0, 'f', 1);
        auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
        rec.time = QString::asprintf("%02u-%02u-%02u %02u:%02u:%02u", 20 + pick(6), 1 + pick(12), 1 + pick(28), pick(24),
                                     pick(60), pick(60));
        r.push_back(std::move(rec));
    }
    return r;
}
const QString& Field(const Record& r, int column) { return column == 0 ? r.name : column == 1 ? r.speed : r.time; }

class ListOwner : public CWnd {
public:
    ListOwner() {
        App();
        Create(nullptr, QRect(0, 0, 900, 600), 0, WS_VISIBLE);
        list.Create(this, QRect(0, 0, 900, 600), 1500, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA);
        list.InsertColumnEx(0, "Name", LVCFMT_LEFT, 200);
        list.InsertColumnEx(1, "Speed", LVCFMT_RIGHT, 100);
        list.InsertColumnEx(2, "Time", LVCFMT_LEFT, 200);
        records = MakeRecords(kVehicles);
        list.SetItemCount(kVehicles);
        QApplication::processEvents();
    }
    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        if (hdr->code == LVN_GETDISPINFO) {
            auto* d = reinterpret_cast<NMLVDISPINFO*>(hdr);
            d->item.pszText = Field(records[static_cast<size_t>(d->item.iItem)], d->item.iSubItem);
            *result = 0;
            return TRUE;
        }
        return CWnd::OnNotify(w, l, result);
    }
    // What the owner does on the list's sort message.
    void Sort(int column, bool ascending) {
        std::vector<int> order = list.SortOwnerRows(column, ascending, static_cast<int>(records.size()),
                                                    [&](int row) { return Field(records[static_cast<size_t>(row)], column); });
        std::vector<Record> sorted;
        sorted.reserve(records.size());
        for (int i : order) sorted.push_back(std::move(records[static_cast<size_t>(i)]));
        records = std::move(sorted);
        list.UpdateWindow();
    }
    CXListCtrl list;
    std::vector<Record> records;
};

void BM_OwnerDataSortByColumn(benchmark::State& state) {
    ListOwner owner;
    const int column = static_cast<int>(state.range(0));
    bool ascending = true;
    for (auto _ : state) {
        owner.Sort(column, ascending);
        ascending = !ascending;
    }
    state.SetLabel(column == 0 ? "names" : column == 1 ? "numbers" : "date-times");
}
BENCHMARK(BM_OwnerDataSortByColumn)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));

// Baseline: the same order with the texts compared at every step.
void BM_SortComparingTextsEachStep(benchmark::State& state) {
    std::vector<Record> records = MakeRecords(kVehicles);
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> order(records.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return CompareSortTexts(Field(records[static_cast<size_t>(a)], column),
                                    Field(records[static_cast<size_t>(b)], column)) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetLabel(column == 0 ? "names" : column == 1 ? "numbers" : "date-times");
}
BENCHMARK(BM_SortComparingTextsEachStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// A check tree: root -> groups -> vehicles, expanded as the operator would have it.
template <class Tree>
struct TreeWindow {
    CWnd host;
    Tree tree;
    CImageList states;
    HTREEITEM root = nullptr;
    std::vector<HTREEITEM> vehicles;
    TreeWindow(int groups, int perGroup) {
        App();
        host.Create(nullptr, QRect(0, 0, 400, 800), 0, WS_VISIBLE);
        tree.Create(&host, QRect(0, 0, 400, 800), 1600, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT);
        QImage strip(16 * 4, 16, QImage::Format_ARGB32);
        strip.fill(Qt::gray);
        states.Create(16, 16);
        states.Add(strip);
        tree.SetImageList(&states, TVSIL_STATE);
        tree.m_uCheckMsg = WM_USER + 1;
        root = Insert("Fleet", TVI_ROOT);
        vehicles.reserve(static_cast<size_t>(groups) * static_cast<size_t>(perGroup));
        for (int g = 0; g < groups; ++g) {
            HTREEITEM group = Insert(QString("Group %1").arg(g), root);
            for (int v = 0; v < perGroup; ++v) vehicles.push_back(Insert(QString("Vehicle %1").arg(v), group));
            if (groups == 1) tree.Expand(group, TVE_EXPAND);
        }
        tree.Expand(root, TVE_EXPAND);
        QApplication::processEvents();
    }
    HTREEITEM Insert(const QString& text, HTREEITEM parent) {
        TVINSERTSTRUCT ins;
        ins.hParent = parent;
        ins.item.mask = TVIF_TEXT | TVIF_STATE;
        ins.item.pszText = text;
        ins.item.state = INDEXTOSTATEIMAGEMASK(1);
        ins.item.stateMask = TVIS_STATEIMAGEMASK;
        return tree.InsertItem(&ins);
    }
};

template <class Tree>
void BM_TickRootOf100kVehicles(benchmark::State& state) {
    TreeWindow<Tree> w(kGroups, kVehicles / kGroups);
    int index = 3;
    for (auto _ : state) {
        w.tree.SetItemCheck(w.root, INDEXTOSTATEIMAGEMASK(index), TVIS_STATEIMAGEMASK, true);
        index = index == 3 ? 1 : 3;
    }
    if (w.tree.GetItemState(w.vehicles.back(), TVIS_STATEIMAGEMASK) >> 12 == 0) state.SkipWithError("not ticked");
}
BENCHMARK_TEMPLATE(BM_TickRootOf100kVehicles, CDGTreeCtrl)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));
BENCHMARK_TEMPLATE(BM_TickRootOf100kVehicles, CMutiTreeCtrl)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));

// One vehicle among 100,000 siblings. Arg 1: every other sibling is checked and the
// vehicle becomes checked too, so the whole group is looked at before the group is
// checked; arg 0: the others are unchecked, the first sibling disagrees.
template <class Tree>
void BM_TickOneOf100kSiblings(benchmark::State& state) {
    TreeWindow<Tree> w(1, kVehicles);
    const bool othersChecked = state.range(0) != 0;
    if (othersChecked) w.tree.SetItemCheck(w.root, INDEXTOSTATEIMAGEMASK(3), TVIS_STATEIMAGEMASK, true);
    HTREEITEM target = w.vehicles[kVehicles / 2];
    for (auto _ : state) {
        state.PauseTiming();
        w.tree.SetItemState(target, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
        state.ResumeTiming();
        w.tree.SetItemCheck(target, INDEXTOSTATEIMAGEMASK(3), TVIS_STATEIMAGEMASK, true);
    }
    const int expectParent = othersChecked ? 3 : 2;
    if (static_cast<int>(w.tree.GetItemState(w.tree.GetParentItem(target), TVIS_STATEIMAGEMASK) >> 12) != expectParent)
        state.SkipWithError("parent state wrong");
}
BENCHMARK_TEMPLATE(BM_TickOneOf100kSiblings, CDGTreeCtrl)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(BenchIterations(200));
BENCHMARK_TEMPLATE(BM_TickOneOf100kSiblings, CMutiTreeCtrl)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(BenchIterations(200));

}  // namespace

BENCHMARK_MAIN();
