/*
 * Holds pending captures in a list guarded by one mutex. New entries join at the back through
 * Push, and PopDue serves the front one, then sends it to the back while pictures remain, so
 * entries take turns.
 */
#include "capture_schedule.h"

CCaptureSchedule& CCaptureSchedule::Instance() {
    static CCaptureSchedule schedule;
    return schedule;
}

void CCaptureSchedule::AddCapture(fleetbase::VehicleId vehicle, int32_t channel, int32_t count, int32_t interval) {
    auto e = std::make_unique<Entry>();
    e->vehicle = vehicle;
    e->nChannel = channel;
    e->nRemaining = count;
    e->nInterval = interval;
    e->nDueTime = Now();
    Push(std::move(e));
}

void CCaptureSchedule::Push(std::unique_ptr<Entry> entry) {
    if (!entry) return;
    std::lock_guard g(mu_);
    entries_.push_back(std::move(entry));
}

// An entry with 3 pictures, interval 5 and due time 100 comes out with 2 left and due time 105,
// and out holds these updated values. The next time counts from the old due time, not from now, so
// a late entry can be due again at once.
int CCaptureSchedule::PopDue(Entry* out) {
    const int64_t now = Now();
    std::lock_guard g(mu_);
    if (entries_.empty()) return 0;
    Entry& head = *entries_.front();
    if (head.nDueTime > now) return 0;  // only the head is looked at
    if (!out) return 1;
    --head.nRemaining;
    head.nDueTime += head.nInterval;
    *out = head;
    std::unique_ptr<Entry> taken = std::move(entries_.front());
    entries_.pop_front();
    // Push locks mu_ again while it is held here, which works only because the mutex is recursive.
    if (taken->nRemaining > 0) Push(std::move(taken));
    return 1;
}

size_t CCaptureSchedule::Size() const {
    std::lock_guard g(mu_);
    return entries_.size();
}

void CCaptureSchedule::Clear() {
    std::lock_guard g(mu_);
    entries_.clear();
}
