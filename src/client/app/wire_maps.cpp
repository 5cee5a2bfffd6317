// The map area's links to the other panes of the main window: the map panes'
// requests (marker dialog, event pane lists, live video, talk, device dialogs, alarm
// markers), the alarm markers and the event pane drawing on the main map, the fence
// and map object dialogs reaching the event pane, the status pane and the track page.
#include <QtCore/QDateTime>

#include <memory>
#include <string>
#include <vector>

#include "client/alarm/alarm_data_manager.h"
#include "client/alarm/alarm_marker_manager.h"
#include "client/alarm/main_map_view.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/alarm/ui/dlg_alarm_pic.h"
#include "client/devcmd/dlg_res_search.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "main_window.h"
#include "dlg_pane_nav.h"
#include "client_app.h"
#include "edition_behaviours.h"
#include "session_areas.h"
#include "client/devtree/dialogs/dev_pane_commands.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "client/map/fences/dlg_admin_region.h"
#include "client/map/map_ids.h"
#include "client/map/fences/dlg_dev_search_fence.h"
#include "client/map/fences/dlg_dev_search_fence_multi.h"
#include "client/map/fences/dlg_marker_point.h"
#include "client/map/fences/fence_pane_links.h"
#include "client/map/ui/dlg_pane_map_manager.h"
#include "client/map/ui/dlg_pane_track_new.h"
#include "client/topbar/dlg_top_tag.h"
#include "client/topbar/shell_open.h"
#include "main_tools.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/voice_talkback.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "port/codepage.h"
#include "foundation/log_file.h"
#include "client/record/dlg_rec_search_condition.h"
#include "client/record/dlg_rec_search.h"
#include "client/record/dlg_rec_search_info.h"
#include "tool_windows.h"
#include "app_msg_tip.h"

namespace fdapp {

namespace {

using portui::CWnd;

// The panes are reached through the main window when a call runs (none once the
// session has ended, for the links that outlive it).
CDlgPaneMap* MainMap(const CCorvanaDlg* frame) {
    CDlgMain* main = frame ? frame->GetDlgMain() : nullptr;
    auto* box = main ? static_cast<CDlgPaneMapManager*>(main->GetPaneMapManager()) : nullptr;
    return box ? box->GetMapPane() : nullptr;
}

CDlgPaneMap* TrackMap(const CCorvanaDlg* frame) {
    CDlgPaneTrackNew* track = frame ? frame->GetPaneTrack() : nullptr;
    return track ? track->GetMapPane() : nullptr;
}

// The two maps that show the user's map objects.
std::vector<CDlgPaneMap*> ObjectMaps(const CCorvanaDlg* frame) {
    std::vector<CDlgPaneMap*> out;
    for (CDlgPaneMap* m : {MainMap(frame), TrackMap(frame)})
        if (m) out.push_back(m);
    return out;
}

CDlgPaneEvent* EventPane(const CCorvanaDlg* frame) {
    return frame ? static_cast<CDlgPaneEvent*>(frame->GetPaneEvent()) : nullptr;
}

// The recording page's list of found files and downloads.
fdrecord::CDlgRecSearchInfo* RecordList(const CCorvanaDlg& frame) {
    fdrecord::CDlgRecSearch* page = frame.GetDlgRecSearch();
    return page ? page->GetSearchInfo() : nullptr;
}

CMainLaunchers* Launchers(const CCorvanaDlg* frame) {
    CMainTools* shell = frame ? frame->GetMainTools() : nullptr;
    return shell ? &shell->launchers() : nullptr;
}

fleetbase::DeviceId DevIdOf(FleetHandle device) {
    const int id = device ? COMMONDEV_GetDevInt(device, 1) : 0;
    return id > 0 ? fleetbase::DeviceId(id) : fleetbase::DeviceId();
}

std::wstring DevIdno(FleetHandle device) {
    const char* idno = device ? COMMONDEV_GetIDNOForChar(device) : nullptr;
    return idno ? port::AnsiToWide(idno) : std::wstring();
}

// The session's side of the fence and map object dialogs: the event pane, the
// status pane and the track page. Shared with the tool windows that hold it, which
// outlive the session's area: once the area has gone its calls reach no pane.
class FenceLinks final : public IMapObjectEditLinks,
                         public IFenceVehicleLinks,
                         public ITrackReplayLinks,
                         public IRegionListLinks {
public:
    void UpdateMapMarker(const _tagGPSMapMarker& m) override {
        if (CDlgPaneEvent* event = EventPane(frame_)) event->UpdateMapMarker(m);
    }
    void UpdateMapLine(const _tagGPSMapLine& line, int oldId) override {
        CDlgPaneEvent* event = EventPane(frame_);
        if (line.nID == oldId) {
            if (event) event->UpdateMapLine(line);
            return;
        }
        // stored anew under the platform's id: the old object leaves the maps
        for (CDlgPaneMap* map : ObjectMaps(frame_)) map->DeleteLine(oldId);
        if (CDlgPaneMap* map = MainMap(frame_)) map->InsertLine(line, portui::TRUE);
        if (event) event->AddMapLine(line);
    }
    void LocateVehiRunning(fleetbase::VehicleId vehicle) override {
        if (CDlgPaneEvent* event = EventPane(frame_)) event->LocateVehiRunning(vehicle);
    }
    void SetStatusDevice(fleetbase::VehicleId vehicle) override {
        CDlgPaneNav* nav = frame_ ? frame_->GetPaneNav() : nullptr;
        const FleetHandle handle = fleetbase::VehicleHandle(vehicle);
        if (nav && handle && COMMONVEHICLE_GetDevInfo(handle, 1)) nav->SetStatusDevice(vehicle);
    }
    void ReplayTrack(const _tagTrackPlayInfo& info) override {
        if (!frame_) return;
        if (auto* tag = static_cast<fdtopbar::CDlgTopTag*>(frame_->GetDlgTopTag())) tag->OnTrackPage();
        CDlgPaneTrackNew* track = frame_->GetPaneTrack();
        CDlgPaneTrackBackControl* control = track ? track->GetTrackBackControl() : nullptr;
        if (!control) return;
        control->StopSearch();
        control->SetTrackPlayInfo(info);
        control->OnSearch();
    }
    // posted: the event pane's list follows on its own turn
    void RegionsChanged(int shown) override {
        if (eventPane_) port::PostMessage(eventPane_, WM_EVENT_REGIONS_CHANGED, portui::WPARAM(shown), 0);
    }

    // The main window and its event pane's window while the session's area exists
    // (none before and after).
    CCorvanaDlg* frame_ = nullptr;
    port::HWND eventPane_ = 0;
};

// The fence tool windows of the main window, made with their links (which they keep).
class SearchFenceTool final : public IToolWindow {
public:
    SearchFenceTool(std::shared_ptr<FenceLinks> links, portui::UINT templateId, CWnd* parent)
        : links_(std::move(links)), dlg_(links_.get(), parent) {
        made_ = dlg_.Create(templateId, parent);
        if (made_) dlg_.ShowWindow(portui::SW_HIDE);
    }
    ~SearchFenceTool() override {
        if (made_ && dlg_.GetSafeHwnd()) dlg_.DestroyWindow();
    }
    CWnd* Wnd() override { return made_ ? &dlg_ : nullptr; }
    bool IsSearching() override { return dlg_.IsSearching(); }
    void SetFence(const void* fence) override {
        if (fence) dlg_.SetFence(*static_cast<const _tagGPSMapMarker*>(fence));
    }
    // shown: the vehicles inside the fence now; already open: the entries and exits
    void Prepare() override { dlg_.ShowVehiclesInFence(); }
    void Refresh() override { dlg_.StartQuery(); }

private:
    std::shared_ptr<FenceLinks> links_;
    CDlgDevSearchFence dlg_;
    bool made_ = false;
};

class AdminRegionTool final : public IToolWindow {
public:
    AdminRegionTool(std::shared_ptr<FenceLinks> links, portui::UINT templateId, CWnd* parent)
        : links_(std::move(links)), dlg_(links_.get(), parent) {
        made_ = dlg_.Create(templateId, parent);
        if (made_) dlg_.ShowWindow(portui::SW_HIDE);
    }
    ~AdminRegionTool() override {
        if (made_ && dlg_.GetSafeHwnd()) dlg_.DestroyWindow();
    }
    CWnd* Wnd() override { return made_ ? &dlg_ : nullptr; }

private:
    std::shared_ptr<FenceLinks> links_;
    CDlgAdministrativeRegion dlg_;
    bool made_ = false;
};

template <class Tool>
ToolFactory LinkedFactory(std::shared_ptr<FenceLinks> links, portui::UINT templateId) {
    return [links, templateId](CWnd* parent) -> std::unique_ptr<IToolWindow> {
        auto tool = std::make_unique<Tool>(links, templateId, parent);
        if (!tool->Wnd()) return nullptr;
        return tool;
    };
}

// The resource search's reach into the main window's tool windows. Shared with the
// map page's resource search pane, which lives as long as the page (after the
// session's area): once the area has gone it reaches no window.
class ResSearchLinks final : public fddevcmd::IResSearchLinks {
public:
    fddevcmd::CDlgSendCMD* DispatchWindow() override {
        CMainLaunchers* l = Launchers(frame_);
        IToolWindow* dispatch = l ? l->GetDlgSendCMD() : nullptr;
        return dispatch ? dynamic_cast<fddevcmd::CDlgSendCMD*>(dispatch->Wnd()) : nullptr;
    }
    void AlarmPicture() override {
        CMainLaunchers* l = Launchers(frame_);
        IToolWindow* pic = l ? l->GetDlgAlarmPic() : nullptr;
        if (!pic || !pic->Wnd() || pic->Wnd()->IsWindowVisible()) return;
        pic->Wnd()->CenterWindow();
        pic->Wnd()->ShowWindow(portui::SW_SHOW);
    }

    CCorvanaDlg* frame_ = nullptr;  // while the session's area exists
};

// The resource search pane with the links it keeps (made before the pane, gone after).
struct ResSearchLinksHolder {
    std::shared_ptr<ResSearchLinks> links;
};
class LinkedResSearch final : private ResSearchLinksHolder, public fddevcmd::CDlgResSearch {
public:
    LinkedResSearch(std::shared_ptr<ResSearchLinks> links, CWnd* parent)
        : ResSearchLinksHolder{std::move(links)}, CDlgResSearch(*ResSearchLinksHolder::links, parent) {}
};

// The marker, point and line dialog for an object just drawn (line mode for code 9)
// or a track saved as a line (code 4 in line mode).
bool RunNewObjectDialog(std::shared_ptr<FenceLinks> links, CWnd* parent, int code, const std::wstring& t1,
                        const std::wstring& t2, const std::wstring& t3, _tagGPSMapMarker* marker,
                        _tagGPSMapLine* line) {
    CDlgMarkerPoint dlg(*links, parent);
    if (line) dlg.SetMarkerType(2);
    dlg.SetNewObject(code, port::WideToAnsi(t1), port::WideToAnsi(t2), port::WideToAnsi(t3));
    if (dlg.DoModal() != portui::IDOK) return false;
    if (line) *line = dlg.GetLine();
    else if (marker) *marker = dlg.GetMarker();
    return true;
}

// An existing map object of the event pane's lists (1 marker or point, 2 line).
void EditMapObject(std::shared_ptr<FenceLinks> links, CCorvanaDlg& frame, int id, int kind) {
    CDlgMarkerPoint dlg(*links, &frame);
    if (kind == 2) {
        auto line = std::make_unique<_tagGPSMapLine>();
        if (!COMMONMYMAP_FindMapLine(id, *line)) return;
        dlg.SetLine(*line);
    } else {
        _tagGPSMapMarker m{};
        if (!COMMONMYMAP_FindMapMarker(id, m) && !COMMONMYMAP_FindMapPoint(id, m)) return;
        dlg.SetMarker(m);
    }
    dlg.InitFromData(kind == 2 ? 2 : 1);
    dlg.DoModal();
}

// Menu groups 2 and 3 of an alarm marker: the alarm the clicked marker shows (a marker
// whose alarm has gone meanwhile does nothing and says so).
void AlarmMarkerMenu(CCorvanaDlg& frame, uint32_t markerKey, int group) {
    const _tagGPSVehicleAlarm* alarm = CAlarmMarkerManager::Instance().AlarmOfMarker(int(markerKey));
    CMainLaunchers* launchers = Launchers(&frame);
    if (!launchers) return;
    if (!alarm) {
        CLogFileA::GetInstance()->WriteLog(2, "alarm marker %u: its alarm is no longer kept", markerKey);
        ShowMsgTipById(90043, QString(), 0);
        return;
    }
    if (group == 2) {
        if (alarm->nAlarmType == 130) {
            launchers->ShowDevicePicture(*alarm);
        } else if (alarm->nAlarmType == 38) {
            IToolWindow* tool = launchers->GetDlgAlarmPic();
            auto* pic = tool ? dynamic_cast<CDlgAlarmPic*>(tool->Wnd()) : nullptr;
            if (!pic) return;
            pic->SetAlarm(*alarm);
            pic->CenterWindow();
            pic->ShowWindow(portui::SW_SHOW);
        }
    } else if (group == 3) {
        CDlgDevList picker(&frame);
        picker.m_bMultiSelect = 1;
        picker.m_bShowChannels = 0;
        if (picker.DoModal() != portui::IDOK) return;
        IToolWindow* dispatch = launchers->GetDlgSendCMD();
        if (!dispatch || !dispatch->Wnd()) return;
        std::vector<std::pair<std::wstring, fleetbase::DeviceId>> devices;
        size_t gone = 0;
        for (const fleetbase::VehicleId picked : picker.m_lstCheckedDevs) {
            if (const FleetHandle v = fleetbase::VehicleHandle(picked))
                devices.emplace_back(COMMONVEHICLE_GetDevStr(v, 1), fleetbase::DeviceId(COMMONVEHICLE_GetDevInt(v, 11)));
            else
                ++gone;
        }
        // a vehicle that left the fleet while the picker was open has no device to send to
        if (gone)
            CLogFileA::GetInstance()->WriteLog(1, "dispatch: %zu chosen vehicles left the fleet before the window opened", gone);
        dispatch->FillDevices(devices);
        dispatch->Wnd()->CenterWindow();
        dispatch->Wnd()->ShowWindow(portui::SW_SHOW);
    }
}

void OpenLive(CCorvanaDlg& frame, FleetHandle vehicle, int channel) {
    CDlgPanePreview* preview = frame.GetPanePreview();
    if (!preview) return;
    if (COMMONLAYOUT_GetCurLayoutType() == 1) frame.SwitchLayout(3, 0);
    preview->RequestPreview(fdmap::VehicleIdOf(vehicle), channel, COMMONINI_ReadIniInt(17));
}

void Talkback(VideoArea& video, FleetHandle vehicle, FleetHandle device, CVoiceTalkBackPemt& calls) {
    if (!device) return;
    if (COMMONVERSION_IsVersions(edition::kSkin5)) {
        calls.DevCall(DevIdno(device), COMMONVEHICLE_GetDevStr(vehicle, 9), true);
        return;
    }
    // the tool pane's talk page talks with the whole device (it names the device in its
    // tips and ends the talk on any failure); without that page, one talk at a time
    // here: a running one is not ended for another
    if (video.StartDeviceCall(fleetbase::DeviceIdOf(device), 2, 98)) return;
    CVoiceTalkback& talk = CVoiceTalkback::Instance();
    if (talk.IsRunning()) {
        ShowMsgTipById(21010, QString(), 0);
        return;
    }
    if (talk.Start(DevIdno(device), 98) != 0) ShowMsgTipById(21002, QString(), 0);
}

// Monitoring goes through the tool pane's talk page too; without it, one channel is
// monitored at a time: a running monitoring is not ended for another.
void Monitor(VideoArea& video, FleetHandle device, int channel) {
    if (!device) return;
    const fleetbase::DeviceId devId = DevIdOf(device);
    if (video.StartDeviceCall(devId, 3, channel)) return;
    CVoiceMonitor& monitor = CVoiceMonitor::Instance();
    if (monitor.IsRunning()) {
        ShowMsgTipById(monitor.IsDevice(devId, channel) ? 25053 : 25052, QString(), 0);
        return;
    }
    if (monitor.Start(devId, channel) != 0) ShowMsgTipById(25049, QString(), 0);
}

// The Device submenu of a vehicle's marker, for the device whose submenu was picked.
// Cut and restore oil, power off and on take the device pane's path of the control
// command, aimed at that device.
void DeviceCommand(CCorvanaDlg& frame, DeviceTreeArea& deviceTree, FleetHandle device, int item) {
    CMainLaunchers* launchers = Launchers(&frame);
    const fleetbase::DeviceId devId = DevIdOf(device);
    if (!launchers || !devId) return;
    switch (item) {
    case 0:
        launchers->ShowDevInfo(devId);
        break;
    case 1:
        launchers->ShowParamConfig(devId, 0);
        break;
    case 2:
        // the main window's transfer windows, by the device (target kind 3)
        if (COMMONDEV_GetDevInt(device, 53)) {
            launchers->ShowDevUpgrade();
            launchers->DevUpgradeAddTarget(fddevcmd::CmdTarget::Device(devId));
        } else {
            launchers->ShowEquipmentPromote();
            launchers->EquipmentPromoteAddTarget(fddevcmd::CmdTarget::Device(devId));
        }
        break;
    case 3:
    case 4:
    case 5:
    case 6: {
        if (COMMONDEV_GetDevInt(device, item <= 4 ? 60 : 61) == 0) break;
        const FleetHandle vehicle = fleetbase::VehicleOfDevice(devId);
        if (!vehicle) break;
        // control codes 1 cut oil, 2 restore oil, 3 power off, 4 power on
        devtree_dialogs::LaunchTarget t;
        t.kind = 3;
        t.vehicle = fdmap::VehicleIdOf(vehicle);
        t.id = t.vehicle;
        t.device = devId;
        t.value = int(devtree_dialogs::CDevPaneCommands::CtrlValue(item - 2, 0, -1));
        deviceTree.LaunchWindow("SendCtrlSet", t);
        break;
    }
    default:
        break;
    }
}

void RestartClient(CCorvanaDlg& frame) {
    frame.RequestRestart();
    frame.PostMessage(portui::WM_CLOSE, 0, 0);
}

// The session's side of a map pane's commands.
class MapPaneHost final : public IMapPaneHost, private CVoiceTalkBackPemt::ITips {
public:
    MapPaneHost(CDlgPaneMap& pane, CCorvanaDlg& frame, VideoArea& video, DeviceTreeArea& deviceTree,
                std::shared_ptr<FenceLinks> fence)
        : pane_(pane), frame_(frame), video_(video), deviceTree_(deviceTree), fence_(std::move(fence)) {}

    bool RunMarkerDialog(int code, const std::wstring& t1, const std::wstring& t2, const std::wstring& t3,
                         _tagGPSMapMarker& marker, _tagGPSMapLine* line) override {
        return RunNewObjectDialog(fence_, &pane_, code, t1, t2, t3, &marker, line);
    }
    void AddEventMarker(const _tagGPSMapMarker& m) override {
        if (CDlgPaneEvent* event = EventPane(&frame_)) event->AddMapMarker(m);
    }
    void AddEventLine(const _tagGPSMapLine& l) override {
        if (CDlgPaneEvent* event = EventPane(&frame_)) event->AddMapLine(l);
    }
    void AlarmMarkerMenu(uint32_t key, int group) override { fdapp::AlarmMarkerMenu(frame_, key, group); }
    void OpenLive(FleetHandle vehicle, int channel) override { fdapp::OpenLive(frame_, vehicle, channel); }
    void Talkback(FleetHandle vehicle, FleetHandle device) override {
        fdapp::Talkback(video_, vehicle, device, calls_);
    }
    void Monitor(FleetHandle device, int channel) override { fdapp::Monitor(video_, device, channel); }
    void Snapshot(FleetHandle vehicle, int channel) override {
        if (CMainLaunchers* l = Launchers(&frame_)) l->CaptureDevicePicture(fdmap::VehicleIdOf(vehicle), channel);
    }
    void DeviceCommand(FleetHandle device, int item) override {
        fdapp::DeviceCommand(frame_, deviceTree_, device, item);
    }
    void ToggleFullScreen() override { frame_.ToggleFullScreen(); }
    bool DispatchHidden() override {
        CMainLaunchers* l = Launchers(&frame_);
        IToolWindow* dispatch = l ? l->GetDlgSendCMD() : nullptr;
        return dispatch && dispatch->Wnd() && !dispatch->Wnd()->IsWindowVisible();
    }
    void OpenDispatch(int lonE6, int latE6, fleetbase::VehicleId vehicle, const std::wstring& deviceName) override {
        CMainLaunchers* l = Launchers(&frame_);
        IToolWindow* dispatch = l ? l->GetDlgSendCMD() : nullptr;
        if (!dispatch || !dispatch->Wnd()) return;
        // a vehicle's position: each record gets an id of its own
        if (auto* w = dynamic_cast<fddevcmd::CDlgSendCMD*>(dispatch->Wnd())) {
            w->SetTargetPoint(lonE6, latE6);
            w->SetUseDispatchID(false);
        }
        // the window takes devices: the vehicle's main device
        std::vector<std::pair<std::wstring, fleetbase::DeviceId>> devices;
        const FleetHandle v = fleetbase::VehicleHandle(vehicle);
        if (!deviceName.empty() && v) devices.emplace_back(deviceName, fleetbase::DeviceId(COMMONVEHICLE_GetDevInt(v, 11)));
        dispatch->FillDevices(devices);
        dispatch->Wnd()->CenterWindow();
        dispatch->Wnd()->ShowWindow(portui::SW_SHOW);
    }
    void RestartClient() override { fdapp::RestartClient(frame_); }
    void OpenUrl(const std::wstring& url) override { fdtopbar::OpenWebLink(QString::fromStdWString(url)); }

private:
    // the answer of a device call started from the map's menu
    void ShowMsgTip(int, const std::wstring& text) override {
        fdapp::ShowMsgTip(QString::fromStdWString(text), QString(), 0);
    }

    CDlgPaneMap& pane_;
    CCorvanaDlg& frame_;
    VideoArea& video_;
    DeviceTreeArea& deviceTree_;
    std::shared_ptr<FenceLinks> fence_;
    CVoiceTalkBackPemt calls_{*this};
};

// The main window's tools as the map page uses them.
class MapPageTools final : public IMapPageTools {
public:
    MapPageTools(CCorvanaDlg& frame, std::shared_ptr<ResSearchLinks> resLinks)
        : frame_(frame), resLinks_(std::move(resLinks)) {}

    std::unique_ptr<CWnd> CreateResSearch(CWnd* parent) override {
        auto res = std::make_unique<LinkedResSearch>(resLinks_, parent);
        if (!res->Create(fddevcmd::CDlgResSearch::IDD, parent)) return nullptr;
        return res;
    }
    void ResSearchAt(CWnd& pane, const std::wstring& lon, const std::wstring& lat) override {
        auto* res = dynamic_cast<fddevcmd::CDlgResSearch*>(&pane);
        if (!res) return;
        res->SetCenter(QString::fromStdWString(lon), QString::fromStdWString(lat));
        res->Search();
    }
    void SmsToDevice(fleetbase::DeviceId device) override {
        CMainLaunchers* l = Launchers(&frame_);
        IToolWindow* sms = l ? l->GetDlgSendSMS() : nullptr;
        if (!sms || !sms->Wnd() || sms->Wnd()->IsWindowVisible()) return;
        // the window's device target (kind 3) lists the vehicle the device is mounted in
        sms->AddTarget(fddevcmd::CmdTarget::Device(device), 0);
        sms->Wnd()->CenterWindow();
        sms->Wnd()->ShowWindow(portui::SW_SHOW);
    }
    void VehiclesInArea(const _tagGPSMapMarker& area) override {
        if (CMainLaunchers* l = Launchers(&frame_)) l->ShowDevSearchFence(&area);
    }
    void DispatchTo(int lonE6, int latE6, const std::vector<DispatchEntry>& list) override {
        CMainLaunchers* l = Launchers(&frame_);
        IToolWindow* dispatch = l ? l->GetDlgSendCMD() : nullptr;
        if (!dispatch || !dispatch->Wnd() || dispatch->Wnd()->IsWindowVisible()) return;
        if (auto* w = dynamic_cast<fddevcmd::CDlgSendCMD*>(dispatch->Wnd())) w->SetTargetPoint(lonE6, latE6);
        std::vector<std::pair<std::wstring, fleetbase::DeviceId>> devices;
        for (const auto& e : list) devices.emplace_back(port::AnsiToWide(e.vehicleText), e.device);
        dispatch->FillDevices(devices);
        dispatch->Wnd()->CenterWindow();
        dispatch->Wnd()->ShowWindow(portui::SW_SHOW);
    }

private:
    CCorvanaDlg& frame_;
    std::shared_ptr<ResSearchLinks> resLinks_;
};

// The session's side of the track window's commands.
class TrackWindowHost final : public ITrackWindowHost {
public:
    TrackWindowHost(CCorvanaDlg& frame, std::shared_ptr<FenceLinks> fence) : frame_(frame), fence_(std::move(fence)) {}

    void VehiclesInArea(CWnd& parent, const _tagGPSMapMarker& area) override {
        if (!areaSearch_) {
            auto dlg = std::make_unique<CDlgDevSearchFenceMulti>(*fence_, &parent);
            if (!dlg->Create(IDD_DLG_DEV_SEARCH_FENCE_MULTI, &parent)) return;
            dlg->ShowWindow(portui::SW_HIDE);
            dlg->SetMapPane(TrackMap(&frame_));
            areaSearch_ = std::move(dlg);
        }
        areaSearch_->AddFence(area);
        areaSearch_->CenterWindow();
        areaSearch_->ShowWindow(portui::SW_SHOW);
        areaSearch_->BringWindowToTop();
    }
    bool RunLineDialog(CWnd& parent, const std::wstring& lons, const std::wstring& lats,
                       _tagGPSMapLine& line) override {
        return RunNewObjectDialog(fence_, &parent, 4, lons, lats, L"FF0000", nullptr, &line);
    }
    void AddUserLine(const _tagGPSMapLine& line) override {
        if (CDlgPaneMap* map = MainMap(&frame_)) map->InsertLine(line, portui::TRUE);
        if (CDlgPaneEvent* event = EventPane(&frame_)) event->AddMapLine(line);
    }
    // The recording page searches the vehicle's recordings over the track's span.
    void SearchRecordings(const _tagTrackPlayInfo& track) override {
        auto* tag = static_cast<fdtopbar::CDlgTopTag*>(frame_.GetDlgTopTag());
        if (!tag) return;
        tag->OnRecordPage();
        if (track.vehicle.empty()) return;  // no track asked for: the page alone
        fdrecord::CDlgRecSearch* page = frame_.GetDlgRecSearch();
        fdrecord::CDlgRecSearchCondition* condition = page ? page->GetSearchCondition() : nullptr;
        if (!condition) {
            CLogFileA::GetInstance()->WriteLog(2, "Track window: the recording page has no search to take the track");
            return;
        }
        condition->SearchFromTrack(QtTime(track.begin), QtTime(track.end), QString::fromStdWString(track.vehicle));
    }

    // The vehicles-in-area search goes with the session.
    void CloseAreaSearch() {
        if (areaSearch_) areaSearch_->DestroyWindow();
        areaSearch_.reset();
    }

private:
    static QDateTime QtTime(const SYSTEMTIME& t) {
        return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond));
    }

    CCorvanaDlg& frame_;
    std::shared_ptr<FenceLinks> fence_;
    // the track page's vehicles-in-area search (made on the first area drawn there)
    std::unique_ptr<CDlgDevSearchFenceMulti> areaSearch_;
};

// What the alarm markers, the monitor list and the event pane's lists draw on the map.
class MainMapView final : public IMainMapView {
public:
    explicit MainMapView(const CCorvanaDlg& frame) : frame_(frame) {}

    int InsertVehicleEx(const std::wstring& name, int icon, int alarmType) override {
        CDlgPaneMap* map = MainMap();
        CDlgPaneMap::EntryHandle entry = 0;
        if (!map || !map->InsertVehicleEx(&entry, name, icon, alarmType)) return 0;
        return int(entry);
    }
    void UpdateVehicleText(int id, const std::wstring& lng, const std::wstring& lat, const std::wstring& time,
                           const std::wstring& popup) override {
        if (CDlgPaneMap* map = MainMap()) map->UpdateVehicleText(uint32_t(id), lng, lat, time, popup);
    }
    void SelectVehicle(int id) override {
        if (CDlgPaneMap* map = MainMap()) map->SelectVehicle(uint32_t(id));
    }
    void DeleteVehicle(int id) override {
        if (CDlgPaneMap* map = MainMap()) map->DeleteVehicle(uint32_t(id));
    }
    int AddVehicle(fleetbase::VehicleId vehicle) override {
        CDlgPaneMap* map = MainMap();
        const FleetHandle handle = fleetbase::VehicleHandle(vehicle);
        CDlgPaneMap::EntryHandle entry = 0;
        if (map && handle) map->AddVehicle(&entry, handle, 0);
        return int(entry);
    }
    void UpdateVehicle(int entry, const VehicleMark& m) override {
        if (CDlgPaneMap* map = MainMap())
            map->MoveVehicle(uint32_t(entry), {m.lonE6, m.latE6, m.heading, m.image, m.placed});
    }
    void ShowVehicle(int entry) override {
        if (CDlgPaneMap* map = MainMap()) map->ShowVehicle(uint32_t(entry));
    }
    void InsertMarker(int id, int kind, bool show) override {
        _tagGPSMapMarker m{};
        const bool point = kind == 1;
        if (!show || !(point ? COMMONMYMAP_FindMapPoint(id, m) : COMMONMYMAP_FindMapMarker(id, m))) return;
        for (CDlgPaneMap* map : ObjectMaps(&frame_)) {
            map->DeleteMarker(id);
            map->InsertMarker(m, point ? portui::TRUE : portui::FALSE, portui::TRUE);
        }
    }
    void DeleteMarker(int id) override {
        for (CDlgPaneMap* map : ObjectMaps(&frame_)) map->DeleteMarker(id);
    }
    void InsertLine(int id, bool show) override {
        auto line = std::make_unique<_tagGPSMapLine>();
        if (!show || !COMMONMYMAP_FindMapLine(id, *line)) return;
        for (CDlgPaneMap* map : ObjectMaps(&frame_)) {
            map->DeleteLine(id);
            map->InsertLine(*line, portui::TRUE);
        }
    }
    void DeleteLine(int id) override {
        for (CDlgPaneMap* map : ObjectMaps(&frame_)) map->DeleteLine(id);
    }
    void SelectMarker(int id, int point) override {
        if (CDlgPaneMap* map = MainMap()) map->SelectMarker(id, point ? portui::TRUE : portui::FALSE);
    }
    void CenterOnLine(int id) override {
        if (CDlgPaneMap* map = MainMap()) map->CenterOnLine(id);
    }
    bool IsRegionShown(int id) override {
        CDlgPaneMap* map = MainMap();
        return map && map->IsRegionShown(id);
    }
    void SelectRegion(int id) override {
        if (CDlgPaneMap* map = MainMap()) map->SelectRegion(id);
    }
    void InsertRegion(int id) override {
        CDlgPaneMap* map = MainMap();
        if (!map) return;
        _tagAdministrativeRegions region{};
        if (!COMMONMYMAP_FindAdministiveRegion(100000 - id, region)) region.nID = id;
        map->InsertRegion(region);
    }
    void DeleteRegion(int id) override {
        if (CDlgPaneMap* map = MainMap()) map->DeleteRegion(id);
    }

private:
    CDlgPaneMap* MainMap() const { return fdapp::MainMap(&frame_); }

    const CCorvanaDlg& frame_;
};

}  // namespace

struct MapsArea::State {
    State(CCorvanaDlg& f, VideoArea& v)
        : frame(f),
          video(v),
          fenceLinks(std::make_shared<FenceLinks>()),
          resLinks(std::make_shared<ResSearchLinks>()),
          pageTools(f, resLinks),
          trackHost(f, fenceLinks),
          mainMapView(f) {
        fenceLinks->frame_ = &f;
        resLinks->frame_ = &f;
    }
    CCorvanaDlg& frame;
    VideoArea& video;
    std::shared_ptr<FenceLinks> fenceLinks;  // shared with the fence windows and dialogs
    std::shared_ptr<ResSearchLinks> resLinks;  // shared with the map page's resource search
    // the hosts of the main map and the track window's map, while linked
    std::vector<std::unique_ptr<MapPaneHost>> mapHosts;
    MapPageTools pageTools;
    TrackWindowHost trackHost;
    MainMapView mainMapView;
};

MapsArea::MapsArea(CCorvanaDlg& frame, VideoArea& video, DeviceTreeArea& deviceTree)
    : state_(std::make_unique<State>(frame, video)) {
    State& s = *state_;
    for (CDlgPaneMap* map : {MainMap(&frame), TrackMap(&frame)})
        if (map) {
            s.mapHosts.push_back(std::make_unique<MapPaneHost>(*map, frame, video, deviceTree, s.fenceLinks));
            map->Link(s.mapHosts.back().get());
        }
    if (CDlgMain* main = frame.GetDlgMain())
        if (auto* box = static_cast<CDlgPaneMapManager*>(main->GetPaneMapManager())) box->Link(&s.pageTools);
    if (CDlgPaneTrackNew* track = frame.GetPaneTrack()) {
        if (CDlgPaneTrackBackControl* control = track->GetTrackBackControl())
            control->SetEdition(&CVersionForUndefine::Instance());
        track->Link(&s.trackHost);
    }
    CAlarmMarkerManager::Instance().LinkMap(&s.mainMapView);
    if (CDlgPaneEvent* events = EventPane(&frame)) events->LinkMap(&s.mainMapView);
    CDlgPaneEvent* event = EventPane(&frame);
    s.fenceLinks->eventPane_ = event ? event->GetSafeHwnd() : 0;
    if (fdrecord::CDlgRecSearchInfo* info = RecordList(frame)) info->Link(s.fenceLinks.get());
}

// the fence tool windows the launchers make on first use, with the area's links
void MapsArea::AddTools(ToolTable& table) const {
    table.Set(ToolId::DevSearchFence, LinkedFactory<SearchFenceTool>(state_->fenceLinks, IDD_DLG_DEV_SEARCH_FENCE));
    table.Set(ToolId::AdminRegion, LinkedFactory<AdminRegionTool>(state_->fenceLinks, IDD_DLG_ADMIN_REGION));
}

bool MapsArea::TrackVehicleLinked() const {
    CDlgPaneTrackNew* track = state_->frame.GetPaneTrack();
    CDlgPaneTrackBackControl* control = track ? track->GetTrackBackControl() : nullptr;
    return control && control->VehicleBox();
}

void MapsArea::AddMissing(std::vector<std::string>& missing) const {
    const CCorvanaDlg& frame = state_->frame;
    for (CDlgPaneMap* map : {MainMap(&frame), TrackMap(&frame)})
        if (map && !map->IsLinked()) missing.emplace_back(map == MainMap(&frame) ? "maps.mainMap" : "maps.trackMap");
    CDlgPaneTrackNew* track = frame.GetPaneTrack();
    if (track && !track->IsLinked()) missing.emplace_back("maps.trackWindow");
    fdrecord::CDlgRecSearchInfo* info = RecordList(frame);
    if (!info || !info->IsLinked()) missing.emplace_back("maps.recordingTrackReplay");
}

void MapsArea::EditMapObject(int id, int kind) { fdapp::EditMapObject(state_->fenceLinks, state_->frame, id, kind); }

bool MapsArea::PlaybackEditionLinked() const {
    CDlgPaneTrackNew* track = state_->frame.GetPaneTrack();
    CDlgPaneTrackBackControl* control = track ? track->GetTrackBackControl() : nullptr;
    return control && control->Edition();
}

MapsArea::~MapsArea() {
    State& s = *state_;
    CCorvanaDlg& frame = s.frame;
    if (fdrecord::CDlgRecSearchInfo* info = RecordList(frame)) info->Link(nullptr);
    s.fenceLinks->eventPane_ = 0;
    s.trackHost.CloseAreaSearch();
    CAlarmMarkerManager::Instance().LinkMap(nullptr);
    if (CDlgPaneEvent* events = EventPane(&frame)) events->LinkMap(nullptr);
    for (CDlgPaneMap* map : {MainMap(&frame), TrackMap(&frame)})
        if (map) map->Link(nullptr);
    s.mapHosts.clear();
    if (frame.GetDlgMain())
        if (auto* box = static_cast<CDlgPaneMapManager*>(frame.GetDlgMain()->GetPaneMapManager())) box->Link(nullptr);
    if (CDlgPaneTrackNew* track = frame.GetPaneTrack()) {
        track->Link(nullptr);
        if (CDlgPaneTrackBackControl* control = track->GetTrackBackControl()) control->SetEdition(nullptr);
    }
    // the fence windows and the resource search kept by the launchers and the map page
    // reach no pane from here on
    s.fenceLinks->frame_ = nullptr;
    s.resLinks->frame_ = nullptr;
}

}  // namespace fdapp
