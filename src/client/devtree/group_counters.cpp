/*
 * Counts online and total vehicles for the groups of a device tree and shows the result as item
 * texts. Recount rebuilds the entries from the bottom up; Adjust then carries a change of the
 * online count from an item up through its ancestors. Both share entries_, keyed by tree item, so
 * Adjust changes just what the last Recount covered.
 */
#include "client/devtree/group_counters.h"

#include <vector>

#include "client/devtree/dev_ctrl_mgr.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fddevtree {

using namespace portui;

void CGroupCounters::Write(CTreeCtrl* tree, HTREEITEM item, const Entry& e) {
    const QString text = Text(e);
    // Comparing first spares the tree a needless text change.
    if (tree->GetItemText(item) != text) tree->SetItemText(item, text);
}

void CGroupCounters::Recount(CTreeCtrl* tree, const QString& rootName) {
    entries_.clear();
    const HTREEITEM root = CDevCtrlMgr::GetLastRootItem(tree);
    if (!root) return;
    // post-order without recursion: a group is finished after all its sub-groups
    struct Frame {
        HTREEITEM item;
        bool expanded;
    };
    std::vector<Frame> stack{{root, false}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (!f.expanded) {
            f.expanded = true;
            // The item is copied because push_back may move the stack's storage and leave f
            // dangling.
            const HTREEITEM item = f.item;
            for (HTREEITEM c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c))
                if (CDevCtrlMgr::IsGroupItem(tree, c)) stack.push_back({c, false});
            continue;
        }
        const HTREEITEM item = f.item;
        stack.pop_back();
        Entry e;
        if (item == root) {
            e.name = rootName;
        } else {
            e.name = QString::fromStdWString(COMMONGROUP_GetGroupName(static_cast<FleetHandle>(tree->GetItemData(item))));
        }
        // Sub-groups were finished earlier, so their entries exist. Two direct vehicles with one
        // online plus a sub-group at 3 of 5 give 4 of 7.
        for (HTREEITEM c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) {
            if (CDevCtrlMgr::IsGroupItem(tree, c)) {
                const Entry& sub = entries_[c];
                e.online += sub.online;
                e.total += sub.total;
            } else if (CDevCtrlMgr::IsDevItem(tree, c)) {
                ++e.total;
                if (COMMONVEHICLE_GetDevInt(static_cast<FleetHandle>(tree->GetItemData(c)), 17)) ++e.online;
            }
        }
        Write(tree, item, e);
        entries_[item] = std::move(e);
    }
}

void CGroupCounters::Adjust(CTreeCtrl* tree, HTREEITEM item, int delta) {
    for (HTREEITEM p = item; p; p = tree->GetParentItem(p)) {
        auto it = entries_.find(p);
        if (it == entries_.end()) continue;
        Entry& e = it->second;
        // Keeps online within 0 and total: 5 of 5 stays at 5 after +1.
        e.online = std::max(0, std::min(e.total, e.online + delta));
        Write(tree, p, e);
    }
}

}  // namespace fddevtree
