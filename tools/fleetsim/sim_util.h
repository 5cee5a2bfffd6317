#pragma once
// Small byte and socket helpers shared by the simulator's servers.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platlink/cmd_head.h"

namespace fleetsim {

using platlink::GetU16;
using platlink::GetU32;
using platlink::PutU16;
using platlink::PutU32;

// Size of a command header.
inline constexpr size_t kHead = 48;

// The text in a fixed field of `max` bytes, up to its first 0.
std::string Text(const uint8_t* p, size_t max);
// Copies `s` into a fixed field, at most `max` bytes (no terminator added).
void PutText(uint8_t* p, size_t max, const std::string& s);

// A command message: header filled in (total length included), body of `bodyLen` zero bytes.
std::vector<uint8_t> Message(uint8_t mainType, uint16_t command, uint8_t result, uint16_t seq,
                             const std::string& session, size_t bodyLen);

// Opens a listening TCP socket and a datagram socket on the same port of `bindAddress`
// (`port` 0: a free one, a few tries). `tuneUdp`, when given, sets options on the
// datagram socket before it is bound. False when that fails.
bool OpenTcpUdp(const std::string& bindAddress, uint16_t port, int backlog, void (*tuneUdp)(int udp), int& tcp,
                int& udp, uint16_t& boundPort);

// Sends all `n` bytes; false when the peer went away.
bool SendAll(int fd, const void* data, size_t n);
// Reads until `n` bytes are in or the peer goes away / the stop flag rises.
bool RecvExact(int fd, uint8_t* buf, size_t n, const std::atomic<bool>& stop);

}  // namespace fleetsim
