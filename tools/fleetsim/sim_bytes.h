#pragma once
// Byte buffers for the simulator's large replies (the device list of a 100,000-vehicle
// fleet is 277 MB): a buffer of 4 MB or more is mapped on its own and asks for huge
// pages, so filling it costs a few hundred page faults instead of tens of thousands.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace fleetsim {

template <typename T>
struct BigAllocator {
    using value_type = T;
    static constexpr size_t kMapFrom = 4u << 20;
    static constexpr size_t kHugePage = 2u << 20;

    BigAllocator() = default;
    template <typename U>
    BigAllocator(const BigAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kMapFrom) return std::allocator<T>().allocate(n);
        void* p = mmap(nullptr, Rounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        madvise(p, Rounded(bytes), MADV_HUGEPAGE);  // a hint: without huge pages it works as well
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes < kMapFrom) std::allocator<T>().deallocate(p, n);
        else munmap(p, Rounded(bytes));
    }
    template <typename U>
    bool operator==(const BigAllocator<U>&) const noexcept { return true; }

private:
    static size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
};

using Bytes = std::vector<uint8_t, BigAllocator<uint8_t>>;

}  // namespace fleetsim
