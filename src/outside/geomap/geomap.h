#pragma once
// libgeomap: the map control's services without a window: conversion of
// positions between map datums and reverse geocoding (position to address and
// city) through a reverse-geocoding HTTP service.
//
// Every operation returns 0 for success and 1 for failure. Geocoder handles are
// opaque 32-bit values; 0 and closed handles answer 1. Coordinates travel as
// decimal-degree numbers (datum conversion) or texts (geocoder); texts are wide.
//
// Datum kinds: 0 WGS-84 (what devices report), 1 GCJ-02, 2 BD-09. Positions
// outside China carry no offset in any kind. Any other kind is refused.
//
// The geocoder's service is set in "geomap.ini" of the data root, section
// [GEOCODER]: Server (http://host[:port][/path], empty: every lookup fails),
// TimeoutMs (one request, default 5000) and QueueLimit (requests waiting for
// an answer, default 1024). Asynchronous requests wait in that bounded queue and
// are answered, once each, on the geocoder's own thread.
#include <cstdint>

#if defined(GEOMAP_BUILDING)
#define GEOMAP_API extern "C" __attribute__((visibility("default")))
#else
#define GEOMAP_API extern "C"
#endif

typedef int32_t MAP_GeocoderHandle;

enum : int32_t {
    MAP_OK = 0,
    MAP_ERR = 1,
};

enum : int32_t {
    MAP_DATUM_WGS84 = 0,
    MAP_DATUM_GCJ02 = 1,
    MAP_DATUM_BD09 = 2,
};

// Answer of an asynchronous lookup: found (1) or not (0), the address and the
// city (valid during the call only; empty when not found), the request's tag, a
// reserved value (0) and the user pointer given to MAP_SetGeocoderCBEx. Runs on
// the geocoder's thread.
typedef void (*MAP_GeocoderCB)(int result, const wchar_t* address, const wchar_t* city, uint32_t tag,
                               int reserved, void* user);

// Converts (x longitude, y latitude) in degrees from datum `srcKind` to
// `dstKind`. 0 with both results written; 1 (results untouched) for an unknown
// kind, a missing result pointer or a position that is not a finite number.
GEOMAP_API int MAP_ConvertGps(int srcKind, double x, double y, int dstKind, double* outX, double* outY);

// Opens a geocoder. `kind` names the caller's map type, `cacheSize` and `flags`
// are accepted for the caller's sake (the service decides). 0 with the handle in
// *handle; 1 (handle untouched) when `handle` is null.
GEOMAP_API int MAP_OpenGeocoder(int kind, int cacheSize, int flags, MAP_GeocoderHandle* handle);
// Sets the answer callback of asynchronous lookups (null: answers are dropped).
GEOMAP_API int MAP_SetGeocoderCBEx(MAP_GeocoderHandle handle, void* user, MAP_GeocoderCB callback);
// Queues a lookup; the answer comes later, once, with `tag`. 1 when the handle
// is unknown, a coordinate is not a number, no service is set or the queue is
// full (no answer follows then).
GEOMAP_API int MAP_GeocoderAddress(MAP_GeocoderHandle handle, const wchar_t* longitude, const wchar_t* latitude,
                                   uint32_t tag);
// Looks an address (or a city) up on the caller's thread and writes it, cut to
// `size` characters and zero-terminated, into `buffer` (room for `size` + 1).
// 1 when the lookup fails (the buffer is then untouched).
GEOMAP_API int MAP_GetCeoAddress(MAP_GeocoderHandle handle, const wchar_t* longitude, const wchar_t* latitude,
                                 wchar_t* buffer, int size);
GEOMAP_API int MAP_GetCeoCity(MAP_GeocoderHandle handle, const wchar_t* longitude, const wchar_t* latitude,
                              wchar_t* buffer, int size);
// Closes a geocoder: queued lookups are dropped unanswered, a lookup in flight is
// abandoned, and once this returns its callback is not called again (called from
// inside the callback itself, the geocoder's thread ends right after it).
GEOMAP_API int MAP_CloseGeocoder(MAP_GeocoderHandle handle);
