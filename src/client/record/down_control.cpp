/*
 * Runs the download queue one transfer at a time and carries each transfer's result into its
 * item's state. Start creates the transfer and makes it current; its notices reach OnNotice
 * through a window or, without one, through the inbox that Pump empties. A finish, a failure, a
 * stop or a removal of the running item goes through StopCurrent, which must run before another
 * Start can succeed.
 */
#include "down_control.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace fdrecord {

// Members are destroyed in reverse order, so the inbox and its lock would go before the transfer
// that may still write to them; it is ended here first.
CDownControl::~CDownControl() { StopCurrent(true); }

void CDownControl::SetNotify(port::HWND window, port::UINT message) {
    window_ = window;
    message_ = message;
}

// Runs with the transfer's own lock held, on whichever thread raised the notice, so it only stores
// a copy.
void CDownControl::OnDownNotice(const DownNotice& n) {
    std::lock_guard g(inboxLock_);
    inbox_.push_back(n);
}

std::optional<std::pair<int, int>> SpanOffsetsMs(const DownItem& item) {
    // seconds of the day against the record's own span, in 64 bits: a queue file may
    // hold any number
    const int64_t begin = item.rec.file.nBeginSecond, end = item.rec.file.nEndSecond;
    // A record from 3600 to 7200 with a span from 4000 to 4600 gives 400000 and 1000000 ms. The
    // 86400 limit above all keeps the products within int.
    const int64_t b = int64_t(item.spanBegin) - begin, e = int64_t(item.spanEnd) - begin;
    if (end <= begin || end - begin > 86400 || b < 0 || e <= b || e > end - begin) return std::nullopt;
    return std::make_pair(int(b * 1000), int(e * 1000));
}

bool CDownControl::Start(DownItem* item, bool deviceKnown, int* why) {
    if (why) *why = 0;
    // A refusal here leaves the item's state alone, unlike a failed start below.
    if (!item || transfer_) return false;
    auto t = std::make_unique<CDownFile>(item->rec.fileType);
    const uint64_t token = ++lastToken_;
    if (window_) t->SetTokenNotify(window_, message_, token);
    else t->SetNoticeSink(this, token);
    int ok = 0;
    if (deviceKnown && item->kind == kKindSpan) {
        const auto ms = SpanOffsetsMs(*item);
        if (!ms) {
            if (why) *why = kDownSpanOutside;
        } else {
            ok = t->StartSpan(item->rec.file, item->localPath, ms->first, ms->second, 0);
        }
    } else if (deviceKnown && item->kind == kKindFile) {
        ok = t->Start(item->rec.file, item->localPath);
    }
    if (!ok) {
        item->state = kDownFailed;
        return false;
    }
    // Notices raised during the start wait in the window's queue or the inbox, and match once the
    // token is set here.
    transfer_ = std::move(t);
    token_ = token;
    current_ = item;
    currentLength_ = PeerSizeOf(item->rec.file).least;
    item->state = kDownRunning;
    return true;
}

DownOutcome CDownControl::OnNotice(const DownNotice& n) {
    DownOutcome out;
    // a notice of a transfer that was stopped or replaced is not this one's
    if (!transfer_ || !current_ || n.token != token_) return out;
    // Taken now because StopCurrent clears current_.
    out.item = current_;
    switch (n.code) {
    case 4:
        out.kind = DownOutcome::kProgress;
        out.bytes = uint64_t(std::max<int64_t>(n.value, 0));
        break;
    case 3:
    case kSpanFinished:
        out.kind = DownOutcome::kFinished;
        current_->state = kDownFinished;
        StopCurrent(false);
        break;
    case 1:
    case kSpanFailed:
        out.kind = DownOutcome::kFailed;
        out.reason = int(n.value);
        current_->state = kDownFailed;
        StopCurrent(false);
        break;
    default: out.item = nullptr; break;
    }
    return out;
}

std::vector<DownOutcome> CDownControl::Pump() {
    std::deque<DownNotice> notices;
    {
        std::lock_guard g(inboxLock_);
        // Handled after the lock is released: OnNotice may stop the transfer, which takes the
        // transfer's lock while its thread could be waiting for this one.
        notices.swap(inbox_);
    }
    std::vector<DownOutcome> out;
    for (const DownNotice& n : notices) {
        const DownOutcome o = OnNotice(n);
        if (o.kind != DownOutcome::kNone) out.push_back(o);
    }
    return out;
}

void CDownControl::StopCurrent(bool ending) {
    if (!transfer_) return;
    transfer_->Stop();
    transfer_.reset();
    token_ = 0;
    // Without `ending` the state is left to the caller.
    if (current_ && ending && current_->state == kDownRunning) current_->state = kDownWaiting;
    current_ = nullptr;
}

bool CDownControl::Stop(const std::vector<int>& rows) {
    bool stoppedRunning = false;
    for (int row : rows) {
        DownItem* i = queue_.At(row);
        if (!i || (i->state != kDownRunning && i->state != kDownWaiting)) continue;
        if (i == current_) {
            StopCurrent(false);
            stoppedRunning = true;
        }
        i->state = kDownStopped;
    }
    return stoppedRunning;
}

void CDownControl::Continue(const std::vector<int>& rows) {
    for (int row : rows) {
        DownItem* i = queue_.At(row);
        if (i && (i->state == kDownStopped || i->state == kDownFailed)) i->state = kDownWaiting;
    }
}

bool CDownControl::Remove(std::vector<int> rows, bool deleteFiles, const std::string& folder) {
    // Descending order without duplicates keeps the remaining row numbers valid: 1, 3, 3 removes
    // 3, then 1.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool stoppedRunning = false;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        DownItem* i = queue_.At(*it);
        if (!i) continue;
        if (i == current_) {
            StopCurrent(false);
            stoppedRunning = true;
        }
        // a file outside the download folder is never the queue's to delete
        if (deleteFiles && InsideFolder(folder, i->localPath)) ::unlink(i->localPath.c_str());
        queue_.Remove(*it);
    }
    return stoppedRunning;
}

}  // namespace fdrecord
