// The window layer's big lists and trees, offscreen, with a generated fleet of
// 100,000 vehicles x 4 channels under 2,000 groups:
//  - tree: fill, sort every group's children with the owner's comparator and paint;
//    heap added; a walk over every item; 10,000 state-image and text changes with one
//    repaint; one change at 1,000 and at 100,000 vehicles (the ratio is what counts);
//  - owner-data list of 100,000 rows x 10 columns: first paint, a header click that
//    sorts the owner's rows and repaints, heap added with short and with long texts;
//  - the widget-item list the layer used before, filled with the same rows, as the
//    baseline of a list that holds its texts (and the model-backed list doing the same).
// FD_BENCH_VEHICLES makes the fleet, the lists and the fixed iteration counts smaller
// (the smoke run).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "bench_size.h"
#include "port/ui/portui.h"

using namespace portui;

namespace {

// Times the window layer's tree and list controls at fleet size, next to plain Qt item widgets
// that do the same work. TreeWindow fills, sorts and paints a tree from a generated Fleet, and
// ListOwner serves an owner-data list from its own rows through notifications. Painting means
// grabbing the widget into an image, so no event loop runs; for the same reason deferred deletions
// are sent by hand after windows are torn down. The walk and bulk-change benchmarks share one
// BigTree, so changes made by one stay visible to the next.
constexpr int kGroups = 2000;
constexpr int kChannels = 4;
// the fleet's vehicles, the lists' rows and a sibling walk's children
const int kVehicles = fdbench::BenchSize(100000);
using fdbench::BenchIterations;
using fdbench::BenchSize;

// uordblks covers blocks handed out from the malloc arenas and hblkhd those mapped directly. Large
// vectors usually fall in the second group, so either number alone would miss part of the growth.
size_t HeapInUse() {
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Builds the application on first use and returns the same one afterwards. It is never deleted, so
// it outlives the windows that the benchmarks leave behind.
CWinApp& App() {
    // Qt needs argc and argv to stay valid for as long as the application exists, hence the
    // statics.
    static int argc = 1;
    static char name[] = "portui-bench";
    static char* argv[] = {name, nullptr};
    static CWinApp* app = [] {
        // A platform already chosen in the environment is kept; offscreen is just the default.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new CWinApp(argc, argv);
    }();
    return *app;
}

// What the owner knows of each vehicle (the tree's item data is its index).
struct Vehicle {
    bool online;
    int kind;
    QString name;
};
struct Fleet {
    std::vector<Vehicle> vehicles;
    // The fixed seed gives the same fleet on each run. About a third of the vehicles are online,
    // kinds run from 0 to 3, and numbers are padded to six digits, so 42 becomes "Vehicle 000042"
    // and names sort in numeric order.
    explicit Fleet(int n) {
        std::mt19937 rng(7);
        vehicles.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            vehicles.push_back({rng() % 3 == 0, static_cast<int>(rng() % 4), QString("Vehicle %1").arg(rng() % 1000000, 6, 10, QChar('0'))});
    }
};
constexpr LPARAM kGroupData = 1 << 30;  // groups' data: kGroupData + group number

// The device tree's order: groups before vehicles, online before offline, kind, name.
int CompareItems(LPARAM a, LPARAM b, LPARAM fleetPtr) {
    const auto* fleet = reinterpret_cast<const Fleet*>(fleetPtr);
    bool ga = a >= kGroupData, gb = b >= kGroupData;
    // A group goes before a vehicle, and two groups go by number. Their difference fits an int
    // because group values lie within 2,000 of each other.
    if (ga || gb) return ga && gb ? static_cast<int>(a - b) : ga ? -1 : 1;
    const Vehicle& x = fleet->vehicles[static_cast<size_t>(a)];
    const Vehicle& y = fleet->vehicles[static_cast<size_t>(b)];
    if (x.online != y.online) return x.online ? -1 : 1;
    if (x.kind != y.kind) return x.kind - y.kind;
    return x.name.compare(y.name);
}

// One group per 50 vehicles, held between 1 and 2,000: 100,000 vehicles give 2,000 groups, 1,000
// give 20, and 10 give 0, raised to 1.
int GroupCount(int vehicles) { return std::min(kGroups, std::max(1, vehicles / 50)); }

struct TreeWindow {
    CWnd host;
    CTreeCtrl tree;
    CImageList images, states;
    std::vector<HTREEITEM> vehicleItems;
    TreeWindow() {
        // Qt needs its application object before any widget is created.
        App();
        host.Create(nullptr, QRect(0, 0, 320, 900), 0, WS_VISIBLE);
        tree.Create(&host, QRect(0, 0, 320, 900), 1001, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS);
        QImage strip(18 * 16, 16, QImage::Format_ARGB32);
        strip.fill(Qt::darkCyan);
        images.Create(18, 16);
        images.Add(strip);
        // Four cells of 13 pixels, which covers the state indexes 1 to 3 that the benchmarks set.
        QImage checks(13 * 4, 13, QImage::Format_ARGB32);
        checks.fill(Qt::darkGreen);
        states.Create(13, 13);
        states.Add(checks);
        tree.SetImageList(&images, TVSIL_NORMAL);
        tree.SetImageList(&states, TVSIL_STATE);
    }
    // groups under the fleet root, then each group's vehicles (as the tree filler goes,
    // group by group), channels under each vehicle
    void Fill(const Fleet& fleet, bool channels) {
        HTREEITEM root = tree.InsertItem("Fleet (0/0)", 0, 0);
        // This value is below kGroupData, so CompareItems would take the root for a vehicle and
        // index past the fleet. It must not be among sorted siblings; here only the root's
        // children and the groups' children are sorted.
        tree.SetItemData(root, kGroupData - 1);
        int groups = GroupCount(static_cast<int>(fleet.vehicles.size()));
        std::vector<HTREEITEM> groupItems;
        for (int g = 0; g < groups; ++g) {
            HTREEITEM h = tree.InsertItem(QString("Group %1").arg(g, 4, 10, QChar('0')), 1, 1, root);
            tree.SetItemData(h, kGroupData + g);
            tree.SetItemState(h, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
            groupItems.push_back(h);
        }
        vehicleItems.clear();
        vehicleItems.reserve(fleet.vehicles.size());
        for (size_t i = 0; i < fleet.vehicles.size(); ++i) {
            const Vehicle& v = fleet.vehicles[i];
            TVINSERTSTRUCT ins;
            // Spreads the vehicles evenly and in order: with 100,000 vehicles and 2,000 groups,
            // indexes 0 to 49 go to group 0, 50 starts group 1, and 99,999 lands in group 1,999.
            ins.hParent = groupItems[i * groupItems.size() / fleet.vehicles.size()];
            ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN;
            ins.item.pszText = v.name;
            ins.item.iImage = ins.item.iSelectedImage = v.online ? 15 : 16;
            ins.item.lParam = static_cast<LPARAM>(i);
            ins.item.state = INDEXTOSTATEIMAGEMASK(1);
            ins.item.stateMask = TVIS_STATEIMAGEMASK;
            // As in Win32, 1 declares children whether or not any are inserted, which matters when
            // channels is false.
            ins.item.cChildren = 1;
            HTREEITEM h = tree.InsertItem(&ins);
            vehicleItems.push_back(h);
            if (channels)
                for (int c = 0; c < kChannels; ++c) {
                    HTREEITEM ch = tree.InsertItem(QString("CH%1").arg(c + 1), 5, 5, h);
                    // Channel numbers overlap vehicle indexes. That does no harm because the
                    // children of a vehicle are not sorted.
                    tree.SetItemData(ch, c);
                }
        }
        TVSORTCB sort;
        sort.lpfnCompare = CompareItems;
        // CompareItems casts this back to the fleet, so the item data of sorted vehicles must be
        // indexes into that same fleet.
        sort.lParam = reinterpret_cast<LPARAM>(&fleet);
        for (HTREEITEM g : groupItems) {
            sort.hParent = g;
            tree.SortChildrenCB(&sort);
        }
        sort.hParent = root;
        tree.SortChildrenCB(&sort);
        tree.Expand(root, TVE_EXPAND);
        // Opens the first 20 groups, or all of them if there are fewer, so that the painted area
        // shows vehicle rows and not just groups.
        for (int g = 0; g < std::min(groups, 20); ++g) tree.Expand(groupItems[static_cast<size_t>(g)], TVE_EXPAND);
        tree.SelectItem(root);
    }
    void Paint() {
        // grab renders the widget synchronously, so layout and drawing fall inside the timed
        // region without an event loop.
        QImage shot = tree.widget()->grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
    }
};

void BM_TreeFillSortPaint(benchmark::State& state) {
    const bool channels = state.range(0) != 0;
    Fleet fleet(kVehicles);
    size_t added = 0;
    for (auto _ : state) {
        size_t before = HeapInUse();
        auto w = std::make_unique<TreeWindow>();
        w->Fill(fleet, channels);
        w->Paint();
        added = std::max(added, HeapInUse() - before);  // the first round: later ones reuse item slots
        state.PauseTiming();
        w.reset();
        // Objects released with deleteLater are freed only when this event is delivered. Without
        // it, windows from earlier rounds would pile up and distort the heap figures.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // The root, the groups and the vehicles with their channels: at full size 1 + 2,000 + 100,000
    // x 5 = 502,001 items, or 102,001 without channels.
    state.counters["items"] = 1 + GroupCount(kVehicles) + double(kVehicles) * (channels ? 1 + kChannels : 1);
    state.counters["MB_added"] = static_cast<double>(added) / (1024.0 * 1024.0);
}
BENCHMARK(BM_TreeFillSortPaint)->Arg(1)->Arg(0)->ArgName("channels")->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// The full tree with channels, built on the first Get and never freed. Callers fetch it before
// their timing loop, so the build is not measured.
struct BigTree {
    Fleet fleet{kVehicles};
    TreeWindow w;
    BigTree() {
        w.Fill(fleet, true);
        w.Paint();
    }
    static BigTree& Get() {
        static BigTree* t = new BigTree;
        return *t;
    }
};

void BM_TreeWalk(benchmark::State& state) {
    CTreeCtrl& tree = BigTree::Get().w.tree;
    for (auto _ : state) {
        // depth first over every item with the tree's own steps
        int n = 0;
        // Each entry is the first item of a sibling chain still to be walked. The inner loop
        // follows one chain to its end and pushes the first child of each item it passes.
        std::vector<HTREEITEM> stack{tree.GetRootItem()};
        while (!stack.empty()) {
            HTREEITEM h = stack.back();
            stack.pop_back();
            for (; h; h = tree.GetNextSiblingItem(h)) {
                ++n;
                benchmark::DoNotOptimize(tree.GetItemData(h));
                if (HTREEITEM c = tree.GetChildItem(h)) stack.push_back(c);
            }
        }
        // A step that skipped or repeated items would make the walk look faster or slower than it
        // is, so the count is checked against the tree's own.
        if (n != tree.GetCount()) state.SkipWithError("walk missed items");
        state.counters["items"] = n;
    }
}
BENCHMARK(BM_TreeWalk)->Unit(benchmark::kMillisecond);

// n state-image and text changes of random vehicles, then one repaint (100,000 is a
// full status round of the fleet)
void BM_TreeChangesRepaint(benchmark::State& state) {
    BigTree& t = BigTree::Get();
    std::mt19937 rng(11);
    // Shifts the state image from one iteration to the next: for k = 0 it is 2 in round 1, 3 in
    // round 2 and 1 in round 3.
    int round = 0;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ++round;
        for (int k = 0; k < n; ++k) {
            // Vehicles are drawn with repeats, so fewer than n different ones may change.
            HTREEITEM h = t.w.vehicleItems[rng() % t.w.vehicleItems.size()];
            t.w.tree.SetItemState(h, INDEXTOSTATEIMAGEMASK(1 + (round + k) % 3), TVIS_STATEIMAGEMASK);
            t.w.tree.SetItemText(h, QString("Vehicle %1 (%2)").arg(k).arg(round));
        }
        t.w.Paint();
    }
}
BENCHMARK(BM_TreeChangesRepaint)->Arg(BenchSize(10000))->Arg(BenchSize(100000))->ArgName("changes")->Unit(benchmark::kMillisecond);

// Siblings: one parent with 100,000 children walked with the next-sibling step; the
// baseline is the widget-item tree the layer used before, whose step looked its item
// up among the parent's children.
void BM_TreeSiblingWalk(benchmark::State& state) {
    TreeWindow w;
    HTREEITEM parent = w.tree.InsertItem("All");
    for (int i = 0; i < kVehicles; ++i) w.tree.InsertItem(QString("Vehicle %1").arg(i), parent);
    // Painting first keeps the initial layout out of the timed walk.
    w.Paint();
    for (auto _ : state) {
        int n = 0;
        for (HTREEITEM h = w.tree.GetChildItem(parent); h; h = w.tree.GetNextSiblingItem(h)) ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_TreeSiblingWalk)->Unit(benchmark::kMillisecond);

void BM_Baseline_WidgetTreeSiblingWalk(benchmark::State& state) {
    App();
    QTreeWidget t;
    auto* parent = new QTreeWidgetItem(QStringList{"All"});
    t.addTopLevelItem(parent);
    for (int i = 0; i < kVehicles; ++i) parent->addChild(new QTreeWidgetItem(QStringList{QString("Vehicle %1").arg(i)}));
    for (auto _ : state) {
        int n = 0;
        for (QTreeWidgetItem* it = parent->child(0); it;) {
            ++n;
            // The lookup scans the children from the front, so the whole walk grows with the
            // square of the count: 100,000 children take about 5 billion comparisons.
            int i = parent->indexOfChild(it);
            it = i + 1 < parent->childCount() ? parent->child(i + 1) : nullptr;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Baseline_WidgetTreeSiblingWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

// Times single changes without a repaint in trees of different sizes. If the time rises with the
// vehicle count, a change depends on the size of the tree.
void BM_TreeOneChange(benchmark::State& state) {
    Fleet fleet(static_cast<int>(state.range(0)));
    auto window = std::make_unique<TreeWindow>();
    TreeWindow& w = *window;
    w.Fill(fleet, true);
    w.Paint();
    std::mt19937 rng(5);
    int k = 0;
    for (auto _ : state) {
        HTREEITEM h = w.vehicleItems[rng() % w.vehicleItems.size()];
        // ++k moves the state image through 1 to 3, and k also picks the text below.
        if (!w.tree.SetItemState(h, INDEXTOSTATEIMAGEMASK(1 + (++k) % 3), TVIS_STATEIMAGEMASK)) {
            state.SkipWithError("a change failed");
            break;
        }
        w.tree.SetItemText(h, fleet.vehicles[static_cast<size_t>(k) % fleet.vehicles.size()].name);
        int image = 0, sel = 0;
        w.tree.GetItemImage(h, image, sel);
        // Flipping the lowest bit gives a different index each time the vehicle is hit: 15 becomes
        // 14, then 15 again.
        w.tree.SetItemImage(h, image ^ 1, sel ^ 1);
    }
    // the windows go now, not at the end of the run (their items hold handles)
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_TreeOneChange)->Arg(BenchSize(1000))->Arg(BenchSize(10000))->Arg(BenchSize(100000))->ArgName("vehicles")->Unit(benchmark::kNanosecond);

// ---- owner-data list ------------------------------------------------------------------

struct Row {
    int key;
    int speed;
    QString name;
};

// Keeps the rows itself and answers the list's requests for texts. order_ maps a display position
// to an index in rows_, so sorting moves integers and leaves the rows in place.
class ListOwner : public CWnd {
public:
    explicit ListOwner(int textLength) : pad_(textLength, QChar('x')) {
        App();
        Create(nullptr, QRect(0, 0, 1200, 800), 0, WS_VISIBLE);
        std::mt19937 rng(3);
        for (int i = 0; i < kVehicles; ++i) rows_.push_back({static_cast<int>(rng() % 100000), static_cast<int>(rng() % 120), QString("Vehicle %1").arg(i)});
        order_.resize(rows_.size());
        std::iota(order_.begin(), order_.end(), 0);
        list.Create(this, QRect(0, 0, 1200, 800), 1046, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA);
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        for (int c = 0; c < 10; ++c) list.InsertColumn(c, QString("Column %1").arg(c), LVCFMT_CENTER, 110);
        // Set once rows_ and order_ are full, because the list may ask for any position below this
        // count.
        list.SetItemCount(static_cast<int>(rows_.size()));
    }
    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        if (hdr->code == LVN_GETDISPINFO) {
            auto* d = reinterpret_cast<NMLVDISPINFO*>(hdr);
            // iItem is a position on screen, not a row index, so it has to go through order_.
            const Row& r = rows_[static_cast<size_t>(order_[static_cast<size_t>(d->item.iItem)])];
            if (d->item.mask & LVIF_TEXT) {
                switch (d->item.iSubItem) {
                    case 0: d->item.pszText = r.name; break;
                    case 1: d->item.pszText = QString::number(r.key); break;
                    case 2: d->item.pszText = QString("%1 km/h").arg(r.speed); break;
                    // Columns 3 to 9 share one QString buffer, so long texts cost the owner a
                    // single allocation.
                    default: d->item.pszText = pad_; break;
                }
            }
            return TRUE;
        }
        if (hdr->code == LVN_COLUMNCLICK) {
            int col = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
            // A second click on the same column reverses the order; a different column starts
            // ascending.
            ascending_ = col == sortColumn_ ? !ascending_ : true;
            sortColumn_ = col;
            auto key = [this, col](int i) { return col == 2 ? rows_[static_cast<size_t>(i)].speed : rows_[static_cast<size_t>(i)].key; };
            // Descending order swaps the operands instead of negating the result, since a negated
            // "less" would be true for equal keys and break the sort's ordering rule. Rows with
            // equal keys keep their previous order.
            std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return ascending_ ? key(a) < key(b) : key(b) < key(a); });
            // Only the visible range needs redrawing; other rows are asked for when they scroll
            // into view.
            list.RedrawItems(list.GetTopIndex(), list.GetTopIndex() + list.GetCountPerPage());
            return TRUE;
        }
        return CWnd::OnNotify(w, l, result);
    }
    void Paint() {
        QImage shot = list.widget()->grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
    }
    CListCtrl list;

private:
    QString pad_;
    std::vector<Row> rows_;
    std::vector<int> order_;
    // -1 matches no column, so the first click sorts ascending.
    int sortColumn_ = -1;
    bool ascending_ = true;
};

void BM_OwnerListFirstPaint(benchmark::State& state) {
    size_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        size_t before = HeapInUse();
        auto owner = std::make_unique<ListOwner>(static_cast<int>(state.range(0)));
        // Taken after the list has been created and given its count, so the figure below holds
        // only what the first paint adds.
        size_t rowsBytes = HeapInUse() - before;  // the owner's own records
        state.ResumeTiming();
        owner->Paint();
        state.PauseTiming();
        added = HeapInUse() - before - rowsBytes;
        owner.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["list_MB"] = static_cast<double>(added) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OwnerListFirstPaint)->Arg(8)->Arg(200)->ArgName("textlen")->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

void BM_OwnerListHeaderSort(benchmark::State& state) {
    ListOwner owner(8);
    // Lays out the header before its section rectangle is read.
    owner.Paint();
    CHeaderCtrl* header = owner.list.GetHeaderCtrl();
    QRect r;
    header->GetItemRect(1, &r);
    // A Qt item view receives its mouse events on the viewport, so the click has to be sent there.
    QWidget* vp = qobject_cast<QAbstractScrollArea*>(header->widget())->viewport();
    for (auto _ : state) {
        // a real click on the header: press and release on column 1
        QWidget* target = vp ? vp : header->widget();
        QPointF p(r.center());
        QMouseEvent press(QEvent::MouseButtonPress, p, target->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, target->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent returns after the event has been handled, so the sort is complete before the
        // paint. Each iteration clicks the same column and thus reverses the order of the last
        // one.
        QApplication::sendEvent(target, &release);
        owner.Paint();
    }
}
BENCHMARK(BM_OwnerListHeaderSort)->Unit(benchmark::kMillisecond);

// ---- lists that hold their texts: the widget-item list as the baseline ----------------

void BM_Baseline_WidgetItemListFill(benchmark::State& state) {
    App();
    size_t added = 0;
    for (auto _ : state) {
        size_t before = HeapInUse();
        auto t = std::make_unique<QTreeWidget>();
        t->setColumnCount(10);
        // Lets the view take one row height for all rows instead of measuring each.
        t->setUniformRowHeights(true);
        t->resize(1200, 800);
        for (int r = 0; r < kVehicles; ++r) {
            auto* it = new QTreeWidgetItem;
            for (int c = 0; c < 10; ++c) it->setText(c, QString("r%1 c%2").arg(r).arg(c));
            // The widget owns the item from here on and frees it when t is reset.
            t->addTopLevelItem(it);
        }
        QImage shot = t->grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
        // Read while the widget is alive, so it covers the items, their texts and what painting
        // left behind.
        added = HeapInUse() - before;
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.counters["MB_added"] = static_cast<double>(added) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Baseline_WidgetItemListFill)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(2));

// Holds the same number of rows and columns, with the same cell texts, as the widget-item
// baseline, so the two times and MB_added figures can be compared directly.
void BM_ListFill(benchmark::State& state) {
    App();
    size_t added = 0;
    for (auto _ : state) {
        size_t before = HeapInUse();
        auto host = std::make_unique<CWnd>();
        host->Create(nullptr, QRect(0, 0, 1200, 800), 0, WS_VISIBLE);
        CListCtrl list;
        list.Create(host.get(), QRect(0, 0, 1200, 800), 1046, WS_CHILD | WS_VISIBLE | LVS_REPORT);
        for (int c = 0; c < 10; ++c) list.InsertColumn(c, QString("c%1").arg(c), LVCFMT_LEFT, 110);
        for (int r = 0; r < kVehicles; ++r) {
            // The first column's text comes with the insert; the other nine are set one by one, as
            // a caller of the control would do.
            list.InsertItem(r, QString("r%1 c0").arg(r));
            for (int c = 1; c < 10; ++c) list.SetItemText(r, c, QString("r%1 c%2").arg(r).arg(c));
        }
        QImage shot = list.widget()->grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
        added = HeapInUse() - before;
        state.PauseTiming();
        // The child window goes before its host, and both before the deferred deletions are
        // delivered.
        list.DestroyWindow();
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["MB_added"] = static_cast<double>(added) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ListFill)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(2));

}  // namespace

BENCHMARK_MAIN();
