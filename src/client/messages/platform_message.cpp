#include "platform_message.h"

#include "client/shell/event_info.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"

namespace fdtopbar {

void FormatPlatformMessage(int subType, const uint8_t* record, size_t size, const PlatformTextSource& src,
                           const std::function<bool(_tagEventInfo*)>& addEvent) {
    _tagEventInfo* e = GetEventPool().Alloc();
    if (!e) return;
    const PlatformMessageText t = FormatPlatformMessageText(subType, record, size, src);
    e->flag = t.flag;
    e->time = EventTimeNow();
    e->type = 0;
    e->text = t.text;
    if (!addEvent || !addEvent(e)) GetEventPool().Free(e);
}

PlatformTextSource DefaultPlatformTextSource() {
    PlatformTextSource s;
    s.text = [](int id) { return CLanguage::GetInstance()->GetString(id); };
    s.vehicleName = [](const std::string& idno) {
        const FleetHandle v = COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
        return v ? COMMONVEHICLE_GetDevStr(v, 1) : std::wstring();
    };
    return s;
}

}  // namespace fdtopbar
