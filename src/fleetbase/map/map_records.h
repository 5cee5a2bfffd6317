#pragma once
// Records of the user's map configuration and map objects as the platform sends
// them (little-endian, laid out byte for byte), and the base record of a route
// line. Wide texts in records are UTF-16 code units.
#include <cstddef>
#include <cstdint>

struct _tagUserMapConfig {
    int32_t nMapType = 0;         // 0
    int32_t nCentreLong = 0;      // 4: millionths of a degree
    int32_t nCentreLat = 0;       // 8
    int32_t nZoom = 0;            // 12
    uint8_t reserved16[128] = {}; // 16: further settings, carried unchanged
};
static_assert(sizeof(_tagUserMapConfig) == 144);
static_assert(offsetof(_tagUserMapConfig, reserved16) == 16);

// Markers and points alike: the operator's map objects.
struct _tagGPSMapMarker {
    int32_t nID = 0;               // 0: key in its store, assigned by the platform
    int32_t nClass = 0;            // 4: shape class: 1 point, 2 polygon, 3 rectangle, 10 circle
    int32_t nType = 0;             // 8: category (-1 when none was chosen)
    uint8_t reserved12[4] = {};    // 12
    int32_t nShowFlag = 0;         // 16: shared: 1 lets other users see the object
    char szName[32] = {};          // 20: zero-terminated, UTF-8 or the ANSI code page
    char szLongitude[256] = {};    // 52: decimal degrees separated by ","
    char szLatitude[256] = {};     // 308: likewise, in the same order
    char szColor[10] = {};         // 564: six upper-case hex digits, red, green, blue
    char szRemark[64] = {};        // 574: the operator's description (also read as ","-separated owners)
    int16_t sRadius = 0;           // 638: circle radius in metres (class 10)
    uint16_t usGpsType = 0;        // 640: datum kind of the point lists
    int8_t cEditFlag = 0;          // 642: 1 when an existing object is changed
    uint8_t reserved643[29] = {};  // 643
};
static_assert(sizeof(_tagGPSMapMarker) == 672);
static_assert(offsetof(_tagGPSMapMarker, nShowFlag) == 16);
static_assert(offsetof(_tagGPSMapMarker, szName) == 20);
static_assert(offsetof(_tagGPSMapMarker, szLongitude) == 52);
static_assert(offsetof(_tagGPSMapMarker, szLatitude) == 308);
static_assert(offsetof(_tagGPSMapMarker, szColor) == 564);
static_assert(offsetof(_tagGPSMapMarker, szRemark) == 574);
static_assert(offsetof(_tagGPSMapMarker, sRadius) == 638);
static_assert(offsetof(_tagGPSMapMarker, usGpsType) == 640);
static_assert(offsetof(_tagGPSMapMarker, cEditFlag) == 642);

struct _tagGPSMapLine {
    int32_t nID = 0;                         // 0
    uint8_t reserved4[16] = {};              // 4
    char szName[32] = {};                    // 20
    uint8_t reserved52[522] = {};            // 52
    char szRemark[64] = {};                  // 574
    uint8_t lineData[220672 - 638] = {};     // 638: the line's own data, carried unchanged
};
static_assert(sizeof(_tagGPSMapLine) == 220672);
static_assert(offsetof(_tagGPSMapLine, szName) == 20);
static_assert(offsetof(_tagGPSMapLine, szRemark) == 574);

struct _tagAdministrativeRegions {
    int32_t nID = 0;               // 0
    int32_t nParentID = 0;         // 4
    char16_t szName[32] = {};      // 8: at most 31 characters
    char16_t szFullName[128] = {}; // 72: at most 127 characters
};
static_assert(sizeof(_tagAdministrativeRegions) == 328);
static_assert(offsetof(_tagAdministrativeRegions, szFullName) == 72);

// Base record of a route line: start and end point names (ANSI code page).
struct _tagFennLineBaseInfo {
    char szStartPoint[64] = {};    // 0
    char szEndPoint[64] = {};      // 64
    uint8_t reserved128[40] = {};  // 128: carried unchanged
};
static_assert(sizeof(_tagFennLineBaseInfo) == 168);

// One GPS information record of a route line, as the HTTP line plug-in delivers it.
inline constexpr size_t kRouteLineGPSInfoSize = 1312;
