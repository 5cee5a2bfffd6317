// The device pane's menu rules as a table over the context-menu manager's rules,
// the drag data of tree items, the control command values, the commands handed to
// launchers, browsing a recording and the snapshot file.
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include <tuple>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "client/controls/client_helpers.h"
#include "client/devtree/dialogs/dev_pane_commands.h"
#include "client/devtree/dialogs/dialogs_util.h"
#include "client/devtree/dialogs/dev_pane_launch.h"
#include "client/devtree/dialogs/dlg_dev_user_info.h"
#include "client/menus/menu_manager.h"
#include "fleet_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace portui;
using devtree_dialogs::CDevPaneCommands;
using devtree_dialogs::DevPaneSel;

// Handles of two devices and a vehicle. They only need to differ from each other and from 0, which
// the rules below return for no device.
constexpr MenuHandle kDev = 11, kDev2 = 12, kVeh = 21;

// The facts a menu depends on, as plain data. The two adapters below answer from it by reference,
// so a test changes a number here and sees the effect in the menu. A number missing from a map
// reads as 0, and one missing from a set as not granted.
struct World {
    std::map<int, int> dev, veh;
    std::set<int> privs{621, 625, 623, 651, 652, 653}, editions, panes{13, 14};
    std::map<int, int> ini;
    bool twoDevices = false;
    int layoutType = 0;
    bool shownMain = false;
};

// The other areas' windows as a test sees them.
struct FnLauncher final : devtree_dialogs::IWindowLauncher {
    // The function's result stands for whether the window could be opened; on false the pane tells
    // the operator which window is missing.
    explicit FnLauncher(std::function<bool(const std::string&, const devtree_dialogs::LaunchTarget&)> f)
        : fn(std::move(f)) {}
    bool LaunchWindow(const std::string& name, const devtree_dialogs::LaunchTarget& t) override { return fn(name, t); }
    std::function<bool(const std::string&, const devtree_dialogs::LaunchTarget&)> fn;
};

// The pane's own questions answered by the world; the rest as the session answers.
class WorldQueries final : public devtree_dialogs::FleetDevPaneQueries {
public:
    // Only a reference is kept, so the world must outlive this object and the commands that use
    // it.
    explicit WorldQueries(const World& w) : w_(w) {}
    std::vector<MenuHandle> Devices(MenuHandle) const override {
        return w_.twoDevices ? std::vector<MenuHandle>{kDev, kDev2} : std::vector<MenuHandle>{kDev};
    }
    int LayoutType() const override { return w_.layoutType; }
    bool CanOpenVideo(MenuHandle) const override { return true; }
    // Group 5 is the only one known, which lets the table use group 6 as the unknown one.
    bool GroupKnown(devtree_dialogs::GroupId id) const override { return id == devtree_dialogs::GroupId(5); }
    bool ServerV6() const override { return true; }
    bool ServerV7() const override { return false; }

private:
    const World& w_;
};

// The menu rules answered by the world; the rest as the common library answers.
class WorldMenuRules final : public IMenuRules, public IMenuPreviewWindows {
public:
    explicit WorldMenuRules(const World& w) : w_(w) {}
    // Both devices share one attribute table, so their submenus come out alike and can be compared
    // item by item. Any other handle reads as 0.
    int Dev(MenuHandle d, int n) const override {
        return (d == kDev || d == kDev2) && w_.dev.count(n) ? w_.dev.at(n) : 0;
    }
    int Veh(MenuHandle v, int n) const override { return v == kVeh && w_.veh.count(n) ? w_.veh.at(n) : 0; }
    // Gives the first device whatever the two numbers are, so rules that look up a channel's
    // device end at kDev.
    MenuHandle VehDev(MenuHandle v, int, int) const override { return v == kVeh ? kDev : 0; }
    MenuHandle VehicleOf(MenuHandle d) const override { return common().VehicleOf(d); }
    std::wstring ChannelName(MenuHandle v, int c) const override { return common().ChannelName(v, c); }
    bool Priv(int n) const override { return w_.privs.count(n) != 0; }
    bool Edition(int n) const override { return w_.editions.count(n) != 0; }
    bool Edition2(int n, int m) const override { return common().Edition2(n, m); }
    bool SubEdition(int) const override { return false; }
    bool Layout(int n) const override { return w_.panes.count(n) != 0; }
    int Ini(int n) const override { return w_.ini.count(n) ? w_.ini.at(n) : 0; }
    std::wstring IniStrEx(int n, int i) const override { return common().IniStrEx(n, i); }
    bool ResetEnable() const override { return common().ResetEnable(); }
    bool FlowEnable() const override { return common().FlowEnable(); }
    bool VideoAllowed(MenuHandle v) const override { return common().VideoAllowed(v); }
    std::wstring Text(int id) const override { return common().Text(id); }
    // Says where a channel is shown: window 2 for stream 1 while shownMain is set, otherwise -1
    // for not shown. The table's main-stream row uses this to make command 33117 disappear.
    int PreviewWindow(MenuHandle, int, int stream) const override { return stream == 1 && w_.shownMain ? 2 : -1; }

private:
    static const IMenuRules& common() { return CommonMenuRules::Instance(); }
    const World& w_;
};

class PaneMenu : public dialogstest::FleetTest {
protected:
    // The manager is a singleton that outlives the test, so it must let go of the rules before
    // they are destroyed, or it would be left with a dangling pointer.
    void TearDown() override {
        CMenuManager::Instance().LinkRules(nullptr);
        CMenuManager::Instance().LinkPreviewWindows(nullptr);
        rules.reset();
        FleetTest::TearDown();
    }
    // Call this before building a menu. The one object serves both links, and it refers to w, so w
    // has to stay alive while menus are built.
    void Apply(World& w) {
        rules = std::make_unique<WorldMenuRules>(w);
        CMenuManager::Instance().LinkRules(rules.get());
        CMenuManager::Instance().LinkPreviewWindows(rules.get());
    }
    // Flattens the top level of a menu into a set of command ids. Separators are skipped and every
    // submenu is entered as 1, which is how the two-device row of the table can ask for a submenu.
    // Items inside submenus are not collected.
    static std::set<UINT> Ids(const CMenu& m) {
        std::set<UINT> out;
        for (const auto& item : m.items()) {
            if (item.popup) out.insert(1);
            else if (!(item.flags & MF_SEPARATOR)) out.insert(item.id);
        }
        return out;
    }
    std::unique_ptr<WorldMenuRules> rules;
};

// The baseline from which every row of the table starts: an online device with its features on. A
// row then changes a fact or two, so a difference in the menu can be traced to them. Setting
// device attribute 15 to 0, for example, is the offline case.
World Online() {
    World w;
    w.dev = {{1, 100}, {15, 1}, {55, 1}, {56, 1}, {57, 1}, {58, 1}};
    w.veh = {{1, 7}, {12, 1}, {17, 1}, {40, 1}};
    return w;
}

TEST_F(PaneMenu, MenuRulesAsATable) {
    struct Case {
        const char* name;
        DevPaneSel sel;
        std::function<void(World&)> change;
        std::vector<UINT> present, absent;
        bool empty = false;
    };
    // A selection is its kind, its id, the vehicle's menu handle and a channel. Groups and the
    // fleet have handle 0, and everything but a channel has -1 as its channel.
    const DevPaneSel vehicle{DevPaneSel::kVehicle, fleetbase::VehicleId(7), kVeh, -1}, channel{DevPaneSel::kChannel, fleetbase::VehicleId(7), kVeh, 1},
        group{DevPaneSel::kGroup, devtree_dialogs::GroupId(5), 0, -1}, unknownGroup{DevPaneSel::kGroup, devtree_dialogs::GroupId(6), 0, -1}, fleet{DevPaneSel::kFleet, {}, 0, -1},
        vgroup{DevPaneSel::kVirtualGroup, devtree_dialogs::VirtualGroupNo(1), 0, -1};
    const Case cases[] = {
        {"channel: streams, capture, record", channel, [](World&) {}, {33116, 33117, 32798}, {32901}},
        {"channel shown on the main stream", channel, [](World& w) { w.shownMain = true; w.dev[55] = 0; }, {33116}, {33117}},
        {"channel: offline device", channel, [](World& w) { w.dev[15] = 0; }, {}, {}, true},
        {"channel: attribute 18", channel, [](World& w) { w.dev[18] = 1; }, {}, {}, true},
        {"channel: no live privilege", channel, [](World& w) { w.privs.erase(621); }, {32798}, {33116, 33117}},
        {"channel: no capture privilege", channel, [](World& w) { w.privs.erase(625); }, {33116}, {32798}},
        {"channel: motion detection kind 4", channel, [](World& w) { w.veh[15] = 1; w.veh[16] = 4; }, {32996, 32997}, {}},
        {"channel: edition 18 layout 6", channel, [](World& w) { w.editions.insert(18); w.layoutType = 6; }, {}, {}, true},
        {"vehicle: attribute 38", vehicle, [](World& w) { w.veh[38] = 1; }, {}, {}, true},
        {"vehicle: edition 3 rename", vehicle, [](World& w) { w.editions.insert(3); }, {33292}, {}},
        {"vehicle: attention", vehicle, [](World& w) { w.ini[133] = 1; }, {33294}, {}},
        {"vehicle: two devices", vehicle, [](World& w) { w.twoDevices = true; w.veh[12] = 2; }, {1}, {}},
        {"group", group, [](World&) {}, {}, {}},
        {"unknown group", unknownGroup, [](World&) {}, {}, {}, true},
        {"group in edition 15", group, [](World& w) { w.editions.insert(15); }, {}, {}, true},
        {"fleet in edition 17", fleet, [](World& w) { w.editions.insert(17); }, {}, {}, true},
        {"virtual group in edition 15", vgroup, [](World& w) { w.editions.insert(15); }, {}, {}, true},
    };
    for (const auto& c : cases) {
        // A fresh world for each row keeps one row's change from leaking into the next. The change
        // is made before the rules are linked and the menu built.
        World w = Online();
        c.change(w);
        Apply(w);
        const WorldQueries queries(w);
        CDevPaneCommands cmds(&queries);
        CMenu menu;
        const int n = cmds.BuildMenu(menu, c.sel);
        const auto ids = Ids(menu);
        if (c.empty) {
            EXPECT_EQ(n, 0) << c.name;
        }
        // Rows list only the ids they are about, so a menu may hold other items without failing. A
        // row marked empty is checked through the returned count instead.
        for (UINT id : c.present) EXPECT_TRUE(ids.count(id)) << c.name << " lacks " << id;
        for (UINT id : c.absent) EXPECT_FALSE(ids.count(id)) << c.name << " has " << id;
    }
    // the menu-off flag and no selection give nothing
    World w = Online();
    Apply(w);
    const WorldQueries queries(w);
    CDevPaneCommands cmds(&queries);
    CMenu menu;
    cmds.SetMenuOff(true);
    EXPECT_EQ(cmds.BuildMenu(menu, channel), 0);
    // The flag is taken back first, so that the second 0 can only come from the empty selection.
    cmds.SetMenuOff(false);
    EXPECT_EQ(cmds.BuildMenu(menu, DevPaneSel{}), 0);
}

TEST_F(PaneMenu, TwoDeviceSubmenusChooseTheDeviceTheCommandsActOn) {
    World w = Online();
    w.twoDevices = true;
    // Two devices have to be stated twice, because the handles come from the queries and the
    // number behind attribute 12 from the menu rules.
    w.veh[12] = 2;
    Apply(w);
    const WorldQueries queries(w);
    CDevPaneCommands cmds(&queries);
    CMenu menu;
    cmds.BuildMenu(menu, DevPaneSel{DevPaneSel::kVehicle, fleetbase::VehicleId(7), kVeh, -1});
    std::vector<CMenu*> subs;
    for (const auto& item : menu.items())
        if (item.popup) subs.push_back(item.popup.get());
    ASSERT_EQ(subs.size(), 2u);
    // the second device's commands carry their offset: the command says the device
    ASSERT_EQ(subs[0]->items().size(), subs[1]->items().size());
    ASSERT_FALSE(subs[0]->items().empty());
    for (size_t i = 0; i < subs[0]->items().size(); ++i) {
        // Items without an id, such as separators, carry no command and so no offset.
        if (subs[0]->items()[i].id) {
            EXPECT_EQ(subs[1]->items()[i].id, subs[0]->items()[i].id + CDevPaneCommands::kSecondDeviceOffset);
        }
    }
    std::vector<std::pair<int, int>> launched;  // (device index chosen, command value)
    FnLauncher launcher([&](const std::string&, const devtree_dialogs::LaunchTarget& t) {
        // The device index is read while the launch is running, so the pair records which device
        // was current when the command was handed over.
        launched.emplace_back(cmds.GetDevIndex(), t.value);
        return true;
    });
    cmds.LinkLauncher(&launcher);
    const DevPaneSel vehicle{DevPaneSel::kVehicle, fleetbase::VehicleId(7), kVeh, -1};
    // The offset must be taken off again before the command is looked up: both calls launch value
    // 5 and differ only in the device index, 1 and then 0. The plain command coming second also
    // shows that an earlier choice of the second device does not stick.
    EXPECT_TRUE(cmds.OnCommand(32899 + CDevPaneCommands::kSecondDeviceOffset, vehicle));  // restart, second device
    EXPECT_TRUE(cmds.OnCommand(32899, vehicle));                                           // restart, first device
    EXPECT_EQ(launched, (std::vector<std::pair<int, int>>{{1, 5}, {0, 5}}));
}

TEST_F(PaneMenu, SmsCommandsAddVehiclesWithTheirDeviceLogin) {
    // the SMS window: the kinds it was shown with, the vehicles it lists
    struct Sms final : devtree_dialogs::ISmsWindow {
        std::vector<int> kinds;
        // Vehicle 3 is listed from the start, so it is the one refused by the first command and
        // passed over by the fleet command.
        std::set<int> listed{3};
        std::vector<std::pair<int, std::wstring>> added;
        bool Show(int kind) override {
            kinds.push_back(kind);
            return true;
        }
        bool HasVehicle(fleetbase::VehicleId v) override { return listed.count(v.value) != 0; }
        void AddVehicle(fleetbase::VehicleId v, const std::wstring& user, const std::wstring&) override {
            added.emplace_back(v.value, user);
            // An added vehicle counts as listed from then on, as it would in a real window.
            listed.insert(v.value);
        }
    } sms;
    std::vector<int>& kinds = sms.kinds;
    std::vector<std::pair<int, std::wstring>>& added = sms.added;
    CDevPaneCommands cmds;
    cmds.LinkSmsWindow(&sms);
    // a listed vehicle is refused with a tip, and no login is asked
    cmds.OnCommand(32919, DevPaneSel{DevPaneSel::kVehicle, fleetbase::VehicleId(3), dialogstest::Vehicle(3), -1});
    EXPECT_EQ(tips.back(), Text(61021));
    // the login is asked; "for all" remembers it for the fleet's other vehicles
    uitest::ScriptNextModal([](CDialog& d) {
        d.SetDlgItemText(CDlgDevUserInfo::IDC_USER, "op");
        d.SetDlgItemText(CDlgDevUserInfo::IDC_PASSWORD, "secret");
        d.CheckDlgButton(CDlgDevUserInfo::IDC_APPLY_ALL, 1);
        d.OnOK();
    });
    // One script serves two vehicles: the login entered for the first is used for the second
    // because "for all" was ticked. Vehicle 3 is already listed, so only 1 and 2 are added.
    cmds.OnCommand(32920, DevPaneSel{DevPaneSel::kFleet, {}, 0, -1});
    // The window was shown for both commands, with kind 1 for 32919 and kind 2 for 32920, even
    // though the first one added nothing.
    EXPECT_EQ(kinds, (std::vector<int>{1, 2}));
    // Sorted so that the check does not depend on the order in which the fleet's vehicles are
    // visited.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::pair<int, std::wstring>>{{1, L"op"}, {2, L"op"}}));
    EXPECT_TRUE(cmds.GetNoAskDevUser());
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    // without the window the operator is told it is not there
    cmds.LinkSmsWindow(nullptr);
    tips.clear();
    cmds.OnCommand(32917, DevPaneSel{DevPaneSel::kVehicle, fleetbase::VehicleId(1), dialogstest::Vehicle(1), -1});
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], QString(Text(90045)).replace("%s", "DevSendMessage")) << "the window is named";
}

// Changing a device's number or its centre by SMS: the login the operator types
// goes with the command (the store's login is only the default).
TEST_F(PaneMenu, SmsNumberCommandsCarryTheLoginJustEntered) {
    std::vector<std::tuple<std::string, int, std::wstring, std::wstring>> launched;
    FnLauncher launcher([&](const std::string& name, const devtree_dialogs::LaunchTarget& t) {
        launched.emplace_back(name, t.value, t.user, t.password);
        return true;
    });
    CDevPaneCommands cmds;
    cmds.LinkLauncher(&launcher);
    for (int id : {32918, 32921}) {
        // Each queued script answers one dialog, so a new one is needed in every round. A count of
        // zero unused scripts at the end shows that every command really asked for a login.
        uitest::ScriptNextModal([](CDialog& d) {
            d.SetDlgItemText(CDlgDevUserInfo::IDC_USER, "op");
            d.SetDlgItemText(CDlgDevUserInfo::IDC_PASSWORD, "secret");
            d.OnOK();
        });
        cmds.OnCommand(id, DevPaneSel{DevPaneSel::kVehicle, fleetbase::VehicleId(3), dialogstest::Vehicle(3), -1});
    }
    // a cancelled login sends nothing
    uitest::ScriptNextModal([](CDialog& d) { d.OnCancel(); });
    cmds.OnCommand(32918, DevPaneSel{DevPaneSel::kVehicle, fleetbase::VehicleId(3), dialogstest::Vehicle(3), -1});
    using L = std::tuple<std::string, int, std::wstring, std::wstring>;
    // Both commands open the same window and are told apart by the value, 0 for 32918 and 1 for
    // 32921. The cancelled third command must leave no entry here.
    EXPECT_EQ(launched, (std::vector<L>{L{"DevSendMsgModNum", 0, L"op", L"secret"},
                                        L{"DevSendMsgModNum", 1, L"op", L"secret"}}));
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
}

TEST_F(PaneMenu, DragDataByItemKind) {
    World w = Online();
    Apply(w);
    const WorldQueries queries(w);
    CDevPaneCommands cmds(&queries);
    // The drag data is two 32-bit numbers. A channel gives its vehicle id and channel, here 7 and
    // 2. The other kinds share one format and give a kind number and an id: 1 for the fleet with
    // id 0, 2 for a group, 3 for a vehicle, 4 for a virtual group.
    struct Case {
        DevPaneSel sel;
        UINT format;
        int32_t first, second;
    } cases[] = {
        {{DevPaneSel::kChannel, fleetbase::VehicleId(7), kVeh, 2}, devtree_dialogs::DevChnDragFormat(), 7, 2},
        {{DevPaneSel::kVehicle, fleetbase::VehicleId(7), kVeh, -1}, devtree_dialogs::DevNodeDragFormat(), 3, 7},
        {{DevPaneSel::kFleet, {}, 0, -1}, devtree_dialogs::DevNodeDragFormat(), 1, 0},
        {{DevPaneSel::kGroup, devtree_dialogs::GroupId(5), 0, -1}, devtree_dialogs::DevNodeDragFormat(), 2, 5},
        {{DevPaneSel::kVirtualGroup, devtree_dialogs::VirtualGroupNo(1), 0, -1}, devtree_dialogs::DevNodeDragFormat(), 4, 1},
    };
    for (const auto& c : cases) {
        fdui::CDGTreeDragRequest req;
        ASSERT_EQ(cmds.FillDragData(c.sel, &req), 0);
        ASSERT_EQ(req.size, 8u);
        EXPECT_EQ(req.format, c.format);
        int32_t data[2];
        // Copied out with memcpy, since the request hands over raw bytes and not an int array.
        std::memcpy(data, req.data, 8);
        EXPECT_EQ(data[0], c.first);
        EXPECT_EQ(data[1], c.second);
        // The data belongs to the receiver of the request and is released with free, so it has to
        // be allocated with malloc on the other side.
        std::free(req.data);
    }
    // without privilege 621 no drag starts
    _tagUserPrivilege some;
    // Mode 1 with the list "625" leaves 621 out. The world's own set still holds 621, so the
    // refusal comes from the privileges set in the common library, not from the menu rules.
    some.nMode = 1;
    std::strcpy(some.szPrivilege, "625");
    COMMONPRIVILEGE_SetUserPrivilege(some);
    fdui::CDGTreeDragRequest req;
    EXPECT_EQ(cmds.FillDragData(cases[1].sel, &req), -1);
    // A refused drag leaves nothing allocated, so the caller has nothing to free.
    EXPECT_EQ(req.data, nullptr);
}

TEST_F(PaneMenu, ControlValuesAndLaunchedCommands) {
    // The command code sits in the low 16 bits and its argument in the high 16. Code 9 without a
    // channel takes 98 as argument, 10 takes the channel, and 14 takes the second parameter
    // instead. Code 5 carries no argument, so it stays 5 whatever is passed.
    EXPECT_EQ(CDevPaneCommands::CtrlValue(9, 0, -1), 9u | 98u << 16);
    EXPECT_EQ(CDevPaneCommands::CtrlValue(10, 0, 3), 10u | 3u << 16);
    EXPECT_EQ(CDevPaneCommands::CtrlValue(14, 1, 3), 14u | 1u << 16);
    EXPECT_EQ(CDevPaneCommands::CtrlValue(5, 1, 3), 5u);
    World w = Online();
    Apply(w);
    const WorldQueries queries(w);
    CDevPaneCommands cmds(&queries);
    std::vector<std::pair<std::string, int>> launched;
    FnLauncher launcher([&](const std::string& name, const devtree_dialogs::LaunchTarget& t) {
        launched.emplace_back(name, t.value);
        // The call is recorded even when the result is false, so a failed launch still adds an
        // entry to the vector.
        return name != "GpsInterval";  // a window the launcher does not have
    });
    cmds.LinkLauncher(&launcher);
    const DevPaneSel channel{DevPaneSel::kChannel, fleetbase::VehicleId(7), kVeh, 2};
    EXPECT_TRUE(cmds.OnCommand(33027, channel));
    EXPECT_TRUE(cmds.IsLastCtrlCode18());
    EXPECT_TRUE(cmds.OnCommand(33044, channel));
    EXPECT_TRUE(cmds.OnCommand(32996, channel));
    // An id that belongs to no command is reported as not handled and must not reach the launcher,
    // so the vector stays at three entries.
    EXPECT_FALSE(cmds.OnCommand(1, channel));
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_EQ(launched[0], (std::pair<std::string, int>{"SendCtrlSet", 18}));
    EXPECT_EQ(launched[1], (std::pair<std::string, int>{"JT808Window", 0}));
    // Command 32996 is sent as code 9 with the selected channel 2 in the high half: 9 + 2 * 65536
    // = 131081.
    EXPECT_EQ(launched[2], (std::pair<std::string, int>{"SendCtrlSet", int(9u | 2u << 16)}));
    // a window the launcher does not have, or no launcher: the operator is told which
    // window could not be opened
    tips.clear();
    cmds.OnCommand(32933, channel);
    // With no launcher at all the same command must give the same tip as a launcher that returned
    // false, so both tips are compared with each other.
    cmds.LinkLauncher(nullptr);
    cmds.OnCommand(32933, channel);
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0], QString(Text(90045)).replace("%s", "GpsInterval")) << "the window is named";
    EXPECT_EQ(tips[1], tips[0]);
}

// A group id, a vehicle id and a virtual group number are not taken one for another,
// nor made of a bare number.
static_assert(!std::is_convertible_v<fleetbase::VehicleId, devtree_dialogs::GroupId>);
static_assert(!std::is_convertible_v<devtree_dialogs::GroupId, devtree_dialogs::VirtualGroupNo>);
static_assert(!std::is_convertible_v<int, devtree_dialogs::GroupId>);
static_assert(!std::is_convertible_v<int, devtree_dialogs::ItemId>);
// Assignment is checked apart from conversion, so that a bare number cannot replace the id of an
// existing item either.
static_assert(!std::is_assignable_v<devtree_dialogs::ItemId&, int>);

TEST(PaneIds, AnItemsIdentityIsReadOnlyAsItsOwnKind) {
    // Both ids hold the number 5 on purpose, so nothing but the kind can tell them apart. Asking
    // for the wrong kind gives an empty result, not a 5 of another meaning.
    const devtree_dialogs::ItemId group = devtree_dialogs::GroupId(5), vehicle = fleetbase::VehicleId(5);
    EXPECT_EQ(devtree_dialogs::IdAs<devtree_dialogs::GroupId>(group), devtree_dialogs::GroupId(5));
    EXPECT_FALSE(devtree_dialogs::IdAs<fleetbase::VehicleId>(group)) << "group 5 is no vehicle";
    EXPECT_FALSE(devtree_dialogs::IdAs<devtree_dialogs::VirtualGroupNo>(group));
    EXPECT_FALSE(devtree_dialogs::IdAs<devtree_dialogs::GroupId>(vehicle));
    EXPECT_NE(group, vehicle);
}

TEST(PaneFiles, BrowsingStaysInTheRecordingsFolderAndSnapshotsArePrivate) {
    fdtest::TempDir root, other;
    const std::string inside = root.str() + "V1/2026-12-14/rec.mp4";
    ::mkdir((root.str() + "V1").c_str(), 0700);
    ::mkdir((root.str() + "V1/2026-12-14").c_str(), 0700);
    // Real files are created inside and outside the root, so the refusal of the outside file and
    // of the empty root cannot be put down to a missing file.
    std::ofstream(inside) << "x";
    std::ofstream(other.str() + "x.mp4") << "x";
    EXPECT_FALSE(CDevPaneCommands::BrowseRecording(other.str() + "x.mp4", root.str()));
    // This path begins with the root's own text but climbs out of it: V1/.. is the root, and the
    // second .. its parent. A plain comparison of prefixes would let it through.
    EXPECT_FALSE(CDevPaneCommands::BrowseRecording(root.str() + "V1/../../x.mp4", root.str()));
    EXPECT_FALSE(CDevPaneCommands::BrowseRecording(inside, ""));
    ::setenv("FLEETDESK_HOME", root.str().c_str(), 1);
    // Two calls in a row must give two names, so that one snapshot does not overwrite another.
    const std::string a = CDevPaneCommands::MakeSnapshotFile(), b = CDevPaneCommands::MakeSnapshotFile();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(a.size() - 4), ".jpg");
    struct stat st{};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    // The mask picks the bits of group and others: mode 0600 gives 0, while 0644 would give 044
    // and fail.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    // one folder for every snapshot, removed with its files
    const std::string folder = std::filesystem::path(a).parent_path().string();
    EXPECT_EQ(std::filesystem::path(b).parent_path().string(), folder);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fdclient::RemoveSnapshotFolder();
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The folder's path may be remembered between calls, so a snapshot after the removal has to
    // create the folder again and not just return a name in one that is gone.
    const std::string c = CDevPaneCommands::MakeSnapshotFile();  // made again
    ASSERT_FALSE(c.empty());
    EXPECT_TRUE(std::filesystem::exists(c));
    fdclient::RemoveSnapshotFolder();
}

// Showing a recording's folder waits for nothing and leaves no child process behind:
// without a desktop bus the folder goes to xdg-open, started detached.
TEST(PaneFiles, BrowsingLeavesNoChildToReap) {
    // This is a plain test without the fleet fixture, so the application that the event loop needs
    // is asked for here.
    uitest::App();
    fdtest::TempDir root, bin;
    const std::string inside = root.str() + "rec.mp4";
    std::ofstream(inside) << "x";
    // a stand-in xdg-open that notes its argument
    const std::string marker = bin.str() + "opened";
    const std::string script = bin.str() + "xdg-open";
    // The script writes its first argument to the marker file, which is how the test learns what
    // the detached process was given.
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" > '" << marker << "'\n";
    ::chmod(script.c_str(), 0700);
    const std::string path = bin.str() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ::setenv("PATH", path.c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(CDevPaneCommands::BrowseRecording(inside, root.str()));
    std::string opened;
    // The process runs on its own, so its result is polled for. The shell creates the marker
    // before echo writes to it, which is why an empty first line counts as not there yet.
    ASSERT_TRUE(uitest::RunUntil([&] {
        std::ifstream in(marker);
        return std::getline(in, opened) && !opened.empty();
    }, 5000));
    // The folder is passed without its trailing slash, while the temporary folder's name ends in
    // one.
    EXPECT_EQ(opened + "/", root.str());
    // no child of this process is left, running or finished
    errno = 0;
    // With WNOHANG a child still running would give 0 and a finished but unreaped one its process
    // id. Only -1 with ECHILD means there is no child at all, and errno was cleared above so that
    // an old value cannot pass for it.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
