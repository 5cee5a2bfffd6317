/*
 * Searches the fleet each time the edit's text changes and lists one row per device found. Each
 * row carries its device number as item data, so a click can hand text and number to the owner
 * without another search.
 */
#include "pending_dlg_db_search.h"

#include "dlg_dev_combobox.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

using namespace portui;

namespace {

bool RegisterTemplate() {
    RegisterDialogTemplate({IDD_DLG_DB_SEARCH, 200, 160, QString(), WS_POPUP | WS_CAPTION, {
        {CDlgDBSearch::kEditId, CtlKind::Edit, QString(), 4, 4, 192, 12},
        {CDlgDBSearch::kListId, CtlKind::List, QString(), 4, 20, 192, 136, LVS_SHOWSELALWAYS}}});
    return true;
}

}  // namespace

// The comma expression registers the template before the base class receives its id.
CDlgDBSearch::CDlgDBSearch(CWnd* parent) : CDialog((RegisterTemplate(), IDD_DLG_DB_SEARCH), parent) {
    MapControl(kEditId, EN_CHANGE, [this] { Search(GetDlgItemText(kEditId)); });
    MapNotify(kListId, NM_CLICK, [this](NMHDR* hdr) -> LRESULT {
        ChooseRow(reinterpret_cast<NMLISTVIEW*>(hdr)->iItem);
        return 0;
    });
}

CDlgDBSearch::~CDlgDBSearch() = default;

BOOL CDlgDBSearch::OnInitDialog() {
    CDialog::OnInitDialog();
    list_.SubclassDlgItem(kListId, this);
    list_.InsertColumn(0, QString(), LVCFMT_LEFT, 280);
    return TRUE;
}

void CDlgDBSearch::Reset() {
    if (!GetSafeHwnd()) return;
    SetDlgItemText(kEditId, QString());
    list_.DeleteAllItems();
}

int CDlgDBSearch::GetResultCount() const { return list_.GetSafeHwnd() ? list_.GetItemCount() : 0; }

void CDlgDBSearch::Search(const QString& text) {
    if (!list_.GetSafeHwnd()) return;
    // Emptied before the blank check, so clearing the edit also clears the old results.
    list_.DeleteAllItems();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    FleetHandle* found = nullptr;
    int count = 0;
    COMMONMGRVEHI_SearchDevice(trimmed.toStdWString(), &found, count);
    int row = 0;
    for (int i = 0; i < count && row < kMaxResults; ++i) {
        // A null handle is skipped without leaving a gap, because row advances only after an
        // insert. The limit therefore counts rows, not handles.
        if (!found[i]) continue;
        list_.InsertItem(row, QString::fromStdWString(COMMONVEHICLE_GetDevStr(found[i], 23)));
        // Going through uint32_t prevents sign extension: -1 is stored as 0xFFFFFFFF, and
        // ChooseRow's casts turn it back into -1.
        list_.SetItemData(row, static_cast<UINT_PTR>(static_cast<uint32_t>(COMMONVEHICLE_GetDevInt(found[i], 1))));
        ++row;
    }
    if (count > 0) LIBCOMMON_Release(found);
}

void CDlgDBSearch::ChooseRow(int row) {
    if (row < 0 || row >= GetResultCount() || !owner_) return;
    // Text and number are copied out first, so the calls below do not depend on the row still
    // being there.
    const QString text = list_.GetItemText(row, 0);
    const int id = static_cast<int>(static_cast<uint32_t>(list_.GetItemData(row)));
    CDlgDevCombobox* owner = owner_;
    ShowWindow(SW_HIDE);
    owner->SetText(text);
    owner->SetCurDevID(id);
}
