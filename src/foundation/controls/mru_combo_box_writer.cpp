/*
 * Queues the newest content per file and section and writes it on one worker thread. Post replaces
 * the queued item and raises requested_; Run copies the queue, writes the copy with the mutex
 * released, then removes what was written and moves served_ up, which is what Flush waits for. The
 * queue and counters are shared under mu_. After Shutdown there is no worker, and Post and Flush
 * write on the caller's thread.
 */
#include "foundation/controls/mru_combo_box_writer.h"

#include "foundation/log_file.h"
#include "port/ini.h"

namespace fdui {

CMruListWriter& CMruListWriter::Instance() {
    static CMruListWriter writer;
    return writer;
}

CMruListWriter::~CMruListWriter() { Shutdown(); }

// The caller holds mu_. The thread starts with the first post, and none starts once stopped_ is
// set.
void CMruListWriter::StartLocked() {
    if (thread_.joinable() || stopped_) return;
    thread_ = std::thread([this] { Run(); });
}

void CMruListWriter::Post(const std::string& path, const std::string& section, Entries entries) {
    std::unique_lock lock(mu_);
    Item& item = pending_[Key{path, section}];
    item.entries = std::move(entries);
    item.seq = ++seq_;
    item.failures = 0;
    if (stopped_) {
        // after the end of the worker (a list saved while the program closes)
        std::map<Key, Item> batch = pending_;
        // WriteOut locks mu_ itself at its end, and the mutex is not recursive, so holding it here
        // would deadlock.
        lock.unlock();
        const auto done = WriteOut(batch);
        lock.lock();
        for (const auto& [key, seq] : done)
            if (auto it = pending_.find(key); it != pending_.end() && it->second.seq == seq) pending_.erase(it);
        return;
    }
    ++requested_;
    StartLocked();
    cv_.notify_all();
}

std::optional<CMruListWriter::Entries> CMruListWriter::Pending(const std::string& path,
                                                              const std::string& section) const {
    std::lock_guard lock(mu_);
    auto it = pending_.find(Key{path, section});
    if (it == pending_.end()) return std::nullopt;
    return it->second.entries;
}

std::vector<std::pair<CMruListWriter::Key, uint64_t>> CMruListWriter::WriteOut(const std::map<Key, Item>& batch) {
    std::vector<std::pair<Key, uint64_t>> done, failed;
    uint64_t writes = 0, failures = 0;
    for (auto it = batch.begin(); it != batch.end();) {
        // every section of one file in one replace
        const std::string& path = it->first.path;
        std::vector<std::pair<std::string, port::ProfileEntries>> sections;
        std::vector<std::pair<Key, uint64_t>> keys;
        // Keys sort by path first, so the sections of one file are neighbours: (a, x), (a, y), (b,
        // x) make two writes, one for a and one for b.
        for (; it != batch.end() && it->first.path == path; ++it) {
            sections.emplace_back(it->first.section, it->second.entries);
            keys.emplace_back(it->first, it->second.seq);
        }
        if (port::WriteProfileSections(sections, path)) {
            ++writes;
            done.insert(done.end(), keys.begin(), keys.end());
        } else {
            ++failures;
            failed.insert(failed.end(), keys.begin(), keys.end());
            fdlog::WriteModuleLog(1, "recent lists: writing %s failed (%d sections kept for the next save)",
                                  path.c_str(), static_cast<int>(sections.size()));
        }
    }
    std::lock_guard lock(mu_);
    writes_ += writes;
    failures_ += failures;
    lastPassFailed_ = failures != 0;
    // content that failed too often is given up; newer content of the section starts afresh
    for (const auto& [key, seq] : failed) {
        auto it = pending_.find(key);
        // The sequence test comes before the increment, so a failure of older content is not
        // charged to newer content. With a limit of 5, failures 1 to 4 leave the item queued and
        // the fifth drops it.
        if (it == pending_.end() || it->second.seq != seq || ++it->second.failures < kMaxAttempts) continue;
        fdlog::WriteModuleLog(1, "recent lists: section %s of %s given up after %d failed writes",
                              key.section.c_str(), key.path.c_str(), kMaxAttempts);
        pending_.erase(it);
    }
    return done;
}

void CMruListWriter::Run() {
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || (!held_ && served_ < requested_); });
        // A stop ends the loop only when no pass is owed, so a post that slips in between the
        // flush and the stop in Shutdown is still served.
        if (served_ >= requested_ && stop_) return;
        if (held_ && !stop_) continue;
        // Taken under the same lock as the copy, so the batch covers every request up to target.
        // Three posts before the worker wakes make one pass that moves served_ from 0 to 3.
        const uint64_t target = requested_;
        const std::map<Key, Item> batch = pending_;
        lock.unlock();
        std::vector<std::pair<Key, uint64_t>> done;
        if (!batch.empty()) done = WriteOut(batch);
        lock.lock();
        // WriteOut did not run, so an earlier failure would otherwise still be reported by Flush.
        if (batch.empty()) lastPassFailed_ = false;
        // If a section is posted as 7 while its content 6 is being written, the numbers differ and
        // the newer item stays queued.
        for (const auto& [key, seq] : done)
            if (auto it = pending_.find(key); it != pending_.end() && it->second.seq == seq) pending_.erase(it);
        // Moves up after a failed write too: the item waits for the next post or flush instead of
        // being retried in a tight loop.
        served_ = target;
        cv_.notify_all();
    }
}

bool CMruListWriter::Flush() {
    std::unique_lock lock(mu_);
    if (!thread_.joinable()) {
        if (pending_.empty()) return true;
        const std::map<Key, Item> batch = pending_;
        lock.unlock();
        const auto done = WriteOut(batch);
        lock.lock();
        for (const auto& [key, seq] : done)
            if (auto it = pending_.find(key); it != pending_.end() && it->second.seq == seq) pending_.erase(it);
        return !lastPassFailed_;
    }
    held_ = false;  // a flush writes now
    // Asks for a pass of its own, so failed items are tried again even without a new post. A pass
    // already running has a lower target and does not end the wait.
    const uint64_t target = ++requested_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return served_ >= target; });
    return !lastPassFailed_;
}

void CMruListWriter::Shutdown() {
    Flush();
    std::thread t;
    {
        std::lock_guard lock(mu_);
        stop_ = true;
        stopped_ = true;
        // Moved out so that the join happens without mu_, which the worker needs to finish. A
        // second call finds no thread to join.
        t = std::move(thread_);
        cv_.notify_all();
    }
    if (t.joinable()) t.join();
}

uint64_t CMruListWriter::Writes() const {
    std::lock_guard lock(mu_);
    return writes_;
}

uint64_t CMruListWriter::Failures() const {
    std::lock_guard lock(mu_);
    return failures_;
}

void CMruListWriter::SetHeld(bool held) {
    std::lock_guard lock(mu_);
    held_ = held;
    // Wakes the worker when a hold ends, so that piled-up posts are written without waiting for
    // another one.
    cv_.notify_all();
}

}  // namespace fdui
