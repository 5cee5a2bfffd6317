/*
 * Keeps a vector of vehicle handles behind a virtual list. SetRows publishes the row count, Text()
 * answers display requests, and Sort reorders the handles. Attach has to come first, or the list
 * is not told the count and the texts stay empty.
 */
#include "vehicle_rows.h"

using namespace portui;

namespace devtree_dialogs {

void CVehicleRows::Attach(fdui::CXListCtrl* list, CWnd* owner, TextOf text) {
    list_ = list;
    text_ = std::move(text);
    list_->m_hOwnerDataWnd = owner->GetSafeHwnd();
    list_->m_uOwnerDataMsg = WM_SORT_ROWS;
}

void CVehicleRows::SetRows(std::vector<FleetHandle> rows) {
    rows_ = std::move(rows);
    if (list_) {
        list_->SetItemCountEx(int(rows_.size()), 0);
        list_->Invalidate();
    }
}

QString CVehicleRows::Text(int row, int column) const {
    const FleetHandle v = At(row);
    return v && text_ ? text_(v, column) : QString();
}

LRESULT CVehicleRows::OnGetDispInfo(NMHDR* hdr) const {
    auto* info = reinterpret_cast<NMLVDISPINFO*>(hdr);
    if (info->item.mask & LVIF_TEXT) info->item.pszText = Text(info->item.iItem, info->item.iSubItem);
    return 0;
}

void CVehicleRows::Sort(int column, bool ascending) {
    if (!list_) return;
    const std::vector<int> order =
        list_->SortOwnerRows(column, ascending, int(rows_.size()), [this, column](int row) { return Text(row, column); });
    std::vector<FleetHandle> sorted;
    sorted.reserve(order.size());
    for (int i : order) sorted.push_back(At(i));
    // The order is taken over when it has one index per row; two indexes for three rows would lose
    // a vehicle.
    if (sorted.size() == rows_.size()) rows_ = std::move(sorted);
    list_->Invalidate();
}

}  // namespace devtree_dialogs
