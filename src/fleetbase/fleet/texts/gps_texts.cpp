// Texts of GPS values, units and times. Stateless; settings are read on every call.
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/texts/text_support.h"

using fleetbase::texts::Format;
using fleetbase::texts::Lang;

namespace {

constexpr int kItemSpeedUnit = 31;
constexpr int kItemDirectionByOctant = 102;
constexpr int kTextNoPosition = 20085;

// 113946123 gives "113.946123"; %f prints six decimals, so no digit of the stored value is lost.
std::wstring Coordinate(int value) { return Format(L"%f", value / 1000000.0); }

bool HasPosition(const _tagGPSVehicleGps& gps) { return gps.IsFixValid() || gps.IsLastPosition(); }

// The 22 added centres the sectors on their headings and the mask wraps the top one round to 0: 22
// gives 0, 23 gives 1, 337 gives 7, and 338 gives 360 / 45 = 8, masked to 0.
int Octant(int degrees) { return ((degrees + 22) / 45) & 7; }

}  // namespace

std::wstring GetLang(const int& value) { return Coordinate(value); }
std::wstring GetLat(const int& value) { return Coordinate(value); }

std::wstring GetLang(const _tagGPSVehicleGps& gps) {
    return HasPosition(gps) ? Coordinate(gps.nLongitude) : std::wstring();
}

std::wstring GetLat(const _tagGPSVehicleGps& gps) {
    return HasPosition(gps) ? Coordinate(gps.nLatitude) : std::wstring();
}

std::wstring FormatGPSToStr(const _tagGPSVehicleGps& gps) {
    // A last-known position also gets the no-position word here, though GetLat and GetLang would
    // still give its coordinates.
    if (IsValidGPS(gps) == 0 || gps.IsLastPosition()) return Lang(kTextNoPosition);
    return GetLat(gps) + L", " + GetLang(gps);
}

int GetGpsDirection(int degrees) {
    return COMMONINI_ReadIniInt(kItemDirectionByOctant) != 0 ? Octant(degrees) : degrees;
}

// Relies on eight consecutive text numbers: 90 gives octant 2 and text 20079. The mask in Octant
// keeps the sum at 20084 or below, short of the no-position word at 20085. Settings item 102 plays
// no part here.
std::wstring FormatGpsDirection(int degrees) { return Lang(20077 + Octant(degrees)); }

std::wstring FormatDirection2String(const _tagGPSVehicleGps& gps) {
    if (!gps.IsFixValid()) return Lang(kTextNoPosition);
    return FormatGpsDirection(static_cast<int>(gps.Heading()));
}

std::wstring FomatSpeedToString(float kmh) {
    switch (COMMONINI_ReadIniInt(kItemSpeedUnit)) {
    case 0: return Format(L"%0.2f %ls", static_cast<double>(kmh), L"km/h");
    case 1: return Format(L"%0.2f %ls", static_cast<double>(static_cast<float>(kmh / kKmPerMile)), L"mp/h");
    case 2:
        return Format(L"%0.2f %ls", static_cast<double>(static_cast<float>(kmh / kKmPerNauticalMile)), L"kn");
    default: return std::wstring();
    }
}

std::wstring FormatSpeed2String(const _tagGPSVehicleGps& gps) {
    // The record holds tenths of km/h: 605 gives 60.5, shown as "60.50 km/h" with unit 0.
    return FomatSpeedToString(static_cast<float>(gps.Speed()) / 10.0f);
}

std::wstring FormatGpsSpeedAndDirection(const _tagGPSVehicleGps& gps) {
    // The 0 carries no unit, and the direction applies its own test (IsFixValid) rather than this
    // one.
    const std::wstring speed =
        IsValidGPS(gps) ? FomatSpeedToString(static_cast<float>(gps.Speed()) / 10.0f) : std::wstring(L"0");
    return speed + L"(" + FormatDirection2String(gps) + L")";
}

std::wstring FormatLiCheng2String(double km, int withUnit) {
    double value = km;
    const wchar_t* unit = L"";
    switch (COMMONINI_ReadIniInt(kItemSpeedUnit)) {
    case 0: unit = L" km"; break;
    case 1:
        value = km / kKmPerMile;
        unit = L" mp";
        break;
    case 2:
        value = km / kKmPerNauticalMile;
        unit = L" n mile";
        break;
    // An unknown unit gives an empty text even when withUnit is 0.
    default: return std::wstring();
    }
    std::wstring text = Format(L"%0.2f", value);
    if (withUnit != 0) text += unit;
    return text;
}

std::wstring FormatLiCheng2String(const _tagGPSVehicleGps& gps) {
    // Metres to kilometres: 12340 gives "12.34 km" with unit 0.
    return FormatLiCheng2String(gps.uiMileage / 1000.0, 1);
}

std::wstring FormatYouliang2String(const unsigned& value) {
    return Format(L"%0.2f %ls", value / 100.0, Lang(39664).c_str());
}

std::wstring FormatOBD2String(const _tagGPSVehicleGps& gps) {
    const int rpm = static_cast<int>(gps.EngineRpm());
    // The OBD speed stays in km/h whatever item 31 says; 657 gives 65 and so "65.00 km/h".
    const int speed = static_cast<int>(gps.ObdSpeed()) / 10;  // tenths dropped before formatting
    return Format(L"%ls(%0.2f rpm), %ls(%0.2f km/h)", Lang(84500).c_str(), static_cast<double>(rpm),
                  Lang(20007).c_str(), static_cast<double>(speed));
}

std::wstring FormaCountPeopeleString(const _tagGPSVehicleGps& gps) {
    return Format(L"%d", static_cast<int>(gps.Passengers()));
}

std::wstring GetNetWorkStatus(int type) {
    switch (type) {
    case 0: return Lang(84505);
    case 1: return Lang(84507);
    case 2: return Lang(27113);
    case 3: return Lang(84506);
    default: return L"unknow net type";
    }
}

std::wstring FormatGpsTime(SYSTEMTIME t) {
    return Format(L"%02d/%02d/%02d:%02d:%02d", t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

std::wstring FormatGpsTimeEx(SYSTEMTIME t) {
    return Format(L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

std::wstring FormatSecond(int seconds) {
    // Whole days drop out: 90061 leaves 3661, shown as 01:01:01, and 86400 shows 00:00:00.
    const int s = seconds % 86400;  // the remainder keeps the sign of the seconds
    return Format(L"%02d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
}

int IsValidDistance(double distance, long time) {
    // A zero time must be caught before the division; it and a zero distance count as valid.
    if (time == 0 || distance == 0) return 1;
    const double rate = distance / static_cast<double>(time);
    // The bound is strict and ignores the sign: 600 over 10 is 60 and gives 0, -590 over 10 gives
    // 1.
    return (rate < 0 ? -rate : rate) < 60 ? 1 : 0;
}
