#pragma once
// The client's one running-state channel: the devices whose live running state the
// platform pushes, and the handler that stores each pushed state in the fleet
// objects of the common library. Optionally a window is told, coalesced, which
// vehicles changed: one message while none is pending, the window takes the set.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "platlink/platlink.h"
#include "port/winmsg.h"

class CVehicleRunning {
public:
    static constexpr int kMonitorBatch = 200;

    CVehicleRunning() = default;
    ~CVehicleRunning();
    CVehicleRunning(const CVehicleRunning&) = delete;
    CVehicleRunning& operator=(const CVehicleRunning&) = delete;
    static CVehicleRunning& Instance();

    // 1 when already open; else the start result (0 success), the channel closed
    // again when starting failed.
    int Open();
    // 1 when already closed, else 0.
    int Close();
    bool IsOpen() const;
    // 0 when subscribed now; 1 when already subscribed; else the result of opening.
    int AddDevice(fleetbase::DeviceId device, const fleetbase::DeviceIdno& idno);
    // Every entry with a device (values are device handles, keyed by device id).
    void AddDevices(const std::map<fleetbase::DeviceId, FleetHandle>& devices);
    int RemoveDevice(fleetbase::DeviceId device);
    void RemoveAll();
    bool IsEmpty() const;
    bool HasDevice(fleetbase::DeviceId device) const;
    // Hands the subscribed devices (in id order) and the batch size to the monitor
    // list's refresh.
    template <typename Fn>
    void ForSubscribed(Fn&& refresh) const {
        std::lock_guard g(lock_);
        refresh(subscribed_, kMonitorBatch);
    }

    // The running callback's body (library thread; the device pane also calls it).
    void OnRunning(const _GPSVehicleState* state);
    // How many identities the calling thread keeps the device and vehicle of (at most
    // one a device of the fleet: an identity the fleet does not hold is never kept).
    static size_t OwnersKeptOnThisThread();
    // The state-ex callback's body (library thread).
    void OnStateEx(const void* record);

    // Changed-vehicle notices: `message` to `window` when the first change after
    // the last TakeChanged arrives. Each vehicle comes with its number, found with the
    // state's owners, and the fleet's generation it was found under.
    void SetNotify(port::HWND window, port::UINT message);
    std::vector<fleetbase::NamedVehicle> TakeChanged();

private:
    static void RunningCB(const void* record, void* user);
    static void StateExCB(const void* record, void* user);
    // `fleet`: the vehicle manager's generation `id` was found under
    void NoteChanged(FleetHandle vehicle, fleetbase::VehicleId id, uint64_t fleet);
    bool IgnoreGps();

    mutable std::mutex lock_;
    std::mutex openLock_;
    // set under openLock_ and lock_ together; read under lock_ where it is used
    std::atomic<PLATLINK_HANDLE> channel_{0};
    std::set<fleetbase::DeviceId> subscribed_;

    std::mutex changedLock_;
    port::HWND notifyWnd_ = 0;
    port::UINT notifyMsg_ = 0;
    struct Named {
        fleetbase::VehicleId id;
        uint64_t fleet = 0;
    };
    std::unordered_map<FleetHandle, Named> changed_;
    bool messagePending_ = false;
    std::atomic<bool> ignoreGps_{false};
    std::atomic<uint32_t> ignoreGpsTick_{0};
};
