/*
 * Fills a list of label rows once, then rewrites its value column from the fleet data of one
 * vehicle. OnInitDialog attaches the list, inserts a row per entry of Labels and starts the timer.
 * SetDevice and OnTimer both lead to Refresh, which turns the vehicle id into a handle, gathers
 * the texts with Values and passes them row by row to SetValue. Labels and Values are matched by
 * position alone, so they must change together.
 */
#include "dlg_dev_status.h"

#include "dialogs_util.h"
#include "client/devtree/pane_links.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "port/tick.h"

using namespace portui;
using devtree_dialogs::Q;
using devtree_dialogs::Tx;

namespace {

// The static flag lets the registration run only once; the constructor calls this in a comma
// expression, so the template exists before the base class gets its id.
void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgDevStatus::IDD, 160, 160, QString(), WS_CHILD, {
            {CDlgDevStatus::IDC_LIST, CtlKind::List, QString(), 0, 0, 160, 160, LVS_REPORT | LVS_SHOWSELALWAYS}}});
        return true;
    }();
    (void)done;
}

bool Edition7() { return COMMONVERSION_IsVersions(edition::kTwoTextDeviceTab) != 0; }

// the label texts, first row only without edition bit 7
std::vector<int> Labels() {
    std::vector<int> labels;
    // Values pushes its first text under the same condition, giving 10 rows without the edition
    // and 9 with it. Changing one side alone would shift the values against their labels.
    if (!Edition7()) labels.push_back(39780);
    for (int t : {Edition7() ? 1001 : 39782, 39783, 39789, 21006, 27035, 20010, 27020, 20007, 10084}) labels.push_back(t);
    return labels;
}

}  // namespace

CDlgDevStatus::CDlgDevStatus(CWnd* parent) : CDialog((RegisterTemplate(), UINT(IDD)), parent) {}

CDlgDevStatus::~CDlgDevStatus() = default;

BOOL CDlgDevStatus::CreatePane(CWnd* parent, UINT id, bool visible) {
    if (!Create(parent)) return FALSE;
    SetDlgCtrlID(id);
    ShowWindow(visible ? SW_SHOW : SW_HIDE);
    return TRUE;
}

BOOL CDlgDevStatus::OnInitDialog() {
    CDialog::OnInitDialog();
    list_.SubclassDlgItem(IDC_LIST, this);
    const bool dark = COMMONVERSION_IsVersions(edition::kFixedTop) && COMMONVERSION_IsSubVersions(edition::kSubDark);
    DWORD ex = list_.GetExtendedStyle() | LVS_EX_FULLROWSELECT;
    if (!dark) ex |= LVS_EX_GRIDLINES;
    list_.SetExtendedStyle(ex);
    if (dark) {
        list_.SetHeaderColors(COMMONUI_GetUIColor(14), COMMONUI_GetUIColor(13));
        list_.SetHeaderSortColors(COMMONUI_GetUIColor(15), COMMONUI_GetUIColor(16));
        list_.SetHeaderTextColor(COMMONUI_GetUIColor(20));
        list_.SetRowColors(COMMONUI_GetUIColor(17), COMMONUI_GetUIColor(18));
        list_.SetSelectedRowColor(COMMONUI_GetUIColor(19));
        list_.SetStatusColor(QStringLiteral("Normal"), 0xFFFFFF);
    }
    const int cx = list_.GetClientRect().width();
    // For a client width of 300 the two columns get 142 and 158, which fill the list exactly;
    // OnSize splits the width the same way.
    list_.InsertColumnEx(0, Tx(20034), LVCFMT_CENTER, cx / 2 - 8);
    list_.InsertColumnEx(1, Tx(20010), LVCFMT_CENTER, cx - (cx / 2 - 8));
    // Zero width keeps these two key columns out of sight. In the dark look column 3 holds the
    // status name that SetStatusColor was given.
    list_.InsertColumnEx(2, QStringLiteral("Relation"), LVCFMT_LEFT, 0);
    list_.InsertColumnEx(3, QStringLiteral("Status"), LVCFMT_LEFT, 0);
    list_.SetKeyColumns(2, 3);
    list_.EnableTips(true);
    const std::vector<int> labels = Labels();
    for (size_t i = 0; i < labels.size(); ++i) {
        const int row = list_.InsertItem(int(i), Tx(labels[i]));
        if (dark) list_.SetItemText(row, 3, QStringLiteral("Normal"));
    }
    lastRefresh_ = port::GetTickCount();
    SetTimer(kTimerRefresh, 1000);
    return TRUE;
}

void CDlgDevStatus::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Until OnInitDialog has attached the list there is nothing to lay out.
    if (!list_.GetSafeHwnd()) return;
    list_.MoveWindow(0, 0, cx, cy);
    list_.SetColumnWidth(0, cx / 2 - 8);
    list_.SetColumnWidth(1, cx - cx / 2 + 8);
}

void CDlgDevStatus::OnTimer(UINT_PTR id) {
    if (id != kTimerRefresh) return CDialog::OnTimer(id);
    const int every = COMMONINI_ReadIniInt(92);
    // The timer ticks once a second, so a setting of 2500 is normally met on the third tick. Zero
    // or a negative setting turns the periodic refresh off.
    if (every <= 0 || port::GetTickCount() - lastRefresh_ <= uint32_t(every)) return;
    // The timer rests during the refresh and the time is taken afterwards, so the wait counts from
    // the end of one refresh.
    KillTimer(kTimerRefresh);
    Refresh();
    lastRefresh_ = port::GetTickCount();
    SetTimer(kTimerRefresh, 1000);
}

void CDlgDevStatus::SetDevice(fleetbase::VehicleId vehicle) {
    if (vehicle.value != -1) vehicle_ = vehicle;
    Refresh();
}

std::vector<QString> CDlgDevStatus::Values(FleetHandle v) {
    std::vector<QString> out;
    const bool mdvr = COMMONVEHICLE_GetDevInt(v, 52) != 0;
    if (!Edition7()) {
        out.push_back(mdvr ? QStringLiteral("MDVR")
                           : COMMONVEHICLE_GetDevInt(v, 53) ? QStringLiteral("DVR") : QStringLiteral("Mobile"));
    }
    out.push_back(Q(COMMONVEHICLE_GetDevStr(v, 1)));
    FleetHandle* devs = nullptr;
    int count = 0;
    COMMONVEHICLE_GetDevList(v, &devs, count);
    QStringList idnos;
    for (int i = 0; i < count; ++i) idnos << Q(COMMONDEV_GetDevStr(devs[i], 2));
    if (count > 0) LIBCOMMON_Release(devs);
    out.push_back(idnos.join(u','));
    const int groupId = COMMONVEHICLE_GetDevInt(v, 6);
    QString company;
    // The company is looked up only when item 52 is set; otherwise an empty text is still pushed,
    // which keeps the later rows in place.
    if (mdvr)
        if (FleetHandle c = COMMONMGRVEHI_FindCompanyGroupByID(groupId)) company = Q(COMMONGROUP_GetGroupName(c));
    out.push_back(company);
    const FleetHandle group = COMMONMGRVEHI_FindDvsGroupByID(groupId);
    out.push_back(group ? Q(COMMONGROUP_GetGroupName(group)) : Tx(11003));
    // Item 8 wins over item 17: text 20012 appears only when item 8 is zero and item 17 is not.
    out.push_back(Tx(COMMONVEHICLE_GetDevInt(v, 8) ? 19993 : COMMONVEHICLE_GetDevInt(v, 17) ? 20012 : 19994));
    out.push_back(Q(COMMONVEHICLE_GetDevStr(v, 10)));
    const bool dated = COMMONVEHICLE_GetDevInt(v, 33) != 0;
    out.push_back(dated ? Q(COMMONVEHICLE_GetDevStr(v, 11)) : QString());
    const _GPSVehicleState* running = COMMONVEHICLE_GetVehiRunning(v);
    out.push_back(dated && running ? Q(FormatGpsSpeedAndDirection(running->Gps)) : QString());
    std::wstring fee;
    COMMON_FormatCostsStatus(COMMONVEHICLE_GetDevInfo(v, 1), fee);
    out.push_back(fee.empty() ? Tx(10087) : Q(fee));
    return out;
}

void CDlgDevStatus::Refresh() {
    if (!list_.GetSafeHwnd()) return;
    const FleetHandle v = fleetbase::VehicleHandle(vehicle_);
    // An id without a handle leaves the previous texts in the cells.
    if (!v) return;
    // the event pane looks the address up; the position shows as coordinates until then
    if (COMMONVEHICLE_GetDevInt(v, 33))
        if (monitor_) monitor_->ResolveAddress(vehicle_);
    const std::vector<QString> values = Values(v);
    for (size_t i = 0; i < values.size(); ++i) SetValue(int(i), values[i]);
}

void CDlgDevStatus::SetValue(int row, const QString& text) {
    if (list_.GetItemText(row, 1) == text) return;
    list_.SetItemText(row, 1, text);
    ++written_;
}
