#pragma once
// Fleet objects (devices, vehicles, groups) and their 32-bit handles. Every object
// made by a factory or a manager is filed in one handle table; a handle is a slot
// index with a generation, never an address. Deleting an object makes its handle
// stale at once: it then resolves to nothing, like handle 0. An object that a
// thread still holds through a resolved pointer stays in memory until released.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "fleetbase/fleet/bulk_arena.h"

namespace fleetbase::fleet {

using FleetHandle = uint32_t;

// Base of every fleet object.
class CObject {
public:
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // The handle this object is filed under; 0 once it was deleted or never filed.
    FleetHandle Handle() const { return handle_; }

    // Called once when the object is deleted through its handle: releases what it
    // owns (a vehicle deletes its devices). Runs before the handle goes stale.
    virtual void Dispose() {}

protected:
    CObject() = default;

private:
    friend FleetHandle RegisterObject(const std::shared_ptr<CObject>& object);
    friend void DeleteObject(FleetHandle handle);
    FleetHandle handle_ = 0;
};

// Files an object; returns its new handle (0 when the table is full).
FleetHandle RegisterObject(const std::shared_ptr<CObject>& object);
// The object behind a handle, or null for 0, a stale or an unknown handle.
std::shared_ptr<CObject> ResolveObject(FleetHandle handle);
// Deletes the object behind a handle (Dispose, then the handle goes stale); nothing
// for 0 or a stale handle.
void DeleteObject(FleetHandle handle);
// Number of live objects (tests and benchmarks).
size_t LiveObjectCount();

// Bumped whenever a text the fleet search looks at may have changed (a vehicle's
// information record or device list, a device's relation record): searches keep a
// lowered copy of those texts and rebuild it when this moves.
uint64_t FleetTextGeneration();
void BumpFleetTextGeneration();

template <class T>
std::shared_ptr<T> Resolve(FleetHandle handle) {
    // The resolved reference is handed on, not copied: one count taken per call.
    std::shared_ptr<CObject> object = ResolveObject(handle);
    if (T* typed = dynamic_cast<T*>(object.get())) return std::shared_ptr<T>(std::move(object), typed);
    return nullptr;
}

// Makes an object (in the thread's bulk arena when one is open) and files it; null
// when it cannot be filed.
template <class T, class... Args>
std::shared_ptr<T> MakeObject(Args&&... args) {
    static_assert(std::is_base_of_v<CObject, T>);
    std::shared_ptr<T> object = MakeBulkShared<T>(std::forward<Args>(args)...);
    if (RegisterObject(object) == 0) return nullptr;
    return object;
}

}  // namespace fleetbase::fleet
