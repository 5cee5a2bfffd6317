#include "port/huge_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fdport {

namespace {

// The size a block takes: whole huge pages.
size_t Rounded(size_t bytes) { return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1); }

}  // namespace

void* AllocHugeBlock(size_t asked) {
    if (asked == 0 || asked > SIZE_MAX / 2) return nullptr;
    const size_t bytes = Rounded(asked);
#if defined(FDPORT_ADDRESS_SANITIZER)
    void* block = std::aligned_alloc(kHugePageBytes, bytes);
    if (block) std::memset(block, 0, bytes);
    return block;
#else
    // One huge page more than asked, then the unaligned ends given back (fresh
    // anonymous pages read as zero).
    const size_t length = bytes + kHugePageBytes;
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(map);
    const uintptr_t start = (at + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    if (start > at) munmap(map, start - at);
    const uintptr_t end = start + bytes;
    if (at + length > end) munmap(reinterpret_cast<void*>(end), at + length - end);
    void* block = reinterpret_cast<void*>(start);
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
#endif
}

void FreeHugeBlock(void* block, size_t asked) {
    if (!block) return;
    const size_t bytes = Rounded(asked);
#if defined(FDPORT_ADDRESS_SANITIZER)
    (void)bytes;
    std::free(block);
#else
    munmap(block, bytes);
#endif
}

}  // namespace fdport
