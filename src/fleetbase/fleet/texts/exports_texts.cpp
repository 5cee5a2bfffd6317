// Exported wrappers of the vehicle attribute switches and the status texts: each
// resolves its handle (0 or a stale handle gives the neutral answer) and forwards.
#include "fleetbase/fleet/status/fleet_tally.h"
#include "fleetbase/fleet/status/status_frame.h"
#include "fleetbase/fleet/status/status_texts.h"
#include "fleetbase/fleet/status/status_words.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/texts/vehicle_attrs.h"
#include "fleetbase/fleet/vehicle_mgr.h"

namespace st = fleetbase::status;
using fleetbase::fleet::CDevBase;
using fleetbase::fleet::CVehicleBase;
using fleetbase::fleet::Resolve;

namespace {

// Handle 0 is answered without a look-up. Callers keep the returned shared_ptr in a local, so the
// device stays alive while a status builder works on the reference taken from it; do not reduce it
// to a raw pointer.
std::shared_ptr<CDevBase> Device(FleetHandle h) { return h != 0 ? Resolve<CDevBase>(h) : nullptr; }
std::shared_ptr<CVehicleBase> Vehicle(FleetHandle h) { return h != 0 ? Resolve<CVehicleBase>(h) : nullptr; }

}  // namespace

// ---------------------------------------------------------------- vehicle switches

int COMMONVEHICLE_GetDevInt(FleetHandle vehicle, int n) {
    const auto v = Vehicle(vehicle);
    return v ? fleetbase::texts::VehicleGetDevInt(*v, n) : 0;
}

std::wstring COMMONVEHICLE_GetDevStr(FleetHandle vehicle, int n, int index) {
    const auto v = Vehicle(vehicle);
    return v ? fleetbase::texts::VehicleGetDevStr(*v, n, index) : std::wstring();
}

std::wstring COMMONVEHICLE_GetDevStr(FleetHandle vehicle, int n) { return COMMONVEHICLE_GetDevStr(vehicle, n, 0); }

// What arg means depends on n: a channel, an input or output, an attribute value or a position in
// the device list. The result is a plain handle that does not keep the device alive, so it may be
// stale when used. 0 covers no vehicle, an unknown choice and no matching device.
FleetHandle COMMONVEHICLE_GetDevInfo(FleetHandle vehicle, int n, int arg) {
    const auto v = Vehicle(vehicle);
    if (!v) return 0;
    const auto device = fleetbase::texts::VehicleGetDevInfo(*v, n, arg);
    return device ? device->Handle() : 0;
}

// With arg 0, choice 11 gives 0 because it counts positions from 1; use the three-argument
// overload for it.
FleetHandle COMMONVEHICLE_GetDevInfo(FleetHandle vehicle, int n) { return COMMONVEHICLE_GetDevInfo(vehicle, n, 0); }

int COMMONVEHICLE_IsDiskAlarm(FleetHandle vehicle, std::wstring& text) {
    const auto v = Vehicle(vehicle);
    return v ? st::VehicleIsDiskAlarm(*v, text) : 0;
}

int COMMONMGRVEHI_GetDisAlarmNum() {
    int count = 0;
    for (const auto& v : fleetbase::fleet::CVehicleBaseMgr::Instance().GetAll()) {
        // A new text per vehicle: with a shared one, a text left by an earlier vehicle could
        // satisfy the empty test for a later one.
        std::wstring text;
        if (v && st::VehicleIsDiskAlarm(*v, text) != 0 && !text.empty()) ++count;
    }
    return count;
}

void COMMONMGRVEHI_GetStaticsInfo(int& total, int& online, int& lost, int& diskAlarm) {
    // the fleet's one tally, as every window counts it
    const fleetbase::status::FleetTally t = fleetbase::status::TallyFleet();
    total = t.total;
    online = t.online;
    lost = t.lost;
    diskAlarm = t.diskAlarm;
}

// ---------------------------------------------------------------- frame

void COMMON_AddSeparator(std::wstring& text, const std::wstring& separator) { st::AddSeparator(text, separator); }

void COMMON_AddStringStatus(std::wstring& text, const std::wstring& item, const std::wstring& separator) {
    st::AddStringStatus(text, item, separator);
}

int COMMON_splitString(std::wstring text, char separator, std::vector<std::wstring>& array) {
    // The cast through unsigned char keeps a separator above 127 from being sign-extended: where
    // char is signed, 0xA7 is -89 and would become 0xFFA7 in a 16-bit wchar_t instead of 0x00A7.
    return st::splitString(text, static_cast<wchar_t>(static_cast<unsigned char>(separator)), array);
}

// ---------------------------------------------------------------- assembly

void COMMON_FormatStatus2String(const _tagGPSVehicleGps& gps, FleetHandle device, std::wstring& statusText,
                                std::wstring& alarmText, std::wstring& otherText, int withTemperature) {
    // Without a device the three texts stay as the caller passed them; they are not cleared, so a
    // reused string still holds its old contents.
    if (const auto d = Device(device)) st::FormatStatus2String(gps, *d, statusText, alarmText, otherText, withTemperature);
}

int COMMON_IsAlarmStatus(const _tagGPSVehicleGps& gps, FleetHandle device) {
    const auto d = Device(device);
    return d ? st::IsAlarmStatus(gps, *d) : 0;
}

int COMMON_IsVehicleAlarmStatus(const _tagGPSVehicleGps& gps, FleetHandle vehicle, FleetHandle device) {
    // The device decides first: without it the answer is 0, whatever the vehicle handle says. An
    // unresolved vehicle does not end the check, it just loses the shortcut below.
    const auto d = Device(device);
    if (!d) return 0;
    const auto v = fleetbase::fleet::Resolve<fleetbase::fleet::CVehicleBase>(vehicle);
    // the vehicle stands in for the look-up only when it is the device's owner
    // (one of its own devices is known without comparing the identities)
    if (!v || !(v->HoldsDevice(*d) || v->GetDevice(d->GetIDNOForChar()))) return st::IsAlarmStatus(gps, *d);
    // Reached only when v owns the device, found directly by HoldsDevice or by its IDNO through
    // GetDevice. A vehicle that fails both tests must not be passed on, or the alarm could be
    // judged with another vehicle's data; the two-argument call above serves that case.
    return st::IsAlarmStatus(gps, *d, v);
}

int COMMON_IsVehicleMainAlarmStatus(const _tagGPSVehicleGps& gps, FleetHandle vehicle) {
    const auto v = Vehicle(vehicle);
    if (!v) return 0;
    // The main device comes from this vehicle itself, so the owner test of
    // COMMON_IsVehicleAlarmStatus is not needed here.
    const auto main = v->GetMainDevice();
    return main ? st::IsAlarmStatus(gps, *main, v) : 0;
}

int COMMONVEHICLE_GetIconInputs(FleetHandle vehicle, _tagVehicleIconInputs& inputs) {
    // Cleared before the look-up, so a struct reused from another vehicle carries nothing over,
    // even when 0 is returned.
    inputs = {};
    const auto v = Vehicle(vehicle);
    if (!v) return 0;
    inputs.iconType = v->GetIconType();
    inputs.iconState = v->GetVehiState();
    inputs.online = v->AnyDevice(15) != 0 ? 1 : 0;
    // An offline vehicle skips this block: its gps and both alarm fields stay zero even if a
    // running record exists.
    if (inputs.online) {
        // Without a running record gps stays in its cleared state, and the alarm test below still
        // runs on it.
        if (const _GPSVehicleState* running = v->GetVehiRunning()) inputs.gps = running->Gps;
        const auto main = v->GetMainDevice();
        // The conditional binds more loosely than ||, so either part gives 1: an alarm of the main
        // device on the copied record, or the side alarm. The side alarm counts without a main
        // device too, a case where COMMON_IsVehicleMainAlarmStatus gives 0.
        inputs.mainAlarm = (main && st::IsAlarmStatus(inputs.gps, *main, v) != 0) || v->GetSideAlarm() != 0 ? 1 : 0;
        inputs.ioStatusAlarm = v->GetIOStatusAlarm();
    }
    // 1 means that the vehicle was found, not that it is online; read inputs.online for that.
    return 1;
}

// ---------------------------------------------------------------- status words

void COMMON_FormatACCStatus2Str(const _tagGPSVehicleGps& gps, FleetHandle device, std::wstring& statusText,
                                std::wstring& alarmText) {
    if (const auto d = Device(device)) st::FormatACCStatus2Str(gps, *d, statusText, alarmText);
}

void COMMON_FormatSpeedStatus2Str(const _tagGPSVehicleGps& gps, std::wstring& statusText, std::wstring& alarmText) {
    st::FormatSpeedFragment(gps, statusText, alarmText);
}

void COMMON_FormatAntennaStatus2Str(const _tagGPSVehicleGps& gps, FleetHandle handle, std::wstring& statusText,
                                    std::wstring& alarmText) {
    // The handle is compared with 0 but not resolved, because the texts come from the record
    // alone, so a stale handle other than 0 still gets its texts. The run, encipher, oil, electric
    // and door wrappers further down work the same way.
    if (handle != 0) st::FormatAntennaFragment(gps, statusText, alarmText);
}

int COMMON_RegetAntennaStatus(const _tagGPSVehicleGps& gps) { return st::RegetAntennaStatus(gps); }
bool COMMON_RegetValidStatus(const _tagGPSVehicleGps& gps) { return st::RegetValidStatus(gps); }
int COMMON_IsStopAndAccOn(const _tagGPSVehicleGps* gps) { return gps ? st::IsStopAndAccOn(*gps) : 0; }
int COMMON_IsStopAndAccOff(const _tagGPSVehicleGps* gps) { return gps ? st::IsStopAndAccOff(*gps) : 0; }

int COMMON_SGetDevStatusNoOnline(const _tagGPSVehicleGps* gps, int alarmFlag) {
    return gps ? st::SGetDevStatusNoOnline(*gps, alarmFlag) : 0;
}

int COMMON_SGetDevStatus(const _tagGPSVehicleGps* gps, int alarmFlag, FleetHandle device) {
    const auto d = Device(device);
    // Both the device and the record are needed; if either is missing the status is not worked out
    // and the answer is 0.
    return d && gps ? st::SGetDevStatus(*gps, alarmFlag, *d) : 0;
}

void COMMON_GetMapFenceStatus(uint32_t status2, std::wstring& text) { st::GetMapFenceStatus(status2, text); }

void COMMON_GetRunStatus(const _tagGPSVehicleGps& gps, FleetHandle handle, std::wstring& text) {
    if (handle != 0) st::GetRunStatus(gps, text);
}
void COMMON_GetEncipherStatus(const _tagGPSVehicleGps& gps, FleetHandle handle, std::wstring& text) {
    if (handle != 0) st::GetEncipherStatus(gps, text);
}
void COMMON_GetOilStatus(const _tagGPSVehicleGps& gps, FleetHandle handle, std::wstring& text) {
    if (handle != 0) st::GetOilStatus(gps, text);
}
void COMMON_GetElectricStatus(const _tagGPSVehicleGps& gps, FleetHandle handle, std::wstring& text) {
    if (handle != 0) st::GetElectricStatus(gps, text);
}
void COMMON_GetCarDoorStatus(const _tagGPSVehicleGps& gps, FleetHandle handle, std::wstring& text) {
    if (handle != 0) st::GetCarDoorStatus(gps, text);
}

void COMMON_AnalyseAlarmStatus(const _tagGPSVehicleGps& gps, FleetHandle device, std::wstring& text) {
    if (const auto d = Device(device)) st::AnalyseAlarmStatus(gps, *d, text);
}

// ---------------------------------------------------------------- disks

void COMMON_Format3GAndHDDStatus2Str(const _tagGPSVehicleGps& gps, FleetHandle vehicle, std::wstring& statusText,
                                     std::wstring& alarmText) {
    if (const auto v = Vehicle(vehicle)) st::Format3GAndHDDStatus2Str(gps, *v, statusText, alarmText);
}

int COMMON_ParseIsDiskAlarm(const _tagGPSVehicleGps& gps, FleetHandle vehicle, std::wstring& alarmText) {
    const auto v = Vehicle(vehicle);
    return v ? st::ParseIsDiskAlarm(gps, *v, alarmText) : 0;
}

void COMMON_FormatMoreDevHDDStatus(FleetHandle vehicle, std::wstring& statusText, std::wstring& alarmText,
                                   int& diskAlarm) {
    // For a handle that does not resolve, diskAlarm keeps the caller's value, so set it before the
    // call.
    if (const auto v = Vehicle(vehicle)) st::FormatMoreDevHDDStatus(*v, statusText, alarmText, diskAlarm);
}

// ---------------------------------------------------------------- IO, temperatures, fees

int COMMON_IsVideoLost(FleetHandle vehicle, const _tagGPSVehicleGps* gps) {
    const auto v = Vehicle(vehicle);
    return v && gps ? st::IsVideoLost(*v, *gps) : 0;
}

void COMMON_FormatTemperatureInfo(const _tagGPSVehicleGps& gps, FleetHandle device, std::wstring& text) {
    if (const auto d = Device(device)) st::FormatTemperatureInfo(gps, *d, text);
}

void COMMON_FormatCostsStatus(FleetHandle device, std::wstring& text) {
    if (const auto d = Device(device)) st::FormatCostsStatus(*d, text);
}

// ---------------------------------------------------------------- panels

void COMMON_FormatProStatus(std::wstring& panel, const std::wstring& label, const std::wstring& value) {
    // Pass plain text: label and value are escaped here, before the row is built, so text that is
    // already escaped would go through it a second time. panel itself goes on as it is, since it
    // holds the rows made so far.
    st::FormatProStatus(panel, st::EscapeMarkup(label), st::EscapeMarkup(value));
}

std::wstring COMMON_GetVehicleRunningStaus(const _tagGPSVehicleGps& gps, FleetHandle device, int history,
                                           double mileage, int recordMileageOnly) {
    const auto d = Device(device);
    // The last argument, 1 here and 0 in COMMON_GetVehicleRunningStausEx, is the sole difference
    // between the two exports; a change to the other arguments belongs in both.
    return d ? st::GetVehicleRunningStaus(gps, *d, history, mileage, recordMileageOnly, 1) : std::wstring();
}

std::wstring COMMON_GetVehicleRunningStausEx(const _tagGPSVehicleGps& gps, FleetHandle device, int history,
                                             double mileage, int recordMileageOnly) {
    const auto d = Device(device);
    return d ? st::GetVehicleRunningStaus(gps, *d, history, mileage, recordMileageOnly, 0) : std::wstring();
}

std::wstring COMMON_FormatDevOtherStatus(FleetHandle device, const _tagGPSVehicleGps& gps) {
    const auto d = Device(device);
    return d ? st::FormatDevOtherStatus(*d, gps) : std::wstring();
}
