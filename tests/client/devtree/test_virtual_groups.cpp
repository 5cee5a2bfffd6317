// Virtual groups: member order and cap, branches above the fleet root, hidden groups
// that still keep and save members, stored lists read whole and kept across restarts.
#include <gtest/gtest.h>

#include "devtree_fixture.h"
#include "port/codepage.h"

namespace {

using namespace portui;
using namespace fdtest;
using fddevtree::CDevCtrlMgr;
using fddevtree::CVirtualGroupMgr;

class VirtualGroups : public DevTreeTest {
protected:
    void SetUp() override {
        DevTreeTest::SetUp();
        std::vector<VehicleDef> v;
        for (int id = 1; id <= 6; ++id) v.push_back({id, "veh" + std::to_string(id), 0, 1, id % 2 == 1});
        LoadFleet({}, v);
    }
    CVirtualGroupMgr& mgr() { return CVirtualGroupMgr::Instance(); }
    std::vector<int> Order(int n) {
        const fddevtree::VirtualGroup* g = mgr().FindGroup(n);
        std::vector<int> ids;
        if (g)
            for (fleetbase::VehicleId id : g->order) ids.push_back(id.value);
        return ids;
    }
    // Fills the tree the way the device pane does: items reset, refill, branches again.
    void Refill() {
        mgr().ResetItems(0);
        Fill();
        mgr().ShowGroups(&tree_, 0);
    }
    std::string TreeInfo() { return port::WideToUtf8(COMMONINI_ReadIniStr(134)); }
};

TEST_F(VirtualGroups, MemberOrderAndCap) {
    COMMONINI_WriteIniStrEx(132, 1, L"3");
    mgr().Init();
    Refill();
    for (int id : {1, 2, 3}) mgr().AddMember(&tree_, 1, Vehicle(id));
    EXPECT_EQ(Order(1), (std::vector<int>{1, 2, 3}));
    mgr().AddMember(&tree_, 1, Vehicle(3));  // already the newest: nothing
    EXPECT_EQ(Order(1), (std::vector<int>{1, 2, 3}));
    mgr().AddMember(&tree_, 1, Vehicle(1));  // an older member becomes the newest
    EXPECT_EQ(Order(1), (std::vector<int>{2, 3, 1}));
    mgr().AddMember(&tree_, 1, Vehicle(4));  // a fourth pushes out the oldest
    EXPECT_EQ(Order(1), (std::vector<int>{3, 1, 4}));
    EXPECT_EQ(mgr().FindMember(1, Vehicle(2)), nullptr);
    // the branch shows the count and one item per member
    const fddevtree::VirtualGroup* g = mgr().FindGroup(1);
    ASSERT_NE(g->item, nullptr);
    EXPECT_EQ(Children(g->item).size(), 3u);
    EXPECT_TRUE(tree_.GetItemText(g->item).endsWith("(3)"));
    mgr().RemoveMember(&tree_, 1, Vehicle(3));
    EXPECT_TRUE(tree_.GetItemText(g->item).endsWith("(2)"));
    mgr().RemoveMember(&tree_, 1, Vehicle(1));
    mgr().RemoveMember(&tree_, 1, Vehicle(4));
    EXPECT_EQ(g->item, nullptr);  // the last member took the branch with it
    EXPECT_EQ(RootTexts(), std::vector<QString>{"Fleet"});
}

TEST_F(VirtualGroups, BranchesSitAboveTheFleetRootInNumberOrder) {
    port::WriteProfileString("ADDITIONAL_3", "VehiID", "5,6", TreeInfo());
    port::FlushProfileCache();
    mgr().Init();
    Refill();
    mgr().AddMember(&tree_, 1, Vehicle(2));
    const std::vector<QString> roots = RootTexts();
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_TRUE(roots[0].endsWith("(1)"));
    EXPECT_EQ(roots[1], "(2)");  // group 3 has no name
    EXPECT_EQ(roots[2], "Fleet");
    EXPECT_EQ(CDevCtrlMgr::GetLastRootItem(&tree_), Root());
    const HTREEITEM first = tree_.GetRootItem();
    EXPECT_EQ(mgr().FindGroupOfItem(0, first), 1);
    EXPECT_TRUE(CDevCtrlMgr::IsVirtualGroupItem(&tree_, first));
    EXPECT_EQ(mgr().FindGroupOfItem(0, Root()), -1);
    // members copy the fleet item's check state
    tree_.SetItemState(Item(5), 0x3000, TVIS_STATEIMAGEMASK);
    mgr().UpdateTreeIcons(&tree_, 3, Vehicle(5), true);
    EXPECT_EQ(tree_.GetItemState(mgr().FindMember(3, Vehicle(5)), TVIS_STATEIMAGEMASK), 0x3000u);
    mgr().UpdateTreeIcons(&tree_, 0, Vehicle(5), false);
    EXPECT_EQ(tree_.GetItemState(Item(5), TVIS_STATEIMAGEMASK), 0x1000u);
    EXPECT_EQ(tree_.GetItemState(mgr().FindMember(3, Vehicle(5)), TVIS_STATEIMAGEMASK), 0x1000u);
    // a refill rebuilds the branches from the members
    Refill();
    EXPECT_EQ(RootTexts().size(), 3u);
    EXPECT_NE(mgr().FindMember(1, Vehicle(2)), nullptr);
}

TEST_F(VirtualGroups, HiddenGroupsKeepAndSaveMembers) {
    COMMONINI_WriteIniInt(133, 0);
    mgr().Init();
    Refill();
    mgr().AddMember(&tree_, 1, Vehicle(2));
    EXPECT_EQ(RootTexts(), std::vector<QString>{"Fleet"});
    EXPECT_EQ(Order(1), std::vector<int>{2});
    mgr().UnInit();
    port::FlushProfileCache();
    EXPECT_EQ(port::GetProfileString("ADDITIONAL_1", "VehiID", "", TreeInfo()), "2");
}

TEST_F(VirtualGroups, StoredListsSurviveRestartAndLoseVanishedVehicles) {
    mgr().Init();
    Refill();
    for (int id : {4, 2, 6}) mgr().AddMember(&tree_, 1, Vehicle(id));
    mgr().AddMember(&tree_, 2, Vehicle(3));  // the alarm list is not stored
    mgr().UnInit();
    port::FlushProfileCache();
    mgr().Init();
    EXPECT_EQ(Order(1), (std::vector<int>{4, 2, 6}));
    EXPECT_TRUE(Order(2).empty());
    // 2 left the fleet: dropped when the branch is built, and the shorter list is saved
    mgr().UnInit();
    port::WriteProfileString("ADDITIONAL_1", "VehiID", "4,99,6", TreeInfo());
    port::FlushProfileCache();
    mgr().Init();
    Refill();
    EXPECT_EQ(Order(1), (std::vector<int>{4, 6}));
    mgr().UnInit();
    port::FlushProfileCache();
    EXPECT_EQ(port::GetProfileString("ADDITIONAL_1", "VehiID", "", TreeInfo()), "4,6");
}

TEST_F(VirtualGroups, LongStoredListIsReadWhole) {
    std::string text;
    for (int i = 1; i < 5000; ++i) text += std::to_string(100000 + i) + ",";
    text += "123456";
    ASSERT_GT(text.size(), 2598u);
    port::WriteProfileString("ADDITIONAL_1", "VehiID", text, TreeInfo());
    port::FlushProfileCache();
    mgr().Init();
    const std::vector<int> order = Order(1);
    ASSERT_EQ(order.size(), 5000u);
    EXPECT_EQ(order.back(), 123456);
}

TEST(VirtualGroupText, ParsesIdsAndDropsAPartialLastOne) {
    struct Case {
        std::wstring text;
        size_t cutAt;
        std::list<int> ids;
    } cases[] = {
        {L"", 0, {}},
        {L"1,2,3", 0, {1, 2, 3}},
        {L" 7 ,x,,-4,8", 0, {7, 8}},          // what is no id is skipped
        {L"1,2,123", 7, {1, 2}},              // a capped read: "123" may be a cut "123456"
        {L"123456", 6, {}},                   // no comma: nothing whole
        {L"1,99999999999", 0, {1}},           // out of range
        {L"99999999999999999999,5", 0, {5}},  // far too long: skipped without overflowing
        {L"2,123456789012345678901234567890", 0, {2}},
    };
    for (const Case& c : cases) {
        std::list<int> ids;
        for (fleetbase::VehicleId id : CVirtualGroupMgr::ParseMembers(c.text, c.cutAt)) ids.push_back(id.value);
        EXPECT_EQ(ids, c.ids);
    }
}

}  // namespace

namespace {

// A batch of additions leaves what the same additions one by one leave: members,
// their order, the branch's items (which item survived the batch) and text.
TEST_F(VirtualGroups, BatchAddEqualsSingleAdds) {
    struct Case {
        const char* name;
        int cap;
        std::vector<int> before;  // members added one by one first
        std::vector<int> batch;
    } cases[] = {
        {"no cap, repeats move to the end", 0, {1, 2}, {3, 1, 4, 3}},
        {"cap pushes out the oldest", 3, {1, 2, 3}, {4, 5}},
        {"cap, a pushed-out member comes back", 2, {1}, {2, 3, 1, 4, 2}},
        {"the newest named again first keeps its place", 0, {1, 2}, {2, 2, 3}},
        {"the newest named again later moves", 0, {1, 2}, {2, 3, 2}},
        {"more in the batch than the cap", 2, {}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COMMONINI_WriteIniStrEx(132, 2, c.cap ? std::to_wstring(c.cap) : L"0");
        std::vector<int> wantOrder;
        QStringList wantItems;
        std::vector<bool> wantKept;  // per member of `before`: its item is the same after
        for (int batch = 0; batch < 2; ++batch) {
            mgr().UnInit();
            mgr().Init();
            Refill();
            for (int id : c.before) mgr().AddMember(&tree_, 2, Vehicle(id));
            std::vector<HTREEITEM> items;
            for (int id : c.before) items.push_back(mgr().FindMember(2, Vehicle(id)));
            std::vector<FleetHandle> handles;
            for (int id : c.batch) handles.push_back(Vehicle(id));
            if (batch) {
                mgr().AddMembers(&tree_, 2, handles);
            } else {
                for (FleetHandle v : handles) mgr().AddMember(&tree_, 2, v);
            }
            const fddevtree::VirtualGroup* g = mgr().FindGroup(2);
            ASSERT_NE(g->item, nullptr);
            QStringList shown;
            for (HTREEITEM i = tree_.GetChildItem(g->item); i; i = tree_.GetNextSiblingItem(i))
                shown << tree_.GetItemText(i);
            shown << tree_.GetItemText(g->item);
            std::vector<bool> kept;
            for (size_t k = 0; k < c.before.size(); ++k)
                kept.push_back(items[k] && mgr().FindMember(2, Vehicle(c.before[k])) == items[k]);
            // every member has its item, and only members have one
            EXPECT_EQ(g->members.size(), g->order.size());
            for (fleetbase::VehicleId id : g->order) EXPECT_NE(mgr().FindMember(2, Vehicle(id.value)), nullptr) << id.value;
            if (!batch) {
                wantOrder = Order(2);
                wantItems = shown;
                wantKept = kept;
            } else {
                EXPECT_EQ(Order(2), wantOrder);
                EXPECT_EQ(shown, wantItems);
                EXPECT_EQ(kept, wantKept);
            }
        }
    }
}

}  // namespace
