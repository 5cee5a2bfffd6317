#include "fleetbase/fleet/fleet_object.h"

#include <atomic>

#include "fleetbase/fleet/fleet_services.h"
#include "port/handle_table.h"
#include "port/tick.h"

namespace fleetbase::fleet {

namespace {

// Never destroyed: objects still filed at exit are deleted by the managers'
// destructors and by vehicles deleting their devices, which all go through it.
port::HandleTable<CObject>& Table() {
    static auto* table = new port::HandleTable<CObject>;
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

std::shared_ptr<CObject> ResolveObject(FleetHandle handle) { return Table().Get(handle); }

void DeleteObject(FleetHandle handle) {
    std::shared_ptr<CObject> object = Table().Get(handle);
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
