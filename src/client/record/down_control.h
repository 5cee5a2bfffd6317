#pragma once
// The recording download queue's runner, without windows: it owns the queue and the
// one transfer that runs, and turns the transfer's notices into its item's state.
// Every transfer carries a token of its own: a notice with another token (of a
// transfer that was stopped or replaced) is dropped, so it never lands on the next
// item. Notices go to a window (posted as DownNotice records, handed back through
// OnNotice) or, without one, wait for Pump on the owner's thread.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "down_file.h"
#include "down_queue.h"

namespace fdrecord {

// What a notice did to its item.
struct DownOutcome {
    enum Kind { kNone, kProgress, kFinished, kFailed };
    Kind kind = kNone;
    DownItem* item = nullptr;
    int reason = 0;       // of a failure: the library's code or one of kDown...
    uint64_t bytes = 0;   // of progress: bytes in the local file
};

// A span item's offsets from its record's begin in ms; nullopt when the span is
// empty or lies outside the record.
std::optional<std::pair<int, int>> SpanOffsetsMs(const DownItem& item);

class CDownControl final : private IDownNotices {
public:
    CDownControl() = default;
    ~CDownControl();
    CDownControl(const CDownControl&) = delete;
    CDownControl& operator=(const CDownControl&) = delete;

    CDownQueue& queue() { return queue_; }
    const CDownQueue& queue() const { return queue_; }
    DownItem* current() const { return current_; }
    CDownFile* transfer() const { return transfer_.get(); }
    // The peer's size of the running item.
    uint64_t currentLength() const { return currentLength_; }

    // Where the notices of transfers started from now on go; no window: Pump.
    void SetNotify(port::HWND window, port::UINT message);
    // Starts `item` with a token of its own: running, or failed when it cannot start
    // (`deviceKnown` false, an unknown kind, or the transfer refused). True when
    // started.
    // `why`: the cause when it cannot start for a reason of its own (kDownSpanOutside).
    bool Start(DownItem* item, bool deviceKnown, int* why = nullptr);
    // The running transfer's notice, on the owner's thread; kNone for any other's.
    DownOutcome OnNotice(const DownNotice& n);
    // The notices gathered without a window, handled in order.
    std::vector<DownOutcome> Pump();
    // Ends the running transfer; its later notices are dropped. `ending`: the program
    // ends, and a running item comes back waiting next time.
    void StopCurrent(bool ending);

    // Running and waiting rows become stopped; true when the running one was among them.
    bool Stop(const std::vector<int>& rows);
    // Stopped and failed rows wait again.
    void Continue(const std::vector<int>& rows);
    // Removes the rows (from the last); with `deleteFiles` their local files go too,
    // only those inside `folder`. True when the running one was among them.
    bool Remove(std::vector<int> rows, bool deleteFiles, const std::string& folder);

private:
    void OnDownNotice(const DownNotice& n) override;

    CDownQueue queue_;
    std::unique_ptr<CDownFile> transfer_;
    DownItem* current_ = nullptr;
    uint64_t currentLength_ = 0;
    uint64_t token_ = 0;      // of the running transfer
    uint64_t lastToken_ = 0;
    port::HWND window_ = 0;
    port::UINT message_ = 0;
    std::mutex inboxLock_;
    std::deque<DownNotice> inbox_;
};

}  // namespace fdrecord
