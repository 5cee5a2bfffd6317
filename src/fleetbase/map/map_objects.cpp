/*
 * Holds the user's map configuration and the stores of markers, points, lines and regions in two
 * process-wide instances. Records enter through the Add methods under their number and leave as
 * copies, so a caller never keeps a reference into a store. Markers, points and lines each have
 * their own lock. Names and remarks stay as the raw bytes received and are decoded at each read
 * with the current UTF-8 flag. The owner search walks the chosen stores and asks the device and
 * vehicle managers whose object each one is.
 */
#include "fleetbase/map/map_objects.h"

#include <cstdio>
#include <iterator>

#include "fleetbase/fleet/device_mgr.h"
#include "fleetbase/fleet/vehicle.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "port/codepage.h"

namespace fleetbase {

std::string FormatMillionths(int32_t value) {
    // Widened to 64 bits because -2147483648 has no positive counterpart in 32 bits; it comes out
    // as "-2147.483648".
    const int64_t v = value;
    const uint64_t magnitude = static_cast<uint64_t>(v < 0 ? -v : v);
    char text[32];
    // The sign is printed on its own because the whole part loses it for small values: -500000
    // splits into 0 and 500000 and must give "-0.500000". The remainder is padded to six digits,
    // so 1000005 gives "1.000005".
    std::snprintf(text, sizeof text, "%s%llu.%06llu", v < 0 ? "-" : "", static_cast<unsigned long long>(magnitude / 1000000),
                  static_cast<unsigned long long>(magnitude % 1000000));
    return text;
}

// ------------------------------------------------------------ map configuration

CUserMapConfig& CUserMapConfig::Instance() {
    static CUserMapConfig instance;
    return instance;
}

// Without a record the earlier values stay, yet the configuration still counts as loaded, so a
// caller polling IsLoadUserMapConfigFinish sees the end of loading in either case.
void CUserMapConfig::SetUserMapConfig(int hasRecord, const _tagUserMapConfig* record) {
    if (hasRecord && record) config_ = *record;
    loaded_ = 1;
}

std::wstring CUserMapConfig::GetCentreLong() const {
    if (config_.nCentreLong == 0) return {};
    return port::Utf8ToWide(FormatMillionths(config_.nCentreLong));
}

std::wstring CUserMapConfig::GetCentreLat() const {
    // Tests the longitude, as GetCentreLong does, so both texts are empty or filled together. A
    // centre on the equator with a longitude other than 0 gives "0.000000".
    if (config_.nCentreLong == 0) return {};
    return port::Utf8ToWide(FormatMillionths(config_.nCentreLat));
}

void CUserMapConfig::Reset() {
    config_ = {};
    loaded_ = 0;
}

// ------------------------------------------------------------ map objects

CVMgrMyMapInfomation& CVMgrMyMapInfomation::Instance() {
    static CVMgrMyMapInfomation instance;
    return instance;
}

int CVMgrMyMapInfomation::AddMapMarker(const _tagGPSMapMarker& marker) {
    CAutoLock lock(&markerLock_);
    markers_[marker.nID] = marker;
    return 1;
}

int CVMgrMyMapInfomation::AddMapPoint(const _tagGPSMapMarker& point) {
    CAutoLock lock(&pointLock_);
    points_[point.nID] = point;
    return 1;
}

int CVMgrMyMapInfomation::AddMapLine(const _tagGPSMapLine& line) {
    // The record is over 200 KB, so it is copied to the heap before the lock is taken; under the
    // lock only a pointer moves.
    auto copy = std::make_unique<_tagGPSMapLine>(line);
    CAutoLock lock(&lineLock_);
    lines_[line.nID] = std::move(copy);
    return 1;
}

int CVMgrMyMapInfomation::AddAdministiveRegion(const _tagAdministrativeRegions& region) {
    // Region 5 gets key 99995. A second region with the same id is dropped, and the answer is
    // still 1.
    regions_.emplace(100000 - region.nID, region);
    return 1;
}

// On a miss `out` is left as it was, so check the result before using it.
int CVMgrMyMapInfomation::FindMapMarker(int id, _tagGPSMapMarker& out) {
    CAutoLock lock(&markerLock_);
    const auto it = markers_.find(id);
    if (it == markers_.end()) return 0;
    out = it->second;
    return 1;
}

int CVMgrMyMapInfomation::FindMapPoint(int id, _tagGPSMapMarker& out) {
    CAutoLock lock(&pointLock_);
    const auto it = points_.find(id);
    if (it == points_.end()) return 0;
    out = it->second;
    return 1;
}

int CVMgrMyMapInfomation::FindMapLine(int id, _tagGPSMapLine& out) {
    CAutoLock lock(&lineLock_);
    const auto it = lines_.find(id);
    if (it == lines_.end()) return 0;
    out = *it->second;
    return 1;
}

int CVMgrMyMapInfomation::FindAdministiveRegion(int key, _tagAdministrativeRegions& out) const {
    const auto it = regions_.find(key);
    if (it == regions_.end()) return 0;
    out = it->second;
    return 1;
}

std::vector<_tagGPSMapMarker> CVMgrMyMapInfomation::GetMarkers() {
    CAutoLock lock(&markerLock_);
    std::vector<_tagGPSMapMarker> out;
    out.reserve(markers_.size());
    for (const auto& [id, m] : markers_) out.push_back(m);
    return out;
}

std::vector<_tagGPSMapMarker> CVMgrMyMapInfomation::GetPoints() {
    CAutoLock lock(&pointLock_);
    std::vector<_tagGPSMapMarker> out;
    out.reserve(points_.size());
    for (const auto& [id, m] : points_) out.push_back(m);
    return out;
}

std::vector<std::unique_ptr<_tagGPSMapLine>> CVMgrMyMapInfomation::GetLines() {
    CAutoLock lock(&lineLock_);
    std::vector<std::unique_ptr<_tagGPSMapLine>> out;
    out.reserve(lines_.size());
    // Each line is copied in full while the lock is held, so a later AddMapLine or Clear can't
    // touch what the caller got.
    for (const auto& [id, l] : lines_) out.push_back(std::make_unique<_tagGPSMapLine>(*l));
    return out;
}

std::wstring CVMgrMyMapInfomation::Text(const char* field, size_t size) const {
    // The flag is read at each call, so SetFormatUtf8 also changes how records stored earlier are
    // read.
    return port::NarrowToWide(port::FieldText(field, size), utf8_ != 0);
}

std::wstring CVMgrMyMapInfomation::GetMarkerName(const _tagGPSMapMarker& marker) const {
    return Text(marker.szName, sizeof marker.szName);
}

std::wstring CVMgrMyMapInfomation::GetMarkerRemark(const _tagGPSMapMarker& marker) const {
    return Text(marker.szRemark, sizeof marker.szRemark);
}

// Each lock is released before the next store is searched, so two store locks are never held
// together. A marker hides a point or line with the same number.
std::wstring CVMgrMyMapInfomation::GetMarkerName(int id) {
    {
        CAutoLock lock(&markerLock_);
        if (const auto it = markers_.find(id); it != markers_.end()) return GetMarkerName(it->second);
    }
    {
        CAutoLock lock(&pointLock_);
        if (const auto it = points_.find(id); it != points_.end()) return GetMarkerName(it->second);
    }
    {
        CAutoLock lock(&lineLock_);
        if (const auto it = lines_.find(id); it != lines_.end())
            return Text(it->second->szName, sizeof it->second->szName);
    }
    // Region names are UTF-16 and so bypass Text and its UTF-8 flag.
    if (const auto it = regions_.find(id); it != regions_.end())
        return port::Utf16ToWide(port::FieldText(it->second.szFullName, std::size(it->second.szFullName)));
    return {};
}

bool CVMgrMyMapInfomation::MatchOwner(const char* remark, size_t remarkSize, const char* owner) {
    if (!owner || !remark) return false;
    const std::string_view text = port::FieldText(remark, remarkSize);
    if (text.empty()) return false;
    const fleet::DevicePtr device = fleet::CVMgrDevice::Instance().FindByIDNO(owner);
    if (!device) return false;
    // the vehicle's name is looked up only when an item is not the identity itself
    bool nameKnown = false;
    std::wstring vehicleName;
    size_t start = 0;
    // Items are compared as they stand, with no trimming: "A1, B2" yields "A1" and " B2", and the
    // second does not equal "B2". After a trailing comma `start` equals the text size, which
    // substr allows, and the last item is empty.
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string_view item =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (item == owner) return true;
        if (!nameKnown) {
            nameKnown = true;
            fleet::VehiclePtr vehicle = fleet::Resolve<fleet::CVehicleBase>(device->GetDevVehicleHandle());
            if (!vehicle) vehicle = fleet::CVehicleBaseMgr::Instance().FindVehicleFromDev(owner);
            if (vehicle) vehicleName = vehicle->GetVehiName();
        }
        // The name must not be empty, or a blank item between two commas could match a vehicle
        // without a name.
        if (!vehicleName.empty() && port::AnsiToWide(item) == vehicleName) return true;
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
    }
}

std::vector<std::pair<int, std::wstring>> CVMgrMyMapInfomation::GetOwnedObjects(int kind, const char* owner) {
    std::vector<std::pair<int, std::wstring>> out;
    const bool points = kind == 1 || kind == -1;
    const bool markers = kind == 2 || kind == 3 || kind == 10 || kind == -1;
    const bool lines = kind == 4 || kind == -1;
    // Points and markers share one record type and so one walk; lines are walked separately below.
    // Names come from the overload that takes a record, since the one that takes an id locks the
    // stores itself.
    auto walk = [&](CMutexLock& lock, const std::map<int, _tagGPSMapMarker>& store) {
        CAutoLock guard(&lock);
        for (const auto& [id, m] : store)
            if (MatchOwner(m.szRemark, sizeof m.szRemark, owner)) out.emplace_back(id, GetMarkerName(m));
    };
    if (points) walk(pointLock_, points_);
    if (markers) walk(markerLock_, markers_);
    if (lines) {
        CAutoLock guard(&lineLock_);
        for (const auto& [id, l] : lines_)
            if (MatchOwner(l->szRemark, sizeof l->szRemark, owner))
                out.emplace_back(id, Text(l->szName, sizeof l->szName));
    }
    return out;
}

void CVMgrMyMapInfomation::Clear() {
    {
        CAutoLock lock(&markerLock_);
        markers_.clear();
    }
    {
        CAutoLock lock(&pointLock_);
        points_.clear();
    }
    {
        CAutoLock lock(&lineLock_);
        lines_.clear();
    }
    regions_.clear();
    utf8_ = 0;
}

}  // namespace fleetbase
