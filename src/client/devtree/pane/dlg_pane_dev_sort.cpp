// The device pane's re-sorting: the groups whose vehicles changed are queued; a few
// moved vehicles are placed on the GUI thread, a big group is sorted on a worker and
// its order swapped in whole when its children are still the same.
#include <QtCore/QCoreApplication>

#include <algorithm>
#include <chrono>

#include "client/devtree/dev_ctrl_mgr.h"
#include "dlg_pane_dev.h"
#include "fleetbase/common_settings.h"
#include "port/ui/turn_share.h"

namespace fddevtree {

using namespace portui;

void CDlgPaneDev::QueueResort(HTREEITEM parent, HTREEITEM moved) {
    if (!parent) return;
    Resort& r = resort_[parent];
    if (!moved) r.whole = true;
    else if (!r.whole) r.moved.push_back(moved);
}

void CDlgPaneDev::ScrollTo(int pos) {
    int min = 0, max = 0;
    tree_.GetScrollRange(SB_VERT, &min, &max);
    if (max <= min) return;
    tree_.SetScrollPos(SB_VERT, pos);
    tree_.OnVScroll(5, static_cast<UINT>(pos), nullptr);
}

void CDlgPaneDev::OnTimerResort() {
    KillTimer(kTimerResort);
    if (!resort_.empty()) {
        const int pos = tree_.GetScrollPos(SB_VERT);
        // sorted once, then out of the queue (a group comes back only with a new
        // change); a long queue is sorted in slices so the window keeps answering
        const auto until = portui::SliceDeadline(std::chrono::milliseconds(kResortSliceMs));
        for (auto it = resort_.begin(); it != resort_.end() && std::chrono::steady_clock::now() < until;) {
            if (ResortGroup(it->first, it->second)) it = resort_.erase(it);
            else ++it;  // waits for the worker
        }
        ScrollTo(pos);
    }
    // at rest the queue is looked at after setting 108's period (10 s when unset)
    const int idleMs = COMMONINI_ReadIniInt(108);
    SetTimer(kTimerResort, resort_.empty() ? static_cast<UINT>(idleMs > 0 ? idleMs : 10000) : 10u);
}

bool CDlgPaneDev::ResortGroup(HTREEITEM parent, const Resort& r) {
    CDevCtrlMgr& mgr = CDevCtrlMgr::Instance();
    if (sortJob_ && sortJob_->parent == parent) return false;
    // a few changed vehicles are placed by binary searches, here
    if (!r.whole && r.moved.size() <= placeHereMax_) {
        mgr.ResortMoved(&tree_, parent, r.moved);
        return true;
    }
    if (sortJob_) return false;  // one group on the worker at a time
    auto job = std::make_shared<SortJob>();
    job->parent = parent;
    for (HTREEITEM c = tree_.GetChildItem(parent); c; c = tree_.GetNextSiblingItem(c)) job->items.push_back(c);
    if (job->items.size() < sortOnWorker_) {
        if (r.whole) mgr.SortChildren(&tree_, parent);
        else mgr.ResortMoved(&tree_, parent, r.moved);
        return true;
    }
    // a big group: its keys are read and sorted off this thread (the fleet's getters
    // only read), the order comes back in one step
    job->data.reserve(job->items.size());
    for (HTREEITEM c : job->items) job->data.push_back(static_cast<LPARAM>(tree_.GetItemData(c)));
    if (sortWorker_.joinable()) sortWorker_.join();
    sortJob_ = job;
    const std::shared_ptr<bool> alive = alive_;
    sortWorker_ = std::thread([this, alive, job] {
        std::vector<SortKey> keys(job->data.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            if ((i & 1023) == 0 && job->cancel.load(std::memory_order_relaxed)) return;
            keys[i] = SortKeyOf(job->data[i]);
        }
        job->order.resize(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) job->order[i] = static_cast<uint32_t>(i);
        std::stable_sort(job->order.begin(), job->order.end(),
                         [&keys](uint32_t a, uint32_t b) { return CompareSortKeys(keys[a], keys[b]) < 0; });
        if (job->cancel.load()) return;
        QMetaObject::invokeMethod(
            qApp,
            [this, alive, job] {
                if (*alive) SortDone(job);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void CDlgPaneDev::SortDone(const std::shared_ptr<SortJob>& job) {
    if (job != sortJob_) return;
    if (sortWorker_.joinable()) sortWorker_.join();  // it ended with this post
    sortJob_.reset();
    // the order holds only for the children it was made of
    const HTREEITEM first = tree_.GetChildItem(job->parent);
    if (!first) {  // the group went (a reload) or has no children now
        if (!resort_.empty()) SetTimer(kTimerResort, 10u);
        return;
    }
    size_t i = 0;
    bool same = true;
    for (HTREEITEM c = first; c && same; c = tree_.GetNextSiblingItem(c), ++i) same = i < job->items.size() && job->items[i] == c;
    if (same && i == job->items.size()) {
        std::vector<HTREEITEM> ordered;
        ordered.reserve(job->order.size());
        for (uint32_t k : job->order) ordered.push_back(job->items[k]);
        const int pos = tree_.GetScrollPos(SB_VERT);
        tree_.SetChildOrder(job->parent, ordered.data(), static_cast<int>(ordered.size()));
        ScrollTo(pos);
    } else {
        QueueResort(job->parent, nullptr);  // items came or went meanwhile: again
    }
    if (!resort_.empty()) SetTimer(kTimerResort, 10u);  // what waited for it
}

void CDlgPaneDev::StopTreeWorkers() {
    if (sortJob_) sortJob_->cancel = true;
    if (sortWorker_.joinable()) sortWorker_.join();
    sortJob_.reset();
}

}  // namespace fddevtree
