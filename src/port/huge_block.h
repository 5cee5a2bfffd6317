#pragma once
// Memory blocks aligned to a huge page (2 MB) and marked for one, for large tables
// read at random (the fleet's handle slots, tree items, id indexes): a look-up in them
// then seldom misses the translation cache. Under the address sanitizer the blocks
// come from the heap, so its leak check sees what they point to.
#include <cstddef>

// Set when the address sanitizer is on, under GCC (__SANITIZE_ADDRESS__) and clang
// (__has_feature) alike.
#if defined(__SANITIZE_ADDRESS__)
#define FDPORT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FDPORT_ADDRESS_SANITIZER 1
#endif
#endif

namespace fdport {

inline constexpr size_t kHugePageBytes = size_t(2) << 20;

// A zero-filled block of at least `bytes` (whole huge pages) aligned to a huge page;
// null when the system has no memory left.
void* AllocHugeBlock(size_t bytes);
// Gives back a block of AllocHugeBlock with the same size.
void FreeHugeBlock(void* block, size_t bytes);

}  // namespace fdport
