/*
 * Hosts the main map pane and turns the messages it sends up into calls on the linked tools, while
 * sharing the page's area between the map and a search pane made on first use. Creation builds the
 * map pane but does not start it: a timer waits for the user's map configuration, then StartMap
 * runs once. Message handlers change resShown_ and call RecalcLayout, which alone places and shows
 * both panes. Either pane and the tools link can be null, so the handlers test for them.
 */
#include "dlg_pane_map_manager.h"

#include <cstring>

#include "client/alarm/alarm_marker_manager.h"
#include "map_templates.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/log_file.h"
#include "port/codepage.h"

using namespace portui;

// The comma expression registers the dialog templates before the base class is built with the
// template id.
CDlgPaneMapManager::CDlgPaneMapManager(CWnd* parent)
    : CDialog((RegisterMapTemplates(), UINT(IDD)), parent) {
    MapMessage(WM_RES_SEARCH_CLOSED, [this](WPARAM, LPARAM) {
        resShown_ = false;
        RecalcLayout();
        return LRESULT(0);
    });
    // The search pane opens even when the marker has no position; only the new search centre is
    // then left out.
    MapMessage(CDlgPaneMap::WM_MAP_RES_SEARCH, [this](WPARAM w, LPARAM) {
        EnsureResSearch();
        if (!res_) return LRESULT(0);
        resShown_ = true;
        RecalcLayout();
        std::wstring lon, lat;
        if (CAlarmMarkerManager::Instance().GetMarkerLngLat(int(w), &lon, &lat))
            if (IMapPageTools* tools = Tools("resource search")) tools->ResSearchAt(*res_, lon, lat);
        return LRESULT(0);
    });
    MapMessage(WM_RES_SEARCH_TOGGLE, [this](WPARAM, LPARAM) {
        EnsureResSearch();
        if (!res_) return LRESULT(0);
        resShown_ = !resShown_;
        RecalcLayout();
        return LRESULT(0);
    });
    MapMessage(WM_SMS_DEVICE, [this](WPARAM w, LPARAM) {
        const FleetHandle device = FleetHandle(w);
        if (IMapPageTools* tools = device ? Tools("short message") : nullptr)
            tools->SmsToDevice(fleetbase::DeviceIdOf(device));
        return LRESULT(0);
    });
    MapMessage(CDlgPaneMap::WM_MAP_AREA_SEARCH, [this](WPARAM, LPARAM) {
        if (IMapPageTools* tools = map_ ? Tools("vehicles in area") : nullptr) tools->VehiclesInArea(map_->GetAreaSearch());
        return LRESULT(0);
    });
    MapMessage(CDlgPaneMap::WM_MAP_DISPATCH_POINT, [this](WPARAM w, LPARAM) {
        DispatchToMarker(uint32_t(w));
        return LRESULT(0);
    });
}

CDlgPaneMapManager::~CDlgPaneMapManager() = default;

BOOL CDlgPaneMapManager::CreatePane(CWnd* parent, UINT id, bool visible) {
    if (!Create(IDD, parent)) return FALSE;
    SetDlgCtrlID(id);
    ShowWindow(visible ? SW_SHOW : SW_HIDE);
    return TRUE;
}

BOOL CDlgPaneMapManager::OnInitDialog() {
    CDialog::OnInitDialog();
    // The map control's library is started once, with the first map page.
    static bool mapLibrary = false;
    // The flag is set only when MAP_Initialize returns 0, so after a failure the next map page
    // tries again.
    if (!mapLibrary) mapLibrary = MAP_Initialize() == 0;
    map_ = std::make_unique<CDlgPaneMap>();
    map_->SetPaneMode(1);
    // Without a map pane the page still opens, but the login timer is not set, as there is nothing
    // to start.
    if (!map_->Create(CDlgPaneMap::IDD, this)) {
        map_.reset();
        return TRUE;
    }
    map_->ShowWindow(SW_SHOW);
    RecalcLayout();
    SetTimer(kTimerAwaitLogin, 500);
    return TRUE;
}

void CDlgPaneMapManager::StartMap() {
    // A second call does nothing, so the timer and an outside caller may both come here. Without a
    // map pane started_ stays false.
    if (started_ || !map_) return;
    started_ = true;
    map_->Start();
}

void CDlgPaneMapManager::OnTimer(UINT_PTR id) {
    if (id == kTimerAwaitLogin && COMMONMAPCFG_IsLoadUserMapConfigFinish()) {
        KillTimer(kTimerAwaitLogin);
        StartMap();
    }
    CDialog::OnTimer(id);
}

IMapPageTools* CDlgPaneMapManager::Tools(const char* what) {
    if (!tools_) CLogFileA::GetInstance()->WriteLog(2, "Map page: no tools linked for the %s", what);
    return tools_;
}

void CDlgPaneMapManager::EnsureResSearch() {
    if (res_) return;
    // With no tools linked res_ stays null, and the next request tries again.
    if (IMapPageTools* tools = Tools("resource search")) res_ = tools->CreateResSearch(this);
}

void CDlgPaneMapManager::RecalcLayout() {
    const QRect rc = GetClientRect();
    if (!map_) return;
    // A wanted but not yet created search pane counts as hidden, so the map keeps the whole page.
    if (!resShown_ || !res_) {
        map_->MoveWindow(rc);
        map_->ShowWindow(SW_SHOW);
        if (res_) res_->ShowWindow(SW_HIDE);
    } else if (COMMONLAYOUT_GetCurLayoutType() == 2) {
        map_->ShowWindow(SW_HIDE);
        res_->MoveWindow(rc);
        res_->ShowWindow(SW_SHOW);
    } else {
        // QRect::right() is the last column inside, hence the + 1. On a page 1000 wide the search
        // pane starts at 716 and the map is 717 wide, so the two share column 716. Below 283 the
        // map's width stops at 0.
        res_->MoveWindow(QRect(rc.right() + 1 - 284, 0, 284, rc.height()));
        map_->MoveWindow(QRect(0, 0, std::max(0, rc.width() - 283), rc.height()));
        res_->ShowWindow(SW_SHOW);
        map_->ShowWindow(SW_SHOW);
    }
    if (map_->GetMapHandle()) MAP_ChangeToolbar(map_->GetMapHandle(), 6, resShown_ && res_ ? 0 : 1);
}

void CDlgPaneMapManager::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // edition 12: the page has rounded corners
    if (COMMONVERSION_IsVersions(edition::kFramed)) SetWindowRoundRgn(this, 6, 6);
    RecalcLayout();
}

void CDlgPaneMapManager::DispatchToMarker(uint32_t key) {
    std::wstring lon, lat;
    if (!CAlarmMarkerManager::Instance().GetMarkerLngLat(int(key), &lon, &lat)) return;
    IMapPageTools* tools = Tools("dispatch");
    if (!tools) return;
    // Rounded rather than cut, since the product may fall just under the whole number:
    // "116.397128" gives 116397128.
    const int lonE6 = int(std::llround(std::wcstod(lon.c_str(), nullptr) * 1000000.0));
    const int latE6 = int(std::llround(std::wcstod(lat.c_str(), nullptr) * 1000000.0));
    std::vector<IMapPageTools::DispatchEntry> list;
    int* ids = nullptr;
    int count = 0;
    COMMONMGRDEV_GetAllDeviceStatus(&ids, count);
    for (int i = 0; ids && i < count; ++i) {
        const FleetHandle vehicle = fleetbase::VehicleOfDevice(fleetbase::DeviceId(ids[i]));
        // Only devices that have a vehicle, with both integer fields 54 and 17 non-zero, are
        // offered for dispatch.
        if (!vehicle || !COMMONVEHICLE_GetDevInt(vehicle, 54) || !COMMONVEHICLE_GetDevInt(vehicle, 17)) continue;
        std::string text = port::WideToAnsi(COMMONVEHICLE_GetDevStr(vehicle, 1));
        if (text.size() > 63) text.resize(63);
        list.push_back({fleetbase::DeviceId(ids[i]), text});
    }
    if (ids && count) LIBCOMMON_Release(ids);
    tools->DispatchTo(lonE6, latE6, list);
}

void CDlgPaneMapManager::OnDestroy() {
    KillTimer(kTimerAwaitLogin);
    // The children go before the page's own window, and the reset pointers make a late
    // RecalcLayout return early.
    if (res_) res_->DestroyWindow();
    res_.reset();
    if (map_) map_->DestroyWindow();
    map_.reset();
    CDialog::OnDestroy();
}
