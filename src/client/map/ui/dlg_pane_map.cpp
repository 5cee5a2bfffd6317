/*
 * Hosts the map control in a dialog pane and keeps the program's vehicles, markers, lines, regions
 * and tracking lines in step with it. Start sets a timer that creates the map when its conditions
 * are met, a second timer waits for loading to finish, and only then are the toolbar and the
 * user's objects put on it. Vehicles are held as entries whose handle is also their key on the
 * map, so callbacks find their entry by key. Vehicle menu picks and configuration replies are
 * posted back to the pane as messages, and commands outside the map go to the linked host or the
 * parent window.
 */
#include "dlg_pane_map.h"

#include <QtGui/QPainter>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "client/alarm/alarm_marker_manager.h"
#include "client/controls/msg_tip.h"
#include "client/map/admin_region_mgr.h"
#include "client/map/dispatch_target.h"
#include "client/map/map_ids.h"
#include "client/map/map_object_fields.h"
#include "map_templates.h"
#include "client/shell/svr_config.h"
#include "client/menus/menu_manager.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/editions.h"
#include "foundation/digest.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "outside/geomap/view/projection.h"
#include "port/codepage.h"

using namespace portui;

namespace {

// The two map timers retry creation until it succeeds, the load timer polls a created map, and the
// log timer fires once for a batch of inserted vehicles.
constexpr UINT_PTR kTimerLoad = 1, kTimerTrackMap = 2, kTimerMainMap = 5, kTimerInsertLog = 6;

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

// The field need not be terminated: strnlen stops at its end when the text fills it.
std::wstring Field(const char* text, size_t size) {
    return port::AnsiToWide(std::string(text, strnlen(text, size)));
}

// Splits a comma-separated list.
std::vector<std::wstring> Split(const std::wstring& s) {
    std::vector<std::wstring> out;
    size_t from = 0;
    // The <= lets the loop run once more after a trailing comma, where the empty remainder is
    // dropped. "1.5,,2.5," gives two parts, and an empty text gives none.
    while (from <= s.size()) {
        const size_t at = s.find(L',', from);
        const std::wstring part = s.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from);
        if (!part.empty()) out.push_back(part);
        if (at == std::wstring::npos) break;
        from = at + 1;
    }
    return out;
}

// The menus ask the main map whether it draws a vehicle's tracking line.
class MainMapTracking final : public IMenuMapTracking {
public:
    bool MapTracked(MenuHandle vehicle) const override {
        const CDlgPaneMap* map = CDlgPaneMap::MainPane();
        return map && vehicle && map->IsVehicleTracked(fdmap::VehicleIdOf(vehicle));
    }
};

// A static object, because the menu manager is handed its address and may use it until the pane
// links null.
const MainMapTracking& Tracking() {
    static const MainMapTracking tracking;
    return tracking;
}

// The map control's menu of one vehicle, filled by the menu rules; a group the pane
// has no command for is left out.
class VehicleMenuOnMap final : public IMapVehicleMenu {
public:
    // leftOut is the one group to suppress; -1 suppresses none.
    VehicleMenuOnMap(MAP_HANDLE map, uint32_t key, int leftOut) : map_(map), key_(key), leftOut_(leftOut) {}
    void MapVehiMenu(int group, const std::wstring& caption, bool hasItems) override {
        if (group != leftOut_) MAP_SetVehiMenu(map_, key_, group, caption.c_str(), hasItems ? 1 : 0);
    }
    void MapVehiItem(int group, int item, const std::wstring& caption) override {
        if (group != leftOut_) MAP_SetVehiPopMenuName(map_, key_, group, item, caption.c_str());
    }

private:
    MAP_HANDLE map_;
    uint32_t key_;
    int leftOut_;
};

// A vehicle whose devices only take dispatches (no recorder of either kind).
bool DispatchOnly(FleetHandle vehicle) {
    return COMMONVEHICLE_GetDevInt(vehicle, 54) && !COMMONVEHICLE_GetDevInt(vehicle, 52) &&
           !COMMONVEHICLE_GetDevInt(vehicle, 55);
}

// Its first command opens the dispatch window for it, which the pane does in the call
// status edition only; elsewhere the vehicle has no first command.
bool DispatchCommandOffered() { return COMMONVERSION_IsVersions(edition::kCallStatus) != 0; }

}  // namespace

// The comma expression registers the dialog templates before the base class is constructed with
// the template's id. The handlers below unpack what MenuCB, ConfigCB, OnVehicleMenu and
// DeleteVehicle send to this window.
CDlgPaneMap::CDlgPaneMap(CWnd* parent) : CDialog((RegisterMapTemplates(), UINT(IDD)), parent) {
    MapMessage(WM_MAP_MENU, [this](WPARAM w, LPARAM l) {
        // Reverses the packing in MenuCB: item 3 of group 2 travels as 3 * 65536 + 2 = 196610, and
        // comes apart again as low word 2 and high word 3.
        OnMenuPick(uint32_t(w), int(l & 0xFFFF), int((l >> 16) & 0xFFFF));
        return LRESULT(0);
    });
    MapMessage(WM_MAP_CONFIG_REPLY, [this](WPARAM w, LPARAM) {
        // The message pointer changes owner with the post; OnConfigReply releases it.
        OnConfigReply(reinterpret_cast<PLATLINK_MngMsg*>(w));
        return LRESULT(0);
    });
    MapMessage(WM_MAP_DISPATCH, [this](WPARAM w, LPARAM) {
        OnDispatch(fleetbase::VehicleId(int32_t(w)));
        return LRESULT(0);
    });
    MapMessage(WM_MAP_FLUSH_DELETES, [this](WPARAM, LPARAM) {
        FlushDeletes();
        return LRESULT(0);
    });
    MapCommand(kCmdMapType0, [this] { SwitchMapType(0); });
    MapCommand(kCmdMapType1, [this] { SwitchMapType(1); });
    MapCommand(kCmdMapType3, [this] { SwitchMapType(3); });
}

CDlgPaneMap::~CDlgPaneMap() {
    // Only the pane registered as the main one unlinks itself, so the end of another pane leaves
    // the menus' link to the main map intact. OnDestroy does the same when the window goes first,
    // and then this finds nothing to do.
    if (mainPane_ == this) {
        mainPane_ = nullptr;
        CMenuManager::Instance().LinkMapTracking(nullptr);
    }
}

BOOL CDlgPaneMap::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

CDlgPaneMap* CDlgPaneMap::mainPane_ = nullptr;

// Mode 1 is the main map and registers itself for the menus; another mode gets the track map's
// timer. No map is created here: without the layout windows tested below no timer runs and the
// pane stays without a map. ApplyToolbar does nothing until a map has loaded, and the load timer
// calls it again then.
void CDlgPaneMap::Start() {
    fdlog::WriteModuleLog(2, "CDlgPaneMap::Start");
    if (mode_ == 1) {
        mainPane_ = this;
        CMenuManager::Instance().LinkMapTracking(&Tracking());
    }
    if (mode_ == 1) {
        if (COMMONLAYOUT_IsShowLayoutWnd(1)) SetTimer(kTimerMainMap, 1000);
    } else if (COMMONLAYOUT_IsShowLayoutWnd(1) && COMMONLAYOUT_IsShowLayoutWnd(5)) {
        SetTimer(kTimerTrackMap, 1000);
    }
    ApplyToolbar();
    fdlog::WriteModuleLog(2, "CDlgPaneMap::End");
}

// The map control answers 0 for a finished load, so the comparison turns that into TRUE.
BOOL CDlgPaneMap::IsMapLoaded() const { return map_ && MAP_IsLoadComplete(map_) == 0; }

std::wstring CDlgPaneMap::MapTypeList() {
    const int n = COMMONINI_ReadIniInt(42);
    if (n == 0) return L"0,1,3";
    std::wstring list;
    // Each entry is followed by a comma, the last one too: entries 0 and 3 give "0,3,".
    for (int i = 0; i < n; ++i) list += COMMONINI_ReadIniStrEx(124, i) + L",";
    return list;
}

// Failure leaves map_ at 0, and the calling timer keeps running and tries again on its next tick.
// map_ is set only once the control has accepted the host window, before the callbacks are
// connected, because those callbacks ignore a pane without a map.
bool CDlgPaneMap::CreateMap() {
    CWnd* host = GetDlgItem(IDC_MAP_HOST);
    if (!host) return false;
    const std::wstring skin = COMMONINI_ReadIniInt(37) == 2 ? L"blue" : L"default";
    // Only the main map follows the setting; the track map is given 1.
    const int flag = mode_ == 1 ? COMMONINI_ReadIniInt(68) : 1;
    MAP_HANDLE map = 0;
    if (MAP_InitMap(COMMONINI_ReadIniInt(9), host, COMMONMAPCFG_GetMapZoom(), COMMONMAPCFG_GetCentreLong().c_str(),
                    COMMONMAPCFG_GetCentreLat().c_str(), 0, skin.c_str(), flag, MapTypeList().c_str(), &map) != 0) {
        fdlog::WriteModuleLog(2, "load map fail");
        return false;
    }
    map_ = map;
    MAP_SetClickMenuCB(map_, this, &CDlgPaneMap::MenuCB);
    MAP_SetVehiMenuRequestCB(map_, this, &CDlgPaneMap::MenuRequestCB);
    MAP_SetVehiTextRequestCB(map_, this, &CDlgPaneMap::TextRequestCB);
    MAP_SetMapMarkerCB(map_, this, &CDlgPaneMap::ToolCB);
    SetTimer(kTimerLoad, 1000);
    return true;
}

void CDlgPaneMap::OnTimer(UINT_PTR id) {
    if (id == kTimerMainMap) {
        // The map's centre and zoom come from this configuration, so the map is not created until
        // it has been loaded.
        if (!COMMONMAPCFG_IsLoadUserMapConfigFinish()) return;
        if (COMMONINI_ReadIniInt(9) == 1 && MAP_IsInstallMapInfo() == 1) {
            // Stopped before the question, so that no further tick can ask it again while it waits
            // for an answer.
            KillTimer(kTimerMainMap);
            if (!downloadPrompt_) return;
            downloadPrompt_ = false;
            if (fdclient::ShowMsgTipById(27080, {}, 1) == IDOK) {
                wchar_t url[1024];
                std::swprintf(url, 1024, L"%lsdownload.html", COMMONAPP_GetWebUrl().c_str());
                if (IMapPaneHost* host = Host("download page")) host->OpenUrl(url);
                SetTimer(kTimerMainMap, 3000);
            }
            return;
        }
        if (CreateMap()) KillTimer(kTimerMainMap);
    } else if (id == kTimerTrackMap) {
        // The track map waits until the main map has finished loading. With no main pane
        // registered it goes ahead at once.
        if (CDlgPaneMap* main = MainPane(); main && !main->IsMapLoaded()) return;
        if (CreateMap()) KillTimer(kTimerTrackMap);
    } else if (id == kTimerInsertLog) {
        KillTimer(kTimerInsertLog);
        LogInsertSummary();
    } else if (id == kTimerLoad) {
        // Polled once a second. What follows needs a loaded map: ApplyToolbar would return without
        // effect before that, and the user's objects are inserted only here.
        if (!map_ || MAP_IsLoadComplete(map_) != 0) return;
        KillTimer(kTimerLoad);
        loaded_ = true;
        ApplyToolbar();
        if (COMMONINI_ReadIniInt(119)) LoadUserObjects();
    }
    CDialog::OnTimer(id);
}

void CDlgPaneMap::LoadUserObjects() {
    // What an earlier load put on the map is removed first, so that loading again does not double
    // the objects.
    for (auto& m : markers_) MAP_DeleteMarker(map_, m.id);
    for (auto& m : points_) MAP_DeleteMarker(map_, m.id);
    for (auto& l : lines_) MAP_DeleteMarker(map_, l.id);
    markers_.clear();
    points_.clear();
    lines_.clear();
    _tagGPSMapMarker* markers = nullptr;
    int count = 0;
    COMMONMYMAP_GetArrayMyMapMarker(&markers, count);
    for (int i = 0; markers && i < count; ++i) InsertMarker(markers[i], FALSE, TRUE);
    // The array belongs to the caller and is released after use. InsertMarker and InsertLine keep
    // copies of the records, so nothing in the lists points into it.
    if (markers && count) LIBCOMMON_Release(markers);
    _tagGPSMapMarker* points = nullptr;
    count = 0;
    COMMONMYMAP_GetArrayMyMapPoint(&points, count);
    for (int i = 0; points && i < count; ++i) InsertMarker(points[i], TRUE, TRUE);
    if (points && count) LIBCOMMON_Release(points);
    _tagGPSMapLine* lines = nullptr;
    count = 0;
    COMMONMYMAP_GetArrayMyMapLine(&lines, count);
    for (int i = 0; lines && i < count; ++i) InsertLine(lines[i], TRUE);
    if (lines && count) LIBCOMMON_Release(lines);
}

void CDlgPaneMap::ApplyToolbar() {
    // Calls before the load are dropped, which is why Start, the load timer and OnSize each call
    // this. Repeating it only sends the same button states again.
    if (!IsMapLoaded()) return;
    auto show = [this](int button, bool on) { MAP_ShowToolbar(map_, button, on ? 1 : 0); };
    if (mode_ == 0) {
        show(4, true);
        show(5, true);
        return;
    }
    show(7, true);
    // In this layout the pane keeps button 7, shown just above, and hides the drawing and view
    // buttons listed here.
    if (COMMONLAYOUT_GetCurLayoutType() == 2) {
        for (int b : {1, 9, 2, 3, 8, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 4}) show(b, false);
        return;
    }
    show(5, true);
    show(6, false);
    show(4, true);
    if (CSvrConfig::Instance().IsMapMarkerEnable()) {
        if (COMMONPRIVILEGE_IsPrivilege(611))
            for (int b : {1, 9, 2, 3, 10, 11, 12, 13, 14, 15, 16, 17, 18}) show(b, true);
    } else {
        for (int b : {1, 9, 2, 3, 10}) show(b, false);
    }
    show(8, true);
}

void CDlgPaneMap::UpdateToolbar() {
    if (map_) MAP_ChangeToolbar(map_, 5, COMMONLAYOUT_IsShowLayoutWnd(18) ? 0 : 1);
}

// ---- vehicles ----

BOOL CDlgPaneMap::AddVehicle(EntryHandle* entry, FleetHandle vehicle, int menuFlag) {
    if (!entry) return FALSE;
    auto e = std::make_shared<VehicleEntry>();
    e->vehicleId = fdmap::VehicleIdOf(vehicle);
    e->menuFlag = menuFlag;
    *entry = entries_.Add(e);
    if (!*entry) return FALSE;
    // The entry stays valid even when this returns FALSE: its mapKey is then 0, and UpdateVehicle,
    // MoveVehicle and ShowVehicle each try the insertion again. A caller must therefore keep and
    // later delete the handle whatever the result.
    return InsertVehicle(*entry, vehicle, menuFlag);
}

BOOL CDlgPaneMap::InsertVehicle(EntryHandle entry, FleetHandle vehicle, int flag) {
    auto e = entries_.Get(entry);
    if (!e || !vehicle || COMMONINI_ReadIniInt(104) == 0) return FALSE;
    FlushDeletes();  // the key may be a deleted entry's, still on the map
    if (!map_ || MAP_InsertVehicle(map_, entry) != 0) {
        e->mapKey = 0;
        return FALSE;
    }
    // A nonzero mapKey is the mark that the vehicle is on the map, and it equals the entry's
    // handle. Clearing shown and marked makes the next update or move go to the map, because the
    // new object has neither place nor texts yet.
    e->mapKey = entry;
    e->shown = 0;
    e->marked = false;
    const std::wstring name = COMMONVEHICLE_GetDevStr(vehicle, 1);
    MAP_SetVehicleName(map_, entry, name.c_str());
    const int icon = COMMONVEHICLE_GetDevInt(vehicle, 5);
    MAP_SetVehiIcon(map_, entry, icon);
    ++stats_.inserted;
    // A fleet puts tens of thousands of vehicles on the map after login: one summary
    // line a second instead of a line per vehicle.
    if (unlogged_.count++ == 0) SetTimer(kTimerInsertLog, 1000);
    // Only the latest vehicle of the batch is remembered, for the summary line.
    unlogged_.vehicleId = e->vehicleId;
    unlogged_.key = entry;
    unlogged_.name = port::WideToUtf8(name);
    unlogged_.icon = icon;
    // the menu (flag 0) is made when the operator opens it (MenuRequestCB)
    (void)flag;
    return TRUE;
}

void CDlgPaneMap::LogInsertSummary() {
    // The summary may already have been written early by ShowVehicle or OnDestroy; the timer then
    // finds a count of 0 and writes nothing. Resetting the count also makes the next insertion
    // start the timer again.
    if (!unlogged_.count) return;
    fdlog::WriteModuleLog(2, "InsertVehicle %llu vehicles, last DevID:%d,ID:%u,Name:%s,Icon:%d Success",
                          static_cast<unsigned long long>(unlogged_.count), unlogged_.vehicleId.value, unlogged_.key,
                          unlogged_.name.c_str(), unlogged_.icon);
    unlogged_.count = 0;
}

// The map calls this with the key of the vehicle whose menu is wanted. Filling menus on request
// saves building one for each vehicle at insertion. The key is looked up again, since the entry
// may be gone or no longer on the map.
void CDlgPaneMap::MenuRequestCB(uint32_t key, void* user) {
    auto* self = static_cast<CDlgPaneMap*>(user);
    if (!self || !self->map_) return;
    auto e = self->entries_.Get(key);
    // alarm markers keep the menu given at their insertion
    if (!e || !e->vehicleId || e->menuFlag != 0 || e->mapKey != key) return;
    const FleetHandle vehicle = fleetbase::VehicleHandle(e->vehicleId);
    // Emptied before it is filled, so items from an earlier opening do not remain. A vehicle that
    // no longer exists is left with an empty menu.
    MAP_ClearVehiMenu(self->map_, key);
    if (vehicle) self->SetVehicleMenu(key, vehicle);
}

// Makes the popup's speed, time and state texts from the vehicle's running state at the moment
// they are asked for. MoveVehicle and ShowVehicle turn this on through textsOnDemand, and
// UpdateVehicle turns it off because it hands over finished texts. Without a running state or a
// main device the three texts are sent empty.
void CDlgPaneMap::TextRequestCB(uint32_t key, void* user) {
    auto* self = static_cast<CDlgPaneMap*>(user);
    if (!self || !self->map_) return;
    auto e = self->entries_.Get(key);
    // alarm markers and vehicles given their texts keep them
    if (!e || !e->vehicleId || !e->textsOnDemand || e->mapKey != key) return;
    const FleetHandle vehicle = fleetbase::VehicleHandle(e->vehicleId);
    const _GPSVehicleState* run = vehicle ? COMMONVEHICLE_GetVehiRunning(vehicle) : nullptr;
    const FleetHandle first = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 6) : FleetHandle{};
    std::wstring speed, time, state;
    if (run && first) {
        const _tagGPSVehicleGps& gps = run->Gps;
        const int type = COMMONINI_ReadIniInt(9);
        // Map type 0 shows speed and time regardless of settings; other types follow settings 100
        // and 101, by the same test as in UpdateVehicle.
        if (type == 0 || COMMONINI_ReadIniInt(100)) speed = FormatGpsSpeedAndDirection(gps);
        if (type == 0 || COMMONINI_ReadIniInt(101)) time = FormatGpsTimeEx(Vonvert2SystemTime(gps.Time));
        state = COMMON_GetVehicleRunningStaus(gps, first, 0, 0, 0);
    }
    MAP_SetVehiTexts(self->map_, key, speed.c_str(), time.c_str(), state.c_str());
}

void CDlgPaneMap::SetVehicleMenu(uint32_t key, FleetHandle vehicle) {
    const MAP_HANDLE map = map_;
    // Group 0 is left out for a vehicle that only takes dispatches when this edition has no
    // dispatch command, since picking it would do nothing.
    VehicleMenuOnMap menu(map, key, DispatchOnly(vehicle) && !DispatchCommandOffered() ? 0 : -1);
    CMenuManager::Instance().SetMapVehiMenu(vehicle, menu);
    // the main map opens the short message window for a vehicle whose device has a SIM
    if (mode_ == 1 && SmsDevice(vehicle))
        MAP_SetVehiMenu(map, key, kMenuGroupSms, Text(61002).toStdWString().c_str(), 0);
}

FleetHandle CDlgPaneMap::SmsDevice(FleetHandle vehicle) {
    // Gives the main device only when its text 4 is not empty, and null otherwise. Both the menu
    // and the pick go through this, so the command is offered under the same condition as it is
    // carried out.
    const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 6) : FleetHandle{};
    return device && !COMMONDEV_GetDevStr(device, 4).empty() ? device : FleetHandle{};
}

// Puts an object on the map that is no vehicle, such as an alarm marker. Its entry keeps an unset
// vehicle id: that is how the menu and text callbacks know to leave it alone, so its menu is given
// here once. Unlike AddVehicle, a refusal by the map removes the entry again and leaves the
// caller's handle untouched.
BOOL CDlgPaneMap::InsertVehicleEx(EntryHandle* entry, const std::wstring& name, int icon, int alarmType) {
    if (!entry || !map_) return FALSE;
    auto e = std::make_shared<VehicleEntry>();
    const uint32_t key = entries_.Add(e);
    if (!key) return FALSE;
    FlushDeletes();  // the key may be a deleted entry's, still on the map
    if (MAP_InsertVehicle(map_, key) != 0) {
        entries_.Remove(key);
        return FALSE;
    }
    e->mapKey = key;
    *entry = key;
    MAP_SetVehicleName(map_, key, name.c_str());
    MAP_SetVehiIcon(map_, key, icon);
    if (alarmType == 38) MAP_SetVehiMenu(map_, key, 2, Text(69600).toStdWString().c_str(), 0);
    MAP_SetVehiMenu(map_, key, 3, Text(33113).toStdWString().c_str(), 0);
    return TRUE;
}

// Sends a vehicle's place and finished texts to the map, but only when something visible has
// changed. The order matters: a missing vehicle is inserted first, then the tracking line gets its
// point, and only then may an unchanged state end the call. The line therefore grows with each
// call, also when the vehicle itself could not be put on the map.
BOOL CDlgPaneMap::UpdateVehicle(EntryHandle entry, const std::wstring& name, const std::wstring& lon,
                                const std::wstring& lat, const std::wstring& speed, const std::wstring& time,
                                int direction, const std::wstring& status, int icon) {
    (void)name;
    if (COMMONINI_ReadIniInt(105) == 0) return FALSE;
    auto e = entries_.Get(entry);
    if (!e) return FALSE;
    if (!e->mapKey) InsertVehicle(entry, fleetbase::VehicleHandle(e->vehicleId), e->menuFlag);
    for (auto& [id, track] : tracks_)
        if (id == e->vehicleId) {
            MAP_TKPushPoint(track, lon.c_str(), lat.c_str());
            MAP_TKDrawPoint(track);
            break;
        }
    if (!e->mapKey) return FALSE;
    const int type = COMMONINI_ReadIniInt(9);
    const bool withSpeed = type == 0 || COMMONINI_ReadIniInt(100);
    const bool withTime = type == 0 || COMMONINI_ReadIniInt(101);
    const int dir = GetGpsDirection(direction);
    // only a change goes to the map (most vehicles report the same state again)
    static const std::wstring none;
    // Texts that are switched off enter the digest as empty, so a new time alone causes no map
    // call when the time is not shown.
    const std::wstring& sp = withSpeed ? speed : none;
    const std::wstring& tm = withTime ? time : none;
    foundation::CDigest d;
    d.Add(lon);
    d.Add(lat);
    d.Add(sp);
    d.Add(tm);
    d.Add(status);
    d.Add(dir);
    d.Add(icon);
    if (d.value() == e->shown) {
        ++stats_.unchanged;
        return TRUE;
    }
    const bool ok = MAP_UpdateVehicle(map_, e->mapKey, lon.c_str(), lat.c_str(), dir, icon, sp.c_str(), tm.c_str(),
                                      status.c_str()) == 0;
    // A failed update stores 0 instead of the digest, so the same state is sent again next time.
    e->shown = ok ? d.value() : 0;
    // The popup now has its texts, so TextRequestCB must not replace them. The mark no longer
    // describes what the map shows, and clearing it sends the next MoveVehicle through.
    e->textsOnDemand = false;
    e->marked = false;
    ++stats_.updated;
    return ok;
}

// The lighter counterpart of UpdateVehicle: it sends place, direction and icon as numbers and
// leaves the texts to TextRequestCB. The last mark is kept in the entry and compared field by
// field. A mark without a place still gets the vehicle inserted, but returns FALSE and moves
// nothing.
BOOL CDlgPaneMap::MoveVehicle(EntryHandle entry, const VehicleMark& mark) {
    if (COMMONINI_ReadIniInt(105) == 0) return FALSE;
    auto e = entries_.Get(entry);
    if (!e) return FALSE;
    if (!e->mapKey) InsertVehicle(entry, fleetbase::VehicleHandle(e->vehicleId), e->menuFlag);
    if (!mark.placed) return FALSE;
    const int dir = GetGpsDirection(mark.heading);
    // Compared in whole millionths of a degree, so there is no rounding to allow for. Without a
    // stored mark the vehicle counts as moved.
    const bool moved = !e->marked || e->lonE6 != mark.lonE6 || e->latE6 != mark.latE6;
    // Unlike in UpdateVehicle, a vehicle that stands still adds no points to its tracking line.
    if (moved)
        for (auto& [id, track] : tracks_)
            if (id == e->vehicleId) {
                MAP_TKPushPoint(track, GetLang(mark.lonE6).c_str(), GetLat(mark.latE6).c_str());
                MAP_TKDrawPoint(track);
                break;
            }
    if (!e->mapKey) return FALSE;
    e->textsOnDemand = true;
    // The digest belongs to texts this move makes out of date; 0 lets the next UpdateVehicle send
    // its state again.
    e->shown = 0;
    // only a change of the mark goes to the map (most vehicles report the same place
    // again); a state changed in place only makes an open popup of it again
    if (!moved && e->direction == dir && e->icon == mark.icon) {
        ++stats_.unchanged;
        MAP_RefreshVehiTexts(map_, e->mapKey);
        return TRUE;
    }
    const bool ok = MAP_MoveVehicle(map_, e->mapKey, mark.lonE6 / 1e6, mark.latE6 / 1e6, dir, mark.icon) == 0;
    // After a failed move the entry counts as unmarked, so an identical report is tried again
    // instead of being taken as unchanged.
    e->marked = ok;
    e->lonE6 = mark.lonE6;
    e->latE6 = mark.latE6;
    e->direction = dir;
    e->icon = mark.icon;
    ++stats_.updated;
    return ok;
}

BOOL CDlgPaneMap::UpdateVehicleText(uint32_t key, const std::wstring& lon, const std::wstring& lat,
                                    const std::wstring& popup, const std::wstring& status) {
    // For objects with texts of their own: the popup text goes where a vehicle has its time, with
    // an empty speed and direction 0. A key whose entry has been deleted is refused.
    if (!map_ || !entries_.Contains(key)) return FALSE;
    return MAP_UpdateVehicle(map_, key, lon.c_str(), lat.c_str(), 0, 8, L"", popup.c_str(), status.c_str()) == 0;
}

// Selects a vehicle, first putting it on the map if it is not there. That needs a current or last
// valid position; without one nothing happens. It is placed straight after insertion, before the
// selection, and the stored mark matches what MoveVehicle would have kept, so the next equal
// report counts as unchanged.
void CDlgPaneMap::ShowVehicle(EntryHandle entry) {
    auto e = entries_.Get(entry);
    if (!e || !map_) return;
    if (!e->mapKey) {
        const FleetHandle vehicle = fleetbase::VehicleHandle(e->vehicleId);
        const _GPSVehicleState* run = COMMONVEHICLE_GetVehiRunning(vehicle);
        if (!run || (!IsValidGPS(run->Gps) && !IsValidLastGPS(run->Gps))) return;
        const _tagGPSVehicleGps gps = run->Gps;
        if (InsertVehicle(entry, vehicle, e->menuFlag)) {
            // An insertion asked for by itself is logged at once instead of waiting for the timer.
            LogInsertSummary();
            // its texts are made when its popup shows (below)
            e->textsOnDemand = true;
            const int dir = GetGpsDirection(int(gps.Heading()));
            const int icon = COMMONDEVIMG_GetDevMapImg(vehicle);
            e->marked = MAP_MoveVehicle(map_, e->mapKey, gps.nLongitude / 1e6, gps.nLatitude / 1e6, dir, icon) == 0;
            e->lonE6 = gps.nLongitude;
            e->latE6 = gps.nLatitude;
            e->direction = dir;
            e->icon = icon;
        }
    }
    if (e->mapKey) MAP_SelectVehicle(map_, e->mapKey);
}

void CDlgPaneMap::SelectVehicle(uint32_t key) {
    if (map_ && entries_.Contains(key)) MAP_SelectVehicle(map_, key);
}

void CDlgPaneMap::DeleteVehicle(EntryHandle entry) {
    // The entry goes at once, so a late callback or menu pick with this key finds nothing; only
    // the removal from the map is put off.
    auto e = entries_.Remove(entry);
    if (!e || !map_ || !e->mapKey) return;
    // a whole monitor list cleared at once is one batch for the map
    pendingDeletes_.push_back(e->mapKey);
    // The first key of a batch posts the message and the others join it: 500 deletions in a row
    // make one message and one map call with 500 keys. If the post fails, the batch is flushed
    // immediately.
    if (pendingDeletes_.size() == 1 && !PostMessage(WM_MAP_FLUSH_DELETES)) FlushDeletes();
}

// Also called before each insertion, so the list may already be empty when the posted message
// arrives; that is harmless and ends here.
void CDlgPaneMap::FlushDeletes() {
    if (pendingDeletes_.empty()) return;
    if (map_) MAP_DeleteVehicles(map_, pendingDeletes_.data(), int(pendingDeletes_.size()));
    pendingDeletes_.clear();
    // clear keeps the memory, so after a very large batch the swap with an empty vector gives it
    // back.
    if (pendingDeletes_.capacity() > 4096) std::vector<uint32_t>().swap(pendingDeletes_);
}

// ---- markers, points, lines, regions ----

std::wstring CDlgPaneMap::MarkerPopup(const _tagGPSMapMarker& marker) const {
    std::wstring html;
    const std::wstring pic = COMMONCONFIG_GetMarkerPicturFolder() + L"/" + std::to_wstring(marker.nID) + L".jpg";
    std::error_code ec;
    // The overload with an error code does not throw: a missing or unreadable picture simply
    // leaves the image out of the popup.
    if (std::filesystem::is_regular_file(port::WideToUtf8(pic), ec))
        html += L"<img weight=\"200\" height=\"100\" src=\"" + pic + L"\"/> <br/>";
    html += L"<span class =\"b\">" + Text(69102).toStdWString() + L":</span>" + GetMarkerTypeName(marker.nType) +
            L"<br/>";
    html += L"<span class =\"b\">" + Text(39793).toStdWString() + L":</span>" + COMMONMYMAP_GetMarkerRemark(&marker) +
            L"<br/>";
    return html;
}

// Draws a marker under an id the map hands out. With keep set, the record and that id go into
// points_ or markers_, which is where DeleteMarker and SelectMarker look. Without it the object is
// drawn but cannot be reached by its record id later.
BOOL CDlgPaneMap::InsertMarker(const _tagGPSMapMarker& marker, BOOL point, BOOL keep) {
    if (!map_) return FALSE;
    int32_t id = 0;
    if (MAP_InsertMarker(map_, &id) != 0) return FALSE;
    // Class 10 carries its radius as a label; the others have an empty one.
    const std::wstring label = marker.nClass == 10 ? std::to_wstring(MarkerRadius(marker)) : std::wstring();
    MAP_UpdateMarker(map_, id, marker.nClass, COMMONMYMAP_GetMarkerName(&marker).c_str(),
                     Field(marker.szLongitude, sizeof marker.szLongitude).c_str(),
                     Field(marker.szLatitude, sizeof marker.szLatitude).c_str(), marker.nType,
                     MarkerColour(marker).c_str(), MarkerPopup(marker).c_str(), label.c_str());
    if (keep) (point ? points_ : markers_).push_back({marker, id});
    return TRUE;
}

BOOL CDlgPaneMap::InsertLine(const _tagGPSMapLine& line, BOOL keep) {
    if (!map_) return FALSE;
    int32_t id = 0;
    if (MAP_InsertMarker(map_, &id) != 0) return FALSE;
    // The line record is read through the marker type for its type, colour and popup, so both
    // structures must agree on the layout of the fields used there. Name and coordinates are taken
    // from the line itself.
    const _tagGPSMapMarker& head = *reinterpret_cast<const _tagGPSMapMarker*>(&line);
    MAP_UpdateMarker(map_, id, 9, Field(line.szName, sizeof line.szName).c_str(), LineLongitudes(line).c_str(),
                     LineLatitudes(line).c_str(), head.nType, MarkerColour(head).c_str(), MarkerPopup(head).c_str(),
                     L"");
    if (keep) lines_.push_back({std::make_unique<_tagGPSMapLine>(line), id});
    return TRUE;
}

BOOL CDlgPaneMap::InsertRegion(const _tagAdministrativeRegions& region) {
    if (!map_) return FALSE;
    std::wstring lons, lats;
    CAdministrativeRegionMgr::Instance().GetRegionLng(region.nID, lons);
    CAdministrativeRegionMgr::Instance().GetRegionLat(region.nID, lats);
    int32_t id = 0;
    if (MAP_InsertMarker(map_, &id) != 0) return FALSE;
    // The search for the terminator is bounded by the array, so a name that fills the field is
    // taken whole.
    std::u16string n16(region.szName, std::find(std::begin(region.szName), std::end(region.szName), u'\0'));
    const std::wstring name(n16.begin(), n16.end());
    MAP_UpdateMarker(map_, id, 3, name.c_str(), lons.c_str(), lats.c_str(), 0, L"FF0000", name.c_str(), L"");
    // The previous drawing of the region goes only after the new one is complete. If the map
    // refuses the new one, the function has already returned and the old one stays.
    DeleteRegion(region.nID);
    regions_[region.nID] = id;
    return TRUE;
}

// Searches both lists, since a record id does not say which one holds it. The break after erase is
// needed because the iterator is no longer valid; the outer loop then goes on to the other list.
void CDlgPaneMap::DeleteMarker(int recordId) {
    for (auto* list : {&markers_, &points_})
        for (auto it = list->begin(); it != list->end(); ++it)
            if (it->marker.nID == recordId) {
                MAP_DeleteMarker(map_, it->id);
                list->erase(it);
                break;
            }
}

void CDlgPaneMap::DeleteLine(int recordId) {
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
        if (it->line->nID == recordId) {
            MAP_DeleteMarker(map_, it->id);
            lines_.erase(it);
            return;
        }
}

void CDlgPaneMap::SelectMarker(int recordId, BOOL point) {
    for (auto& m : point ? points_ : markers_)
        if (m.marker.nID == recordId) {
            MAP_SelectMarker(map_, m.id);
            return;
        }
}

void CDlgPaneMap::CenterOnLine(int recordId) {
    for (auto& l : lines_)
        if (l.line->nID == recordId) {
            // The line's first vertex becomes the centre, not its middle. An empty coordinate list
            // leaves the view as it is.
            const auto lons = Split(LineLongitudes(*l.line)), lats = Split(LineLatitudes(*l.line));
            if (!lons.empty() && !lats.empty()) MAP_SetCenter(map_, lons[0].c_str(), lats[0].c_str(), 12, 0);
            return;
        }
}

// Centres the map on a box and picks the closest zoom at which the box fits the pane with a
// margin. Corners given in reverse are swapped and non-finite values are refused. A single point
// has no extent and so gets the street zoom of 16.
void CDlgPaneMap::FitView(double west, double south, double east, double north) {
    if (!map_ || !std::isfinite(west) || !std::isfinite(south) || !std::isfinite(east) || !std::isfinite(north)) return;
    if (east < west) std::swap(west, east);
    if (north < south) std::swap(south, north);
    CWnd* host = GetDlgItem(IDC_MAP_HOST);
    const QRect rc = host ? host->GetClientRect() : GetClientRect();
    constexpr int kPad = 32, kStreetZoom = 16;
    // The margin is taken off both sides: a pane of 800 by 600 leaves 736 by 536 pixels. At least
    // one pixel remains, also for a collapsed pane.
    const double room[2] = {std::max(1, rc.width() - 2 * kPad) * 1.0, std::max(1, rc.height() - 2 * kPad) * 1.0};
    const double fx = geomapview::LonToFrac(east) - geomapview::LonToFrac(west);
    // Spans are fractions of the whole world. A negative difference means the box runs across the
    // world's edge: 0.03 - 0.97 + 1 gives 0.06. In latitude south is the first operand, because
    // the fraction grows downwards.
    const double span[2] = {east - west >= 360 ? 1.0 : fx < 0 ? fx + 1 : fx,
                            geomapview::LatToFrac(south) - geomapview::LatToFrac(north)};
    int zoom = kStreetZoom;
    while (zoom > geomapview::kMinZoom &&
           (span[0] * geomapview::WorldSize(zoom) > room[0] || span[1] * geomapview::WorldSize(zoom) > room[1]))
        --zoom;
    // The middle is taken in projected fractions and turned back into degrees. The mean of the two
    // latitudes would sit off centre on the screen, as the projection stretches towards the poles.
    const double lat = geomapview::FracToLat((geomapview::LatToFrac(south) + geomapview::LatToFrac(north)) / 2);
    const std::wstring lonText = std::to_wstring((west + east) / 2), latText = std::to_wstring(lat);
    MAP_SetCenter(map_, lonText.c_str(), latText.c_str(), zoom, 0);
}

void CDlgPaneMap::DeleteRegion(int regionId) {
    auto it = regions_.find(regionId);
    if (it == regions_.end()) return;
    MAP_DeleteMarker(map_, it->second);
    regions_.erase(it);
}

void CDlgPaneMap::SelectRegion(int regionId) {
    auto it = regions_.find(regionId);
    if (it != regions_.end()) MAP_SelectMarker(map_, it->second);
}

// ---- tracking lines ----

BOOL CDlgPaneMap::InsertVehicleTrack(fleetbase::VehicleId vehicle, const std::wstring& lon, const std::wstring& lat) {
    // Starts a red line with one point; UpdateVehicle and MoveVehicle add the later ones. They and
    // DeleteVehicleTrack stop at the first match, so a vehicle is expected to have one line at a
    // time.
    if (!map_) return FALSE;
    MAP_TRACK track = 0;
    if (MAP_TKInsertTrack(map_, &track) != 0) return FALSE;
    MAP_TKSetTrackColor(track, L"FF0000");
    MAP_TKPushPoint(track, lon.c_str(), lat.c_str());
    tracks_.emplace_back(vehicle, track);
    return TRUE;
}

void CDlgPaneMap::DeleteVehicleTrack(fleetbase::VehicleId vehicle) {
    for (auto it = tracks_.begin(); it != tracks_.end(); ++it)
        if (it->first == vehicle) {
            MAP_TKDeleteTrack(it->second);
            tracks_.erase(it);
            return;
        }
}

BOOL CDlgPaneMap::IsVehicleTracked(fleetbase::VehicleId vehicle) const {
    for (auto& t : tracks_)
        if (t.first == vehicle) return TRUE;
    return FALSE;
}

// ---- callbacks ----

void CDlgPaneMap::MenuCB(uint32_t key, int group, int item, void* user) {
    auto* self = static_cast<CDlgPaneMap*>(user);
    if (!self) return;
    // Posted instead of handled here, so the pick runs after the map's callback has returned.
    // OnMenuPick looks the key up again because the entry may be deleted in between.
    port::PostMessage(self->GetSafeHwnd(), WM_MAP_MENU, WPARAM(key), LPARAM(item) * 65536 + (group & 0xFFFF));
}

void CDlgPaneMap::ToolCB(int code, const wchar_t* t1, const wchar_t* t2, const wchar_t* t3, void* user) {
    auto* self = static_cast<CDlgPaneMap*>(user);
    // Missing texts become empty ones, since a wide string must not be built from a null pointer.
    if (self) self->OnMapTool(code, t1 ? t1 : L"", t2 ? t2 : L"", t3 ? t3 : L"");
}

void CDlgPaneMap::ConfigCB(PLATLINK_MngMsg* msg, void* user) {
    auto* self = static_cast<CDlgPaneMap*>(user);
    // The message must be released exactly once: by OnConfigReply if the post succeeds, otherwise
    // here.
    if (!self || !port::PostMessage(self->GetSafeHwnd(), WM_MAP_CONFIG_REPLY, WPARAM(msg), 0)) PLATLINK_MCReleaseMsg(msg);
}

// Carries out what the user did with a map tool. The drawing tools open the host's dialog, and
// only a confirmed one puts the object on the map and tells the host about it. The remaining codes
// search an area, toggle full screen, offer the map types, save the view or change the type.
void CDlgPaneMap::OnMapTool(int code, const std::wstring& t1, const std::wstring& t2, const std::wstring& t3) {
    switch (code) {
    case 1: case 2: case 3: case 9: case 10: {
        if (t1.size() > 256 || t2.size() > 256) {
            fdclient::ShowMsgTipById(80015);
            return;
        }
        IMapPaneHost* host = Host("marker dialog");
        if (!host) return;
        _tagGPSMapMarker marker{};
        if (code == 9) {
            auto line = std::make_unique<_tagGPSMapLine>();
            if (!host->RunMarkerDialog(code, t1, t2, t3, marker, line.get())) return;
            InsertLine(*line, TRUE);
            host->AddEventLine(*line);
        } else {
            if (!host->RunMarkerDialog(code, t1, t2, t3, marker, nullptr)) return;
            // Code 1 is the point tool, so its marker goes into points_ and those of the other
            // tools into markers_.
            InsertMarker(marker, code == 1, TRUE);
            host->AddEventMarker(marker);
        }
        return;
    }
    case 4: {
        // The area is left in this member because the message carries no data. It must be complete
        // before SendMessage, which returns only after the parent has handled it.
        areaSearch_ = _tagGPSMapMarker{};
        areaSearch_.nType = 4;
        areaSearch_.usGpsType = uint16_t(COMMONINI_ReadIniInt(9));
        const std::string lon = port::WideToAnsi(t1), lat = port::WideToAnsi(t2), col = port::WideToAnsi(t3);
        std::strncpy(areaSearch_.szLongitude, lon.c_str(), 255);
        std::strncpy(areaSearch_.szLatitude, lat.c_str(), 255);
        std::strncpy(areaSearch_.szColor, col.c_str(), 9);
        if (CWnd* p = GetParent()) p->SendMessage(WM_MAP_AREA_SEARCH, 0, 0);
        return;
    }
    case 5:
        if (IMapPaneHost* host = Host("full screen")) host->ToggleFullScreen();
        return;
    case 6: {
        CMenu menu;
        menu.CreatePopupMenu();
        CMenuManager::Instance().AddMapTypeMenu(menu);
        const QPoint at = GetCursorPos();
        menu.TrackPopupMenu(TPM_LEFTALIGN, at.x(), at.y(), this);
        return;
    }
    case 7:
        if (fdclient::ShowMsgTipById(69433, {}, 1) == IDOK) SaveView(t1, t2, t3);
        return;
    case 8:
        SwitchMapType(std::wcstol(t1.c_str(), nullptr, 10));
        return;
    default:
        return;
    }
}

void CDlgPaneMap::SaveView(const std::wstring& lon, const std::wstring& lat, const std::wstring& zoom) {
    _tagUserMapConfig cfg{};
    cfg.nMapType = 0;
    // Stored in millionths of a degree: "113.94752" becomes 113947520. Rounding matters because
    // the product can fall just below the whole number, where a plain cast would lose one.
    cfg.nCentreLong = int32_t(std::llround(std::wcstod(lon.c_str(), nullptr) * 1000000.0));
    cfg.nCentreLat = int32_t(std::llround(std::wcstod(lat.c_str(), nullptr) * 1000000.0));
    cfg.nZoom = int32_t(std::wcstol(zoom.c_str(), nullptr, 10));
    // Only one request is waited for. Releasing the earlier handle makes a reply to that request
    // fail the comparison in OnConfigReply.
    if (configRequest_) {
        PLATLINK_MCReleaseHandle(configRequest_);
        configRequest_ = 0;
    }
    // a request the platform client refuses at once (no session) gets no answer: said here
    const int sent = PLATLINK_MCSetUsrMapConfig(&cfg, this, &CDlgPaneMap::ConfigCB, &configRequest_);
    if (sent != 0) {
        if (configRequest_) PLATLINK_MCReleaseHandle(configRequest_);
        configRequest_ = 0;
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(sent)));
    }
}

void CDlgPaneMap::OnConfigReply(PLATLINK_MngMsg* msg) {
    if (!msg) return;
    // only the answer of the request still waited for; another command's (an earlier
    // save's, already on its way) is dropped
    const bool current = configRequest_ && msg->hCmd == configRequest_;
    // The result and the command handle are read before the release, as the message must not be
    // touched afterwards.
    const int result = msg->nResult;
    PLATLINK_MCReleaseMsg(msg);
    if (!current) return;
    PLATLINK_MCReleaseHandle(configRequest_);
    configRequest_ = 0;
    if (result != 0) fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(result)));
    else fdclient::ShowMsgTipById(69432);
}

void CDlgPaneMap::SwitchMapType(int type) {
    // Setting 9 holds the map type in use; choosing the same one asks nothing.
    if (type == COMMONINI_ReadIniInt(9)) return;
    if (COMMONINI_ReadIniInt(9) == 1 && MAP_IsInstallMapInfo() == 1) {
        if (fdclient::ShowMsgTipById(27081, {}, 1) == IDOK)
            if (IMapPaneHost* host = Host("download page")) host->OpenUrl(COMMONAPP_GetWebUrl() + L"download.html");
    }
    if (fdclient::ShowMsgTipById(39054, {}, 1) != IDOK) return;
    // The type is read when a map is created, so the running map keeps its own and the client is
    // restarted to apply the change. Without a linked host the setting is still stored for the
    // next start.
    COMMONINI_WriteIniInt(9, type);
    if (IMapPaneHost* host = Host("restart")) host->RestartClient();
}

void CDlgPaneMap::OnMenuPick(uint32_t key, int group, int item) {
    auto e = entries_.Get(key);  // a stale key (entry deleted since the post) finds nothing
    const FleetHandle vehicle = e ? fleetbase::VehicleHandle(e->vehicleId) : 0;
    if (vehicle) {
        OnVehicleMenu(vehicle, group, item);
        return;
    }
    // An entry without a vehicle is acted on only if the alarm marker manager knows its key.
    // Groups 0 and 1 go to the parent window, the others to the host.
    if (!e || !CAlarmMarkerManager::Instance().IsAlarmMarker(int(key))) return;
    CWnd* parent = GetParent();
    if (group == 0) {
        if (parent) parent->SendMessage(WM_MAP_DISPATCH_POINT, WPARAM(key), 0);
    } else if (group == 1) {
        if (parent) parent->SendMessage(WM_MAP_RES_SEARCH, WPARAM(key), 0);
    } else if (IMapPaneHost* host = Host("alarm marker menu")) {
        host->AlarmMarkerMenu(key, group);
    }
}

// Gives the linked host or null, and logs which action was dropped for want of one. Callers test
// the result and need no message of their own.
IMapPaneHost* CDlgPaneMap::Host(const char* what) const {
    if (!host_) CLogFileA::GetInstance()->WriteLog(2, "Map pane (mode %d): not linked, %s not done", mode_, what);
    return host_;
}

void CDlgPaneMap::OnVehicleMenu(FleetHandle vehicle, int group, int item) {
    // Tested before the device kinds, because the main map offers this group to a vehicle of any
    // kind whose device has a SIM.
    if (group == kMenuGroupSms) {
        // the page adds the vehicle's device to the short message window and shows it
        if (const FleetHandle device = SmsDevice(vehicle); device && GetParent())
            GetParent()->SendMessage(WM_MAP_SMS_DEVICE, WPARAM(device), 0);
        return;
    }
    const bool a52 = COMMONVEHICLE_GetDevInt(vehicle, 52) != 0, a55 = COMMONVEHICLE_GetDevInt(vehicle, 55) != 0;
    if (a52 || a55) {
        // Only vehicles with property 52 have a channel per item; the other kind uses channel 0
        // whatever item was picked.
        const int channel = a52 ? item : 0;
        IMapPaneHost* host = Host("vehicle menu");
        if (!host) return;
        switch (group) {
        case 0:
            host->OpenLive(vehicle, channel);
            break;
        case 1:
            host->Talkback(vehicle, COMMONVEHICLE_GetDevInfo(vehicle, 9));
            break;
        case 2:
            // Item 0 passes the value 98, and later items are shifted by one: item 3 monitors
            // channel 2.
            host->Monitor(COMMONVEHICLE_GetDevInfo(vehicle, 9), item == 0 ? 98 : item - 1);
            break;
        case 3:
            host->Snapshot(vehicle, channel);
            break;
        case 4:
        case 5:
            host->DeviceCommand(COMMONVEHICLE_GetDevInfo(vehicle, group == 4 ? 6 : 7), item);
            break;
        default:
            break;
        }
        return;
    }
    // (the page's dispatch to a point takes alarm markers only: a vehicle id sent there
    // could name a marker)
    if (COMMONVEHICLE_GetDevInt(vehicle, 54) && group == 0 && DispatchCommandOffered())
        SendMessage(WM_MAP_DISPATCH, WPARAM(fdmap::VehicleIdOf(vehicle).value), 0);
}

// Opens the dispatch window for a vehicle at its running position, and only while that window is
// hidden, so a dispatch already being edited is not replaced. The handle is looked up from the id
// again, and a vehicle without a running state is ignored. The name is filled in only for a device
// that passes the match below; otherwise it is empty.
void CDlgPaneMap::OnDispatch(fleetbase::VehicleId vehicleId) {
    IMapPaneHost* host = Host("dispatch");
    if (!host || !host->DispatchHidden()) return;
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    const _GPSVehicleState* run = vehicle ? COMMONVEHICLE_GetVehiRunning(vehicle) : nullptr;
    if (!run) return;
    // The converter takes degrees: the running position is in millionths.
    int32_t lon = run->Gps.nLongitude, lat = run->Gps.nLatitude;
    ConvertDispatchTarget(1, 2, lon, lat);
    const FleetHandle device = COMMONVEHICLE_GetDevInfo(vehicle, 6);
    std::wstring name;
    if (device && COMMONMGRDEV_IsMatchDev(device, 1, 256, 17)) name = COMMONVEHICLE_GetDevStr(vehicle, 1);
    host->OpenDispatch(lon, lat, vehicleId, name);
}

// ---- window ----

void CDlgPaneMap::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (CWnd* host = GetDlgItem(IDC_MAP_HOST)) {
        // Framed editions leave one pixel free on each side: a pane of 800 by 600 gives the host
        // 798 by 598 at 1, 1. The grey filled in OnPaint shows through there as the frame. The
        // size is held at 0 for a pane too small for the inset.
        const int inset = COMMONVERSION_IsVersions(edition::kFramed) ? 1 : 0;
        host->MoveWindow(QRect(inset, inset, std::max(0, cx - 2 * inset), std::max(0, cy - 2 * inset)));
    }
    // The map follows its host window, so it is moved after the host has its new size.
    if (map_) MAP_MoveWnd(map_);
    ApplyToolbar();
}

void CDlgPaneMap::OnPaint(QPainter& dc) {
    if (COMMONVERSION_IsVersions(edition::kFramed)) dc.fillRect(GetClientRect(), QColor(160, 160, 160));
    else CDialog::OnPaint(dc);
}

// For these two keys the result is TRUE, meaning handled, only when the pane itself is the target.
// For a child it is FALSE, so the key is delivered normally and the dialog's own treatment is
// skipped.
BOOL CDlgPaneMap::PreTranslateMessage(MSG* msg) {
    // Enter and Esc go on to the focused control; the pane itself closes on neither
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return msg->hwnd == m_hWnd;
    return CDialog::PreTranslateMessage(msg);
}

// Takes the pane apart while its window still exists. The pending log summary is written first,
// and lines and markers are deleted before MAP_FreeMap, since those calls need the map. map_ is
// then set to 0, which turns later calls that test it into no-ops.
void CDlgPaneMap::OnDestroy() {
    KillTimer(kTimerInsertLog);
    LogInsertSummary();
    for (auto& t : tracks_) MAP_TKDeleteTrack(t.second);
    tracks_.clear();
    for (auto& m : markers_) MAP_DeleteMarker(map_, m.id);
    markers_.clear();
    pendingDeletes_.clear();  // the map goes with its vehicles
    if (map_) MAP_FreeMap(map_);
    map_ = 0;
    if (mode_ == 1) COMMONADDRPARSE_Free();
    // Unlinked here as well as in the destructor, because the pane object can outlive its window
    // and the menus should not ask a pane without a map.
    if (mainPane_ == this) {
        mainPane_ = nullptr;
        CMenuManager::Instance().LinkMapTracking(nullptr);
    }
    // A save still waiting for its answer is given up together with the window.
    if (configRequest_) {
        PLATLINK_MCReleaseHandle(configRequest_);
        configRequest_ = 0;
    }
    CDialog::OnDestroy();
}
