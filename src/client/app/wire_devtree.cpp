// The device tree's hooks into the session's other panes: the device pane reaches the
// video area, the event pane, the main window's alarm work and launchers, the track
// window, the tool pane's status page and the channel-group pane through these.
#include <QtCore/QString>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/alarm/ui/dlg_pane_event.h"
#include "main_window.h"
#include "dlg_pane_cam.h"
#include "dlg_pane_nav.h"
#include "wiring.h"
#include "client/devtree/pane_links.h"
#include "client/devtree/dialogs/dev_pane_launch.h"
#include "client/devtree/dialogs/dlg_pane_channel_group.h"
#include "client/map/ui/dlg_pane_map.h"
#include "client/map/ui/dlg_pane_track_new.h"
#include "client/shell/sub_vehi.h"
#include "client/messages/popup_toast.h"
#include "main_tools.h"
#include "client/video/dlg_pane_preview.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/gps_records.h"

namespace fdapp {

namespace {

CCorvanaDlg* g_frame = nullptr;

CDlgPaneEvent* EventPane() { return g_frame ? static_cast<CDlgPaneEvent*>(g_frame->GetPaneEvent()) : nullptr; }
CDlgPanePreview* VideoArea() { return g_frame ? g_frame->GetPanePreview() : nullptr; }
CDlgPaneMap* MapPane() { return g_frame ? static_cast<CDlgPaneMap*>(g_frame->GetPaneMap()) : nullptr; }
CMainTools* Shell() { return g_frame ? g_frame->GetMainTools() : nullptr; }

// The event pane's operation when the pane exists.
template <class F>
void OnEventPane(F f) {
    if (CDlgPaneEvent* pane = EventPane()) f(*pane);
}

// The windows of other areas the device pane's commands open; false for a name no
// window here answers (the operator is told it is not available yet).
bool LaunchWindow(const std::string& name, const devtree_dialogs::LaunchTarget& t) {
    CMainTools* shell = Shell();
    if (!shell) return false;
    CMainLaunchers& l = shell->launchers();
    // a window of the main window shows with the selection's target added: the
    // selected device, else the group or the fleet
    auto targetKind = [&] { return t.kind == 3 ? 3 : t.kind == 2 ? 2 : 1; };
    auto targetId = [&] { return t.kind == 3 ? t.deviceId : t.kind == 2 ? t.id : 0; };
    // (a window that is not available tells the operator so itself)
    if (name == "CmdSend") {
        if (!l.Ensure(ToolId::CmdSend)) return true;
        l.ShowCmdSend();
        l.CmdSendAddTarget(targetKind(), targetId());
    } else if (name == "TransDataSend") {
        if (!l.Ensure(ToolId::TransDataSend)) return true;
        l.ShowTransDataSend();
        l.TransDataSendAddTarget(targetKind(), targetId());
    } else if (name == "SendFileToDev") {
        if (!l.Ensure(ToolId::SendFileToDev)) return true;
        l.ShowSendFileToDev();
        l.SendFileToDevAddTarget(targetKind(), targetId());
    } else if (name == "AreaUpload") {
        if (l.IsAreaUploadBusy() || !l.Ensure(ToolId::AreaUpload)) return true;
        l.ShowAreaUpload();
        l.AreaUploadAddTarget(targetKind(), targetId());
    } else if (name == "DevUpgrade") {
        if (!l.Ensure(ToolId::DevUpgrade)) return true;
        l.ShowDevUpgrade();
        l.DevUpgradeAddTarget(targetKind(), targetId());
    } else if (name == "DevInfo") {
        l.ShowDevInfo(t.deviceId);
    } else if (name == "ParamConfig") {
        l.ShowParamConfig(t.deviceId, t.value);
    } else if (name == "DoDevStatus") {
        l.ShowDoDevStatus(t.deviceId, t.value);
    } else if (name == "CaptureDevicePicture") {
        l.CaptureDevicePicture(t.vehicleId, t.channel);
    } else if (name == "TalkbackStart") {  // a push-to-talk device
        l.ShowKeshTalkBack();
    } else if (name == "VehicleTracking") {
        CDlgPaneMap* map = MapPane();
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(t.vehicleId);
        if (!map || !v) return false;
        if (map->IsVehicleTracked(t.vehicleId)) {
            map->DeleteVehicleTrack(t.vehicleId);
        } else if (const _GPSVehicleState* s = COMMONVEHICLE_GetVehiRunning(v)) {
            const _tagGPSVehicleGps& gps = s->Gps;
            map->InsertVehicleTrack(t.vehicleId, QString::number(gps.nLongitude / 1e6, 'f', 6).toStdWString(),
                                    QString::number(gps.nLatitude / 1e6, 'f', 6).toStdWString());
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace

void WireDeviceTree(CCorvanaDlg& frame) {
    g_frame = &frame;
    fddevtree::CDevPaneLinks& k = fddevtree::DevPaneLinks();
    k.preview = [] { return VideoArea(); };
    k.refillChannelGroups = [] {
        CDlgPaneNav* nav = g_frame ? g_frame->GetPaneNav() : nullptr;
        if (auto* groups = nav ? static_cast<CDlgPaneChannelGroup*>(nav->GetPaneChannelGroup()) : nullptr)
            groups->RefillTree();
    };
    // event pane
    k.addAlarm = [](const _tagGPSVehicleAlarm& r) { OnEventPane([&](CDlgPaneEvent& p) { p.AddAlarm(&r); }); };
    k.addEvent = [](_tagEventInfo* e) {
        if (CDlgPaneEvent* p = EventPane())
            p->AddEvent(e, 0);
        else
            GetEventPool().Free(e);
    };
    k.updateVehiRunning = [](int id) { OnEventPane([&](CDlgPaneEvent& p) { p.UpdateVehiRunning(id); }); };
    k.addVehiRunning = [](int id) { OnEventPane([&](CDlgPaneEvent& p) { p.AddVehiRunning(id); }); };
    k.addVehiRunningList = [](const std::vector<int>& ids, bool locate) {
        OnEventPane([&](CDlgPaneEvent& p) {
            p.AddVehiRunningList(ids);
            if (locate && ids.size() == 1) p.LocateVehiRunning(ids.front());
        });
    };
    k.delVehiRunning = [](int id) { OnEventPane([&](CDlgPaneEvent& p) { p.DelVehiRunning(id); }); };
    k.addAllToMonitor = [](int mask) { OnEventPane([&](CDlgPaneEvent& p) { p.AddAllToMonitor(mask); }); };
    k.removeAllFromMonitor = [](int mask) { OnEventPane([&](CDlgPaneEvent& p) { p.RemoveAllFromMonitor(mask); }); };
    k.clearVehiRunning = [] { OnEventPane([](CDlgPaneEvent& p) { p.ClearVehiRunning(); }); };
    k.markMonitoredInTree = [](const std::map<int, portui::HTREEITEM>& items) {
        std::vector<int> ids;
        ids.reserve(items.size());
        for (const auto& [id, item] : items) ids.push_back(id);
        OnEventPane([&](CDlgPaneEvent& p) { p.MarkMonitoredInTree(ids); });
    };
    k.refreshMonitorRows = [] { OnEventPane([](CDlgPaneEvent& p) { p.RefreshMonitorRows(); }); };
    k.locateVehiRunning = [](int id) { OnEventPane([&](CDlgPaneEvent& p) { p.LocateVehiRunning(id); }); };
    k.resolveAddress = [](int id) { OnEventPane([&](CDlgPaneEvent& p) { p.ParseVehicleAddress(id); }); };
    k.addGroupToMonitor = [](int g, int m) { OnEventPane([&](CDlgPaneEvent& p) { p.AddGroupToMonitor(g, m); }); };
    k.removeGroupFromMonitor = [](int g, int m) {
        OnEventPane([&](CDlgPaneEvent& p) { p.RemoveGroupFromMonitor(g, m); });
    };
    k.addVirtualGroupToMonitor = [](int n, int m) {
        OnEventPane([&](CDlgPaneEvent& p) { p.AddVirtualGroupToMonitor(n, m); });
    };
    k.removeVirtualGroupFromMonitor = [](int n, int m) {
        OnEventPane([&](CDlgPaneEvent& p) { p.RemoveVirtualGroupFromMonitor(n, m); });
    };
    // main window: the alarm feed watches the pane's devices
    k.setAlarmSubDevices = [](std::vector<char> packed, int count) {
        CSubVehiAlarm::Instance().SetDevicesLater(std::move(packed), count);
    };
    k.raiseStateAlarm = [](FleetHandle vehicle, const _tagGPSVehicleAlarm& record, bool online) {
        if (CMainTools* shell = Shell()) shell->linkage().RaiseStateAlarm(vehicle, record, online);
    };
    k.addVehicleEvent = [](int vehicleId, int channel) {
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(vehicleId);
        if (CMainTools* shell = Shell(); shell && v) shell->linkage().AddVehicleEvent(v, channel);
    };
    k.showPopupTip = [](const std::wstring& title, const std::wstring& text) { ShowPopupTip(text, title); };
    k.systemSetup = [] { return g_frame ? g_frame->GetDlgSystemSetup() : nullptr; };
    // track window, tool pane
    k.setTrackVehicle = [](int id) {
        if (CDlgPaneTrackNew* track = g_frame ? g_frame->GetPaneTrack() : nullptr) track->SetTrackVehicle(id);
    };
    k.setStatusDevice = [](int id) {
        CDlgPaneNav* nav = g_frame ? g_frame->GetPaneNav() : nullptr;
        if (CDlgPaneCam* cam = nav ? nav->GetPaneCam() : nullptr) cam->SetStatusDevice(id);
    };
    devtree_dialogs::SetLauncher(&LaunchWindow);
}

void UnwireDeviceTree() {
    devtree_dialogs::SetLauncher(nullptr);
    fddevtree::DevPaneLinks() = fddevtree::CDevPaneLinks();
    g_frame = nullptr;
}

}  // namespace fdapp
