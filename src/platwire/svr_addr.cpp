/*
 * Reads three address texts from a record and orders them for the caller, moving the preferred one
 * to the front if it is among them.
 */
#include "platwire/svr_addr.h"

namespace platlink {

void BuildSvrAddrList(std::vector<std::string>& list, const uint8_t* block, std::string_view preferred) {
    // `block` is the record from its byte 4 on.
    constexpr size_t base = 4;
    list.clear();
    // The offsets count from the record's start, so subtracting 4 puts the three fields at block
    // bytes 0, 128 and 160.
    const std::string lan = FieldText(block + SvrAddrInfo::kLanOff - base, SvrAddrInfo::kLanLen);
    const std::string a1 = FieldText(block + SvrAddrInfo::kAddr1Off - base, SvrAddrInfo::kAddrLen);
    const std::string a2 = FieldText(block + SvrAddrInfo::kAddr2Off - base, SvrAddrInfo::kAddrLen);
    list.push_back(a1);
    if (!a2.empty() && a2 != a1) list.push_back(a2);
    if (lan != a1) list.push_back(lan);
    for (size_t i = 1; i < list.size(); ++i) {
        if (list[i] == preferred) {
            std::string entry = list[i];
            list.erase(list.begin() + long(i));
            list.insert(list.begin(), entry);
            break;
        }
    }
}

}  // namespace platlink
