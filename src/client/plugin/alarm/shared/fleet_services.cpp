/*
 * Holds the single pointer through which callers reach the fleet library, plus a fallback object
 * that answers with zero, false or empty text. Fleet() chooses between the two on each call, so a
 * caller gets a usable reference before a binding is installed and after it is removed.
 * SetFleetServices() stores just the address, so the installed object must stay alive until the
 * pointer is replaced or cleared.
 */
#include "fleet_services.h"

namespace alertplug {
namespace {

// Answers of a fleet that holds nothing.
class CEmptyFleet final : public IFleetServices {
public:
    int ReadIniInt(int) override { return 0; }
    std::wstring ReadIniStrEx(int, int) override { return {}; }
    bool IsVersions(int) override { return false; }
    bool IsSvrVerV7() override { return false; }
    bool IsShielded(int) override { return false; }
    std::wstring GetMarkerName(int) override { return {}; }
    bool FindAdministrativeRegion(int) override { return false; }
    // 0 is the handle for none, so callers see an unknown vehicle, not a special error.
    FleetHandle FindVehicleFromDevID(fleetbase::DeviceId) override { return 0; }
    FleetHandle FindVehicleFromDev(const fleetbase::DeviceIdno&) override { return 0; }
    FleetHandle FindVehicleByID(fleetbase::VehicleId) override { return 0; }
    FleetHandle FindDeviceByIDNO(const fleetbase::DeviceIdno&) override { return 0; }
    FleetHandle FindDeviceByID(fleetbase::DeviceId) override { return 0; }
    int VehicleInt(FleetHandle, int) override { return 0; }
    std::wstring VehicleStr(FleetHandle, int, int) override { return {}; }
    FleetHandle VehicleMainDevice(FleetHandle) override { return 0; }
    // The setters drop their text: VehicleStr() still answers empty afterwards.
    void SetDriverName(FleetHandle, const std::wstring&) override {}
    void SetOrgName(FleetHandle, const std::wstring&) override {}
    void SetDriverID(FleetHandle, const std::wstring&) override {}
    void SetLicense(FleetHandle, const std::wstring&) override {}
    void SetEleDeclaration(FleetHandle, const std::wstring&) override {}
    int DeviceInt(FleetHandle, int) override { return 0; }
    std::wstring DeviceStr(FleetHandle, int, int) override { return {}; }
    fleetbase::DeviceIdno DeviceIDNO(FleetHandle) override { return {}; }
    std::wstring FuelText(int) override { return {}; }
    std::wstring RecTypeText(int) override { return {}; }
    std::wstring FileSizeText(int) override { return {}; }
    std::wstring RunDirText(int) override { return {}; }
    std::wstring AutoStationText(int) override { return {}; }
};

CEmptyFleet g_empty;
// Null by constant initialisation, before constructors of globals run; a binding that installs
// itself from such a constructor is therefore not overwritten later.
IFleetServices* g_services = nullptr;

}  // namespace

// The choice is not remembered: a reference kept across SetFleetServices() still points at the
// earlier object.
IFleetServices& Fleet() { return g_services ? *g_services : g_empty; }

void SetFleetServices(IFleetServices* services) { g_services = services; }

}  // namespace alertplug
