/*
 * Writes and reads the two header layouts at fixed byte offsets, keeping no state between calls.
 * The Make functions fill caller-owned memory, and the checking and parsing functions read the
 * same offsets back, so a changed offset must change on both sides.
 */
#include "platwire/cmd_head.h"

namespace platlink {

void MakeCmdHead(uint8_t* head, uint8_t mainType, uint16_t command, uint32_t totalLength,
                 const char* session, uint16_t seq) {
    std::memset(head, 0, kCmdHeadSize);
    head[0] = kCmdMarker;
    head[1] = kCmdVersion;
    PutU16(head + 2, seq);
    head[4] = 0;
    head[5] = mainType;
    PutU16(head + 6, command);
    PutU32(head + 8, totalLength);
    if (session) {
        size_t n = strnlen(session, kSessionField);
        std::memcpy(head + 12, session, n);
    }
    head[44] = 0;
}

bool CheckCmdHead(const uint8_t* buf, size_t length) {
    if (!buf || length < kCmdHeadSize) return false;
    // The length must match exactly, so a buffer with a partial message or with bytes of the next
    // one is refused.
    return buf[0] == kCmdMarker && buf[1] == kCmdVersion && GetU32(buf + 8) == length;
}

bool IsCmdReply(const uint8_t* head, uint8_t mainType, uint16_t command) {
    return head && head[0] == kCmdMarker && head[1] == kCmdVersion && head[5] == mainType &&
           GetU16(head + 6) == command;
}

CmdHead ParseCmdHead(const uint8_t* head) {
    CmdHead h;
    h.seq = GetU16(head + 2);
    h.result = head[4];
    h.mainType = head[5];
    h.command = GetU16(head + 6);
    h.totalLength = GetU32(head + 8);
    std::memcpy(h.session, head + 12, kSessionField);
    // A 32-byte session fills its field without a terminator; the extra byte here ends the text.
    h.session[kSessionField] = 0;
    return h;
}

bool CmdHeadHasSession(const uint8_t* head, std::string_view session) {
    // Zero padding makes the comparison cover the whole field, so "abc" does not match a header
    // holding "abcd".
    uint8_t want[kSessionField] = {};
    std::memcpy(want, session.data(), session.size() < kSessionField ? session.size() : kSessionField);
    return std::memcmp(head + 12, want, kSessionField) == 0;
}

void MakePackHead(uint8_t* head, uint8_t type, uint32_t totalLength) {
    std::memcpy(head, "@@@dc", 5);
    PutU16(head + 6, uint16_t(totalLength & 0xFFFF));
    // Bit 0x40 says that bytes 3 and 4 are plain letters. Above 65535 they carry length bits 16 to
    // 31 and the bit is cleared: 70000 is stored as 0x1170 in bytes 6 and 7, 1 in byte 3 and 0 in
    // byte 4.
    head[5] = uint8_t((type & 0x3F) | 0x40);
    if (totalLength & 0xFFFF0000u) {
        head[3] = uint8_t(totalLength >> 16);
        head[4] = uint8_t(totalLength >> 24);
        head[5] = uint8_t(type & 0x3F);
    }
}

uint32_t MakeDataPack(uint8_t* packet, uint32_t payloadLength, uint32_t first, uint32_t second) {
    uint32_t total = payloadLength + kPackHeadSize + kDataInnerSize;
    MakePackHead(packet, kPackData, total);
    PutU32(packet + 8, second);
    PutU32(packet + 12, first);
    return total;
}

uint32_t GetPackLen(const uint8_t* head) {
    uint32_t len = GetU16(head + 6);
    if (head[5] & 0xC0) return len;
    return len + (uint32_t(head[3]) << 16) + (uint32_t(head[4]) << 24);
}

}  // namespace platlink
