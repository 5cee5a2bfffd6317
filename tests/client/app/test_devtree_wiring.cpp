// The device pane in the real main window logged in to the simulator: its links reach
// the session's video area, and a double click on a channel opens it there; the links
// are undone when the window closes.
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cstring>
#include <QtWidgets/QWidget>

#include "app_fixture.h"
#include "fleet_changes.h"
#include "client/app/main_tools.h"
#include "client/devcmd/config/dlg_motion_detect.h"
#include "client/devcmd/offline/dlg_ofl_task.h"
#include "client/devcmd/transfer/dlg_send_file_to_dev.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "client/devtree/virtual_group_mgr.h"
#include "client/map/fences/dlg_area_upload.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/devtree/dialogs/dlg_pane_channel_group.h"
#include "client/app/dlg_pane_nav.h"
#include "client/menus/menu_manager.h"
#include "client/video/dlg_pane_preview.h"
#include "fleetbase/common_settings.h"
#include "client/app/wiring.h"
#include "client/controls/dlg_dev_combobox.h"

using namespace fdapptest;
using namespace portui;

namespace {

// Vehicles 1..n ("Van i") with one online area terminal each ("D<99 + i>", protocol 1,
// factory type 7). The simulator numbers a vehicle's devices vehicle id x 10 + index:
// vehicle 10's device is 100, while device 10 is vehicle 1's.
fleetsim::Fleet AreaTerminals(int vehicles) {
    fleetsim::Fleet f;
    f.users.push_back(fleetsim::User{"admin", "admin"});
    for (int i = 1; i <= vehicles; ++i) {
        fleetsim::Vehicle v;
        v.id = i;
        v.idno = "V" + std::to_string(i);
        v.name = "Van " + std::to_string(i);
        fleetsim::Device d;
        d.idno = "D" + std::to_string(99 + i);
        d.channels.resize(1);
        d.online = true;
        d.protocol = 1;
        d.factoryType = 7;
        v.devices.push_back(d);
        f.vehicles.push_back(v);
    }
    f.IndexDevices();
    return f;
}

// The operator opens the selected item's menu and chooses `command` in it.
void Choose(fddevtree::CDlgPaneDev& pane, UINT command) {
    CMenu menu;
    ASSERT_GT(pane.BuildContextMenu(menu), 0) << "the selected item has a menu";
    pane.SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

// The ids kept in a list's rows (the target lists keep each row's device id).
std::vector<int> RowIds(CListCtrl& list) {
    std::vector<int> ids;
    for (int row = 0; row < list.GetItemCount(); ++row) ids.push_back(int(list.GetItemData(row)));
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

TEST_F(AppFixture, DevicePaneOpensChannelsInTheMainWindowsVideoArea) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_NE(pane, nullptr);
    // the tree fills a slice at a time after the start
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->IsFilled(); }, 30000));
    CDlgPanePreview* area = main->GetPanePreview();
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(pane->IsLinked());
    auto* groups = static_cast<CDlgPaneChannelGroup*>(main->GetPaneNav()->GetPaneChannelGroup());
    ASSERT_NE(groups, nullptr);
    EXPECT_TRUE(groups->IsLinked());
    std::vector<std::string> missing;
    ASSERT_NE(main->Wiring(), nullptr);
    main->Wiring()->AddMissingDeviceTreeLinks(missing);
    EXPECT_TRUE(missing.empty()) << missing.front();

    // a double click on channel 2 of "Bus 101" (online) opens it in the video area
    COMMONINI_WriteIniInt(17, 0);
    fdui::CDGTreeCtrl& tree = pane->Tree();
    const HTREEITEM bus = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(1));
    ASSERT_TRUE(bus);
    tree.Expand(bus, TVE_EXPAND);
    const HTREEITEM channel = tree.GetNextSiblingItem(tree.GetChildItem(bus));
    ASSERT_TRUE(channel);
    tree.SelectItem(channel);
    NMHDR click{};
    click.hwndFrom = tree.m_hWnd;
    click.idFrom = fddevtree::IDC_DEV_TREE;
    click.code = NM_DBLCLK;
    pane->SendMessage(WM_NOTIFY, fddevtree::IDC_DEV_TREE, LPARAM(&click));
    int number = 0;
    EXPECT_TRUE(uitest::RunUntil([&] { return area->FindPreviewWindow(fleetbase::VehicleId(1), 1, 0, number) != 0; }, 5000));
    area->ClosePreviewAll(fleetbase::VehicleId(1), 1, 0, true);

    // closing the window undoes the links before the panes go
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
    EXPECT_EQ(main->Wiring(), nullptr);
    EXPECT_FALSE(pane->IsLinked());
    EXPECT_FALSE(groups->IsLinked());
    EXPECT_FALSE(IsVehicleSearchListsRegistered());
}

namespace {

struct ShownItem {
    UINT id = 0;
    bool enabled = true;
    QString tip;
    bool tipsShown = false;  // the menu shows its items' tips
};

void Collect(QMenu* menu, std::vector<ShownItem>& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) {
            Collect(a->menu(), out);
            continue;
        }
        out.push_back({a->data().toUInt(), a->isEnabled(), a->toolTip(), menu->toolTipsVisible()});
    }
}

}  // namespace

TEST_F(AppFixture, TheTreesGreyedMenuItemsSayWhyInTheirTips) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->IsFilled(); }, 30000));
    fdui::CDGTreeCtrl& tree = pane->Tree();
    std::vector<ShownItem> items;
    SetMenuShownHook([&](QMenu* menu) {
        Collect(menu, items);
        menu->close();
    });
    int greyed = 0;
    for (int vehicle : {1, 2, 3}) {
        SCOPED_TRACE(vehicle);
        const HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(vehicle));
        ASSERT_TRUE(item);
        tree.SelectItem(item);
        items.clear();
        ASSERT_GT(pane->ShowContextMenu(tree.GetWindowRect().center()), 0);
        ASSERT_FALSE(items.empty()) << "the menu was shown";
        for (const ShownItem& i : items) {
            const int reason = CMenuManager::Instance().UnavailableReason(i.id);
            if (!reason) continue;
            ++greyed;
            EXPECT_FALSE(i.enabled) << i.id;
            EXPECT_EQ(i.tip, Text(reason)) << i.id;
            EXPECT_TRUE(i.tipsShown) << i.id;
        }
    }
    SetMenuShownHook(nullptr);
    EXPECT_GT(greyed, 0) << "a vehicle's menu offers a command whose window is not made here";
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}

// A channel's motion detection (32935 of the channel menu) opens the area editor, which
// starts taking the channel's picture ("Taking a picture of the channel..."): the
// snapshot is aimed at the vehicle's channel, as the snapshot takes it (a device id in
// its place finds no vehicle: no picture is asked for and the editor stays blank).
TEST_F(AppFixture, MotionDetectionTakesThePictureOfTheVehiclesChannel) {
    StartSim(SampleFleet());
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->IsFilled(); }, 30000));
    fdui::CDGTreeCtrl& tree = pane->Tree();
    const HTREEITEM bus = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(1));
    ASSERT_TRUE(bus);
    tree.Expand(bus, TVE_EXPAND);
    const HTREEITEM channel = tree.GetChildItem(bus);
    ASSERT_TRUE(channel);
    tree.SelectItem(channel);
    // the channel menu offers the command
    std::vector<ShownItem> items;
    SetMenuShownHook([&](QMenu* menu) {
        Collect(menu, items);
        menu->close();
    });
    ASSERT_GT(pane->ShowContextMenu(tree.GetWindowRect().center()), 0);
    SetMenuShownHook(nullptr);
    const auto motion = std::find_if(items.begin(), items.end(), [](const ShownItem& i) { return i.id == 32935; });
    ASSERT_NE(motion, items.end()) << "the channel menu offers motion detection";
    EXPECT_TRUE(motion->enabled);
    // chosen, it reaches the pane as the menu's command
    bool editor = false;
    QString status;
    uitest::ScriptNextModal([&](CDialog& d) {
        auto* dlg = dynamic_cast<fdcfg::CDlgDevChnMotionDetectConfig*>(&d);
        editor = dlg != nullptr;
        if (CWnd* s = d.GetDlgItem(fdcfg::CDlgDevChnMotionDetectConfig::IDC_STATUS)) status = s->GetWindowText();
        d.EndDialog(IDCANCEL);
    });
    pane->SendMessage(WM_COMMAND, MAKEWPARAM(32935, 0), 0);
    uitest::RunPosted();
    EXPECT_TRUE(editor);
    EXPECT_EQ(status, Text(67010)) << "the picture of the vehicle's channel is being taken";
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}

// The window a device pane command opens is aimed at what is selected. A virtual
// group's "send file" lists the devices of the group's vehicles only, not the fleet's;
// the area upload of a vehicle row lists that vehicle's area terminal.
TEST_F(AppFixture, CommandWindowsOfTheTreeTakeTheSelectedTarget) {
    StartSim(SampleFleet());
    sim->SetServerVersion(2);  // the devices come with their own numbers
    // the attention group is enabled and shown in the tree
    COMMONINI_WriteIniStrEx(131, 1, L"1");
    COMMONINI_WriteIniInt(133, 1);
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->IsFilled(); }, 30000));
    fdui::CDGTreeCtrl& tree = pane->Tree();
    // "Van 201" (devices 30 and 31) joins the attention group from its menu
    const HTREEITEM van = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(3));
    ASSERT_TRUE(van);
    tree.SelectItem(van);
    Choose(*pane, 33294);
    const fddevtree::VirtualGroup* attention = fddevtree::CVirtualGroupMgr::Instance().FindGroup(fddevtree::kGroupAttention);
    ASSERT_NE(attention, nullptr);
    ASSERT_TRUE(attention->item) << "the group's branch is shown";
    tree.SelectItem(attention->item);
    Choose(*pane, 33013);  // send a file to the devices
    uitest::RunPosted();
    fdtransfer::CDlgSendFileToDev* sendFile = main->GetTransferWindows()->sendFileToDev();
    ASSERT_NE(sendFile, nullptr);
    EXPECT_EQ(RowIds(sendFile->devices()), (std::vector<int>{30, 31}));
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}

TEST_F(AppFixture, AreaUploadOfAVehicleRowListsItsAreaTerminal) {
    StartSim(AreaTerminals(3));
    sim->SetServerVersion(2);  // the devices come with their own numbers
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->IsFilled(); }, 30000));
    fdui::CDGTreeCtrl& tree = pane->Tree();
    const HTREEITEM van = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(2));
    ASSERT_TRUE(van);
    tree.SelectItem(van);
    Choose(*pane, 33266);
    uitest::RunPosted();
    IToolWindow* tool = main->GetMainTools()->launchers().Ensure(ToolId::AreaUpload);
    auto* upload = tool ? dynamic_cast<CDlgAreaUpload*>(tool->Wnd()) : nullptr;
    ASSERT_NE(upload, nullptr);
    EXPECT_TRUE(upload->IsWindowVisible());
    EXPECT_EQ(RowIds(upload->Devices()), (std::vector<int>{20}));
    // the window's list of map objects follows a change made while it is open
    CMainLaunchers& launchers = main->GetMainTools()->launchers();
    _tagGPSMapMarker gate{};
    gate.nID = 777;
    std::strcpy(gate.szName, "Depot gate");
    const int before = upload->Markers().GetItemCount();
    launchers.AreaUploadAddArea(&gate);
    ASSERT_EQ(upload->Markers().GetItemCount(), before + 1);
    EXPECT_EQ(upload->Markers().GetItemText(before, 0), QStringLiteral("Depot gate"));
    EXPECT_EQ(int(upload->Markers().GetItemData(before)), 777);
    launchers.AreaUploadRemoveArea(&gate);
    EXPECT_EQ(upload->Markers().GetItemCount(), before);
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}

// The offline task of a vehicle row for which no device was chosen (a command of the
// second device's submenu reaching a vehicle with one device) is its main device's:
// "V10" with "D109", not the device whose number equals the vehicle's (device 10 is
// "D100" of "V1").
TEST_F(AppFixture, AVehicleRowWithoutAChosenDeviceTakesItsMainDevice) {
    StartSim(AreaTerminals(10));
    sim->SetServerVersion(2);  // the devices come with their own numbers
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->IsFilled(); }, 30000));
    fdui::CDGTreeCtrl& tree = pane->Tree();
    const HTREEITEM van = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(10));
    ASSERT_TRUE(van);
    tree.SelectItem(van);
    bool opened = false;
    QString title;
    uitest::ScriptNextModal([&](CDialog& d) {
        auto* dlg = dynamic_cast<fdofl::CDlgOflTask*>(&d);
        opened = dlg != nullptr;
        if (dlg) title = dlg->titleText();
        d.EndDialog(IDCANCEL);
    });
    constexpr UINT kSecondDevice = devtree_dialogs::CDevPaneCommands::kSecondDeviceOffset;
    Choose(*pane, 33119 + kSecondDevice);  // the offline task
    uitest::RunPosted();
    EXPECT_TRUE(opened);
    EXPECT_EQ(title.toStdString(), "V10(D109)");
    EXPECT_EQ(uitest::UnusedModalScripts(), 0);
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}

// A command acts on the item its menu was opened for: the selection moving on before
// the command is chosen changes nothing, and an item that left the tree while its menu
// was open (the tree reloaded after a fleet change) gets nothing done, with a word,
// never the whole fleet.
TEST_F(AppFixture, TheMenusItemIsTheItemItsCommandActsOn) {
    StartSim(SampleFleet());
    sim->SetServerVersion(2);  // the devices come with their own numbers
    fleetsim::DevTreeSim changes(*sim);
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->IsFilled(); }, 30000));
    fdui::CDGTreeCtrl& tree = pane->Tree();
    auto item = [&](int vehicle) { return fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(vehicle)); };
    // Bus 101's menu; the selection moves to the fleet's root before "send a file"
    ASSERT_TRUE(item(1));
    tree.SelectItem(item(1));
    CMenu busMenu;
    ASSERT_GT(pane->BuildContextMenu(busMenu), 0);
    tree.SelectItem(tree.GetRootItem());
    pane->SendMessage(WM_COMMAND, MAKEWPARAM(33013, 0), 0);
    uitest::RunPosted();
    fdtransfer::CDlgSendFileToDev* sendFile = main->GetTransferWindows()->sendFileToDev();
    ASSERT_NE(sendFile, nullptr);
    EXPECT_EQ(RowIds(sendFile->devices()), (std::vector<int>{10})) << "Bus 101's device, not the fleet's";
    sendFile->ShowWindow(SW_HIDE);
    // the South depot's menu "tick all" then "untick all" with the selection on Bus 101:
    // Van 201, in the depot, follows; Bus 101 keeps its tick
    const HTREEITEM south = tree.GetParentItem(item(3));
    ASSERT_TRUE(south);
    const bool busTicked = tree.IsItemChecked(item(1));
    for (UINT command : {33301u, 33302u}) {
        tree.SelectItem(south);
        CMenu depotMenu;
        ASSERT_GT(pane->BuildContextMenu(depotMenu), 0);
        tree.SelectItem(item(1));
        pane->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
        uitest::RunPosted();
        EXPECT_EQ(tree.IsItemChecked(item(3)), command == 33301u) << command;
        EXPECT_EQ(tree.IsItemChecked(item(1)), busTicked) << command;
    }
    // Van 201's menu; Van 201 leaves the fleet and the tree reloads before the command
    ASSERT_TRUE(item(3));
    tree.SelectItem(item(3));
    CMenu vanMenu;
    ASSERT_GT(pane->BuildContextMenu(vanMenu), 0);
    const int fills = pane->FillCount();
    ASSERT_TRUE(changes.RemoveVehicle(3));
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->DownEndKind() == 3; }, 15000));
    uitest::FireTimer(*pane, fddevtree::kTimerDownApply);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->FillCount() > fills && pane->IsFilled(); }, 15000));
    ASSERT_FALSE(item(3)) << "Van 201 has left the tree";
    tips.clear();
    for (UINT command : {33013u, 32898u, 33003u, 32908u, 33266u}) {  // file, text, data, firmware, areas
        SCOPED_TRACE(command);
        const size_t before = tips.size();
        pane->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
        uitest::RunPosted();
        ASSERT_EQ(tips.size(), before + 1);
        EXPECT_EQ(tips.back(), Text(90041));
    }
    EXPECT_FALSE(sendFile->IsWindowVisible()) << "nothing opened for the whole fleet";
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}
