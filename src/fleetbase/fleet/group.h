#pragma once
// One group of the fleet tree.
#include <string>

#include "fleetbase/fleet/fleet_object.h"
#include "fleetbase/fleet/gps_records.h"

namespace fleetbase::fleet {

class CDevGroup : public CObject {
public:
    CDevGroup() = default;

    void SetInfo(const _tagGPSDEVGroup& record) { record_ = record; }
    _tagGPSDEVGroup* GetInfo() { return &record_; }
    const _tagGPSDEVGroup* GetInfo() const { return &record_; }
    int32_t GetID() const { return record_.nID; }
    int32_t GetParentID() const { return record_.nParentID; }

    // The name as wide text: the name field alone when the UTF-8 flag is clear or
    // edition bit 15 is set, else the split name joined and read as UTF-8.
    std::wstring GetName() const;
    // The same choice as bytes, unconverted, into a buffer of 80 bytes.
    void GetUTFName(char* out80) const;

private:
    _tagGPSDEVGroup record_{};
};

}  // namespace fleetbase::fleet
