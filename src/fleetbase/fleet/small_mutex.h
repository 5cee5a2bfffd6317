#pragma once
// A mutex in four bytes for objects that exist by the hundred thousand (a fleet's
// devices and vehicles), where std::mutex takes forty. Uncontended it costs one
// atomic exchange each way; a waiter sleeps in the kernel (atomic wait) instead of
// spinning. Not recursive. Usable with std::lock_guard and std::unique_lock.
#include <atomic>
#include <cstdint>

namespace fleetbase::fleet {

class CSmallMutex {
public:
    CSmallMutex() = default;
    CSmallMutex(const CSmallMutex&) = delete;
    CSmallMutex& operator=(const CSmallMutex&) = delete;

    void lock() {
        uint32_t seen = kFree;
        if (state_.compare_exchange_strong(seen, kLocked, std::memory_order_acquire)) return;
        // Contended: mark it so, and sleep until the holder lets go.
        if (seen != kWaited) seen = state_.exchange(kWaited, std::memory_order_acquire);
        while (seen != kFree) {
            state_.wait(kWaited, std::memory_order_relaxed);
            seen = state_.exchange(kWaited, std::memory_order_acquire);
        }
    }
    bool try_lock() {
        uint32_t seen = kFree;
        return state_.compare_exchange_strong(seen, kLocked, std::memory_order_acquire);
    }
    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kWaited) state_.notify_one();
    }

private:
    static constexpr uint32_t kFree = 0, kLocked = 1, kWaited = 2;  // kWaited: locked, and someone may wait
    std::atomic<uint32_t> state_{kFree};
};

}  // namespace fleetbase::fleet
