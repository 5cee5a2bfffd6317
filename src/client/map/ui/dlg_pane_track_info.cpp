/*
 * Keeps the point rows and the speed and fuel charts of a track in step with its playback. The
 * rows hold no text: a count message sets the list's length, and a cell's text is made by RowText
 * from the borrowed track data when the list asks for it. The charts are fed separately, point by
 * point through a message or in bulk through AddPoints. A row click goes the other way, as a point
 * index posted to the parent, and the right-click menu passes the track request to the host. Rows
 * stay blank until SetTrack has run, and recordings can't be searched before Link.
 */
#include "dlg_pane_track_info.h"
#include "foundation/log_file.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "client/controls/list_excel_export.h"
#include "dlg_pane_track_back_control.h"
#include "map_templates.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/controls/path_manager.h"
#include "foundation/controls/global_font.h"
#include "foundation/language.h"
#include "port/codepage.h"

using namespace portui;

namespace {

QString Text(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

// Text id and starting width of columns 0 to 5. The order fixes the column numbers that RowText
// and OnSize rely on, so a new column can't simply be inserted here.
constexpr std::pair<int, int> kColumns[] = {{39649, 80}, {20001, 130}, {27109, 160}, {39645, 400},
                                            {20013, 415}, {26018, 310}};

}  // namespace

CDlgPaneTrackInfo::CDlgPaneTrackInfo(CWnd* parent)
    : CDialog((RegisterMapTemplates(), UINT(IDD)), parent) {
    using C = CDlgPaneTrackBackControl;
    // Only the charts need the expected total; the list takes its length from WM_TRACK_COUNT_HELD.
    MapMessage(C::WM_TRACK_TOTAL, [this](WPARAM w, LPARAM) {
        speed_.SetTotal(int(w));
        fuel_.SetTotal(int(w));
        return LRESULT(0);
    });
    MapMessage(0x1601, [this](WPARAM w, LPARAM) {
        // wParam carries a pointer to the sender's record, which is read here and not kept by this
        // handler. The message therefore has to be sent, not posted.
        if (w) AddPoint(*reinterpret_cast<const _VehicleTrack_S*>(w));
        return LRESULT(0);
    });
    MapMessage(C::WM_TRACK_CURRENT, [this](WPARAM w, LPARAM) {
        const int row = int(w);
        if (row >= 0 && row < list_.GetItemCount()) {
            // Index -1 addresses every row, so the old selection is dropped before the new row is
            // marked. The charts move their cursors even when the row is outside the list.
            list_.SetItemState(-1, 0, LVIS_SELECTED);
            list_.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            list_.EnsureVisible(row, FALSE);
        }
        speed_.SetCursor(row);
        fuel_.SetCursor(row);
        return LRESULT(0);
    });
    MapMessage(C::WM_TRACK_PLAY_START, [this](WPARAM w, LPARAM) {
        // The mode is kept here as well because the distance text in column 3 depends on it.
        distanceMode_ = int(w);
        speed_.Prepare(distanceMode_);
        fuel_.Prepare(distanceMode_);
        return LRESULT(0);
    });
    MapMessage(C::WM_TRACK_VEHICLE, [this](WPARAM w, LPARAM) {
        OnVehicle(fleetbase::VehicleId(int32_t(w)));
        return LRESULT(0);
    });
    MapMessage(C::WM_TRACK_EXPORT, [this](WPARAM, LPARAM) {
        Export();
        return LRESULT(0);
    });
    MapMessage(C::WM_TRACK_PLAY_STATE, [this](WPARAM w, LPARAM) {
        // Zero means stopped: the charts start over. Playing and paused leave them as they are.
        if (w == 0) {
            speed_.RedrawFromStart();
            fuel_.RedrawFromStart();
        }
        return LRESULT(0);
    });
    MapMessage(C::WM_TRACK_COUNT_HELD, [this](WPARAM w, LPARAM) {
        // The list is virtual, so this sets only how many rows it will ask for. LVSICF_NOSCROLL
        // keeps the scroll position while the count changes.
        list_.SetItemCountEx(int(w), LVSICF_NOSCROLL);
        return LRESULT(0);
    });
    MapMessage(C::WM_TRACK_CLEAR, [this](WPARAM, LPARAM) {
        speed_.Clear();
        fuel_.Clear();
        return LRESULT(0);
    });
    MapMessage(C::WM_TRACK_RESET, [](WPARAM, LPARAM) { return LRESULT(0); });
    MapMessage(WM_ADDRESSES, [this](WPARAM, LPARAM) {
        addresses_.NoticeTaken();
        // The repaint makes the visible rows ask for their texts again, and the address column can
        // then replace coordinates with the addresses that have arrived.
        if (list_.GetSafeHwnd()) list_.Invalidate();
        return LRESULT(0);
    });
    MapCommand(IDC_TAB_LIST, [this] { ShowTab(0); });
    MapCommand(IDC_TAB_SPEED, [this] { ShowTab(1); });
    MapCommand(IDC_TAB_FUEL, [this] { ShowTab(2); });
    MapCommand(kCmdRecordSearch, [this] {
        if (!host_ || !control_) {
            CLogFileA::GetInstance()->WriteLog(2, "Track points: not linked, no recordings searched");
            return;
        }
        _tagTrackPlayInfo track;
        // The search uses the control's whole track request, whichever row was clicked.
        control_->GetTrackPlayInfo(track);
        host_->SearchRecordings(track);
    });
}

CDlgPaneTrackInfo::~CDlgPaneTrackInfo() = default;

// The columns and charts are created before the closing ShowTab(0), which leaves the list in
// front. The address cache gets its notify window here, once this pane has a handle.
BOOL CDlgPaneTrackInfo::OnInitDialog() {
    CDialog::OnInitDialog();
    // the tab buttons: pictures of the skin, grey captions that darken under the mouse
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    const UINT tabIds[] = {IDC_TAB_LIST, IDC_TAB_SPEED, IDC_TAB_FUEL};
    const int tabTexts[] = {39667, 20007, 39665};
    for (size_t i = 0; i < tabs_.size(); ++i) {
        fdui::CCxTextButton& b = tabs_[i];
        if (!b.SubclassDlgItem(tabIds[i], this)) continue;
        const std::string normal = skin + (i == 0 && COMMONVERSION_IsVersions(edition::kFramed) ? "tab5_on.jpg" : "playback_tab.jpg");
        const std::string over = skin + "playback_tab_over.jpg";
        b.SetImages(normal.c_str(), over.c_str());
        b.SetNormalTextColor(RGB(128, 128, 128));
        b.SetHoverTextColor(RGB(5, 5, 5));
        b.SetText(Text(tabTexts[i]));
    }
    list_.SubclassDlgItem(IDC_LIST, this);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    int col = 0;
    // the time column holds a whole date and time in the list's own font
    const int timeWidth =
        (list_.widget() ? list_.widget()->fontMetrics() : QFontMetrics(fdui::CGlobalFont::GetNormalFont()->qfont()))
            .horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) +
        16;
    // Only the time column (text 20001) may grow: if the sample date measures 120 pixels, 136 wins
    // over its preset 130.
    for (auto [text, width] : kColumns)
        list_.InsertColumn(col++, Text(text), LVCFMT_LEFT, text == 20001 ? std::max(width, timeWidth) : width);
    // Columns 6 and 7 have zero width, so they aren't seen, but RowText still fills them: 6 with
    // the point index, which OnRowClick reads, and 7 with a state word.
    list_.InsertColumn(col++, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    list_.InsertColumn(col++, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    speed_.Create(this, QRect(0, 0, 10, 10), 300, WS_CHILD);
    fuel_.Create(this, QRect(0, 0, 10, 10), 300, WS_CHILD);
    addresses_.SetNotify(GetSafeHwnd(), WM_ADDRESSES);
    ShowTab(0);
    return TRUE;
}

void CDlgPaneTrackInfo::ShowTab(int tab) {
    tab_ = tab;
    list_.ShowWindow(tab == 0 ? SW_SHOW : SW_HIDE);
    speed_.ShowWindow(tab == 1 ? SW_SHOW : SW_HIDE);
    fuel_.ShowWindow(tab == 2 ? SW_SHOW : SW_HIDE);
}

bool CDlgPaneTrackInfo::FuelTabShown() const {
    CWnd* b = GetDlgItem(IDC_TAB_FUEL);
    return b && b->IsWindowVisible();
}

// Shows the fuel tab only if the device's setting 63 is nonzero. An open chart gives way to the
// list, so the fuel chart can't stay in front after its button is hidden. Without a vehicle or
// device, the tabs stay as they were.
void CDlgPaneTrackInfo::OnVehicle(fleetbase::VehicleId vehicleId) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 6) : FleetHandle{};
    if (!device) return;
    const bool fuel = COMMONDEV_GetDevInt(device, 63) != 0;
    if (CWnd* b = GetDlgItem(IDC_TAB_FUEL)) b->ShowWindow(fuel ? SW_SHOW : SW_HIDE);
    if (tab_ != 0) ShowTab(0);
}

void CDlgPaneTrackInfo::AddPoints(const std::vector<_VehicleTrack_S*>& points) {
    speed_.AddPoints(points);
    fuel_.AddPoints(points);
}

void CDlgPaneTrackInfo::AddPoint(const _VehicleTrack_S& point) {
    speed_.AddPoint(point);
    fuel_.AddPoint(point);
}

// Stacks the tab buttons down the left edge and gives the list and both charts the same rectangle
// beside them, since one of the three shows at a time.
void CDlgPaneTrackInfo::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    int y = 1, right = 0;
    // the tab buttons as wide as their longest caption
    int w = 24;
    const QFontMetrics captions(fdui::CGlobalFont::GetNormalFont()->qfont());
    for (UINT id : {IDC_TAB_LIST, IDC_TAB_SPEED, IDC_TAB_FUEL})
        if (CWnd* b = GetDlgItem(id)) w = std::max(w, captions.horizontalAdvance(b->GetWindowText()) + 12);
    for (UINT id : {IDC_TAB_LIST, IDC_TAB_SPEED, IDC_TAB_FUEL})
        if (CWnd* b = GetDlgItem(id)) {
            // With cy = 200 each button is 66 high and they start at 1, 67 and 133. Below 20 the
            // height stops shrinking and the stack may run past the bottom.
            const int h = std::max(20, (cy - 2) / 3);
            b->MoveWindow(QRect(0, y, w, h));
            y += h;
            right = w;
        }
    const QRect rest(right + 1, 0, std::max(0, cx - right - 1), cy);
    if (list_.GetSafeHwnd()) {
        list_.MoveWindow(rest);
        int used = 0;
        for (int c = 0; c < 5; ++c) used += list_.GetColumnWidth(c);
        // The last visible column takes what the first five leave: in a list 1600 wide with 1185
        // used, it gets 411. It never drops below 310; the list scrolls sideways instead.
        list_.SetColumnWidth(5, std::max(310, rest.width() - used - 4));
    }
    if (speed_.GetSafeHwnd()) speed_.MoveWindow(rest);
    if (fuel_.GetSafeHwnd()) fuel_.MoveWindow(rest);
}

// Makes a cell's text on demand. Columns 0, 1, 2 and 6 need only the point and are answered first,
// so they work without a known vehicle; the remaining ones are empty without it or its device. A
// row beyond the held points gives an empty text.
QString CDlgPaneTrackInfo::RowText(int row, int col) {
    if (!data_ || row < 0 || size_t(row) >= data_->Count()) return {};
    const _VehicleTrack_S& p = *data_->Points()[size_t(row)];
    const _tagGPSVehicleGps& gps = p.Gps;
    switch (col) {
    case 0: return QString::number(row + 1);
    case 1: return QString::fromStdWString(FormatGpsTimeEx(Vonvert2SystemTime(gps.Time)));
    case 2: {
        std::wstring address;
        // Until the lookup has an answer, or when the position is invalid, the cell shows the
        // formatted coordinates.
        if (IsValidGPS(gps) && addresses_.Lookup(gps.nLongitude, gps.nLatitude, address))
            return QString::fromStdWString(address);
        return QString::fromStdWString(FormatGPSToStr(gps));
    }
    case 6: return QString::number(row);
    default: break;
    }
    FleetHandle vehicle = fleetbase::VehicleHandle(data_->vehicleId);
    const FleetHandle device = COMMONVEHICLE_GetDevInfo(vehicle, 6);
    if (!vehicle || !device) return {};
    std::wstring status, alarm, other;
    // Formatted only for the columns that use it, as this runs again whenever a cell is drawn.
    // Column 7 needs the alarm text too, to tell whether there is an alarm.
    if (col == 4 || col == 5 || col == 7) COMMON_FormatStatus2String(gps, device, status, alarm, other, 0);
    switch (col) {
    case 3: {
        std::wstring text;
        if (COMMONDEV_GetDevInt(device, 3) == 1) {
            const std::wstring sp = FormatGpsSpeedAndDirection(gps);
            if (!sp.empty()) COMMON_AddStringStatus(text, Text(20007).toStdWString() + L":" + sp, L",");
        }
        if (IsValidGPS(gps)) {
            std::wstring mileage;
            // A nonzero mode shows the track distance alone; zero adds the vehicle's own mileage
            // after a slash. An nLiCheng of 12500 is passed on as 12.5.
            if (distanceMode_) {
                mileage = FormatLiCheng2String(p.nLiCheng / 1000.0, 1);
            } else {
                mileage = FormatLiCheng2String(p.nLiCheng / 1000.0, 0) + L"/" + FormatLiCheng2String(gps);
            }
            COMMON_AddStringStatus(text, Text(39631).toStdWString() + L":" + mileage, L",");
        }
        std::wstring temp;
        COMMON_FormatTemperatureInfo(gps, device, temp);
        if (!temp.empty()) COMMON_AddStringStatus(text, temp, L",");
        if (COMMONVEHICLE_GetDevInt(vehicle, 48)) {
            // The fuel value lies above the lowest 14 bits of uiSpeed: 819200 >> 14 gives 50.
            const unsigned oil = gps.uiSpeed >> 14;
            COMMON_AddStringStatus(text, Text(39665).toStdWString() + L":" + FormatYouliang2String(oil), L",");
        }
        return QString::fromStdWString(text);
    }
    case 4: return QString::fromStdWString(status);
    case 5: return QString::fromStdWString(alarm);
    case 7: {
        switch (COMMON_SGetDevStatusNoOnline(&gps, alarm.empty() ? 0 : 1)) {
        case 1: return QStringLiteral("Online");
        case 2: return QStringLiteral("Offline");
        case 3: return QStringLiteral("Warning");
        case 4: return QStringLiteral("ConfirmedWarning");
        default: return QStringLiteral("Normal");
        }
    }
    default: return {};
    }
}

BOOL CDlgPaneTrackInfo::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->idFrom == IDC_LIST) {
        if (hdr->code == LVN_GETDISPINFO) {
            auto* di = reinterpret_cast<NMLVDISPINFO*>(lParam);
            // Text is made only when the list asks for it, since the same notification can ask for
            // other item properties.
            if (di->item.mask & LVIF_TEXT) di->item.pszText = RowText(di->item.iItem, di->item.iSubItem);
            return TRUE;
        }
        if (hdr->code == NM_CLICK) {
            OnRowClick(reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem);
            return TRUE;
        }
        if (hdr->code == NM_RCLICK) {
            OnRowRightClick();
            return TRUE;
        }
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

// A click beside the rows arrives as -1 and is dropped. The index is posted to the parent window,
// which passes it on to the playback control.
void CDlgPaneTrackInfo::OnRowClick(int row) {
    if (row < 0 || row >= list_.GetItemCount()) return;
    const int index = RowText(row, 6).toInt();
    if (CWnd* p = GetParent()) port::PostMessage(p->GetSafeHwnd(), CDlgPaneTrackBackControl::WM_TRACK_SHOW_POINT, WPARAM(index), 0);
}

// The menu needs privilege 641 and is withheld in the kCallStatus edition. Its command comes back
// to this pane and runs the handler mapped in the constructor.
void CDlgPaneTrackInfo::OnRowRightClick() {
    if (!COMMONPRIVILEGE_IsPrivilege(641) || COMMONVERSION_IsVersions(edition::kCallStatus)) return;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, kCmdRecordSearch, Text(27051));
    const QPoint at = GetCursorPos();
    menu.TrackPopupMenu(TPM_LEFTALIGN, at.x(), at.y(), this);
}

void CDlgPaneTrackInfo::Export() {
    CListExcelExport exporter;
    QString name = data_ ? QString::fromStdString(data_->cacheName) : QString();
    // The cache name without its extension becomes the suggested file name: "trip.gps" gives
    // "trip". Without a track the name is empty.
    if (name.endsWith(QStringLiteral(".gps"))) name.chop(4);
    exporter.SetFileName(name);
    exporter.ExportList(&list_, Text(35017));
}
