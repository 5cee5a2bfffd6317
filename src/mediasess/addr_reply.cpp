// Address request and reply of the media server.
#include "mediasess/addr_reply.h"

#include <cstring>

#include "platlink/cmd_head.h"
#include "platlink/sock_ops.h"

namespace mediasess {

using platlink::GetU16;
using platlink::GetU32;
using platlink::PutU32;

// The caller must provide 48 writable bytes. The id is cut to 31 bytes, so byte 35 stays zero and
// ends the text.
void WriteSessBody(uint8_t* out, const SessBody& body) {
    std::memset(out, 0, 48);
    PutU32(out, body.subKind);
    std::memcpy(out + 4, body.devIdno.data(), body.devIdno.size() < 31 ? body.devIdno.size() : 31);
    PutU32(out + 36, body.channel);
    PutU32(out + 40, uint32_t(body.streamType));
}

std::vector<uint8_t> BuildAddrRequest(uint32_t kind, const uint8_t* body, size_t bodyLength, const std::string& session,
                                      uint16_t seq) {
    std::vector<uint8_t> req(kAddrRequestSize, 0);
    platlink::MakeCmdHead(req.data(), 3, 1, kAddrRequestSize, session.c_str(), seq);
    PutU32(req.data() + 48, kind);
    // A longer body is cut to the room after offset 52; a shorter or null one leaves zeros there.
    if (body) std::memcpy(req.data() + 52, body, bodyLength < kAddrRequestSize - 52 ? bodyLength : kAddrRequestSize - 52);
    return req;
}

// Leaves reply untouched on kNotReply; otherwise resets it first, so no field survives from an
// earlier reply.
AddrReplyCheck ParseAddrReply(const uint8_t* data, size_t length, AddrReply& reply) {
    if (!data || length < platlink::kCmdHeadSize || !platlink::IsCmdReply(data, 3, 2)) return AddrReplyCheck::kNotReply;
    reply = AddrReply{};
    reply.result = data[4];
    // A refusal also returns kOk, with just result filled in, so callers must check reply.result
    // before using the addresses. It may be shorter than a full reply, hence the test before the
    // length check.
    if (reply.result != 0) return AddrReplyCheck::kOk;
    // Must precede the reads below, which use fixed offsets without checking length again.
    if (length < kAddrReplyMinSize) return AddrReplyCheck::kShort;
    const uint8_t* info = data + 48;
    std::memcpy(reply.info.data(), info, kSvrAddrInfoSize);
    reply.serverValue = GetU32(data + 252);
    using platlink::SvrAddrInfo;
    reply.lan = platlink::FieldText(info + SvrAddrInfo::kLanOff, SvrAddrInfo::kLanLen);
    reply.client1 = platlink::FieldText(info + SvrAddrInfo::kAddr1Off, SvrAddrInfo::kAddrLen);
    reply.client2 = platlink::FieldText(info + SvrAddrInfo::kAddr2Off, SvrAddrInfo::kAddrLen);
    reply.port = GetU16(info + SvrAddrInfo::kPortOff);
    return AddrReplyCheck::kOk;
}

}  // namespace mediasess
