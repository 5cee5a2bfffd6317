#pragma once
// Inter-platform messages that arrive as alarm records of sub-types 22 to 32 become
// readable event lines. The record is the 748-byte vehicle alarm record; every field
// is read with bounds checks, a short record reads as zeros.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "fleetbase/fleet/fleet_ids.h"

struct _tagEventInfo;

namespace fdtopbar {

inline constexpr size_t kAlarmRecordSize = 748;

struct PlatformMessageText {
    std::wstring text;  // empty for sub-types without a line
    int flag = 0;       // 1: warning style
};

// Language texts and the vehicle name of a device identity (empty when unknown).
class IPlatformTextSource {
public:
    virtual ~IPlatformTextSource() = default;
    virtual std::wstring Text(int id) const = 0;
    virtual std::wstring VehicleName(const fleetbase::DeviceIdno& device) const = 0;
};

PlatformMessageText FormatPlatformMessageText(int subType, const uint8_t* record, size_t size,
                                              const IPlatformTextSource& src);

// Splits at ";" into at most three parts (the third keeps any further ";").
void SplitThree(const std::string& text, std::string& a, std::string& b, std::string& c);

// Takes an event record from the event pool, fills it (flag, local time, text) and
// hands it to `addEvent` (the event pane); the record goes back to the pool when
// nobody takes it.
void FormatPlatformMessage(int subType, const uint8_t* record, size_t size, const IPlatformTextSource& src,
                           const std::function<bool(_tagEventInfo*)>& addEvent);

// The sources the program uses: the language file and the fleet.
const IPlatformTextSource& DefaultPlatformTextSource();

}  // namespace fdtopbar
