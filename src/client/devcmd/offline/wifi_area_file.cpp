/*
 * Turns map fences into a TinyXML tree and hands it out as text or as a file. AreaPointsOf makes
 * points from one marker's coordinate lists, BuildDocument gathers them for the whole list, and
 * the two public builders differ in where the finished tree goes. One refused fence ends the whole
 * build.
 */
#include "wifi_area_file.h"

#include <tinyxml.h>
#include <unistd.h>

#include <cstdio>

#include "ofl_records.h"
#include "port/codepage.h"

namespace fdofl {
namespace {

void AddText(TiXmlElement& parent, const char* name, const std::string& text) {
    TiXmlElement child(name);
    // InsertEndChild stores a copy, so the text must be in the child before the child goes into
    // its parent.
    child.InsertEndChild(TiXmlText(text.c_str()));
    parent.InsertEndChild(child);
}

// Null entries are skipped. The root enters `doc` after the last fence, so a refusal leaves `doc`
// empty.
bool BuildDocument(const std::vector<const _tagGPSMapMarker*>& fences, TiXmlDocument& doc, AreaFileResult& result) {
    TiXmlElement root("Areas");
    for (const _tagGPSMapMarker* m : fences) {
        if (!m) continue;
        const std::string name(port::FieldText(m->szName, sizeof m->szName));
        auto points = AreaPointsOf(*m);
        if (!points) {
            result.badFence = name;
            return false;
        }
        TiXmlElement poly("RpPoly_s");
        AddText(poly, "name", name);
        AddText(poly, "id", IntToText(m->nID));
        AddText(poly, "attr", "2048");
        AddText(poly, "num", IntToText(int32_t(points->size())));
        for (const AreaPoint& p : *points) {
            TiXmlElement point("RpPoint_s");
            AddText(point, "Lat", p.lat);
            AddText(point, "Long", p.lng);
            poly.InsertEndChild(point);
        }
        root.InsertEndChild(poly);
    }
    doc.InsertEndChild(root);
    return true;
}

}  // namespace

std::optional<std::vector<AreaPoint>> AreaPointsOf(const _tagGPSMapMarker& m) {
    std::vector<std::string> lats, lngs;
    SplitText(std::string(port::FieldText(m.szLatitude, sizeof m.szLatitude)), ",", lats);
    SplitText(std::string(port::FieldText(m.szLongitude, sizeof m.szLongitude)), ",", lngs);
    if (lats.size() == 2 && lngs.size() == 2) {
        // a rectangle by two corners: each pair in text order, then the four corners
        if (lats[1] < lats[0]) std::swap(lats[0], lats[1]);
        if (lngs[1] < lngs[0]) std::swap(lngs[0], lngs[1]);
        // The corners run round the edge: "22.6,22.5" with "114.1,113.9" gives (22.5, 113.9),
        // (22.5, 114.1), (22.6, 114.1), (22.6, 113.9).
        lats = {lats[0], lats[0], lats[1], lats[1]};
        lngs = {lngs[0], lngs[1], lngs[1], lngs[0]};
    }
    if (lats.size() != lngs.size()) return std::nullopt;
    std::vector<AreaPoint> out;
    out.reserve(lats.size());
    for (size_t i = 0; i < lats.size(); ++i) out.push_back({lats[i], lngs[i]});
    return out;
}

// `xml` is assigned on success alone; after a refusal it keeps its old text.
AreaFileResult BuildAreaXml(const std::vector<const _tagGPSMapMarker*>& fences, std::string& xml) {
    AreaFileResult result;
    TiXmlDocument doc;
    if (!BuildDocument(fences, doc, result)) return result;
    TiXmlPrinter printer;
    doc.Accept(&printer);
    xml = printer.CStr();
    result.ok = true;
    return result;
}

AreaFileResult WriteAreaXml(const std::vector<const _tagGPSMapMarker*>& fences, const std::string& path) {
    AreaFileResult result;
    TiXmlDocument doc;
    if (!BuildDocument(fences, doc, result)) return result;
    // The temporary file lies beside the target, so the rename stays on one file system and
    // replaces the old file in one step.
    const std::string tmp = path + ".part";
    if (!doc.SaveFile(tmp.c_str()) || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        result.writeFailed = true;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace fdofl
