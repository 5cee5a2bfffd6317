#pragma once
// The fixed-layout records of the fleet: packed GPS time, the GPS report, the
// running state of a device, identity entries, the vehicle-device relation, the
// vehicle information record, the group record, the extended alarm state and the
// file record of searches and downloads. Every record is laid out byte for byte
// as the platform sends it (little-endian, no padding); Decode reads one from the
// bytes of a download with explicit little-endian reads and Encode writes it back.
//
// Narrow texts inside the records are UTF-8 when the application information's
// UTF-8 flag is set, else in the legacy code page (port/codepage.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fleetbase/fleetbase_export.h"
#include "foundation/helpers.h"  // SYSTEMTIME
#include "port/gps_file.h"

#pragma pack(push, 1)

// A local date and time packed into 32 bits: bits 0-5 year - 2000, 6-9 month,
// 10-14 day, 15-19 hour, 20-25 minute, 26-31 second.
struct _tagGPSTime {
    uint32_t uiTime = 0;

    constexpr int Year() const { return static_cast<int>(uiTime & 0x3F); }  // minus 2000
    constexpr int Month() const { return static_cast<int>((uiTime >> 6) & 0x0F); }
    constexpr int Day() const { return static_cast<int>((uiTime >> 10) & 0x1F); }
    constexpr int Hour() const { return static_cast<int>((uiTime >> 15) & 0x1F); }
    constexpr int Minute() const { return static_cast<int>((uiTime >> 20) & 0x3F); }
    constexpr int Second() const { return static_cast<int>((uiTime >> 26) & 0x3F); }

    // Packs the fields (year as the full year, 2000 to 2063); out-of-range bits are masked.
    static constexpr _tagGPSTime Make(int year, int month, int day, int hour, int minute, int second) {
        _tagGPSTime t;
        t.uiTime = (static_cast<uint32_t>(year - 2000) & 0x3F) | (static_cast<uint32_t>(month) & 0x0F) << 6 |
                   (static_cast<uint32_t>(day) & 0x1F) << 10 | (static_cast<uint32_t>(hour) & 0x1F) << 15 |
                   (static_cast<uint32_t>(minute) & 0x3F) << 20 | (static_cast<uint32_t>(second) & 0x3F) << 26;
        return t;
    }
};
static_assert(sizeof(_tagGPSTime) == 4);

// One GPS report of a device (72 bytes).
struct FLEETBASE_API _tagGPSVehicleGps {
    _tagGPSTime Time;             // 0: time of the fix
    uint32_t uiSpeed = 0;         // 4: speed word: 0-13 speed 0.1 km/h; 14-31 oil, 1/100 unit
    uint32_t uiMileage = 0;       // 8: mileage in metres
    uint32_t uiDirection = 0;     // 12: direction word: 0-8 heading; 12-15 network type; 16-29 recorder speed 0.01 km/h
    uint32_t uiStatus1 = 0;       // 16: status word 1: bit 0 position valid
    uint32_t uiStatus2 = 0;       // 20: status word 2: bit 18 last known position
    uint32_t uiIOStatus = 0;      // 24: IO word
    uint32_t uiAlarm = 0;         // 28: alarm word: 0-2 map datum, 3-28 alarm flags
    int16_t sTemperature[4] = {}; // 32: temperatures in 0.1 degC, sensors 1-4
    int32_t nLongitude = 0;       // 40: millionths of a degree
    int32_t nLatitude = 0;        // 44: millionths of a degree
    uint8_t reserved48[4] = {};   // 48: carried unchanged
    int32_t nParkTime = 0;        // 52: parking duration, seconds
    uint8_t reserved56[8] = {};   // 56: carried unchanged
    uint32_t uiOBD = 0;           // 64: OBD word: 0-11 rpm; 12-23 speed 0.1 km/h; 24-31 passengers
    uint8_t reserved68[4] = {};   // 68: carried unchanged

    uint32_t Speed() const { return uiSpeed & 0x3FFF; }
    uint32_t Oil() const { return uiSpeed >> 14; }
    uint32_t Heading() const { return uiDirection & 0x1FF; }
    uint32_t NetworkType() const { return (uiDirection >> 12) & 0x0F; }
    uint32_t RecorderSpeed() const { return (uiDirection >> 16) & 0x3FFF; }
    bool IsFixValid() const { return (uiStatus1 & 1u) != 0; }
    bool IsLastPosition() const { return (uiStatus2 & (1u << 18)) != 0; }
    uint32_t MapDatum() const { return uiAlarm & 0x7; }
    uint32_t EngineRpm() const { return uiOBD & 0xFFF; }
    uint32_t ObdSpeed() const { return (uiOBD >> 12) & 0xFFF; }
    uint32_t Passengers() const { return uiOBD >> 24; }

    bool Decode(std::string_view bytes);
    void Encode(uint8_t* out) const;
};
static_assert(sizeof(_tagGPSVehicleGps) == 72);
static_assert(offsetof(_tagGPSVehicleGps, uiSpeed) == 4);
static_assert(offsetof(_tagGPSVehicleGps, uiMileage) == 8);
static_assert(offsetof(_tagGPSVehicleGps, uiDirection) == 12);
static_assert(offsetof(_tagGPSVehicleGps, uiStatus1) == 16);
static_assert(offsetof(_tagGPSVehicleGps, uiStatus2) == 20);
static_assert(offsetof(_tagGPSVehicleGps, uiIOStatus) == 24);
static_assert(offsetof(_tagGPSVehicleGps, uiAlarm) == 28);
static_assert(offsetof(_tagGPSVehicleGps, sTemperature) == 32);
static_assert(offsetof(_tagGPSVehicleGps, nLongitude) == 40);
static_assert(offsetof(_tagGPSVehicleGps, nLatitude) == 44);
static_assert(offsetof(_tagGPSVehicleGps, reserved48) == 48);
static_assert(offsetof(_tagGPSVehicleGps, nParkTime) == 52);
static_assert(offsetof(_tagGPSVehicleGps, reserved56) == 56);
static_assert(offsetof(_tagGPSVehicleGps, uiOBD) == 64);
static_assert(offsetof(_tagGPSVehicleGps, reserved68) == 68);

// An identity text: zero-terminated, at most 31 characters when the library writes it.
struct _tagGPSDeviceIDNO {
    char szIDNO[32] = {};
};
static_assert(sizeof(_tagGPSDeviceIDNO) == 32);

// The running state of a device (104 bytes).
struct FLEETBASE_API _GPSVehicleState {
    char szDevIDNO[32] = {};     // 0: device identity
    _tagGPSVehicleGps Gps;       // 32

    bool Decode(std::string_view bytes);
    void Encode(uint8_t* out) const;
};
static_assert(sizeof(_GPSVehicleState) == 104);
static_assert(offsetof(_GPSVehicleState, Gps) == 32);

// Offsets inside the 684-byte per-device record of a relation (and, shifted by
// 232, inside the name tables of a vehicle information record).
namespace perdev {
// Layout read for type 1 (and every type other than 3).
inline constexpr size_t kMdvrTempCount = 1;
inline constexpr size_t kMdvrChnName = 4;       // 12 x 16
inline constexpr size_t kMdvrIOInName9 = 196;   // 4 x 16, indices 8-11
inline constexpr size_t kMdvrIOInName1 = 260;   // 8 x 16, indices 0-7
inline constexpr size_t kMdvrTempName = 388;    // 4 x 16
inline constexpr size_t kMdvrText7 = 452;
inline constexpr size_t kMdvrPlateBrand = 468;
inline constexpr size_t kMdvrPlateType = 484;
inline constexpr size_t kMdvrVehiNature = 500;
inline constexpr size_t kMdvrCombined = 516;     // primary, first 15 bytes used
inline constexpr size_t kMdvrDriver = 532;
inline constexpr size_t kMdvrTelephone = 548;
inline constexpr size_t kMdvrCombinedEx = 580;   // 44 bytes
inline constexpr size_t kText12 = 624;           // 60 bytes, every class
// Layout read for type 3.
inline constexpr size_t kDvsIOInName = 256;      // 12 x 16
inline constexpr size_t kDvsTempName = 448;      // 4 x 16
inline constexpr size_t kDvsDriver = 512;
inline constexpr size_t kDvsTelephone = 528;
inline constexpr size_t kDvsTempCount = 545;
// Fields of a device of the simple kind.
inline constexpr size_t kSimpleKind1 = 0;        // byte, 1 or 2
inline constexpr size_t kSimpleText1 = 1;        // 19 bytes
inline constexpr size_t kSimpleText20 = 20;      // 16 bytes
inline constexpr size_t kSimpleText36 = 36;      // 64 bytes
inline constexpr size_t kSimpleText100 = 100;    // 256 bytes
inline constexpr size_t kSimpleKind356 = 356;    // byte, 1 or 2
inline constexpr size_t kNameLen = 16;
}  // namespace perdev

// One device of the fleet with its relation to its vehicle (960 bytes).
struct FLEETBASE_API _tagGPSVehiDevRelation {
    int32_t nID = 0;              // 0: device id
    char szVehiIDNO[32] = {};     // 4: vehicle identity
    char szDevIDNO[32] = {};      // 36: device identity
    char szSIM[16] = {};          // 68
    char szChnList[40] = {};      // 84: channel numbers, "," separated
    char szIOInList[40] = {};     // 124
    char szIOOutList[40] = {};    // 164
    char szList4[40] = {};        // 204: not parsed
    uint32_t uiAbility = 0;       // 244: ability bits
    int32_t nDevType = 0;         // 248: 1 to 4
    int32_t nValue252 = 0;        // 252: device integer attribute 4
    uint8_t ucMainDev = 0;        // 256
    uint8_t ucProtocol = 0;       // 257
    int8_t cValue258 = 0;         // 258: device integer attribute 12
    uint8_t ucDiskType = 0;       // 259
    uint8_t ucFactoryType = 0;    // 260
    uint8_t ucValue261 = 0;       // 261
    uint8_t ucFixGPS1 = 0;        // 262
    uint8_t ucFixGPS2 = 0;        // 263
    int32_t nOnline = 0;          // 264
    int32_t nFixGPS3 = 0;         // 268
    int32_t nFixGPS4 = 0;         // 272
    uint8_t PerDev[684] = {};     // 276: per-device record (offsets in namespace perdev)

    bool Decode(std::string_view bytes);
    void Encode(uint8_t* out) const;
};
static_assert(sizeof(_tagGPSVehiDevRelation) == 960);
static_assert(offsetof(_tagGPSVehiDevRelation, szVehiIDNO) == 4);
static_assert(offsetof(_tagGPSVehiDevRelation, szDevIDNO) == 36);
static_assert(offsetof(_tagGPSVehiDevRelation, szSIM) == 68);
static_assert(offsetof(_tagGPSVehiDevRelation, szChnList) == 84);
static_assert(offsetof(_tagGPSVehiDevRelation, szIOInList) == 124);
static_assert(offsetof(_tagGPSVehiDevRelation, szIOOutList) == 164);
static_assert(offsetof(_tagGPSVehiDevRelation, szList4) == 204);
static_assert(offsetof(_tagGPSVehiDevRelation, uiAbility) == 244);
static_assert(offsetof(_tagGPSVehiDevRelation, nDevType) == 248);
static_assert(offsetof(_tagGPSVehiDevRelation, nValue252) == 252);
static_assert(offsetof(_tagGPSVehiDevRelation, ucMainDev) == 256);
static_assert(offsetof(_tagGPSVehiDevRelation, ucProtocol) == 257);
static_assert(offsetof(_tagGPSVehiDevRelation, cValue258) == 258);
static_assert(offsetof(_tagGPSVehiDevRelation, ucDiskType) == 259);
static_assert(offsetof(_tagGPSVehiDevRelation, ucFactoryType) == 260);
static_assert(offsetof(_tagGPSVehiDevRelation, ucValue261) == 261);
static_assert(offsetof(_tagGPSVehiDevRelation, ucFixGPS1) == 262);
static_assert(offsetof(_tagGPSVehiDevRelation, ucFixGPS2) == 263);
static_assert(offsetof(_tagGPSVehiDevRelation, nOnline) == 264);
static_assert(offsetof(_tagGPSVehiDevRelation, nFixGPS3) == 268);
static_assert(offsetof(_tagGPSVehiDevRelation, nFixGPS4) == 272);
static_assert(offsetof(_tagGPSVehiDevRelation, PerDev) == 276);

// Absolute offsets of the name tables of a vehicle information record.
namespace devinfo {
inline constexpr size_t kValue232 = 232;        // byte, vehicle integer attribute 7
inline constexpr size_t kTempCount = 233;
inline constexpr size_t kChnNameDvs = 232;      // type 3 channel names (16-byte fields)
inline constexpr size_t kChnName = 236;         // 12 x 16
inline constexpr size_t kIOInName9 = 428;       // 4 x 16, indices 8-11
inline constexpr size_t kIOInName1 = 492;       // 8 x 16, indices 0-7
inline constexpr size_t kTempName = 620;        // 4 x 16
inline constexpr size_t kText13 = 684;
inline constexpr size_t kPlateBrand = 700;
inline constexpr size_t kPlateType = 716;
inline constexpr size_t kVehiNature = 732;
inline constexpr size_t kCombined = 748;        // primary, first 15 bytes used
inline constexpr size_t kDriver = 764;
inline constexpr size_t kTelephone = 780;
inline constexpr size_t kCombinedEx = 812;      // 44 bytes
inline constexpr size_t kNameLen = 16;
}  // namespace devinfo

// The vehicle information record (856 bytes).
struct FLEETBASE_API _tagGPSDevInfo {
    int32_t nID = 0;              // 0: vehicle id
    char szIDNO[32] = {};         // 4: identity; newer servers: primary field of the display name
    char szName[32] = {};         // 36: name; other servers: primary field of the display name
    char szSIM[16] = {};          // 68
    int32_t nDevType = 0;         // 84: 1 to 4
    int32_t nValue88 = 0;         // 88: vehicle integer attribute 4
    int32_t nGroupID = 0;         // 92
    int32_t nOnline = 0;          // 96
    uint32_t uiAbility = 0;       // 100
    uint8_t ucChnCount = 0;       // 104
    uint8_t ucIOInCount = 0;      // 105
    char szNameEx[94] = {};       // 106: continuation of the display name
    uint8_t ucProtocol = 0;       // 200
    int8_t cValue201 = 0;         // 201
    uint8_t ucDiskType = 0;       // 202
    uint8_t ucFactoryType = 0;    // 203
    uint8_t ucValue204 = 0;       // 204
    uint8_t reserved205 = 0;      // 205
    uint8_t ucFixGPS1 = 0;        // 206
    uint8_t ucFixGPS2 = 0;        // 207
    int32_t nFixGPS3 = 0;         // 208
    int32_t nFixGPS4 = 0;         // 212
    uint8_t ucFeeFlag = 0;        // 216: 1 when subject to a fee period
    uint8_t reserved217 = 0;      // 217
    int8_t cFeeMonths = 0;        // 218
    int8_t cFeeDays = 0;          // 219
    uint32_t uiFeeStart = 0;      // 220: seconds since 1970, taken in local time
    uint8_t reserved224[8] = {};  // 224
    uint8_t NameTables[624] = {}; // 232: offsets in namespace devinfo (absolute)

    // The bytes at an absolute record offset (name tables included).
    const char* At(size_t offset) const { return reinterpret_cast<const char*>(this) + offset; }
    char* At(size_t offset) { return reinterpret_cast<char*>(this) + offset; }

    bool Decode(std::string_view bytes);
    void Encode(uint8_t* out) const;
};
static_assert(sizeof(_tagGPSDevInfo) == 856);
static_assert(offsetof(_tagGPSDevInfo, szIDNO) == 4);
static_assert(offsetof(_tagGPSDevInfo, szName) == 36);
static_assert(offsetof(_tagGPSDevInfo, szSIM) == 68);
static_assert(offsetof(_tagGPSDevInfo, nDevType) == 84);
static_assert(offsetof(_tagGPSDevInfo, nValue88) == 88);
static_assert(offsetof(_tagGPSDevInfo, nGroupID) == 92);
static_assert(offsetof(_tagGPSDevInfo, nOnline) == 96);
static_assert(offsetof(_tagGPSDevInfo, uiAbility) == 100);
static_assert(offsetof(_tagGPSDevInfo, ucChnCount) == 104);
static_assert(offsetof(_tagGPSDevInfo, ucIOInCount) == 105);
static_assert(offsetof(_tagGPSDevInfo, szNameEx) == 106);
static_assert(offsetof(_tagGPSDevInfo, ucProtocol) == 200);
static_assert(offsetof(_tagGPSDevInfo, cValue201) == 201);
static_assert(offsetof(_tagGPSDevInfo, ucDiskType) == 202);
static_assert(offsetof(_tagGPSDevInfo, ucFactoryType) == 203);
static_assert(offsetof(_tagGPSDevInfo, ucValue204) == 204);
static_assert(offsetof(_tagGPSDevInfo, ucFixGPS1) == 206);
static_assert(offsetof(_tagGPSDevInfo, ucFixGPS2) == 207);
static_assert(offsetof(_tagGPSDevInfo, nFixGPS3) == 208);
static_assert(offsetof(_tagGPSDevInfo, nFixGPS4) == 212);
static_assert(offsetof(_tagGPSDevInfo, ucFeeFlag) == 216);
static_assert(offsetof(_tagGPSDevInfo, cFeeMonths) == 218);
static_assert(offsetof(_tagGPSDevInfo, cFeeDays) == 219);
static_assert(offsetof(_tagGPSDevInfo, uiFeeStart) == 220);
static_assert(offsetof(_tagGPSDevInfo, NameTables) == 232);

// One group of the fleet tree (104 bytes).
struct FLEETBASE_API _tagGPSDEVGroup {
    int32_t nID = 0;              // 0
    char szName[32] = {};         // 4: primary field of the split name
    int32_t nParentID = 0;        // 36: 0 for the top level
    char szNameEx[48] = {};       // 40: continuation of the name
    int8_t cGroupClass = 0;       // 88: 0 and 1 mark a company group
    uint8_t reserved89[15] = {};  // 89

    bool Decode(std::string_view bytes);
    void Encode(uint8_t* out) const;
};
static_assert(sizeof(_tagGPSDEVGroup) == 104);
static_assert(offsetof(_tagGPSDEVGroup, szName) == 4);
static_assert(offsetof(_tagGPSDEVGroup, nParentID) == 36);
static_assert(offsetof(_tagGPSDEVGroup, szNameEx) == 40);
static_assert(offsetof(_tagGPSDEVGroup, cGroupClass) == 88);
static_assert(offsetof(_tagGPSDEVGroup, reserved89) == 89);

// The device information record of the newer device download, kept as bytes; the
// vehicle rebuilds parts of its information record from it (offsets given there).
struct _tagGPSDEVDevInfo {
    uint8_t Bytes[672] = {};
};
static_assert(sizeof(_tagGPSDEVDevInfo) == 672);

// The extended alarm state a vehicle keeps beside its running state (260 bytes).
struct FLEETBASE_API _tagGPSVehicleStateExDataAlarm {
    int32_t nFlags = 0;           // 0: bit 0 block A, bit 1 block B, bit 2 block C valid
    int32_t nKindA = 0;           // 4
    int32_t nValueA = 0;          // 8
    uint8_t reserved12[8] = {};   // 12
    int32_t nKindB = 0;           // 20
    int32_t nValueB = 0;          // 24
    int32_t nSelectorB = 0;       // 28
    uint8_t reserved32[4] = {};   // 32
    int32_t nValueC1 = 0;         // 36
    int32_t nValueC2 = 0;         // 40: seconds
    int32_t nKindC = 0;           // 44
    uint8_t reserved48[212] = {}; // 48

    bool Decode(std::string_view bytes);
    void Encode(uint8_t* out) const;
};
static_assert(sizeof(_tagGPSVehicleStateExDataAlarm) == 260);
static_assert(offsetof(_tagGPSVehicleStateExDataAlarm, nKindA) == 4);
static_assert(offsetof(_tagGPSVehicleStateExDataAlarm, nValueA) == 8);
static_assert(offsetof(_tagGPSVehicleStateExDataAlarm, nKindB) == 20);
static_assert(offsetof(_tagGPSVehicleStateExDataAlarm, nValueB) == 24);
static_assert(offsetof(_tagGPSVehicleStateExDataAlarm, nSelectorB) == 28);
static_assert(offsetof(_tagGPSVehicleStateExDataAlarm, nValueC1) == 36);
static_assert(offsetof(_tagGPSVehicleStateExDataAlarm, nValueC2) == 40);
static_assert(offsetof(_tagGPSVehicleStateExDataAlarm, nKindC) == 44);

// The file record of searches, playback and downloads (_tagGPSFile) is the media
// library's: port/gps_file.h. Only the date and the vehicle identity are read here.

#pragma pack(pop)

// ---------------------------------------------------------------------------
// Exported helpers that read the records directly.

// 1 when status word 1 bit 0 is set and longitude and latitude are both non-zero.
FLEETBASE_API int IsValidGPS(const _tagGPSVehicleGps& gps);
// Status word 2 bit 18.
FLEETBASE_API int IsValidLastGPS(const _tagGPSVehicleGps& gps);
// The unpacked time (year + 2000); day of week and milliseconds 0.
FLEETBASE_API SYSTEMTIME Vonvert2SystemTime(const _tagGPSTime& time);
// Writes the unpacked fields into `out`, leaving its day of week and milliseconds.
FLEETBASE_API void TaskTimeToSystemTime(const _tagGPSTime& time, SYSTEMTIME& out);
// 1, -1 or 0 as the first is greater, smaller or equal.
FLEETBASE_API int CompareData(const unsigned& a, const unsigned& b);
// 1 when the first time is later, -1 when earlier, 0 when equal (by fields).
FLEETBASE_API int CompareGPSTimeEx(const _tagGPSTime& a, const _tagGPSTime& b);
// Degrees as decimal text to millionths, truncated toward zero; 0 for no number.
FLEETBASE_API int FormatStrToInt(const wchar_t* text);
// Copies `in` to `out` and rewrites out's texts from UTF-8 to the legacy code page.
FLEETBASE_API void ChangeDevInfoFromUTF8ToAsic(_tagGPSDevInfo* out, const _tagGPSDevInfo* in);

namespace fleetbase::fleet {

// The text of a fixed narrow field: up to its first zero byte or its width.
inline std::string_view FieldText(const char* field, size_t width) {
    const void* zero = std::memchr(field, 0, width);
    return std::string_view(field, zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : width);
}
inline std::string_view FieldText(const uint8_t* field, size_t width) {
    return FieldText(reinterpret_cast<const char*>(field), width);
}

// The split-text rule: a zeroed buffer of `bufferSize` bytes gets the first
// `primaryUsed` bytes of the primary field and, when the continuation is not
// empty, the continuation's bytes from position `primaryUsed` on (as many as fit
// before the buffer's last byte); the text is the buffer up to its first zero.
std::string JoinSplitText(const char* primary, size_t primaryUsed, const char* continuation,
                          size_t continuationWidth, size_t bufferSize);

// A narrow record text as wide text by the library's text rule; in UTF-8 mode the
// result is cut to `maxChars` characters (0: no limit).
std::wstring RecordText(std::string_view text, bool utf8, size_t maxChars = 0);
// The application information's UTF-8 flag.
bool IsUtf8Mode();

}  // namespace fleetbase::fleet
