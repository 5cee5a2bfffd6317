/*
 * Maps integer ids to tree item handles in a hash table with linear probing. The capacity is a
 * power of two, so mask_ wraps the slot number, and a slot with item 0 is free. Set keeps the
 * table at most half full through Reserve and Rehash, so a probe loop meets a free slot and ends.
 */
#include "item_index.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "port/huge_block.h"

namespace fddevtree {

namespace {

constexpr size_t kMinCapacity = 16;

}  // namespace

CItemIndex::~CItemIndex() { Release(entries_, mask_ + 1); }

CItemIndex::Entry* CItemIndex::Allocate(size_t capacity) {
    const size_t bytes = capacity * sizeof(Entry);
    // Release repeats this size test to pick the matching free call, so the two must change
    // together.
    void* memory = bytes >= fdport::kHugePageBytes ? fdport::AllocHugeBlock(bytes) : std::calloc(capacity, sizeof(Entry));
    if (!memory) throw std::bad_alloc();
    return static_cast<Entry*>(memory);
}

void CItemIndex::Release(Entry* entries, size_t capacity) {
    if (!entries) return;
    const size_t bytes = capacity * sizeof(Entry);
    if (bytes >= fdport::kHugePageBytes) fdport::FreeHugeBlock(entries, bytes);
    else std::free(entries);
}

void CItemIndex::Rehash(size_t capacity) {
    Entry* const old = entries_;
    const size_t oldCapacity = entries_ ? mask_ + 1 : 0;
    // If the allocation throws, entries_ and mask_ still describe the old table.
    entries_ = Allocate(capacity);
    mask_ = capacity - 1;
    shift_ = 32;
    // Ends at 32 minus log2 of the capacity: 16 slots give 28.
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    for (size_t i = 0; i < oldCapacity; ++i) {
        const Entry& e = old[i];
        if (e.item == 0) continue;
        size_t j = Home(e.id);
        while (entries_[j].item != 0) j = (j + 1) & mask_;
        entries_[j] = e;
    }
    Release(old, oldCapacity);
}

void CItemIndex::Reserve(size_t count) {
    size_t capacity = entries_ ? mask_ + 1 : kMinCapacity;
    while (capacity < 2 * count) capacity *= 2;  // at most half full
    if (!entries_ || capacity > mask_ + 1) Rehash(capacity);
}

void CItemIndex::Set(int id, portui::HTREEITEM item) {
    const uint32_t handle = HandleOf(item);
    if (handle == 0) {
        Erase(id);
        return;
    }
    // With 16 slots the ninth entry needs 18 and doubles the table to 32.
    if (!entries_ || 2 * (size_ + 1) > mask_ + 1) Reserve(size_ + 1);
    size_t i = Home(id);
    for (; entries_[i].item != 0; i = (i + 1) & mask_)
        if (entries_[i].id == id) {
            entries_[i].item = handle;
            return;
        }
    entries_[i] = {id, handle};
    ++size_;
}

bool CItemIndex::Erase(int id) {
    if (!entries_) return false;
    size_t i = Home(id);
    for (; entries_[i].id != id || entries_[i].item == 0; i = (i + 1) & mask_)
        if (entries_[i].item == 0) return false;
    // backward shift: the entries after the hole that may move into it do, so every
    // entry stays reachable from its home without markers
    for (size_t j = (i + 1) & mask_; entries_[j].item != 0; j = (j + 1) & mask_) {
        // With mask 15, the hole at 3 and j at 5, an entry with home 2 moves (3 >= 2) and the hole
        // becomes 5; one with home 5 stays (0 < 2).
        const size_t home = Home(entries_[j].id);
        // j may fill the hole at i when its home is not cyclically in (i, j]
        if (((j - home) & mask_) >= ((j - i) & mask_)) {
            entries_[i] = entries_[j];
            i = j;
        }
    }
    entries_[i] = {0, 0};
    --size_;
    return true;
}

void CItemIndex::Clear() {
    Release(entries_, mask_ + 1);
    entries_ = nullptr;
    mask_ = 0;
    shift_ = 32;
    size_ = 0;
}

// Takes over the other table's memory but not its entries, so refilling can reuse the capacity.
// Passing the object itself empties it in place.
void CItemIndex::TakeEmptied(CItemIndex& other) {
    if (&other == this) {
        if (entries_) std::memset(static_cast<void*>(entries_), 0, (mask_ + 1) * sizeof(Entry));
        size_ = 0;
        return;
    }
    Clear();
    entries_ = other.entries_;
    mask_ = other.mask_;
    shift_ = other.shift_;
    if (entries_) std::memset(static_cast<void*>(entries_), 0, (mask_ + 1) * sizeof(Entry));
    other.entries_ = nullptr;
    other.mask_ = 0;
    other.shift_ = 32;
    other.size_ = 0;
}

}  // namespace fddevtree
