// The command windows as the running program reaches them: the device pane's text
// command in the real main window, logged in to the simulator, opens the command
// window with the vehicle's device and the text reaches the device.
#include <QtWidgets/QWidget>

#include "app_fixture.h"
#include "client/alarm/alarm_marker_manager.h"
#include "client/app/main_tools.h"
#include "client/devcmd/dlg_res_search.h"
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/map/ui/dlg_pane_map_manager.h"
#include "device_commands.h"
#include "fleetbase/common_settings.h"
#include "port/paths.h"
#include "platlink/mng_cmd.h"

using namespace fdapptest;
using namespace portui;

namespace {

// A right click on the row's label shows the tree's own menu for it, and `command` is
// chosen there, as the operator does.
void ChooseInRowMenu(fddevtree::CDlgPaneDev& pane, HTREEITEM item, UINT command) {
    fdui::CDGTreeCtrl& tree = pane.Tree();
    tree.EnsureVisible(item);
    uitest::RunPosted();
    const QRect label = tree.GetItemRect(item);
    ASSERT_FALSE(label.isEmpty());
    const size_t menus = uitest::ShownMenus().size();
    uitest::ChooseNextMenu(command);
    uitest::RightClick(tree, label.center());
    uitest::RunPosted();
    ASSERT_GT(uitest::ShownMenus().size(), menus) << "no menu came up on the row";
}

}  // namespace

TEST_F(AppFixture, TheDevicePanesTextCommandOpensTheCommandWindowAndSends) {
    StartSim(SampleFleet());
    sim->GiveDevicesTextAbility();
    sim->SetServerVersion(2);  // the device relations (with their abilities) come with the fleet
    PLATLINK_MCStartWork();  // the application object's part: texts are management commands
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->IsFilled(); }, 30000));
    fdui::CDGTreeCtrl& tree = pane->Tree();
    const HTREEITEM bus = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(1));  // "Bus 101", online
    ASSERT_TRUE(bus);
    tree.SelectItem(bus);
    ChooseInRowMenu(*pane, bus, 32898);  // the vehicle menu's text command
    IToolWindow* tool = main->GetMainTools()->launchers().Ensure(ToolId::CmdSend);
    ASSERT_NE(tool, nullptr);
    auto* dlg = dynamic_cast<fddevcmd::CDlgCmdSend*>(tool->Wnd());
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_EQ(dlg->kind(), 1);
    ASSERT_EQ(dlg->list().GetItemCount(), 1);
    EXPECT_TRUE(dlg->list().GetItemText(0, 0).endsWith(QStringLiteral("(50001)")));  // the device's identity
    dlg->SetDlgItemText(fddevcmd::CDlgCmdSend::IDC_TEXT, QStringLiteral("Back to the depot"));
    dlg->SendMessage(WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(uitest::RunUntil([&] { return !fleetsim::TextCommands(sim->mgr()).empty(); }, 10000));
    EXPECT_EQ(fleetsim::TextCommands(sim->mgr())[0].device, "50001");
    EXPECT_EQ(fleetsim::TextCommands(sim->mgr())[0].text, "Back to the depot");
    ASSERT_TRUE(uitest::RunUntil([&] { return dlg->list().GetItemText(0, fddevcmd::CDlgCmdSend::kAnswer) == Text(69514); }, 10000));
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
    PLATLINK_MCStopWork();
    platlink::CIMngCmdMgr::Destroy();
}

// The fleet's text command lists the online devices of the vehicles ticked in the
// device tree, and only those.
TEST_F(AppFixture, TheFleetsTextCommandListsTheTickedOnlineVehiclesDevices) {
    StartSim(SampleFleet());
    sim->GiveDevicesTextAbility();
    sim->SetServerVersion(2);
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return pane->IsFilled(); }, 30000));
    fdui::CDGTreeCtrl& tree = pane->Tree();
    const HTREEITEM root = fddevtree::CDevCtrlMgr::GetLastRootItem(&tree);
    ASSERT_TRUE(root);
    tree.SetItemCheck(root, INDEXTOSTATEIMAGEMASK(1));
    // "Bus 102" is offline, "Van 201" online with one online device; "Bus 101" (online) stays unticked
    for (int id : {2, 3}) {
        const HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&tree, fleetbase::VehicleId(id));
        ASSERT_TRUE(item) << id;
        tree.SetItemCheck(item, INDEXTOSTATEIMAGEMASK(3));
    }
    uitest::RunPosted();
    tree.SelectItem(root);
    ChooseInRowMenu(*pane, root, 32898);
    IToolWindow* tool = main->GetMainTools()->launchers().Ensure(ToolId::CmdSend);
    auto* dlg = tool ? dynamic_cast<fddevcmd::CDlgCmdSend*>(tool->Wnd()) : nullptr;
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsWindowVisible());
    ASSERT_EQ(dlg->list().GetItemCount(), 1);
    EXPECT_TRUE(dlg->list().GetItemText(0, 0).endsWith(QStringLiteral("(50003)"))) << dlg->list().GetItemText(0, 0).toStdString();
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}

// The resource search pane opens from an alarm marker's menu on the real main map
// beside (or, in layout 2, instead of) the map, and its close button hides it and
// gives the map its room back.
TEST_F(AppFixture, TheResourceSearchPaneClosesAndTheMapGetsItsRoomBack) {
    StartSim(SampleFleet());
    port::SetAppDirOverride(FD_BIN_DIR);
    auto main = MakeMain("admin", "admin");
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return main->started(); }, 30000)) << "login did not finish";
    auto* box = static_cast<CDlgPaneMapManager*>(main->GetDlgMain()->GetPaneMapManager());
    ASSERT_NE(box, nullptr);
    CDlgPaneMap* map = box->GetMapPane();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(uitest::RunUntil([&] { return map->IsMapLoaded(); }, 60000));
    // the program's services, with every alarm placed and no geocoding (kept for the
    // program's run: a failed check ends the test before it gives the markers theirs back)
    static struct PlacedServices final : CAlarmMarkerFleetServices {
        bool ValidPosition(const _tagGPSVehicleAlarm&) override { return true; }
        bool ParseAddresses() override { return false; }
    } services;
    CAlarmMarkerManager::Instance().SetServices(services);
    _tagGPSVehicleAlarm alarm{};
    alarm.nAlarmType = 38;
    CAlarmMarkerManager::Instance().AddAlarm(&alarm, 990011, L"Depot");
    int marker = 0;
    ASSERT_TRUE(CAlarmMarkerManager::Instance().FindMarker(&alarm, &marker));
    ASSERT_NE(map->FindEntry(uint32_t(marker)), nullptr);

    const int width = box->GetClientRect().width();
    const bool sideBySide = COMMONLAYOUT_GetCurLayoutType() != 2;
    // the marker menu's second group: the resources around the alarm
    port::PostMessage(map->GetSafeHwnd(), CDlgPaneMap::WM_MAP_MENU, WPARAM(marker), 1);
    ASSERT_TRUE(uitest::RunUntil([&] { return box->IsResSearchShown(); }, 5000));
    CWnd* res = nullptr;
    for (QWidget* w : box->widget()->findChildren<QWidget*>())
        if (CWnd* c = CWnd::FromWidget(w); c && !res && dynamic_cast<fddevcmd::CDlgResSearch*>(c)) res = c;
    ASSERT_NE(res, nullptr);
    EXPECT_TRUE(res->IsWindowVisible());
    if (sideBySide) EXPECT_EQ(map->GetWindowRect().width(), std::max(0, width - 283));
    else EXPECT_FALSE(map->IsWindowVisible());
    CWnd* close = res->GetDlgItem(IDCANCEL);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->IsWindowVisible());
    EXPECT_FALSE(close->GetWindowText().isEmpty());

    uitest::Click(*res, IDCANCEL);
    ASSERT_TRUE(uitest::RunUntil([&] { return !box->IsResSearchShown(); }, 5000));
    EXPECT_FALSE(res->IsWindowVisible());
    EXPECT_TRUE(map->IsWindowVisible());
    EXPECT_EQ(map->GetWindowRect().width(), width);

    CAlarmMarkerManager::Instance().RemoveAlarm(&alarm, 990011);
    CAlarmMarkerManager::Instance().SetServices(CAlarmMarkerManager::DefaultServices());
    main->SendMessage(WM_CLOSE);
    uitest::RunPosted();
}
