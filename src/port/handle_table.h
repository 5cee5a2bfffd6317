#pragma once
// Opaque 32-bit handles for objects that cross a library boundary: a slot index and
// a generation. A handle of a removed object, or one never issued, resolves to
// nothing; 0 is never a valid handle. Lookups take a shared lock only.
//
// Reuse: freed slots are reused first-in first-out, so a slot comes back only
// after every other free slot did, and a slot whose generation would wrap is
// retired for good. A handle therefore never resolves to a later object, however
// often objects come and go.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace port {

template <typename T>
class HandleTable {
public:
    static constexpr unsigned kIndexBits = 22;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
    static constexpr uint32_t kGenMask = (1u << (32 - kIndexBits)) - 1;

    // Files an object and returns its handle; 0 when the table is full or the object null.
    uint32_t Add(std::shared_ptr<T> object) {
        if (!object) return 0;
        std::unique_lock lock(mu_);
        uint32_t index;
        if (!free_.empty()) {
            index = free_.front();
            free_.pop_front();
        } else {
            if (slots_.size() > kIndexMask) return 0;
            index = static_cast<uint32_t>(slots_.size());
            slots_.push_back(Slot{});
        }
        Slot& slot = slots_[index];
        slot.object = std::move(object);
        ++count_;
        return Make(index, slot.generation);
    }

    // The object of a handle, or null for 0, a stale or an unknown handle.
    std::shared_ptr<T> Get(uint32_t handle) const {
        std::shared_lock lock(mu_);
        const Slot* slot = Find(handle);
        return slot ? slot->object : nullptr;
    }

    bool Contains(uint32_t handle) const { return Get(handle) != nullptr; }

    // Removes the object; its handle goes stale. Returns the object (null when unknown).
    std::shared_ptr<T> Remove(uint32_t handle) {
        std::unique_lock lock(mu_);
        Slot* slot = const_cast<Slot*>(Find(handle));
        if (!slot) return nullptr;
        auto object = std::move(slot->object);
        slot->object.reset();
        --count_;
        if (slot->generation == kGenMask) {
            slot->generation = 0;  // retired: generation 0 is never issued, the slot never reused
            ++retired_;
        } else {
            ++slot->generation;
            free_.push_back(handle & kIndexMask);
        }
        return object;
    }

    size_t size() const {
        std::shared_lock lock(mu_);
        return count_;
    }

    // Slots taken out of use because their generation ran out.
    size_t retired() const {
        std::shared_lock lock(mu_);
        return retired_;
    }

private:
    struct Slot {
        std::shared_ptr<T> object;
        uint32_t generation = 1;
    };

    static uint32_t Make(uint32_t index, uint32_t generation) {
        return (generation << kIndexBits) | index;
    }
    const Slot* Find(uint32_t handle) const {
        if (handle == 0) return nullptr;
        uint32_t index = handle & kIndexMask;
        uint32_t generation = handle >> kIndexBits;
        if (index >= slots_.size()) return nullptr;
        const Slot& slot = slots_[index];
        if (generation == 0 || slot.generation != generation || !slot.object) return nullptr;
        return &slot;
    }

    mutable std::shared_mutex mu_;
    std::vector<Slot> slots_;
    std::deque<uint32_t> free_;
    size_t count_ = 0;
    size_t retired_ = 0;
};

}  // namespace port
