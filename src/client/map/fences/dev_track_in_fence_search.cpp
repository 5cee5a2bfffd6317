/*
 * Runs one track-in-fence query at a time and turns the platform client's callbacks into messages
 * posted to the owner window. Start opens a handle on demand and sends the vehicles, time span and
 * area; the replies then pass through OnMsg and OnData. Stop closes the handle, so the next Start
 * opens a new one and sets its callbacks again.
 */
#include "dev_track_in_fence_search.h"

#include <cstring>
#include <memory>

#include "fences_common.h"
#include "client/map/fence_search.h"

CDevTrackInFenceSearch::~CDevTrackInFenceSearch() {
    Stop();
    if (handle_) PLATLINK_VTCloseVehiTrackInFence(handle_);
}

bool CDevTrackInFenceSearch::Open() {
    if (handle_) return true;
    if (PLATLINK_VTOpenVehiTrackInFence(&handle_) != 0 || !handle_) return false;
    PLATLINK_VTSetVTrackInFenceMsgCB(handle_, this, &CDevTrackInFenceSearch::OnMsg);
    PLATLINK_VTSetVTrackInFenceDataCB(handle_, this, &CDevTrackInFenceSearch::OnData);
    return true;
}

void CDevTrackInFenceSearch::OnMsg(int msg, int code, void* user) {
    auto* self = static_cast<CDevTrackInFenceSearch*>(user);
    port::PostMessage(self->owner_, WM_FENCE_QUERY_MSG, port::WPARAM(msg), port::LPARAM(code));
}

// The record is decoded into a copy of its own, because the owner handles the posted message later
// and must not depend on the client's buffer.
void CDevTrackInFenceSearch::OnData(void* record, void* user) {
    auto* self = static_cast<CDevTrackInFenceSearch*>(user);
    auto copy = std::make_unique<FenceHitRecord>(DecodeFenceHit(record, kFenceHitSize));
    port::PostRecord(self->owner_, WM_FENCE_QUERY_DATA, 0, std::move(copy));
}

void CDevTrackInFenceSearch::Start(const std::vector<fleetbase::VehicleId>& vehicles, const SYSTEMTIME& begin, const SYSTEMTIME& end,
                                   int coordType, int markerType, const std::string& lons, const std::string& lats) {
    if (searching_ || vehicles.empty()) return;
    if (!Open()) return;
    PLATLINK_QueryTime b{}, e{};
    static_assert(sizeof b == sizeof(SYSTEMTIME));
    std::memcpy(&b, &begin, sizeof b);
    std::memcpy(&e, &end, sizeof e);
    std::vector<uint32_t> ids;
    ids.reserve(vehicles.size());
    for (const fleetbase::VehicleId v : vehicles) ids.push_back(uint32_t(v.value));
    const int r = PLATLINK_VTStartVehiTrackInFence(handle_, ids.data(), int(ids.size()), &b, &e, unsigned(coordType),
                                                   unsigned(markerType), lons.c_str(), lats.c_str(), 0);
    // Set even when the start was refused: Stop returns early while this is false, and the handle
    // would stay open until the destructor.
    searching_ = true;
    // a search the platform client refused (an area it cannot carry whole) ends at once,
    // said by the window as any failed search
    if (r != 0) port::PostMessage(owner_, WM_FENCE_QUERY_MSG, port::WPARAM(1), port::LPARAM(r));
}

void CDevTrackInFenceSearch::Stop() {
    if (!searching_) return;
    searching_ = false;
    PLATLINK_VTSetVTrackInFenceMsgCB(handle_, nullptr, nullptr);
    PLATLINK_VTStopVehiTrackInFence(handle_);
    PLATLINK_VTCloseVehiTrackInFence(handle_);
    // A zero handle makes the next Open create a fresh one.
    handle_ = 0;
}
