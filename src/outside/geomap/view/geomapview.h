#pragma once
// libgeomapview: the map control's windows. A map lives as a child window of a
// portui window and holds vehicles under the caller's keys, markers, regions and
// tracks; it calls back with picks in vehicle menus and with what the operator
// drew or asked for on it.
//
// Every function runs on the GUI thread and returns 0 for success and 1 for a
// failure (an unknown or stale handle, a bad argument, a call off the GUI
// thread), unless said otherwise. Map handles, marker ids and track handles are
// 32-bit values from handle tables: a handle that was freed resolves to nothing.
// Coordinates are decimal-degree texts in the datum of the map's type; lists are
// comma-separated (a ';' in both lists starts another ring). Texts are wide.
//
// Toolbar buttons: 1 point, 2 rectangle, 3 polygon, 4 vehicles in an area, 5 full
// screen, 6 map-type menu, 7 save the view, 8 choose the map type, 9 line, 10
// circle, 11 pan, 12 zoom in, 13 zoom out, 14 zoom box, 15 measure, 16 whole
// view, 17 vehicle names, 18 grouping of close vehicles.
// Codes of the drawing callback: 1 point (lon, lat), 2 rectangle (the two corner
// lists), 3 polygon and 9 line (vertex lists), 10 circle (centre lon, lat, radius
// in metres), 4 area search (corner lists, "FF0000"), 5 and 6 (no texts), 7 the
// view (centre lon, lat, zoom), 8 the chosen map type.
//
// Settings: "geomap.ini" in the data root, section [TILES]: Url (an XYZ template
// with {z} {x} {y}, and {host} {port} filled from MAP_SetMapIPPort; http or https;
// empty: no tile layer), Datum (0 WGS-84, 1 GCJ-02, 2 BD-09 of the tile source),
// MaxZoom, TimeoutMs, Parallel. The offline base map is read from "BaseMap/" in
// the program folder.
#include <cstdint>

#include "port/winmsg.h"

#if defined(GEOMAPVIEW_BUILDING)
#define GEOMAPVIEW_API __attribute__((visibility("default")))
#else
#define GEOMAPVIEW_API
#endif

namespace portui {
class CWnd;
}

typedef uint32_t MAP_HANDLE;
typedef uint32_t MAP_TRACK;
// A pick in a vehicle's menu: the vehicle's key, the menu group and the item.
typedef void (*MAP_ClickMenuCB)(uint32_t key, int group, int item, void* user);
// A vehicle's menu is about to show: the callee may fill it now (MAP_ClearVehiMenu,
// MAP_SetVehiMenu, MAP_SetVehiPopMenuName); called on the map's thread, in the click.
typedef void (*MAP_VehiMenuRequestCB)(uint32_t key, void* user);
// A vehicle's popup is about to show, or is open and its vehicle changed: the callee
// may set its texts now (MAP_SetVehiTexts); called on the map's thread. Without one
// (or when it sets nothing) the popup shows the texts given last.
typedef void (*MAP_VehiTextRequestCB)(uint32_t key, void* user);
// A drawing or a tool: the code and three texts (valid during the call).
typedef void (*MAP_MapMarkerCB)(int code, const wchar_t* text1, const wchar_t* text2, const wchar_t* text3,
                                void* user);

// Library: loading of the base map starts here (a QApplication must exist).
GEOMAPVIEW_API int MAP_Initialize();
GEOMAPVIEW_API int MAP_UnInitialize();
GEOMAPVIEW_API int MAP_InitLangague(const wchar_t* languageFile);
GEOMAPVIEW_API int MAP_SetBrowserType(int type);
GEOMAPVIEW_API int MAP_LoadSkin(int skin);
// The platform's map address: fills {host} and {port} of the tile template.
GEOMAPVIEW_API int MAP_SetMapIPPort(const wchar_t* address, int port);
// 1: a map opens where the last map of its type was left (kept in geomap.ini).
GEOMAPVIEW_API int MAP_SetMapLoadPos(int on);
// 1 when a component of the map is missing; nothing is ever missing here: 0.
GEOMAPVIEW_API int MAP_IsInstallMapInfo();

GEOMAPVIEW_API int MAP_InitMap(int type, portui::CWnd* parent, int zoom, const wchar_t* lon, const wchar_t* lat,
                               int reserved, const wchar_t* skin, int flag, const wchar_t* typeList, MAP_HANDLE* map);
GEOMAPVIEW_API int MAP_InitMap(int type, port::HWND parent, int zoom, const wchar_t* lon, const wchar_t* lat,
                               int reserved, const wchar_t* skin, int flag, const wchar_t* typeList, MAP_HANDLE* map);
// 0 once the map is created and its base map loaded, 1 before.
GEOMAPVIEW_API int MAP_IsLoadComplete(MAP_HANDLE map);
GEOMAPVIEW_API int MAP_SetClickMenuCB(MAP_HANDLE map, void* user, MAP_ClickMenuCB cb);
GEOMAPVIEW_API int MAP_SetMapMarkerCB(MAP_HANDLE map, void* user, MAP_MapMarkerCB cb);
GEOMAPVIEW_API int MAP_ShowToolbar(MAP_HANDLE map, int button, int show);
GEOMAPVIEW_API int MAP_ChangeToolbar(MAP_HANDLE map, int button, int state);
GEOMAPVIEW_API int MAP_MoveWnd(MAP_HANDLE map);
GEOMAPVIEW_API int MAP_SetCenter(MAP_HANDLE map, const wchar_t* lon, const wchar_t* lat, int zoom, int reserved);
GEOMAPVIEW_API int MAP_FreeMap(MAP_HANDLE map);

// Vehicles under caller-chosen keys (1 for a key in use or unknown).
GEOMAPVIEW_API int MAP_InsertVehicle(MAP_HANDLE map, uint32_t key);
GEOMAPVIEW_API int MAP_SetVehicleName(MAP_HANDLE map, uint32_t key, const wchar_t* name);
GEOMAPVIEW_API int MAP_SetVehiIcon(MAP_HANDLE map, uint32_t key, int icon);
GEOMAPVIEW_API int MAP_SetVehiMenu(MAP_HANDLE map, uint32_t key, int group, const wchar_t* caption, int hasItems);
GEOMAPVIEW_API int MAP_SetVehiPopMenuName(MAP_HANDLE map, uint32_t key, int group, int item, const wchar_t* caption);
GEOMAPVIEW_API int MAP_ClearVehiMenu(MAP_HANDLE map, uint32_t key);
// Menus made when they are needed instead of with each vehicle (null: none asked).
GEOMAPVIEW_API int MAP_SetVehiMenuRequestCB(MAP_HANDLE map, void* user, MAP_VehiMenuRequestCB cb);
// `image` is the state colour (map image 0-11); the texts show in the popup.
GEOMAPVIEW_API int MAP_UpdateVehicle(MAP_HANDLE map, uint32_t key, const wchar_t* lon, const wchar_t* lat,
                                     int direction, int image, const wchar_t* speed, const wchar_t* time,
                                     const wchar_t* state);
// Texts made when they are shown instead of with each update (null: none asked).
GEOMAPVIEW_API int MAP_SetVehiTextRequestCB(MAP_HANDLE map, void* user, MAP_VehiTextRequestCB cb);
// A vehicle moved or its state colour changed: degrees in the map's datum (longitude
// -540..540, latitude -90..90); its texts stay, an open popup of it asks for them again.
GEOMAPVIEW_API int MAP_MoveVehicle(MAP_HANDLE map, uint32_t key, double lon, double lat, int direction, int image);
// The popup texts of a vehicle (null: empty); an open popup of it shows them.
GEOMAPVIEW_API int MAP_SetVehiTexts(MAP_HANDLE map, uint32_t key, const wchar_t* speed, const wchar_t* time,
                                    const wchar_t* state);
// The caller's texts of a vehicle changed: an open popup of it asks for them again;
// nothing happens while its popup is closed.
GEOMAPVIEW_API int MAP_RefreshVehiTexts(MAP_HANDLE map, uint32_t key);
GEOMAPVIEW_API int MAP_SelectVehicle(MAP_HANDLE map, uint32_t key);
GEOMAPVIEW_API int MAP_DeleteVehicle(MAP_HANDLE map, uint32_t key);
// Many vehicles at once, with one repaint at the end (unknown keys are passed over);
// the number removed.
GEOMAPVIEW_API int MAP_DeleteVehicles(MAP_HANDLE map, const uint32_t* keys, int count);

// Markers: kinds 1 point, 2 and 3 areas (two points: a rectangle), 4 and 9
// lines, 10 circle (the label is the radius in metres).
GEOMAPVIEW_API int MAP_InsertMarker(MAP_HANDLE map, int32_t* id);
GEOMAPVIEW_API int MAP_UpdateMarker(MAP_HANDLE map, int32_t id, int kind, const wchar_t* name, const wchar_t* lons,
                                    const wchar_t* lats, int category, const wchar_t* colour, const wchar_t* popup,
                                    const wchar_t* label);
GEOMAPVIEW_API int MAP_SelectMarker(MAP_HANDLE map, int32_t id);
GEOMAPVIEW_API int MAP_DeleteMarker(MAP_HANDLE map, int32_t id);

// Tracks: pushed points wait until MAP_TKDrawPoint draws them.
GEOMAPVIEW_API int MAP_TKInsertTrack(MAP_HANDLE map, MAP_TRACK* track);
GEOMAPVIEW_API int MAP_TKSetTrackColor(MAP_TRACK track, const wchar_t* colour);
GEOMAPVIEW_API int MAP_TKPushPoint(MAP_TRACK track, const wchar_t* lon, const wchar_t* lat);
GEOMAPVIEW_API int MAP_TKDrawPoint(MAP_TRACK track);
GEOMAPVIEW_API int MAP_TKInsertMarker(MAP_TRACK track, int id, int icon);
GEOMAPVIEW_API int MAP_TKUpdateMarker(MAP_TRACK track, int id, const wchar_t* name, const wchar_t* lon,
                                      const wchar_t* lat, int direction, int kind, const wchar_t* text,
                                      const wchar_t* state, int flag, const wchar_t* speed, const wchar_t* time);
GEOMAPVIEW_API int MAP_TKSelectMarker(MAP_TRACK track, int id);
GEOMAPVIEW_API int MAP_TKDeleteTrack(MAP_TRACK track);

namespace geomapview {
class MapWidget;
// The widget of a map (tests, screenshots); null for an unknown handle.
GEOMAPVIEW_API MapWidget* MapWidgetOf(MAP_HANDLE map);
}  // namespace geomapview
