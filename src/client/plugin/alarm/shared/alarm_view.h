#pragma once
// Read access to an alarm record as the plug-ins see it: from its byte 32 (the
// GUID text) on, 716 bytes. Integers are little-endian; the two narrow texts are
// read only within their fields, so a record without a terminator cannot make a
// reader run past the field.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "alarm_plugin_api.h"

namespace alertplug {

class AlarmView {
public:
    // Offsets from byte 32 of the record.
    static constexpr size_t kSpeedWord = 40;
    static constexpr size_t kType = 112;
    static constexpr size_t kSubType = 114;
    static constexpr size_t kParam1 = 116;
    static constexpr size_t kTextA = 132;
    static constexpr size_t kTextASize = 256;  // up to selector B
    static constexpr size_t kSelectorB = 388;
    static constexpr size_t kTextB = 396;
    static constexpr size_t kTextBSize = kAlarmViewBytes - kTextB;  // to the end of the record

    explicit AlarmView(const void* fromByte32) : p_(static_cast<const uint8_t*>(fromByte32)) {}

    int Type() const { return I16(kType); }
    int SubType() const { return I16(kSubType); }
    // Parameter n = 1 to 4.
    int32_t Param(int n) const { return I32(kParam1 + 4 * static_cast<size_t>(n - 1)); }
    uint8_t Byte(size_t offset) const { return p_[offset]; }
    uint32_t SpeedWord() const { return static_cast<uint32_t>(I32(kSpeedWord)); }
    // Speed in 0.1 km/h: bits 0-13 of the speed word.
    int Speed10() const { return static_cast<int>(SpeedWord() & 0x3FFF); }
    int SelectorB() const { return I16(kSelectorB); }
    std::string_view TextA() const { return Field(kTextA, kTextASize); }
    std::string_view TextB() const { return Field(kTextB, kTextBSize); }

    int16_t I16(size_t offset) const {
        int16_t v;
        std::memcpy(&v, p_ + offset, sizeof v);
        return v;
    }
    int32_t I32(size_t offset) const {
        int32_t v;
        std::memcpy(&v, p_ + offset, sizeof v);
        return v;
    }

private:
    std::string_view Field(size_t offset, size_t size) const {
        const char* s = reinterpret_cast<const char*>(p_ + offset);
        const void* end = std::memchr(s, 0, size);
        return {s, end ? static_cast<size_t>(static_cast<const char*>(end) - s) : size};
    }

    const uint8_t* p_;
};

// Writes the int16 type (and sub-type) into a pseudo alarm record.
inline void SetPseudoAlarm(uint8_t* view, int type, int subType, bool withSubType) {
    const int16_t t = static_cast<int16_t>(type);
    std::memcpy(view + AlarmView::kType, &t, sizeof t);
    if (withSubType) {
        const int16_t s = static_cast<int16_t>(subType);
        std::memcpy(view + AlarmView::kSubType, &s, sizeof s);
    }
}

}  // namespace alertplug
