#pragma once
// The exported texts of the fleet model: GPS, time and unit texts, names of alarm
// types, error codes and kinds, the vehicle attribute switches and the status
// texts (COMMON_ family). C++ linkage; overloads share a name. Wide texts are
// std::wstring; handles are 32-bit fleet handles (0: no object).
#include <cstdint>
#include <string>
#include <vector>

#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/fleetbase_export.h"
#include "foundation/helpers.h"  // SYSTEMTIME

// ---------------------------------------------------------------------------
// GPS, time and unit texts. Units follow settings item 31 (0 km, 1 miles,
// 2 nautical miles, anything else: no text), read on every call.

// Longitude / latitude of a record with a valid fix or a last-known position; else empty.
FLEETBASE_API std::wstring GetLang(const _tagGPSVehicleGps& gps);
FLEETBASE_API std::wstring GetLat(const _tagGPSVehicleGps& gps);
// A coordinate in millionths of a degree as "%f" degrees (one body for both names).
FLEETBASE_API std::wstring GetLang(const int& value);
FLEETBASE_API std::wstring GetLat(const int& value);
// "latitude, longitude", or the no-position word.
FLEETBASE_API std::wstring FormatGPSToStr(const _tagGPSVehicleGps& gps);
// The octant of a heading when settings item 102 is set, else the degrees.
FLEETBASE_API int GetGpsDirection(int degrees);
FLEETBASE_API std::wstring FormatGpsDirection(int degrees);
FLEETBASE_API std::wstring FormatDirection2String(const _tagGPSVehicleGps& gps);
FLEETBASE_API std::wstring FomatSpeedToString(float kmh);
FLEETBASE_API std::wstring FormatSpeed2String(const _tagGPSVehicleGps& gps);
FLEETBASE_API std::wstring FormatGpsSpeedAndDirection(const _tagGPSVehicleGps& gps);
FLEETBASE_API std::wstring FormatLiCheng2String(double km, int withUnit);
FLEETBASE_API std::wstring FormatLiCheng2String(const _tagGPSVehicleGps& gps);
FLEETBASE_API std::wstring FormatYouliang2String(const unsigned& value);
FLEETBASE_API std::wstring FormatOBD2String(const _tagGPSVehicleGps& gps);
FLEETBASE_API std::wstring FormaCountPeopeleString(const _tagGPSVehicleGps& gps);
FLEETBASE_API std::wstring GetNetWorkStatus(int type);
FLEETBASE_API std::wstring FormatGpsTime(SYSTEMTIME time);
FLEETBASE_API std::wstring FormatGpsTimeEx(SYSTEMTIME time);
FLEETBASE_API std::wstring FormatSecond(int seconds);
FLEETBASE_API int IsValidDistance(double distance, long time);

// Conversion constants of the unit texts: kilometres per mile and per nautical mile.
inline constexpr double kKmPerMile = 1.6093;
inline constexpr double kKmPerNauticalMile = 1.852;

// ---------------------------------------------------------------------------
// Names of alarm types, error codes, marker types and kinds.

FLEETBASE_API std::wstring GetAlarmType(int type);
FLEETBASE_API std::wstring GETErrorString(int code);
FLEETBASE_API std::wstring IDIRErrorString(int code);
FLEETBASE_API std::wstring GetMarkerTypeName(int type);
FLEETBASE_API std::wstring GetRecTypeStr(int type);
FLEETBASE_API std::wstring GetFileType(int type);
FLEETBASE_API std::wstring GetRunDir(int flag);
FLEETBASE_API std::wstring GetAutoStation(int flag);

// ---------------------------------------------------------------------------
// Vehicle attribute switches (0, an empty text or no device for handle 0).

using FleetHandle = uint32_t;

FLEETBASE_API int COMMONVEHICLE_GetDevInt(FleetHandle vehicle, int n);
FLEETBASE_API std::wstring COMMONVEHICLE_GetDevStr(FleetHandle vehicle, int n, int index);
FLEETBASE_API std::wstring COMMONVEHICLE_GetDevStr(FleetHandle vehicle, int n);
FLEETBASE_API FleetHandle COMMONVEHICLE_GetDevInfo(FleetHandle vehicle, int n, int arg);
FLEETBASE_API FleetHandle COMMONVEHICLE_GetDevInfo(FleetHandle vehicle, int n);
// The vehicle's disk alarm and its text.
FLEETBASE_API int COMMONVEHICLE_IsDiskAlarm(FleetHandle vehicle, std::wstring& text);
// Vehicles of the fleet with a disk alarm and a non-empty text.
FLEETBASE_API int COMMONMGRVEHI_GetDisAlarmNum();
// Vehicles, online vehicles, vehicles with a lost device, vehicles with a disk alarm.
FLEETBASE_API void COMMONMGRVEHI_GetStaticsInfo(int& total, int& online, int& lost, int& diskAlarm);

// ---------------------------------------------------------------------------
// Status texts. Builders append to the caller's texts.

FLEETBASE_API void COMMON_AddSeparator(std::wstring& text, const std::wstring& separator);
FLEETBASE_API void COMMON_AddStringStatus(std::wstring& text, const std::wstring& item, const std::wstring& separator);
FLEETBASE_API int COMMON_splitString(std::wstring text, char separator, std::vector<std::wstring>& array);

FLEETBASE_API void COMMON_FormatStatus2String(const _tagGPSVehicleGps& gps, FleetHandle device,
                                              std::wstring& statusText, std::wstring& alarmText,
                                              std::wstring& otherText, int withTemperature);
FLEETBASE_API int COMMON_IsAlarmStatus(const _tagGPSVehicleGps& gps, FleetHandle device);
// The same for one of `vehicle`'s devices: the vehicle is not looked up again.
FLEETBASE_API int COMMON_IsVehicleAlarmStatus(const _tagGPSVehicleGps& gps, FleetHandle vehicle, FleetHandle device);
// COMMON_IsVehicleAlarmStatus with the vehicle's main device (COMMONVEHICLE_GetDevInfo
// choice 1), found without going through its handle; 0 without a device.
FLEETBASE_API int COMMON_IsVehicleMainAlarmStatus(const _tagGPSVehicleGps& gps, FleetHandle vehicle);
// What a vehicle's icon state is worked out from, read with one look-up of the
// vehicle: its icon type, the icon state it was last given, whether a device
// is online (COMMONVEHICLE_GetDevInt 17) and, only when one is, its running GPS
// record (COMMONVEHICLE_GetVehiRunning), COMMON_IsVehicleMainAlarmStatus of that
// record and its input alarm (COMMONVEHICLE_GetDevInt 39). 0, and all zero, for 0 or
// a stale handle.
struct _tagVehicleIconInputs {
    int iconType = 0;
    int iconState = 0;
    int online = 0;
    int mainAlarm = 0;
    int ioStatusAlarm = 0;
    _tagGPSVehicleGps gps;
};
FLEETBASE_API int COMMONVEHICLE_GetIconInputs(FleetHandle vehicle, _tagVehicleIconInputs& inputs);

FLEETBASE_API void COMMON_FormatACCStatus2Str(const _tagGPSVehicleGps& gps, FleetHandle device,
                                              std::wstring& statusText, std::wstring& alarmText);
FLEETBASE_API void COMMON_FormatSpeedStatus2Str(const _tagGPSVehicleGps& gps, std::wstring& statusText,
                                                std::wstring& alarmText);
FLEETBASE_API void COMMON_FormatAntennaStatus2Str(const _tagGPSVehicleGps& gps, FleetHandle handle,
                                                  std::wstring& statusText, std::wstring& alarmText);
FLEETBASE_API int COMMON_RegetAntennaStatus(const _tagGPSVehicleGps& gps);
FLEETBASE_API bool COMMON_RegetValidStatus(const _tagGPSVehicleGps& gps);
FLEETBASE_API int COMMON_IsStopAndAccOn(const _tagGPSVehicleGps* gps);
FLEETBASE_API int COMMON_IsStopAndAccOff(const _tagGPSVehicleGps* gps);
FLEETBASE_API int COMMON_SGetDevStatusNoOnline(const _tagGPSVehicleGps* gps, int alarmFlag);
FLEETBASE_API int COMMON_SGetDevStatus(const _tagGPSVehicleGps* gps, int alarmFlag, FleetHandle device);
FLEETBASE_API void COMMON_GetMapFenceStatus(uint32_t status2, std::wstring& text);
FLEETBASE_API void COMMON_GetRunStatus(const _tagGPSVehicleGps& gps, FleetHandle handle, std::wstring& text);
FLEETBASE_API void COMMON_GetEncipherStatus(const _tagGPSVehicleGps& gps, FleetHandle handle, std::wstring& text);
FLEETBASE_API void COMMON_GetOilStatus(const _tagGPSVehicleGps& gps, FleetHandle handle, std::wstring& text);
FLEETBASE_API void COMMON_GetElectricStatus(const _tagGPSVehicleGps& gps, FleetHandle handle, std::wstring& text);
FLEETBASE_API void COMMON_GetCarDoorStatus(const _tagGPSVehicleGps& gps, FleetHandle handle, std::wstring& text);

FLEETBASE_API void COMMON_AnalyseAlarmStatus(const _tagGPSVehicleGps& gps, FleetHandle device, std::wstring& text);

FLEETBASE_API void COMMON_Format3GAndHDDStatus2Str(const _tagGPSVehicleGps& gps, FleetHandle vehicle,
                                                   std::wstring& statusText, std::wstring& alarmText);
FLEETBASE_API int COMMON_ParseIsDiskAlarm(const _tagGPSVehicleGps& gps, FleetHandle vehicle, std::wstring& alarmText);
FLEETBASE_API void COMMON_FormatMoreDevHDDStatus(FleetHandle vehicle, std::wstring& statusText,
                                                 std::wstring& alarmText, int& diskAlarm);

FLEETBASE_API int COMMON_IsVideoLost(FleetHandle vehicle, const _tagGPSVehicleGps* gps);
FLEETBASE_API void COMMON_FormatTemperatureInfo(const _tagGPSVehicleGps& gps, FleetHandle device, std::wstring& text);
FLEETBASE_API void COMMON_FormatCostsStatus(FleetHandle device, std::wstring& text);

// Appends one panel row; label and value are taken as plain text and escaped.
FLEETBASE_API void COMMON_FormatProStatus(std::wstring& panel, const std::wstring& label, const std::wstring& value);
FLEETBASE_API std::wstring COMMON_GetVehicleRunningStaus(const _tagGPSVehicleGps& gps, FleetHandle device,
                                                         int history, double mileage, int recordMileageOnly);
FLEETBASE_API std::wstring COMMON_GetVehicleRunningStausEx(const _tagGPSVehicleGps& gps, FleetHandle device,
                                                           int history, double mileage, int recordMileageOnly);
FLEETBASE_API std::wstring COMMON_FormatDevOtherStatus(FleetHandle device, const _tagGPSVehicleGps& gps);
