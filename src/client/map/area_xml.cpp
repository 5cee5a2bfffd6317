/*
 * Turns a list of fences into an XML tree with TinyXML and saves it under a temporary name before
 * renaming it over the target. Each fence's latitude and longitude texts are split the same way
 * and paired by position, and the pieces are written as text without conversion to numbers.
 */
#include "area_xml.h"

#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>

namespace {

void AddText(TiXmlElement& parent, const char* name, const std::string& text) {
    TiXmlElement e(name);
    // TinyXML inserts a copy of the node, so each element must be filled before it is added to its
    // parent.
    e.InsertEndChild(TiXmlText(text.c_str()));
    parent.InsertEndChild(e);
}

}  // namespace

std::vector<std::string> SplitAreaList(const std::string& list) {
    std::vector<std::string> pieces;
    size_t at = 0;
    for (;;) {
        const size_t comma = list.find(',', at);
        if (comma == std::string::npos) {
            pieces.push_back(list.substr(at));
            return pieces;
        }
        pieces.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
}

bool WriteAreasXml(const std::string& path, const std::vector<AreaFence>& fences, int& written) {
    written = 0;
    TiXmlDocument doc;
    TiXmlElement areas("Areas");
    for (const AreaFence& f : fences) {
        TiXmlElement poly("RpPoly_s");
        std::string name = f.name.substr(0, std::min<size_t>(f.name.size(), 32));
        // A name taken from a fixed-size field may carry zero padding; the text ends at the first
        // zero byte, or stays whole without one.
        name = name.substr(0, name.find('\0'));
        AddText(poly, "name", name);
        AddText(poly, "id", std::to_string(f.id));
        AddText(poly, "attr", "0");
        AddText(poly, "btime", "0,0,0,0,0,0");
        AddText(poly, "etime", "0,0,0,0,0,0");
        AddText(poly, "maxspd", "80");
        AddText(poly, "ostime", "30");
        const auto lats = SplitAreaList(f.lats), lons = SplitAreaList(f.lons);
        AddText(poly, "num", std::to_string(lats.size()));
        // Stops at the shorter list, so a piece without a partner gives no point.
        for (size_t i = 0; i < std::min(lats.size(), lons.size()); ++i) {
            TiXmlElement point("RpPoint_s");
            AddText(point, "Lat", lats[i]);
            AddText(point, "Long", lons[i]);
            poly.InsertEndChild(point);
        }
        areas.InsertEndChild(poly);
        ++written;
    }
    doc.InsertEndChild(areas);
    // written beside the file, then put in its place whole
    const std::string tmp = path + ".new";
    if (!doc.SaveFile(tmp.c_str())) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}
