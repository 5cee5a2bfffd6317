/*
 * Fills one result list from two sources: a local pass over the vehicles' last positions, and a
 * platform query whose answers come back as window messages. ShowFence stores the fence and takes
 * the first path while the dialog is hidden, the second while it is visible. StartQuery reads the
 * ticked vehicles and the date and time pickers, then hands them to search_ with this window's
 * handle; OnQueryData adds the hits and OnQueryMsg ends the run. Both paths store the vehicle
 * handle as the row's item data, which OnResultClick depends on.
 */
#include "dlg_dev_search_fence.h"

#include <cstring>

#include "client/controls/dlg_dev_combobox.h"
#include "client/controls/msg_tip.h"
#include "fence_pane_links.h"
#include "fences_common.h"
#include "client/map/fence_search.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

using namespace portui;
using fenceui::Text;
using fenceui::Words;
using fenceui::FitColumnHeader;

namespace {

constexpr UINT kGroup = 1250, kBeginDate = 1326, kBeginTime = 1325, kEndDate = 1327, kEndTime = 1324,
               kList = 1104;

bool RegisterTemplate() {
    RegisterDialogTemplate({IDD_DLG_DEV_SEARCH_FENCE, 560, 320, QString(), DS_POPUP_FRAMELESS, {
        {kGroup, CtlKind::GroupBox, QString(), 6, 22, 170, 66},
        {1328, CtlKind::Static, QString(), 12, 34, 40, 12},
        {kBeginDate, CtlKind::DateTime, QString(), 54, 32, 60, 13},
        {kBeginTime, CtlKind::DateTime, QString(), 116, 32, 54, 13},
        {1329, CtlKind::Static, QString(), 12, 52, 40, 12},
        {kEndDate, CtlKind::DateTime, QString(), 54, 50, 60, 13},
        {kEndTime, CtlKind::DateTime, QString(), 116, 50, 54, 13},
        {1323, CtlKind::Static, QString(), 12, 70, 40, 12, 0, true},
        {1070, CtlKind::Static, QString(), 116, 70, 40, 12, 0, true},
        {kList, CtlKind::List, QString(), 182, 22, 372, 292, LVS_SHOWSELALWAYS},
        {IDOK, CtlKind::DefButton, QString(), 6, 300, 170, 14}}});
    return true;
}

}  // namespace

// The comma expression registers the template before it yields the dialog id, so the base
// constructor gets an id that already has a template.
CDlgDevSearchFence::CDlgDevSearchFence(IFenceVehicleLinks* links, CWnd* parent)
    : CDlgPopupBase((RegisterTemplate(), IDD_DLG_DEV_SEARCH_FENCE), parent), links_(links) {
    MapMessage(WM_FENCE_QUERY_MSG, [this](WPARAM w, LPARAM l) { return OnQueryMsg(w, l); });
    MapMessage(WM_FENCE_QUERY_DATA, [this](WPARAM, LPARAM l) { return OnQueryData(l); });
    // Both combobox messages carry a vehicle id in wParam and move the tree's selection to it.
    // They do not tick the vehicle here.
    MapMessage(WM_DEVCOMBO_SELCHANGE, [this](WPARAM w, LPARAM) { return tree_.SelectDevice(fleetbase::VehicleId(int(w))); });
    MapMessage(WM_DEVCOMBO_SELENDOK, [this](WPARAM w, LPARAM) { return tree_.SelectDevice(fleetbase::VehicleId(int(w))); });
    MapNotify(kList, NM_CLICK, [this](NMHDR*) { OnResultClick(); return LRESULT(0); });
    MapNotify(kList, NM_DBLCLK, [this](NMHDR*) { OnResultClick(); return LRESULT(0); });
}

CDlgDevSearchFence::~CDlgDevSearchFence() = default;

BOOL CDlgDevSearchFence::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(69112));
    SetDlgItemText(IDOK, Text(27009));
    SetDlgItemText(kGroup, Text(27030));
    SetDlgItemText(1328, Text(35025));
    SetDlgItemText(1323, Text(35005));
    SetDlgItemText(1329, Text(35026));
    SetDlgItemText(1070, Text(35006));
    // The members are bound to their template controls first, because the SetFormat and SetSpan
    // calls below act on the bound windows.
    beginDate_.SubclassDlgItem(kBeginDate, this);
    beginTime_.SubclassDlgItem(kBeginTime, this);
    endDate_.SubclassDlgItem(kEndDate, this);
    endTime_.SubclassDlgItem(kEndTime, this);
    beginTime_.SetFormat(QStringLiteral("HH:mm:ss"));
    endTime_.SetFormat(QStringLiteral("HH:mm:ss"));
    beginDate_.SetFormat(QStringLiteral("yyyy-MM-dd"));
    endDate_.SetFormat(QStringLiteral("yyyy-MM-dd"));
    const QDate today = QDate::currentDate();
    SetSpan(QDateTime(today, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59)));
    results_.SubclassDlgItem(kList, this);
    results_.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    results_.InsertColumn(0, Text(39649), LVCFMT_LEFT, 50);
    results_.InsertColumn(1, Text(39907), LVCFMT_LEFT, 80);
    results_.InsertColumn(2, Words(69113, 20001), LVCFMT_LEFT, 115);
    results_.InsertColumn(3, Words(69113, 27020), LVCFMT_LEFT, 125);
    results_.InsertColumn(4, Words(69114, 20001), LVCFMT_LEFT, 115);
    results_.InsertColumn(5, Words(69114, 27020), LVCFMT_LEFT, 125);
    results_.InsertColumn(6, QString(), LVCFMT_LEFT, 0);
    results_.InsertColumn(7, QString(), LVCFMT_LEFT, 0);
    // Covers the six titled columns; columns 6 and 7 have no title and keep their width of 0.
    for (int c = 0; c < 6; ++c) FitColumnHeader(results_, c);
    // StartQuery takes its vehicles from the ticks in this tree, so it needs the boxes.
    tree_.m_bCheckBox = 1;
    tree_.Create(this);
    tree_.ShowWindow(SW_SHOW);
    searchBox_ = std::make_unique<CDlgDevCombobox>(this);
    searchBox_->Create(IDD_DLG_DEV_COMBOBOX, this);
    // Has to follow the creation of the tree: Layout returns early while the tree has no window.
    Layout();
    return TRUE;
}

void CDlgDevSearchFence::OnSizeEx(UINT type, int cx, int cy) {
    CDlgPopupBase::OnSizeEx(type, cx, cy);
    Layout();
}

// Puts the tree between the group box and the OK button, with the search box just above it. With a
// group at y 40, 120 high, and OK at y 560, the tree runs from 185 to 550 and the search box from
// 163 to 183. In a very low window the tree keeps a height of 20 instead of going to zero or
// below.
void CDlgDevSearchFence::Layout() {
    CWnd* group = GetDlgItem(kGroup);
    CWnd* ok = GetDlgItem(IDOK);
    if (!group || !ok || !tree_.GetSafeHwnd()) return;
    const QRect g = group->GetWindowRect(), o = ok->GetWindowRect();
    const QPoint gTop = ScreenToClient(g.topLeft()), oTop = ScreenToClient(o.topLeft());
    const int top = gTop.y() + g.height() + 25, bottom = oTop.y() - 10;
    tree_.MoveWindow(gTop.x(), top, g.width(), std::max(20, bottom - top));
    if (searchBox_ && searchBox_->GetSafeHwnd()) searchBox_->MoveWindow(gTop.x(), top - 22, g.width(), 20);
}

// Each moment goes whole into both its date and its time picker; StartQuery later takes the date
// part from one and the time part from the other.
void CDlgDevSearchFence::SetSpan(const QDateTime& begin, const QDateTime& end) {
    beginDate_.SetTime(begin);
    beginTime_.SetTime(begin);
    endDate_.SetTime(end);
    endTime_.SetTime(end);
}

void CDlgDevSearchFence::ShowFence(const _tagGPSMapMarker& fence) {
    // Hits of the running query belong to the fence it was started with, so fence_ must not change
    // under it.
    if (IsSearching()) {
        fdclient::ShowMsgTipById(27093);
        return;
    }
    SetFence(fence);
    if (IsWindowVisible()) {
        StartQuery();
        return;
    }
    // The list is filled while the window is still hidden. A dialog closed earlier also comes back
    // this way, since OnCancel just hides it.
    ShowVehiclesInFence();
    CenterWindow();
    ShowWindow(SW_SHOW);
    BringWindowToTop();
}

// Works in two passes: collect the usable positions, then list the vehicles that
// VehiclesInsideFence returns. Columns 4 and 5 stay empty, as a current position has no exit.
void CDlgDevSearchFence::ShowVehiclesInFence() {
    results_.DeleteAllItems();
    FleetHandle* all = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&all, count, 17, 4369, 17);
    std::vector<VehiclePosition> positions;
    for (int i = 0; i < count; ++i) {
        const _GPSVehicleState* s = COMMONVEHICLE_GetVehiRunning(all[i]);
        // Vehicles with no running state or no valid fix are left out. Coordinates are integers
        // scaled by a million, so 116397000 becomes 116.397.
        if (!s || !IsValidGPS(s->Gps)) continue;
        // positions stay in double precision
        positions.push_back({all[i], s->Gps.nLongitude / 1e6, s->Gps.nLatitude / 1e6});
    }
    // The handles have been copied into positions by now, so the array can go; it may still be
    // null if no vehicles were returned.
    if (all) LIBCOMMON_Release(all);
    for (const uint32_t v : VehiclesInsideFence(fence_, positions)) {
        // positions holds just handle and coordinates, so the state is fetched again for the time
        // and the position text.
        const _GPSVehicleState* s = COMMONVEHICLE_GetVehiRunning(v);
        if (!s) continue;
        // The count is read before the row is inserted: with 3 rows present, the new one goes to
        // index 3 and shows number 4.
        const int row = results_.InsertItem(results_.GetItemCount(), QString::number(results_.GetItemCount() + 1));
        results_.SetItemText(row, 1, QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1)));
        results_.SetItemText(row, 2, QString::fromStdWString(FormatGpsTimeEx(Vonvert2SystemTime(s->Gps.Time))));
        results_.SetItemText(row, 3, QString::fromStdWString(GetLat(s->Gps) + L", " + GetLang(s->Gps)));
        results_.SetItemData(row, v);
    }
}

// Starts or stops, depending on whether a search runs. The base OnOK is not called, so the dialog
// stays open.
void CDlgDevSearchFence::OnOK() {
    if (IsSearching()) {
        StopSearch();
        return;
    }
    StartQuery();
}

// Expects that no search is running; OnOK and ShowFence test this first. The old results are
// cleared before the checks, so a refused start leaves an empty list.
void CDlgDevSearchFence::StartQuery() {
    results_.DeleteAllItems();
    std::list<fleetbase::VehicleId> vehicles;
    tree_.GetCheckedDevices(vehicles);
    if (vehicles.empty()) {
        fdclient::ShowMsgTipById(60020);
        return;
    }
    const QDateTime begin(beginDate_.GetTime().date(), beginTime_.GetTime().time());
    const QDateTime end(endDate_.GetTime().date(), endTime_.GetTime().time());
    // Equal moments are refused too: 08:00:00 to 08:00:00 on one day gives the tip and puts the
    // focus on the end time.
    if (!(begin < end)) {
        fdclient::ShowMsgTipById(27029);
        endTime_.SetFocus();
        return;
    }
    std::vector<fleetbase::VehicleId> ids;
    for (const fleetbase::VehicleId id : vehicles) ids.push_back(id);
    // Created on first use, when the window handle that receives its messages exists, and reused
    // for later searches.
    if (!search_) search_ = std::make_unique<CDevTrackInFenceSearch>(GetSafeHwnd());
    SetDlgItemText(IDOK, Text(27026));
    // strnlen stops at the field size, so a coordinate text that fills its array without a
    // terminating zero is still read within bounds.
    search_->Start(ids, fenceui::ToSystemTime(begin), fenceui::ToSystemTime(end), fence_.usGpsType, fence_.nClass,
                   std::string(fence_.szLongitude, strnlen(fence_.szLongitude, sizeof fence_.szLongitude)),
                   std::string(fence_.szLatitude, strnlen(fence_.szLatitude, sizeof fence_.szLatitude)));
}

// Serves a stop by the user as well as a finished or failed query, so the button gets its start
// caption back in each case.
void CDlgDevSearchFence::StopSearch() {
    if (search_) search_->Stop();
    SetDlgItemText(IDOK, Text(27009));
}

// A status message handled after the search has stopped is ignored. Value 1 is a failure with its
// error code in l, 3 is the normal end; other values change nothing.
LRESULT CDlgDevSearchFence::OnQueryMsg(WPARAM w, LPARAM l) {
    if (!IsSearching()) return 0;
    if (w == 1) {
        StopSearch();
        fdclient::ShowMsgTip(Text(27033) + QString::fromStdWString(GETErrorString(int(l))));
    } else if (w == 3) {
        StopSearch();
    }
    return 0;
}

LRESULT CDlgDevSearchFence::OnQueryData(LPARAM l) {
    auto hit = port::AdoptRecord<FenceHitRecord>(l);
    if (!hit) return 0;
    const FleetHandle v = fleetbase::VehicleHandle(fleetbase::VehicleId(hit->nVehiID));
    // A hit whose vehicle id has no handle is dropped, since the name columns and the item data
    // both need the handle.
    if (!v) return 0;
    const int row = results_.InsertItem(results_.GetItemCount(), QString::number(results_.GetItemCount() + 1));
    results_.SetItemText(row, 1, QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1) + L"(" +
                                                         COMMONVEHICLE_GetDevStr(v, 2) + L")"));
    results_.SetItemText(row, 2, QString::fromStdWString(FormatGpsTimeEx(Vonvert2SystemTime(hit->tmEntry))));
    results_.SetItemText(row, 3, QString::fromStdWString(GetLat(hit->nEntryLat) + L", " + GetLang(hit->nEntryLng)));
    // Without an exit, columns 4 and 5 stay blank.
    if (FenceHitHasExit(*hit)) {
        results_.SetItemText(row, 4, QString::fromStdWString(FormatGpsTimeEx(Vonvert2SystemTime(hit->tmExit))));
        results_.SetItemText(row, 5, QString::fromStdWString(GetLat(hit->nExitLat) + L", " + GetLang(hit->nExitLng)));
    }
    results_.SetItemData(row, v);
    return 0;
}

// The row stores a handle while the links take a vehicle id, hence the conversion. With no row
// selected GetNextItem gives -1 and nothing happens.
void CDlgDevSearchFence::OnResultClick() {
    const int row = results_.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    if (!links_) return;
    const fleetbase::VehicleId vehicle(COMMONVEHICLE_GetDevInt(FleetHandle(results_.GetItemData(row)), 1));
    links_->LocateVehiRunning(vehicle);
    links_->SetStatusDevice(vehicle);
}

// Just hides the window: fence, ticks, results and a running search all stay.
void CDlgDevSearchFence::OnCancel() { ShowWindow(SW_HIDE); }

void CDlgDevSearchFence::OnDestroy() {
    // The search was given this window's handle, so it is destroyed before the base class finishes
    // with the window.
    search_.reset();
    CDlgPopupBase::OnDestroy();
}
