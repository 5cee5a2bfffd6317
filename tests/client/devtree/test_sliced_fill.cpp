// The fleet tree filled a slice at a time: the same tree as the one-call fill and as
// inserting in fleet order and sorting every parent; a correct part of the final tree
// after every slice; a fill cut short by a new fill or by closing the pane; status
// polls held until the tree is full; the start's monitoring set-up after the slices.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QStringList>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/devtree/virtual_group_mgr.h"
#include "client/shell/event_info.h"
#include "client/shell/vehicle_running.h"
#include "devtree_fixture.h"
#include "fleetbase/ui/common_ui.h"
#include "foundation/language.h"
#include "platlink/platlink.h"

namespace {

using namespace portui;
using namespace fdtest;
using fddevtree::CDevCtrlMgr;
using fddevtree::CDlgPaneDev;

// (the platform client is uninitialised by the environment of the pane's other tests)

// Turns the event loop one round at a time (a slice at most) until `done`: unlike
// uitest::RunUntil, every slice boundary is seen.
bool RunEachUntil(const std::function<bool()>& done, int maxMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > maxMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Groups listed out of name order, a sub-group, vehicles without a group, equal names,
// online and offline vehicles of two types: every rule of the sibling order is used.
// `top` is the parent id of the top-level groups and the group of the loose vehicles.
void LoadMixedFleet(int top = 0) {
    LoadFleet({{3, top, "West"}, {1, top, "East"}, {2, 1, "Annex"}, {4, 1, "Zulu"}, {5, 3, "Middle"}},
              {{10, "van", 1, 2, false, 2},
               {11, "van", 1, 2, true, 1},
               {12, "bus", 1, 1, true, 2},
               {13, "Bus", 1, 3, true, 1},
               {14, "car", 2},
               {15, "alpha", 2, 2, true},
               {16, "omega", 3, 2, true},
               {17, "kilo", 5},
               {18, "loose", top, 2, true},
               {19, "apart", top},
               {20, "twin", 4, 2, true, 1, 2},
               {21, "van", 1, 2, false, 2}});
}

// One line per item, depth first: depth, text, images, data, check state, expanded.
QStringList Dump(const CTreeCtrl& tree) {
    QStringList out;
    std::vector<std::pair<HTREEITEM, int>> stack;
    for (HTREEITEM c = tree.GetRootItem(); c; c = tree.GetNextSiblingItem(c)) stack.emplace_back(c, 0);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        int image = 0, selected = 0;
        tree.GetItemImage(item, image, selected);
        const bool root = item == CDevCtrlMgr::GetLastRootItem(&tree);
        out << QStringLiteral("%1 %2 %3/%4 %5 %6 %7")
                   .arg(depth)
                   .arg(tree.GetItemText(item))
                   .arg(image)
                   .arg(selected)
                   .arg(root ? QStringLiteral("root") : QString::number(tree.GetItemData(item)))
                   .arg(tree.GetItemState(item, TVIS_STATEIMAGEMASK))
                   .arg(tree.GetItemState(item, TVIS_EXPANDED) ? 1 : 0);
        std::vector<std::pair<HTREEITEM, int>> children;
        for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) children.emplace_back(c, depth + 1);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return out;
}

QStringList Prefix(const QStringList& lines) {
    // text and place only: a part of the tree is judged before the root expands
    QStringList out;
    for (const QString& l : lines) out << l.section(QLatin1Char(' '), 0, 1);
    return out;
}

class SlicedFill : public DevTreeTest {
protected:
    void SetUp() override {
        DevTreeTest::SetUp();
        CDevCtrlMgr::Instance().AddTreeCtrl(&tree_, QStringLiteral("Fleet"), 1, 1, this);
    }
    void TearDown() override {
        CDevCtrlMgr::Instance().SetFillSliceSteps(0);
        DevTreeTest::TearDown();
    }
    bool StartAndFinish() {
        bool done = false;
        CDevCtrlMgr::Instance().StartFill(&tree_, QStringLiteral("Fleet"), 1, 1, [&done] { done = true; });
        return uitest::RunUntil([&] { return done; }, 10000);
    }
};

TEST_F(SlicedFill, SameTreeAsOneCallFillInEverySetUp) {
    struct Case {
        const char* name;
        const wchar_t* user;
        long editions;
        int expand;  // setting 96
    } cases[] = {
        {"administrator", L"admin", 0, 0},
        {"other user: top groups flattened", L"clerk", 0, 0},
        {"groups expanded", L"admin", 0, 1},
        {"edition 15", L"admin", 1L << 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Login(c.user);
        SetEditions(c.editions);
        COMMONINI_WriteIniInt(96, c.expand);
        LoadMixedFleet(c.editions ? -1 : 0);
        CDevCtrlMgr::Instance().SetFillSliceSteps(2);
        ASSERT_TRUE(StartAndFinish());
        const QStringList sliced = Dump(tree_);
        const HTREEITEM van = Item(11);
        Fill();
        EXPECT_EQ(Dump(tree_), sliced);
        EXPECT_NE(van, nullptr);
        EXPECT_GT(sliced.size(), 5);
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_UpdateDevInfo(nullptr, 0);
    }
}

TEST_F(SlicedFill, SameOrderAsInsertingInFleetOrderAndSorting) {
    LoadMixedFleet();
    ASSERT_TRUE(StartAndFinish());
    const QStringList sliced = Dump(tree_);
    // the reference: items in fleet order, then every parent sorted by the comparator
    CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
    CTreeCtrl reference;
    ASSERT_TRUE(reference.Create(&host_, QRect(0, 0, 200, 200), 1002, WS_CHILD | TVS_CHECKBOXES));
    const HTREEITEM root = reference.InsertItem(QStringLiteral("Fleet"), 0, 0);
    reference.SetItemData(root, 1);
    std::map<int, HTREEITEM> groupItems{{0, root}};
    FleetHandle* groups = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetGroup(&groups, count);
    std::vector<FleetHandle> pending(groups, groups + count);
    if (count > 0) LIBCOMMON_Release(groups);
    while (!pending.empty()) {  // parents first
        for (auto it = pending.begin(); it != pending.end();) {
            const _tagGPSDEVGroup* g = COMMONGROUP_GetGroupInfo(*it);
            auto parent = groupItems.find(g->nParentID);
            if (parent == groupItems.end()) {
                ++it;
                continue;
            }
            const HTREEITEM gi = reference.InsertItem(QString::fromStdWString(COMMONGROUP_GetGroupName(*it)), 1, 1, parent->second);
            reference.SetItemData(gi, *it);
            groupItems[g->nID] = gi;
            it = pending.erase(it);
        }
    }
    FleetHandle* all = nullptr;
    COMMONMGRVEHI_GetAllDevMap(&all, count, 17, 4369, 273);
    for (int i = 0; i < count; ++i)
        mgr.InsertDevItem(&reference, groupItems[COMMONVEHICLE_GetDevInt(all[i], 6)], all[i], 1, 0);
    if (count > 0) LIBCOMMON_Release(all);
    for (const auto& [id, item] : groupItems) mgr.SortChildren(&reference, item);
    reference.Expand(root, TVE_EXPAND);
    QStringList want = Dump(reference);
    ASSERT_EQ(want.size(), sliced.size());
    for (int i = 0; i < want.size(); ++i) {
        // item data of the root differs (the reference root has no maps)
        EXPECT_EQ(want[i].section(QLatin1Char(' '), 0, 2), sliced[i].section(QLatin1Char(' '), 0, 2)) << i;
    }
    // online before offline, then type, then name; groups before vehicles
    EXPECT_EQ(Children(Item(11) ? tree_.GetParentItem(Item(11)) : nullptr),
              (std::vector<QString>{"Annex", "Zulu", "Bus", "van", "bus", "van", "van"}));
    // every vehicle and group is found through the root's maps
    for (int id = 10; id <= 21; ++id) EXPECT_EQ(tree_.GetItemData(Item(id)), Vehicle(id)) << id;
    for (int g = 1; g <= 5; ++g) EXPECT_NE(mgr.FindGroupItem(&tree_, g), nullptr) << g;
}

TEST_F(SlicedFill, EverySliceShowsTheStartOfTheFinalTree) {
    LoadMixedFleet();
    Fill();
    const QStringList final = Prefix(Dump(tree_));
    CDevCtrlMgr::Instance().SetFillSliceSteps(1);
    std::set<int> sizes;
    bool done = false, wrong = false;
    CDevCtrlMgr::Instance().StartFill(&tree_, QStringLiteral("Fleet"), 1, 1, [&done] { done = true; });
    ASSERT_TRUE(RunEachUntil(
        [&] {
            const QStringList now = Prefix(Dump(tree_));
            sizes.insert(int(now.size()));
            if (now != final.mid(0, now.size())) wrong = true;
            // what is shown is also what the maps find
            for (int id = 10; id <= 21; ++id)
                if (const HTREEITEM item = Item(id); item && tree_.GetItemData(item) != Vehicle(id)) wrong = true;
            return done;
        }));
    EXPECT_FALSE(wrong);
    EXPECT_GT(sizes.size(), 3u);  // the fill took several slices
    EXPECT_EQ(Prefix(Dump(tree_)), final);
}

TEST_F(SlicedFill, OneCallFillOfATreeBeingFilledFinishesItAndTellsTheOwner) {
    LoadMixedFleet();
    CDevCtrlMgr::Instance().SetFillSliceSteps(1);
    int done = 0;
    CDevCtrlMgr::Instance().StartFill(&tree_, QStringLiteral("Fleet"), 1, 1, [&done] { ++done; });
    uitest::RunPosted(20);
    Fill();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(CDevCtrlMgr::Instance().IsFilling(&tree_));
    uitest::RunPosted(50);  // nothing of the cancelled fill runs later
    EXPECT_EQ(done, 1);
    EXPECT_NE(Item(21), nullptr);
}

// Vehicles in alarm join the alarm list at the end of the fill: their member items
// show what their fleet items show (icon and name as the fill read them, a channel
// button).
TEST_F(SlicedFill, AlarmListMembersShowWhatTheFleetItemsShow) {
    LoadMixedFleet();
    fddevtree::CVirtualGroupMgr& groups = fddevtree::CVirtualGroupMgr::Instance();
    groups.Init();
    ASSERT_NE(groups.FindGroup(fddevtree::kGroupAlarm), nullptr);
    groups.FindGroup(fddevtree::kGroupAlarm)->shown = true;
    _GPSVehicleState alarm{};
    alarm.Gps.uiStatus1 = 1;
    alarm.Gps.uiStatus2 = 0xFF;  // alarm bits
    for (int id : {16, 11, 18, 20}) {
        std::strncpy(alarm.szDevIDNO, DevIdno(id).c_str(), 31);
        COMMONDEV_UpdateVehiRunning(Device(id), &alarm, 1);
        COMMONVEHICLE_UpdateVehiRunning(Vehicle(id), &alarm, 1);
    }
    std::vector<int> inAlarm;
    for (int id = 10; id <= 21; ++id)
        if (COMMONDEVIMG_GetDevMapImg(Vehicle(id)) == 3) inAlarm.push_back(id);
    if (inAlarm.empty()) GTEST_SKIP() << "the fleet model puts none of these vehicles in alarm";
    CDevCtrlMgr::Instance().SetPaneTree(&tree_);
    CDevCtrlMgr::Instance().SetFillSliceSteps(2);
    ASSERT_TRUE(StartAndFinish());
    const fddevtree::VirtualGroup* g = groups.FindGroup(fddevtree::kGroupAlarm);
    ASSERT_NE(g->item, nullptr);
    std::vector<int> order;
    for (fleetbase::VehicleId id : g->order) order.push_back(id.value);
    std::vector<int> sorted = order, want = inAlarm;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, want);
    std::vector<HTREEITEM> members;
    for (HTREEITEM c = tree_.GetChildItem(g->item); c; c = tree_.GetNextSiblingItem(c)) members.push_back(c);
    ASSERT_EQ(members.size(), order.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const HTREEITEM fleetItem = Item(order[i]);
        ASSERT_NE(fleetItem, nullptr);
        int image = 0, selected = 0, fleetImage = 0, fleetSelected = 0;
        tree_.GetItemImage(members[i], image, selected);
        tree_.GetItemImage(fleetItem, fleetImage, fleetSelected);
        EXPECT_EQ(tree_.GetItemText(members[i]), tree_.GetItemText(fleetItem)) << order[i];
        EXPECT_EQ(image, fleetImage) << order[i];
        EXPECT_EQ(image, COMMONDEVIMG_GetDevIcon(Vehicle(order[i]))) << order[i];
        EXPECT_EQ(tree_.GetItemData(members[i]), Vehicle(order[i]));
        EXPECT_EQ(tree_.ItemHasChildren(members[i]), tree_.ItemHasChildren(fleetItem)) << order[i];
        EXPECT_EQ(groups.FindMember(fddevtree::kGroupAlarm, Vehicle(order[i])), members[i]);
    }
    CDevCtrlMgr::Instance().SetPaneTree(nullptr);
}

// ---------------------------------------------------------------------------
// The device pane

class PaneFill : public DevTreeTest {
protected:
    void SetUp() override {
        DevTreeTest::SetUp();
        auto& l = paneLinks_;
        l.addAlarm = [this](const _tagGPSVehicleAlarm&) { ++alarms; };
        l.addVehiRunning = [this](int id) { monitored.push_back(id); };
        l.addEvent = [](_tagEventInfo* e) { GetEventPool().Free(e); };
        l.showPopupTip = [this](const std::wstring& title, const std::wstring& text) { popupTips.emplace_back(title, text); };
        LoadMixedFleet();
        pane_ = std::make_unique<CDlgPaneDev>();
        pane_->Link(&paneLinks_.Links());
        ASSERT_TRUE(pane_->CreatePane(&host_, 167, true));
        pane_->MoveWindow(0, 0, 300, 500);
    }
    void TearDown() override {
        CDevCtrlMgr::Instance().SetFillSliceSteps(0);
        if (pane_) pane_->DestroyWindow();
        pane_.reset();
        DevTreeTest::TearDown();
    }
    QString RootText() { return pane_->Tree().GetItemText(CDevCtrlMgr::GetLastRootItem(&pane_->Tree())); }
    bool Partly() { return pane_->Tree().GetCount() > 3 && !pane_->IsFilled(); }


    std::unique_ptr<CDlgPaneDev> pane_;
    int alarms = 0;
    std::vector<int> monitored;
    std::vector<std::pair<std::wstring, std::wstring>> popupTips;  // (title, text)
};

TEST_F(PaneFill, AReloadDuringAFillEndsWithOneFullTree) {
    pane_->LoadDevInfo();
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_->IsFilled(); }, 10000));
    const QStringList whole = Dump(pane_->Tree());
    const int fills = pane_->FillCount();
    CDevCtrlMgr::Instance().SetFillSliceSteps(1);
    pane_->LoadDevInfo();
    ASSERT_TRUE(RunEachUntil([&] { return Partly(); }));
    pane_->LoadDevInfo();
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_->IsFilled(); }, 10000));
    uitest::RunPosted(50);
    EXPECT_EQ(pane_->FillCount(), fills + 1);  // the cut fill never ended
    EXPECT_EQ(Dump(pane_->Tree()), whole);
    EXPECT_TRUE(RootText().endsWith("(7/12)")) << RootText().toStdString();
}

TEST_F(PaneFill, ClosingDuringAFillStopsIt) {
    CDevCtrlMgr::Instance().SetFillSliceSteps(1);
    pane_->LoadDevInfo();
    ASSERT_TRUE(RunEachUntil([&] { return Partly(); }));
    const CTreeCtrl* tree = &pane_->Tree();
    pane_->DestroyWindow();
    EXPECT_FALSE(CDevCtrlMgr::Instance().IsFilling(tree));
    pane_.reset();
    uitest::RunPosted(50);  // no slice of the pane's fill runs any more
}

TEST_F(PaneFill, StatusPollsWaitForTheFullTree) {
    CDevCtrlMgr::Instance().SetFillSliceSteps(1);
    pane_->LoadDevInfo();
    ASSERT_TRUE(RunEachUntil([&] { return Partly(); }));
    // a poll: vehicle 14 comes online, every other vehicle as it is
    std::vector<uint8_t> states, tail;
    for (int id = 10; id <= 21; ++id) {
        _GPSVehicleState s;
        std::strncpy(s.szDevIDNO, DevIdno(id).c_str(), 31);
        states.resize(states.size() + fddevtree::kStateRecordSize);
        s.Encode(states.data() + states.size() - fddevtree::kStateRecordSize);
        tail.push_back(uint8_t(id == 14 || COMMONVEHICLE_GetDevInt(Vehicle(id), 17)));
    }
    CDlgPaneDev::StatusCB(states.data(), tail.data(), int(tail.size()), pane_.get());
    uitest::RunPosted(20);
    if (!pane_->IsFilled()) {
        EXPECT_EQ(COMMONVEHICLE_GetDevInt(Vehicle(14), 17), 0);  // held
    }
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_->IsFilled() && alarms > 0; }, 10000));
    EXPECT_EQ(alarms, 1);
    EXPECT_NE(COMMONVEHICLE_GetDevInt(Vehicle(14), 17), 0);
    EXPECT_FALSE(CDevCtrlMgr::IsOfflineImage(pane_->GetItemImage(CDevCtrlMgr::Instance().FindDevItem(&pane_->Tree(), fleetbase::VehicleId(14)))));
    EXPECT_TRUE(RootText().endsWith("(8/12)")) << RootText().toStdString();
}

TEST_F(PaneFill, StartCheckingAndSubscribingEndAfterTheSlices) {
    ASSERT_NO_FATAL_FAILURE(CheckOnlineAtStart());
    CDevCtrlMgr::Instance().SetFillSliceSteps(1);
    pane_->LoadDevInfo();
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_->IsFilled(); }, 10000));
    pane_->InitGPSSubscription(false);
    EXPECT_FALSE(pane_->IsFilled());  // checking goes on in slices
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_->IsFilled(); }, 10000));
    // the online vehicles in tree order, each checked
    std::vector<int> want;
    const CTreeCtrl& tree = pane_->Tree();
    const HTREEITEM fleetRoot = CDevCtrlMgr::GetLastRootItem(&tree);
    for (HTREEITEM i = tree.GetChildItem(fleetRoot); i;) {
        if (CDevCtrlMgr::IsDevItem(&tree, i)) {
            const auto v = static_cast<FleetHandle>(tree.GetItemData(i));
            if (COMMONVEHICLE_GetDevInt(v, 17)) {
                want.push_back(COMMONVEHICLE_GetDevInt(v, 1));
                EXPECT_TRUE(pane_->Tree().IsItemChecked(i)) << COMMONVEHICLE_GetDevInt(v, 1);
            }
        }
        HTREEITEM next = CDevCtrlMgr::IsGroupItem(&tree, i) ? tree.GetChildItem(i) : nullptr;
        for (HTREEITEM up = i; !next && up && up != fleetRoot; up = tree.GetParentItem(up))
            next = tree.GetNextSiblingItem(up);
        i = next;
    }
    EXPECT_EQ(monitored, want);
    EXPECT_EQ(want.size(), 7u);
    // every device is on the running-state channel
    for (int id = 10; id <= 21; ++id) EXPECT_TRUE(CVehicleRunning::Instance().HasDevice(fleetbase::DeviceId(id * 10))) << id;
    EXPECT_TRUE(CVehicleRunning::Instance().HasDevice(fleetbase::DeviceId(201)));
    uitest::RunPosted(20);
    EXPECT_TRUE(popupTips.empty());  // every online vehicle was checked: nothing to tell
}

// The check that runs out of time leaves online vehicles unmonitored: the operator is
// told once how many, and the running-state channel still takes every device.
TEST_F(PaneFill, ACheckOutOfTimeTellsHowManyOnlineVehiclesWereNotMonitored) {
    CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
    ASSERT_NO_FATAL_FAILURE(CheckOnlineAtStart());
    CDevCtrlMgr::Instance().SetFillSliceSteps(1);
    pane_->LoadDevInfo();
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_->IsFilled(); }, 10000));
    int online = 0;
    for (int id = 10; id <= 21; ++id) online += COMMONVEHICLE_GetDevInt(Vehicle(id), 17) != 0;
    ASSERT_EQ(online, 7);
    pane_->SetGpsCheckBudget(std::chrono::milliseconds(0));
    pane_->InitGPSSubscription(false);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane_->IsFilled() && !popupTips.empty(); }, 10000));
    uitest::RunPosted(50);
    EXPECT_TRUE(monitored.empty());
    ASSERT_EQ(popupTips.size(), 1u);
    EXPECT_EQ(popupTips[0].first, CLanguage::GetInstance()->GetString(90008));
    std::wstring want = CLanguage::GetInstance()->GetString(90009);
    ASSERT_NE(want.find(L"%d"), std::wstring::npos);
    want.replace(want.find(L"%d"), 2, L"7");
    EXPECT_EQ(popupTips[0].second, want);
    for (int id = 10; id <= 21; ++id) EXPECT_TRUE(CVehicleRunning::Instance().HasDevice(fleetbase::DeviceId(id * 10))) << id;
    CLanguage::ReleaseInstance();
}

}  // namespace
