/*
 * Plans a fleet tree's insertions in stages that share one node array, with the fleet root at
 * index 0. Planner::Run indexes groups by parent id and vehicles by group id, Collect walks those
 * indexes into nodes, ReadNodes adds sort keys and display data, each node's children are sorted,
 * and Emit writes the operations. The order of the stages matters: Collect hands out the node
 * indexes the later ones use, and sorting needs the keys. Cancellation is polled between and
 * inside the stages and leaves a partial plan.
 */
#include "dev_tree_fill.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"

namespace fddevtree {

SortKey SortKeyOf(portui::LPARAM data) {
    SortKey k;
    const auto h = static_cast<FleetHandle>(data);
    // A value that is zero, negative or wider than 32 bits is no handle, so the key keeps its
    // default kind 2.
    if (data <= 0 || static_cast<uint64_t>(data) > 0xFFFFFFFFull) return k;
    // vehicles first: they are most of the siblings
    if (COMMONVEHICLE_GetDevInt(h, 1) != 0) {
        k.kind = 1;
        k.online = COMMONVEHICLE_GetDevInt(h, 17) != 0;
        k.type = COMMONVEHICLE_GetDevInt(h, 3);
        k.name = COMMONVEHICLE_GetDevStr(h, 1);
    } else if (COMMONGROUP_GetGroupInfo(h)) {
        k.kind = 0;
        k.name = COMMONGROUP_GetGroupName(h);
    } else {
        // A vehicle whose id reads 0 falls through the first test, so its name decides; with an
        // empty name the key stays kind 2.
        std::wstring name = COMMONVEHICLE_GetDevStr(h, 1);  // a vehicle of id 0
        if (!name.empty()) {
            k.kind = 1;
            k.online = COMMONVEHICLE_GetDevInt(h, 17) != 0;
            k.type = COMMONVEHICLE_GetDevInt(h, 3);
            k.name = std::move(name);
        }
    }
    return k;
}

// The order is groups, then kind 2, then vehicles, which is not the order of the kind numbers.
// Vehicles go online first, then by ascending type, then by name. Names compare by character code,
// so "B" sorts before "a".
int CompareSortKeys(const SortKey& a, const SortKey& b) {
    // Settles each pair that holds a vehicle: kind 2 against kind 1 gives -1, so the vehicle goes
    // last.
    if (a.kind == 1 || b.kind == 1) {
        if (a.kind != 1) return -1;
        if (b.kind != 1) return 1;
        if (a.online != b.online) return a.online ? -1 : 1;
        if (a.type != b.type) return a.type < b.type ? -1 : 1;
        const int c = a.name.compare(b.name);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.kind != b.kind) return a.kind == 0 ? -1 : 1;  // a group before anything else
    if (a.kind == 0) {
        const int c = a.name.compare(b.name);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Two keys of kind 2 tie, and the stable sort in Run then keeps them in fleet order.
    return 0;
}

namespace {

// Nodes refer to each other by index because nodes_ reallocates while Collect appends, which would
// leave pointers dangling.
struct Node {
    FleetHandle handle = 0;
    bool group = false;
    int id = 0;
    std::vector<int> children;  // node indexes, fleet order until sorted
    SortKey key;
};

class Planner {
public:
    Planner(const FillOptions& options, FillPlan& plan, const std::atomic<bool>* cancel)
        : options_(options), plan_(plan), cancel_(cancel) {}

    bool Run() {
        nodes_.emplace_back();  // the fleet root
        FleetHandle* groups = nullptr;
        int groupCount = 0;
        COMMONMGRVEHI_GetGroup(&groups, groupCount);
        for (int i = 0; i < groupCount; ++i)
            if (const _tagGPSDEVGroup* g = COMMONGROUP_GetGroupInfo(groups[i]))
                groupsByParent_[g->nParentID].push_back(groups[i]);
        if (groupCount > 0) LIBCOMMON_Release(groups);
        if (options_.withVehicles) {
            // one pass over the fleet instead of one per group
            FleetHandle* all = nullptr;
            int count = 0;
            COMMONMGRVEHI_GetAllDevMap(&all, count, 17, 4369, 273);
            // Value 6 is matched against group ids in Collect; a vehicle whose group is not
            // reached there gets no node and so no item.
            for (int i = 0; i < count; ++i) vehiclesByGroup_[COMMONVEHICLE_GetDevInt(all[i], 6)].push_back(all[i]);
            if (count > 0) LIBCOMMON_Release(all);
        }
        Collect(0, options_.key);
        if (Cancelled()) return false;
        ReadNodes();
        if (Cancelled()) return false;
        // Only the index lists are reordered. The nodes stay where they are, so joinNodes_ and
        // shown_ still match them.
        for (Node& n : nodes_)
            std::stable_sort(n.children.begin(), n.children.end(), [this](int a, int b) {
                return CompareSortKeys(nodes_[size_t(a)].key, nodes_[size_t(b)].key) < 0;
            });
        if (Cancelled()) return false;
        // Maps a node to its operation, so the join order survives the sort. If group node 1 holds
        // vehicles 2 and 3 and they sort as 3, 2, the operations are 0 for node 1, 1 for node 3
        // and 2 for node 2, and joinOrder becomes 2, 1. A node that a cancelled Emit did not reach
        // stays -1.
        std::vector<int> opOf(nodes_.size(), -1);
        plan_.ops.reserve(nodes_.size() + 16);
        Emit(0, 0, opOf);
        plan_.joinOrder.reserve(joinNodes_.size());
        for (int n : joinNodes_)
            if (opOf[size_t(n)] >= 0) plan_.joinOrder.push_back(opOf[size_t(n)]);
        return !Cancelled();
    }

private:
    // Relaxed order is enough because the flag guards no other data; seeing it late only delays
    // the stop.
    bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

    // What a vehicle's item shows, read off the thread that inserts it.
    struct Shown {
        int icon = 0;
        int mapImage = 0;
        int channels = 0;
        QString name;
    };

    // Every node's sort key, and what each vehicle's item shows. The fleet's getters
    // only read, so a large fleet is read by a few threads, a block of nodes at a time.
    void ReadNodes() {
        shown_.assign(nodes_.size(), Shown());
        // Starts at 1 because node 0, the root, has no handle to read.
        std::atomic<size_t> next{1};
        auto work = [this, &next] {
            constexpr size_t kBlock = 1024;
            for (;;) {
                // Each fetch_add hands out a separate block, so the threads write different
                // elements and need no lock, as long as neither vector is resized meanwhile. With
                // 2500 nodes the blocks are 1 to 1024, 1025 to 2048 and 2049 to 2499.
                const size_t from = next.fetch_add(kBlock);
                if (from >= nodes_.size() || Cancelled()) return;
                const size_t to = std::min(nodes_.size(), from + kBlock);
                for (size_t i = from; i < to; ++i) {
                    Node& n = nodes_[i];
                    n.key = SortKeyOf(static_cast<portui::LPARAM>(n.handle));
                    if (n.group) continue;
                    Shown& shown = shown_[i];
                    shown.icon = COMMONDEVIMG_GetDevIconAndMapImg(n.handle, &shown.mapImage);
                    shown.channels = COMMONVEHICLE_GetDevInt(n.handle, 2);
                    shown.name = QString::fromStdWString(COMMONVEHICLE_GetDevStr(n.handle, 1));
                }
            }
        };
        // Below 8192 nodes the calling thread works alone. hardware_concurrency may return 0;
        // raising it to 1 first keeps the unsigned subtraction from wrapping. 4 cores give 3
        // helpers, and 16 cores also give 3.
        const size_t helpers =
            nodes_.size() < 8192 ? 0 : std::min<size_t>(3, std::max(1u, std::thread::hardware_concurrency()) - 1);
        std::vector<std::thread> threads;
        threads.reserve(helpers);
        for (size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
        work();
        for (std::thread& t : threads) t.join();
    }

    // Appending may move the whole array, so callers index nodes_ again afterwards instead of
    // holding a reference across this call.
    int Add(FleetHandle handle, bool group, int id) {
        Node n;
        n.handle = handle;
        n.group = group;
        n.id = id;
        nodes_.push_back(std::move(n));
        return static_cast<int>(nodes_.size()) - 1;
    }

    // The groups whose parent id is `key` under node `at` (a top-level group without
    // an item of its own gives its children to `at`), then the vehicles of group `key`.
    void Collect(int at, int key) {
        if (Cancelled()) return;
        auto groups = groupsByParent_.find(key);
        if (groups != groupsByParent_.end()) {
            const std::vector<FleetHandle> list = groups->second;
            for (FleetHandle g : list) {
                const _tagGPSDEVGroup* info = COMMONGROUP_GetGroupInfo(g);
                if (!info || !visited_.insert(info->nID).second) continue;
                const int id = info->nID;
                int parent = at;
                // Without an item of its own, a top-level group passes `at` on, and its sub-groups
                // and vehicles land directly under the root.
                if (key != 0 || options_.ownTopItems) {
                    parent = Add(g, true, id);
                    nodes_[size_t(at)].children.push_back(parent);
                }
                Collect(parent, id);
            }
        }
        if (!options_.withVehicles) return;
        // In the first call this also puts vehicles whose group id equals options.key directly
        // under the root.
        auto v = vehiclesByGroup_.find(key);
        if (v == vehiclesByGroup_.end()) return;
        for (FleetHandle vehicle : v->second) {
            const int n = Add(vehicle, false, COMMONVEHICLE_GetDevInt(vehicle, 1));
            nodes_[size_t(at)].children.push_back(n);
            joinNodes_.push_back(n);
        }
    }

    // Goes depth first and gives each group the next free slot before descending, so children can
    // name a slot whose group operation is already in the list.
    void Emit(int node, int slot, std::vector<int>& opOf) {
        for (int c : nodes_[size_t(node)].children) {
            if ((plan_.ops.size() & 1023) == 0 && Cancelled()) return;
            const Node& n = nodes_[size_t(c)];
            FillOp op;
            op.parent = slot;
            op.id = n.id;
            op.handle = n.handle;
            opOf[size_t(c)] = static_cast<int>(plan_.ops.size());
            if (!n.group) {
                op.kind = FillOp::kVehicle;
                Shown& shown = shown_[size_t(c)];
                op.icon = shown.icon;
                op.mapImage = shown.mapImage;
                op.channels = shown.channels;
                // The name can be moved out because each node has one parent and is emitted once.
                op.name = std::move(shown.name);
                plan_.ops.push_back(std::move(op));
                continue;
            }
            op.kind = FillOp::kGroup;
            op.slot = plan_.slotCount++;
            plan_.ops.push_back(op);
            Emit(c, op.slot, opOf);
            // The expansion follows the group's whole subtree, so inner groups are expanded before
            // outer ones.
            if (options_.expand) {
                FillOp expand;
                expand.kind = FillOp::kExpand;
                expand.slot = op.slot;
                expand.parent = slot;
                plan_.ops.push_back(expand);
            }
        }
    }

    const FillOptions& options_;
    FillPlan& plan_;
    const std::atomic<bool>* cancel_;
    std::vector<Node> nodes_;
    std::vector<Shown> shown_;  // by node
    std::vector<int> joinNodes_;
    std::unordered_map<int, std::vector<FleetHandle>> groupsByParent_;
    std::unordered_map<int, std::vector<FleetHandle>> vehiclesByGroup_;
    std::unordered_set<int> visited_;  // a parent loop is filled once
};

}  // namespace

// Clears the plan first, so a used one may be passed in again.
bool BuildFillPlan(const FillOptions& options, FillPlan& plan, const std::atomic<bool>* cancel) {
    plan = FillPlan();
    return Planner(options, plan, cancel).Run();
}

}  // namespace fddevtree
