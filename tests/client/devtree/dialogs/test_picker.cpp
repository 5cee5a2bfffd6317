// The device picker and the device tree pane: results in tree order, single choices,
// the owner's say over leaving a vehicle.
#include <gtest/gtest.h>

#include <set>

#include "client/devtree/dialogs/dlg_dev_list.h"
#include "client/devtree/dialogs/dlg_dev_tree.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "fleet_fixture.h"

namespace {

using namespace portui;

// Gives the picker and pane tests a lookup of vehicles by the text they show in the tree.
class Picker : public dialogstest::FleetTest {
protected:
    // Looks only at the root's direct children and returns the first one whose text is exactly
    // `text`. A null result also means "not filled in yet", which the sliced tests below rely on.
    HTREEITEM Find(CTreeCtrl& tree, const QString& text) {
        for (HTREEITEM v = tree.GetChildItem(tree.GetRootItem()); v; v = tree.GetNextSiblingItem(v))
            if (tree.GetItemText(v) == text) return v;
        return nullptr;
    }
};

TEST_F(Picker, MultiSelectGivesTickedVehiclesInTreeOrder) {
    std::list<fleetbase::VehicleId> none, all, one;
    // Runs one whole picker session: the script acts on the open dialog and presses OK, then the
    // ticks are copied out. A failed ASSERT in here leaves only the lambda, so `out` stays as it
    // was and the test goes on.
    auto run = [&](std::function<void(CDlgDevList&)> tick, std::list<fleetbase::VehicleId>& out) {
        CDlgDevList dlg;
        // Has to be set before DoModal, which does not return until the script has closed the
        // dialog.
        uitest::ScriptNextModal([&](CDialog& d) {
            auto& list = static_cast<CDlgDevList&>(d);
            tick(list);
            list.OnOK();
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        out = dlg.m_lstCheckedDevs;
    };
    run([](CDlgDevList&) {}, none);
    EXPECT_TRUE(none.empty());
    // State image 3 is "ticked" and 1 is "unticked". Setting it on the root alone must give all
    // three vehicles, so the tick has to reach the root's children.
    run([](CDlgDevList& d) { d.Tree().SetItemCheck(d.Tree().GetRootItem(), INDEXTOSTATEIMAGEMASK(3)); }, all);
    EXPECT_EQ(all.size(), 3u);
    run([this](CDlgDevList& d) { d.Tree().SetItemCheck(Find(d.Tree(), "Van 2"), INDEXTOSTATEIMAGEMASK(3)); }, one);
    EXPECT_EQ(one, std::list<fleetbase::VehicleId>{fleetbase::VehicleId(2)});
}

TEST_F(Picker, SingleSelectChoosesAVehicleOrAChannel) {
    struct Case {
        const char* name;
        std::function<HTREEITEM(CDlgDevList&)> pick;
        // The expected result: id 0 stands for no vehicle, channel -1 for no channel.
        int id, channel;
    };
    const Case cases[] = {
        {"vehicle", [this](CDlgDevList& d) { return Find(d.Tree(), "Bus 3"); }, 3, -1},
        {"channel",
         [this](CDlgDevList& d) {
             const HTREEITEM bus = Find(d.Tree(), "Bus 3");
             d.Tree().Expand(bus, TVE_EXPAND);  // the channel items are made on first expansion
             // The second channel item, expected as channel 1 because channels count from 0.
             return d.Tree().GetNextSiblingItem(d.Tree().GetChildItem(bus));
         },
         3, 1},
        {"root", [](CDlgDevList& d) { return d.Tree().GetRootItem(); }, 0, -1},
    };
    for (const auto& c : cases) {
        CDlgDevList dlg;
        dlg.m_bMultiSelect = 0;
        uitest::ScriptNextModal([&](CDialog& d) {
            auto& list = static_cast<CDlgDevList&>(d);
            list.Tree().SelectItem(c.pick(list));
            list.OnOK();
        });
        ASSERT_EQ(dlg.DoModal(), IDOK) << c.name;
        // The root row is neither vehicle nor channel, so OK still closes the picker but leaves a
        // default VehicleId.
        EXPECT_EQ(dlg.m_nChosenId, c.id ? fleetbase::VehicleId(c.id) : fleetbase::VehicleId{}) << c.name;
        EXPECT_EQ(dlg.m_nChosenChannel, c.channel) << c.name;
    }
}

// A fleet filled a slice at a time (one item a slice): the operator works in the
// picker before its last item is in.
class SlicedPicker : public Picker {
protected:
    void SetUp() override {
        // The base fixture comes up first and goes down last, so the slice size is changed and put
        // back while the fleet is there.
        Picker::SetUp();
        fddevtree::CDevCtrlMgr::Instance().SetFillSliceSteps(1);
    }
    void TearDown() override {
        // The manager is a single shared instance: without this reset, later tests would also fill
        // one item at a time.
        fddevtree::CDevCtrlMgr::Instance().SetFillSliceSteps(0);
        Picker::TearDown();
    }
    // Runs the picker with `act` at its start (the fill still running); its result.
    int Run(CDlgDevList& dlg, const std::function<void(CDlgDevList&)>& act) {
        // Set before DoModal so the fill is still under way when the script runs; `filling` below
        // confirms it.
        dlg.m_nSlicedFillFrom = 0;
        bool filling = false;
        uitest::ScriptNextModal([&](CDialog& d) {
            auto& picker = static_cast<CDlgDevList&>(d);
            // Read before `act`, which may let the fill go on or close the picker. Both halves
            // matter: a fill is running, and Bus 3 has no item yet.
            filling = picker.Filling() && !Find(picker.Tree(), "Bus 3");
            act(picker);
        });
        const int result = dlg.DoModal();
        EXPECT_TRUE(filling) << "the picker's tree was full before the operator's first step";
        // Holds after OK and after Cancel alike: no fill may stay registered for the tree of a
        // closed picker.
        EXPECT_FALSE(fddevtree::CDevCtrlMgr::Instance().IsFilling(&dlg.Tree()));
        return result;
    }
};

TEST_F(SlicedPicker, TicksGivenWhileFillingHoldForTheWholeFleetAndOkWaitsForIt) {
    const auto tickRoot = [](CDlgDevList& d) { d.Tree().SetItemCheck(d.Tree().GetRootItem(), INDEXTOSTATEIMAGEMASK(3)); };
    struct Case {
        const char* name;
        std::function<void(CDlgDevList&)> act;
        // A set, so neither the order of the ticks nor the order written in the cases counts: {1,
        // 3, 2} equals {1, 2, 3}.
        std::set<int> want;
    };
    const Case cases[] = {
        {"nothing ticked", [](CDlgDevList&) {}, {}},
        {"fleet ticked before its vehicles came", tickRoot, {1, 3, 2}},
        {"fleet ticked, then one vehicle unticked once it came",
         [&](CDlgDevList& d) {
             tickRoot(d);
             // Lets messages run until the item arrives. If it never does, ASSERT leaves only this
             // lambda, and the OnOK that follows still ends the modal loop.
             ASSERT_TRUE(uitest::RunUntil([&] { return Find(d.Tree(), "Van 2") != nullptr; }));
             // Van 2 got its tick from the root when it came in. Taking it off must not untick the
             // others, hence {1, 3}.
             d.Tree().SetItemCheck(Find(d.Tree(), "Van 2"), INDEXTOSTATEIMAGEMASK(1));
         },
         {1, 3}},
        {"fleet ticked, OK pressed as the last item came in",
         [&](CDlgDevList& d) {
             tickRoot(d);
             // The opposite edge: the fill has just ended, so OK has nothing left to wait for.
             ASSERT_TRUE(uitest::RunUntil([&] { return !fddevtree::CDevCtrlMgr::Instance().IsFilling(&d.Tree()); }));
         },
         {1, 2, 3}},
    };
    for (const auto& c : cases) {
        CDlgDevList dlg;
        // OK pressed at once: the picker closes with the whole fleet's ticks
        EXPECT_EQ(Run(dlg,
                      [&](CDlgDevList& d) {
                          c.act(d);
                          d.OnOK();
                      }),
                  IDOK)
            << c.name;
        std::set<int> got;
        for (fleetbase::VehicleId id : dlg.m_lstCheckedDevs) got.insert(id.value);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST_F(SlicedPicker, ADevicePickedBeforeItsItemCameIsChosenOnceItComes) {
    CDlgDevList dlg;
    dlg.m_bMultiSelect = 0;
    EXPECT_EQ(Run(dlg,
                  [](CDlgDevList& d) {
                      // the search box's choice, then OK
                      d.SendMessage(CDlgDevList::WM_DEVCOMBO_SELENDOK, 3, 0);
                      // Run has checked that Bus 3 has no item at this point, so the choice must
                      // be remembered by id 3 and applied when its item arrives.
                      d.OnOK();
                  }),
              IDOK);
    EXPECT_EQ(dlg.m_nChosenId, fleetbase::VehicleId(3));
    EXPECT_EQ(dlg.m_nChosenChannel, -1);
}

TEST_F(SlicedPicker, CancelWhileFillingStopsTheFill) {
    CDlgDevList dlg;
    // Run also checks that the cancelled fill is no longer registered.
    EXPECT_EQ(Run(dlg, [](CDlgDevList& d) { d.OnCancel(); }), IDCANCEL);
    // nothing of the stopped fill comes later to the closed window
    uitest::RunPosted(200);
    EXPECT_TRUE(dlg.m_lstCheckedDevs.empty());
}

class Owner : public CDevConfigBase {
public:
    // The comma expression registers template 9990 before the base constructor receives that id,
    // so Create(9990) can find it.
    Owner() : CDevConfigBase((RegisterDialogTemplate({9990, 200, 200, QString(), WS_POPUP, {}}), 9990u), nullptr) {}
    void OnSelectDevice(fleetbase::VehicleId id) override { told.push_back(id); }
    int CanLeaveDevice(fleetbase::VehicleId) override { return leave; }
    std::vector<fleetbase::VehicleId> told;
    // Non-zero lets the pane leave its vehicle, 0 refuses.
    int leave = 1;
};

TEST_F(Picker, TreePaneAsksItsOwnerBeforeLeavingAVehicle) {
    Owner owner;
    ASSERT_TRUE(owner.Create(9990, nullptr));
    CDlgDevTree pane;
    // The owner and the check boxes are set before Create, and the first check below reads the
    // ticks right after it.
    pane.SetNotify(&owner);
    pane.m_bCheckBox = 1;
    ASSERT_TRUE(pane.Create(&owner));
    std::list<fleetbase::VehicleId> ticked;
    pane.GetCheckedDevices(ticked);
    EXPECT_EQ(ticked.size(), 3u);  // every vehicle starts ticked
    auto& tree = pane.Tree();
    tree.SelectItem(Find(tree, "Bus 10"));
    EXPECT_EQ(pane.GetCurVehicleId(), fleetbase::VehicleId(1));
    EXPECT_EQ(owner.told.back(), fleetbase::VehicleId(1));
    owner.leave = 0;
    // The tree has already been asked to move to Van 2 when the owner refuses, so both the pane's
    // vehicle and the tree's selection are checked for Bus 10.
    tree.SelectItem(Find(tree, "Van 2"));
    EXPECT_EQ(pane.GetCurVehicleId(), fleetbase::VehicleId(1));  // refused: the previous vehicle stays
    EXPECT_EQ(tree.GetSelectedItem(), Find(tree, "Bus 10"));
    owner.leave = 1;
    pane.SelectDevice(fleetbase::VehicleId(2));
    EXPECT_EQ(pane.GetCurVehicleId(), fleetbase::VehicleId(2));
    // The pane goes first: it is a child of the owner's window and holds a pointer to it.
    pane.DestroyWindow();
    owner.DestroyWindow();
}

}  // namespace
