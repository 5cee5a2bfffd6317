#pragma once
// The exported interface of libfleetbase's map services: reverse geocoding,
// datum conversion, the user's map configuration and map objects, and route
// lines. C++ linkage; overloads share a name. Texts are wide strings; truth
// values are 1 or 0. Map object lists come back as new blocks freed by the
// caller with LIBCOMMON_Release (no block when the count is 0: the caller's
// pointer is then left as it was).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/fleetbase_export.h"
#include "fleetbase/map/map_records.h"

// Reverse geocoding. Coordinates in millionths of a degree. The callback gets
// (found, address, city, user value, user pointer) on the geocoder's thread;
// the texts live only during the call.
using COMMONADDRPARSE_Callback = void (*)(int result, const wchar_t* address, const wchar_t* city, int userValue,
                                          void* user);
FLEETBASE_API int COMMONADDRPARSE_Init();
FLEETBASE_API int COMMONADDRPARSE_Free();
FLEETBASE_API int COMMONADDRPARSE_IsInit();
FLEETBASE_API void COMMONADDRPARSE_SetMapType(int type);
FLEETBASE_API int COMMONADDRPARSE_AddGPSAddressParse(COMMONADDRPARSE_Callback callback, void* user, int userValue,
                                                     int longitude, int latitude);
FLEETBASE_API int COMMONADDRPARSE_GetGPSAddress(int longitude, int latitude, std::wstring& address);
FLEETBASE_API int COMMONADDRPARSE_GetGPSCity(int longitude, int latitude, std::wstring& city);

// Datum conversion
FLEETBASE_API void COMMONGPSCONVERT_GPSConvert(int devId, _tagGPSVehicleGps* gps);
FLEETBASE_API void COMMONGPSCONVERT_GPSConvert(const char* devIdno, _tagGPSVehicleGps* gps);
// 1 when every point was converted and kept, 0 when a point was dropped.
FLEETBASE_API int COMMONGPSCONVERT_MarkerConvert(_tagGPSMapMarker* marker);
FLEETBASE_API int COMMONGPSCONVERT_Convert(int srcKind, double x, double y, int dstKind, double* outX, double* outY);
FLEETBASE_API int COMMONGPSCONVERT_GetCurMapType();
FLEETBASE_API int COMMONGPSCONVERT_GetCurMapGPSType();

// User map configuration
FLEETBASE_API void COMMONMAPCFG_SetUserMapConfig(int hasRecord, const _tagUserMapConfig* record);
FLEETBASE_API int COMMONMAPCFG_IsLoadUserMapConfigFinish();
FLEETBASE_API _tagUserMapConfig COMMONMAPCFG_GetUserMapConfig();
FLEETBASE_API int COMMONMAPCFG_GetMapType();
FLEETBASE_API int COMMONMAPCFG_GetMapZoom();
FLEETBASE_API std::wstring COMMONMAPCFG_GetCentreLong();
FLEETBASE_API std::wstring COMMONMAPCFG_GetCentreLat();

// Map objects
FLEETBASE_API int COMMONMYMAP_AddMapMarker(const _tagGPSMapMarker* marker);
FLEETBASE_API int COMMONMYMAP_AddMapPoint(const _tagGPSMapMarker* point);
FLEETBASE_API int COMMONMYMAP_AddMapLine(const _tagGPSMapLine* line);
FLEETBASE_API int COMMONMYMAP_AddAdministiveRegion(const _tagAdministrativeRegions* region);
FLEETBASE_API int COMMONMYMAP_FindMapMarker(int id, _tagGPSMapMarker& marker);
FLEETBASE_API int COMMONMYMAP_FindMapPoint(int id, _tagGPSMapMarker& point);
FLEETBASE_API int COMMONMYMAP_FindMapLine(int id, _tagGPSMapLine& line);
// `key`: 100000 minus the region's id.
FLEETBASE_API int COMMONMYMAP_FindAdministiveRegion(int key, _tagAdministrativeRegions& region);
FLEETBASE_API void COMMONMYMAP_GetArrayMyMapMarker(_tagGPSMapMarker** array, int& count);
FLEETBASE_API void COMMONMYMAP_GetArrayMyMapPoint(_tagGPSMapMarker** array, int& count);
FLEETBASE_API void COMMONMYMAP_GetArrayMyMapLine(_tagGPSMapLine** array, int& count);
FLEETBASE_API std::wstring COMMONMYMAP_GetMarkerName(const _tagGPSMapMarker* marker);
FLEETBASE_API std::wstring COMMONMYMAP_GetMarkerRemark(const _tagGPSMapMarker* marker);
FLEETBASE_API std::wstring COMMONMYMAP_GetMarkerName(int id);
// The objects a chooser of that kind lists for one owner (a device identity), as
// (id, name) in the order the chooser adds them (libfleetbase_ui's
// COMMONMYMAP_FillCombox puts them into a combo box).
FLEETBASE_API std::vector<std::pair<int, std::wstring>> COMMONMYMAP_GetOwnedObjects(int kind, const char* owner);
FLEETBASE_API int COMMONMYMAP_GetFormatUtf8();
FLEETBASE_API void COMMONMYMAP_SetFormatUtf8(int utf8);

// Route lines (narrow texts in the ANSI code page). The point lists are copied
// into the caller's vector; the count is always written.
FLEETBASE_API int COMMONLINEINFO_FindLine(const _tagFennLineBaseInfo* base);
FLEETBASE_API int COMMONLINEINFO_AddLineBase(const _tagFennLineBaseInfo* base);
FLEETBASE_API void* COMMONLINEINFO_GetLine(const char* start, const char* end);
FLEETBASE_API void COMMONLINEINFO_AddLineStartPoint(const char* name);
FLEETBASE_API void COMMONLINEINFO_AddLineEndPoint(const char* name);
FLEETBASE_API void COMMONLINEINFO_AddVehicleType(const char* name);
FLEETBASE_API void COMMONLINEINFO_GetAllLineStartPoint(std::vector<std::wstring>& points, int& count);
FLEETBASE_API void COMMONLINEINFO_GetAllLineEndPoint(std::vector<std::wstring>& points, int& count);
// Do nothing and leave their arguments untouched.
FLEETBASE_API void COMMONLINEINFO_GetAllLine(std::vector<std::wstring>& lines, int& count);
FLEETBASE_API void COMMONLINEINFO_GetAllVehicleType(std::vector<std::wstring>& types, int& count);
