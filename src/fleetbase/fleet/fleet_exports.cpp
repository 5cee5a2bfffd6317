// The exported wrappers of the fleet objects: each resolves its handle (0, stale
// or of another kind: the neutral answer) and forwards to the object or manager.
#include <algorithm>
#include <utility>

#include "fleetbase/array_block.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/device_mgr.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "port/codepage.h"

using namespace fleetbase::fleet;

namespace {

// The shared_ptr keeps the object alive until the wrapper returns, even if its handle is deleted
// on another thread meanwhile. Wrappers must therefore hold it in a local while they use the
// object.
std::shared_ptr<CDevBase> Dev(FleetHandle h) { return Resolve<CDevBase>(h); }
std::shared_ptr<CVehicleBase> Vehi(FleetHandle h) { return Resolve<CVehicleBase>(h); }
std::shared_ptr<CDevGroup> Group(FleetHandle h) { return Resolve<CDevGroup>(h); }

// Takes the common base, so device, vehicle and group pointers all fit. A null pointer becomes 0,
// which is how a lookup without a result reaches the caller. The handle is a plain number and does
// not itself hold a reference.
FleetHandle HandleOf(const std::shared_ptr<CObject>& object) { return object ? object->Handle() : 0; }

// The array protocol: the count is written; a block only when it is above 0.
template <class Ptr>
void HandOut(const std::vector<Ptr>& items, FleetHandle** array, int& count) {
    // The count is written before the null test, so a caller can pass a null array to ask just for
    // the number.
    count = static_cast<int>(items.size());
    if (count <= 0 || array == nullptr) return;
    std::vector<FleetHandle> handles;
    handles.reserve(items.size());
    for (const auto& item : items) handles.push_back(item->Handle());
    // The handles vector ends with this function, so the caller gets a separate block. When there
    // are no items or no block could be made, *array keeps its old value: callers should set it to
    // null beforehand and test it as well as the count.
    if (FleetHandle* block = fleetbase::NewArrayBlock(handles.data(), handles.size())) *array = block;
}

}  // namespace

// ---------------------------------------------------------------------------
// Factories

FleetHandle COMMONFACTORYDEV_CreateObject(int type) { return HandleOf(CFactoryDevice::Instance().CreateObject(type)); }
// The three delete exports call the same DeleteObject and do not check the kind here, so the
// prefix does not limit which objects a call can delete.
void COMMONFACTORYDEV_DeleteObject(FleetHandle handle) { DeleteObject(handle); }
// When the factory makes nothing for the kind, HandleOf turns its null pointer into 0, so the
// result needs a test before use.
FleetHandle COMMONFACTORYVEHI_CreateObject(int kind) { return HandleOf(CFactoryVehicle::Instance().CreateObject(kind)); }
void COMMONFACTORYVEHI_DeleteObject(FleetHandle handle) { DeleteObject(handle); }
// Groups have a single class, so no type is passed and no factory is asked. The local reference
// ends with the call, and from then on the caller reaches the group through its handle.
FleetHandle COMMONFACTORYGROUP_CreateObject() { return HandleOf(MakeObject<CDevGroup>()); }
void COMMONFACTORYGROUP_DeleteObject(FleetHandle handle) { DeleteObject(handle); }

// ---------------------------------------------------------------------------
// Groups

void COMMONGROUP_SetGroupInfo(FleetHandle group, const _tagGPSDEVGroup* record) {
    // The record is dereferenced, so it is checked together with the handle. If either is missing,
    // the group keeps its present record.
    if (auto g = Group(group); g && record) g->SetInfo(*record);
}
// The result is a raw pointer, and the reference that kept the group alive ends on return. Callers
// must not keep the pointer past the group's deletion.
_tagGPSDEVGroup* COMMONGROUP_GetGroupInfo(FleetHandle group) {
    auto g = Group(group);
    return g ? g->GetInfo() : nullptr;
}
std::wstring COMMONGROUP_GetGroupName(FleetHandle group) {
    auto g = Group(group);
    return g ? g->GetName() : std::wstring();
}
// No size travels with out, so the buffer must already be large enough for the name. If the group
// does not resolve, nothing is written to it, not even a terminator.
void COMMONGROUP_GetUTFGroupName(FleetHandle group, char* out) {
    if (auto g = Group(group)) g->GetUTFName(out);
}

// ---------------------------------------------------------------------------
// Devices

int COMMONDEV_GetDevInt(FleetHandle device, int n) {
    // The 0 for an unresolved handle looks the same as a stored 0, so a caller that must tell them
    // apart has to check the handle by other means.
    auto d = Dev(device);
    return d ? d->GetDevInt(n) : 0;
}
std::wstring COMMONDEV_GetDevStr(FleetHandle device, int n, int index) {
    auto d = Dev(device);
    return d ? d->GetDevStr(n, index) : std::wstring();
}
// The short form is the same lookup with index 0.
std::wstring COMMONDEV_GetDevStr(FleetHandle device, int n) { return COMMONDEV_GetDevStr(device, n, 0); }
// An unresolved handle gives a null pointer, not an empty string, so the result must be tested
// before it is used as text. The pointer does not keep the device alive.
const char* COMMONDEV_GetIDNOForChar(FleetHandle device) {
    auto d = Dev(device);
    return d ? d->GetIDNOForChar() : nullptr;
}
// A second name for the same text, forwarded so that both exports cannot drift apart.
const char* COMMONDEV_GetDevIDNOForChar(FleetHandle device) { return COMMONDEV_GetIDNOForChar(device); }
const char* COMMONDEV_GetSimForChar(FleetHandle device) {
    auto d = Dev(device);
    return d ? d->GetSimForChar() : nullptr;
}
const char* COMMONDEV_GetVehicleForChar(FleetHandle device) {
    auto d = Dev(device);
    return d ? d->GetVehicleForChar() : nullptr;
}
// Both the device and the state are needed. Without either, the answer is 0 and no update is
// attempted.
int COMMONDEV_UpdateVehiRunning(FleetHandle device, const _GPSVehicleState* state, int force) {
    auto d = Dev(device);
    return d && state ? d->UpdateVehiRunning(*state, force) : 0;
}
// Null means that the handle did not resolve. The state is handed out by pointer, not copied, so
// it must not be used once the device is gone.
const _GPSVehicleState* COMMONDEV_GetVehiRunning(FleetHandle device) {
    auto d = Dev(device);
    return d ? d->GetVehiRunning() : nullptr;
}
const _GPSVehicleState* COMMONDEV_GetVehiInitialStatus(FleetHandle device) {
    auto d = Dev(device);
    return d ? d->GetVehiInitialStatus() : nullptr;
}
void COMMONDEV_SetUpdateVehiRunning(FleetHandle device, int value) {
    if (auto d = Dev(device)) d->SetUpdateVehiRunning(value);
}
void COMMONDEV_SetVehiFixGPS(FleetHandle device, int a, int b, int c, int e) {
    if (auto d = Dev(device)) d->SetVehiFixGPS(a, b, c, e);
}
void COMMONDEV_SetOnline(FleetHandle device, int online) {
    if (auto d = Dev(device)) d->SetOnline(online);
}
// If the device does not resolve, text keeps what the caller had in it, so it means something only
// when the answer is not 0.
int COMMONDEV_IsDiskAlarm(FleetHandle device, std::wstring& text) {
    auto d = Dev(device);
    return d ? d->IsDiskAlarm(text) : 0;
}
// On an unresolved handle neither time nor seconds is written. The return value has to be looked
// at before them.
int COMMONDEV_GetLostInfo(FleetHandle device, _tagGPSTime& time, int& seconds) {
    auto d = Dev(device);
    return d ? d->GetLostInfo(time, seconds) : 0;
}
// Nothing is returned, so an unresolved handle shows only in that both outputs are unchanged.
// Callers should preset them to values they can recognise.
void COMMONDEV_GetConstsStatus(FleetHandle device, int& feeState, int& days) {
    if (auto d = Dev(device)) d->GetConstsStatus(feeState, days);
}
void COMMONDEV_SetAlarm(FleetHandle device, int alarm) {
    if (auto d = Dev(device)) d->SetAlarm(alarm);
}
void COMMONDEV_SetFactoryType(FleetHandle device, int value) {
    if (auto d = Dev(device)) d->SetFactoryType(value);
}
void COMMONDEV_SetProtocol(FleetHandle device, int value) {
    if (auto d = Dev(device)) d->SetProtocol(value);
}
void COMMONDEV_SetDiskType(FleetHandle device, int value) {
    if (auto d = Dev(device)) d->SetDiskType(value);
}
void COMMONDEV_SetGPSAddress(FleetHandle device, const std::wstring& text) {
    if (auto d = Dev(device)) d->SetGPSAddress(text);
}
void COMMONDEV_SetGPSCity(FleetHandle device, const std::wstring& text) {
    if (auto d = Dev(device)) d->SetGPSCity(text);
}
void COMMONDEV_SetParseAddressState(FleetHandle device, int state) {
    if (auto d = Dev(device)) d->SetParseAddressState(state);
}
void COMMONDEV_SetParseAddressSuc(FleetHandle device, int success) {
    if (auto d = Dev(device)) d->SetParseAddressSuc(success);
}
void COMMONDEV_SetParseAddressGps(FleetHandle device, int longitude, int latitude) {
    if (auto d = Dev(device)) d->SetParseAddressGps(longitude, latitude);
}
// An unresolved device answers 0, the same as a position that differs.
int COMMONDEV_IsParseAddressGpsSame(FleetHandle device, int longitude, int latitude) {
    auto d = Dev(device);
    return d ? d->IsParseAddressGpsSame(longitude, latitude) : 0;
}
void COMMONDEV_ParseCurGPS(FleetHandle device) {
    if (auto d = Dev(device)) d->ParseCurGPS();
}
void COMMONDEV_SetIPPort(FleetHandle device, uint32_t address, int port) {
    if (auto d = Dev(device)) d->SetIPPort(address, port);
}
void COMMONDEV_SetPTZStatus(FleetHandle device, int command, int channel) {
    if (auto d = Dev(device)) d->SetPTZStatus(command, channel);
}
int COMMONDEV_GetPTZStatus(FleetHandle device, int mask, int channel) {
    auto d = Dev(device);
    return d ? d->GetPTZStatus(mask, channel) : 0;
}
void COMMONDEV_SetFlowStatus(FleetHandle device, int status) {
    if (auto d = Dev(device)) d->SetFlowStatus(status);
}
// A 0 with reason unchanged can mean that the handle did not resolve, so reason should be preset
// by the caller.
int COMMONDEV_IsEnableOpenVedio(FleetHandle device, int& reason) {
    auto d = Dev(device);
    return d ? d->IsEnableOpenVedio(reason) : 0;
}
// The neutral answer here is the channel itself, not 0, because 0 could be taken for a real
// channel number: for an unresolved device, channel 3 stays 3.
int COMMONDEV_GetRealChn(FleetHandle device, int channel) {
    auto d = Dev(device);
    return d ? d->GetRealChn(channel) : channel;
}
int COMMONDEV_IsExistMoudleChn(FleetHandle device, int n) {
    auto d = Dev(device);
    return d ? d->IsExistMoudleChn(n) : 0;
}
int COMMONDEV_IsExistMoudleIOIn(FleetHandle device, int n) {
    auto d = Dev(device);
    return d ? d->IsExistMoudleIOIn(n) : 0;
}
int COMMONDEV_IsExistMoudleIOOut(FleetHandle device, int n) {
    auto d = Dev(device);
    return d ? d->IsExistMoudleIOOut(n) : 0;
}
void COMMONDEV_SetDevRelationInfo(FleetHandle device, const _tagGPSVehiDevRelation* relation) {
    if (auto d = Dev(device); d && relation) d->SetDevRelationInfo(*relation);
}
// The pointer is writable and belongs to no one but the device side: the caller must neither free
// it nor use it after the device is deleted.
_tagGPSVehiDevRelation* COMMONDEV_GetDevRelationInfo(FleetHandle device) {
    auto d = Dev(device);
    return d ? d->GetDevRelationInfo() : nullptr;
}
// Only the device handle is resolved. The vehicle handle is passed on as a number, so a stale one
// or 0 is not stopped here.
void COMMONDEV_SetDevVehicleHandle(FleetHandle device, FleetHandle vehicle) {
    if (auto d = Dev(device)) d->SetDevVehicleHandle(vehicle);
}
FleetHandle COMMONDEV_GetDevVehicleHandle(FleetHandle device) {
    auto d = Dev(device);
    return d ? d->GetDevVehicleHandle() : 0;
}
void COMMONDEV_UpdateDevInfo(FleetHandle, const _tagGPSDEVDevInfo*) {}

// ---------------------------------------------------------------------------
// Device manager

namespace {
// Handles that do not resolve to a device are dropped without notice. The order of the others is
// kept, which matters because the manager lets the first of a repeated id win. A null array or a
// count of 0 still reaches the manager, as an empty list.
void UpdateDevices(const FleetHandle* devices, int count, bool adopt) {
    std::vector<DevicePtr> list;
    // A negative count cast to size_t would become an enormous number and make reserve throw, so
    // it is replaced by 0 first.
    list.reserve(devices && count > 0 ? size_t(count) : 0);
    for (int i = 0; devices && i < count; ++i) {
        if (auto d = Dev(devices[i])) list.push_back(std::move(d));
    }
    CVMgrDevice::Instance().UpdateDevInfo(list, adopt);
}
}  // namespace

void COMMONMGRDEV_UpdateDevInfo(const FleetHandle* devices, int count) { UpdateDevices(devices, count, false); }
// After this call the given handles may no longer be valid: the manager deletes those whose id it
// already keeps or has seen in the same list. Callers should look devices up again by id instead
// of reusing or deleting what they passed in.
void COMMONMGRDEV_AdoptDevInfo(const FleetHandle* devices, int count) { UpdateDevices(devices, count, true); }
int COMMONMGRDEV_FreeDevInfo() { return CVMgrDevice::Instance().FreeDevInfo(); }
FleetHandle COMMONMGRDEV_FindDvsDeviceByID(int id) { return HandleOf(CVMgrDevice::Instance().FindByID(id)); }
// The lookup takes a string_view, and building one from a null pointer is undefined, so null is
// answered here with 0.
FleetHandle COMMONMGRDEV_FindDvsDeviceByIDNO(const char* idno) {
    return idno ? HandleOf(CVMgrDevice::Instance().FindByIDNO(idno)) : 0;
}
// The index holds narrow identities, hence the conversion. The temporary string lives until the
// end of the full expression, so the view on it stays valid throughout the lookup.
FleetHandle COMMONMGRDEV_FindDvsDeviceByIDNO(const std::wstring& idno) {
    return HandleOf(CVMgrDevice::Instance().FindByIDNO(port::WideToAnsi(idno)));
}
int COMMONMGRDEV_GetDeviceNum() { return CVMgrDevice::Instance().GetDeviceNum(); }
// A caller that caches handles can keep this number with them and fetch again when it differs.
uint64_t COMMONMGRDEV_GetGeneration() { return CVMgrDevice::Instance().Generation(); }
// Each count export asks the manager anew, so a reload between two calls can leave figures that
// belong to different fleets.
int COMMONMGRDEV_GetOnlineDeviceNum() { return CVMgrDevice::Instance().GetOnlineDeviceNum(); }
int COMMONMGRDEV_GetLostDeviceNum() { return CVMgrDevice::Instance().GetLostDeviceNum(); }
int COMMONMGRDEV_GetDisAlarmNum() { return CVMgrDevice::Instance().GetDisAlarmNum(); }
void COMMONMGRDEV_GetStaticsInfo(int& total, int& online, int& lost, int& diskAlarm) {
    CVMgrDevice::Instance().GetStaticsInfo(total, online, lost, diskAlarm);
}
// The matchers are static and get the device itself, so it does not have to be in the manager's
// index. The flags are bits: 0x11 sets both kOnline and kOffline.
int COMMONMGRDEV_IsMatchOnline(FleetHandle device, int flags) {
    auto d = Dev(device);
    return d ? CVMgrDevice::IsMatchOnline(*d, flags) : 0;
}
// The type bits do not follow the type numbers: type 3 is 0x10 and type 2 is 0x100. A mask of
// 0x101 thus sets types 1 and 2.
int COMMONMGRDEV_IsMatchDevType(FleetHandle device, int flags) {
    auto d = Dev(device);
    return d ? CVMgrDevice::IsMatchDevType(*d, flags) : 0;
}
int COMMONMGRDEV_IsMatchDevArrears(FleetHandle device, int feeMask) {
    auto d = Dev(device);
    return d ? CVMgrDevice::IsMatchDevArrears(*d, feeMask) : 0;
}
int COMMONMGRDEV_IsMatchDev(FleetHandle device, int online, int type, int feeMask) {
    auto d = Dev(device);
    return d ? CVMgrDevice::IsMatchDev(*d, online, type, feeMask) : 0;
}
int COMMONMGRDEV_GetAllDevMap(FleetHandle** array, int& count, int online, int type, int feeMask) {
    // HandOut writes count in its first step, so the value returned below is defined even for an
    // empty result or a null array.
    HandOut(CVMgrDevice::Instance().GetAllDevMap(online, type, feeMask), array, count);
    return count;
}
void COMMONMGRDEV_GetAllDev(_tagGPSDeviceIDNO** array, int& count) {
    const auto all = CVMgrDevice::Instance().GetAll();
    count = static_cast<int>(all.size());
    if (count <= 0 || array == nullptr) return;
    // Sizing the vector value-initialises the records, so the bytes that the copy below does not
    // reach stay zero and end the text.
    std::vector<_tagGPSDeviceIDNO> entries(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        // The text belongs to the device, which the pointers in all keep alive through the loop,
        // even if the fleet is reloaded meanwhile.
        const std::string_view idno = FieldText(all[i]->GetIDNOForChar(), 32);
        // At most 31 bytes are copied so that a terminating zero remains: an identity of 32
        // characters loses its last one.
        std::memcpy(entries[i].szIDNO, idno.data(), std::min<size_t>(idno.size(), 31));
    }
    if (auto* block = fleetbase::NewArrayBlock(entries.data(), entries.size())) *array = block;
}
// The block holds device ids, one int for each device in the order of GetAll, and no status
// values. The status has to be fetched per device, for instance after
// COMMONMGRDEV_FindDvsDeviceByID.
void COMMONMGRDEV_GetAllDeviceStatus(int** array, int& count) {
    const auto all = CVMgrDevice::Instance().GetAll();
    count = static_cast<int>(all.size());
    if (count <= 0 || array == nullptr) return;
    std::vector<int> ids;
    ids.reserve(all.size());
    for (const auto& d : all) ids.push_back(d->GetDevID());
    if (int* block = fleetbase::NewArrayBlock(ids.data(), ids.size())) *array = block;
}
void COMMONMGRDEV_OffLineDevAddreeParse() { CVMgrDevice::Instance().OffLineDevAddreeParse(); }

// ---------------------------------------------------------------------------
// Vehicles

_tagGPSDevInfo* COMMONVEHICLE_GetDeviceInfo(FleetHandle vehicle) {
    auto v = Vehi(vehicle);
    return v ? v->GetDeviceInfo() : nullptr;
}
void COMMONVEHICLE_SetDevInfo(FleetHandle vehicle, const _tagGPSDevInfo* record) {
    if (auto v = Vehi(vehicle); v && record) v->SetDevInfo(*record);
}
void COMMONVEHICLE_UpdateDevInfo(FleetHandle vehicle, const _tagGPSDEVDevInfo* info) {
    if (auto v = Vehi(vehicle); v && info) v->UpdateDevInfo(*info);
}
void COMMONVEHICLE_SetOnline(FleetHandle vehicle, int online) {
    if (auto v = Vehi(vehicle)) v->SetOnline(online);
}
void COMMONVEHICLE_SetGroup(FleetHandle vehicle, int group) {
    if (auto v = Vehi(vehicle)) v->SetGroup(group);
}
void COMMONVEHICLE_SetProtocol(FleetHandle vehicle, int value) {
    if (auto v = Vehi(vehicle)) v->SetProtocol(value);
}
void COMMONVEHICLE_SetVehiFixGPS(FleetHandle vehicle, int a, int b, int c, int d) {
    if (auto v = Vehi(vehicle)) v->SetVehiFixGPS(a, b, c, d);
}
// As with devices, a null state is answered with 0 before anything is dereferenced.
int COMMONVEHICLE_UpdateVehiRunning(FleetHandle vehicle, const _GPSVehicleState* state, int force) {
    auto v = Vehi(vehicle);
    return v && state ? v->UpdateVehiRunning(*state, force) : 0;
}
const _GPSVehicleState* COMMONVEHICLE_GetVehiRunning(FleetHandle vehicle) {
    auto v = Vehi(vehicle);
    return v ? v->GetVehiRunning() : nullptr;
}
// The time is returned by value and stays usable after the vehicle is gone. An unresolved handle
// gives a zeroed time, so the caller tests the fields, not a pointer.
_tagGPSTime COMMONVEHICLE_GetVehiTime(FleetHandle vehicle) {
    auto v = Vehi(vehicle);
    return v ? v->GetVehiTime() : _tagGPSTime{};
}
const _GPSVehicleState* COMMONVEHICLE_GetVehiInitialStatus(FleetHandle vehicle) {
    auto v = Vehi(vehicle);
    return v ? v->GetVehiInitialStatus() : nullptr;
}
void COMMONVEHICLE_SetUpdateVehiRunning(FleetHandle vehicle, int value) {
    if (auto v = Vehi(vehicle)) v->SetUpdateVehiRunning(value);
}
void COMMONVEHICLE_GetConstsStatus(FleetHandle vehicle, int& feeState, int& days) {
    if (auto v = Vehi(vehicle)) v->GetConstsStatus(feeState, days);
}
void COMMONVEHICLE_SetAlarm(FleetHandle vehicle, int alarm) {
    if (auto v = Vehi(vehicle)) v->SetAlarm(alarm);
}
// The state to judge comes from the caller, so one that has not been applied to the vehicle can be
// tested too.
int COMMONVEHICLE_IsEnableGPS(FleetHandle vehicle, const _GPSVehicleState* state) {
    auto v = Vehi(vehicle);
    return v && state ? v->IsEnableGPS(*state) : 0;
}
// An unresolved vehicle answers 0 and leaves time and seconds untouched.
int COMMONVEHICLE_GetLostInfo(FleetHandle vehicle, _tagGPSTime& time, int& seconds) {
    auto v = Vehi(vehicle);
    return v ? v->GetLostInfo(time, seconds) : 0;
}
void COMMONVEHICLE_SetGPSAddress(FleetHandle vehicle, const std::wstring& text) {
    if (auto v = Vehi(vehicle)) v->SetGPSAddress(text);
}
void COMMONVEHICLE_SetGPSCity(FleetHandle vehicle, const std::wstring& text) {
    if (auto v = Vehi(vehicle)) v->SetGPSCity(text);
}
void COMMONVEHICLE_SetParseAddressState(FleetHandle vehicle, int state) {
    if (auto v = Vehi(vehicle)) v->SetParseAddressState(state);
}
void COMMONVEHICLE_SetParseAddressSuc(FleetHandle vehicle, int success) {
    if (auto v = Vehi(vehicle)) v->SetParseAddressSuc(success);
}
void COMMONVEHICLE_SetParseAddressGps(FleetHandle vehicle, int longitude, int latitude) {
    if (auto v = Vehi(vehicle)) v->SetParseAddressGps(longitude, latitude);
}
int COMMONVEHICLE_IsParseAddressGpsSame(FleetHandle vehicle, int longitude, int latitude) {
    auto v = Vehi(vehicle);
    return v ? v->IsParseAddressGpsSame(longitude, latitude) : 0;
}
void COMMONVEHICLE_ParseCurGPS(FleetHandle vehicle) {
    if (auto v = Vehi(vehicle)) v->ParseCurGPS();
}
void COMMONVEHICLE_AddDevice(FleetHandle vehicle, FleetHandle device) {
    auto v = Vehi(vehicle);
    auto d = Dev(device);
    // Both objects must resolve. With either missing the vehicle's devices stay as they are, and
    // the caller is not told.
    if (v && d) v->AddDevice(*d);
}
void COMMONVEHICLE_DelDevice(FleetHandle vehicle, FleetHandle device) {
    auto v = Vehi(vehicle);
    auto d = Dev(device);
    // The device is named to the vehicle by id, not by object, so a handle to another object with
    // the same id serves as well. It must still resolve, since the id is read from it.
    if (v && d) v->DelDevice(d->GetDevID());
}
void COMMONVEHICLE_ClearDevice(FleetHandle vehicle) {
    if (auto v = Vehi(vehicle)) v->ClearDevice();
}
void COMMONVEHICLE_SetUpDateDeviceList(FleetHandle vehicle, const FleetHandle* devices, int count) {
    auto v = Vehi(vehicle);
    // An unresolved vehicle ends the call before the devices are looked at.
    if (!v) return;
    std::vector<DevicePtr> list;
    for (int i = 0; devices && i < count; ++i) {
        if (auto d = Dev(devices[i])) list.push_back(std::move(d));
    }
    // A null array or a list of dead handles arrives here as an empty list, which is still passed
    // on. Skipping the call would leave the vehicle with its former list.
    v->SetUpDateDeviceList(list);
}
void COMMONVEHICLE_GetDevList(FleetHandle vehicle, FleetHandle** array, int& count) {
    // HandOut runs only for a resolved vehicle. Otherwise count is not written either, so callers
    // must set it to 0 before the call.
    if (auto v = Vehi(vehicle)) HandOut(v->GetDevList(), array, count);
}
FleetHandle COMMONVEHICLE_GetDevice(FleetHandle vehicle, const char* idno) {
    auto v = Vehi(vehicle);
    // A null identity gives 0, the same answer as an unresolved vehicle or a device that was not
    // found.
    return v && idno ? HandleOf(v->GetDevice(idno)) : 0;
}
void COMMONVEHICLE_GetDevTTS(FleetHandle vehicle, FleetHandle** array, int& count) {
    // The same rule holds as for COMMONVEHICLE_GetDevList: count is left alone when the vehicle
    // does not resolve.
    if (auto v = Vehi(vehicle)) HandOut(v->GetDevTTS(), array, count);
}
const char* COMMONVEHICLE_GetMainDevIDNO(FleetHandle vehicle) {
    auto v = Vehi(vehicle);
    return v ? v->GetMainDevIDNO() : nullptr;
}
FleetHandle COMMONVEHICLE_GetOtherInTwoDev(FleetHandle vehicle, FleetHandle device) {
    auto v = Vehi(vehicle);
    // Only the vehicle is resolved here. The device handle goes on as a number, so judging a stale
    // one is left to the vehicle.
    return v ? HandleOf(v->GetOtherInTwoDev(device)) : 0;
}
int COMMONVEHICLE_IsExistMoudleChn(FleetHandle vehicle, int n) {
    auto v = Vehi(vehicle);
    return v ? v->IsExistMoudleChn(n) : 0;
}
int COMMONVEHICLE_IsExistMoudleIOIn(FleetHandle vehicle, int n) {
    auto v = Vehi(vehicle);
    return v ? v->IsExistMoudleIOIn(n) : 0;
}
int COMMONVEHICLE_IsExistMoudleIOOut(FleetHandle vehicle, int n) {
    auto v = Vehi(vehicle);
    return v ? v->IsExistMoudleIOOut(n) : 0;
}
int COMMONVEHICLE_IsEnableOpenVedio(FleetHandle vehicle, int& reason) {
    auto v = Vehi(vehicle);
    return v ? v->IsEnableOpenVedio(reason) : 0;
}
void COMMONVEHICLE_SetVehiState(FleetHandle vehicle, int state) {
    if (auto v = Vehi(vehicle)) v->SetVehiState(state);
}
void COMMONVEHICLE_SetIOStatusAlarm(FleetHandle vehicle, int value) {
    if (auto v = Vehi(vehicle)) v->SetIOStatusAlarm(value);
}
int COMMONVEHICLE_SetSideAlarm(FleetHandle vehicle, FleetHandle device, int alarm) {
    auto v = Vehi(vehicle);
    auto d = Dev(device);
    // Any nonzero alarm, a negative one included, is passed as true. The 1 needs all three: both
    // handles resolved and the vehicle's own call reporting success.
    return v && d && v->SetSideAlarm(*d, alarm != 0) ? 1 : 0;
}
int COMMONVEHICLE_GetSideAlarm(FleetHandle vehicle) {
    auto v = Vehi(vehicle);
    return v ? v->GetSideAlarm() : 0;
}
void COMMONVEHICLE_SetEleDeclaration(FleetHandle vehicle, const std::wstring& text) {
    // The text setters from here to COMMONVEHICLE_SetOrgName share SetClientText and differ just
    // in the constant that selects the text. A wrong constant would compile and overwrite another
    // field.
    if (auto v = Vehi(vehicle)) v->SetClientText(CVehicleBase::kEleDeclaration, text);
}
void COMMONVEHICLE_SetDriverNameEx(FleetHandle vehicle, const std::wstring& text) {
    if (auto v = Vehi(vehicle)) v->SetClientText(CVehicleBase::kDriverName, text);
}
void COMMONVEHICLE_SetDriverID(FleetHandle vehicle, const std::wstring& text) {
    if (auto v = Vehi(vehicle)) v->SetClientText(CVehicleBase::kDriverID, text);
}
void COMMONVEHICLE_SetLicense(FleetHandle vehicle, const std::wstring& text) {
    if (auto v = Vehi(vehicle)) v->SetClientText(CVehicleBase::kLicense, text);
}
void COMMONVEHICLE_SetOrgName(FleetHandle vehicle, const std::wstring& text) {
    if (auto v = Vehi(vehicle)) v->SetClientText(CVehicleBase::kOrgName, text);
}
void COMMONVEHICLE_SetGPSVehicleStateExData(FleetHandle vehicle, const _tagGPSVehicleStateExDataAlarm* data) {
    if (auto v = Vehi(vehicle); v && data) v->SetGPSVehicleStateExData(*data);
}
_tagGPSVehicleStateExDataAlarm COMMONVEHICLE_GetGPSVehicleStateExData(FleetHandle vehicle) {
    auto v = Vehi(vehicle);
    // The record is returned by value, zeroed when the vehicle does not resolve, so there is no
    // pointer to test or keep alive.
    return v ? v->GetGPSVehicleStateExData() : _tagGPSVehicleStateExDataAlarm{};
}
void COMMONVEHICLE_SetVehiIDNO(FleetHandle vehicle, const char* idno) {
    if (auto v = Vehi(vehicle)) v->SetVehiIDNO(idno);
}
const char* COMMONVEHICLE_GetVehiIDNO(FleetHandle vehicle) {
    auto v = Vehi(vehicle);
    return v ? v->GetVehiIDNO() : nullptr;
}
// Forwards to COMMONVEHICLE_GetVehiIDNO, so it too gives null for an unresolved handle.
const char* COMMONVEHICLE_GetVehicleIDNOForChar(FleetHandle vehicle) { return COMMONVEHICLE_GetVehiIDNO(vehicle); }

// ---------------------------------------------------------------------------
// Vehicle manager

namespace {
// Vehicles and groups are resolved into two lists and handed over in a single call. A handle of
// another kind, such as a group among the vehicles, does not resolve and is left out.
void UpdateVehicles(const FleetHandle* vehicles, int vehicleCount, const FleetHandle* groups, int groupCount,
                    bool adopt) {
    std::vector<VehiclePtr> vehicleList;
    // The same guard as for devices: a negative count must not reach reserve as a huge unsigned
    // number.
    vehicleList.reserve(vehicles && vehicleCount > 0 ? size_t(vehicleCount) : 0);
    for (int i = 0; vehicles && i < vehicleCount; ++i) {
        if (auto v = Vehi(vehicles[i])) vehicleList.push_back(std::move(v));
    }
    std::vector<GroupPtr> groupList;
    // A null groups array skips the loop, so the vehicles are then passed on with an empty group
    // list.
    for (int i = 0; groups && i < groupCount; ++i) {
        if (auto g = Group(groups[i])) groupList.push_back(std::move(g));
    }
    CVehicleBaseMgr::Instance().UpdateVehiInfo(vehicleList, groupList, adopt);
}
}  // namespace

void COMMONMGRVEHI_UpdateVehiInfo(const FleetHandle* vehicles, int vehicleCount, const FleetHandle* groups,
                                  int groupCount) {
    UpdateVehicles(vehicles, vehicleCount, groups, groupCount, false);
}
void COMMONMGRVEHI_AdoptVehiInfo(const FleetHandle* vehicles, int vehicleCount, const FleetHandle* groups,
                                 int groupCount) {
    UpdateVehicles(vehicles, vehicleCount, groups, groupCount, true);
}
// Despite the name the result is a vehicle handle. It belongs in the COMMONVEHICLE calls, since
// the COMMONDEV ones resolve devices only and would give their neutral answers.
FleetHandle COMMONMGRVEHI_FindDvsDeviceByIDNO(const char* idno) {
    return idno ? HandleOf(CVehicleBaseMgr::Instance().FindDvsDeviceByIDNO(idno)) : 0;
}
FleetHandle COMMONMGRVEHI_FindDvsDeviceByID(int id) { return HandleOf(CVehicleBaseMgr::Instance().FindDvsDeviceByID(id)); }
FleetHandle COMMONMGRVEHI_FindDevByVehicleIDNO(const char* idno) {
    return idno ? HandleOf(CVehicleBaseMgr::Instance().FindDevByVehicleIDNO(idno)) : 0;
}
FleetHandle COMMONMGRVEHI_FindDevByVehicleID(int id) { return HandleOf(CVehicleBaseMgr::Instance().FindDevByVehicleID(id)); }
// Takes the identity of a device and gives the handle of its vehicle. Null is caught here and
// answered with 0.
FleetHandle COMMONMGRVEHI_FindVehicleFromDev(const char* deviceIdno) {
    return deviceIdno ? HandleOf(CVehicleBaseMgr::Instance().FindVehicleFromDev(deviceIdno)) : 0;
}
FleetHandle COMMONMGRVEHI_FindVechicleFromDevID(int deviceId) {
    return HandleOf(CVehicleBaseMgr::Instance().FindVechicleFromDevID(deviceId));
}
FleetHandle COMMONMGRVEHI_FindDevByName(const std::wstring& name) {
    return HandleOf(CVehicleBaseMgr::Instance().FindDevByName(name));
}
FleetHandle COMMONMGRVEHI_FindDvsGroupByID(int id) { return HandleOf(CVehicleBaseMgr::Instance().FindDvsGroupByID(id)); }
FleetHandle COMMONMGRVEHI_FindCompanyGroupByID(int id) {
    return HandleOf(CVehicleBaseMgr::Instance().FindCompanyGroupByID(id));
}
int COMMONMGRVEHI_CheckGroupID(int id) { return CVehicleBaseMgr::Instance().CheckGroupID(id); }
// The groups follow the same array protocol as the filtered lists: the count is both written and
// returned, and a block is made only when there are groups.
int COMMONMGRVEHI_GetGroup(FleetHandle** array, int& count) {
    HandOut(CVehicleBaseMgr::Instance().GetGroup(), array, count);
    return count;
}
// The vehicle is passed to a static matcher, so no lookup in the manager is needed to test it.
int COMMONMGRVEHI_IsMatchOnline(FleetHandle vehicle, int mask) {
    auto v = Vehi(vehicle);
    return v ? CVehicleBaseMgr::IsMatchOnline(*v, mask) : 0;
}
int COMMONMGRVEHI_IsMatchDevType(FleetHandle vehicle, int mask) {
    auto v = Vehi(vehicle);
    return v ? CVehicleBaseMgr::IsMatchDevType(*v, mask) : 0;
}
int COMMONMGRVEHI_IsMatchDevArrears(FleetHandle vehicle, int mask) {
    auto v = Vehi(vehicle);
    return v ? CVehicleBaseMgr::IsMatchDevArrears(*v, mask) : 0;
}
int COMMONMGRVEHI_IsMatchDev(FleetHandle vehicle, int online, int type, int fee) {
    auto v = Vehi(vehicle);
    return v ? CVehicleBaseMgr::IsMatchDev(*v, online, type, fee) : 0;
}
int COMMONMGRVEHI_GetAllDevMap(FleetHandle** array, int& count, int online, int type, int fee) {
    HandOut(CVehicleBaseMgr::Instance().GetAllDevMap(online, type, fee), array, count);
    return count;
}
// Answers whether a filter has any match without building a handle list or an array block, which
// spares the caller a block to release.
int COMMONMGRVEHI_HasDevMap(int online, int type, int fee) {
    return CVehicleBaseMgr::Instance().HasDevMap(online, type, fee) ? 1 : 0;
}
// No handle has to resolve first, so count is written whatever the group number is, unlike in
// COMMONVEHICLE_GetDevList.
void COMMONMGRVEHI_GetGroupDev(int group, FleetHandle** array, int& count, int online, int type, int fee) {
    HandOut(CVehicleBaseMgr::Instance().GetGroupDev(group, online, type, fee), array, count);
}
void COMMONMGRVEHI_GetGroupAllDev(int group, FleetHandle** array, int& count, int online, int type, int fee) {
    HandOut(CVehicleBaseMgr::Instance().GetGroupAllDev(group, online, type, fee), array, count);
}
void COMMONMGRVEHI_GetAllDev(_tagGPSDeviceIDNO** array, int& count) {
    const auto all = CVehicleBaseMgr::Instance().GetAll();
    count = static_cast<int>(all.size());
    if (count <= 0 || array == nullptr) return;
    std::vector<_tagGPSDeviceIDNO> entries(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        // The field szIDNO is filled with the vehicle's szName here, not with the text of
        // COMMONVEHICLE_GetVehiIDNO. The as_const selects the const access to the record, as it is
        // only read.
        const std::string_view name = FieldText(std::as_const(*all[i]).GetDeviceInfo()->szName, 32);
        // The limit of 31 again leaves a zero at the end, so longer names are cut.
        std::memcpy(entries[i].szIDNO, name.data(), std::min<size_t>(name.size(), 31));
    }
    if (auto* block = fleetbase::NewArrayBlock(entries.data(), entries.size())) *array = block;
}
void COMMONMGRVEHI_SearchDevice(const std::wstring& text, FleetHandle** array, int& count) {
    HandOut(CVehicleBaseMgr::Instance().SearchDevice(text), array, count);
}
void COMMONMGRVEHI_SearchDevice(const std::wstring& t1, const std::wstring& t2, const std::wstring& t3,
                                const std::wstring& t4, const std::wstring& t5, FleetHandle** array, int& count) {
    // The five texts go to the manager in the given order. The result follows the array protocol,
    // so a search without a hit sets count to 0 and leaves *array as it was.
    HandOut(CVehicleBaseMgr::Instance().SearchDevice(t1, t2, t3, t4, t5), array, count);
}
int COMMONMGRVEHI_GetDeviceNum() { return CVehicleBaseMgr::Instance().GetDeviceNum(); }
// This is the vehicle manager's own number, separate from COMMONMGRDEV_GetGeneration. Cached
// handles should be checked against the number of the manager they came from.
uint64_t COMMONMGRVEHI_GetFleetGeneration() { return CVehicleBaseMgr::Instance().Generation(); }
int COMMONMGRVEHI_GetOnlineDeviceNum() { return CVehicleBaseMgr::Instance().GetOnlineDeviceNum(); }
int COMMONMGRVEHI_GetLostDeviceNum() { return CVehicleBaseMgr::Instance().GetLostDeviceNum(); }
void COMMONMGRVEHI_OffLineDevAddreeParse() {}
