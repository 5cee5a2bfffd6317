/*
 * Fills a pooled event record with the formatted text of a platform message and offers it to the
 * caller's callback. It also supplies the text source backed by the language file and the fleet.
 */
#include "platform_message.h"

#include "client/shell/event_info.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"

namespace fdtopbar {

void FormatPlatformMessage(int subType, const uint8_t* record, size_t size, const IPlatformTextSource& src,
                           const std::function<bool(_tagEventInfo*)>& addEvent) {
    _tagEventInfo* e = GetEventPool().Alloc();
    if (!e) return;
    const PlatformMessageText t = FormatPlatformMessageText(subType, record, size, src);
    e->flag = t.flag;
    e->time = EventTimeNow();
    e->type = 0;
    // A sub-type without a line leaves this empty, and the record is still offered.
    e->text = t.text;
    // True from the callback means it now owns the record; a missing callback or false returns it
    // to the pool.
    if (!addEvent || !addEvent(e)) GetEventPool().Free(e);
}

namespace {
class ProgramTextSource final : public IPlatformTextSource {
public:
    std::wstring Text(int id) const override { return CLanguage::GetInstance()->GetString(id); }
    std::wstring VehicleName(const fleetbase::DeviceIdno& device) const override {
        const FleetHandle v = fleetbase::VehicleOfDevice(device);
        return v ? COMMONVEHICLE_GetDevStr(v, 1) : std::wstring();
    }
};
}  // namespace

const IPlatformTextSource& DefaultPlatformTextSource() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const ProgramTextSource source;
    return source;
}

}  // namespace fdtopbar
