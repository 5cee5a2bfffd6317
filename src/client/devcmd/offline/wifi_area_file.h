#pragma once
// The Wi-Fi area file of the Wi-Fi area sender: the chosen fences (user map markers)
// as an XML document, root "Areas", one "RpPoly_s" per fence with its name, id,
// attribute 2048, point count and points. A fence whose latitude and longitude lists
// hold different numbers of values is refused (its name is reported), except the
// rectangle given by two corners, which becomes four points.
#include <optional>
#include <string>
#include <vector>

#include "fleetbase/map/map_records.h"

namespace fdofl {

struct AreaPoint {
    std::string lat, lng;
};
// The points of one fence; nullopt when its lists differ in length.
std::optional<std::vector<AreaPoint>> AreaPointsOf(const _tagGPSMapMarker& marker);

struct AreaFileResult {
    bool ok = false;
    std::string badFence;  // the name of the refused fence (record text), when one was
    bool writeFailed = false;
};
// The document's text (TinyXML's layout) for the fences in order.
AreaFileResult BuildAreaXml(const std::vector<const _tagGPSMapMarker*>& fences, std::string& xml);
// Builds the document and writes it to `path` (through a temporary file renamed into
// place); `writeFailed` when the file could not be written.
AreaFileResult WriteAreaXml(const std::vector<const _tagGPSMapMarker*>& fences, const std::string& path);

}  // namespace fdofl
