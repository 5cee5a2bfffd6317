#pragma once
// Stands in for the event pane's monitor list, which puts the monitored vehicles on
// the main map and refreshes them from the running-state channel: every second the
// vehicles of the subscribed devices (all online vehicles while nothing is
// subscribed) that have a valid or last-known position are put on the map and
// moved, in slices so that a large fleet costs the GUI thread little per tick.
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"

class CDlgPaneMap;

class CMapVehicleMirror {
public:
    static constexpr size_t kSlice = 4000;  // vehicles refreshed per tick at most

    explicit CMapVehicleMirror(CDlgPaneMap& pane) : pane_(pane) {}
    ~CMapVehicleMirror();
    // One refresh step (the owner's timer).
    void Tick();
    // Puts one vehicle on the map or moves it; false when it has no position.
    bool Refresh(FleetHandle vehicle);
    size_t Count() const { return entries_.size(); }
    uint32_t EntryOf(int vehiId) const {
        auto it = entries_.find(vehiId);
        return it == entries_.end() ? 0 : it->second;
    }

private:
    CDlgPaneMap& pane_;
    std::unordered_map<int, uint32_t> entries_;  // vehicle id -> map entry
    std::vector<FleetHandle> round_;
    size_t next_ = 0;
};
