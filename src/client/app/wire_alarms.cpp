// The event pane's links to the device pane, the navigation pane and the main window's
// windows, and the alarm work's calls into the event pane. Every link reaches its
// window through the main window's accessors when it runs, so a pane that is missing
// at that moment makes the call do nothing.
#include <QtWidgets/QWidget>

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/controls/msg_tip.h"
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
#include "session_areas.h"
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/devtree/virtual_group_mgr.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "main_tools.h"
#include "client/shell/vehicle_running.h"
#include "client/messages/platform_message.h"
#include "fleetbase/common_map.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/editions.h"
#include "foundation/log_file.h"

namespace fdapp {

namespace {

CDlgPaneEvent* EventPane(const CCorvanaDlg& frame) {
    auto* pane = static_cast<CDlgPaneEvent*>(frame.GetPaneEvent());
    return pane && pane->m_hWnd ? pane : nullptr;
}

fddevtree::CDlgPaneDev* DevPane(const CCorvanaDlg& frame) {
    auto* pane = static_cast<fddevtree::CDlgPaneDev*>(frame.GetPaneDev());
    return pane && pane->m_hWnd ? pane : nullptr;
}

CMainLaunchers* Launchers(const CCorvanaDlg& frame) { return frame.GetMainTools() ? &frame.GetMainTools()->launchers() : nullptr; }

// The device pane, its tree and the navigation pane, reached through the main window
// when a call runs: a pane that is missing at that moment makes the call do nothing.
class EventPaneDevices final : public fdalarm::IEventPaneDevices {
public:
    explicit EventPaneDevices(CCorvanaDlg& frame) : f_(frame) {}

    void SelectDevice(fleetbase::VehicleId vehicle) override {
        if (auto* dev = DevPane(f_)) dev->SelectDevice(vehicle);
    }
    void LocateDevice(fleetbase::VehicleId vehicle) override {
        if (auto* dev = DevPane(f_)) dev->LocateDevice(vehicle);
    }
    // the tree's icons and check marks of monitored vehicles
    void UpdateTreeIcons(fleetbase::VehicleId vehicle, bool monitored) override {
        auto* dev = DevPane(f_);
        if (FleetHandle v = fleetbase::VehicleHandle(vehicle); dev && v)
            fddevtree::CVirtualGroupMgr::Instance().UpdateTreeIcons(&dev->Tree(), 0, v, monitored);
    }
    void UpdateDevice(fleetbase::VehicleId vehicle) override {
        auto* dev = DevPane(f_);
        if (FleetHandle v = fleetbase::VehicleHandle(vehicle); dev && v) dev->UpdateDevice(v);
    }
    int ItemImage(fleetbase::VehicleId vehicle) override {
        auto* dev = DevPane(f_);
        const portui::HTREEITEM item =
            dev ? fddevtree::CDevCtrlMgr::Instance().FindDevItem(&dev->Tree(), vehicle) : portui::HTREEITEM{};
        return item ? dev->GetItemImage(item) : -1;
    }
    void ShowDriverNames(const std::set<fleetbase::DeviceId>& devices) override {
        if (auto* dev = DevPane(f_)) dev->ShowNameSuffixes(devices);
    }
    void UpdateDeviceListStatus(const std::vector<fleetbase::VehicleId>& vehicles) override {
        auto* dev = DevPane(f_);
        if (!dev) return;
        std::set<fleetbase::VehicleId> ids;
        std::map<fleetbase::VehicleId, portui::HTREEITEM> items;
        for (fleetbase::VehicleId vehicle : vehicles)
            if (const portui::HTREEITEM item =
                    fddevtree::CDevCtrlMgr::Instance().FindDevItem(&dev->Tree(), vehicle)) {
                ids.insert(vehicle);
                items.emplace(vehicle, item);
            }
        if (!ids.empty()) dev->UpdateDeviceListStatus(ids, items);
    }
    // the strip in sight counts the fleet on its worker within a second of a change: the
    // log line of a refresh round takes its figure rather than walk the whole fleet on
    // this thread (the bottom bar's strip, or edition 12's under the top bar; with both
    // out of sight, as in full screen, the last count taken in sight)
    int OnlineVehicles() override {
        const CDlgBottom* bottom = f_.GetDlgBottom();
        const CDlgRealBottom* strips[] = {bottom ? bottom->GetRealBottom() : nullptr, f_.GetRealStrip()};
        const CDlgRealBottom* counted = nullptr;
        for (const CDlgRealBottom* strip : strips) {
            if (!strip || strip->countsReceived() == 0) continue;
            if (strip->IsWindowVisible()) return strip->counts().online;
            if (!counted) counted = strip;
        }
        if (counted) return counted->counts().online;
        return COMMONMGRVEHI_GetOnlineDeviceNum();
    }
    // the periodic monitor refresh waits for the tree's subscriptions
    bool GpsSubscribed() override {
        auto* dev = DevPane(f_);
        return dev && dev->IsFilled();
    }
    // the picker ticks vehicles: each stands for its main device
    std::vector<fleetbase::DeviceId> PickDevices() override {
        std::vector<fleetbase::DeviceId> chosen;
        CDlgDevList picker(&f_);
        picker.m_bMultiSelect = 1;
        if (picker.DoModal() != portui::IDOK) return chosen;
        for (fleetbase::VehicleId id : picker.m_lstCheckedDevs) {
            const FleetHandle vehicle = fleetbase::VehicleHandle(id);
            const FleetHandle main = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 6) : FleetHandle{};
            if (main) chosen.emplace_back(COMMONDEV_GetDevInt(main, 1));
        }
        return chosen;
    }
    std::vector<fleetbase::VehicleId> VirtualGroupMembers(int group) override {
        std::vector<fleetbase::VehicleId> ids;
        if (fddevtree::VirtualGroup* g = fddevtree::CVirtualGroupMgr::Instance().FindGroup(group))
            ids.assign(g->order.begin(), g->order.end());
        return ids;
    }
    void SetStatusDevice(fleetbase::VehicleId vehicle) override {
        if (CDlgPaneNav* nav = f_.GetPaneNav()) nav->SetStatusDevice(vehicle);
    }

private:
    CCorvanaDlg& f_;
};

// The device pane's control commands, reached through the main window when a call
// runs.
class EventPaneDeviceCommands final : public fdalarm::IEventPaneDeviceCommands {
public:
    explicit EventPaneDeviceCommands(CCorvanaDlg& frame) : f_(frame) {}

    // the control window is for the alarm's vehicle (its main device), shown selected
    // in the tree; a vehicle the tree does not show gets no window, with a word
    void SendCtrlWithText(fleetbase::VehicleId vehicle) override {
        auto* dev = DevPane(f_);
        if (!dev || !fddevtree::CDevCtrlMgr::Instance().FindDevItem(&dev->Tree(), vehicle)) {
            CLogFileA::GetInstance()->WriteLog(1, "Alarm list: vehicle %d is not in the device tree", vehicle.value);
            fdclient::ShowMsgTipById(90041);
            return;
        }
        dev->LocateDevice(vehicle);
        dev->SendCtrlTo(vehicle, 18, 0);
    }

private:
    CCorvanaDlg& f_;
};

// The main window's tool windows, commands and the alarm windows.
class EventPaneWindows final : public fdalarm::IEventPaneWindows {
public:
    EventPaneWindows(CCorvanaDlg& frame, VideoArea& video, MapsArea& maps) : f_(frame), video_(video), maps_(maps) {}

    void ShowAlarmPictures(const _tagGPSVehicleAlarm& alarm) override {
        CMainLaunchers* l = Launchers(f_);
        IToolWindow* tool = l ? l->GetDlgAlarmPic() : nullptr;
        if (!tool || !tool->Wnd()) return;
        auto* viewer = static_cast<CDlgAlarmPic*>(tool->Wnd());
        if (!viewer->IsWindowVisible()) {
            viewer->CenterWindow();
            viewer->ShowWindow(portui::SW_SHOW);
        }
        // the pictures of the alarm before go; this alarm's are fetched
        viewer->SetAlarm(alarm);
    }
    void ShowDevicePicture(const _tagGPSVehicleAlarm& alarm) override {
        if (CMainLaunchers* l = Launchers(f_)) l->ShowDevicePicture(alarm);
    }
    void Dispatch(const std::string& dispatchId, int x, int y,
                  const std::vector<std::pair<std::wstring, fleetbase::DeviceId>>& targets) override {
        CMainLaunchers* l = Launchers(f_);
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
    }
    void HandlingReport(const _tagGPSVehicleAlarm& alarm, fleetbase::VehicleId) override {
        OpenJt808Window(35, alarm, f_.Jt808Session(), &f_);
    }
    const IJt808Session& Jt808Session() const override { return f_.Jt808Session(); }
    void StartListen(fleetbase::DeviceId device) override { video_.StartDeviceCall(device, 3, 0); }
    void CapturePicture(fleetbase::VehicleId vehicle) override {
        if (CMainLaunchers* l = Launchers(f_)) l->CaptureDevicePicture(vehicle, 0);
    }
    void TextMessage(fleetbase::DeviceId device) override {
        CMainLaunchers* l = Launchers(f_);
        if (!l) return;
        if (COMMONVERSION_IsVersions(edition::kCallStatus)) {
            l->ShowSendCmdForDevice();
            return;
        }
        l->ShowCmdSend();
        if (device) l->CmdSendAddTarget(fddevcmd::CmdTarget::Device(device));
    }
    void ShowAdminRegion() override {
        if (CMainLaunchers* l = Launchers(f_)) l->ShowAdminRegion();
    }
    // the area upload's list follows the user's map objects
    void AreaUpload(int markerId, int kind) override {
        CMainLaunchers* l = Launchers(f_);
        if (!l) return;
        _tagGPSMapMarker m{};
        if (!COMMONMYMAP_FindMapMarker(markerId, m)) m.nID = markerId;
        if (kind == 0) l->AreaUploadAddArea(&m);
        else if (kind == 1) l->AreaUploadUpdateArea(&m);
        else l->AreaUploadRemoveArea(&m);
    }
    void EditMapObject(int id, int kind) override { maps_.EditMapObject(id, kind); }

private:
    CCorvanaDlg& f_;
    VideoArea& video_;
    MapsArea& maps_;
};

}  // namespace

// What was wired, for the session.
struct AlarmsArea::State {
    CDlgPaneEvent* wired = nullptr;  // the event pane linked (none when the main window has none)
    std::unique_ptr<EventPaneDevices> devices;
    std::unique_ptr<EventPaneDeviceCommands> commands;
    std::unique_ptr<EventPaneWindows> windows;
};

void AlarmsArea::BindAlarmPlugins() {
    // the libraries and their entry points only: a plug-in starts with the user's
    // alarm action folder, known once the session's settings are read
    CAlarmPluginMgr::Instance().BindPlugins();
}

void AlarmsArea::LoadConfigPlugins() {
    fdcfg::CPluginDeviceConfigMgr* config = fdcfg::CPluginDeviceConfigMgr::GetInstance();
    if (!config->loaded()) config->LoadPlugins();
}

AlarmsArea::AlarmsArea(CCorvanaDlg& frame, VideoArea& video, MapsArea& maps) : state_(std::make_unique<State>()) {
    // The alarm plug-ins name, format and route every alarm: without them nothing
    // reaches the lists. Started once for the program's run, with the user's alarm
    // action folder (bound first when the login did not leave time for it).
    if (!CAlarmPluginMgr::Instance().StartPlugins())
        CLogFileA::GetInstance()->WriteLog(1, "Alarm wiring: the alarm plug-ins were not started");
    LoadConfigPlugins();
    CDlgPaneEvent* pane = EventPane(frame);
    if (!pane) {
        CLogFileA::GetInstance()->WriteLog(1, "Alarm wiring: the main window has no event pane to link");
        return;
    }
    State& s = *state_;
    s.devices = std::make_unique<EventPaneDevices>(frame);
    s.commands = std::make_unique<EventPaneDeviceCommands>(frame);
    s.windows = std::make_unique<EventPaneWindows>(frame, video, maps);
    pane->LinkDevices(s.devices.get());
    pane->LinkDeviceCommands(s.commands.get());
    pane->LinkWindows(s.windows.get());
    // the edition's own alarm commands and shield saving; the edition whose fleet
    // carries no groups for the monitoring
    pane->SetEdition(&CVersionForUndefine::Instance());
    pane->SetMonitorEdition(&CVersionForPwik::Instance());
    s.wired = pane;
}

void AlarmsArea::AddMissing(std::vector<std::string>& missing) const {
    if (!state_->wired) {
        missing.emplace_back("events.pane");
        return;
    }
    state_->wired->AddMissingLinks(missing);
}

bool AlarmsArea::EditionLinked() const {
    return state_->wired && state_->wired->Edition() && state_->wired->MonitorEdition();
}

AlarmsArea::~AlarmsArea() {
    State& s = *state_;
    if (s.wired) {
        s.wired->LinkDevices(nullptr);
        s.wired->LinkDeviceCommands(nullptr);
        s.wired->LinkWindows(nullptr);
        s.wired->SetEdition(nullptr);
        s.wired->SetMonitorEdition(nullptr);
    }
    s.wired = nullptr;
    s.devices.reset();
    s.commands.reset();
    s.windows.reset();
}

}  // namespace fdapp
