#pragma once
// The "(online/total)" counters of the fleet root and its groups, kept per item with
// the item's own name: the text is always made from the name, never parsed back.
// While the platform is away the online part is unknown: "(?/total)".
#include <QtCore/QString>

#include <chrono>
#include <unordered_map>
#include <vector>

#include "port/ui/portui.h"

namespace fddevtree {

class CGroupCounters {
public:
    struct Entry {
        QString name;
        int online = 0;
        int total = 0;
    };

    // Counts every group under the tree's fleet root (the root included) and writes
    // the texts; `rootName` is the root's own name.
    void Recount(portui::CTreeCtrl* tree, const QString& rootName);
    // The same a part at a time: BeginRecount, then StepRecount until it answers true
    // (each call stops at `until`). A group's counter is written once all of it is
    // counted; online changes meanwhile move the counters already made.
    void BeginRecount(portui::CTreeCtrl* tree, const QString& rootName);
    bool StepRecount(portui::CTreeCtrl* tree, std::chrono::steady_clock::time_point until);
    bool Recounting() const { return !stack_.empty(); }
    // One vehicle under `item` came online (+1) or went offline (-1): the item and its
    // ancestors that carry a counter change by one.
    void Adjust(portui::CTreeCtrl* tree, portui::HTREEITEM item, int delta);
    void Clear() { entries_.clear(); }
    // The online counts are unknown (the platform is away) or known again: every
    // counter is written anew. Online changes meanwhile still move the counts kept.
    void SetOnlineUnknown(portui::CTreeCtrl* tree, bool unknown);
    bool OnlineUnknown() const { return unknown_; }
    const Entry* Find(portui::HTREEITEM item) const {
        auto it = entries_.find(item);
        return it == entries_.end() ? nullptr : &it->second;
    }
    static QString Text(const Entry& e, bool onlineUnknown = false) {
        if (onlineUnknown) return QStringLiteral("%1(?/%2)").arg(e.name).arg(e.total);
        return QStringLiteral("%1(%2/%3)").arg(e.name).arg(e.online).arg(e.total);
    }

private:
    void Write(portui::CTreeCtrl* tree, portui::HTREEITEM item, const Entry& e);
    std::unordered_map<portui::HTREEITEM, Entry> entries_;
    bool unknown_ = false;
    // A recount in progress: each group first counts its vehicles while its
    // sub-groups are counted (pushed above it), then adds up the sub-groups.
    struct Frame {
        portui::HTREEITEM item = nullptr;
        int phase = 0;  // 0 not begun, 1 vehicles, 2 sub-groups
        portui::HTREEITEM cursor = nullptr;
        Entry e;
    };
    std::vector<Frame> stack_;
    portui::HTREEITEM root_ = nullptr;
    QString rootName_;
};

}  // namespace fddevtree
