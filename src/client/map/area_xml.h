#pragma once
// The area file "dev_areas.xml" that terminals fetch to enforce fences on board:
// root "Areas", one "RpPoly_s" per fence with its name, id, fixed attributes, the
// number of latitude pieces and one "RpPoint_s" (Lat, Long) per coordinate pair.
#include <string>
#include <vector>

struct AreaFence {
    int id = 0;
    std::string name;  // as the marker record holds it (at most 32 bytes)
    std::string lons;  // comma-separated, as the marker record holds them
    std::string lats;
};

// A coordinate list split at every comma, empty pieces included; the text after the
// last comma is always a last piece (so "" gives one empty piece).
std::vector<std::string> SplitAreaList(const std::string& list);

// Writes the file (no XML declaration) whole over `path`; false when it cannot be
// written. `written` is the number of fences in it.
bool WriteAreasXml(const std::string& path, const std::vector<AreaFence>& fences, int& written);
