#pragma once
// Stand-in for the map object point editor (CDlgUpdateMarker with SetPoints,
// GetRadius and the edited lists): the marker dialog's "edit points" goes through this
// hook; without it the points stay as they are.
#include <functional>
#include <optional>
#include <string>

struct EditedPoints {
    std::string lons, lats;
    int radius = 0;
};
// (longitudes, latitudes, type, radius) -> the edited points, or nothing when cancelled.
using PointEditorHook =
    std::function<std::optional<EditedPoints>(const std::string&, const std::string&, int type, int radius)>;
PointEditorHook& GetPendingPointEditor();
