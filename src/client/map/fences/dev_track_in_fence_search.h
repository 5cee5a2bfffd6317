#pragma once
// The platform's track-in-fence query for the fence searches: the ticked vehicles'
// entries into and exits from one area in a time span. Replies are posted to the
// owner window: 0x1630 (wParam 1 failure with lParam the code, 3 finished) and 0x1631
// (lParam a FenceHitRecord the receiver adopts).
#include <cstdint>
#include <string>
#include <vector>

#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/helpers.h"
#include "platlink/platlink.h"
#include "port/winmsg.h"

class CDevTrackInFenceSearch {
public:
    explicit CDevTrackInFenceSearch(port::HWND owner) : owner_(owner) {}
    virtual ~CDevTrackInFenceSearch();
    CDevTrackInFenceSearch(const CDevTrackInFenceSearch&) = delete;
    CDevTrackInFenceSearch& operator=(const CDevTrackInFenceSearch&) = delete;

    // Ignored while searching or for no vehicle.
    void Start(const std::vector<fleetbase::VehicleId>& vehicles, const SYSTEMTIME& begin, const SYSTEMTIME& end, int coordType,
               int markerType, const std::string& lons, const std::string& lats);
    void Stop();
    bool IsSearching() const { return searching_; }

private:
    bool Open();
    static void OnMsg(int msg, int code, void* user);
    static void OnData(void* record, void* user);

    port::HWND owner_;
    bool searching_ = false;
    PLATLINK_HANDLE handle_ = 0;
};
