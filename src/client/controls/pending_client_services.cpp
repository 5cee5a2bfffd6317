/*
 * Forwards a vehicle id to the installed hook, and does nothing when there is none.
 */
#include "pending_client_services.h"

namespace cwpending {
namespace {

std::function<void(int)>& TrackHook() {
    static std::function<void(int)> hook;
    return hook;
}

}  // namespace

void SetTrackVehicle(int vehicleId) {
    // Calls a copy, so a hook may replace itself while running.
    if (auto hook = TrackHook()) hook(vehicleId);
}

void SetTrackVehicleHook(std::function<void(int)> hook) { TrackHook() = std::move(hook); }

}  // namespace cwpending
