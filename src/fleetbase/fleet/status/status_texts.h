#pragma once
// Status texts of a device or vehicle: the fragments that need the device or
// vehicle objects, the full status assembly, the alarm test and the running-state
// panels. The exports in exports_status.cpp resolve handles and call these.
#include <cstdint>
#include <string>

#include "fleetbase/fleet/device.h"
#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/fleet/vehicle.h"

namespace fleetbase::status {

using fleet::CDevBase;
using fleet::CVehicleBase;

// The GPS record readings of at most this many temperature sensors exist.
inline constexpr int kMaxTemperatureSensors = 4;

// ACC fragment for a device of type 1; nothing for other types.
void FormatACCStatus2Str(const _tagGPSVehicleGps& gps, const CDevBase& device, std::wstring& statusText,
                         std::wstring& alarmText);
// 2 when the device is offline, else the state number of the record.
int SGetDevStatus(const _tagGPSVehicleGps& gps, int alarmFlag, const CDevBase& device);
// Alarm names of the record, with details from the extended alarm state of the
// device's vehicle.
void AnalyseAlarmStatus(const _tagGPSVehicleGps& gps, const CDevBase& device, std::wstring& text);

// Disk and network fragments of a vehicle.
void Format3GAndHDDStatus2Str(const _tagGPSVehicleGps& gps, const CVehicleBase& vehicle, std::wstring& statusText,
                              std::wstring& alarmText);
int ParseIsDiskAlarm(const _tagGPSVehicleGps& gps, const CVehicleBase& vehicle, std::wstring& alarmText);
void FormatMoreDevHDDStatus(const CVehicleBase& vehicle, std::wstring& statusText, std::wstring& alarmText,
                            int& diskAlarm);
// The vehicle's disk alarm: 0 when no device is online; else that of the running
// record of its last video device (or of the vehicle's running state).
int VehicleIsDiskAlarm(const CVehicleBase& vehicle, std::wstring& text);

// IO input alarms, video loss, second channel states, temperatures and fees.
void FormatIOInputAlarm(CVehicleBase& vehicle, uint32_t status1, uint32_t ioWord, std::wstring& text);
void FormatVideoLost(const CVehicleBase& vehicle, uint32_t ioWord, std::wstring& text);
void FormatChannelState(const CVehicleBase& vehicle, uint32_t ioWord, std::wstring& text);
int IsVideoLost(const CVehicleBase& vehicle, const _tagGPSVehicleGps& gps);
// Temperature sensors the device reports, at most four.
int TemperatureSensorCount(const CDevBase& device);
void FormatTemperatureInfo(const _tagGPSVehicleGps& gps, const CDevBase& device, std::wstring& text);
void FormatCostsStatus(const CDevBase& device, std::wstring& text);

// The complete status of a record in three texts, and the alarm test.
void FormatStatus2String(const _tagGPSVehicleGps& gps, CDevBase& device, std::wstring& statusText,
                         std::wstring& alarmText, std::wstring& otherText, int withTemperature);
int IsAlarmStatus(const _tagGPSVehicleGps& gps, CDevBase& device);
// The same for a device whose owning vehicle the caller holds already (no look-up).
int IsAlarmStatus(const _tagGPSVehicleGps& gps, CDevBase& device, const std::shared_ptr<CVehicleBase>& owner);

// Running-state panels (markup). Every value from the platform is escaped.
void FormatProStatus(std::wstring& panel, const std::wstring& label, const std::wstring& value);
std::wstring GetVehicleRunningStaus(const _tagGPSVehicleGps& gps, CDevBase& device, int history, double mileage,
                                    int recordMileageOnly, int withState);
std::wstring FormatDevOtherStatus(const CDevBase& device, const _tagGPSVehicleGps& gps);
// Inserts "<br/>" after the first comma past position 25.
void InsertLineBreak(std::wstring& text);
// Escapes & < > " for markup.
std::wstring EscapeMarkup(std::wstring_view text);

}  // namespace fleetbase::status
