// The exported operations of libgeomap.
#include "outside/geomap/geomap.h"

#include <algorithm>
#include <cwchar>

#include "outside/geomap/datum.h"
#include "outside/geomap/geocoder.h"
#include "port/handle_table.h"

namespace {

// Kept for the whole run: users in other libraries close their geocoders from their
// own static destructors, which may run after this library's.
port::HandleTable<geomap::Geocoder>& Geocoders() {
    static auto* table = new port::HandleTable<geomap::Geocoder>();
    return *table;
}

// The returned shared_ptr keeps the geocoder alive for the whole operation, even if another thread
// closes the handle meanwhile. Callers must test it for null.
std::shared_ptr<geomap::Geocoder> Find(MAP_GeocoderHandle handle) {
    return Geocoders().Get(static_cast<uint32_t>(handle));
}

// Serves both blocking lookups, with `city` choosing the text. Nothing is written to the buffer
// before the lookup has succeeded. A position found without a city still gives MAP_OK, with an
// empty text.
int LookUpText(MAP_GeocoderHandle handle, const wchar_t* longitude, const wchar_t* latitude, wchar_t* buffer,
               int size, bool city) {
    if (!buffer || size <= 0) return MAP_ERR;
    const auto geocoder = Find(handle);
    const auto lon = geomap::ParseCoordinate(longitude, false);
    const auto lat = geomap::ParseCoordinate(latitude, true);
    if (!geocoder || !lon || !lat) return MAP_ERR;
    const auto result = geocoder->LookUpNow(*lon, *lat);
    if (!result || !result->found) return MAP_ERR;
    const std::wstring& text = city ? result->city : result->address;
    // The terminator comes on top of `size`: with size 4, "Berlin" is stored as "Berl" and a zero
    // at index 4, five characters in all.
    const size_t n = std::min(text.size(), static_cast<size_t>(size));
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
    return MAP_OK;
}

}  // namespace

int MAP_ConvertGps(int srcKind, double x, double y, int dstKind, double* outX, double* outY) {
    if (!outX || !outY) return MAP_ERR;
    const auto p = geomap::ConvertDatum(srcKind, dstKind, {x, y});
    // The results are written only past this point, which leaves them untouched on failure.
    if (!p) return MAP_ERR;
    *outX = p->lon;
    *outY = p->lat;
    return MAP_OK;
}

int MAP_OpenGeocoder(int /*kind*/, int /*cacheSize*/, int /*flags*/, MAP_GeocoderHandle* handle) {
    if (!handle) return MAP_ERR;
    auto geocoder = std::make_shared<geomap::Geocoder>(geomap::ReadGeocoderSettings());
    // Registered before Start: if no handle is given out, no thread is running yet and the
    // geocoder simply goes away. Once started, the worker holds its own reference and only Close
    // would end it. A missing server does not fail the opening, only the later lookups.
    const uint32_t h = Geocoders().Add(geocoder);
    if (h == 0) return MAP_ERR;
    geocoder->Start();
    *handle = static_cast<MAP_GeocoderHandle>(h);
    return MAP_OK;
}

int MAP_SetGeocoderCBEx(MAP_GeocoderHandle handle, void* user, MAP_GeocoderCB callback) {
    const auto geocoder = Find(handle);
    if (!geocoder) return MAP_ERR;
    // The exported function takes the user pointer before the callback, SetCallback the other way
    // round.
    geocoder->SetCallback(callback, user);
    return MAP_OK;
}

int MAP_GeocoderAddress(MAP_GeocoderHandle handle, const wchar_t* longitude, const wchar_t* latitude, uint32_t tag) {
    const auto geocoder = Find(handle);
    // Both texts are parsed on the caller's thread, so a bad coordinate fails at once and the
    // texts need not outlive the call.
    const auto lon = geomap::ParseCoordinate(longitude, false);
    const auto lat = geomap::ParseCoordinate(latitude, true);
    if (!geocoder || !lon || !lat) return MAP_ERR;
    return geocoder->Enqueue(*lon, *lat, tag) ? MAP_OK : MAP_ERR;
}

int MAP_GetCeoAddress(MAP_GeocoderHandle handle, const wchar_t* longitude, const wchar_t* latitude, wchar_t* buffer,
                      int size) {
    return LookUpText(handle, longitude, latitude, buffer, size, false);
}

int MAP_GetCeoCity(MAP_GeocoderHandle handle, const wchar_t* longitude, const wchar_t* latitude, wchar_t* buffer,
                   int size) {
    return LookUpText(handle, longitude, latitude, buffer, size, true);
}

int MAP_CloseGeocoder(MAP_GeocoderHandle handle) {
    // Taken out of the table first, so later calls no longer find the handle. A call that already
    // holds the geocoder gets a refusal from Enqueue once Close has set the stop flag.
    const auto geocoder = Geocoders().Remove(static_cast<uint32_t>(handle));
    if (!geocoder) return MAP_ERR;
    geocoder->Close();
    return MAP_OK;
}
