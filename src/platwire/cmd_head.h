#pragma once
// The two framings of the platform protocol: the 48-byte command header of every
// request, reply and push, and the 8-byte stream packet header ("@@@") of the bulk
// data channels. All multi-byte fields are little-endian. Part of the wire library
// that the network client, the subscription client and the media sessions link.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "port/bytes.h"

namespace platlink {

inline constexpr size_t kCmdHeadSize = 48;
inline constexpr size_t kSessionField = 32;  // bytes 12..43
inline constexpr uint8_t kCmdMarker = 0x23;
inline constexpr uint8_t kCmdVersion = 0x08;

inline constexpr size_t kPackHeadSize = 8;
inline constexpr size_t kDataInnerSize = 8;

// Stream packet types.
enum PackType : uint8_t {
    kPackAudio = 4,
    kPackKeepAlive = 6,
    kPackClose = 8,
    kPackAudioHead = 12,
    kPackEnd = 14,
    kPackError = 15,
    kPackData = 16,
    kPackUploadResult = 19,
    kPackUploadProgress = 20,
};

using port::GetU16;
using port::GetU32;
using port::PutU16;
using port::PutU32;

// Decoded view of a command header.
struct CmdHead {
    uint16_t seq = 0;
    uint8_t result = 0;
    uint8_t mainType = 0;
    uint16_t command = 0;
    uint32_t totalLength = 0;
    char session[kSessionField + 1] = {};
};

// Writes a command header into 48 bytes. At most 32 bytes of the session text are
// copied; byte 44 and the reserved bytes 45..47 are 0.
void MakeCmdHead(uint8_t* head, uint8_t mainType, uint16_t command, uint32_t totalLength,
                 const char* session, uint16_t seq);
// True when the buffer starts with '#', 0x08 and its total length equals `length`.
bool CheckCmdHead(const uint8_t* buf, size_t length);
// True when the header starts with '#', 0x08 and carries the main type and command.
bool IsCmdReply(const uint8_t* head, uint8_t mainType, uint16_t command);
// Decodes 48 header bytes (the caller has checked that 48 bytes are there).
CmdHead ParseCmdHead(const uint8_t* head);
// True when the header's session field holds exactly `session` (first 32 bytes).
bool CmdHeadHasSession(const uint8_t* head, std::string_view session);

// Stream packets.
void MakePackHead(uint8_t* head, uint8_t type, uint32_t totalLength);
// Header of type 16 plus the 8-byte inner header (second value at 8, first at 12);
// returns the total length payloadLength + 16.
uint32_t MakeDataPack(uint8_t* packet, uint32_t payloadLength, uint32_t first, uint32_t second);
uint32_t GetPackLen(const uint8_t* head);
inline uint8_t GetPackType(const uint8_t* head) { return head[5] & 0x3F; }

}  // namespace platlink
