#pragma once
// An id -> tree item index (vehicle or group id to its item in one tree): one flat
// open-addressed table of 8-byte entries (the id and the item's 32-bit handle), so a
// look-up reads one entry in a fleet of any size instead of a bucket and a node.
// A large table lies in one block the kernel may back with huge pages, so a look-up
// in a big fleet seldom misses the translation cache either. GUI thread only, like
// the trees it indexes.
#include <cstddef>
#include <cstdint>

#include "port/ui/portui.h"

namespace fddevtree {

class CItemIndex {
public:
    // What find() answers: the id and its item (as a map's element reads).
    struct Hit {
        int first = 0;
        portui::HTREEITEM second = nullptr;
        bool operator==(const Hit&) const = default;
    };
    class const_iterator {
    public:
        const Hit& operator*() const { return hit_; }
        const Hit* operator->() const { return &hit_; }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class CItemIndex;
        Hit hit_;
        bool end_ = true;
    };

    CItemIndex() = default;
    ~CItemIndex();
    CItemIndex(const CItemIndex&) = delete;
    CItemIndex& operator=(const CItemIndex&) = delete;

    // The item filed for `id`, null when none.
    portui::HTREEITEM Find(int id) const {
        if (!entries_) return nullptr;
        for (size_t i = Home(id);; i = (i + 1) & mask_) {
            const Entry& e = entries_[i];
            if (e.item == 0) return nullptr;
            if (e.id == id) return ItemOf(e.item);
        }
    }
    // Files `item` for `id` (replacing what was there); a null item removes the id.
    void Set(int id, portui::HTREEITEM item);
    // Removes the id; false when it was not filed.
    bool Erase(int id);
    void Clear();
    // Clears this index and takes the memory of `other`, emptied (`other` is left
    // empty without memory): a refill reuses the table of the fill before.
    void TakeEmptied(CItemIndex& other);
    // Room for `count` ids without growing again.
    void Reserve(size_t count);
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const_iterator find(int id) const {
        const_iterator it;
        if (const portui::HTREEITEM item = Find(id)) {
            it.hit_ = {id, item};
            it.end_ = false;
        }
        return it;
    }
    const_iterator end() const { return {}; }

private:
    struct Entry {
        int32_t id;
        uint32_t item;  // the item's handle; 0: the entry is free (no item has handle 0)
    };
    static portui::HTREEITEM ItemOf(uint32_t handle) {
        return reinterpret_cast<portui::HTREEITEM>(static_cast<uintptr_t>(handle));
    }
    static uint32_t HandleOf(portui::HTREEITEM item) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item));
    }
    size_t Home(int id) const { return (static_cast<uint32_t>(id) * 0x9E3779B1u) >> shift_; }
    void Rehash(size_t capacity);
    static Entry* Allocate(size_t capacity);
    static void Release(Entry* entries, size_t capacity);

    Entry* entries_ = nullptr;
    size_t mask_ = 0;  // capacity - 1 (a power of two)
    unsigned shift_ = 32;
    size_t size_ = 0;
};

}  // namespace fddevtree
