// The channel groups pane and editor over the in-memory groups store: naming groups,
// adding a vehicle's channels and consecutive channels, removing, deleting a polled
// group, the pane's drag data and double clicks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "client/devtree2/dlg_pane_channel_add.h"
#include "client/devtree2/dlg_pane_channel_group.h"
#include "client/devtree2/dlg_pane_channel_group_add.h"
#include "client/devtree2/dt2_util.h"
#include "client/devtree2/pending_dev_pane.h"
#include "fleet_fixture.h"

namespace {

using namespace portui;
using devtree2::ChannelPair;

class ChannelGroups : public dt2test::FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        devtree2::SetChannelGroupStore(nullptr);  // a fresh in-memory store
        auto& p = devtree2::Polling();
        p = {};
        p.isGroupPolling = [this](const std::wstring& g) { return polled.count(g) != 0; };
        p.stopGroupPolling = [this](const std::wstring& g) { events.push_back("stop " + QString::fromStdWString(g)); polled.erase(g); };
        p.removeGroupChannel = [this](int i, const std::wstring& g) {
            events.push_back(QStringLiteral("remove %1 %2").arg(i).arg(QString::fromStdWString(g)));
        };
        p.openOnCurrentPage = [this](const std::vector<ChannelPair>& pairs) { opened = pairs; };
    }
    void TearDown() override {
        devtree2::Polling() = {};
        FleetTest::TearDown();
    }
    // Names a new group through the name dialog.
    int AddGroupNamed(const QString& name) {
        uitest::ScriptNextModal([name](CDialog& d) {
            d.SetDlgItemText(CDlgPaneChannelAdd::IDC_NAME, name);
            d.OnOK();
            if (d.IsRunningModal()) d.EndDialog(IDCANCEL);
        });
        CDlgPaneChannelAdd dlg;
        return int(dlg.DoModal());
    }
    HTREEITEM FindItem(CTreeCtrl& tree, HTREEITEM parent, const QString& text) {
        for (HTREEITEM i = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
            if (tree.GetItemText(i) == text) return i;
        return nullptr;
    }
    std::set<std::wstring> polled;
    std::vector<QString> events;
    std::vector<ChannelPair> opened;
};

TEST_F(ChannelGroups, NamesAreTrimmedUniqueAndFitTheStore) {
    EXPECT_EQ(AddGroupNamed("   "), IDCANCEL);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips.back(), Text(66000));
    EXPECT_EQ(AddGroupNamed("  Gate  "), IDOK);
    EXPECT_TRUE(devtree2::ChannelGroups().FindGroup(L"Gate"));
    EXPECT_EQ(AddGroupNamed("Gate"), IDCANCEL);
    EXPECT_EQ(tips.back(), Text(66001));
    // a long name is stored cut; the cut name is the one checked for duplicates
    const QString longName(40, u'x');
    EXPECT_EQ(AddGroupNamed(longName), IDOK);
    EXPECT_TRUE(devtree2::ChannelGroups().FindGroup(std::wstring(31, L'x')));
    EXPECT_EQ(AddGroupNamed(longName + "y"), IDCANCEL);
}

TEST_F(ChannelGroups, EditorAddsChannelsAndRemovesThem) {
    devtree2::ChannelGroups().AddGroup(L"Gate");
    CDlgPaneChannelGroupAdd editor;
    ASSERT_TRUE(editor.Create(CDlgPaneChannelGroupAdd::IDD, nullptr));
    auto& devices = editor.Devices();
    auto& groups = editor.Groups();
    EXPECT_EQ(editor.GetSelectedGroupName(), L"Gate");  // the last group is selected

    // nothing chosen in the device tree
    editor.AddToGroup();
    EXPECT_EQ(tips.back(), Text(66009));
    EXPECT_TRUE(editor.IsChanged() == false);

    // a whole vehicle: its two channels
    const HTREEITEM root = devices.GetRootItem();
    const HTREEITEM bus3 = FindItem(devices, root, "Bus 3");
    ASSERT_TRUE(bus3);
    devices.SelectItem(bus3);
    editor.AddToGroup();
    EXPECT_EQ(devtree2::ChannelGroups().CopyChannels(L"Gate"), (std::vector<ChannelPair>{{3, 0}, {3, 1}}));
    const HTREEITEM gate = groups.GetRootItem();
    EXPECT_EQ(groups.GetCount(), 3);
    EXPECT_TRUE(editor.IsChanged());
    // again: nothing new, the tree unchanged
    editor.AddToGroup();
    EXPECT_EQ(groups.GetCount(), 3);

    // repeated presses on a channel add consecutive channels and stop at the last
    const HTREEITEM bus10 = FindItem(devices, root, "Bus 10");
    devices.SelectItem(devices.GetChildItem(bus10));
    for (int i = 0; i < 6; ++i) editor.AddToGroup();
    EXPECT_EQ(devtree2::ChannelGroups().CopyChannels(L"Gate").size(), 6u);
    EXPECT_EQ(devtree2::ChannelGroups().ChannelAt(L"Gate", 5), (ChannelPair{1, 3}));

    // removing a channel tells the polling windows its index first, then drops it
    const HTREEITEM second = groups.GetNextSiblingItem(groups.GetChildItem(gate));
    groups.SelectItem(second);
    editor.RemoveFromGroup();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "remove 1 Gate");
    EXPECT_EQ(devtree2::ChannelGroups().ChannelAt(L"Gate", 1), (ChannelPair{1, 0}));
    // the item after it still names its own pair
    groups.SelectItem(groups.GetNextSiblingItem(groups.GetChildItem(gate)));
    editor.RemoveFromGroup();
    EXPECT_EQ(events.back(), "remove 1 Gate");
    EXPECT_EQ(devtree2::ChannelGroups().CopyChannels(L"Gate").size(), 4u);

    // deleting a polled group: confirmed, polling stopped before the store drops it
    polled.insert(L"Gate");
    groups.SelectItem(gate);
    tipAnswer = IDCANCEL;
    editor.RemoveFromGroup();
    EXPECT_TRUE(devtree2::ChannelGroups().FindGroup(L"Gate"));
    tipAnswer = IDOK;
    editor.RemoveFromGroup();
    EXPECT_FALSE(devtree2::ChannelGroups().FindGroup(L"Gate"));
    EXPECT_EQ(events.back(), "stop Gate");
    EXPECT_EQ(groups.GetCount(), 0);
    editor.RemoveFromGroup();
    EXPECT_EQ(tips.back(), Text(66010));
    editor.DestroyWindow();
}

TEST_F(ChannelGroups, PaneDragsAndOpensThePairTheOperatorSees) {
    auto& store = devtree2::ChannelGroups();
    store.AddGroup(L"Yard");
    store.AddChannel(L"Yard", 99, 0);  // an unknown vehicle: no item, yet the next item keeps its pair
    store.AddChannel(L"Yard", 1, 2);
    store.AddGroup(L"Empty");
    CDlgPaneChannelGroup pane;
    ASSERT_TRUE(pane.Create(nullptr));
    pane.ReloadGroups();
    QStringList names;
    pane.GetGroupNames(names);
    EXPECT_EQ(names, QStringList({"Yard", "Empty"}));
    auto& tree = pane.Tree();
    const HTREEITEM yard = tree.GetRootItem();
    const HTREEITEM item = tree.GetChildItem(yard);
    ASSERT_TRUE(item);
    EXPECT_EQ(tree.GetItemText(item), "Bus 10 - " + QString::fromStdWString(COMMONVEHICLE_GetDevStr(dt2test::Vehicle(1), 3, 2)));
    EXPECT_EQ(pane.GetChannelAt(yard, item), (ChannelPair{1, 2}));

    fdui::CDGTreeDragRequest req;
    ASSERT_EQ(pane.OnBeginDrag(item, &req), 0);
    ASSERT_EQ(req.size, 8u);
    EXPECT_EQ(req.format, devtree2::DevChnDragFormat());
    int32_t pair[2];
    std::memcpy(pair, req.data, 8);
    EXPECT_EQ(pair[0], 1);
    EXPECT_EQ(pair[1], 2);
    std::free(req.data);
    fdui::CDGTreeDragRequest group;
    ASSERT_EQ(pane.OnBeginDrag(yard, &group), 0);
    ASSERT_EQ(group.size, 32u);
    EXPECT_STREQ(static_cast<const char*>(group.data), "Yard");
    std::free(group.data);

    // double click: a channel opens through the device pane, a group on the current page
    std::vector<int> previewed;
    devtree2::DevPane().previewChannel = [&](int v, int c, int s) { previewed = {v, c, s}; };
    tree.SelectItem(item);
    pane.OpenSelected();
    EXPECT_EQ(previewed, (std::vector<int>{1, 2, 0}));
    tree.SelectItem(yard);
    pane.OpenSelected();
    EXPECT_EQ(opened.size(), 2u);
    opened.clear();
    tree.SelectItem(tree.GetNextSiblingItem(yard));
    pane.OpenSelected();  // an empty group does nothing
    EXPECT_TRUE(opened.empty());
    devtree2::DevPane().previewChannel = nullptr;

    // polling: no free window is told
    devtree2::Polling().startGroupPolling = [](const std::wstring&) { return 0; };
    tree.SelectItem(yard);
    pane.TogglePolling();
    EXPECT_EQ(tips.back(), Text(66020));
    pane.DestroyWindow();
}

}  // namespace
