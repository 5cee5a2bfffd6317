#pragma once
// What one map holds: vehicles under the caller's keys, markers (points, polygons,
// circles, lines, regions) and tracks. Positions are in the drawing datum, as
// world fractions (projection.h).
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "outside/geomap/view/projection.h"

namespace geomapview {

// A vehicle's menu: groups (caption, has sub-items) with their items by index.
struct VehicleMenu {
    struct Group {
        QString caption;
        int flag = 0;
        std::map<int, QString> items;
    };
    std::map<int, Group> groups;
};

// One vehicle, kept small: the map may hold 100,000 of them. Its texts live in one
// UTF-8 buffer: name, speed, time and state, each ended by a zero.
struct MapVehicle {
    enum : uint8_t { kPlaced = 1, kSelected = 2 };
    WorldPt pos;
    uint32_t key = 0;
    int16_t direction = 0;
    uint8_t image = 0;  // state colour, map image 0-11
    uint8_t flags = 0;
    uint16_t iconType = 0;
    QByteArray texts;

    bool placed() const { return flags & kPlaced; }
    // Map images that stand for an alarm: never hidden in a cluster.
    bool alarmed() const { return image == 3 || image == 8 || image == 11; }
    QString Text(int index) const;  // 0 name, 1 speed, 2 time, 3 state
    void SetText(int index, const QString& text);
    void SetTexts(const QString& name, const QString& speed, const QString& time, const QString& state);
};

class VehicleStore {
public:
    bool Insert(uint32_t key);  // false when the key is taken
    bool Remove(uint32_t key);
    MapVehicle* Find(uint32_t key);
    const MapVehicle* Find(uint32_t key) const;
    const std::vector<MapVehicle>& all() const { return vehicles_; }
    size_t size() const { return vehicles_.size(); }
    VehicleMenu& MenuOf(uint32_t key) { return menus_[key]; }
    const VehicleMenu* FindMenu(uint32_t key) const;
    void Clear();

private:
    std::vector<MapVehicle> vehicles_;
    std::unordered_map<uint32_t, uint32_t> index_;
    std::unordered_map<uint32_t, VehicleMenu> menus_;
};

// Marker kinds as the callers give them.
enum MarkerKind { kKindPoint = 1, kKindObject = 2, kKindRect = 3, kKindLine4 = 4, kKindLine = 9, kKindCircle = 10 };

struct MapShape {
    int32_t id = 0;
    int kind = 0;  // 0 until updated: drawn only then
    QString name;
    std::vector<std::vector<WorldPt>> rings;
    int category = 0;
    QColor colour = QColor(0, 0, 255);
    QString popup;  // caller's markup, restricted when shown
    QString label;
    double radiusMetres = 0;  // circles
    double centreLat = 0;     // circles: for the scale at the centre
    bool isLine() const { return kind == kKindLine || kind == kKindLine4; }
    bool isArea() const { return kind == kKindObject || kind == kKindRect; }
};

struct TrackMarker {
    int id = 0;
    int icon = 0;
    QString name, text, state, speed, time;
    WorldPt pos;
    bool placed = false;
    int direction = 0;
    int kind = 0;
    int flag = 0;
};

struct MapTrack {
    uint32_t handle = 0;
    QColor colour = QColor(0, 90, 255);
    std::vector<WorldPt> points;  // drawn
    std::vector<WorldPt> queued;  // pushed, not yet drawn
    std::map<int, TrackMarker> markers;
    int selectedMarker = -1;
};

// Parses a colour text of six hex digits ("FF0000"; a leading '#' or "0x" is
// accepted); nullopt-like invalid colour for anything else.
QColor ParseColourText(const QString& text);

}  // namespace geomapview
