/*
 * Passes a tree to the registered filler when there is one, else fills it once from the fleet's
 * vehicle list, with no later updates.
 */
#include "client/shell3/pending_dev_tree_filler.h"

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fdshell3 {

using namespace portui;

PendingDevTreeFiller& GetPendingDevTreeFiller() {
    static PendingDevTreeFiller f;
    return f;
}

void RegisterDevTree(CTreeCtrl* tree, CWnd* owner, const QString& rootText) {
    auto& f = GetPendingDevTreeFiller();
    if (f.registerTree) {
        f.registerTree(tree, owner, rootText);
        return;
    }
    if (!tree) return;
    // Registering the same tree again replaces its items instead of doubling them.
    tree->DeleteAllItems();
    HTREEITEM root = tree->InsertItem(rootText, 0, 0);
    FleetHandle* all = nullptr;
    int count = 0;
    COMMONMGRVEHI_GetAllDevMap(&all, count, 0x11, 0x1111, 0x11);
    for (int i = 0; i < count; ++i) {
        HTREEITEM v = tree->InsertItem(QString::fromStdWString(COMMONVEHICLE_GetDevStr(all[i], 1)), 2, 3, root);
        // Vehicle items carry an attribute of the vehicle, channel items their index from 0. The
        // two ranges can overlap, so the item's level must tell them apart.
        tree->SetItemData(v, UINT_PTR(COMMONVEHICLE_GetDevInt(all[i], 1)));
        const int channels = COMMONVEHICLE_GetDevInt(all[i], 2);
        for (int c = 0; c < channels && c < 64; ++c) {
            HTREEITEM ch = tree->InsertItem(QString::fromStdWString(COMMONVEHICLE_GetDevStr(all[i], 3, c)), 5, 5, v);
            tree->SetItemData(ch, UINT_PTR(c));
        }
    }
    LIBCOMMON_Release(all);
    tree->Expand(root, TVE_EXPAND);
}

void UnregisterDevTree(CTreeCtrl* tree) {
    auto& f = GetPendingDevTreeFiller();
    // The plain fill keeps no record of the tree, so without a slot there is nothing to undo.
    if (f.unregisterTree) f.unregisterTree(tree);
}

}  // namespace fdshell3
