#include "fleetbase/fleet/bulk_arena.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "port/huge_block.h"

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

// Keeps a few written blocks ready for the arena. Two threads: on a virtual
// machine the kernel clears a fresh huge page at about the pace the loader fills
// one, so a single helper falls behind and the loader clears pages itself.
class CBulkArena::Filler {
public:
    static constexpr size_t kAhead = 8;
    static constexpr int kThreads = 2;

    Filler() {
        for (std::thread& t : threads_) t = std::thread([this] { Run(); });
    }
    ~Filler() {
        {
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
        for (void* block : ready_) GiveBlock(block);
    }

    // A ready block, or null when none is ready yet.
    void* Take() {
        void* block = nullptr;
        {
            std::lock_guard lock(mu_);
            if (!ready_.empty()) {
                block = ready_.front();
                ready_.pop_front();
            }
        }
        wake_.notify_one();
        return block;
    }

private:
    void Run() {
        std::unique_lock lock(mu_);
        while (!stop_) {
            if (ready_.size() + preparing_ >= kAhead) {
                wake_.wait(lock);
                continue;
            }
            ++preparing_;
            lock.unlock();
            void* block = TakeBlock();
            if (block) {
                auto* bytes = static_cast<volatile uint8_t*>(block);
                for (size_t at = 0; at < kBlockSize; at += 4096) bytes[at] = 0;
            }
            lock.lock();
            --preparing_;
            if (!block) break;  // out of memory: the arena asks the system itself
            ready_.push_back(block);
        }
    }

    std::mutex mu_;
    std::condition_variable wake_;
    std::deque<void*> ready_;
    size_t preparing_ = 0;  // blocks the threads are writing
    bool stop_ = false;
    std::thread threads_[kThreads];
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
