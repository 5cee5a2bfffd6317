// Wire records of the login channel and the server address list: pure functions
// over received bytes, shared by the login object and the fuzz targets.
#include <cstring>

#include "platlink/cmd_head.h"
#include "platlink/dir_login.h"
#include "platlink/sock_ops.h"

namespace platlink {
namespace {

void PutText(uint8_t* field, size_t size, const std::string& text) {
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}

}  // namespace

std::string FieldText(const uint8_t* field, size_t size) {
    return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), size));
}

void BuildSvrAddrList(std::vector<std::string>& list, const uint8_t* block, std::string_view preferred) {
    // `block` is the record from its byte 4 on.
    constexpr size_t base = 4;
    list.clear();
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

std::optional<LoginReply> ParseLoginReply(const uint8_t* data, size_t length) {
    if (!data || !CheckCmdHead(data, length) || !IsCmdReply(data, 1, 2)) return std::nullopt;
    LoginReply r;
    r.result = data[4];
    r.seq = GetU16(data + 2);
    if (length < kLoginReplyMinSize) {
        if (r.result == kLoginAccepted || r.result == kLoginRedirect) return std::nullopt;
        return r;
    }
    r.session = FieldText(data + 52, 39);
    std::memcpy(r.redirect.data(), data + 96, r.redirect.size() - 4);  // 96..291
    r.redirectPort = GetU16(data + 290);
    r.serverVersion = GetU16(data + 292);
    return r;
}

std::vector<uint8_t> BuildLoginRequest(const std::string& session, uint16_t seq, const std::string& prefix,
                                       const std::string& user, const std::string& digest, int kind,
                                       int serverVersion) {
    std::vector<uint8_t> req(kLoginRequestSize, 0);
    MakeCmdHead(req.data(), 1, 1, kLoginRequestSize, session.c_str(), seq);
    PutText(req.data() + 48, 15, kClientVersionText);
    PutText(req.data() + 112, kWireNameMax, prefix);
    PutText(req.data() + 144, kWireNameMax, user);
    PutText(req.data() + 176, 255, digest);
    PutU32(req.data() + 432, uint32_t(kind));
    PutU32(req.data() + 436, serverVersion == 2 ? 1 : 0);
    return req;
}

}  // namespace platlink
