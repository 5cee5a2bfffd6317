// The tree filler: group flattening by user, server and edition, sibling order, item
// kinds and images, channel items, icon updates, look-ups, walks, name suffixes and
// the list adaptor.
#include <gtest/gtest.h>

#include "devtree_fixture.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/language.h"

namespace {

using namespace portui;
using namespace fdtest;
using fddevtree::CDevCtrlMgr;

std::vector<GroupDef> Groups() {
    return {{1, 0, "North"}, {2, 1, "Depot (East)"}, {3, 0, "South"}, {5, -1, "Edition top"}, {6, 3, "Yard"}};
}
std::vector<VehicleDef> Vehicles() {
    return {{11, "b-van", 1, 2, true}, {12, "a-van", 1}, {13, "c-van", 2}, {14, "loose", 0}, {15, "minus", -1},
            {16, "y-van", 6}};
}

class TreeFiller : public DevTreeTest {};

TEST_F(TreeFiller, TopGroupsFollowUserServerAndEdition) {
    struct Case {
        const char* name;
        const wchar_t* user;
        int server;  // 2: not V6
        long editions;
        std::vector<QString> root;
        std::vector<QString> firstChild;  // children of the root's first child
    } cases[] = {
        {"administrator", L"admin", 2, 0, {"North", "South", "loose"}, {"Depot (East)", "b-van", "a-van"}},
        {"other user flattens", L"clerk", 2, 0, {"Depot (East)", "Yard", "b-van", "a-van", "loose"}, {"c-van"}},
        {"name is case-sensitive", L"Admin", 2, 0, {"Depot (East)", "Yard", "b-van", "a-van", "loose"}, {"c-van"}},
        {"V6 server keeps groups", L"clerk", 1, 0, {"North", "South", "loose"}, {"Depot (East)", "b-van", "a-van"}},
        {"edition 15 starts at -1", L"admin", 2, 1L << 15, {"Edition top", "minus"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEditions(c.editions);
        COMMONSVRVER_SetSvrVer(c.server);
        Login(c.user);
        LoadFleet(Groups(), Vehicles());
        Fill();
        ASSERT_EQ(RootTexts(), std::vector<QString>{"Fleet"});
        EXPECT_EQ(Children(Root()), c.root);
        EXPECT_EQ(Children(tree_.GetChildItem(Root())), c.firstChild);
        // every group item is found by its id, and only those
        const bool flat = c.root.front() == "Depot (East)";
        EXPECT_EQ(CDevCtrlMgr::Instance().FindGroupItem(&tree_, 1) != nullptr, !flat && c.editions == 0);
        EXPECT_NE(CDevCtrlMgr::Instance().FindGroupItem(&tree_, c.editions ? 5 : 2), nullptr);
    }
}

TEST_F(TreeFiller, SiblingsSortOnlineFirstThenTypeThenName) {
    LoadFleet({{1, 0, "G"}, {2, 0, "B group"}},
              {{21, "zeta", 1, 1, true, 3}, {22, "alpha", 1, 1, false, 1}, {23, "Beta", 1, 1, false, 2},
               {24, "beta", 1, 1, false, 2}, {25, "omega", 1, 1, true, 1}, {26, "Alpha", 1, 1, false, 2}});
    Fill();
    EXPECT_EQ(Children(Root()), (std::vector<QString>{"B group", "G"}));
    const HTREEITEM g = CDevCtrlMgr::Instance().FindGroupItem(&tree_, 1);
    // online before offline whatever the type; equal types by ordinal name ("B" < "a")
    EXPECT_EQ(Children(g), (std::vector<QString>{"omega", "zeta", "alpha", "Alpha", "Beta", "beta"}));
    // the comparator itself, on item data
    const LPARAM online = LPARAM(Vehicle(21)), offline = LPARAM(Vehicle(22)), group = LPARAM(tree_.GetItemData(g));
    EXPECT_LT(CDevCtrlMgr::SortTreeProc(online, offline, 0), 0);
    EXPECT_GT(CDevCtrlMgr::SortTreeProc(offline, group, 0), 0);
    EXPECT_LT(CDevCtrlMgr::SortTreeProc(group, 7, 0), 0);  // a group before anything that is no group
}

// A group whose changed vehicles are placed again (a few one by one, many at once)
// ends in the order a whole sort gives.
TEST_F(TreeFiller, PlacingChangedVehiclesGivesTheSortedOrder) {
    std::vector<VehicleDef> vehicles;
    for (int i = 0; i < 60; ++i)
        vehicles.push_back({100 + i, "van " + std::to_string(1000 + (i * 37) % 60), 1, 1, i % 3 == 0, 1 + i % 2});
    struct Case {
        const char* name;
        std::vector<int> flip;  // vehicles whose online state changes
    } cases[] = {
        {"one goes online", {101}},
        {"one goes offline", {100}},
        {"two at both ends", {159, 102}},
        {"a same-named pair", {103, 104}},
        {"most of them", {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.flip.empty())
            for (int i = 0; i < 40; ++i) c.flip.push_back(100 + i);
        LoadFleet({{1, 0, "G"}}, vehicles);
        Fill();
        const HTREEITEM g = CDevCtrlMgr::Instance().FindGroupItem(&tree_, 1);
        std::vector<HTREEITEM> moved;
        for (int id : c.flip) {
            SetOnline(id, COMMONVEHICLE_GetDevInt(Vehicle(id), 17) == 0);
            moved.push_back(Item(id));
        }
        CDevCtrlMgr::Instance().ResortMoved(&tree_, g, moved);
        const std::vector<QString> placed = Children(g);
        CDevCtrlMgr::Instance().SortChildren(&tree_, g);
        EXPECT_EQ(placed, Children(g));
        // the items are the same ones, found by their vehicles
        for (int id : c.flip) EXPECT_EQ(tree_.GetParentItem(Item(id)), g);
    }
}

TEST_F(TreeFiller, ItemKindsImagesAndChannels) {
    LoadFleet(Groups(), Vehicles());
    Fill();
    const HTREEITEM root = Root(), g = CDevCtrlMgr::Instance().FindGroupItem(&tree_, 1), v = Item(11);
    ASSERT_TRUE(root && g && v);
    EXPECT_EQ(Image(root), 0);
    EXPECT_EQ(Image(g), 1);
    EXPECT_EQ(Image(v), COMMONDEVIMG_GetDevIcon(Vehicle(11)));
    EXPECT_FALSE(CDevCtrlMgr::IsOfflineImage(Image(v)));
    EXPECT_TRUE(CDevCtrlMgr::IsOfflineImage(Image(Item(12))));
    EXPECT_EQ(tree_.GetItemData(v), UINT_PTR(Vehicle(11)));
    EXPECT_TRUE(CDevCtrlMgr::IsLastRootItem(&tree_, root));
    EXPECT_TRUE(CDevCtrlMgr::IsGroupItem(&tree_, g));
    EXPECT_TRUE(CDevCtrlMgr::IsDevItem(&tree_, v));
    EXPECT_FALSE(CDevCtrlMgr::IsDevItem(&tree_, g));
    // channels appear when the vehicle is expanded: index data, idle image, no check box
    EXPECT_TRUE(tree_.ItemHasChildren(v));
    EXPECT_EQ(tree_.GetChildItem(v), nullptr);
    tree_.Expand(v, TVE_EXPAND);
    std::vector<HTREEITEM> chn;
    for (HTREEITEM c = tree_.GetChildItem(v); c; c = tree_.GetNextSiblingItem(c)) chn.push_back(c);
    ASSERT_EQ(chn.size(), 2u);
    for (size_t i = 0; i < chn.size(); ++i) {
        EXPECT_EQ(tree_.GetItemData(chn[i]), i);
        EXPECT_EQ(Image(chn[i]), 5);
        EXPECT_TRUE(CDevCtrlMgr::IsChnItem(&tree_, chn[i]));
        EXPECT_EQ(tree_.GetItemState(chn[i], TVIS_STATEIMAGEMASK), 0u);
    }
    // the root is selected and expanded
    EXPECT_EQ(tree_.GetSelectedItem(), root);
    EXPECT_TRUE(tree_.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(TreeFiller, TreeWithoutChannelsHasLeafVehicles) {
    LoadFleet(Groups(), Vehicles());
    Fill(0);
    const HTREEITEM v = Item(11);
    ASSERT_TRUE(v);
    EXPECT_FALSE(tree_.ItemHasChildren(v));
    tree_.Expand(v, TVE_EXPAND);
    EXPECT_EQ(tree_.GetChildItem(v), nullptr);
}

TEST_F(TreeFiller, ChannelIconsAreIdleWithoutRecordingOrVideo) {
    // without a local recording and without a video area every channel shows idle,
    // and an icon refresh leaves them so
    LoadFleet(Groups(), Vehicles());
    Fill();
    const HTREEITEM v = Item(11);
    tree_.Expand(v, TVE_EXPAND);
    const HTREEITEM c0 = tree_.GetChildItem(v), c1 = tree_.GetNextSiblingItem(c0);
    CDevCtrlMgr::Instance().UpdateDevIcon(Vehicle(11), &tree_, v);
    EXPECT_EQ(Image(c0), 5);
    EXPECT_EQ(Image(c1), 5);
}

TEST_F(TreeFiller, IconUpdatesReportOnlineChangesOnly) {
    LoadFleet(Groups(), Vehicles());
    Fill();
    CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
    HTREEITEM parent = nullptr;
    // offline -> online: reported, with the parent to re-sort
    SetOnline(12, true);
    mgr.UpdateDevItem(Vehicle(12), &tree_, &parent, 0);
    EXPECT_EQ(parent, mgr.FindGroupItem(&tree_, 1));
    EXPECT_EQ(Image(Item(12)), COMMONDEVIMG_GetDevIcon(Vehicle(12)));
    // no-resort: the image changes, no parent comes back
    parent = nullptr;
    SetOnline(12, false);
    mgr.UpdateDevItem(Vehicle(12), &tree_, &parent, 1);
    EXPECT_EQ(parent, nullptr);
    EXPECT_TRUE(CDevCtrlMgr::IsOfflineImage(Image(Item(12))));
    // a change between two online images is no online change
    const HTREEITEM v = Item(11);
    const int online = Image(v);
    ASSERT_FALSE(CDevCtrlMgr::IsOfflineImage(online));
    tree_.SetItemImage(v, online == 17 ? 18 : 17, online == 17 ? 18 : 17);
    EXPECT_EQ(mgr.UpdateDevIcon(Vehicle(11), &tree_, v), 0);
    EXPECT_EQ(Image(v), online);
    tree_.SetItemImage(v, 16, 16);  // an offline image
    EXPECT_EQ(mgr.UpdateDevIcon(Vehicle(11), &tree_, v), 1);
}

TEST_F(TreeFiller, LookupsWalksAndRegistration) {
    CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
    EXPECT_EQ(mgr.FindDevItem(&tree_, fleetbase::VehicleId(11)), nullptr);  // never filled
    LoadFleet(Groups(), Vehicles());
    mgr.AddTreeCtrl(&tree_, QStringLiteral("Fleet"), 1, 1, this);
    mgr.ReFillDevInfo(&tree_);
    ASSERT_NE(Item(11), nullptr);
    EXPECT_EQ(Item(99), nullptr);
    std::map<fleetbase::VehicleId, HTREEITEM> items;
    std::vector<std::string> online;
    mgr.GetAllDevItems(&tree_, items, online);
    // every vehicle in a group of the tree, sub-groups included; group -1 is not shown
    EXPECT_EQ(items.size(), 5u);
    EXPECT_EQ(items.count(fleetbase::VehicleId(16)), 1u);
    EXPECT_EQ(items.count(fleetbase::VehicleId(15)), 0u);
    EXPECT_EQ(online, std::vector<std::string>{Idno(11)});
    // a status-only update reaches a tree that follows status
    SetOnline(13, true);
    HTREEITEM parent = nullptr;
    mgr.UpdateDeviceAll(Vehicle(13), &parent, 1, 0);
    EXPECT_EQ(parent, mgr.FindGroupItem(&tree_, 2));
    // unregistered: the items and the maps are gone
    mgr.DelCtrl(&tree_);
    EXPECT_EQ(tree_.GetCount(), 0);
    EXPECT_EQ(mgr.FindDevItem(&tree_, fleetbase::VehicleId(11)), nullptr);
}

TEST_F(TreeFiller, NameSuffixesShowAndRestore) {
    LoadFleet(Groups(), Vehicles());
    Fill();
    CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
    COMMONVEHICLE_SetGPSCity(Vehicle(11), L"Lyon");
    mgr.ShowNameSuffix(Vehicle(11), &tree_);
    EXPECT_EQ(tree_.GetItemText(Item(11)), "b-van(Lyon)");
    COMMONVEHICLE_SetGPSCity(Vehicle(11), L"Nice");
    mgr.ShowNameSuffix(Vehicle(11), &tree_);
    EXPECT_EQ(tree_.GetItemText(Item(11)), "b-van(Nice)");
    mgr.RestoreNames(&tree_);
    EXPECT_EQ(tree_.GetItemText(Item(11)), "b-van");
}

TEST_F(TreeFiller, ListAdaptorFollowsVehicles) {
    LoadFleet(Groups(), Vehicles());
    CListCtrl list;
    ASSERT_TRUE(list.Create(&host_, QRect(0, 0, 200, 200), 1002, WS_CHILD | WS_VISIBLE | LVS_REPORT));
    list.InsertColumn(0, QStringLiteral("Vehicle"));
    for (int id : {11, 12, 77}) {
        const int row = list.InsertItem(list.GetItemCount(), QString::number(id));
        list.SetItemData(row, UINT_PTR(id));
    }
    CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
    mgr.AddListCtrl(&list, this);
    SetOnline(12, true);
    mgr.UpdateDeviceAll(Vehicle(12), nullptr, 1, 0);  // status-only: lists ignore it
    LVITEM it;
    it.mask = LVIF_IMAGE;
    it.iItem = 1;
    list.GetItem(&it);
    EXPECT_NE(it.iImage, COMMONDEVIMG_GetDevIcon(Vehicle(12)));
    mgr.UpdateDeviceAll(Vehicle(12), nullptr, 0, 0);
    list.GetItem(&it);
    EXPECT_EQ(it.iImage, COMMONDEVIMG_GetDevIcon(Vehicle(12)));
    // a refill drops the row whose vehicle left the fleet
    mgr.ReFillDevInfo(&list);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemData(1), 12u);
    mgr.DelCtrl(&list);
}

}  // namespace

namespace {

TEST(DevTreeWords, EveryTextNumberHasItsEnglishWord) {
    CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    // root, attention and alarm groups, no-position suffix, recording failures,
    // fleet change event, popup title
    for (int id : {11003, 17002, 17003, 20085, 16004, 16033, 31064, 31066})
        EXPECT_FALSE(CLanguage::GetInstance()->GetString(id).empty()) << id;
}

}  // namespace
