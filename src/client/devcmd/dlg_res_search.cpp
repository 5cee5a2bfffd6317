/*
 * Finds the vehicles and map points inside a circle and hands the vehicles found to the dispatch
 * window. SetCenter keeps the centre as text; Search combines it with the radius box into a
 * temporary circle fence, tests positions against it and fills the two lists and their totals.
 * OnDispatch reads the vehicle rows back and passes them on with the same centre. The lists share
 * one area of the pane, and SelectTab decides which is visible. Closing hides the pane and posts a
 * message to the parent, so the results stay in place.
 */
#include "dlg_res_search.h"

#include "foundation/controls/path_manager.h"

#include <QtWidgets/QWidget>

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "client/map/geo_fence.h"
#include "devcmd_templates.h"
#include "devcmd_ui.h"
#include "dlg_send_cmd.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/map/map_records.h"

namespace fddevcmd {

using namespace portui;

namespace {
constexpr int kListTop = 250;
double Number(const QString& text) { return std::strtod(text.toStdString().c_str(), nullptr); }
// The length is bounded by the field size because a full field may have no terminator; the string
// copy supplies the one strtod needs. Text that does not start with a number gives 0.
double LeadingNumber(const char* text, size_t max) { return std::strtod(std::string(text, strnlen(text, max)).c_str(), nullptr); }
}  // namespace

// The comma expression registers the dialog templates before the base constructor receives the
// IDD.
CDlgResSearch::CDlgResSearch(IResSearchLinks& links, CWnd* parent)
    : CDialog((RegisterDevcmdTemplates(), UINT(IDD)), parent), links_(links) {
    MapCommand(IDC_SEARCH, [this] { Search(); });
    MapCommand(IDC_DISPATCH, [this] { OnDispatch(); });
    MapCommand(IDC_SMS, [] {});
    MapCommand(IDC_TAB_VEHICLES, [this] { SelectTab(true); });
    MapCommand(IDC_TAB_POINTS, [this] { SelectTab(false); });
    MapCommand(IDC_ALARM_PIC, [this] {
        links_.AlarmPicture();
    });
    // Lets a click on the name toggle the check mark too. Clicks within the first 16 pixels are
    // left to the list's own check box handling, as a second toggle would undo it: x = 40 toggles
    // here, x = 10 does not.
    MapNotify(IDC_VEHICLE_LIST, NM_CLICK, [this](NMHDR* h) {
        auto* a = reinterpret_cast<NMITEMACTIVATE*>(h);
        if (a->iItem >= 0 && a->iSubItem == 0 && a->ptAction.x() > 16)
            vehicles_.SetCheck(a->iItem, !vehicles_.GetCheck(a->iItem));
        return LRESULT(0);
    });
}

BOOL CDlgResSearch::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::pair<UINT, int> labels[] = {{1386, 69403}, {1389, 69404}, {1387, 69503}, {1390, 69504},
                                           {1391, 69505}, {1392, 69510}, {1393, 69509}, {1388, 69509}};
    for (auto [id, text] : labels) SetDlgItemText(id, Tx(text));
    const std::pair<fdui::CCxTextButton*, std::pair<UINT, int>> buttons[] = {
        {&search_, {IDC_SEARCH, 69508}}, {&dispatchButton_, {IDC_DISPATCH, 69507}}, {&sms_, {IDC_SMS, 69506}},
        {&tabVehicles_, {IDC_TAB_VEHICLES, 69511}}, {&tabPoints_, {IDC_TAB_POINTS, 69512}}};
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    for (const auto& [b, idText] : buttons) {
        b->SubclassDlgItem(idText.first, this);
        if (b == &tabVehicles_ || b == &tabPoints_)
            b->SetImages((skin + "uinbut_terminal_monitor_normal.jpg").c_str(),
                         (skin + "uinbut_terminal_monitor_over.jpg").c_str());
        else
            b->SetImages(nullptr, nullptr);
        b->SetText(Tx(idText.second));
    }
    SetDlgItemText(IDC_LNG, lng_);
    SetDlgItemText(IDC_LAT, lat_);
    SetDlgItemText(IDC_RADIUS, QStringLiteral("1000"));
    SetDlgItemText(IDC_VEHICLES, QStringLiteral("0"));
    SetDlgItemText(IDC_EXTINGUISHERS, QStringLiteral("0"));
    vehicles_.SubclassDlgItem(IDC_VEHICLE_LIST, this);
    points_.SubclassDlgItem(IDC_POINT_LIST, this);
    for (auto* l : {&vehicles_, &points_}) l->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    vehicles_.InsertColumn(0, Tx(69101), LVCFMT_LEFT, 100);
    vehicles_.InsertColumn(1, Tx(69502), LVCFMT_LEFT, 100);
    vehicles_.InsertColumn(2, Tx(69403), LVCFMT_LEFT, 90);
    vehicles_.InsertColumn(3, Tx(69404), LVCFMT_LEFT, 90);
    vehicles_.InsertColumn(4, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    vehicles_.InsertColumn(5, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    vehicles_.SetKeyColumns(4, 5);
    points_.InsertColumn(0, Tx(69101), LVCFMT_LEFT, 100);
    points_.InsertColumn(1, Tx(69505), LVCFMT_LEFT, 90);
    points_.InsertColumn(2, Tx(69502), LVCFMT_LEFT, 100);
    points_.InsertColumn(3, Tx(69403), LVCFMT_LEFT, 90);
    points_.InsertColumn(4, Tx(69404), LVCFMT_LEFT, 90);
    points_.InsertColumn(5, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    points_.InsertColumn(6, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    // The key columns have zero width. They are 5 and 6 here but 4 and 5 in the vehicle list,
    // because the quantity column shifts the rest by one.
    points_.SetKeyColumns(5, 6);
    // the pane's close button
    close_.Create(this, QRect(0, 0, 60, 22), UINT(IDCANCEL), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW);
    close_.SetImages(nullptr, nullptr);
    close_.SetText(Tx(39713));
    close_.SetWindowText(Tx(39713));
    close_.widget()->setFont(search_.widget()->font());  // the pane's other buttons' font
    SelectTab(true);
    return TRUE;
}

// The base class is not called, so the window lives on hidden with its lists, centre and radius.
void CDlgResSearch::OnCancel() {
    ShowWindow(SW_HIDE);
    if (CWnd* parent = GetParent()) port::PostMessage(parent->GetSafeHwnd(), kMsgClosed, 0, 0);
}

// Search and OnDispatch parse these members, not the two controls. The lists are not refreshed
// here: until the next Search their rows belong to the earlier centre.
void CDlgResSearch::SetCenter(const QString& lng, const QString& lat) {
    lng_ = lng;
    lat_ = lat;
    SetDlgItemText(IDC_LNG, lng_);
    SetDlgItemText(IDC_LAT, lat_);
}

void CDlgResSearch::Search() {
    for (UINT id : {UINT(IDC_RADIUS), UINT(IDC_DISPATCH), UINT(IDC_SMS), UINT(IDC_SEARCH)})
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(FALSE);
    vehicles_.DeleteAllItems();
    points_.DeleteAllItems();
    CFenceFactory& factory = CFenceFactory::Instance();
    // The cast relies on kind 1 being a circle. The fence goes back to the factory at the end of
    // this block, so an early return in between would leak it.
    auto* circle = static_cast<CFenceCircle*>(factory.CreateFence(1));
    if (circle) {
        circle->SetCircle(Number(lng_), Number(lat_), Number(GetDlgItemText(IDC_RADIUS)));
        vehicles_.SetRedraw(FALSE);
        int* ids = nullptr;
        int count = 0;
        COMMONMGRDEV_GetAllDeviceStatus(&ids, count);
        // the device manager's ids are device ids: each names its vehicle, listed once
        std::unordered_set<int> seen;
        for (int i = 0; ids && i < count; ++i) {
            const FleetHandle v = COMMONMGRVEHI_FindVechicleFromDevID(ids[i]);
            if (!v || !COMMONVEHICLE_GetDevInt(v, 54) || !COMMONVEHICLE_GetDevInt(v, 17)) continue;
            const int vehicleId = COMMONVEHICLE_GetDevInt(v, 1);
            // Two devices of one vehicle, say 7 and 8 of vehicle 3, give a single row.
            if (!seen.insert(vehicleId).second) continue;
            const _GPSVehicleState* run = COMMONVEHICLE_GetVehiRunning(v);
            if (!run) continue;
            // Positions come in millionths of a degree: 113500000 becomes 113.5 and is listed as
            // 113.500000. The map points below hold degrees as text and need no scaling.
            const FencePoint p{run->Gps.nLongitude / 1e6, run->Gps.nLatitude / 1e6};
            if (!circle->IsInside(&p)) continue;
            const int row = vehicles_.InsertItem(vehicles_.GetItemCount(), QString::fromStdWString(COMMONVEHICLE_GetDevStr(v, 1)));
            vehicles_.SetItemText(row, 2, QString::asprintf("%f", p.x));
            vehicles_.SetItemText(row, 3, QString::asprintf("%f", p.y));
            vehicles_.SetItemKey(row, uint32_t(vehicleId));
            vehicles_.SetItemData(row, UINT_PTR(vehicleId));
            vehicles_.SetCheck(row, TRUE);
        }
        // The array is this method's to release, as is the marker array below; the rows hold
        // copies of texts and ids, not pointers into it.
        if (ids && count) LIBCOMMON_Release(ids);
        vehicles_.SetRedraw(TRUE);
        SetDlgItemText(IDC_VEHICLES, QString::number(vehicles_.GetItemCount()));
        _tagGPSMapMarker* markers = nullptr;
        int n = 0;
        int total = 0;
        COMMONMYMAP_GetArrayMyMapPoint(&markers, n);
        for (int i = 0; markers && i < n; ++i) {
            const _tagGPSMapMarker& m = markers[i];
            const FencePoint p{LeadingNumber(m.szLongitude, sizeof m.szLongitude),
                               LeadingNumber(m.szLatitude, sizeof m.szLatitude)};
            if (!circle->IsInside(&p)) continue;
            // The quantity is read as unsigned 16 bits, so a stored -25536 counts as 40000.
            const int quantity = int(uint16_t(m.sRadius));
            // Inserting at the top reverses the array order: markers A, B, C are listed as C, B,
            // A.
            const int row = points_.InsertItem(0, QString::fromStdWString(COMMONMYMAP_GetMarkerName(&m)));
            points_.SetItemText(row, 1, QString::number(quantity));
            points_.SetItemText(row, 3, QString::asprintf("%f", p.x));
            points_.SetItemText(row, 4, QString::asprintf("%f", p.y));
            points_.SetItemKey(row, uint32_t(m.nID));
            total += quantity;
        }
        if (markers && n) LIBCOMMON_Release(markers);
        SetDlgItemText(IDC_EXTINGUISHERS, QString::number(total));
        factory.ReleaseFence(circle);
    }
    for (UINT id : {UINT(IDC_RADIUS), UINT(IDC_DISPATCH), UINT(IDC_SMS), UINT(IDC_SEARCH)})
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(TRUE);
}

void CDlgResSearch::OnDispatch() {
    CDlgSendCMD* dispatch = links_.DispatchWindow();
    // A dispatch window already on screen keeps its target and vehicles.
    if (!dispatch || dispatch->IsWindowVisible()) return;
    // Degrees go back to millionths, so 113.5 becomes 113500000; the cast drops any further
    // fraction.
    dispatch->SetTargetPoint(int32_t(Number(lng_) * 1000000.0), int32_t(Number(lat_) * 1000000.0));
    std::vector<CDlgSendCMD::Entry> entries;
    for (int row = 0; row < vehicles_.GetItemCount(); ++row)
        entries.push_back({fleetbase::VehicleId(int(vehicles_.GetItemKey(row))), vehicles_.GetItemText(row, 0).left(31).toStdWString()});
    dispatch->SetVehicles(entries);
    dispatch->CenterWindow();
    dispatch->ShowWindow(SW_SHOW);
}

void CDlgResSearch::SelectTab(bool vehicles) {
    vehicleTab_ = vehicles;
    vehicles_.ShowWindow(vehicles ? SW_SHOW : SW_HIDE);
    points_.ShowWindow(vehicles ? SW_HIDE : SW_SHOW);
}

void CDlgResSearch::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // A size message can arrive before OnInitDialog has attached the controls. The close button is
    // created later still and has its own test below.
    if (!vehicles_.GetSafeHwnd()) return;
    for (auto* l : {&vehicles_, &points_}) l->MoveWindow(1, kListTop, std::max(0, cx - 1), std::max(0, cy - kListTop));
    const int h = tabVehicles_.GetWindowRect().height();
    const int w = tabVehicles_.GetWindowRect().width();
    tabVehicles_.MoveWindow(21, kListTop - h, w, h);
    tabPoints_.MoveWindow(21 + w, kListTop - h, tabPoints_.GetWindowRect().width(), h);
    if (close_.GetSafeHwnd()) {
        // right-aligned on its own line above the tabs
        constexpr int kCloseW = 64, kCloseH = 22;
        // With cx = 400 and tabs 26 high, the button lands at x = 330, y = 196 and ends at 218,
        // six pixels above the tabs at 224.
        close_.MoveWindow(std::max(0, cx - kCloseW - 6), kListTop - kCloseH - std::max(h, kCloseH) - 6, kCloseW, kCloseH);
    }
}

}  // namespace fddevcmd
