// Map objects, fence hits and fence bindings as the platform sends them, whatever
// their bytes: the fence of a marker record and a test against it, the coordinate
// texts a dialog shows, a hit record and a binding's form.
#include <cstdint>
#include <cstring>
#include <string>

#include "client/map/dev_fence.h"
#include "client/map/fence_search.h"
#include "client/map/map_object_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _tagGPSMapMarker m;
    std::memcpy(static_cast<void*>(&m), data, std::min(size, sizeof m));
    {
        MarkerFence fence(m);
        double point[2] = {114.0, 22.5};
        if (size >= sizeof m + 16) std::memcpy(point, data + sizeof m, 16);
        (void)fence.Contains(point[0], point[1]);
    }
    const std::string lons(m.szLongitude, strnlen(m.szLongitude, sizeof m.szLongitude));
    const std::string lats(m.szLatitude, strnlen(m.szLatitude, sizeof m.szLatitude));
    (void)CoordinateTexts(1, m.nClass, lons, lats);
    (void)ColorRefFromText(std::string(m.szColor, strnlen(m.szColor, sizeof m.szColor)).c_str());
    const FenceHitRecord hit = DecodeFenceHit(data, size);
    (void)FenceHitHasExit(hit);
    _tagDevFence binding;
    std::memcpy(static_cast<void*>(&binding), data, std::min(size, sizeof binding));
    const DevFenceForm form = DevFenceFormOf(binding);
    (void)ValidateDevFence(form);
    (void)DaySecondsText(binding.nBeginSecond % 86400);
    return 0;
}
