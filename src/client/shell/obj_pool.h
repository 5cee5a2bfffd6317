#pragma once
// A thread-safe pool of records of one type. Records are made in steps and handed
// out from a free list (the record given back last is handed out first); records
// given back stay with the pool, and at most every five minutes the idle records
// beyond a keep limit are deleted. Records keep their old contents between uses:
// the taker fills every field. The pool deletes every record it ever made when it
// is destroyed, also those still out.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "port/tick.h"

template <typename T>
class CObjPool {
public:
    static constexpr uint32_t kTrimPeriodMs = 300000;

    CObjPool(int growStep, int keepLimit) : growStep_(growStep < 1 ? 1 : growStep), keepLimit_(keepLimit) {
        Grow(growStep_);
        lastTrim_ = Tick();
    }
    virtual ~CObjPool() {
        std::lock_guard g(lock_);
        for (T* r : all_) delete r;
        all_.clear();
        free_.clear();
    }
    CObjPool(const CObjPool&) = delete;
    CObjPool& operator=(const CObjPool&) = delete;

    // A record for the caller's own use.
    T* Alloc() {
        std::lock_guard g(lock_);
        if (free_.empty()) Grow(growStep_);
        T* r = free_.front();
        free_.pop_front();
        return r;
    }

    // Gives a record back; the caller must not touch it afterwards. Records the
    // pool did not make, and null, are ignored.
    void Free(T* record) {
        if (!record) return;
        {
            std::lock_guard g(lock_);
            if (!all_.count(record)) return;
            free_.push_front(record);
        }
        const uint32_t now = Tick();
        // unsigned difference: right across the wrap of the 32-bit tick
        if (now - lastTrim_ >= kTrimPeriodMs) {
            Trim(keepLimit_);
            lastTrim_ = now;
        }
    }

    // Makes `n` new records at the end of the free list.
    void Grow(int n) {
        std::lock_guard g(lock_);
        for (int i = 0; i < n; ++i) {
            T* r = new T();
            all_.insert(r);
            free_.push_back(r);
        }
    }

    // Deletes idle records beyond `limit`, the most recently given back first.
    void Trim(int limit) {
        std::lock_guard g(lock_);
        while (int(free_.size()) > limit) {
            T* r = free_.front();
            free_.pop_front();
            all_.erase(r);
            delete r;
        }
    }

    size_t IdleCount() const {
        std::lock_guard g(lock_);
        return free_.size();
    }
    size_t TotalCount() const {
        std::lock_guard g(lock_);
        return all_.size();
    }
    // The tick source (tests step it across five minutes and the 32-bit wrap).
    static void SetTickSourceForTesting(uint32_t (*tick)()) { TickSource() = tick; }

private:
    static uint32_t (*&TickSource())() {
        static uint32_t (*source)() = nullptr;
        return source;
    }
    static uint32_t Tick() { return TickSource() ? TickSource()() : port::GetTickCount(); }

    mutable std::recursive_mutex lock_;
    std::unordered_set<T*> all_;
    std::deque<T*> free_;
    int growStep_;
    int keepLimit_;
    std::atomic<uint32_t> lastTrim_{0};
};
