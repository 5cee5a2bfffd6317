#include "fleetbase/fleet/fleet_object.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "fleetbase/fleet/fleet_services.h"
#include "port/huge_block.h"
#include "port/tick.h"

namespace fleetbase::fleet {

namespace {

// The handle table of every fleet object. A handle is a slot index (22 bits) with
// the slot's generation (10 bits); 0 is never a handle. Freed slots are reused
// oldest first and a slot whose generation would wrap is retired, so a handle never
// resolves to a later object.
//
// A lookup reads its slot straight from the handle's index and holds only that
// slot's own lock while it copies the pointer: no table-wide lock that every
// lookup of every thread would share, so the cost of a lookup is the same at any
// fleet size and lookups of different objects never wait on each other. The slots
// live in chunks that never move once made; only filing and deleting take the
// table's lock.
class FleetTable {
public:
    static constexpr unsigned kIndexBits = 22;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
    static constexpr uint32_t kGenMask = (1u << (32 - kIndexBits)) - 1;

    FleetHandle Add(std::shared_ptr<CObject> object) {
        std::lock_guard lock(mu_);
        uint32_t index;
        const bool fresh = free_.empty();
        if (!fresh) {
            index = free_.front();
            free_.pop_front();
        } else {
            index = used_.load(std::memory_order_relaxed);
            if (index > kIndexMask) return 0;
            std::atomic<Slot*>& chunk = chunks_[index >> kChunkBits];
            if (!chunk.load(std::memory_order_relaxed)) {
                Slot* slots = nextChunk_.valid() ? nextChunk_.get() : NewChunk();
                if (!slots) return 0;
                chunk.store(slots, std::memory_order_release);
            }
            // Once the table outgrows half its first chunk, and then as each chunk comes
            // into use, the next one is made on a helper thread: the kernel clears a
            // fresh huge page on its first write, which on a virtual machine costs tens
            // of milliseconds that a large load would otherwise wait. A small fleet
            // makes no chunk it does not use.
            const bool ahead = (index & (kChunkSize - 1)) == 0 ? index != 0 : index == kChunkSize / 2;
            if (ahead && (index >> kChunkBits) + 1 < kChunkCount && !nextChunk_.valid()) {
                try {
                    nextChunk_ = std::async(std::launch::async, &FleetTable::NewChunk);
                } catch (const std::system_error&) {
                    // no thread to be had: the chunk is made when it is needed
                }
            }
        }
        Slot& slot = At(index);
        uint32_t generation;
        {
            SlotLock held(slot);
            slot.object = std::move(object);
            generation = slot.generation;
        }
        if (fresh) used_.store(index + 1, std::memory_order_release);
        count_.fetch_add(1, std::memory_order_relaxed);
        return (generation << kIndexBits) | index;
    }

    std::shared_ptr<CObject> Get(FleetHandle handle) const {
        const uint32_t index = handle & kIndexMask;
        const uint32_t generation = handle >> kIndexBits;
        if (generation == 0 || index >= used_.load(std::memory_order_acquire)) return nullptr;
        Slot& slot = At(index);
        SlotLock held(slot);
        return slot.generation == generation ? slot.object : nullptr;
    }

    // The object taken out (null for an unknown or stale handle); its handle is stale.
    std::shared_ptr<CObject> Remove(FleetHandle handle) {
        const uint32_t index = handle & kIndexMask;
        const uint32_t generation = handle >> kIndexBits;
        std::lock_guard lock(mu_);
        if (generation == 0 || index >= used_.load(std::memory_order_relaxed)) return nullptr;
        Slot& slot = At(index);
        std::shared_ptr<CObject> object;
        {
            SlotLock held(slot);
            if (slot.generation != generation || !slot.object) return nullptr;
            object = std::move(slot.object);
            slot.object = nullptr;
            // generation 0 is never issued: a slot that would reach it is retired
            slot.generation = generation == kGenMask ? 0 : generation + 1;
        }
        if (generation != kGenMask) free_.push_back(index);
        count_.fetch_sub(1, std::memory_order_relaxed);
        return object;
    }

    size_t size() const { return count_.load(std::memory_order_relaxed); }

private:
    // A chunk fits one huge page: a lookup in a large fleet then misses the
    // translation cache for its slot as seldom as for the object itself, which the
    // bulk load places in huge pages as well.
    static constexpr unsigned kChunkBits = 16;
    static constexpr uint32_t kChunkSize = 1u << kChunkBits;
    static constexpr size_t kChunkBytes = size_t(2) << 20;

    struct Slot {
        std::atomic<uint32_t> busy{0};
        uint32_t generation = 1;  // under busy
        std::shared_ptr<CObject> object;  // under busy
    };
    // Held for a copy or a move of the pointer only: nothing runs under it.
    class SlotLock {
    public:
        explicit SlotLock(Slot& slot) : slot_(slot) {
            for (int spins = 0; slot_.busy.exchange(1, std::memory_order_acquire) != 0;)
                while (slot_.busy.load(std::memory_order_relaxed) != 0)
                    if (++spins > 64) std::this_thread::yield();
        }
        ~SlotLock() { slot_.busy.store(0, std::memory_order_release); }
        SlotLock(const SlotLock&) = delete;
        SlotLock& operator=(const SlotLock&) = delete;

    private:
        Slot& slot_;
    };

    static_assert(sizeof(Slot) * kChunkSize <= kChunkBytes);

    // The slots of a chunk in a 2 MB block of their own (never given back: the table
    // lives as long as the process); null when the system has no memory left.
    static Slot* NewChunk() {
        Slot* slots = static_cast<Slot*>(fdport::AllocHugeBlock(kChunkBytes));
        if (!slots) return nullptr;
        for (uint32_t i = 0; i < kChunkSize; ++i) new (slots + i) Slot;
        return slots;
    }

    Slot& At(uint32_t index) const {
        return chunks_[index >> kChunkBits].load(std::memory_order_acquire)[index & (kChunkSize - 1)];
    }

    static constexpr uint32_t kChunkCount = (kIndexMask + 1) >> kChunkBits;
    std::atomic<Slot*> chunks_[kChunkCount] = {};
    std::future<Slot*> nextChunk_;   // the chunk after the last, being made
    std::atomic<uint32_t> used_{0};  // slots [0, used_) exist
    std::atomic<size_t> count_{0};
    std::mutex mu_;                  // filing and deleting
    std::deque<uint32_t> free_;
};

// Never destroyed: objects still filed at exit are deleted by the managers'
// destructors and by vehicles deleting their devices, which all go through it.
FleetTable& Table() {
    static auto* table = new FleetTable;
    return *table;
}

std::atomic<uint64_t> g_textGeneration{1};

}  // namespace

uint64_t FleetTextGeneration() { return g_textGeneration.load(std::memory_order_acquire); }
void BumpFleetTextGeneration() { g_textGeneration.fetch_add(1, std::memory_order_acq_rel); }

FleetHandle RegisterObject(const std::shared_ptr<CObject>& object) {
    if (!object) return 0;
    const FleetHandle handle = Table().Add(object);
    object->handle_ = handle;
    return handle;
}

std::shared_ptr<CObject> ResolveObject(FleetHandle handle) { return handle ? Table().Get(handle) : nullptr; }

void DeleteObject(FleetHandle handle) {
    std::shared_ptr<CObject> object = ResolveObject(handle);
    if (!object) return;
    object->Dispose();
    if (Table().Remove(handle)) object->handle_ = 0;
}

size_t LiveObjectCount() { return Table().size(); }

// ---------------------------------------------------------------------------
// Clock and address service

namespace {

std::atomic<TickSource> g_tick{nullptr};
std::atomic<LocalTimeSource> g_localTime{nullptr};
std::atomic<AddressParseQueue> g_addressQueue{nullptr};

}  // namespace

void SetClock(TickSource tick, LocalTimeSource localTime) {
    g_tick = tick;
    g_localTime = localTime;
}

uint32_t NowTick() {
    const TickSource tick = g_tick;
    return tick ? tick() : port::GetTickCount();
}

SYSTEMTIME NowLocal() {
    SYSTEMTIME now;
    const LocalTimeSource local = g_localTime;
    if (local) {
        local(now);
    } else {
        GetLocalTime(now);
    }
    return now;
}

void SetAddressParseQueue(AddressParseQueue queue) { g_addressQueue = queue; }

int QueueAddressParse(AddressParseCallback callback, void* user, int userValue, int longitude, int latitude) {
    const AddressParseQueue queue = g_addressQueue;
    return queue ? queue(callback, user, userValue, longitude, latitude) : 0;
}

}  // namespace fleetbase::fleet
