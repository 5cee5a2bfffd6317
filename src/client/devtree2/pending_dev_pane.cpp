/*
 * Holds the two process-wide hook sets through which the device tree's dialogs reach the pane and
 * the tree's filling. The pane's hooks start empty, while the tree's start with working defaults.
 * The default fill builds root, vehicles and channels as three levels, and the default item tests
 * and search rely on that depth.
 */
#include "client/devtree2/pending_dev_pane.h"

namespace devtree2 {

DevPaneHooks& DevPane() {
    // Both members start as empty functions, and calling an empty std::function throws, so test a
    // hook before the call.
    static DevPaneHooks hooks;
    return hooks;
}

}  // namespace devtree2

#include "client/devtree2/dt2_util.h"
#include "foundation/controls/check_tree_ctrl.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

using namespace portui;

namespace devtree2 {
namespace {

// True only at the second level: the root has no parent, and a channel's parent has a parent
// itself.
bool IsVehicleItem(CTreeCtrl& tree, HTREEITEM item) {
    return item && tree.GetParentItem(item) && !tree.GetParentItem(tree.GetParentItem(item));
}

DevTreeHooks Defaults() {
    DevTreeHooks h;
    h.fill = [](CTreeCtrl& tree, bool channels, CWnd*) {
        tree.DeleteAllItems();
        const bool boxes = (tree.GetStyle() & TVS_CHECKBOXES) != 0;
        auto box = [&](HTREEITEM item) {
            if (boxes) fdui::CCheckTreeOps::SetCheckIndex(tree, item, int(fdui::kTreeUnchecked));
            return item;
        };
        HTREEITEM root = box(tree.InsertItem(Tx(11003), 0, 0));
        FleetHandle* all = nullptr;
        int count = 0;
        COMMONMGRVEHI_GetAllDevMap(&all, count, 0x11, 0x1111, 0x11);
        for (int i = 0; i < count; ++i) {
            if (!all[i]) continue;
            HTREEITEM v = box(tree.InsertItem(Q(COMMONVEHICLE_GetDevStr(all[i], 1)), 2, 2, root));
            tree.SetItemData(v, all[i]);
            if (!channels) continue;
            const int n = COMMONVEHICLE_GetDevInt(all[i], 2);
            // Channel items bypass box(), so no check state is set on them here.
            for (int c = 0; c < n; ++c) tree.SetItemData(tree.InsertItem(Q(COMMONVEHICLE_GetDevStr(all[i], 3, c)), 5, 5, v), UINT_PTR(c));
        }
        if (count > 0) LIBCOMMON_Release(all);
        tree.Expand(root, TVE_EXPAND);
    };
    h.registerTree = [](CTreeCtrl&, bool, CWnd*) {};
    h.release = [](CTreeCtrl&) {};
    h.isDevItem = [](CTreeCtrl& tree, HTREEITEM item) { return IsVehicleItem(tree, item); };
    h.isChnItem = [](CTreeCtrl& tree, HTREEITEM item) { return item && IsVehicleItem(tree, tree.GetParentItem(item)); };
    h.findDevItem = [](CTreeCtrl& tree, int vehicleId) -> HTREEITEM {
        // Only the root's direct children are read, because their data is a vehicle handle while a
        // channel item's data is a channel index.
        for (HTREEITEM v = tree.GetChildItem(tree.GetRootItem()); v; v = tree.GetNextSiblingItem(v))
            if (COMMONVEHICLE_GetDevInt(FleetHandle(tree.GetItemData(v)), 1) == vehicleId) return v;
        return nullptr;
    };
    return h;
}

}  // namespace

DevTreeHooks& DevTree() {
    static DevTreeHooks hooks = Defaults();
    return hooks;
}

}  // namespace devtree2
