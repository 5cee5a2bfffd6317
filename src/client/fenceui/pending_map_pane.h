#pragma once
// Stand-in for the map pane's object drawing (CDlgPaneMap::InsertMarker and
// CDlgPaneMap::DeleteMarker): the fence dialogs draw the areas of the several-fences
// search through these hooks; without a map pane they do nothing.
#include <functional>

#include "fleetbase/map/map_records.h"

struct PendingMapPane {
    std::function<void(const _tagGPSMapMarker&)> insertMarker;
    std::function<void(int id)> deleteMarker;
};
PendingMapPane& GetPendingMapPane();
