#pragma once
// What the alarm plug-ins use of the common library: numbered settings, edition
// switches, shields, the fleet objects, the operator's map objects and the fleet
// model's text functions. The plug-ins call these through one object so that the
// library binding stays in one file; handles are the fleet's 32-bit handles,
// 0 for none.
#include <cstdint>
#include <string>

#include "fleetbase/fleet/fleet_ids.h"

namespace alertplug {

using FleetHandle = uint32_t;

class IFleetServices {
public:
    virtual ~IFleetServices() = default;

    // Settings and services
    virtual int ReadIniInt(int item) = 0;
    virtual std::wstring ReadIniStrEx(int item, int index) = 0;
    virtual bool IsVersions(int bit) = 0;
    virtual bool IsSvrVerV7() = 0;
    virtual bool IsShielded(int typeOrKey) = 0;
    virtual std::wstring GetMarkerName(int id) = 0;
    virtual bool FindAdministrativeRegion(int id) = 0;

    // Fleet objects
    // the vehicle a device is mounted in
    virtual FleetHandle FindVehicleFromDevID(fleetbase::DeviceId device) = 0;
    virtual FleetHandle FindVehicleFromDev(const fleetbase::DeviceIdno& device) = 0;
    virtual FleetHandle FindVehicleByID(fleetbase::VehicleId vehicle) = 0;
    virtual FleetHandle FindDeviceByIDNO(const fleetbase::DeviceIdno& device) = 0;
    virtual FleetHandle FindDeviceByID(fleetbase::DeviceId device) = 0;
    virtual int VehicleInt(FleetHandle vehicle, int attribute) = 0;
    virtual std::wstring VehicleStr(FleetHandle vehicle, int attribute, int index) = 0;
    virtual FleetHandle VehicleMainDevice(FleetHandle vehicle) = 0;
    virtual void SetDriverName(FleetHandle vehicle, const std::wstring& text) = 0;
    virtual void SetOrgName(FleetHandle vehicle, const std::wstring& text) = 0;
    virtual void SetDriverID(FleetHandle vehicle, const std::wstring& text) = 0;
    virtual void SetLicense(FleetHandle vehicle, const std::wstring& text) = 0;
    virtual void SetEleDeclaration(FleetHandle vehicle, const std::wstring& text) = 0;
    virtual int DeviceInt(FleetHandle device, int attribute) = 0;
    virtual std::wstring DeviceStr(FleetHandle device, int attribute, int index) = 0;
    virtual fleetbase::DeviceIdno DeviceIDNO(FleetHandle device) = 0;

    // Text functions of the fleet model (its own language texts)
    virtual std::wstring FuelText(int value) = 0;
    virtual std::wstring RecTypeText(int type) = 0;
    virtual std::wstring FileSizeText(int bytes) = 0;
    virtual std::wstring RunDirText(int flag) = 0;
    virtual std::wstring AutoStationText(int flag) = 0;
};

// The services in use; answers nothing (0, empty) until a binding is installed.
IFleetServices& Fleet();
// Installs `services` (not owned); null goes back to the empty answers.
void SetFleetServices(IFleetServices* services);

}  // namespace alertplug
