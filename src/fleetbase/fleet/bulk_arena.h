#pragma once
// Memory for the fleet objects of one large load (the fleet download after login:
// hundreds of thousands of devices, vehicles and their records made in one go on
// one thread). Objects are cut one after the other from 2 MB blocks that the
// kernel may back with huge pages, instead of one heap allocation (and, for a
// fresh heap, several page faults) each.
//
// While a CBulkArena::Scope is open on a thread, fleet objects and record blocks
// made on that thread come from its arena; elsewhere they come from the heap as
// before. An object may be released on any thread and outlives the arena and the
// scope: a block goes back to the system when the arena has moved on from it and
// its last object is released. Space of a released object is not reused, so the
// arena suits objects that are made together and mostly live together.
//
// Once a load has filled a few blocks, or is announced by large kept records,
// helper threads prepare the next ones (the kernel clears a fresh huge page when
// it is first written, which costs more than filling it), so the loading thread
// finds them ready.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "fleetbase/fleetbase_export.h"

namespace fleetbase::fleet {

class FLEETBASE_API CBulkArena {
public:
    static constexpr size_t kBlockSize = 2u << 20;
    // The largest object an arena serves.
    static constexpr size_t kLargest = 64u << 10;
    // Kept records from this size on start the helper threads at once (see Keep).
    static constexpr size_t kFillerFrom = 2 * kBlockSize;

    CBulkArena();
    ~CBulkArena();
    CBulkArena(const CBulkArena&) = delete;
    CBulkArena& operator=(const CBulkArena&) = delete;

    // Makes `arena` the calling thread's arena until the scope ends.
    class Scope {
    public:
        explicit Scope(CBulkArena& arena) : previous_(std::exchange(current_, &arena)) {}
        ~Scope() { current_ = previous_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CBulkArena* previous_;
    };

    // The calling thread's arena, or null.
    static CBulkArena* Current() { return current_; }

    // `size` bytes (at most kLargest) aligned to `align` (at most 64); throws
    // std::bad_alloc when no block can be had.
    void* Allocate(size_t size, size_t align);
    // Releases memory that Allocate gave, on any thread.
    static void Release(void* p);

    // Records that lie in [begin, begin + size) are read in place rather than
    // copied (device relation records, vehicle information records): the memory
    // must stay unchanged while `owner` lives; each record block that reads from it
    // holds a reference. One range per arena; a new one replaces the last.
    void Keep(std::shared_ptr<const void> owner, const void* begin, size_t size);
    // The owner of the kept range when [p, p + size) lies inside it, else null.
    std::shared_ptr<const void> KeeperOf(const void* p, size_t size) const;

    // Blocks taken so far, and those still held by objects or the arena (tests).
    size_t BlocksTaken() const { return taken_; }
    static size_t LiveBlocks() { return liveBlocks_.load(); }

private:
    struct Block;
    class Filler;
    static void Drop(Block* block);
    void* NextBlock();

    static thread_local CBulkArena* current_;
    static std::atomic<size_t> liveBlocks_;
    Block* block_ = nullptr;  // the block being filled (the arena holds a reference)
    std::shared_ptr<const void> keeper_;
    const uint8_t* keptBegin_ = nullptr;
    size_t keptSize_ = 0;
    size_t used_ = 0;
    size_t taken_ = 0;
    std::unique_ptr<Filler> filler_;  // started with the third block or by Keep
};

// An allocator for std::allocate_shared that takes its memory from the calling
// thread's arena, which must be open when it allocates. It holds nothing (the
// shared pointer's control block keeps no copy of it), and memory it gave goes
// back to its block on any thread, after the arena itself may be gone.
template <class T>
struct BulkAllocator {
    using value_type = T;
    BulkAllocator() = default;
    template <class U>
    BulkAllocator(const BulkAllocator<U>&) {}

    T* allocate(size_t n) {
        CBulkArena* arena = CBulkArena::Current();
        if (!arena || n > CBulkArena::kLargest / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(arena->Allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t) { CBulkArena::Release(p); }
    template <class U>
    bool operator==(const BulkAllocator<U>&) const {
        return true;
    }
};

// make_shared through the calling thread's arena when one is open.
template <class T, class... Args>
std::shared_ptr<T> MakeBulkShared(Args&&... args) {
    static_assert(sizeof(T) + 64 <= CBulkArena::kLargest && alignof(T) <= 64);
    if (!CBulkArena::Current()) return std::make_shared<T>(std::forward<Args>(args)...);
    return std::allocate_shared<T>(BulkAllocator<std::remove_cv_t<T>>(), std::forward<Args>(args)...);
}

}  // namespace fleetbase::fleet
