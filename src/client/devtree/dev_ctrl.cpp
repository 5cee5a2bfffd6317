#include "dev_ctrl.h"

#include "dev_ctrl_mgr.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/ui/common_ui.h"

namespace fddevtree {

using namespace portui;

void CDevTreeCtrl::UpdateDevice(CDevCtrlMgr& mgr, FleetHandle vehicle, HTREEITEM* parent, int statusOnly,
                                int noResort) {
    if (!control_ || !owner_ || !control_->widget()) return;
    if (statusOnly && !followStatus_) return;
    mgr.UpdateDevItem(vehicle, tree(), parent, noResort);
}

void CDevTreeCtrl::Refill(CDevCtrlMgr& mgr) {
    if (!control_ || !owner_) return;
    mgr.FillDeviceInfoEx(tree(), rootText_, withChannels_, followStatus_, option_, 1);
}

void CDevListCtrl::UpdateDevice(CDevCtrlMgr&, FleetHandle vehicle, HTREEITEM*, int statusOnly, int) {
    if (!control_ || !owner_ || !control_->widget() || statusOnly) return;
    CListCtrl* l = list();
    const auto id = static_cast<UINT_PTR>(COMMONVEHICLE_GetDevInt(vehicle, 1));
    const int rows = l->GetItemCount();
    for (int row = 0; row < rows; ++row) {
        if (l->GetItemData(row) != id) continue;
        LVITEM item;
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        item.iImage = COMMONDEVIMG_GetDevIcon(vehicle);
        l->SetItem(&item);
        break;
    }
}

void CDevListCtrl::Refill(CDevCtrlMgr&) {
    if (!control_ || !owner_ || !control_->widget()) return;
    CListCtrl* l = list();
    for (int row = l->GetItemCount() - 1; row >= 0; --row) {
        const FleetHandle v = COMMONMGRVEHI_FindDvsDeviceByID(static_cast<int>(l->GetItemData(row)));
        if (!v) {
            l->DeleteItem(row);
            continue;
        }
        LVITEM item;
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        item.iImage = COMMONDEVIMG_GetDevIcon(v);
        l->SetItem(&item);
    }
}

}  // namespace fddevtree
