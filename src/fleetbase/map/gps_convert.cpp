/*
 * Moves positions into the datum that the current map type calls for, reading the map type,
 * language and fix settings afresh on each call and keeping no state of its own. GPSConvert
 * rewrites the whole-number position of one record in up to two steps. MarkerConvert parses two
 * comma-separated degree lists, converts them point by point to the datum GetCurMapGPSType names,
 * and writes them back as text.
 */
#include "fleetbase/map/gps_convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "fleetbase/common_settings.h"
#include "fleetbase/map/map_objects.h"
#include "foundation/log_file.h"
#include "outside/geomap/geomap.h"
#include "port/codepage.h"

namespace fleetbase {
namespace {

constexpr int kItemMapType = 9;
constexpr int kItemGpsFix = 10;

// The leading decimal number of a list item, as atof reads it; 0 when none.
double ReadDecimal(std::string_view item) {
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    // std::from_chars refuses a leading plus sign, which atof accepts.
    if (!item.empty() && item.front() == '+') item.remove_prefix(1);
    double v = 0;
    // Reading stops at the first character that does not fit: "12.5abc" gives 12.5, and "1e3"
    // gives 1 because the fixed format takes no exponent.
    const auto r = std::from_chars(item.data(), item.data() + item.size(), v, std::chars_format::fixed);
    return r.ec == std::errc() && std::isfinite(v) ? v : 0.0;
}

// "%lf" of a degree value, whatever the process's locale.
std::string FormatDegrees(double v) {
    char text[64];
    // std::to_chars writes no terminating zero, so r.ptr marks the end. 113.25 becomes
    // "113.250000"; a value too long for the buffer becomes zero.
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0.000000");
}

// The items are views into `text`, which must outlive them. Empty items are kept, so "1,,2" gives
// three and later items hold their index; an empty text gives one empty item.
std::vector<std::string_view> SplitList(std::string_view text) {
    std::vector<std::string_view> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            items.push_back(text.substr(start));
            return items;
        }
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// A degree value times 1 000 000, truncated toward zero, kept within 32 bits.
int32_t ToMillionths(double degrees) {
    const double v = std::trunc(degrees * 1000000.0);
    // Written as a negation so that a NaN is caught here too; casting it, or a value outside the
    // range, would be undefined. In range, -1.2345678 gives -1234567.
    if (!(v >= INT32_MIN)) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(v);
}

}  // namespace

CGpsConvert& CGpsConvert::Instance() {
    static CGpsConvert instance;
    return instance;
}

int CGpsConvert::GetCurMapType() const { return COMMONINI_ReadIniInt(kItemMapType); }

// The datum kind for marker targets: 2 for map type 3, 3 for type 9. Type 0 gives 1 with language
// 0, or with language 2 while the fix setting is on, and otherwise 0.
int CGpsConvert::GetCurMapGPSType() const {
    const int type = GetCurMapType();
    const int language = COMMONLANG_GetCurrentLangType();
    if (type == 3) return 2;
    if (type == 0 && language == 0) return 1;
    if (type == 0 && COMMONINI_ReadIniInt(kItemGpsFix) != 0 && language == 2) return 1;
    if (type == 9) return 3;
    return 0;
}

int CGpsConvert::Convert(int srcKind, double x, double y, int dstKind, double* outX, double* outY) const {
    return MAP_ConvertGps(srcKind, x, y, dstKind, outX, outY);
}

// Not repeatable: the record does not show that it was converted, so a second call would shift the
// position again.
void CGpsConvert::GPSConvert(_tagGPSVehicleGps& gps) const {
    const int type = GetCurMapType();
    const int language = COMMONLANG_GetCurrentLangType();
    const bool fix = COMMONINI_ReadIniInt(kItemGpsFix) != 0;
    // Type 3 takes this step whatever the language, since its second step starts from kind 1: 0 to
    // 1, then 1 to 2. Type 9 with language 0 takes this one alone.
    const bool stepOne =
        type == 3 || (type == 0 && language == 0) || (type == 9 && language == 0) || (fix && language == 2);
    if (stepOne) {
        double x = gps.nLongitude / 1000000.0, y = gps.nLatitude / 1000000.0;
        // The record changes only on success; a failed conversion leaves its position as it was.
        if (MAP_ConvertGps(0, x, y, 1, &x, &y) == MAP_OK) {
            gps.nLongitude = ToMillionths(x);
            gps.nLatitude = ToMillionths(y);
        }
    }
    if (type == 3) {
        // The position as its six-decimal text reads back.
        double x = ReadDecimal(FormatMillionths(gps.nLongitude));
        double y = ReadDecimal(FormatMillionths(gps.nLatitude));
        if (MAP_ConvertGps(1, x, y, 2, &x, &y) == MAP_OK) {
            gps.nLongitude = ToMillionths(x);
            gps.nLatitude = ToMillionths(y);
        }
    }
}

int CGpsConvert::MarkerConvert(_tagGPSMapMarker* marker) const {
    if (!marker) return 0;
    // Copied out of the record because the split items are views, and the fields are written again
    // at the end.
    const std::string lngText(port::FieldText(marker->szLongitude, sizeof marker->szLongitude));
    const std::string latText(port::FieldText(marker->szLatitude, sizeof marker->szLatitude));
    const std::vector<std::string_view> lngs = SplitList(lngText);
    const std::vector<std::string_view> lats = SplitList(latText);
    // The marker keeps its old kind after conversion, so converting the same marker twice would
    // start from the wrong datum.
    const int source = marker->usGpsType;
    const int target = GetCurMapGPSType();

    // Points pair up by index; a longitude without its latitude (or the other
    // way round) has no position and is dropped.
    bool complete = lngs.size() == lats.size();
    // With 3 longitudes and 2 latitudes, the first 2 points are converted and the result is 0.
    const size_t count = std::min(lngs.size(), lats.size());
    std::string lngOut, latOut;
    for (size_t i = 0; i < count; ++i) {
        double x = ReadDecimal(lngs[i]), y = ReadDecimal(lats[i]);
        if (MAP_ConvertGps(source, x, y, target, &x, &y) != MAP_OK) {
            complete = false;
            // Both lists lose the failed point together, so the rest still pair up.
            continue;
        }
        // The comma depends on what has been kept, not on the index, so a dropped first point
        // leaves no leading comma.
        std::string lng = lngOut.empty() ? FormatDegrees(x) : "," + FormatDegrees(x);
        std::string lat = latOut.empty() ? FormatDegrees(y) : "," + FormatDegrees(y);
        // Whole points only, and only while both fields keep their terminating zero.
        if (lngOut.size() + lng.size() >= sizeof marker->szLongitude ||
            latOut.size() + lat.size() >= sizeof marker->szLatitude) {
            complete = false;
            // Stops instead of trying later points: a shorter one might fit, but would leave a gap
            // in the middle of the list.
            break;
        }
        lngOut += lng;
        latOut += lat;
    }
    // Written back even when points were dropped, so a result of 0 does not mean the marker is
    // unchanged; with no point kept both fields end up empty.
    port::CopyToField(marker->szLongitude, sizeof marker->szLongitude, lngOut);
    port::CopyToField(marker->szLatitude, sizeof marker->szLatitude, latOut);
    if (!complete)
        CLogFileA::GetInstance()->WriteLog(2, "MarkerConvert ID:%d dropped points (%zu longitudes, %zu latitudes)",
                                           marker->nID, lngs.size(), lats.size());
    return complete ? 1 : 0;
}

}  // namespace fleetbase
