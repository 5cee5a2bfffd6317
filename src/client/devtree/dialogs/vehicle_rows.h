#pragma once
// Owner-data rows over fleet vehicles: the list keeps only its row count, each text
// is made from the vehicle when a row is painted, and a header click orders the rows
// by the texts of that column (read once per row).
#include <QtCore/QString>

#include <functional>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "foundation/controls/xlist_ctrl.h"

namespace devtree_dialogs {

class CVehicleRows {
public:
    using TextOf = std::function<QString(FleetHandle vehicle, int column)>;
    // The message the list posts when a header is clicked (wParam column, lParam ascending).
    static constexpr portui::UINT WM_SORT_ROWS = 0x1710;

    void Attach(fdui::CXListCtrl* list, portui::CWnd* owner, TextOf text);
    void SetRows(std::vector<FleetHandle> rows);
    const std::vector<FleetHandle>& Rows() const { return rows_; }
    FleetHandle At(int row) const { return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)] : 0; }
    QString Text(int row, int column) const;
    // Handlers for the owner: LVN_GETDISPINFO and the sort message.
    portui::LRESULT OnGetDispInfo(portui::NMHDR* hdr) const;
    void Sort(int column, bool ascending);

private:
    fdui::CXListCtrl* list_ = nullptr;
    TextOf text_;
    std::vector<FleetHandle> rows_;
};

}  // namespace devtree_dialogs
