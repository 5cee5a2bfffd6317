/*
 * Counts the vehicles under the fleet root and its groups and writes the counts into the rows'
 * texts. BeginRecount empties the old entries and puts the root on a stack, and StepRecount walks
 * the tree from there, storing an entry and writing a text as each group is finished. Between
 * recounts, Adjust and SetOnlineUnknown change the stored entries or their display and write
 * through the same Write.
 */
#include "group_counters.h"

#include <vector>

#include "client/devtree/dev_ctrl_mgr.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"

namespace fddevtree {

using namespace portui;

void CGroupCounters::Write(CTreeCtrl* tree, HTREEITEM item, const Entry& e) {
    const QString text = Text(e, unknown_);
    if (tree->GetItemText(item) != text) tree->SetItemText(item, text);
}

void CGroupCounters::Recount(CTreeCtrl* tree, const QString& rootName) {
    BeginRecount(tree, rootName);
    // The largest time point switches the clock checks off, so this one call runs to the end.
    StepRecount(tree, std::chrono::steady_clock::time_point::max());
}

void CGroupCounters::BeginRecount(CTreeCtrl* tree, const QString& rootName) {
    entries_.clear();
    stack_.clear();
    rootName_ = rootName;
    root_ = CDevCtrlMgr::GetLastRootItem(tree);
    if (root_) stack_.push_back({root_, 0, nullptr, {}});
}

bool CGroupCounters::StepRecount(CTreeCtrl* tree, std::chrono::steady_clock::time_point until) {
    const bool timed = until != std::chrono::steady_clock::time_point::max();
    int steps = 0;
    // depth first without recursion: a group is finished after all its sub-groups
    while (!stack_.empty()) {
        // The clock is read at each 64th step only, so even a call whose time is already over does
        // 63 steps and the recount moves on.
        if (timed && (++steps & 63) == 0 && std::chrono::steady_clock::now() >= until) return false;
        Frame& f = stack_.back();
        if (f.phase == 0) {
            f.phase = 1;
            f.cursor = tree->GetChildItem(f.item);
            f.e.name = f.item == root_ ? rootName_
                                       : QString::fromStdWString(COMMONGROUP_GetGroupName(
                                             static_cast<FleetHandle>(tree->GetItemData(f.item))));
            continue;
        }
        if (f.phase == 1) {
            if (!f.cursor) {
                f.phase = 2;
                f.cursor = tree->GetChildItem(f.item);
                continue;
            }
            const HTREEITEM c = f.cursor;
            // The cursor moves on before a sub-group is pushed, because the push may move the
            // stack's frames and leave f dangling.
            f.cursor = tree->GetNextSiblingItem(c);
            if (CDevCtrlMgr::IsGroupItem(tree, c)) {
                stack_.push_back({c, 0, nullptr, {}});  // `f` is not used after this
            } else if (CDevCtrlMgr::IsDevItem(tree, c)) {
                ++f.e.total;
                if (COMMONVEHICLE_GetDevInt(static_cast<FleetHandle>(tree->GetItemData(c)), 17)) ++f.e.online;
            }
            continue;
        }
        if (f.cursor) {
            const HTREEITEM c = f.cursor;
            f.cursor = tree->GetNextSiblingItem(c);
            // Sub-groups were finished above this frame and have entries; vehicles have none and
            // are passed over. A group with 1 of 3 vehicles online and a sub-group at 2/5 ends at
            // 3/8.
            auto sub = entries_.find(c);
            if (sub != entries_.end()) {
                f.e.online += sub->second.online;
                f.e.total += sub->second.total;
            }
            continue;
        }
        // The entry and the item are taken out first, since f dies with the pop.
        Entry e = std::move(f.e);
        const HTREEITEM item = f.item;
        stack_.pop_back();
        Write(tree, item, e);
        entries_[item] = std::move(e);
    }
    return true;
}

void CGroupCounters::SetOnlineUnknown(CTreeCtrl* tree, bool unknown) {
    if (unknown == unknown_) return;
    unknown_ = unknown;
    for (const auto& [item, e] : entries_) Write(tree, item, e);
}

void CGroupCounters::Adjust(CTreeCtrl* tree, HTREEITEM item, int delta) {
    for (HTREEITEM p = item; p; p = tree->GetParentItem(p)) {
        auto it = entries_.find(p);
        if (it == entries_.end()) continue;
        Entry& e = it->second;
        // The count stays between 0 and total: at 5/5 a +1 leaves 5, and at 0/5 a -1 leaves 0.
        e.online = std::max(0, std::min(e.total, e.online + delta));
        Write(tree, p, e);
    }
}

}  // namespace fddevtree
