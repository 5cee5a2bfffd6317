// A vehicle that comes online at the platform through its second device, in the real
// main window bound to the shared common library with the program's alarm plug-ins:
// the sample fleet's van, its first terminal offline, is offline at the login; once the
// platform takes its second terminal (the one without video) online, the window shows
// the van online within the client's refresh (the van's tree icon, the fleet counter,
// the bottom strip), the device is online both as the device manager keeps it and as
// the van keeps it, and the running-state channel takes the device. On both platform
// generations (the older names the vehicle in its online notice, the newer the device).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "alarm_desk_fixture.h"
#include "client/app/dlg_bottom.h"
#include "client/app/main_tools.h"
#include "client/app/dlg_real_bottom.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/shell/vehicle_running.h"
#include "fleet_changes.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fdalarmdesk {
namespace {

class SecondTerminalOnline : public AlarmDesk, public ::testing::WithParamInterface<int> {
protected:
    // What the window shows: the fleet counter "(online/total)" of the tree's root, the
    // bottom strip's online count, whether the van's tree icon is an offline one.
    struct Shown {
        int treeOnline = -1, treeTotal = -1, stripOnline = -1;
        bool vanOffline = true;
        bool deviceOnline = false;   // the device manager's record of the device
        bool vansCopyOnline = false;  // the vehicle's own record of it
    };
    Shown Look(fleetbase::VehicleId van, const std::string& idno) const {
        Shown s;
        auto* dev = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
        const std::string root =
            dev->Tree().GetItemText(fddevtree::CDevCtrlMgr::GetLastRootItem(&dev->Tree())).toStdString();
        std::smatch m;
        if (std::regex_search(root, m, std::regex(R"(\((\d+)/(\d+)\)$)"))) {
            s.treeOnline = std::stoi(m[1]);
            s.treeTotal = std::stoi(m[2]);
        }
        if (const fdapp::CDlgRealBottom* strip = main->GetDlgBottom()->GetRealBottom();
            strip && strip->countsReceived() > 0)
            s.stripOnline = strip->counts().online;
        const portui::HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&dev->Tree(), van);
        s.vanOffline = !item || fddevtree::CDevCtrlMgr::IsOfflineImage(dev->GetItemImage(item));
        s.deviceOnline = COMMONDEV_GetDevInt(COMMONMGRDEV_FindDvsDeviceByIDNO(idno.c_str()), 15) != 0;
        const FleetHandle vehicle = fleetbase::VehicleHandle(van);
        s.vansCopyOnline = COMMONDEV_GetDevInt(COMMONVEHICLE_GetDevice(vehicle, idno.c_str()), 15) != 0;
        return s;
    }
    static std::string Describe(const Shown& s) {
        return "tree " + std::to_string(s.treeOnline) + "/" + std::to_string(s.treeTotal) + ", strip " +
               std::to_string(s.stripOnline) + ", van icon offline " + std::to_string(s.vanOffline) +
               ", device online " + std::to_string(s.deviceOnline) + " (the van's record " +
               std::to_string(s.vansCopyOnline) + ")";
    }
};

TEST_P(SecondTerminalOnline, TheVanShowsOnlineWhenItsSecondTerminalComesOnline) {
    const int generation = GetParam();
    fleetsim::Fleet fleet = SampleFleet();
    fleetsim::Vehicle& vanSim = fleet.vehicles[2];
    ASSERT_EQ(vanSim.devices.size(), 2u);
    vanSim.devices[0].online = false;  // the van's first terminal
    ASSERT_FALSE(vanSim.devices[1].online);
    const std::string second = vanSim.devices[1].idno;
    const std::string vanIdno = vanSim.idno;
    fleet.IndexDevices();
    StartPlatform(fleet, generation);
    LogIn();
    auto* dev = dynamic_cast<fddevtree::CDlgPaneDev*>(main->GetPaneDev());
    ASSERT_TRUE(dev && main->GetDlgBottom() && main->GetDlgBottom()->GetRealBottom());
    ASSERT_TRUE(uitest::RunUntil([&] { return dev->IsFilled(); }, 30000));

    const FleetHandle van = COMMONMGRVEHI_FindDvsDeviceByIDNO(vanIdno.c_str());
    ASSERT_TRUE(van);
    // the older generation knows one device a vehicle, under the vehicle's identity
    const std::string idno = generation == 2 ? second : vanIdno;
    const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByIDNO(idno.c_str());
    ASSERT_TRUE(device && COMMONVEHICLE_GetDevice(van, idno.c_str()));
    const fleetbase::VehicleId vanId = fleetbase::VehicleIdOf(van);
    Shown s;
    ASSERT_TRUE(uitest::RunUntil(
        [&] {
            s = Look(vanId, idno);
            return s.treeOnline == 1 && s.treeTotal == 3 && s.stripOnline == 1;
        },
        30000))
        << Describe(s);
    EXPECT_TRUE(s.vanOffline);
    EXPECT_FALSE(s.deviceOnline);
    EXPECT_FALSE(s.vansCopyOnline);

    fleetsim::DevTreeSim devices(*sim);
    ASSERT_TRUE(devices.SetOnline(second, true));
    const bool shown = uitest::RunUntil(
        [&] {
            s = Look(vanId, idno);
            return s.treeOnline == 2 && s.stripOnline == 2 && !s.vanOffline && s.deviceOnline && s.vansCopyOnline;
        },
        30000);
    EXPECT_TRUE(shown) << Describe(s);
    EXPECT_TRUE(uitest::RunUntil(
        [&] { return CVehicleRunning::Instance().HasDevice(fleetbase::DeviceIdOf(device)); }, 10000))
        << "the running-state channel does not take the device";
}

// The dispatch of a custom alarm lists the vehicles the operator picks whose terminal
// for dispatches is online: the sample fleet's van stands for its second terminal,
// offline at the login. The operator double-clicks the custom alarm, ticks the van in
// the picker and presses OK: the dispatch window opens without the van. Once the
// platform takes the terminal online ("online 50004" at the simulator's console), the
// same steps list the van.
TEST_F(AlarmDesk, TheCustomDispatchListsTheVanOnceItsSecondTerminalIsOnline) {
    fleetsim::Fleet fleet = SampleFleet();
    const std::string vanIdno = fleet.vehicles[2].idno;
    ASSERT_FALSE(fleet.vehicles[2].devices[1].online);
    StartPlatform(fleet, 2);
    LogIn();
    const FleetHandle van = COMMONMGRVEHI_FindDvsDeviceByIDNO(vanIdno.c_str());
    ASSERT_TRUE(van);
    const fleetbase::VehicleId vanId = fleetbase::VehicleIdOf(van);
    const QString vanName = QString::fromStdWString(COMMONVEHICLE_GetDevStr(van, 1));
    ASSERT_FALSE(vanName.isEmpty());
    // a custom alarm of the bus in the alarm list
    ASSERT_FALSE(script->Raise(*sub, "50001", 113, 3).empty());
    ASSERT_TRUE(WaitRows(1));
    IToolWindow* tool = main->GetMainTools()->launchers().GetDlgSendCMD();
    ASSERT_TRUE(tool && tool->Wnd());
    auto* dispatch = dynamic_cast<fddevcmd::CDlgSendCMD*>(tool->Wnd());
    ASSERT_NE(dispatch, nullptr);

    // The operator's steps: a double click on the alarm, the van ticked in the picker,
    // OK. The rows of the dispatch window that opens.
    auto dispatchTo = [&]() -> std::vector<QString> {
        bool picked = false;
        uitest::ScriptNextModal([&](portui::CDialog& d) {
            auto* picker = dynamic_cast<CDlgDevList*>(&d);
            ASSERT_NE(picker, nullptr);
            fdui::CDGTreeCtrl& tree = picker->Tree();
            // the van's item, anywhere below its groups
            std::function<portui::HTREEITEM(portui::HTREEITEM)> find = [&](portui::HTREEITEM parent) {
                for (portui::HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i)) {
                    if (fddevtree::CDevCtrlMgr::IsDevItem(&tree, i)) {
                        if (FleetHandle(tree.GetItemData(i)) == van) return i;
                    } else if (const portui::HTREEITEM found = find(i)) {
                        return found;
                    }
                }
                return portui::HTREEITEM{};
            };
            const portui::HTREEITEM item = find(portui::TVI_ROOT);
            ASSERT_TRUE(item) << "the picker lists the van";
            tree.SetItemCheck(item, 0x3000);
            picked = true;
            picker->OnOK();
        });
        DoubleClickRow(Pane().AlarmList(), 0);
        EXPECT_TRUE(picked) << "the picker ran";
        EXPECT_TRUE(dispatch->IsWindowVisible()) << "the dispatch window shows";
        std::vector<QString> rows;
        for (int r = 0; r < dispatch->list().GetItemCount(); ++r)
            rows.push_back(dispatch->list().GetItemText(r, fddevcmd::CDlgSendCMD::kVehicle));
        dispatch->ShowWindow(portui::SW_HIDE);  // the operator closes it
        return rows;
    };
    EXPECT_EQ(dispatchTo(), std::vector<QString>{}) << "the van's dispatch terminal is offline";

    fleetsim::DevTreeSim devices(*sim);
    std::string answer;
    ASSERT_TRUE(devices.HandleCommand("online 50004", answer));
    ASSERT_EQ(answer, "50004 online");
    // the platform's notice reaches the van's terminal
    ASSERT_TRUE(uitest::RunUntil(
        [&] {
            return COMMONDEV_GetDevInt(COMMONVEHICLE_GetDevInfo(fleetbase::VehicleHandle(vanId), 6), 15) != 0;
        },
        15000))
        << "the van's second terminal never came online";
    EXPECT_EQ(dispatchTo(), std::vector<QString>{vanName});
}

INSTANTIATE_TEST_SUITE_P(Generations, SecondTerminalOnline, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 1 ? "Older" : "Newer"; });

}  // namespace
}  // namespace fdalarmdesk
