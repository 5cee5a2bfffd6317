#pragma once
// A fleet tree's fill worked out ahead as a list of insertions in the tree's final
// order: groups and vehicles already placed as the sibling comparator orders them, so
// the tree needs no sort afterwards and can be filled a slice at a time. The plan
// reads only the fleet objects (no window), so it is built on any thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <QtCore/QString>

#include "fleetbase/fleet/common_fleet.h"
#include "port/ui/portui.h"

namespace fddevtree {

// The sort key of one sibling (item data: a group or vehicle handle).
struct SortKey {
    int kind = 2;  // 0 group, 1 vehicle, 2 anything else
    int online = 0;
    int type = 0;
    std::wstring name;
};
SortKey SortKeyOf(portui::LPARAM data);
// <0, 0, >0 as the sibling order of the fleet trees has it.
int CompareSortKeys(const SortKey& a, const SortKey& b);

struct FillOptions {
    int key = 0;               // parent id of the top-level groups (-1 in edition 15)
    bool withVehicles = true;  // vehicles go into the groups
    bool ownTopItems = false;  // top-level groups get items of their own
    bool expand = false;       // every group item is expanded (setting 96)
};

struct FillOp {
    enum Kind : uint8_t { kGroup, kVehicle, kExpand };
    Kind kind = kVehicle;
    int parent = 0;  // slot of the parent item; slot 0 is the fleet root
    int slot = -1;   // a group: the slot its item fills; an expansion: the slot expanded
    int id = 0;      // group id or vehicle id
    FleetHandle handle = 0;
    // a vehicle's item as the plan read it: its device icon, map image (3: in
    // alarm), channel count and name
    int icon = 0;
    int mapImage = 0;
    int channels = 0;
    QString name;
};

struct FillPlan {
    std::vector<FillOp> ops;  // in tree order (parents before their children)
    // The vehicle operations in fleet order (groups depth first, each group's own
    // vehicles after its sub-groups): the order vehicles join the alarm list.
    std::vector<int> joinOrder;
    int slotCount = 1;
};

// Reads the groups and vehicles and orders them. False (the plan incomplete) when
// `cancel` became true meanwhile.
bool BuildFillPlan(const FillOptions& options, FillPlan& plan, const std::atomic<bool>* cancel = nullptr);

}  // namespace fddevtree
