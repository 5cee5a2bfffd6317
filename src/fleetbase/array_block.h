#pragma once
// Blocks of records handed to callers of the library's array exports: one
// allocation of exactly `count` elements, freed by the caller with LIBCOMMON_Release.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace fleetbase {

// A copy of `count` elements of `items` in a new block; null when count is 0 or
// the allocation fails.
template <class T>
T* NewArrayBlock(const T* items, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>, "array blocks hold plain records and handles");
    if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
    T* block = static_cast<T*>(std::malloc(count * sizeof(T)));
    if (block) std::memcpy(static_cast<void*>(block), items, count * sizeof(T));
    return block;
}

inline void FreeArrayBlock(void* block) { std::free(block); }

}  // namespace fleetbase
