// The map area's links to the other panes of the main window: the map panes'
// requests (marker dialog, event pane lists, live video, talk, device dialogs, alarm
// markers), the alarm markers and the event pane drawing on the main map, the fence
// and map object dialogs reaching the event pane, the status pane and the track page.
#include <memory>
#include <string>
#include <vector>

#include "client/alarm/alarm_data_manager.h"
#include "client/alarm/map_pane_hooks.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/alarm/ui/dlg_alarm_pic.h"
#include "client/devcmd/dlg_res_search.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "main_window.h"
#include "dlg_pane_nav.h"
#include "client_app.h"
#include "edition_behaviours.h"
#include "wiring.h"
#include "client/devtree/dialogs/dev_pane_commands.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "client/map/fences/dlg_dev_search_fence_multi.h"
#include "client/map/fences/dlg_marker_point.h"
#include "client/map/fences/fence_pane_links.h"
#include "client/map/ui/dlg_pane_map_manager.h"
#include "client/map/ui/dlg_pane_track_new.h"
#include "client/controls/pending_client_services.h"
#include "client/topbar/dlg_top_tag.h"
#include "client/topbar/shell_open.h"
#include "main_tools.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/voice_talkback.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "port/codepage.h"

namespace fdapp {

namespace {

using portui::CWnd;

CCorvanaDlg* g_frame = nullptr;
bool g_trackLinked = false;
// The track page's vehicles-in-area search (made on the first area drawn there).
std::unique_ptr<CDlgDevSearchFenceMulti> g_areaSearch;

CDlgPaneMap* MainMap() {
    CDlgMain* main = g_frame ? g_frame->GetDlgMain() : nullptr;
    auto* box = main ? static_cast<CDlgPaneMapManager*>(main->GetPaneMapManager()) : nullptr;
    return box ? box->GetMapPane() : nullptr;
}

CDlgPaneMap* TrackMap() {
    CDlgPaneTrackNew* track = g_frame ? g_frame->GetPaneTrack() : nullptr;
    return track ? track->GetMapPane() : nullptr;
}

// The two maps that show the user's map objects.
std::vector<CDlgPaneMap*> ObjectMaps() {
    std::vector<CDlgPaneMap*> out;
    for (CDlgPaneMap* m : {MainMap(), TrackMap()})
        if (m) out.push_back(m);
    return out;
}

CDlgPaneEvent* EventPane() { return g_frame ? static_cast<CDlgPaneEvent*>(g_frame->GetPaneEvent()) : nullptr; }

CMainLaunchers* Launchers() {
    CMainTools* shell = g_frame ? g_frame->GetMainTools() : nullptr;
    return shell ? &shell->launchers() : nullptr;
}

int DevIdOf(FleetHandle device) { return device ? COMMONDEV_GetDevInt(device, 1) : 0; }

std::wstring DevIdno(FleetHandle device) {
    const char* idno = device ? COMMONDEV_GetIDNOForChar(device) : nullptr;
    return idno ? port::AnsiToWide(idno) : std::wstring();
}

// The marker, point and line dialog for an object just drawn (line mode for code 9)
// or a track saved as a line (code 4 in line mode).
bool RunNewObjectDialog(CWnd* parent, int code, const std::wstring& t1, const std::wstring& t2,
                        const std::wstring& t3, _tagGPSMapMarker* marker, _tagGPSMapLine* line) {
    CDlgMarkerPoint dlg(parent);
    if (line) dlg.SetMarkerType(2);
    dlg.SetNewObject(code, port::WideToAnsi(t1), port::WideToAnsi(t2), port::WideToAnsi(t3));
    if (dlg.DoModal() != portui::IDOK) return false;
    if (line) *line = dlg.GetLine();
    else if (marker) *marker = dlg.GetMarker();
    return true;
}

// An existing map object of the event pane's lists (1 marker or point, 2 line).
void EditMapObject(int id, int kind) {
    CDlgMarkerPoint dlg(g_frame);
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

// Menu groups 2 and 3 of an alarm marker: the first alarm of the store.
void AlarmMarkerMenu(int group) {
    const _tagGPSVehicleAlarm* alarm = CAlarmDataManager::Instance().GetAlarm(0);
    CMainLaunchers* launchers = Launchers();
    if (!alarm || !launchers) return;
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
        CDlgDevList picker(g_frame);
        picker.m_bMultiSelect = 1;
        picker.m_bShowChannels = 0;
        if (picker.DoModal() != portui::IDOK) return;
        IToolWindow* dispatch = launchers->GetDlgSendCMD();
        if (!dispatch || !dispatch->Wnd()) return;
        std::vector<std::pair<std::wstring, int>> devices;
        for (int vehiId : picker.m_lstCheckedDevs)
            if (const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(vehiId))
                devices.emplace_back(COMMONVEHICLE_GetDevStr(v, 1), COMMONVEHICLE_GetDevInt(v, 11));
        dispatch->FillDevices(devices);
        dispatch->Wnd()->CenterWindow();
        dispatch->Wnd()->ShowWindow(portui::SW_SHOW);
    }
}

void OpenLive(FleetHandle vehicle, int channel) {
    CDlgPanePreview* preview = g_frame ? g_frame->GetPanePreview() : nullptr;
    if (!preview) return;
    if (COMMONLAYOUT_GetCurLayoutType() == 1) g_frame->SwitchLayout(3, 0);
    preview->RequestPreview(COMMONVEHICLE_GetDevInt(vehicle, 1), channel, COMMONINI_ReadIniInt(17));
}

void Talkback(FleetHandle vehicle, FleetHandle device) {
    if (!device) return;
    if (COMMONVERSION_IsVersions(5)) {
        CVoiceTalkBackPemt::DevCall(DevIdno(device), COMMONVEHICLE_GetDevStr(vehicle, 9), true);
        return;
    }
    CVoiceTalkback::Instance().Start(DevIdno(device), 98);
}

void DeviceCommand(FleetHandle device, int item) {
    CMainLaunchers* launchers = Launchers();
    const int devId = DevIdOf(device);
    if (!launchers || !devId) return;
    switch (item) {
    case 0:
        launchers->ShowDevInfo(devId);
        break;
    case 1:
        launchers->ShowParamConfig(devId, 0);
        break;
    case 2:
        if (COMMONDEV_GetDevInt(device, 53)) {
            launchers->ShowDevUpgrade();
            launchers->DevUpgradeAddTarget(3, devId);
        } else {
            launchers->ShowEquipmentPromote();
            launchers->EquipmentPromoteAddTarget(3, devId);
        }
        break;
    case 3:
    case 4:
    case 5:
    case 6: {
        if (COMMONDEV_GetDevInt(device, item <= 4 ? 60 : 61) == 0) break;
        // the device pane's control commands (cut and restore oil, power off and on)
        const FleetHandle vehicle = COMMONMGRVEHI_FindVechicleFromDevID(devId);
        if (!vehicle) break;
        devtree_dialogs::DevPaneSel sel;
        sel.kind = devtree_dialogs::DevPaneSel::kVehicle;
        sel.id = COMMONVEHICLE_GetDevInt(vehicle, 1);
        sel.vehicle = vehicle;
        devtree_dialogs::CDevPaneCommands commands;
        commands.OnCommand(portui::UINT(32894 + item - 3), sel);
        break;
    }
    default:
        break;
    }
}

void RestartClient() {
    if (!g_frame) return;
    if (CTavoClientApp* app = g_frame->GetApp()) app->SetRestart(true);
    g_frame->PostMessage(portui::WM_CLOSE, 0, 0);
}

void WireMapPane(CDlgPaneMap& pane) {
    MapPaneServices& s = pane.Services();
    CDlgPaneMap* self = &pane;
    s.runMarkerDialog = [self](int code, const std::wstring& t1, const std::wstring& t2, const std::wstring& t3,
                               _tagGPSMapMarker& marker, _tagGPSMapLine* line) {
        return RunNewObjectDialog(self, code, t1, t2, t3, &marker, line);
    };
    s.addEventMarker = [](const _tagGPSMapMarker& m) {
        if (CDlgPaneEvent* event = EventPane()) event->AddMapMarker(m);
    };
    s.addEventLine = [](const _tagGPSMapLine& l) {
        if (CDlgPaneEvent* event = EventPane()) event->AddMapLine(l);
    };
    s.alarmMarkerMenu = [](uint32_t, int group) { AlarmMarkerMenu(group); };
    s.openLive = OpenLive;
    s.talkback = Talkback;
    s.monitor = [](FleetHandle device, int channel) {
        if (device) CVoiceMonitor::Instance().Start(DevIdOf(device), channel);
    };
    s.snapshot = [](FleetHandle vehicle, int channel) {
        if (CMainLaunchers* l = Launchers()) l->CaptureDevicePicture(COMMONVEHICLE_GetDevInt(vehicle, 1), channel);
    };
    s.deviceCommand = DeviceCommand;
    s.toggleFullScreen = [] {
        if (g_frame) g_frame->ToggleFullScreen();
    };
    s.dispatchHidden = [] {
        CMainLaunchers* l = Launchers();
        IToolWindow* dispatch = l ? l->GetDlgSendCMD() : nullptr;
        return dispatch && dispatch->Wnd() && !dispatch->Wnd()->IsWindowVisible();
    };
    s.openDispatch = [](int lonE6, int latE6, int vehiId, const std::wstring& deviceName) {
        CMainLaunchers* l = Launchers();
        IToolWindow* dispatch = l ? l->GetDlgSendCMD() : nullptr;
        if (!dispatch || !dispatch->Wnd()) return;
        // a vehicle's position: each record gets an id of its own
        if (auto* w = dynamic_cast<fddevcmd::CDlgSendCMD*>(dispatch->Wnd())) {
            w->SetTargetPoint(lonE6, latE6);
            w->SetUseDispatchID(false);
        }
        // the window takes devices: the vehicle's main device
        std::vector<std::pair<std::wstring, int>> devices;
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(vehiId);
        if (!deviceName.empty() && v) devices.emplace_back(deviceName, COMMONVEHICLE_GetDevInt(v, 11));
        dispatch->FillDevices(devices);
        dispatch->Wnd()->CenterWindow();
        dispatch->Wnd()->ShowWindow(portui::SW_SHOW);
    };
    s.restartClient = RestartClient;
    s.openUrl = [](const std::wstring& url) { fdtopbar::OpenWebLink(QString::fromStdWString(url)); };
}

void WireMapManager(CDlgPaneMapManager& box) {
    MapManagerServices& s = box.Services();
    s.createResSearch = [](CWnd* parent) -> std::unique_ptr<CWnd> {
        auto res = std::make_unique<fddevcmd::CDlgResSearch>(parent);
        if (!res->Create(fddevcmd::CDlgResSearch::IDD, parent)) return nullptr;
        res->SetDispatchWindow([]() -> fddevcmd::CDlgSendCMD* {
            CMainLaunchers* l = Launchers();
            IToolWindow* dispatch = l ? l->GetDlgSendCMD() : nullptr;
            return dispatch ? dynamic_cast<fddevcmd::CDlgSendCMD*>(dispatch->Wnd()) : nullptr;
        });
        res->SetAlarmPicture([] {
            CMainLaunchers* l = Launchers();
            IToolWindow* pic = l ? l->GetDlgAlarmPic() : nullptr;
            if (!pic || !pic->Wnd() || pic->Wnd()->IsWindowVisible()) return;
            pic->Wnd()->CenterWindow();
            pic->Wnd()->ShowWindow(portui::SW_SHOW);
        });
        return res;
    };
    s.resSearchAt = [](CWnd* pane, const std::wstring& lon, const std::wstring& lat) {
        auto* res = dynamic_cast<fddevcmd::CDlgResSearch*>(pane);
        if (!res) return;
        res->SetCenter(QString::fromStdWString(lon), QString::fromStdWString(lat));
        res->Search();
    };
    s.smsToDevice = [](FleetHandle device) {
        CMainLaunchers* l = Launchers();
        IToolWindow* sms = l ? l->GetDlgSendSMS() : nullptr;
        if (!sms || !sms->Wnd() || sms->Wnd()->IsWindowVisible()) return;
        sms->AddTarget(3, DevIdOf(device), 0);
        sms->Wnd()->CenterWindow();
        sms->Wnd()->ShowWindow(portui::SW_SHOW);
    };
    s.vehiclesInArea = [](const _tagGPSMapMarker& area) {
        if (CMainLaunchers* l = Launchers()) l->ShowDevSearchFence(&area);
    };
    s.dispatchTo = [](int lonE6, int latE6, const std::vector<MapManagerServices::DispatchEntry>& list) {
        CMainLaunchers* l = Launchers();
        IToolWindow* dispatch = l ? l->GetDlgSendCMD() : nullptr;
        if (!dispatch || !dispatch->Wnd() || dispatch->Wnd()->IsWindowVisible()) return;
        if (auto* w = dynamic_cast<fddevcmd::CDlgSendCMD*>(dispatch->Wnd())) w->SetTargetPoint(lonE6, latE6);
        std::vector<std::pair<std::wstring, int>> devices;
        for (const auto& e : list) devices.emplace_back(port::AnsiToWide(e.vehicleText), e.devId);
        dispatch->FillDevices(devices);
        dispatch->Wnd()->CenterWindow();
        dispatch->Wnd()->ShowWindow(portui::SW_SHOW);
    };
}

void WireTrackWindow(CDlgPaneTrackNew& track) {
    track.Services().vehiclesInArea = [](CWnd* parent, const _tagGPSMapMarker& area) {
        if (!g_areaSearch) {
            auto dlg = std::make_unique<CDlgDevSearchFenceMulti>(parent);
            if (!dlg->Create(IDD_DLG_DEV_SEARCH_FENCE_MULTI, parent)) return;
            dlg->ShowWindow(portui::SW_HIDE);
            dlg->SetMapPane(TrackMap());
            g_areaSearch = std::move(dlg);
        }
        g_areaSearch->AddFence(area);
        g_areaSearch->CenterWindow();
        g_areaSearch->ShowWindow(portui::SW_SHOW);
        g_areaSearch->BringWindowToTop();
    };
    if (CDlgPaneTrackInfo* info = track.GetTrackInfo()) {
        // a point's recordings: the top bar opens the recording page (its search window
        // takes the span once it exists)
        info->recordSearch = [] {
            if (auto* tag = g_frame ? static_cast<fdtopbar::CDlgTopTag*>(g_frame->GetDlgTopTag()) : nullptr)
                tag->OnRecordPage();
        };
    }
    if (CDlgPaneTrackBackControl* control = track.GetTrackBackControl()) {
        control->SetEdition(&CVersionForUndefine::Instance());
        TrackControlServices& s = control->Services();
        s.runLineDialog = [control](const std::wstring& lons, const std::wstring& lats, _tagGPSMapLine& line) {
            return RunNewObjectDialog(control, 4, lons, lats, L"FF0000", nullptr, &line);
        };
        s.addUserLine = [](const _tagGPSMapLine& line) {
            if (CDlgPaneMap* map = MainMap()) map->InsertLine(line, portui::TRUE);
            if (CDlgPaneEvent* event = EventPane()) event->AddMapLine(line);
        };
    }
}

// What the alarm markers, the monitor list and the event pane's lists draw on the map.
void WireAlarmMapHooks() {
    MapPaneHooks& h = MainMapPane();
    h.insertVehicleEx = [](const std::wstring& name, int icon, int alarmType) {
        CDlgPaneMap* map = MainMap();
        CDlgPaneMap::EntryHandle entry = 0;
        if (!map || !map->InsertVehicleEx(&entry, name, icon, alarmType)) return 0;
        return int(entry);
    };
    h.updateVehicleText = [](int id, const std::wstring& lng, const std::wstring& lat, const std::wstring& time,
                             const std::wstring& popup) {
        if (CDlgPaneMap* map = MainMap()) map->UpdateVehicleText(uint32_t(id), lng, lat, time, popup);
    };
    h.selectVehicle = [](int id) {
        if (CDlgPaneMap* map = MainMap()) map->SelectVehicle(uint32_t(id));
    };
    h.deleteVehicle = [](int id) {
        if (CDlgPaneMap* map = MainMap()) map->DeleteVehicle(uint32_t(id));
    };
    h.addVehicle = [](int vehiId) {
        CDlgPaneMap* map = MainMap();
        const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByID(vehiId);
        CDlgPaneMap::EntryHandle entry = 0;
        if (map && vehicle) map->AddVehicle(&entry, vehicle, 0);
        return int(entry);
    };
    h.updateVehicle = [](int entry, const MapPaneHooks::VehicleMark& m) {
        if (CDlgPaneMap* map = MainMap())
            map->MoveVehicle(uint32_t(entry), {m.lonE6, m.latE6, m.heading, m.image, m.placed});
    };
    h.showVehicle = [](int entry) {
        if (CDlgPaneMap* map = MainMap()) map->ShowVehicle(uint32_t(entry));
    };
    h.insertMarker = [](int id, int kind, bool show) {
        _tagGPSMapMarker m{};
        const bool point = kind == 1;
        if (!show || !(point ? COMMONMYMAP_FindMapPoint(id, m) : COMMONMYMAP_FindMapMarker(id, m))) return;
        for (CDlgPaneMap* map : ObjectMaps()) {
            map->DeleteMarker(id);
            map->InsertMarker(m, point ? portui::TRUE : portui::FALSE, portui::TRUE);
        }
    };
    h.deleteMarker = [](int id) {
        for (CDlgPaneMap* map : ObjectMaps()) map->DeleteMarker(id);
    };
    h.insertLine = [](int id, bool show) {
        auto line = std::make_unique<_tagGPSMapLine>();
        if (!show || !COMMONMYMAP_FindMapLine(id, *line)) return;
        for (CDlgPaneMap* map : ObjectMaps()) {
            map->DeleteLine(id);
            map->InsertLine(*line, portui::TRUE);
        }
    };
    h.deleteLine = [](int id) {
        for (CDlgPaneMap* map : ObjectMaps()) map->DeleteLine(id);
    };
    h.selectMarker = [](int id, int point) {
        if (CDlgPaneMap* map = MainMap()) map->SelectMarker(id, point ? portui::TRUE : portui::FALSE);
    };
    h.centerOnLine = [](int id) {
        if (CDlgPaneMap* map = MainMap()) map->CenterOnLine(id);
    };
    h.isRegionShown = [](int id) {
        CDlgPaneMap* map = MainMap();
        return map && map->IsRegionShown(id);
    };
    h.selectRegion = [](int id) {
        if (CDlgPaneMap* map = MainMap()) map->SelectRegion(id);
    };
    h.insertRegion = [](int id) {
        CDlgPaneMap* map = MainMap();
        if (!map) return;
        _tagAdministrativeRegions region{};
        if (!COMMONMYMAP_FindAdministiveRegion(100000 - id, region)) region.nID = id;
        map->InsertRegion(region);
    };
    h.deleteRegion = [](int id) {
        if (CDlgPaneMap* map = MainMap()) map->DeleteRegion(id);
    };
}

// The event pane's map object commands: edit an object, keep the area upload's list.
void WireEventPaneObjects() {
    auto* events = g_frame ? static_cast<CDlgPaneEvent*>(g_frame->GetPaneEvent()) : nullptr;
    if (!events || !events->m_hWnd) return;
    EventPaneHooks& h = events->Hooks();
    h.editMapObject = EditMapObject;
    h.areaUpload = [](int markerId, int kind) {
        CMainLaunchers* l = Launchers();
        if (!l) return;
        _tagGPSMapMarker m{};
        if (!COMMONMYMAP_FindMapMarker(markerId, m)) m.nID = markerId;
        if (kind == 0) l->AreaUploadAddArea(&m);
        else if (kind == 1) l->AreaUploadUpdateArea(&m);
        else l->AreaUploadRemoveArea(&m);
    };
}

void WireFenceLinks() {
    FencePaneLinks& f = GetFencePaneLinks();
    f.updateMapMarker = [](const _tagGPSMapMarker& m) {
        if (CDlgPaneEvent* event = EventPane()) event->UpdateMapMarker(m);
    };
    f.updateMapLine = [](const _tagGPSMapLine& line, int oldId) {
        CDlgPaneEvent* event = EventPane();
        if (line.nID == oldId) {
            if (event) event->UpdateMapLine(line);
            return;
        }
        // stored anew under the platform's id: the old object leaves the maps
        for (CDlgPaneMap* map : ObjectMaps()) map->DeleteLine(oldId);
        if (CDlgPaneMap* map = MainMap()) map->InsertLine(line, portui::TRUE);
        if (event) event->AddMapLine(line);
    };
    f.locateVehiRunning = [](int vehiId) {
        if (CDlgPaneEvent* event = EventPane()) event->LocateVehiRunning(vehiId);
    };
    f.setStatusDevice = [](int vehiId) {
        CDlgPaneNav* nav = g_frame ? g_frame->GetPaneNav() : nullptr;
        const FleetHandle vehicle = COMMONMGRVEHI_FindDvsDeviceByID(vehiId);
        if (nav && vehicle) nav->SetStatusDevice(DevIdOf(COMMONVEHICLE_GetDevInfo(vehicle, 1)));
    };
    f.replayTrack = [](const _tagTrackPlayInfo& info) {
        if (!g_frame) return;
        if (auto* tag = static_cast<fdtopbar::CDlgTopTag*>(g_frame->GetDlgTopTag())) tag->OnTrackPage();
        CDlgPaneTrackNew* track = g_frame->GetPaneTrack();
        CDlgPaneTrackBackControl* control = track ? track->GetTrackBackControl() : nullptr;
        if (!control) return;
        control->StopSearch();
        control->SetTrackPlayInfo(info);
        control->OnSearch();
    };
    CDlgPaneEvent* event = EventPane();
    f.eventPane = event ? event->GetSafeHwnd() : 0;
}

}  // namespace

void WireMaps(CCorvanaDlg& frame) {
    g_frame = &frame;
    for (CDlgPaneMap* map : {MainMap(), TrackMap()})
        if (map) WireMapPane(*map);
    if (CDlgMain* main = frame.GetDlgMain())
        if (auto* box = static_cast<CDlgPaneMapManager*>(main->GetPaneMapManager())) WireMapManager(*box);
    if (CDlgPaneTrackNew* track = frame.GetPaneTrack()) WireTrackWindow(*track);
    WireAlarmMapHooks();
    WireEventPaneObjects();
    WireFenceLinks();
    // the device search box of the track window hands its vehicle to the track pane
    cwpending::SetTrackVehicleHook([](int vehicleId) {
        if (CDlgPaneTrackNew* track = g_frame ? g_frame->GetPaneTrack() : nullptr) track->SetTrackVehicle(vehicleId);
    });
    g_trackLinked = true;
}

bool TrackVehicleLinked() { return g_trackLinked; }

bool PlaybackEditionLinked() {
    CDlgPaneTrackNew* track = g_frame ? g_frame->GetPaneTrack() : nullptr;
    CDlgPaneTrackBackControl* control = track ? track->GetTrackBackControl() : nullptr;
    return control && control->Edition();
}

void UnwireMaps() {
    cwpending::SetTrackVehicleHook({});
    g_trackLinked = false;
    if (g_areaSearch) g_areaSearch->DestroyWindow();
    g_areaSearch.reset();
    GetFencePaneLinks() = {};
    MainMapPane() = {};
    if (auto* events = g_frame ? static_cast<CDlgPaneEvent*>(g_frame->GetPaneEvent()) : nullptr) {
        events->Hooks().editMapObject = {};
        events->Hooks().areaUpload = {};
    }
    for (CDlgPaneMap* map : {MainMap(), TrackMap()})
        if (map) map->Services() = {};
    if (g_frame && g_frame->GetDlgMain())
        if (auto* box = static_cast<CDlgPaneMapManager*>(g_frame->GetDlgMain()->GetPaneMapManager()))
            box->Services() = {};
    if (CDlgPaneTrackNew* track = g_frame ? g_frame->GetPaneTrack() : nullptr) {
        track->Services() = {};
        if (CDlgPaneTrackInfo* info = track->GetTrackInfo()) info->recordSearch = {};
        if (CDlgPaneTrackBackControl* control = track->GetTrackBackControl()) {
            control->Services().runLineDialog = {};
            control->Services().addUserLine = {};
            control->SetEdition(nullptr);
        }
    }
    g_frame = nullptr;
}

}  // namespace fdapp
