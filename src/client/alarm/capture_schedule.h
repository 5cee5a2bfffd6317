#pragma once
// The queue of linkage snapshots: each entry asks for a number of pictures of one
// channel of a vehicle at a fixed interval. The main window's 500 ms timer takes one
// due picture at a time while no capture runs; a manual snapshot that finds a
// capture running is parked here too.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>

#include "fleetbase/fleet/fleet_ids.h"

// The calendar the schedule's due times are read on, in seconds.
class ICaptureClock {
public:
    virtual ~ICaptureClock() = default;
    virtual int64_t Now() = 0;
};

class CCaptureSchedule {
public:
    struct Entry {
        fleetbase::VehicleId vehicle;
        int32_t nChannel = 0;    // 0-based
        int32_t nRemaining = 0;  // pictures still to take
        int32_t nInterval = 0;   // seconds between two pictures
        int64_t nDueTime = 0;    // calendar seconds
    };

    static CCaptureSchedule& Instance();

    // Appends an entry due now. A count of 0 or less still gives one picture.
    void AddCapture(fleetbase::VehicleId vehicle, int32_t channel, int32_t count, int32_t interval);
    void Push(std::unique_ptr<Entry> entry);
    // 1 and the request in `out` when the head entry is due (with a null `out`: 1
    // when one is due, nothing taken); 0 otherwise.
    int PopDue(Entry* out);

    size_t Size() const;
    void Clear();

    // Set by the main window while a capture runs; the schedule never reads it.
    int m_nBusy = 0;

    // The calendar the due times follow (optional: null is the system's calendar).
    // The clock must outlive its use here.
    void SetClock(ICaptureClock* clock) { clock_.store(clock); }

private:
    int64_t Now() const {
        ICaptureClock* clock = clock_.load();
        return clock ? clock->Now() : int64_t(std::time(nullptr));
    }

    mutable std::recursive_mutex mu_;
    std::list<std::unique_ptr<Entry>> entries_;
    std::atomic<ICaptureClock*> clock_{nullptr};
};
