#pragma once
// Fences and map objects of the simulated platform: the track-in-fence query
// computed from each vehicle's route, the stored map markers and lines with their
// ids, device fence bindings kept per device, the device fetch of an area file with
// per-device failures, and switches that make these fail.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fleet.h"

namespace fleetsim {

inline constexpr size_t kFenceHitRec = 60;

// A vehicle's route for the fence queries: a circle of `kRouteRadius` degrees north
// of its first device's position, driven once an hour, starting on that position at
// every full hour (local time).
inline constexpr double kRouteRadius = 0.02;
struct RoutePoint {
    double lon = 0, lat = 0;
};
RoutePoint RoutePosition(const Vehicle& v, int secondOfDay);

// Point in a fence given by ","-separated lists in degrees: two points span their
// rectangle, three or more are a polygon (even-odd rule); fewer contain nothing.
bool SimPointInFence(const std::string& lons, const std::string& lats, double lon, double lat);

struct Map3Faults {
    int fenceQueryResult = 0;         // result byte of the track-in-fence query header
    int bindingResult = 0;            // result byte of binding downloads, saves and deletes
    std::map<std::string, int> fetchErrors;  // device identity -> error code of its area fetch
};

class SimMap3 {
public:
    explicit SimMap3(const Fleet& fleet) : fleet_(fleet) {}

    void SetFaults(const Map3Faults& f);
    Map3Faults faults() const;

    // The hit records (60 bytes) of a track-in-fence request body; false when the
    // query is to fail (`result` then holds the result byte).
    std::vector<std::vector<uint8_t>> TrackInFence(const std::vector<uint8_t>& request) const;
    // The vehicle ids whose first device's last position lies inside the fence.
    std::vector<int> InsideNow(const std::string& lons, const std::string& lats) const;

    // Map markers: add (edit flag 0: a new id), change (edit flag 1: the id stays),
    // delete. The result byte (0 ok, 1 an object without a name) and the id.
    std::pair<uint8_t, int> SaveMarker(const uint8_t* record, size_t length);
    uint8_t DeleteMarker(int id);
    // Markers saved through the simulator, in id order (672-byte records).
    std::vector<std::vector<uint8_t>> Markers() const;

    // The code of a device's area fetch, given the upload's own code.
    int FetchCode(const std::string& idno, int code) const;

    // Bindings: a save for several devices makes one binding per device (an existing
    // id with a device keeps its id); the stored records.
    void SaveBinding(const std::vector<uint8_t>& request, std::vector<std::vector<uint8_t>>& store, int& nextId) const;

private:
    const Fleet& fleet_;
    mutable std::mutex lock_;
    Map3Faults faults_;
    std::map<int, std::vector<uint8_t>> markers_;
    int nextMarkerId_ = 7000;
};

}  // namespace fleetsim
