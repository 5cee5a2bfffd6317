/*
 * Keeps expiry times by key in a map that a worker thread scans at its start and then once an
 * interval. An expired entry goes to the callback and is erased under the same mutex the other
 * methods take, so the callback must not call back into this object.
 */
#include "client/shell4/pending_timer_manager.h"

#include <vector>

void CPendingTimerManager::SetExpiryCallback(Expiry cb) {
    std::lock_guard lock(mu_);
    expiry_ = std::move(cb);
}

void CPendingTimerManager::Start() {
    std::lock_guard lock(mu_);
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] {
        std::unique_lock lock(mu_);
        while (!stop_) {
            // Pass locks mu_ itself, and the mutex is not recursive.
            lock.unlock();
            Pass();
            lock.lock();
            cv_.wait_for(lock, pass_, [this] { return stop_; });
        }
    });
}

void CPendingTimerManager::Stop() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    // Joined without the lock, since the worker needs mu_ to see stop_ and finish.
    if (thread_.joinable()) thread_.join();
}

int CPendingTimerManager::Add(const std::wstring& key, int ms) {
    std::lock_guard lock(mu_);
    const auto expiry = Clock::now() + std::chrono::milliseconds(ms);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        entries_[key] = Entry{expiry, ms};
        return 1;
    }
    // The total stays the span from the first Add to the current expiry: 10000 ms added at 0 s and
    // again at 4 s gives 10000 + 4000 = 14000.
    it->second.totalMs += int(std::chrono::duration_cast<std::chrono::milliseconds>(expiry - it->second.expiry).count());
    it->second.expiry = expiry;
    return 0;
}

int CPendingTimerManager::Restart(const std::wstring& key) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return 0;
    const auto now = Clock::now();
    // The difference is negative for an entry not yet due: 10000 ms restarted after 4 s gives
    // 4000. The worker is not woken, so the next pass reports it.
    it->second.totalMs += int(std::chrono::duration_cast<std::chrono::milliseconds>(now - it->second.expiry).count());
    it->second.expiry = now;
    return 1;
}

bool CPendingTimerManager::Exists(const std::wstring& key) {
    std::lock_guard lock(mu_);
    return entries_.count(key) != 0;
}

void CPendingTimerManager::Pass() {
    // The callback only posts; it runs under the lock, as the real manager's does.
    std::lock_guard lock(mu_);
    const auto now = Clock::now();
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (now >= it->second.expiry) {
            if (expiry_) expiry_(it->first, it->second.totalMs);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {
IShellTimers* g_timers = nullptr;
}

CPendingTimerManager& PendingTimerManager() {
    static CPendingTimerManager manager;
    return manager;
}

IShellTimers& Shell4Timers() { return g_timers ? *g_timers : PendingTimerManager(); }
void SetShell4Timers(IShellTimers* timers) { g_timers = timers; }
