// The plug-ins' binding to the common library (libfleetbase). Built into each
// plug-in only; installed when the library is loaded. On unload the module's
// language table is released.
#include "fleet_services.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"

namespace alertplug {
namespace {

// Forwards the interface to the common library's free functions, turning their int answers into
// bool and the typed ids into the raw values they take. Its lifetime is the installation: while
// the object exists Fleet() leads here, and it keeps no data of its own.
class CFleetbaseServices final : public IFleetServices {
public:
    // Storing the base pointer is all that happens here; no virtual call is made on the half-built
    // object.
    CFleetbaseServices() { SetFleetServices(this); }
    ~CFleetbaseServices() override {
        // Uninstalled first, so that Fleet() gives the empty answers from here on, not a reference
        // to an object being destroyed.
        SetFleetServices(nullptr);
        CLanguage::ReleaseInstance();
    }

    int ReadIniInt(int item) override { return COMMONINI_ReadIniInt(item); }
    std::wstring ReadIniStrEx(int item, int index) override { return COMMONINI_ReadIniStrEx(item, index); }
    bool IsVersions(int bit) override { return COMMONVERSION_IsVersions(bit) != 0; }
    bool IsSvrVerV7() override { return COMMONSVRVER_IsSvrVerV7() != 0; }
    // Alarm types and other keys go through the same lookup; any nonzero answer counts as
    // shielded.
    bool IsShielded(int typeOrKey) override { return COMMONSHIELD_FindAlarmType(typeOrKey) != 0; }
    std::wstring GetMarkerName(int id) override { return COMMONMYMAP_GetMarkerName(id); }
    bool FindAdministrativeRegion(int id) override {
        // The lookup needs a record to fill, but callers only ask whether the region exists, so
        // the zeroed record is dropped on return.
        _tagAdministrativeRegions region{};
        return COMMONMYMAP_FindAdministiveRegion(id, region) != 0;
    }

    FleetHandle FindVehicleFromDevID(fleetbase::DeviceId device) override { return fleetbase::VehicleOfDevice(device); }
    // Picks the overload taking the device's text number; the method above uses the one taking its
    // numeric id.
    FleetHandle FindVehicleFromDev(const fleetbase::DeviceIdno& device) override {
        return fleetbase::VehicleOfDevice(device);
    }
    FleetHandle FindVehicleByID(fleetbase::VehicleId vehicle) override { return fleetbase::VehicleHandle(vehicle); }
    FleetHandle FindDeviceByIDNO(const fleetbase::DeviceIdno& device) override {
        // The pointer belongs to the caller's `device` and is only good for as long as that object
        // lives unchanged.
        return COMMONMGRDEV_FindDvsDeviceByIDNO(device.c_str());
    }
    FleetHandle FindDeviceByID(fleetbase::DeviceId device) override {
        return COMMONMGRDEV_FindDvsDeviceByID(device.value);
    }
    int VehicleInt(FleetHandle vehicle, int attribute) override { return COMMONVEHICLE_GetDevInt(vehicle, attribute); }
    std::wstring VehicleStr(FleetHandle vehicle, int attribute, int index) override {
        return COMMONVEHICLE_GetDevStr(vehicle, attribute, index);
    }
    // The second argument is fixed here, so callers cannot ask for another device of the vehicle
    // through this interface.
    FleetHandle VehicleMainDevice(FleetHandle vehicle) override { return COMMONVEHICLE_GetDevInfo(vehicle, 1); }
    void SetDriverName(FleetHandle vehicle, const std::wstring& text) override {
        COMMONVEHICLE_SetDriverNameEx(vehicle, text);
    }
    void SetOrgName(FleetHandle vehicle, const std::wstring& text) override { COMMONVEHICLE_SetOrgName(vehicle, text); }
    void SetDriverID(FleetHandle vehicle, const std::wstring& text) override { COMMONVEHICLE_SetDriverID(vehicle, text); }
    void SetLicense(FleetHandle vehicle, const std::wstring& text) override { COMMONVEHICLE_SetLicense(vehicle, text); }
    void SetEleDeclaration(FleetHandle vehicle, const std::wstring& text) override {
        COMMONVEHICLE_SetEleDeclaration(vehicle, text);
    }
    int DeviceInt(FleetHandle device, int attribute) override { return COMMONDEV_GetDevInt(device, attribute); }
    std::wstring DeviceStr(FleetHandle device, int attribute, int index) override {
        return COMMONDEV_GetDevStr(device, attribute, index);
    }
    // Wraps the library's narrow text in the fixed id type, so the result can be handed straight
    // back to FindDeviceByIDNO().
    fleetbase::DeviceIdno DeviceIDNO(FleetHandle device) override {
        return fleetbase::DeviceIdno(COMMONDEV_GetIDNOForChar(device));
    }

    std::wstring FuelText(int value) override {
        // The interface carries an int, the formatter gets an unsigned: values from 0 up pass
        // unchanged, while a negative one wraps, -1 becoming 4294967295 with 32-bit ints.
        const unsigned u = static_cast<unsigned>(value);
        return FormatYouliang2String(u);
    }
    std::wstring RecTypeText(int type) override { return GetRecTypeStr(type); }
    std::wstring FileSizeText(int bytes) override { return GetFileSize(bytes); }
    std::wstring RunDirText(int flag) override { return GetRunDir(flag); }
    std::wstring AutoStationText(int flag) override { return GetAutoStation(flag); }
};

// The only instance: its constructor installs the binding when the library is loaded, its
// destructor removes it on unload.
CFleetbaseServices g_fleetbase;

}  // namespace
}  // namespace alertplug
