#include "fleetbase/fleet/bulk_arena.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "port/huge_block.h"
#include "port/page_warmer.h"

namespace fleetbase::fleet {

// The head of a block: the number of references to it (one per live object, one
// for the arena while it fills the block).
struct CBulkArena::Block {
    std::atomic<size_t> refs{1};
};

namespace {

constexpr size_t kHeadSize = 64;  // the block's head, then the objects
static_assert(sizeof(std::atomic<size_t>) <= kHeadSize);

void* TakeBlock() { return fdport::AllocHugeBlock(CBulkArena::kBlockSize); }

void GiveBlock(void* block) { fdport::FreeHugeBlock(block, CBulkArena::kBlockSize); }

}  // namespace

// Keeps a few written blocks ready for the arena. Several threads: on a virtual
// machine whose host hands out memory lazily the kernel clears a fresh huge page
// several times slower than the loader fills one, and faults of several threads
// run side by side. They run below the loader's priority, so they take only the
// processors it leaves. The threads outlive the filler: one in the middle of a
// fault when the load ends gives its block back once the fault is over, and the
// loader does not wait for it.
class CBulkArena::Filler {
public:
    static constexpr size_t kAhead = 16;
    static constexpr unsigned kMostThreads = 7;
    static constexpr size_t kRegionBlocks = 8;

    Filler() : state_(std::make_shared<State>()) {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 3u, kMostThreads + 1) - 1;
        for (unsigned i = 0; i < threads; ++i) {
            try {
                std::thread([state = state_] { Run(*state); }).detach();
            } catch (const std::system_error&) {
                break;  // no more threads to be had: fewer helpers, or the loader alone
            }
        }
    }
    ~Filler() {
        std::deque<void*> ready;
        {
            std::lock_guard lock(state_->mu);
            state_->stop = true;
            ready.swap(state_->ready);
        }
        state_->wake.notify_all();
        for (void* block : ready) GiveBlock(block);
    }

    // A ready block, or null when none is ready yet.
    void* Take() {
        void* block = nullptr;
        {
            std::lock_guard lock(state_->mu);
            if (!state_->ready.empty()) {
                block = state_->ready.front();
                state_->ready.pop_front();
            }
        }
        state_->wake.notify_one();
        return block;
    }

private:
    struct State {
        std::mutex mu;
        std::condition_variable wake;
        std::deque<void*> ready;
        size_t preparing = 0;  // blocks the threads are writing
        bool stop = false;
    };

    // The blocks of one mapping, handed out one at a time. Blocks are mapped several
    // at a time: a new mapping waits for the faults the other threads are in and
    // holds up the mappings the loader makes, so fewer of them keep the loader from
    // waiting on the helpers. Each block is still given back on its own.
    class Region {
    public:
        ~Region() {
            for (; left_ > 0; --left_) GiveBlock(Next());
        }
        void* Take() {
#if defined(FDPORT_ADDRESS_SANITIZER)
            return TakeBlock();  // heap blocks under the sanitizer cannot be cut
#else
            if (left_ == 0) {
                next_ = static_cast<uint8_t*>(fdport::AllocHugeBlock(kRegionBlocks * kBlockSize));
                if (!next_) return TakeBlock();
                left_ = kRegionBlocks;
            }
            --left_;
            return Next();
#endif
        }

    private:
        void* Next() { return std::exchange(next_, next_ + kBlockSize); }
        uint8_t* next_ = nullptr;
        size_t left_ = 0;
    };

    static void Run(State& s) {
        fdport::LowerThisThreadPriority();  // the loader first
        Region region;
        std::unique_lock lock(s.mu);
        while (!s.stop) {
            if (s.ready.size() + s.preparing >= kAhead) {
                s.wake.wait(lock);
                continue;
            }
            ++s.preparing;
            lock.unlock();
            void* block = region.Take();
            if (block) {
                auto* bytes = static_cast<volatile uint8_t*>(block);
                for (size_t at = 0; at < kBlockSize; at += 4096) bytes[at] = 0;
            }
            lock.lock();
            --s.preparing;
            if (!block) break;  // out of memory: the arena asks the system itself
            if (s.stop) {
                GiveBlock(block);
                break;
            }
            s.ready.push_back(block);
        }
    }

    std::shared_ptr<State> state_;
};

thread_local CBulkArena* CBulkArena::current_ = nullptr;
std::atomic<size_t> CBulkArena::liveBlocks_{0};

CBulkArena::CBulkArena() = default;

CBulkArena::~CBulkArena() {
    filler_.reset();
    if (block_) Drop(block_);
}

void* CBulkArena::NextBlock() {
    if (!filler_ && taken_ >= 2) filler_ = std::make_unique<Filler>();
    if (filler_)
        if (void* block = filler_->Take()) return block;
    return TakeBlock();
}

void CBulkArena::Drop(Block* block) {
    if (block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    block->~Block();
    GiveBlock(block);
    liveBlocks_.fetch_sub(1, std::memory_order_relaxed);
}

void* CBulkArena::Allocate(size_t size, size_t align) {
    if (size > kLargest || align > kHeadSize) throw std::bad_alloc();
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (!block_ || at + size > kBlockSize) {
        void* memory = NextBlock();
        if (!memory) throw std::bad_alloc();
        liveBlocks_.fetch_add(1, std::memory_order_relaxed);
        ++taken_;
        if (block_) Drop(block_);
        block_ = new (memory) Block;
        at = kHeadSize;
    }
    block_->refs.fetch_add(1, std::memory_order_relaxed);
    used_ = at + size;
    return reinterpret_cast<uint8_t*>(block_) + at;
}

void CBulkArena::Keep(std::shared_ptr<const void> owner, const void* begin, size_t size) {
    keeper_ = owner && begin ? std::move(owner) : nullptr;
    keptBegin_ = keeper_ ? static_cast<const uint8_t*>(begin) : nullptr;
    keptSize_ = keeper_ ? size : 0;
    // Records of a few blocks' size: their objects will take blocks as fast as the
    // loader makes them, so the helpers start now rather than with the third block.
    if (!filler_ && keptSize_ >= kFillerFrom) filler_ = std::make_unique<Filler>();
}

std::shared_ptr<const void> CBulkArena::KeeperOf(const void* p, size_t size) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p), begin = reinterpret_cast<uintptr_t>(keptBegin_);
    if (!keeper_ || at < begin || size > keptSize_ || at - begin > keptSize_ - size) return nullptr;
    return keeper_;
}

void CBulkArena::Release(void* p) {
    if (!p) return;
    Drop(reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kBlockSize - 1)));
}

}  // namespace fleetbase::fleet
