/*
 * Lists the vehicles in an owner-data table, which stores no cell texts itself. OnInitDialog
 * copies the vehicle handles into rows_ once; after that the list's text requests and sort
 * messages are passed on to rows_, which was given CellText as its source of texts.
 */
#include "dlg_all_dev_info.h"

#include "dialogs_util.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"

using namespace portui;
using devtree_dialogs::Q;
using devtree_dialogs::Tx;

namespace {

void RegisterTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgAllDevInfo::IDD, 560, 300, QString(), DS_POPUP_FRAMELESS, {
            {CDlgAllDevInfo::IDC_LIST, CtlKind::List, QString(), 4, 24, 552, 268,
             LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA}}});
        return true;
    }();
    (void)done;
}

// column -> (title, vehicle text attribute; 0: the company group)
constexpr std::pair<int, int> kColumns[CDlgAllDevInfo::kColumns] = {
    {39782, 1}, {39783, 2}, {39786, 14}, {39788, 15}, {39790, 8}, {39792, 16}, {39785, 4}, {39789, 0}, {39791, 9}};

}  // namespace

// The comma expression registers the template before the base class is constructed with its id;
// the static inside makes later dialogs skip the registration.
CDlgAllDevInfo::CDlgAllDevInfo(CWnd* parent) : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent) {
    MapNotify(IDC_LIST, LVN_GETDISPINFO, [this](NMHDR* hdr) { return rows_.OnGetDispInfo(hdr); });
    MapMessage(devtree_dialogs::CVehicleRows::WM_SORT_ROWS, [this](WPARAM w, LPARAM l) {
        rows_.Sort(int(w), l != 0);
        return LRESULT(0);
    });
}

CDlgAllDevInfo::~CDlgAllDevInfo() = default;

QString CDlgAllDevInfo::CellText(FleetHandle vehicle, int column) {
    if (column < 0 || column >= kColumns) return {};
    // Attribute 0 marks the company column, whose text is the name of a group looked up by the
    // vehicle's group number; without such a group the cell stays empty.
    const int attr = ::kColumns[column].second;
    if (attr) return Q(COMMONVEHICLE_GetDevStr(vehicle, attr));
    const FleetHandle company = COMMONMGRVEHI_FindCompanyGroupByID(COMMONVEHICLE_GetDevInt(vehicle, 6));
    return company ? Q(COMMONGROUP_GetGroupName(company)) : QString();
}

BOOL CDlgAllDevInfo::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    SetWindowText(Tx(39781));
    list_.SubclassDlgItem(IDC_LIST, this);
    list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int c = 0; c < kColumns; ++c) list_.InsertColumnEx(c, Tx(::kColumns[c].first), LVCFMT_LEFT, 90);
    // Attached before SetRows, so the rows have their list and text source when they arrive.
    rows_.Attach(&list_, this, &CDlgAllDevInfo::CellText);
    FleetHandle* all = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&all, count, 0x11, 0x1111, 0x11);
    std::vector<FleetHandle> rows;
    rows.reserve(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        if (all[i]) rows.push_back(all[i]);
    // The array is released after its non-null handles have been copied; with a count of 0 there
    // is no release.
    if (count > 0) LIBCOMMON_Release(all);
    rows_.SetRows(std::move(rows));
    return TRUE;
}

void CDlgAllDevInfo::OnSizeEx(UINT, int cx, int cy) {
    // Does nothing until the list is attached. A client width of 560 gives a list 552 wide, and a
    // very small window gives 0 instead of a negative size.
    if (list_.GetSafeHwnd()) list_.MoveWindow(4, GetTitleHeight(), std::max(0, cx - 8), std::max(0, cy - GetTitleHeight() - 6));
}
