/*
 * Turns a group record's split name into wide text or raw bytes, with one shared test deciding
 * whether the continuation field takes part.
 */
#include "fleetbase/fleet/group.h"

#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"

namespace fleetbase::fleet {

namespace {

bool NameFieldAlone() { return !IsUtf8Mode() || COMMONVERSION_IsVersions(edition::kPwik) != 0; }

}  // namespace

std::wstring CDevGroup::GetName() const {
    // Not read as UTF-8 here, even when the flag is set and only the edition led to this branch.
    if (NameFieldAlone()) return RecordText(FieldText(record_.szName, sizeof record_.szName), false);
    const std::string joined = JoinSplitText(record_.szName, 31, record_.szNameEx, sizeof record_.szNameEx, 80);
    return RecordText(joined, true, 160);
}

void CDevGroup::GetUTFName(char* out80) const {
    if (out80 == nullptr) return;
    std::memset(out80, 0, 80);
    if (NameFieldAlone()) {
        // Byte 31 stays zero from the memset, which ends a name that fills its field.
        std::memcpy(out80, record_.szName, 31);
        return;
    }
    const std::string joined = JoinSplitText(record_.szName, 31, record_.szNameEx, sizeof record_.szNameEx, 80);
    std::memcpy(out80, joined.data(), std::min<size_t>(joined.size(), 79));
}

}  // namespace fleetbase::fleet
