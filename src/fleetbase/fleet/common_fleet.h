#pragma once
// The exported interface of the fleet object model: factories, devices, vehicles,
// groups, the device and vehicle managers, and the file, path and list helpers.
// C++ linkage; overloads share a name. Handles are 32-bit fleet handles (0: no
// object; a handle of a deleted object answers as 0 does). Wide texts are
// std::wstring. Every list comes back as a new block with its count, freed by the
// caller with LIBCOMMON_Release; with a count of 0 no block is made and the
// caller's pointer is left as it was.
#include <cstdint>
#include <string>

#include "fleetbase/fleet/fleet_object.h"
#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/fleetbase_export.h"

using FleetHandle = fleetbase::fleet::FleetHandle;

// ---------------------------------------------------------------------------
// Factories. The three delete functions are one: any fleet object may be passed.
FLEETBASE_API FleetHandle COMMONFACTORYDEV_CreateObject(int type);
FLEETBASE_API void COMMONFACTORYDEV_DeleteObject(FleetHandle handle);
FLEETBASE_API FleetHandle COMMONFACTORYVEHI_CreateObject(int kind);
FLEETBASE_API void COMMONFACTORYVEHI_DeleteObject(FleetHandle handle);
FLEETBASE_API FleetHandle COMMONFACTORYGROUP_CreateObject();
FLEETBASE_API void COMMONFACTORYGROUP_DeleteObject(FleetHandle handle);

// ---------------------------------------------------------------------------
// Groups
FLEETBASE_API void COMMONGROUP_SetGroupInfo(FleetHandle group, const _tagGPSDEVGroup* record);
FLEETBASE_API _tagGPSDEVGroup* COMMONGROUP_GetGroupInfo(FleetHandle group);
FLEETBASE_API std::wstring COMMONGROUP_GetGroupName(FleetHandle group);
// Into a buffer of 80 bytes.
FLEETBASE_API void COMMONGROUP_GetUTFGroupName(FleetHandle group, char* out);

// ---------------------------------------------------------------------------
// Devices
FLEETBASE_API int COMMONDEV_GetDevInt(FleetHandle device, int n);
FLEETBASE_API std::wstring COMMONDEV_GetDevStr(FleetHandle device, int n, int index);
FLEETBASE_API std::wstring COMMONDEV_GetDevStr(FleetHandle device, int n);
FLEETBASE_API const char* COMMONDEV_GetIDNOForChar(FleetHandle device);
FLEETBASE_API const char* COMMONDEV_GetDevIDNOForChar(FleetHandle device);
FLEETBASE_API const char* COMMONDEV_GetSimForChar(FleetHandle device);
FLEETBASE_API const char* COMMONDEV_GetVehicleForChar(FleetHandle device);
FLEETBASE_API int COMMONDEV_UpdateVehiRunning(FleetHandle device, const _GPSVehicleState* state, int force);
FLEETBASE_API const _GPSVehicleState* COMMONDEV_GetVehiRunning(FleetHandle device);
FLEETBASE_API const _GPSVehicleState* COMMONDEV_GetVehiInitialStatus(FleetHandle device);
FLEETBASE_API void COMMONDEV_SetUpdateVehiRunning(FleetHandle device, int value);
FLEETBASE_API void COMMONDEV_SetVehiFixGPS(FleetHandle device, int a, int b, int c, int d);
FLEETBASE_API void COMMONDEV_SetOnline(FleetHandle device, int online);
FLEETBASE_API int COMMONDEV_IsDiskAlarm(FleetHandle device, std::wstring& text);
FLEETBASE_API int COMMONDEV_GetLostInfo(FleetHandle device, _tagGPSTime& time, int& seconds);
FLEETBASE_API void COMMONDEV_GetConstsStatus(FleetHandle device, int& feeState, int& days);
FLEETBASE_API void COMMONDEV_SetAlarm(FleetHandle device, int alarm);
FLEETBASE_API void COMMONDEV_SetFactoryType(FleetHandle device, int value);
FLEETBASE_API void COMMONDEV_SetProtocol(FleetHandle device, int value);
FLEETBASE_API void COMMONDEV_SetDiskType(FleetHandle device, int value);
FLEETBASE_API void COMMONDEV_SetGPSAddress(FleetHandle device, const std::wstring& text);
FLEETBASE_API void COMMONDEV_SetGPSCity(FleetHandle device, const std::wstring& text);
FLEETBASE_API void COMMONDEV_SetParseAddressState(FleetHandle device, int state);
FLEETBASE_API void COMMONDEV_SetParseAddressSuc(FleetHandle device, int success);
FLEETBASE_API void COMMONDEV_SetParseAddressGps(FleetHandle device, int longitude, int latitude);
FLEETBASE_API int COMMONDEV_IsParseAddressGpsSame(FleetHandle device, int longitude, int latitude);
FLEETBASE_API void COMMONDEV_ParseCurGPS(FleetHandle device);
// address: an IPv4 address as a 32-bit value in network order.
FLEETBASE_API void COMMONDEV_SetIPPort(FleetHandle device, uint32_t address, int port);
FLEETBASE_API void COMMONDEV_SetPTZStatus(FleetHandle device, int command, int channel);
FLEETBASE_API int COMMONDEV_GetPTZStatus(FleetHandle device, int mask, int channel);
FLEETBASE_API void COMMONDEV_SetFlowStatus(FleetHandle device, int status);
FLEETBASE_API int COMMONDEV_IsEnableOpenVedio(FleetHandle device, int& reason);
// The channel when the device has it, else -1; a null handle gives the channel back.
FLEETBASE_API int COMMONDEV_GetRealChn(FleetHandle device, int channel);
FLEETBASE_API int COMMONDEV_IsExistMoudleChn(FleetHandle device, int n);
FLEETBASE_API int COMMONDEV_IsExistMoudleIOIn(FleetHandle device, int n);
FLEETBASE_API int COMMONDEV_IsExistMoudleIOOut(FleetHandle device, int n);
FLEETBASE_API void COMMONDEV_SetDevRelationInfo(FleetHandle device, const _tagGPSVehiDevRelation* relation);
FLEETBASE_API _tagGPSVehiDevRelation* COMMONDEV_GetDevRelationInfo(FleetHandle device);
FLEETBASE_API void COMMONDEV_SetDevVehicleHandle(FleetHandle device, FleetHandle vehicle);
FLEETBASE_API FleetHandle COMMONDEV_GetDevVehicleHandle(FleetHandle device);
FLEETBASE_API void COMMONDEV_UpdateDevInfo(FleetHandle device, const _tagGPSDEVDevInfo* info);

// ---------------------------------------------------------------------------
// Device manager
FLEETBASE_API void COMMONMGRDEV_UpdateDevInfo(const FleetHandle* devices, int count);
// As COMMONMGRDEV_UpdateDevInfo, but the manager takes the devices instead of copying
// them: every handle passed belongs to it afterwards (kept or deleted).
FLEETBASE_API void COMMONMGRDEV_AdoptDevInfo(const FleetHandle* devices, int count);
FLEETBASE_API int COMMONMGRDEV_FreeDevInfo();
FLEETBASE_API FleetHandle COMMONMGRDEV_FindDvsDeviceByID(int id);
FLEETBASE_API FleetHandle COMMONMGRDEV_FindDvsDeviceByIDNO(const char* idno);
FLEETBASE_API FleetHandle COMMONMGRDEV_FindDvsDeviceByIDNO(const std::wstring& idno);
FLEETBASE_API int COMMONMGRDEV_GetDeviceNum();
// Moves on whenever the device manager's devices are replaced or freed.
FLEETBASE_API uint64_t COMMONMGRDEV_GetGeneration();
FLEETBASE_API int COMMONMGRDEV_GetOnlineDeviceNum();
FLEETBASE_API int COMMONMGRDEV_GetLostDeviceNum();
FLEETBASE_API int COMMONMGRDEV_GetDisAlarmNum();
FLEETBASE_API void COMMONMGRDEV_GetStaticsInfo(int& total, int& online, int& lost, int& diskAlarm);
FLEETBASE_API int COMMONMGRDEV_IsMatchOnline(FleetHandle device, int flags);
FLEETBASE_API int COMMONMGRDEV_IsMatchDevType(FleetHandle device, int flags);
FLEETBASE_API int COMMONMGRDEV_IsMatchDevArrears(FleetHandle device, int feeMask);
FLEETBASE_API int COMMONMGRDEV_IsMatchDev(FleetHandle device, int online, int type, int feeMask);
FLEETBASE_API int COMMONMGRDEV_GetAllDevMap(FleetHandle** array, int& count, int online, int type, int feeMask);
FLEETBASE_API void COMMONMGRDEV_GetAllDev(_tagGPSDeviceIDNO** array, int& count);
FLEETBASE_API void COMMONMGRDEV_GetAllDeviceStatus(int** array, int& count);
FLEETBASE_API void COMMONMGRDEV_OffLineDevAddreeParse();

// ---------------------------------------------------------------------------
// Vehicles (the attribute switches COMMONVEHICLE_GetDevInt, COMMONVEHICLE_GetDevStr
// and COMMONVEHICLE_GetDevInfo are declared with the vehicle attribute texts; they
// read the vehicle through the operations of CVehicleBase)
FLEETBASE_API _tagGPSDevInfo* COMMONVEHICLE_GetDeviceInfo(FleetHandle vehicle);
FLEETBASE_API void COMMONVEHICLE_SetDevInfo(FleetHandle vehicle, const _tagGPSDevInfo* record);
FLEETBASE_API void COMMONVEHICLE_UpdateDevInfo(FleetHandle vehicle, const _tagGPSDEVDevInfo* info);
FLEETBASE_API void COMMONVEHICLE_SetOnline(FleetHandle vehicle, int online);
FLEETBASE_API void COMMONVEHICLE_SetGroup(FleetHandle vehicle, int group);
FLEETBASE_API void COMMONVEHICLE_SetProtocol(FleetHandle vehicle, int value);
FLEETBASE_API void COMMONVEHICLE_SetVehiFixGPS(FleetHandle vehicle, int a, int b, int c, int d);
FLEETBASE_API int COMMONVEHICLE_UpdateVehiRunning(FleetHandle vehicle, const _GPSVehicleState* state, int force);
FLEETBASE_API const _GPSVehicleState* COMMONVEHICLE_GetVehiRunning(FleetHandle vehicle);
FLEETBASE_API _tagGPSTime COMMONVEHICLE_GetVehiTime(FleetHandle vehicle);
FLEETBASE_API const _GPSVehicleState* COMMONVEHICLE_GetVehiInitialStatus(FleetHandle vehicle);
FLEETBASE_API void COMMONVEHICLE_SetUpdateVehiRunning(FleetHandle vehicle, int value);
FLEETBASE_API void COMMONVEHICLE_GetConstsStatus(FleetHandle vehicle, int& feeState, int& days);
FLEETBASE_API void COMMONVEHICLE_SetAlarm(FleetHandle vehicle, int alarm);
FLEETBASE_API int COMMONVEHICLE_IsEnableGPS(FleetHandle vehicle, const _GPSVehicleState* state);
FLEETBASE_API int COMMONVEHICLE_GetLostInfo(FleetHandle vehicle, _tagGPSTime& time, int& seconds);
FLEETBASE_API void COMMONVEHICLE_SetGPSAddress(FleetHandle vehicle, const std::wstring& text);
FLEETBASE_API void COMMONVEHICLE_SetGPSCity(FleetHandle vehicle, const std::wstring& text);
FLEETBASE_API void COMMONVEHICLE_SetParseAddressState(FleetHandle vehicle, int state);
FLEETBASE_API void COMMONVEHICLE_SetParseAddressSuc(FleetHandle vehicle, int success);
FLEETBASE_API void COMMONVEHICLE_SetParseAddressGps(FleetHandle vehicle, int longitude, int latitude);
FLEETBASE_API int COMMONVEHICLE_IsParseAddressGpsSame(FleetHandle vehicle, int longitude, int latitude);
FLEETBASE_API void COMMONVEHICLE_ParseCurGPS(FleetHandle vehicle);
FLEETBASE_API void COMMONVEHICLE_AddDevice(FleetHandle vehicle, FleetHandle device);
FLEETBASE_API void COMMONVEHICLE_DelDevice(FleetHandle vehicle, FleetHandle device);
FLEETBASE_API void COMMONVEHICLE_ClearDevice(FleetHandle vehicle);
FLEETBASE_API void COMMONVEHICLE_SetUpDateDeviceList(FleetHandle vehicle, const FleetHandle* devices, int count);
FLEETBASE_API void COMMONVEHICLE_GetDevList(FleetHandle vehicle, FleetHandle** array, int& count);
FLEETBASE_API FleetHandle COMMONVEHICLE_GetDevice(FleetHandle vehicle, const char* idno);
FLEETBASE_API void COMMONVEHICLE_GetDevTTS(FleetHandle vehicle, FleetHandle** array, int& count);
FLEETBASE_API const char* COMMONVEHICLE_GetMainDevIDNO(FleetHandle vehicle);
FLEETBASE_API FleetHandle COMMONVEHICLE_GetOtherInTwoDev(FleetHandle vehicle, FleetHandle device);
FLEETBASE_API int COMMONVEHICLE_IsExistMoudleChn(FleetHandle vehicle, int n);
FLEETBASE_API int COMMONVEHICLE_IsExistMoudleIOIn(FleetHandle vehicle, int n);
FLEETBASE_API int COMMONVEHICLE_IsExistMoudleIOOut(FleetHandle vehicle, int n);
FLEETBASE_API int COMMONVEHICLE_IsEnableOpenVedio(FleetHandle vehicle, int& reason);
FLEETBASE_API void COMMONVEHICLE_SetVehiState(FleetHandle vehicle, int state);
FLEETBASE_API void COMMONVEHICLE_SetIOStatusAlarm(FleetHandle vehicle, int value);
// Marks whether `device`, one of the vehicle's, reports an alarm while the vehicle follows
// another of its devices; 1 when that changed what the vehicle shows.
FLEETBASE_API int COMMONVEHICLE_SetSideAlarm(FleetHandle vehicle, FleetHandle device, int alarm);
// 1 while a device so marked is one of the vehicle's and online.
FLEETBASE_API int COMMONVEHICLE_GetSideAlarm(FleetHandle vehicle);
FLEETBASE_API void COMMONVEHICLE_SetEleDeclaration(FleetHandle vehicle, const std::wstring& text);
FLEETBASE_API void COMMONVEHICLE_SetDriverNameEx(FleetHandle vehicle, const std::wstring& text);
FLEETBASE_API void COMMONVEHICLE_SetDriverID(FleetHandle vehicle, const std::wstring& text);
FLEETBASE_API void COMMONVEHICLE_SetLicense(FleetHandle vehicle, const std::wstring& text);
FLEETBASE_API void COMMONVEHICLE_SetOrgName(FleetHandle vehicle, const std::wstring& text);
FLEETBASE_API void COMMONVEHICLE_SetGPSVehicleStateExData(FleetHandle vehicle, const _tagGPSVehicleStateExDataAlarm* data);
FLEETBASE_API _tagGPSVehicleStateExDataAlarm COMMONVEHICLE_GetGPSVehicleStateExData(FleetHandle vehicle);
FLEETBASE_API void COMMONVEHICLE_SetVehiIDNO(FleetHandle vehicle, const char* idno);
FLEETBASE_API const char* COMMONVEHICLE_GetVehiIDNO(FleetHandle vehicle);
FLEETBASE_API const char* COMMONVEHICLE_GetVehicleIDNOForChar(FleetHandle vehicle);

// ---------------------------------------------------------------------------
// Vehicle manager
FLEETBASE_API void COMMONMGRVEHI_UpdateVehiInfo(const FleetHandle* vehicles, int vehicleCount,
                                                const FleetHandle* groups, int groupCount);
// As COMMONMGRVEHI_UpdateVehiInfo, but the manager takes the vehicles (with their
// devices) instead of copying them: every vehicle handle passed belongs to it
// afterwards (kept or deleted). The groups are copied and stay the caller's.
FLEETBASE_API void COMMONMGRVEHI_AdoptVehiInfo(const FleetHandle* vehicles, int vehicleCount,
                                               const FleetHandle* groups, int groupCount);
FLEETBASE_API FleetHandle COMMONMGRVEHI_FindDvsDeviceByIDNO(const char* idno);
FLEETBASE_API FleetHandle COMMONMGRVEHI_FindDvsDeviceByID(int id);
FLEETBASE_API FleetHandle COMMONMGRVEHI_FindDevByVehicleIDNO(const char* idno);
FLEETBASE_API FleetHandle COMMONMGRVEHI_FindDevByVehicleID(int id);
FLEETBASE_API FleetHandle COMMONMGRVEHI_FindVehicleFromDev(const char* deviceIdno);
FLEETBASE_API FleetHandle COMMONMGRVEHI_FindVechicleFromDevID(int deviceId);
FLEETBASE_API FleetHandle COMMONMGRVEHI_FindDevByName(const std::wstring& name);
FLEETBASE_API FleetHandle COMMONMGRVEHI_FindDvsGroupByID(int id);
FLEETBASE_API FleetHandle COMMONMGRVEHI_FindCompanyGroupByID(int id);
FLEETBASE_API int COMMONMGRVEHI_CheckGroupID(int id);
FLEETBASE_API int COMMONMGRVEHI_GetGroup(FleetHandle** array, int& count);
FLEETBASE_API int COMMONMGRVEHI_IsMatchOnline(FleetHandle vehicle, int mask);
FLEETBASE_API int COMMONMGRVEHI_IsMatchDevType(FleetHandle vehicle, int mask);
FLEETBASE_API int COMMONMGRVEHI_IsMatchDevArrears(FleetHandle vehicle, int mask);
FLEETBASE_API int COMMONMGRVEHI_IsMatchDev(FleetHandle vehicle, int online, int type, int fee);
FLEETBASE_API int COMMONMGRVEHI_GetAllDevMap(FleetHandle** array, int& count, int online, int type, int fee);
// 1 when COMMONMGRVEHI_GetAllDevMap would find any vehicle (no array is made).
FLEETBASE_API int COMMONMGRVEHI_HasDevMap(int online, int type, int fee);
FLEETBASE_API void COMMONMGRVEHI_GetGroupDev(int group, FleetHandle** array, int& count, int online, int type,
                                             int fee);
FLEETBASE_API void COMMONMGRVEHI_GetGroupAllDev(int group, FleetHandle** array, int& count, int online, int type,
                                                int fee);
FLEETBASE_API void COMMONMGRVEHI_GetAllDev(_tagGPSDeviceIDNO** array, int& count);
FLEETBASE_API void COMMONMGRVEHI_SearchDevice(const std::wstring& text, FleetHandle** array, int& count);
FLEETBASE_API void COMMONMGRVEHI_SearchDevice(const std::wstring& t1, const std::wstring& t2, const std::wstring& t3,
                                              const std::wstring& t4, const std::wstring& t5, FleetHandle** array,
                                              int& count);
FLEETBASE_API int COMMONMGRVEHI_GetDeviceNum();
// Moves on with every reload or clearing of the fleet.
FLEETBASE_API uint64_t COMMONMGRVEHI_GetFleetGeneration();
FLEETBASE_API int COMMONMGRVEHI_GetOnlineDeviceNum();
FLEETBASE_API int COMMONMGRVEHI_GetLostDeviceNum();
// COMMONVEHICLE_IsDiskAlarm, COMMONMGRVEHI_GetDisAlarmNum and COMMONMGRVEHI_GetStaticsInfo
// belong to the disk status texts (they walk CVehicleBaseMgr::GetAll()).
FLEETBASE_API void COMMONMGRVEHI_OffLineDevAddreeParse();

// ---------------------------------------------------------------------------
// File, path and list helpers

// The last component of a path ('\\' first, else '/'), with '\\' and ':' made '-'.
FLEETBASE_API std::wstring GetFileName(const std::wstring& path);
FLEETBASE_API int IsFileEixt(const wchar_t* path, unsigned long& size);
FLEETBASE_API std::wstring GetFileSize(int bytes);
FLEETBASE_API int CheckTavoConfigPath(const wchar_t* path);
// "<base><name>(<identity>)/<yyyy>-<mm>-<dd>/", each component cleaned and kept
// under the base; the folder is created. Empty when the folder would leave the base.
FLEETBASE_API std::wstring GetDownFilePath(const wchar_t* base, const _tagGPSFile* file);
FLEETBASE_API std::wstring GetFileTypeEx(FleetHandle vehicle, int fileType, int alarmBits, int kind);
FLEETBASE_API std::wstring GetChannelString(int deviceId, int channelMask);
FLEETBASE_API int GetDevAndChnName(const wchar_t* vehicleIdno, int channel, std::wstring& deviceIdno,
                                   std::wstring& channelName);
// Reads numbers into at most `capacity` slots of `values`; returns the count stored.
FLEETBASE_API int SplitStringToInt(const std::wstring& text, const wchar_t* separators, unsigned long* values,
                                   int capacity);
FLEETBASE_API std::wstring GetVRKey(int a, int b, int c);
// The items of a combo box as the helper sees them.
class FLEETBASE_API IComboData {
public:
    virtual ~IComboData() = default;
    virtual int GetCount() const = 0;
    virtual intptr_t GetItemData(int index) const = 0;
    virtual void SetCurSel(int index) = 0;
};
FLEETBASE_API int SearchCmbData(IComboData& combo, int data, int select);
FLEETBASE_API int IsYDDev(wchar_t value);
