#pragma once
// The 748-byte alarm record the platform pushes for every alarm. The alarm
// plug-ins see it from its byte 32 (the identity text), so their offsets are 32 less.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fleetbase/fleet/gps_records.h"

#pragma pack(push, 1)
struct _tagGPSVehicleAlarm {
    char szDevIDNO[32];          // 0: reporting device, NUL-terminated
    char szGuid[36];             // 32: alarm identity; one text for the start and the end record
    _tagGPSVehicleGps Gps;       // 68: position and status at the alarm
    _tagGPSTime Time;            // 140: start (start record) or end (end record)
    int16_t nAlarmType;          // 144
    int16_t nAlarmSubType;       // 146: for type 113 the custom type
    int32_t nParam[4];           // 148
    char szDesc[256];            // 164: first detail text
    int16_t nFileType;           // 420: media records
    uint8_t reserved[2];         // 422
    _tagGPSTime Time2;           // 424: the marker's time
    char szImgFile[320];         // 428: second detail text; picture paths separated by ';'
};
#pragma pack(pop)
static_assert(sizeof(_tagGPSVehicleAlarm) == 748);
static_assert(offsetof(_tagGPSVehicleAlarm, szGuid) == 32);
static_assert(offsetof(_tagGPSVehicleAlarm, Gps) == 68);
static_assert(offsetof(_tagGPSVehicleAlarm, Time) == 140);
static_assert(offsetof(_tagGPSVehicleAlarm, nAlarmType) == 144);
static_assert(offsetof(_tagGPSVehicleAlarm, nParam) == 148);
static_assert(offsetof(_tagGPSVehicleAlarm, szDesc) == 164);
static_assert(offsetof(_tagGPSVehicleAlarm, Time2) == 424);
static_assert(offsetof(_tagGPSVehicleAlarm, szImgFile) == 428);

namespace alarmrec {

// A text field of the record up to its first NUL (never past the field).
inline std::string FieldText(const char* field, size_t width) {
    const void* nul = std::memchr(field, 0, width);
    return std::string(field, nul ? static_cast<const char*>(nul) - field : width);
}
inline std::string Guid(const _tagGPSVehicleAlarm& a) { return FieldText(a.szGuid, sizeof a.szGuid); }
inline std::string DevIdno(const _tagGPSVehicleAlarm& a) { return FieldText(a.szDevIDNO, sizeof a.szDevIDNO); }
// The record as the alarm plug-ins take it.
inline const void* View(const _tagGPSVehicleAlarm& a) { return reinterpret_cast<const uint8_t*>(&a) + 32; }
// The shield key: the type, or for custom alarms (113) sub-type x 65536 + 113.
inline int ShieldKey(const _tagGPSVehicleAlarm& a) {
    return a.nAlarmType == 113 ? int((uint32_t(uint16_t(a.nAlarmSubType)) << 16) | 113u) : a.nAlarmType;
}

}  // namespace alarmrec
