// The record decoders of the fleet download, the texts read from the decoded
// records and the code-page conversion of a vehicle record, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/gps_records.h"

// Each decoder gets the same bytes from their start, so one input exercises them all. The device
// info conversion and the relation's getters run only when their record decodes, while the group
// is handed on whatever its Decode returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    _tagGPSVehicleGps gps;
    gps.Decode(bytes);
    _GPSVehicleState state;
    state.Decode(bytes);
    _tagGPSDEVGroup group;
    group.Decode(bytes);
    _tagGPSFile file;
    file.Decode(bytes);
    _tagGPSVehicleStateExDataAlarm ex;
    ex.Decode(bytes);
    _tagGPSDevInfo info;
    if (info.Decode(bytes)) {
        _tagGPSDevInfo out;
        ChangeDevInfoFromUTF8ToAsic(&out, &info);
    }
    _tagGPSVehiDevRelation relation;
    if (relation.Decode(bytes)) {
        // The device type comes from the record, so the input decides which type the factory is
        // asked for.
        const FleetHandle d = COMMONFACTORYDEV_CreateObject(relation.nDevType);
        COMMONDEV_SetDevRelationInfo(d, &relation);
        // The last argument trails the index by one, so it runs from -1 to 16.
        for (int n = 0; n <= 17; ++n) COMMONDEV_GetDevStr(d, n, n - 1);
        for (int n = 0; n <= 67; ++n) COMMONDEV_GetDevInt(d, n);
        COMMONFACTORYDEV_DeleteObject(d);
    }
    const FleetHandle g = COMMONFACTORYGROUP_CreateObject();
    COMMONGROUP_SetGroupInfo(g, &group);
    COMMONGROUP_GetGroupName(g);
    // The call is given no size, so what it writes has to fit these 80 bytes.
    char name[80];
    COMMONGROUP_GetUTFGroupName(g, name);
    COMMONFACTORYGROUP_DeleteObject(g);
    return 0;
}
