// The id -> item index of the fleet trees: the flat table against a map through
// inserts, replacements, erases and growth, and the tree's index after refills of
// a changed fleet.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <unordered_map>

#include "client/devtree/item_index.h"
#include "devtree_fixture.h"

namespace {

using namespace portui;
using namespace fdtest;
using fddevtree::CDevCtrlMgr;
using fddevtree::CItemIndex;

HTREEITEM Handle(uint32_t value) { return reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(value)); }

// Random sets, replacements and erases over a small id range (long probe chains, the
// erase's shifts) and a wide one (growth), with the edge ids; after every step the
// index answers as the map does for every id used.
TEST(ItemIndex, AnswersAsAMapThroughSetsErasesAndGrowth) {
    struct Case {
        const char* what;
        int range;  // ids drawn from [-range, range] besides the edge ids
        int steps;
        int eraseEvery;
    } cases[] = {
        {"crowded ids, many erases", 40, 3000, 2},
        {"wide ids, growth", 1 << 30, 6000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(-c.range, c.range);
        CItemIndex index;
        std::unordered_map<int, HTREEITEM> expected;
        std::vector<int> used{0, INT_MIN, INT_MAX, -1};
        for (int step = 0; step < c.steps; ++step) {
            const int id = step % 97 == 0 ? used[size_t(step / 97) % 4] : pick(rng);
            used.push_back(id);
            if (step % c.eraseEvery == 0) {
                EXPECT_EQ(index.Erase(id), expected.erase(id) == 1);
            } else if (step % 11 == 0) {
                index.Set(id, nullptr);  // a null item removes the id
                expected.erase(id);
            } else {
                const HTREEITEM item = Handle(uint32_t(step) * 2654435761u | 1u);
                index.Set(id, item);
                expected[id] = item;
            }
            ASSERT_EQ(index.size(), expected.size());
            if (step % 50 == 0 || c.range < 100)
                for (int u : used) {
                    const auto it = expected.find(u);
                    ASSERT_EQ(index.Find(u), it == expected.end() ? nullptr : it->second) << "id " << u;
                    ASSERT_EQ(index.find(u) == index.end(), it == expected.end());
                }
        }
        // a refill's index takes this one's memory, emptied
        CItemIndex next;
        next.Set(1, Handle(3));
        next.TakeEmptied(index);
        EXPECT_TRUE(next.empty());
        EXPECT_TRUE(index.empty());
        for (int u : used) EXPECT_EQ(next.Find(u), nullptr);
        next.Set(5, Handle(11));
        EXPECT_EQ(next.Find(5), Handle(11));
        index.Set(6, Handle(12));
        index.Clear();
        EXPECT_TRUE(index.empty());
        for (int u : used) EXPECT_EQ(index.Find(u), nullptr);
        index.Set(5, Handle(9));  // usable again after a clear
        EXPECT_EQ(index.find(5)->second, Handle(9));
    }
}

// After the fleet changed (a vehicle gone, one moved to another group, one new, one
// renamed) and the tree was filled again, every vehicle is found at its own item under
// its group's item, the gone one at none, and the old items are stale.
TEST_F(DevTreeTest, TheIndexFollowsRefillsOfAChangedFleet) {
    const std::vector<GroupDef> groups{{1, 0, "North"}, {2, 0, "South"}, {3, 1, "Yard"}};
    auto check = [&](const std::vector<VehicleDef>& vehicles) {
        CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
        for (const VehicleDef& v : vehicles) {
            SCOPED_TRACE(v.id);
            const HTREEITEM item = Item(v.id);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(tree_.GetItemData(item), UINT_PTR(Vehicle(v.id)));
            EXPECT_EQ(tree_.GetItemText(item), QString::fromStdString(v.name));
            EXPECT_EQ(tree_.GetParentItem(item), mgr.FindGroupItem(&tree_, v.group));
        }
        for (const GroupDef& g : groups)
            EXPECT_EQ(tree_.GetItemData(mgr.FindGroupItem(&tree_, g.id)) != 0, true) << g.id;
    };
    std::vector<VehicleDef> before{{11, "van a", 1}, {12, "van b", 1}, {13, "van c", 2}, {14, "van d", 3}};
    LoadFleet(groups, before);
    Fill();
    check(before);
    const HTREEITEM oldItem = Item(13);

    std::vector<VehicleDef> after{{11, "van a", 1}, {12, "van b", 2}, {14, "van d2", 3}, {15, "van e", 3}};
    LoadFleet(groups, after);
    Fill();
    check(after);
    EXPECT_EQ(Item(13), nullptr);
    EXPECT_EQ(tree_.GetItemData(oldItem), 0u);  // the old tree's items are gone

    // a fleet large enough to grow the index past its first sizes
    std::vector<VehicleDef> many;
    for (int i = 0; i < 3000; ++i) many.push_back({1000 + i * 7, "bus " + std::to_string(i), 1 + i % 3});
    LoadFleet(groups, many);
    Fill(0);
    check(many);
    EXPECT_EQ(Item(11), nullptr);
}

}  // namespace
