// Wire records of the login channel: pure functions over received bytes, shared
// by the login object and the fuzz targets.
#include <cstring>

#include "platlink/dir_login.h"
#include "platlink/sock_ops.h"
#include "platwire/cmd_head.h"
#include "port/bytes.h"

namespace platlink {

std::optional<LoginReply> ParseLoginReply(const uint8_t* data, size_t length) {
    // Gives no value for null data, a bad header or a command other than the login reply.
    if (!data || !CheckCmdHead(data, length) || !IsCmdReply(data, 1, 2)) return std::nullopt;
    LoginReply r;
    r.result = data[4];
    r.seq = GetU16(data + 2);
    // A short reply is enough for a refusal, which needs only its code and sequence number.
    // Accepted and redirect replies depend on the fields further on, so they are rejected when cut
    // short.
    if (length < kLoginReplyMinSize) {
        if (r.result == kLoginAccepted || r.result == kLoginRedirect) return std::nullopt;
        return r;
    }
    r.session = FieldText(data + 52, 39);
    std::memcpy(r.redirect.data(), data + 96, r.redirect.size() - 4);  // 96..291
    // The port at 290 lies inside the range just copied; the version follows directly behind it.
    r.redirectPort = GetU16(data + 290);
    r.serverVersion = GetU16(data + 292);
    return r;
}

std::vector<uint8_t> BuildLoginRequest(const std::string& session, uint16_t seq, const std::string& prefix,
                                       const std::string& user, const std::string& digest, int kind,
                                       int serverVersion) {
    // Starts zeroed, so gaps and unused text space go out as zeros.
    std::vector<uint8_t> req(kLoginRequestSize, 0);
    MakeCmdHead(req.data(), 1, 1, kLoginRequestSize, session.c_str(), seq);
    port::PutText(req.data() + 48, 15, kClientVersionText);
    port::PutText(req.data() + 112, kWireNameMax, prefix);
    port::PutText(req.data() + 144, kWireNameMax, user);
    port::PutText(req.data() + 176, 255, digest);
    PutU32(req.data() + 432, uint32_t(kind));
    // Only server version 2 sets this word to 1; versions 1 and 3 both give 0.
    PutU32(req.data() + 436, serverVersion == 2 ? 1 : 0);
    return req;
}

}  // namespace platlink
