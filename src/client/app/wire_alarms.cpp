// The event pane's calls into the other panes and the main window's windows, and the
// alarm work's calls into the event pane. Every hook reaches its window through the
// main window's accessors when it runs, so a pane that is missing at that moment
// makes the call do nothing.
#include <QtWidgets/QWidget>

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "client/alarm/alarm_plugin_mgr.h"
#include "client/devcmd/config/cfg_plugin.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/alarm/ui/dlg_alarm_pic.h"
#include "client/alarm/ui/jt808_windows.h"
#include "main_window.h"
#include "dlg_bottom.h"
#include "dlg_real_bottom.h"
#include "dlg_pane_nav.h"
#include "client/alarm/ui/dlg_alarm_shield_set.h"
#include "edition_behaviours.h"
#include "wiring.h"
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/devtree/virtual_group_mgr.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "main_tools.h"
#include "client/shell/main_wnd_host.h"
#include "client/shell/vehicle_running.h"
#include "client/messages/platform_message.h"
#include "fleetbase/common_map.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/common_settings.h"

namespace fdapp {

namespace {

CDlgPaneEvent* g_wired = nullptr;

CDlgPaneEvent* EventPane(const CCorvanaDlg& frame) {
    auto* pane = static_cast<CDlgPaneEvent*>(frame.GetPaneEvent());
    return pane && pane->m_hWnd ? pane : nullptr;
}

fddevtree::CDlgPaneDev* DevPane(const CCorvanaDlg& frame) {
    auto* pane = static_cast<fddevtree::CDlgPaneDev*>(frame.GetPaneDev());
    return pane && pane->m_hWnd ? pane : nullptr;
}

CMainLaunchers* Launchers(const CCorvanaDlg& frame) { return frame.GetMainTools() ? &frame.GetMainTools()->launchers() : nullptr; }

// the event pane names vehicles by their id (not a device id)
FleetHandle VehicleById(int vehiId) { return COMMONMGRVEHI_FindDvsDeviceByID(vehiId); }

// Device pane and navigation pane.
void WireDevicePane(CCorvanaDlg& frame, EventPaneHooks& h) {
    CCorvanaDlg* f = &frame;
    h.selectDevice = [f](int vehiId) {
        if (auto* dev = DevPane(*f)) dev->SelectDevice(vehiId);
    };
    h.locateDevice = [f](int vehiId) {
        if (auto* dev = DevPane(*f)) dev->LocateDevice(vehiId);
    };
    h.updateDevice = [f](int vehiId) {
        auto* dev = DevPane(*f);
        if (FleetHandle v = VehicleById(vehiId); dev && v) dev->UpdateDevice(v);
    };
    h.showDriverNames = [f](const std::set<int>& devices) {
        if (auto* dev = DevPane(*f)) dev->ShowNameSuffixes(devices);
    };
    h.virtualGroupMembers = [](int group) {
        std::vector<int> ids;
        if (fddevtree::VirtualGroup* g = fddevtree::CVirtualGroupMgr::Instance().FindGroup(group))
            ids.assign(g->order.begin(), g->order.end());
        return ids;
    };
    h.pickDevices = [f] {
        std::vector<int> chosen;
        CDlgDevList picker(f);
        picker.m_bMultiSelect = 1;
        if (picker.DoModal() == portui::IDOK) chosen.assign(picker.m_lstCheckedDevs.begin(), picker.m_lstCheckedDevs.end());
        return chosen;
    };
    h.setStatusDevice = [f](int devId) {
        if (CDlgPaneNav* nav = f->GetPaneNav()) nav->SetStatusDevice(devId);
    };
    // the tree's icons and check marks of monitored vehicles
    h.updateTreeIcons = [f](int vehiId, bool monitored) {
        auto* dev = DevPane(*f);
        if (FleetHandle v = VehicleById(vehiId); dev && v)
            fddevtree::CVirtualGroupMgr::Instance().UpdateTreeIcons(&dev->Tree(), 0, v, monitored);
    };
    h.itemImage = [f](int vehiId) {
        auto* dev = DevPane(*f);
        const portui::HTREEITEM item =
            dev ? fddevtree::CDevCtrlMgr::Instance().FindDevItem(&dev->Tree(), vehiId) : portui::HTREEITEM{};
        return item ? dev->GetItemImage(item) : -1;
    };
    h.updateDeviceListStatus = [f](const std::vector<int>& vehicles) {
        auto* dev = DevPane(*f);
        if (!dev) return;
        std::set<int> ids;
        std::map<int, portui::HTREEITEM> items;
        for (int id : vehicles)
            if (const portui::HTREEITEM item = fddevtree::CDevCtrlMgr::Instance().FindDevItem(&dev->Tree(), id)) {
                ids.insert(id);
                items.emplace(id, item);
            }
        if (!ids.empty()) dev->UpdateDeviceListStatus(ids, items);
    };
    // the bottom strip counts the fleet on its worker every 15 s: the log line of a
    // refresh round takes its figure rather than walk the whole fleet on this thread
    h.onlineVehicles = [f] {
        const CDlgBottom* bottom = f->GetDlgBottom();
        const CDlgRealBottom* strip = bottom ? bottom->GetRealBottom() : nullptr;
        if (strip && strip->countsReceived() > 0) return strip->counts().online;
        return COMMONMGRVEHI_GetOnlineDeviceNum();
    };
    // the periodic monitor refresh waits for the tree's subscriptions
    h.gpsSubscribed = [f] {
        auto* dev = DevPane(*f);
        return dev && dev->IsFilled();
    };
}

// The main window's tool windows, commands and the alarm windows.
void WireMainWindow(CCorvanaDlg& frame, EventPaneHooks& h) {
    CCorvanaDlg* f = &frame;
    h.showAlarmPictures = [f](const _tagGPSVehicleAlarm& alarm) {
        CMainLaunchers* l = Launchers(*f);
        IToolWindow* tool = l ? l->GetDlgAlarmPic() : nullptr;
        if (!tool || !tool->Wnd()) return;
        auto* viewer = static_cast<CDlgAlarmPic*>(tool->Wnd());
        if (!viewer->IsWindowVisible()) {
            viewer->CenterWindow();
            viewer->ShowWindow(portui::SW_SHOW);
        }
        // the pictures of the alarm before go; this alarm's are fetched
        viewer->SetAlarm(alarm);
    };
    h.showDevicePicture = [f](const _tagGPSVehicleAlarm& alarm) {
        if (CMainLaunchers* l = Launchers(*f)) l->ShowDevicePicture(alarm);
    };
    h.dispatch = [f](const std::string& dispatchId, int x, int y,
                     const std::vector<std::pair<std::wstring, int>>& targets) {
        CMainLaunchers* l = Launchers(*f);
        IToolWindow* tool = l ? l->GetDlgSendCMD() : nullptr;
        if (!tool || !tool->Wnd() || tool->Wnd()->IsWindowVisible()) return;
        // the alarm's dispatch: its id and the point the vehicles are sent to
        if (auto* dispatch = dynamic_cast<fddevcmd::CDlgSendCMD*>(tool->Wnd())) {
            dispatch->SetUseDispatchID(true);
            dispatch->SetDispatchID(dispatchId);
            dispatch->SetTargetPoint(x, y);
        }
        tool->FillDevices(targets);
        tool->Wnd()->CenterWindow();
        tool->Wnd()->ShowWindow(portui::SW_SHOW);
    };
    h.handlingReport = [f](const _tagGPSVehicleAlarm& alarm, int) { OpenJt808Window(35, alarm, f); };
    h.startListen = [](int devId) {
        StartDeviceCall(devId, 3, 0);
    };
    h.capturePicture = [f](int vehiId) {
        if (CMainLaunchers* l = Launchers(*f)) l->CaptureDevicePicture(vehiId, 0);
    };
    h.textMessage = [f](int devId) {
        CMainLaunchers* l = Launchers(*f);
        if (!l) return;
        if (COMMONVERSION_IsVersions(11)) {
            l->ShowSendCmdForDevice();
            return;
        }
        l->ShowCmdSend();
        if (devId) l->CmdSendAddTarget(3, devId);
    };
    h.showAdminRegion = [f] {
        if (CMainLaunchers* l = Launchers(*f)) l->ShowAdminRegion();
    };
}

// The event pane's map object commands: edit an object, keep the area upload's list.
void WireEventPaneObjects(CCorvanaDlg& frame, EventPaneHooks& h) {
    CCorvanaDlg* f = &frame;
    h.editMapObject = EditEventPaneMapObject;
    h.areaUpload = [f](int markerId, int kind) {
        CMainLaunchers* l = Launchers(*f);
        if (!l) return;
        _tagGPSMapMarker m{};
        if (!COMMONMYMAP_FindMapMarker(markerId, m)) m.nID = markerId;
        if (kind == 0) l->AreaUploadAddArea(&m);
        else if (kind == 1) l->AreaUploadUpdateArea(&m);
        else l->AreaUploadRemoveArea(&m);
    };
}

}  // namespace

void WireAlarms(CCorvanaDlg& frame) {
    // The alarm plug-ins name, format and route every alarm: without them nothing
    // reaches the lists. Loaded once for the program's run.
    if (CAlarmPluginMgr::Instance().Count() == 0) CAlarmPluginMgr::Instance().LoadPlugins();
    // the device configuration plug-ins, once the alarm plug-ins are there
    fdcfg::CPluginDeviceConfigMgr* config = fdcfg::CPluginDeviceConfigMgr::GetInstance();
    if (!config->loaded()) config->LoadPlugins();
    CDlgPaneEvent* pane = EventPane(frame);
    if (!pane) return;
    // (the other areas set their own hooks of the pane too: nothing is reset here)
    EventPaneHooks& h = pane->Hooks();
    WireDevicePane(frame, h);
    WireMainWindow(frame, h);
    WireEventPaneObjects(frame, h);
    // the edition's own alarm commands and shield saving
    pane->SetEdition(&CVersionForUndefine::Instance());
    CDlgAlarmShiledSet::SetEdition(&CVersionForUndefine::Instance());
    g_wired = pane;
}

bool AlarmEditionLinked() { return g_wired && g_wired->Edition() && CDlgAlarmShiledSet::Edition(); }

void UnwireAlarms() {
    if (g_wired) {
        g_wired->Hooks() = EventPaneHooks{};
        g_wired->SetEdition(nullptr);
    }
    g_wired = nullptr;
    CDlgAlarmShiledSet::SetEdition(nullptr);
}

}  // namespace fdapp
