// The user map object tab (the user's markers, points and lines; check boxes show
// them on the maps) and the administrative region tab (the regions picked in the
// region manager; check boxes follow the main map).
#include <QtCore/QString>

#include <cstring>

#include "client/alarm/main_map_view.h"
#include "dlg_pane_event.h"
#include "event_pane_texts.h"
#include "event_pane_links.h"
#include "client/controls/msg_tip.h"
#include "client/map/admin_region_mgr.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "platlink/platlink.h"
#include "port/codepage.h"

using namespace portui;

namespace {

// Each value is both the kind of a row and the id of the text shown for it: FillMapObjTexts prints
// it with PaneText, while the click, edit and delete code compares it to choose the map call.
constexpr int kKeyPoint = 69109, kKeyLine = 69110, kKeyMarker = 69111;
constexpr int kIniShowMarkers = 119;

// The `user` pointer carries the window handle that DeleteMapObj packed into it. Once the post
// succeeds the message belongs to OnMarkerDeleted, which releases it.
void DeleteReply(PLATLINK_MngMsg* msg, void* user) {
    // the platform client's thread: hand the reply to the pane, or release it
    if (!port::PostMessage(port::HWND(reinterpret_cast<uintptr_t>(user)), CDlgPaneEvent::kMsgMarkerDeleted,
                           reinterpret_cast<port::WPARAM>(msg), 0))
        PLATLINK_MCReleaseMsg(msg);
}

QString Narrow(const char* field, size_t width) {
    return QString::fromStdWString(port::AnsiToWide(alarmrec::FieldText(field, width)));
}

}  // namespace

void CDlgPaneEvent::SetupMyMapColumns() {
    // Pairs of header text id and column width; the 0 in the first pair is never looked up, since
    // that column takes the literal ID.
    const std::pair<int, int> cols[] = {{0, 55},    {69101, 120}, {69118, 40},  {69102, 120},
                                        {69408, 35}, {69406, 300}, {69403, 170}, {69404, 170}};
    for (int i = 0; i < 8; ++i)
        myMapList_.InsertColumnEx(i, i == 0 ? QStringLiteral("ID") : PaneText(cols[i].first), LVCFMT_LEFT, cols[i].second);
    // The last two columns have zero width: they hold keys for the list, not something to read.
    // MyMapText answers the first with the row's kind.
    myMapList_.InsertColumnEx(8, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    myMapList_.InsertColumnEx(9, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    myMapList_.SetKeyColumns(8, 9);
    const std::pair<int, int> reg[] = {{0, 55}, {69101, 160}, {69403, 390}, {69404, 390}};
    for (int i = 0; i < 4; ++i)
        regionList_.InsertColumnEx(i, i == 0 ? QStringLiteral("ID") : PaneText(reg[i].first), LVCFMT_LEFT, reg[i].second);
    regionList_.InsertColumnEx(4, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    regionList_.InsertColumnEx(5, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    regionList_.SetKeyColumns(4, 5);
}

// Exactly one of the two pointers must be set, and row.key must be filled in beforehand because
// the type column is made from it.
void CDlgPaneEvent::FillMapObjTexts(MapObjRow& row, const _tagGPSMapMarker* marker, const _tagGPSMapLine* line) {
    // markers, points and lines start with the same fields
    _tagGPSMapMarker head{};
    // Copies only the leading part of the much larger line. This holds as long as both structures
    // begin with the same layout, so a field added to the front of one must be added to the other.
    if (marker) head = *marker;
    else std::memcpy(static_cast<void*>(&head), line, sizeof head);
    row.id = head.nID;
    row.texts[0] = QString::number(head.nID);
    row.texts[1] = W(COMMONMYMAP_GetMarkerName(&head));
    row.texts[2] = PaneText(row.key);
    row.texts[3] = W(GetMarkerTypeName(head.nType));
    row.texts[4] = PaneText(head.nShowFlag ? 10028 : 10029);
    row.texts[5] = W(COMMONMYMAP_GetMarkerRemark(&head));
    row.texts[6] = Narrow(head.szLongitude, sizeof head.szLongitude);
    row.texts[7] = Narrow(head.szLatitude, sizeof head.szLatitude);
}

// Only adds to the list; storing the object and drawing it on the map are up to the caller.
void CDlgPaneEvent::AppendMapObj(int key, const _tagGPSMapMarker* marker, const _tagGPSMapLine* line, bool checked) {
    MapObjRow row;
    row.key = key;
    row.checked = checked;
    FillMapObjTexts(row, marker, line);
    mapObjs_.push_back(std::move(row));
    myMapList_.SetItemCountEx(int(mapObjs_.size()));
    myMapList_.Invalidate();
}

// Goes by id alone, whatever the kind of the row, and gives the first match or -1.
int CDlgPaneEvent::FindMapObjRow(int id) const {
    for (size_t i = 0; i < mapObjs_.size(); ++i)
        if (mapObjs_[i].id == id) return int(i);
    return -1;
}

QString CDlgPaneEvent::MyMapText(int row, int col) const {
    if (row < 0 || row >= int(mapObjs_.size())) return {};
    const MapObjRow& r = mapObjs_[size_t(row)];
    if (col >= 0 && col < 8) return r.texts[col];
    if (col == 8) return QString::number(r.key);
    return {};
}

// Rows are appended without clearing the list, so a second call would show each object twice. One
// setting decides the check boxes of all three kinds.
void CDlgPaneEvent::LoadMyMapLists() {
    const bool shown = COMMONINI_ReadIniInt(kIniShowMarkers) != 0;
    _tagGPSMapMarker* markers = nullptr;
    int count = 0;
    COMMONMYMAP_GetArrayMyMapMarker(&markers, count);
    for (int i = 0; i < count; ++i) AppendMapObj(kKeyMarker, &markers[i], nullptr, shown);
    // The rows hold their own copies of the texts, so the array can go as soon as the loop ends.
    // It is released only when something was returned.
    if (count) LIBCOMMON_Release(markers);
    _tagGPSMapLine* lines = nullptr;
    count = 0;
    COMMONMYMAP_GetArrayMyMapLine(&lines, count);
    for (int i = 0; i < count; ++i) AppendMapObj(kKeyLine, nullptr, &lines[i], shown);
    if (count) LIBCOMMON_Release(lines);
    _tagGPSMapMarker* points = nullptr;
    count = 0;
    COMMONMYMAP_GetArrayMyMapPoint(&points, count);
    for (int i = 0; i < count; ++i) AppendMapObj(kKeyPoint, &points[i], nullptr, shown);
    if (count) LIBCOMMON_Release(points);
}

void CDlgPaneEvent::AddMapMarker(const _tagGPSMapMarker& marker) {
    // Class 1 is a point, which has its own store and sends no area upload.
    if (marker.nClass == 1) {
        AppendMapObj(kKeyPoint, &marker, nullptr, true);
        COMMONMYMAP_AddMapPoint(&marker);
        return;
    }
    AppendMapObj(kKeyMarker, &marker, nullptr, true);
    COMMONMYMAP_AddMapMarker(&marker);
    // The second argument tells the kind of change: 0 here for a new marker, 1 after an update and
    // 2 after a delete.
    if (windows_) windows_->AreaUpload(marker.nID, 0);
}

void CDlgPaneEvent::AddMapLine(const _tagGPSMapLine& line) {
    AppendMapObj(kKeyLine, nullptr, &line, true);
    COMMONMYMAP_AddMapLine(&line);
}

// The old drawing goes first, then the store takes the new values, then the marker is inserted
// again by its id, which carries none of those values itself.
void CDlgPaneEvent::UpdateMapMarker(const _tagGPSMapMarker& marker) {
    const bool point = marker.nClass == 1;
    if (map_) map_->DeleteMarker(marker.nID);
    if (point) COMMONMYMAP_AddMapPoint(&marker);
    else COMMONMYMAP_AddMapMarker(&marker);
    if (map_) map_->InsertMarker(marker.nID, point ? 1 : 0, true);
    if (!point)
        if (windows_) windows_->AreaUpload(marker.nID, 1);
    const int row = FindMapObjRow(marker.nID);
    // An object without a row has still been updated in the store and on the map; only the list
    // work is skipped.
    if (row < 0) return;
    MapObjRow& r = mapObjs_[size_t(row)];
    FillMapObjTexts(r, &marker, nullptr);
    // The object was just drawn again, so its box is checked even if it was hidden before.
    r.checked = true;
    myMapList_.RedrawItems(row, row);
}

void CDlgPaneEvent::UpdateMapLine(const _tagGPSMapLine& line) {
    if (map_) {
        map_->DeleteLine(line.nID);
        map_->InsertLine(line.nID, true);
    }
    COMMONMYMAP_AddMapLine(&line);
    const int row = FindMapObjRow(line.nID);
    // As with markers, a missing row ends only the list part.
    if (row < 0) return;
    MapObjRow& r = mapObjs_[size_t(row)];
    FillMapObjTexts(r, nullptr, &line);
    r.checked = true;
    myMapList_.RedrawItems(row, row);
}

// Before inserting, the object is looked up in its store, so a row whose object is gone draws
// nothing. The copy found serves only as that test. Hiding needs no lookup.
void CDlgPaneEvent::ShowMapObj(const MapObjRow& row, bool show) {
    if (!map_) return;
    if (row.key == kKeyLine) {
        if (show) {
            // Being static, the buffer is shared by all calls, so this must stay on one thread.
            static _tagGPSMapLine line;  // 220 KB: kept off the stack
            if (COMMONMYMAP_FindMapLine(row.id, line)) map_->InsertLine(row.id, true);
        } else {
            map_->DeleteLine(row.id);
        }
        return;
    }
    if (show) {
        _tagGPSMapMarker m{};
        const bool found = row.key == kKeyPoint ? COMMONMYMAP_FindMapPoint(row.id, m) : COMMONMYMAP_FindMapMarker(row.id, m);
        if (found) map_->InsertMarker(row.id, row.key == kKeyPoint ? 1 : 0, true);
    } else {
        map_->DeleteMarker(row.id);
    }
}

// A click in column 0 flips the check box; unchecking ends there, while checking goes on to bring
// the object into view. A click in another column goes straight to the object and leaves the box
// alone.
void CDlgPaneEvent::OnMyMapClick(int row, int sub) {
    if (row < 0 || row >= int(mapObjs_.size())) return;
    MapObjRow& r = mapObjs_[size_t(row)];
    if (sub == 0) {
        r.checked = !r.checked;
        ShowMapObj(r, r.checked);
        myMapList_.RedrawItems(row, row);
        if (!r.checked) return;
    }
    if (!map_) return;
    if (r.key == kKeyPoint) map_->SelectMarker(r.id, 1);
    else if (r.key == kKeyMarker) map_->SelectMarker(r.id, 0);
    else if (r.key == kKeyLine) map_->CenterOnLine(r.id);
}

void CDlgPaneEvent::OnMyMapMenu(int row) {
    if (mapObjs_.empty()) return;
    std::vector<std::pair<UINT, int>> items;
    if (row >= 0) {
        items.push_back({32957, 69107});
        // Offered only when the server is of version 7.
        if (COMMONSVRVER_IsSvrVerV7()) items.push_back({32955, 69105});
    }
    items.push_back({0, 0});
    // The same export command as in the region menu. It concerns the whole list, so it is offered
    // without a row under the mouse too.
    items.push_back({33291, 35051});
    ShowListMenu(items);
}

void CDlgPaneEvent::EditMapObj() {
    const int row = myMapList_.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || row >= int(mapObjs_.size())) return;
    const MapObjRow& r = mapObjs_[size_t(row)];
    // Lines are edited as kind 2; markers and points share kind 1.
    if (windows_) windows_->EditMapObject(r.id, r.key == kKeyLine ? 2 : 1);
}

// Only sends the request: the row and the drawing stay until OnMarkerDeleted gets a successful
// reply. While pendingDelete_ is set, further deletes are ignored.
void CDlgPaneEvent::DeleteMapObj() {
    const int row = myMapList_.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || row >= int(mapObjs_.size()) || pendingDelete_) return;
    // The id is kept rather than the row index, since rows may move before the reply arrives.
    const int id = mapObjs_[size_t(row)].id;
    PLATLINK_HANDLE handle = 0;
    const int r = PLATLINK_MCDelMapMarker(id, reinterpret_cast<void*>(uintptr_t(GetSafeHwnd())), DeleteReply, &handle);
    if (r != 0 || !handle) {
        // nothing went: the operator is told, never left waiting for a reply
        if (handle) PLATLINK_MCReleaseHandle(handle);
        // A call that reports success but gives no handle has no error code of its own, so 101 is
        // used.
        fdclient::ShowMsgTip(W(IDIRErrorString(r != 0 ? r : 101)));
        return;
    }
    // The reply may arrive on the other thread before this line, but it is only posted, so
    // OnMarkerDeleted sees both fields set.
    pendingDelete_ = handle;
    pendingDeleteId_ = id;
}

void CDlgPaneEvent::OnMarkerDeleted(void* reply) {
    auto* msg = static_cast<PLATLINK_MngMsg*>(reply);
    // the reply of the delete this pane is waiting for, by its command; the object is
    // the one it was asked for (a late reply of an earlier pane's command is dropped)
    if (msg && pendingDelete_ && msg->hCmd == pendingDelete_) {
        const int id = pendingDeleteId_;
        // The pending state is cleared before the result is looked at, so a refused delete doesn't
        // block the next one.
        PLATLINK_MCReleaseHandle(pendingDelete_);
        pendingDelete_ = 0;
        pendingDeleteId_ = 0;
        if (msg->nResult != 0) {
            fdclient::ShowMsgTip(W(IDIRErrorString(msg->nResult)));
        } else {
            const int row = FindMapObjRow(id);
            // Must be read before the erase below, after which the index no longer means this
            // object.
            const bool line = row >= 0 && mapObjs_[size_t(row)].key == kKeyLine;
            if (row >= 0) {
                mapObjs_.erase(mapObjs_.begin() + row);
                myMapList_.SetItemCountEx(int(mapObjs_.size()));
                myMapList_.Invalidate();
            }
            if (line) {
                if (map_) map_->DeleteLine(id);
            } else {
                if (map_) map_->DeleteMarker(id);
                if (windows_) windows_->AreaUpload(id, 2);
            }
            fdclient::ShowMsgTipById(10031);
        }
    }
    // Reached by accepted, failed and late replies alike, so each message is released once.
    if (msg) PLATLINK_MCReleaseMsg(msg);
}

// The regions aren't copied into the pane: the index goes to the region manager on every call, and
// a null answer gives an empty cell.
QString CDlgPaneEvent::RegionText(int row, int col) const {
    if (row < 0 || row >= regionCount_) return {};
    const _tagAdministrativeRegions* r = CAdministrativeRegionMgr::Instance().GetSelRegion(row);
    if (!r) return {};
    char buf[256] = {};
    switch (col) {
    case 0: return QString::number(r->nID);
    // At most 31 characters of the name are shown; a name of 40 is cut to its first 31.
    case 1: return QString::fromUtf16(r->szName, int(std::char_traits<char16_t>::length(r->szName) > 31 ? 31 : std::char_traits<char16_t>::length(r->szName)));
    // The limit passed is one less than the zeroed buffer, which leaves room for the closing zero.
    case 2: CAdministrativeRegionMgr::Instance().GetRegionLngText(r->nID, buf, 255); return Narrow(buf, 255);
    case 3: CAdministrativeRegionMgr::Instance().GetRegionLatText(r->nID, buf, 255); return Narrow(buf, 255);
    default: return {};
    }
}

// No check state is kept for regions: the map is asked whether the region is shown, and a click in
// column 0 turns that round. Other columns select the region on the map.
void CDlgPaneEvent::OnRegionClick(int row, int sub) {
    if (row < 0 || row >= regionCount_) return;
    const _tagAdministrativeRegions* r = CAdministrativeRegionMgr::Instance().GetSelRegion(row);
    if (!r) return;
    if (!map_) return;
    if (sub != 0) map_->SelectRegion(r->nID);
    else if (map_->IsRegionShown(r->nID)) map_->DeleteRegion(r->nID);
    else map_->InsertRegion(r->nID);
    regionList_.RedrawItems(row, row);
}

void CDlgPaneEvent::OnRegionMenu() {
    // the filter command is useful with an empty region list too, so the menu is
    // always offered; the export only when there is something to export
    std::vector<std::pair<UINT, int>> items{{33300, 69119}};
    if (regionCount_ > 0) {
        items.push_back({0, 0});
        items.push_back({33291, 35051});
    }
    ShowListMenu(items);
}
