// The channel groups pane and editor over the live video area's groups store: naming
// groups, adding a vehicle's channels and consecutive channels, removing, deleting a
// group, the pane's drag data and double clicks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "client/devtree/dialogs/dlg_pane_channel_add.h"
#include "client/devtree/dialogs/dlg_pane_channel_group.h"
#include "client/devtree/dialogs/dlg_pane_channel_group_add.h"
#include "client/devtree/dialogs/dialogs_util.h"
#include "client/devtree/dialogs/channel_groups.h"
#include "client/video/mgr_channel_group.h"
#include "fleet_fixture.h"

namespace {

using namespace portui;
using devtree_dialogs::ChannelPair;

class ChannelGroups : public dialogstest::FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        CMgrChannelGroup::Instance().Clear();
    }
    void TearDown() override {
        CMgrChannelGroup::Instance().Clear();
        FleetTest::TearDown();
    }
    static std::vector<ChannelPair> Pairs(const std::wstring& group) { return devtree_dialogs::GroupChannels(group); }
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
};

TEST_F(ChannelGroups, NamesAreTrimmedUniqueAndFitTheStore) {
    EXPECT_EQ(AddGroupNamed("   "), IDCANCEL);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips.back(), Text(66000));
    EXPECT_EQ(AddGroupNamed("  Gate  "), IDOK);
    EXPECT_TRUE(CMgrChannelGroup::Instance().FindGroup(L"Gate"));
    EXPECT_EQ(AddGroupNamed("Gate"), IDCANCEL);
    EXPECT_EQ(tips.back(), Text(66001));
    // a name the store cannot hold whole (more than 31 bytes in its code page: a Chinese
    // character takes two) is refused naming the field, never stored cut
    const auto refusal = [&](int bytes) {
        QString tip = Text(40095).replace(QStringLiteral("%s"), Text(66003));
        tip.replace(tip.indexOf(QStringLiteral("%d")), 2, QString::number(bytes));
        return tip.replace(tip.indexOf(QStringLiteral("%d")), 2, QStringLiteral("31"));
    };
    const std::pair<QString, int> tooLong[] = {{QString(40, u'x'), 40}, {QString(16, QChar(0x4E2D)), 32}};
    for (const auto& [name, bytes] : tooLong) {
        EXPECT_EQ(AddGroupNamed(name), IDCANCEL);
        EXPECT_EQ(tips.back(), refusal(bytes));
    }
    EXPECT_EQ(CMgrChannelGroup::Instance().GroupCount(), 1);
    EXPECT_EQ(AddGroupNamed(QString(15, QChar(0x4E2D))), IDOK);  // 30 bytes: whole
    EXPECT_TRUE(CMgrChannelGroup::Instance().FindGroup(std::wstring(15, L'\x4E2D')));
}

TEST_F(ChannelGroups, EditorAddsChannelsAndRemovesThem) {
    CMgrChannelGroup::Instance().AddGroup(L"Gate");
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
    EXPECT_EQ(Pairs(L"Gate"), (std::vector<ChannelPair>{{fleetbase::VehicleId(3), 0}, {fleetbase::VehicleId(3), 1}}));
    const HTREEITEM gate = groups.GetRootItem();
    EXPECT_EQ(groups.GetCount(), 3);
    EXPECT_TRUE(editor.IsChanged());
    // again: nothing new, the tree unchanged
    editor.AddToGroup();
    EXPECT_EQ(groups.GetCount(), 3);

    // repeated presses on a channel add consecutive channels and stop at the last
    const HTREEITEM bus10 = FindItem(devices, root, "Bus 10");
    devices.Expand(bus10, TVE_EXPAND);  // the channel items are made on first expansion
    devices.SelectItem(devices.GetChildItem(bus10));
    for (int i = 0; i < 6; ++i) editor.AddToGroup();
    EXPECT_EQ(Pairs(L"Gate").size(), 6u);
    EXPECT_EQ(devtree_dialogs::GroupChannelAt(L"Gate", 5), (ChannelPair{fleetbase::VehicleId(1), 3}));

    // removing a channel drops its pair
    const HTREEITEM second = groups.GetNextSiblingItem(groups.GetChildItem(gate));
    groups.SelectItem(second);
    editor.RemoveFromGroup();
    EXPECT_EQ(devtree_dialogs::GroupChannelAt(L"Gate", 1), (ChannelPair{fleetbase::VehicleId(1), 0}));
    // the item after it still names its own pair
    groups.SelectItem(groups.GetNextSiblingItem(groups.GetChildItem(gate)));
    editor.RemoveFromGroup();
    EXPECT_EQ(Pairs(L"Gate").size(), 4u);
    EXPECT_EQ(devtree_dialogs::GroupChannelAt(L"Gate", 1), (ChannelPair{fleetbase::VehicleId(1), 1}));

    // deleting a group: confirmed, then the store drops it
    groups.SelectItem(gate);
    tipAnswer = IDCANCEL;
    editor.RemoveFromGroup();
    EXPECT_TRUE(CMgrChannelGroup::Instance().FindGroup(L"Gate"));
    tipAnswer = IDOK;
    editor.RemoveFromGroup();
    EXPECT_FALSE(CMgrChannelGroup::Instance().FindGroup(L"Gate"));
    EXPECT_EQ(groups.GetCount(), 0);
    editor.RemoveFromGroup();
    EXPECT_EQ(tips.back(), Text(66010));
    editor.DestroyWindow();
}

// When the groups' file cannot be written (a plain file stands where its folder
// goes), every edit says so once and is kept for the session.
TEST_F(ChannelGroups, EditsTheFileCannotTakeSaySoAndAreKept) {
    CMgrChannelGroup& store = CMgrChannelGroup::Instance();
    const std::filesystem::path folder = std::filesystem::path(store.FilePath()).parent_path();
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    struct FolderBack {
        std::filesystem::path folder;
        ~FolderBack() {
            std::filesystem::remove(folder);
            std::filesystem::create_directories(folder);
        }
    } back{folder};
    const QString notSaved = Text(40064);

    EXPECT_EQ(AddGroupNamed("Gate"), IDOK);
    EXPECT_EQ(tips, std::vector<QString>{notSaved});
    EXPECT_TRUE(store.FindGroup(L"Gate"));

    CDlgPaneChannelGroupAdd editor;
    ASSERT_TRUE(editor.Create(CDlgPaneChannelGroupAdd::IDD, nullptr));
    auto& devices = editor.Devices();
    auto& groups = editor.Groups();
    const HTREEITEM bus3 = FindItem(devices, devices.GetRootItem(), "Bus 3");
    ASSERT_TRUE(bus3);
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<ChannelPair> pairs;  // kept in memory
        size_t tips;                     // the message once a press
    };
    const Step steps[] = {
        {"a whole vehicle's two channels", [&] { devices.SelectItem(bus3); editor.AddToGroup(); }, {{fleetbase::VehicleId(3), 0}, {fleetbase::VehicleId(3), 1}}, 1},
        {"the same again changes nothing", [&] { editor.AddToGroup(); }, {{fleetbase::VehicleId(3), 0}, {fleetbase::VehicleId(3), 1}}, 0},
        {"a channel removed",
         [&] {
             groups.SelectItem(groups.GetChildItem(groups.GetRootItem()));
             editor.RemoveFromGroup();
         },
         {{fleetbase::VehicleId(3), 1}},
         1},
    };
    for (const Step& s : steps) {
        tips.clear();
        s.act();
        EXPECT_EQ(Pairs(L"Gate"), s.pairs) << s.what;
        EXPECT_EQ(tips, std::vector<QString>(s.tips, notSaved)) << s.what;
    }
    // a group deleted: the confirmation, then the message
    tips.clear();
    groups.SelectItem(groups.GetRootItem());
    editor.RemoveFromGroup();
    EXPECT_FALSE(store.FindGroup(L"Gate"));
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[1], notSaved);
    editor.DestroyWindow();
}

TEST_F(ChannelGroups, PaneDragsAndOpensThePairTheOperatorSees) {
    CMgrChannelGroup& store = CMgrChannelGroup::Instance();
    store.AddGroup(L"Yard");
    store.AddChannel(L"Yard", fleetbase::VehicleId(99), 0);  // an unknown vehicle: no item, yet the next item keeps its pair
    store.AddChannel(L"Yard", fleetbase::VehicleId(1), 2);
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
    EXPECT_EQ(tree.GetItemText(item), "Bus 10 - " + QString::fromStdWString(COMMONVEHICLE_GetDevStr(dialogstest::Vehicle(1), 3, 2)));
    EXPECT_EQ(pane.GetChannelAt(yard, item), (ChannelPair{fleetbase::VehicleId(1), 2}));

    fdui::CDGTreeDragRequest req;
    ASSERT_EQ(pane.OnBeginDrag(item, &req), 0);
    ASSERT_EQ(req.size, 8u);
    EXPECT_EQ(req.format, devtree_dialogs::DevChnDragFormat());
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

    // double click without a video area opens nothing (and asks nothing)
    tree.SelectItem(item);
    pane.OpenSelected();
    tree.SelectItem(yard);
    pane.OpenSelected();
    EXPECT_TRUE(tips.empty());

    // polling without a video area: no free window is told
    tree.SelectItem(yard);
    pane.TogglePolling();
    EXPECT_EQ(tips.back(), Text(66020));
    pane.DestroyWindow();
}

}  // namespace
