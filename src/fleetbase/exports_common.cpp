// The exported functions of the map services: thin wrappers over the library's
// singletons.
#include <cstdlib>
#include <cstring>

#include "fleetbase/array_block.h"
#include "fleetbase/common_map.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/map/addr_parse.h"
#include "fleetbase/map/gps_convert.h"
#include "fleetbase/map/line_info.h"
#include "fleetbase/map/map_objects.h"

using namespace fleetbase;

namespace {

// Copies a list into a new block that belongs to the caller. An empty list leaves `*array` as it
// was, so callers must go by `count` and not test the pointer. T is deduced from both arguments,
// so the list must hold the records themselves and not pointers to them.
template <class T>
void HandOut(const std::vector<T>& items, T** array, int& count) {
    // Set before `array` is looked at, so passing a null `array` asks for the number alone: three
    // items give a count of 3 and no block is made.
    count = static_cast<int>(items.size());
    if (count > 0 && array) {
        T* block = NewArrayBlock(items.data(), items.size());
        if (!block) count = 0;  // no memory: an empty answer rather than a count without a block
        else *array = block;
    }
}

}  // namespace

// Reverse geocoding

int COMMONADDRPARSE_Init() { return CGPSAddreeParseManager::Instance().Init(); }
// Acts on the one shared parser, so it takes effect for every user of these functions and not just
// for the caller.
int COMMONADDRPARSE_Free() { return CGPSAddreeParseManager::Instance().Free(); }
int COMMONADDRPARSE_IsInit() { return CGPSAddreeParseManager::Instance().IsInit(); }
void COMMONADDRPARSE_SetMapType(int type) { CGPSAddreeParseManager::Instance().SetMapType(type); }
// Longitude comes before latitude here and in the two lookups below. Both are plain ints, so the
// compiler does not notice when they are swapped.
int COMMONADDRPARSE_AddGPSAddressParse(COMMONADDRPARSE_Callback callback, void* user, int userValue, int longitude,
                                       int latitude) {
    return CGPSAddreeParseManager::Instance().AddGPSAddressParse(callback, user, userValue, longitude, latitude);
}
int COMMONADDRPARSE_GetGPSAddress(int longitude, int latitude, std::wstring& address) {
    return CGPSAddreeParseManager::Instance().GetGPSAddress(longitude, latitude, address);
}
int COMMONADDRPARSE_GetGPSCity(int longitude, int latitude, std::wstring& city) {
    return CGPSAddreeParseManager::Instance().GetGPSCity(longitude, latitude, city);
}

// Datum conversion

void COMMONGPSCONVERT_GPSConvert(int /*devId*/, _tagGPSVehicleGps* gps) {
    // The device id plays no part: the record is converted in place whether or not such a device
    // exists, unlike in the overload by IDNO.
    if (gps) CGpsConvert::Instance().GPSConvert(*gps);
}
void COMMONGPSCONVERT_GPSConvert(const char* devIdno, _tagGPSVehicleGps* gps) {
    // The null tests come first so that the device lookup never gets a null IDNO. Handle 0 means
    // no such device; the record then stays unconverted, and as nothing is returned the caller is
    // not told.
    if (!gps || !devIdno || COMMONMGRDEV_FindDvsDeviceByIDNO(devIdno) == 0) return;
    CGpsConvert::Instance().GPSConvert(*gps);
}
int COMMONGPSCONVERT_MarkerConvert(_tagGPSMapMarker* marker) { return CGpsConvert::Instance().MarkerConvert(marker); }
int COMMONGPSCONVERT_Convert(int srcKind, double x, double y, int dstKind, double* outX, double* outY) {
    return CGpsConvert::Instance().Convert(srcKind, x, y, dstKind, outX, outY);
}
int COMMONGPSCONVERT_GetCurMapType() { return CGpsConvert::Instance().GetCurMapType(); }
int COMMONGPSCONVERT_GetCurMapGPSType() { return CGpsConvert::Instance().GetCurMapGPSType(); }

// User map configuration

void COMMONMAPCFG_SetUserMapConfig(int hasRecord, const _tagUserMapConfig* record) {
    CUserMapConfig::Instance().SetUserMapConfig(hasRecord, record);
}
int COMMONMAPCFG_IsLoadUserMapConfigFinish() { return CUserMapConfig::Instance().IsLoadUserMapConfigFinish(); }
// Returns the whole configuration by value. The getters below are separate calls, so values read
// one after the other can belong to different configurations if COMMONMAPCFG_SetUserMapConfig runs
// in between.
_tagUserMapConfig COMMONMAPCFG_GetUserMapConfig() { return CUserMapConfig::Instance().GetUserMapConfig(); }
int COMMONMAPCFG_GetMapType() { return CUserMapConfig::Instance().GetMapType(); }
int COMMONMAPCFG_GetMapZoom() { return CUserMapConfig::Instance().GetMapZoom(); }
std::wstring COMMONMAPCFG_GetCentreLong() { return CUserMapConfig::Instance().GetCentreLong(); }
std::wstring COMMONMAPCFG_GetCentreLat() { return CUserMapConfig::Instance().GetCentreLat(); }

// Map objects

int COMMONMYMAP_AddMapMarker(const _tagGPSMapMarker* marker) {
    // The manager takes a reference, so a null record has to be stopped here; it answers 0. The
    // other Add functions for map objects do the same.
    return marker ? CVMgrMyMapInfomation::Instance().AddMapMarker(*marker) : 0;
}
int COMMONMYMAP_AddMapPoint(const _tagGPSMapMarker* point) {
    // Points and markers share one record type, so the compiler does not catch a point handed to
    // the marker functions or the other way round.
    return point ? CVMgrMyMapInfomation::Instance().AddMapPoint(*point) : 0;
}
int COMMONMYMAP_AddMapLine(const _tagGPSMapLine* line) {
    return line ? CVMgrMyMapInfomation::Instance().AddMapLine(*line) : 0;
}
int COMMONMYMAP_AddAdministiveRegion(const _tagAdministrativeRegions* region) {
    return region ? CVMgrMyMapInfomation::Instance().AddAdministiveRegion(*region) : 0;
}
int COMMONMYMAP_FindMapMarker(int id, _tagGPSMapMarker& marker) {
    return CVMgrMyMapInfomation::Instance().FindMapMarker(id, marker);
}
int COMMONMYMAP_FindMapPoint(int id, _tagGPSMapMarker& point) {
    return CVMgrMyMapInfomation::Instance().FindMapPoint(id, point);
}
int COMMONMYMAP_FindMapLine(int id, _tagGPSMapLine& line) {
    return CVMgrMyMapInfomation::Instance().FindMapLine(id, line);
}
int COMMONMYMAP_FindAdministiveRegion(int key, _tagAdministrativeRegions& region) {
    return CVMgrMyMapInfomation::Instance().FindAdministiveRegion(key, region);
}
void COMMONMYMAP_GetArrayMyMapMarker(_tagGPSMapMarker** array, int& count) {
    HandOut(CVMgrMyMapInfomation::Instance().GetMarkers(), array, count);
}
void COMMONMYMAP_GetArrayMyMapPoint(_tagGPSMapMarker** array, int& count) {
    HandOut(CVMgrMyMapInfomation::Instance().GetPoints(), array, count);
}
void COMMONMYMAP_GetArrayMyMapLine(_tagGPSMapLine** array, int& count) {
    // The manager lists lines through smart pointers, not as records, so HandOut does not fit.
    // This local list holds those pointers until the records have been copied.
    const auto lines = CVMgrMyMapInfomation::Instance().GetLines();
    count = static_cast<int>(lines.size());
    if (count == 0 || !array) return;
    // One block for all records side by side, so the caller can index it as an array. It is raw
    // memory: no constructor runs, and the loop below fills every slot.
    auto* block = static_cast<_tagGPSMapLine*>(std::malloc(lines.size() * sizeof(_tagGPSMapLine)));
    if (!block) {
        count = 0;
        return;
    }
    // Copies raw bytes, so _tagGPSMapLine must stay trivially copyable. With a std::wstring
    // member, for example, the block and the original would share one text buffer.
    for (size_t i = 0; i < lines.size(); ++i) std::memcpy(&block[i], lines[i].get(), sizeof(_tagGPSMapLine));
    *array = block;
}
std::wstring COMMONMYMAP_GetMarkerName(const _tagGPSMapMarker* marker) {
    return marker ? CVMgrMyMapInfomation::Instance().GetMarkerName(*marker) : std::wstring();
}
std::wstring COMMONMYMAP_GetMarkerRemark(const _tagGPSMapMarker* marker) {
    return marker ? CVMgrMyMapInfomation::Instance().GetMarkerRemark(*marker) : std::wstring();
}
std::wstring COMMONMYMAP_GetMarkerName(int id) { return CVMgrMyMapInfomation::Instance().GetMarkerName(id); }
// Comes back as a vector by value, so unlike with the array functions above there is no block to
// release.
std::vector<std::pair<int, std::wstring>> COMMONMYMAP_GetOwnedObjects(int kind, const char* owner) {
    return CVMgrMyMapInfomation::Instance().GetOwnedObjects(kind, owner);
}
int COMMONMYMAP_GetFormatUtf8() { return CVMgrMyMapInfomation::Instance().GetFormatUtf8(); }
void COMMONMYMAP_SetFormatUtf8(int utf8) { CVMgrMyMapInfomation::Instance().SetFormatUtf8(utf8); }

// Route lines

int COMMONLINEINFO_FindLine(const _tagFennLineBaseInfo* base) {
    return base ? CLineInfoMgr::Instance().FindLine(*base) : 0;
}
int COMMONLINEINFO_AddLineBase(const _tagFennLineBaseInfo* base) {
    return base ? CLineInfoMgr::Instance().AddLineBase(*base) : 0;
}
// The line comes back as an untyped pointer, so the compiler cannot check the type that a caller
// casts it to.
void* COMMONLINEINFO_GetLine(const char* start, const char* end) { return CLineInfoMgr::Instance().GetLine(start, end); }
void COMMONLINEINFO_AddLineStartPoint(const char* name) { CLineInfoMgr::Instance().AddLineStartPoint(name); }
void COMMONLINEINFO_AddLineEndPoint(const char* name) { CLineInfoMgr::Instance().AddLineEndPoint(name); }
void COMMONLINEINFO_AddVehicleType(const char* name) { CLineInfoMgr::Instance().AddVehicleType(name); }
void COMMONLINEINFO_GetAllLineStartPoint(std::vector<std::wstring>& points, int& count) {
    // Replaces whatever the caller's vector held instead of adding to it: a vector of five old
    // names becomes two when there are two start points, and `count` is then 2.
    points = CLineInfoMgr::Instance().GetLineStartPoints();
    count = static_cast<int>(points.size());
}
void COMMONLINEINFO_GetAllLineEndPoint(std::vector<std::wstring>& points, int& count) {
    points = CLineInfoMgr::Instance().GetLineEndPoints();
    count = static_cast<int>(points.size());
}
void COMMONLINEINFO_GetAllLine(std::vector<std::wstring>&, int&) {}
void COMMONLINEINFO_GetAllVehicleType(std::vector<std::wstring>&, int&) {}
