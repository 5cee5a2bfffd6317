#pragma once
// Fragments that come straight from the bits of one GPS record, and the small
// tests and state numbers that read the same bits. Device- and vehicle-bound
// parts take the values they need as arguments; the handle-level operations
// (status_texts.h) look those values up.
#include <cstdint>
#include <string>

#include "fleetbase/fleet/gps_records.h"

namespace fleetbase::status {

// Parking seconds above this count as a stop with the engine on.
inline constexpr int kParkedAccOnSeconds = 180;

// ACC fragment (status text, rule S ", "); callers pass only type 1 devices.
void FormatACCFragment(const _tagGPSVehicleGps& gps, std::wstring& statusText);
// Parking (status text) or speed alarm (routed, alarm type 11); nothing without a valid fix.
void FormatSpeedFragment(const _tagGPSVehicleGps& gps, std::wstring& statusText, std::wstring& alarmText);
// Antenna fragment; 1 when the antenna bit is set.
int FormatAntennaFragment(const _tagGPSVehicleGps& gps, std::wstring& statusText, std::wstring& alarmText);
// "(hh:mm:ss)" of the parking seconds, empty for 0 or less.
std::wstring FormatParkDuration(int seconds);

int RegetAntennaStatus(const _tagGPSVehicleGps& gps);
bool RegetValidStatus(const _tagGPSVehicleGps& gps);
int IsStopAndAccOn(const _tagGPSVehicleGps& gps);
int IsStopAndAccOff(const _tagGPSVehicleGps& gps);
// 3 alarm flag given, 4 parked with ACC on above 180 s, else 1.
int SGetDevStatusNoOnline(const _tagGPSVehicleGps& gps, int alarmFlag);

// State bits 2-6 of status word 1 (status text, rule S ", ").
void FormatStatusBits(uint32_t status1, std::wstring& statusText);
// Traffic fragments of status word 2 (rule S ","); 1 when an over-limit bit is set.
int FormatTrafficStatus(uint32_t status2, std::wstring& text);
// Fence and area fragments of status word 2 (rule G ", ").
void GetMapFenceStatus(uint32_t status2, std::wstring& text);
// Two-state circuits of status word 2 bits 20-24 (rule B ", ").
void GetRunStatus(const _tagGPSVehicleGps& gps, std::wstring& text);
void GetEncipherStatus(const _tagGPSVehicleGps& gps, std::wstring& text);
void GetOilStatus(const _tagGPSVehicleGps& gps, std::wstring& text);
void GetElectricStatus(const _tagGPSVehicleGps& gps, std::wstring& text);
void GetCarDoorStatus(const _tagGPSVehicleGps& gps, std::wstring& text);
// The word of the three-valued IO state (IO word bits 28, 29).
std::wstring IOStateText(uint32_t ioWord);
// That word joined to the text by rule S ",".
void AppendIOState(uint32_t ioWord, std::wstring& text);
// Replaces the text with the extra-state word of status word 2 bit 19.
void FormatExtraState(const _tagGPSVehicleGps& gps, std::wstring& text);
// Puts the online or offline word in front of the text.
void PrependOnlineState(std::wstring& text, bool online);
// Appends ", " and the network type of the direction word (rule P).
void AppendNetworkType(std::wstring& text, const _tagGPSVehicleGps& gps);

// Names every alarm of the alarm word and of status word 2 (rule C); `exData`
// (may be null) gives the detail suffixes.
void AnalyseAlarmWord(const _tagGPSVehicleGps& gps, const _tagGPSVehicleStateExDataAlarm* exData,
                      std::wstring& text);

// Disk fragments of status word 1 for a device of the given disk type; sets
// `diskAlarm` to 1 on a disk fault (never clears it). Reads settings item 72.
void FormatDiskStatus(uint32_t status1, std::wstring& statusText, std::wstring& alarmText, int diskType,
                      int& diskAlarm);
// Whether FormatDiskStatus would put a fragment into the alarm text (with diskAlarm
// 0 on entry), worked out without making the texts: what an alarm test needs.
bool DiskStatusAlarms(uint32_t status1, int diskType);
// Mobile network fragment of status word 1 (status text, rule G).
void Format3GStatus(uint32_t status1, std::wstring& statusText);

}  // namespace fleetbase::status
