/*
 * Runs one platform query after another, one for each ticked area, and narrows the vehicles from
 * step to step. StartSearch hands the ticked row numbers to state_, StartFence queries the current
 * one, OnQueryData files the hits in state_ and the list, and OnQueryMsg moves to the next area or
 * finishes. The areas live in entries_, while the list rows carry plain pointers to them, so rows
 * and entries must be added and removed together. state_ refers to areas by row number, which is
 * why both lists are disabled during a search.
 */
#include "dlg_dev_search_fence_multi.h"

#include <cstdio>
#include <cstring>

#include "client/controls/dlg_dev_combobox.h"
#include "client/controls/msg_tip.h"
#include "dlg_fence_time.h"
#include "fence_pane_links.h"
#include "fences_common.h"
#include "client/map/map_object_edit.h"
#include "client/map/ui/dlg_pane_map.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

using namespace portui;
using fenceui::Text;
using fenceui::Words;
using fenceui::FitColumnHeader;

namespace {

constexpr UINT kGroup = 1250, kBeginDate = 1326, kBeginTime = 1325, kEndDate = 1327, kEndTime = 1324,
               kResults = 1104, kFences = 1105;
constexpr UINT kCmdEdit = 33284, kCmdCopyWindow = 33285, kCmdDelete = 33286, kCmdDeleteAll = 33287,
               kCmdReplay = 33264;

bool RegisterTemplate() {
    RegisterDialogTemplate({IDD_DLG_DEV_SEARCH_FENCE_MULTI, 600, 340, QString(), DS_POPUP_FRAMELESS, {
        {kGroup, CtlKind::GroupBox, QString(), 6, 22, 170, 20},
        {kBeginDate, CtlKind::DateTime, QString(), 10, 30, 40, 10, 0, true},
        {kBeginTime, CtlKind::DateTime, QString(), 52, 30, 40, 10, 0, true},
        {kEndDate, CtlKind::DateTime, QString(), 94, 30, 40, 10, 0, true},
        {kEndTime, CtlKind::DateTime, QString(), 136, 30, 36, 10, 0, true},
        {kFences, CtlKind::List, QString(), 182, 22, 412, 100, LVS_SHOWSELALWAYS},
        {kResults, CtlKind::List, QString(), 182, 128, 412, 206, LVS_SHOWSELALWAYS},
        {IDOK, CtlKind::DefButton, QString(), 6, 320, 170, 14}}});
    return true;
}

// Six numbers of a time text; false unless all six are read.
bool ReadSixNumbers(const QString& text, int v[6]) {
    const std::string s = text.toStdString();
    // Each skip pattern needs at least one character that is not a digit and also swallows a dash,
    // so "2024-03-05 08:15:30" gives 2024, 3, 5, 8, 15, 30 and no negative month. An empty cell
    // matches nothing and returns false, which ReplayRow uses to detect a missing exit.
    return std::sscanf(s.c_str(), "%d%*[^0-9]%d%*[^0-9]%d%*[^0-9]%d%*[^0-9]%d%*[^0-9]%d", &v[0], &v[1], &v[2], &v[3],
                       &v[4], &v[5]) == 6;
}

QString VehicleText(FleetHandle v) {
    return QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1) + L"(" + COMMONVEHICLE_GetDevStr(v, 2) + L")");
}

}  // namespace

// The template is registered inside the base initialiser, ahead of the id that the base class is
// given.
CDlgDevSearchFenceMulti::CDlgDevSearchFenceMulti(ITrackReplayLinks& replay, CWnd* parent)
    : CDlgPopupBase((RegisterTemplate(), IDD_DLG_DEV_SEARCH_FENCE_MULTI), parent), replay_(replay) {
    MapMessage(WM_FENCE_QUERY_MSG, [this](WPARAM w, LPARAM l) { return OnQueryMsg(w, l); });
    MapMessage(WM_FENCE_QUERY_DATA, [this](WPARAM, LPARAM l) { return OnQueryData(l); });
    MapMessage(WM_DEVCOMBO_SELCHANGE, [this](WPARAM w, LPARAM) { return tree_.SelectDevice(fleetbase::VehicleId(int(w))); });
    MapMessage(WM_DEVCOMBO_SELENDOK, [this](WPARAM w, LPARAM) { return tree_.SelectDevice(fleetbase::VehicleId(int(w))); });
    // The click handler needs the header because it must know which column was hit; the other list
    // handlers take the selected row.
    MapNotify(kFences, NM_CLICK, [this](NMHDR* h) { OnFenceClick(h); return LRESULT(0); });
    MapNotify(kFences, NM_DBLCLK, [this](NMHDR*) { EditFence(fences_.GetNextItem(-1, LVNI_SELECTED)); return LRESULT(0); });
    MapNotify(kFences, NM_RCLICK, [this](NMHDR*) { OnFenceRightClick(); return LRESULT(0); });
    MapNotify(kResults, NM_RCLICK, [this](NMHDR*) { OnResultRightClick(); return LRESULT(0); });
    // A menu command brings no row with it, so the handlers use the row remembered when the list
    // was last clicked.
    MapCommand(kCmdEdit, [this] { EditFence(lastFenceRow_); });
    MapCommand(kCmdDelete, [this] { DeleteFence(lastFenceRow_); });
    MapCommand(kCmdDeleteAll, [this] { DeleteAllFences(); });
    MapCommand(kCmdReplay, [this] { ReplayRow(lastResultRow_); });
    MapCommand(kCmdCopyWindow, [this] {
        // EntryOf yields null when no row is remembered or the remembered number is past the end,
        // and the pickers then keep their values.
        if (FenceTimeEntry* e = EntryOf(lastFenceRow_)) {
            beginDate_.SetTime(fenceui::FromSystemTime(e->begin));
            beginTime_.SetTime(fenceui::FromSystemTime(e->begin));
            endDate_.SetTime(fenceui::FromSystemTime(e->end));
            endTime_.SetTime(fenceui::FromSystemTime(e->end));
        }
    });
}

CDlgDevSearchFenceMulti::~CDlgDevSearchFenceMulti() = default;

BOOL CDlgDevSearchFenceMulti::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    SetWindowText(Text(69112));
    SetDlgItemText(IDOK, Text(27009));
    SetDlgItemText(kGroup, Text(27030));
    beginDate_.SubclassDlgItem(kBeginDate, this);
    beginTime_.SubclassDlgItem(kBeginTime, this);
    endDate_.SubclassDlgItem(kEndDate, this);
    endTime_.SubclassDlgItem(kEndTime, this);
    beginTime_.SetFormat(QStringLiteral("HH:mm:ss"));
    endTime_.SetFormat(QStringLiteral("HH:mm:ss"));
    fences_.SubclassDlgItem(kFences, this);
    fences_.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const int fw[] = {100, 125, 125, 120, 120, 120, 0, 0};
    // A text id of 0 stands for an untitled column; the two columns at the end have width 0 as
    // well.
    const int ft[] = {40210, 69403, 69404, 84000, 84001, 82503, 0, 0};
    for (int c = 0; c < 8; ++c) {
        fences_.InsertColumn(c, ft[c] ? Text(ft[c]) : QString(), LVCFMT_LEFT, fw[c]);
        FitColumnHeader(fences_, c);
    }
    results_.SubclassDlgItem(kResults, this);
    results_.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // Widths and titles follow the order of enum Column, kNumber at 0 to kExitPos at 6, with two
    // untitled columns behind. Moving a column means changing the enum and both arrays.
    const int rw[] = {30, 70, 70, 110, 121, 110, 121, 0, 0};
    const QString rt[] = {Text(39649),        Text(40210),        Text(39907),        Words(69113, 20001), Words(69113, 27020),
                          Words(69114, 20001), Words(69114, 27020), QString(), QString()};
    for (int c = 0; c < 9; ++c) {
        results_.InsertColumn(c, rt[c], LVCFMT_LEFT, rw[c]);
        FitColumnHeader(results_, c);
    }
    tree_.m_bCheckBox = 1;
    tree_.Create(this);
    tree_.ShowWindow(SW_SHOW);
    searchBox_ = std::make_unique<CDlgDevCombobox>(this);
    searchBox_->Create(IDD_DLG_DEV_COMBOBOX, this);
    Layout();
    return TRUE;
}

void CDlgDevSearchFenceMulti::OnSizeEx(UINT type, int cx, int cy) {
    CDlgPopupBase::OnSizeEx(type, cx, cy);
    Layout();
}

// The tree starts a fixed 32 below the top of the group box, whatever the box's height. With the
// group at y 40 the search box runs from 51 to 71 and the tree begins at 72. The early return
// covers size events that come before the tree exists.
void CDlgDevSearchFenceMulti::Layout() {
    CWnd* group = GetDlgItem(kGroup);
    CWnd* ok = GetDlgItem(IDOK);
    if (!group || !ok || !tree_.GetSafeHwnd()) return;
    const QRect g = group->GetWindowRect(), o = ok->GetWindowRect();
    const QPoint gTop = ScreenToClient(g.topLeft()), oTop = ScreenToClient(o.topLeft());
    const int top = gTop.y() + 32, bottom = oTop.y() - 10;
    tree_.MoveWindow(gTop.x(), top, g.width(), std::max(20, bottom - top));
    if (searchBox_ && searchBox_->GetSafeHwnd()) searchBox_->MoveWindow(gTop.x(), top - 21, g.width(), 20);
}

// Turns a row number into its area. Numbers such as -1 or one past the end give null, so callers
// can pass a remembered row without checking it. The pointer is owned by entries_ and is valid
// until DeleteFence removes that row.
FenceTimeEntry* CDlgDevSearchFenceMulti::EntryOf(int row) const {
    if (row < 0 || row >= fences_.GetItemCount()) return nullptr;
    return reinterpret_cast<FenceTimeEntry*>(fences_.GetItemData(row));
}

void CDlgDevSearchFenceMulti::WriteFenceRow(int row, const FenceTimeEntry& e) {
    QString name = QString::fromStdWString(COMMONMYMAP_GetMarkerName(&e.marker));
    if (name.isEmpty()) name = QStringLiteral(" ");
    // CDlgFenceTime compares new names with the text of column 0, so this cell must hold the bare
    // name.
    fences_.SetItemText(row, 0, name);
    fences_.SetItemText(row, 1, fenceui::AnsiText(e.marker.szLongitude, sizeof e.marker.szLongitude));
    fences_.SetItemText(row, 2, fenceui::AnsiText(e.marker.szLatitude, sizeof e.marker.szLatitude));
    fences_.SetItemText(row, 3, fenceui::SystemTimeText(e.begin));
    fences_.SetItemText(row, 4, fenceui::SystemTimeText(e.end));
    fences_.SetItemText(row, 5, QString::fromStdWString(COMMONMYMAP_GetMarkerRemark(&e.marker)));
}

// The entry stays in a local unique_ptr until the editor is confirmed, so a cancel frees it
// without using up an id, drawing a marker or adding a row.
bool CDlgDevSearchFenceMulti::AddFence(const _tagGPSMapMarker& marker) {
    auto entry = std::make_unique<FenceTimeEntry>();
    entry->marker = marker;
    // Set before the editor opens, because the editor loads its colour from the marker.
    PutField(entry->marker.szColor, sizeof entry->marker.szColor, "FF0000", 9);
    const QDateTime now = QDateTime::currentDateTime();
    // The proposed window runs from midnight to the present: drawn at 14:20, it reads 00:00 to
    // 14:20 of today.
    entry->begin = fenceui::ToSystemTime(QDateTime(now.date(), QTime(0, 0, 0)));
    entry->end = fenceui::ToSystemTime(now);
    CDlgFenceTime dlg(this);
    dlg.SetFence(entry.get());
    // Lets the editor refuse a name already in the list. The new entry has no row yet, so it is
    // compared with every row.
    dlg.SetOwnerList(&fences_);
    if (dlg.DoModal() != IDOK) return false;
    _tagGPSMapMarker& m = entry->marker;
    // Ids count up from 30000 and are not reused after a delete. EditFence and DeleteFence find
    // the marker on the map by this id.
    m.nID = nextFenceId_++;
    // The coordinate setting in force now is stored with the area, and StartFence passes this
    // stored value to the query.
    const int coord = COMMONINI_ReadIniInt(9);
    m.usGpsType = uint16_t(coord);
    // A drawn area is an area on every map type (kind 1 would draw it as a single pin).
    m.nClass = coord == 1 ? 3 : 2;
    m.nType = -1;
    m.cEditFlag = 0;
    if (mapPane_) mapPane_->InsertMarker(m, FALSE, TRUE);
    const int row = fences_.InsertItem(fences_.GetItemCount(), QString());
    // The raw pointer must be taken before the move below, which leaves entry null. Moving a
    // unique_ptr does not move the object, so the pointer in the row stays good.
    fences_.SetItemData(row, reinterpret_cast<UINT_PTR>(entry.get()));
    WriteFenceRow(row, *entry);
    entries_.push_back(std::move(entry));
    return true;
}

// The editor writes into the entry itself, and only once OK has passed its checks, so after a
// cancel there is nothing to undo.
void CDlgDevSearchFenceMulti::EditFence(int row) {
    FenceTimeEntry* e = EntryOf(row);
    if (!e) return;
    CDlgFenceTime dlg(this);
    dlg.SetFence(e);
    dlg.SetOwnerList(&fences_);
    if (dlg.DoModal() != IDOK) return;
    if (mapPane_) {
        // The marker is taken off the map and put back under the same id, so the map shows the
        // edited name and colour.
        mapPane_->DeleteMarker(e->marker.nID);
        mapPane_->InsertMarker(e->marker, FALSE, TRUE);
    }
    WriteFenceRow(row, *e);
}

// Removes marker, row and entry in that order. The entry goes last because its id is needed for
// the map and the row still points to it. Rows below move up by one.
void CDlgDevSearchFenceMulti::DeleteFence(int row) {
    FenceTimeEntry* e = EntryOf(row);
    if (!e) return;
    if (mapPane_) mapPane_->DeleteMarker(e->marker.nID);
    fences_.DeleteItem(row);
    std::erase_if(entries_, [e](const auto& p) { return p.get() == e; });
}

// Row 0 is deleted again and again, so each area's marker also leaves the map. The window test
// lets this run from OnDestroy even if the list was never created.
void CDlgDevSearchFenceMulti::DeleteAllFences() {
    while (fences_.GetSafeHwnd() && fences_.GetItemCount() > 0) DeleteFence(0);
    entries_.clear();
}

// Remembers the row for the menu commands, then looks at column 0, where the tick box sits. An
// area without a time window is unticked again, because StartFence would end the search on it.
void CDlgDevSearchFenceMulti::OnFenceClick(NMHDR* hdr) {
    auto* lv = reinterpret_cast<NMLISTVIEW*>(hdr);
    lastFenceRow_ = lv->iItem;
    FenceTimeEntry* e = EntryOf(lv->iItem);
    if (!e || lv->iSubItem != 0) return;
    if (!HasTimeWindow(*e)) {
        fences_.SetCheck(lv->iItem, FALSE);
        fdclient::ShowMsgTipById(69116);
    }
}

void CDlgDevSearchFenceMulti::OnFenceRightClick() {
    if (fences_.GetItemCount() == 0) return;
    // With no selection this is -1; the menu then offers just the command that deletes all areas.
    lastFenceRow_ = fences_.GetNextItem(-1, LVNI_SELECTED);
    CMenu menu;
    menu.CreatePopupMenu();
    if (lastFenceRow_ >= 0) {
        menu.AppendMenu(MF_STRING, kCmdEdit, Text(69105));
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, kCmdDelete, Text(69107));
    }
    menu.AppendMenu(MF_STRING, kCmdDeleteAll, Text(69108));
    const QPoint p = GetCursorPos();
    menu.TrackPopupMenu(TPM_LEFTALIGN, p.x(), p.y(), this);
}

// The row is stored because the replay command arrives later and without one.
void CDlgDevSearchFenceMulti::OnResultRightClick() {
    lastResultRow_ = results_.GetNextItem(-1, LVNI_SELECTED);
    if (lastResultRow_ < 0) return;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, kCmdReplay, Text(69301));
    const QPoint p = GetCursorPos();
    menu.TrackPopupMenu(TPM_LEFTALIGN, p.x(), p.y(), this);
}

void CDlgDevSearchFenceMulti::OnOK() {
    // Between two areas search_ is stopped while state_ may still be running, so both are tested.
    // The rows found so far stay and get their numbers here, since an interrupted search never
    // reaches Finish.
    if (IsSearching() || state_.Running()) {
        StopSearch();
        Renumber();
        return;
    }
    StartSearch();
}

// State and results are cleared before the checks, so a refused start leaves no rows from the last
// search.
void CDlgDevSearchFenceMulti::StartSearch() {
    state_.Clear();
    results_.DeleteAllItems();
    std::list<fleetbase::VehicleId> vehicles;
    tree_.GetCheckedDevices(vehicles);
    if (vehicles.empty()) {
        fdclient::ShowMsgTipById(60020);
        return;
    }
    // Areas are searched from top to bottom: with rows 0 and 2 ticked out of three, order is {0,
    // 2}.
    std::vector<int> order;
    for (int i = 0; i < fences_.GetItemCount(); ++i)
        if (fences_.GetCheck(i)) order.push_back(i);
    if (order.empty()) {
        fdclient::ShowMsgTipById(40410);
        return;
    }
    // Must come before StartFence, which asks state_ for the current area.
    state_.Begin(order);
    std::vector<fleetbase::VehicleId> ids;
    for (const fleetbase::VehicleId id : vehicles) ids.push_back(id);
    StartFence(ids);
}

// Starts the query for the current area, using that area's own time window. The first call gets
// the ticked vehicles, later calls those that state_ passes on. A missing entry or time window
// ends the whole search, not just this step.
void CDlgDevSearchFenceMulti::StartFence(const std::vector<fleetbase::VehicleId>& vehicles) {
    FenceTimeEntry* e = EntryOf(state_.CurrentFence());
    if (!e || !HasTimeWindow(*e)) {
        StopSearch();
        return;
    }
    SetDlgItemText(IDOK, Text(27026));
    EnableLists(false);
    if (!search_) search_ = std::make_unique<CDevTrackInFenceSearch>(GetSafeHwnd());
    const _tagGPSMapMarker& m = e->marker;
    search_->Start(vehicles, e->begin, e->end, m.usGpsType, 0,
                   std::string(m.szLongitude, strnlen(m.szLongitude, sizeof m.szLongitude)),
                   std::string(m.szLatitude, strnlen(m.szLatitude, sizeof m.szLatitude)));
}

// Ends both the running query and the sequence of areas. It does not touch the result rows, so
// hits listed so far stay visible.
void CDlgDevSearchFenceMulti::StopSearch() {
    if (search_) search_->Stop();
    state_.Stop();
    SetDlgItemText(IDOK, Text(27009));
    EnableLists(true);
}

// state_ holds row numbers of fences_ during a search; deleting an area then would shift them and
// make later steps use the wrong area.
void CDlgDevSearchFenceMulti::EnableLists(bool on) {
    fences_.EnableWindow(on);
    results_.EnableWindow(on);
}

// Value 1 is a failure and ends the whole sequence; 3 means that the query for one area is done.
// Messages that come after a stop are ignored.
LRESULT CDlgDevSearchFenceMulti::OnQueryMsg(WPARAM w, LPARAM l) {
    if (!IsSearching()) return 0;
    if (w == 1) {
        StopSearch();
        fdclient::ShowMsgTip(Text(27033) + QString::fromStdWString(GETErrorString(int(l))));
        return 0;
    }
    if (w != 3) return 0;
    // The same search object serves every area, so it is stopped before StartFence starts it
    // again. If vehicles 5, 8 and 9 were asked for and 8 and 9 were found, next holds 8 and 9.
    search_->Stop();
    std::vector<fleetbase::VehicleId> next;
    if (state_.OnQueryFinished(&next) == CFenceMultiSearch::Step::kNextFence) {
        StartFence(next);
        return 0;
    }
    Finish();
    return 0;
}

// The list is rebuilt from state_ because it may still show rows of vehicles that were missing
// from a later area. Row numbers of areas are resolved here, before the lists are enabled again.
void CDlgDevSearchFenceMulti::Finish() {
    ShowRows();
    SetDlgItemText(IDOK, Text(27009));
    EnableLists(true);
}

// Fills an existing row but leaves the number cell alone; Renumber writes that once the order is
// settled.
void CDlgDevSearchFenceMulti::WriteResultRow(int row, const CFenceMultiSearch::Row& r) {
    const FleetHandle v = fleetbase::VehicleHandle(r.vehicleId);
    const FenceTimeEntry* e = EntryOf(r.fenceRow);
    results_.SetItemText(row, kFence, e ? QString::fromStdWString(COMMONMYMAP_GetMarkerName(&e->marker)) : QString());
    results_.SetItemText(row, kVehicle, VehicleText(v));
    results_.SetItemText(row, kEntryTime, QString::fromStdWString(FormatGpsTimeEx(Vonvert2SystemTime(r.hit.tmEntry))));
    results_.SetItemText(row, kEntryPos, QString::fromStdWString(GetLat(r.hit.nEntryLat) + L", " + GetLang(r.hit.nEntryLng)));
    // Blank exit cells carry meaning: ReplayRow takes them as a stay without an exit.
    if (FenceHitHasExit(r.hit)) {
        results_.SetItemText(row, kExitTime, QString::fromStdWString(FormatGpsTimeEx(Vonvert2SystemTime(r.hit.tmExit))));
        results_.SetItemText(row, kExitPos, QString::fromStdWString(GetLat(r.hit.nExitLat) + L", " + GetLang(r.hit.nExitLng)));
    }
    results_.SetItemData(row, v);
}

void CDlgDevSearchFenceMulti::ShowRows() {
    results_.DeleteAllItems();
    for (const auto& r : state_.Rows()) WriteResultRow(results_.InsertItem(results_.GetItemCount(), QString()), r);
    Renumber();
}

// Hits can be inserted in the middle of the list, so numbers are given by final position and not
// on arrival.
void CDlgDevSearchFenceMulti::Renumber() {
    for (int i = 0; i < results_.GetItemCount(); ++i) results_.SetItemText(i, kNumber, QString::number(i + 1));
}

LRESULT CDlgDevSearchFenceMulti::OnQueryData(LPARAM l) {
    auto hit = port::AdoptRecord<FenceHitRecord>(l);
    // The record is adopted before Running() is tested, so a hit that arrives after a stop is
    // still taken over and then discarded.
    if (!hit || !state_.Running()) return 0;
    const FleetHandle v = fleetbase::VehicleHandle(fleetbase::VehicleId(hit->nVehiID));
    // Checked before AddHit, so a vehicle without a handle does not enter state_ either.
    if (!v) return 0;
    // AddHit says where the hit went in Rows(), and the list row is inserted at the same index to
    // keep the two in step. An index of 1 among three rows pushes the old rows 1 and 2 down to 2
    // and 3.
    const size_t at = state_.AddHit(*hit);
    WriteResultRow(results_.InsertItem(int(at), QString()), state_.Rows()[at]);
    return 0;
}

void CDlgDevSearchFenceMulti::ReplayRow(int row) {
    if (row < 0 || row >= results_.GetItemCount()) return;
    int b[6], e[6];
    // The times are read back from the cell text, so this relies on the cells being written as
    // year, month, day, hour, minute, second.
    if (!ReadSixNumbers(results_.GetItemText(row, kEntryTime), b)) return;
    _tagTrackPlayInfo info;
    // the column reads "name(identity)": the track page looks the vehicle up by its name
    const auto vehicle = FleetHandle(results_.GetItemData(row));
    info.vehicle = vehicle ? COMMONVEHICLE_GetDevStr(vehicle, 1) : results_.GetItemText(row, kVehicle).toStdWString();
    info.begin = fenceui::ToSystemTime(QDateTime(QDate(b[0], b[1], b[2]), QTime(b[3], b[4], b[5])));
    // A stay without an exit is replayed to the end of the entry day: entry at 2024-03-05 08:15:30
    // gives an end of 2024-03-05 23:59:59.
    if (ReadSixNumbers(results_.GetItemText(row, kExitTime), e))
        info.end = fenceui::ToSystemTime(QDateTime(QDate(e[0], e[1], e[2]), QTime(e[3], e[4], e[5])));
    else
        info.end = fenceui::ToSystemTime(QDateTime(QDate(b[0], b[1], b[2]), QTime(23, 59, 59)));
    replay_.ReplayTrack(info);
}

// Areas, results and a running search survive, as the window is just hidden.
void CDlgDevSearchFenceMulti::OnCancel() { ShowWindow(SW_HIDE); }

void CDlgDevSearchFenceMulti::OnDestroy() {
    // The search goes first, as it holds this window's handle. The areas follow while the list
    // still exists; this also calls the map pane, so a pane set by SetMapPane must still be alive
    // here.
    search_.reset();
    DeleteAllFences();
    CDlgPopupBase::OnDestroy();
}
