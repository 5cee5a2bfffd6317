#pragma once
// The user's map configuration and map objects (markers, points, lines,
// administrative regions), kept from login until the library unloads.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fleetbase/map/map_records.h"
#include "foundation/mutex_lock.h"

namespace fleetbase {

class CUserMapConfig {
public:
    static CUserMapConfig& Instance();

    // Copies the record when `hasRecord` is nonzero; marks the configuration loaded.
    void SetUserMapConfig(int hasRecord, const _tagUserMapConfig* record);
    int IsLoadUserMapConfigFinish() const { return loaded_; }
    _tagUserMapConfig GetUserMapConfig() const { return config_; }
    int GetMapType() const { return config_.nMapType; }
    int GetMapZoom() const { return config_.nZoom; }
    // The centre in degrees with six decimals; empty while the centre longitude is 0.
    std::wstring GetCentreLong() const;
    std::wstring GetCentreLat() const;

    void Reset();  // back to the state at load (tests)

private:
    _tagUserMapConfig config_{};
    int loaded_ = 0;
};

class CVMgrMyMapInfomation {
public:
    static CVMgrMyMapInfomation& Instance();

    // Store a copy, replacing an object with the same id.
    int AddMapMarker(const _tagGPSMapMarker& marker);
    int AddMapPoint(const _tagGPSMapMarker& point);
    int AddMapLine(const _tagGPSMapLine& line);
    // Stored under 100000 minus the region id; an existing key keeps its region.
    int AddAdministiveRegion(const _tagAdministrativeRegions& region);

    int FindMapMarker(int id, _tagGPSMapMarker& out);
    int FindMapPoint(int id, _tagGPSMapMarker& out);
    int FindMapLine(int id, _tagGPSMapLine& out);
    // `key` is the region's map-object number (100000 minus its id).
    int FindAdministiveRegion(int key, _tagAdministrativeRegions& out) const;

    std::vector<_tagGPSMapMarker> GetMarkers();
    std::vector<_tagGPSMapMarker> GetPoints();
    // Copies of every line, in id order (each line is a large record).
    std::vector<std::unique_ptr<_tagGPSMapLine>> GetLines();

    std::wstring GetMarkerName(const _tagGPSMapMarker& marker) const;
    std::wstring GetMarkerRemark(const _tagGPSMapMarker& marker) const;
    // Marker store, point store, line store, then the region store (id as key,
    // full name); empty when nothing matches.
    std::wstring GetMarkerName(int id);

    // Owner test of a chooser: the remark (a ","-separated list of owners) names the
    // owner when one item equals the owner text byte for byte, or, read in the ANSI
    // code page, equals the name of the vehicle of the owner device. Fails for a
    // null owner, an empty remark and an owner that is no known device.
    static bool MatchOwner(const char* remark, size_t remarkSize, const char* owner);
    // (id, name) of the objects whose remark names the owner, from the stores a
    // chooser kind selects: 1 points; 2, 3 and 10 markers; 4 lines; -1 points, then
    // markers, then lines; any other kind none. Each store is walked in id order
    // under its own lock (store lock before the device manager's lock).
    std::vector<std::pair<int, std::wstring>> GetOwnedObjects(int kind, const char* owner);

    int GetFormatUtf8() const { return utf8_; }
    void SetFormatUtf8(int utf8) { utf8_ = utf8; }

    void Clear();  // empties every store (tests)

private:
    std::wstring Text(const char* field, size_t size) const;

    CMutexLock markerLock_;
    std::map<int, _tagGPSMapMarker> markers_;
    CMutexLock lineLock_;
    std::map<int, std::unique_ptr<_tagGPSMapLine>> lines_;
    CMutexLock pointLock_;
    std::map<int, _tagGPSMapMarker> points_;
    std::map<int, _tagAdministrativeRegions> regions_;
    int utf8_ = 0;
};

// Six decimals of a coordinate in millionths of a degree, as "%f" of the value
// divided by 1 000 000 writes it (and whatever the process's locale).
std::string FormatMillionths(int32_t value);

}  // namespace fleetbase
