/*
 * Moves the login records between wire bytes and structs. Each Decode clears the record, checks
 * the length and then copies; bytes beyond the record's size are ignored. Encode writes the full
 * size without a check, so the caller must provide the room.
 */
#include "fleetbase/settings/records.h"

namespace {

// Works on any host byte order: bytes 1, 2, 0, 0 give 513. Widening to unsigned first keeps the
// top byte's shift out of the sign bit.
int32_t GetLE32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

void PutLE32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

bool _tagGPSAppInfo::Decode(std::string_view bytes) {
    *this = _tagGPSAppInfo{};
    if (bytes.size() < sizeof(_tagGPSAppInfo)) return false;
    const uint8_t* p = Bytes(bytes);
    // The offsets repeat the header's layout (8 + 128 = 136, 136 + 160 = 296); a changed field
    // must be changed here, in Encode and in the asserts.
    nReserved = GetLE32(p + 0);
    nWebPort = GetLE32(p + 4);
    // Copies the whole field without looking for a terminating zero, so readers must bound the
    // text by the field size.
    std::memcpy(szWebSvrIP, p + 8, sizeof szWebSvrIP);
    std::memcpy(szFileSvrIP, p + 136, sizeof szFileSvrIP);
    cUtf8 = static_cast<int8_t>(p[296]);
    cMapTextLevel = static_cast<int8_t>(p[297]);
    std::memcpy(reserved2, p + 298, sizeof reserved2);
    nClientVersion = GetLE32(p + 300);
    std::memcpy(reserved3, p + 304, sizeof reserved3);
    return true;
}

void _tagGPSAppInfo::Encode(uint8_t* out) const {
    PutLE32(out + 0, nReserved);
    PutLE32(out + 4, nWebPort);
    std::memcpy(out + 8, szWebSvrIP, sizeof szWebSvrIP);
    std::memcpy(out + 136, szFileSvrIP, sizeof szFileSvrIP);
    out[296] = static_cast<uint8_t>(cUtf8);
    out[297] = static_cast<uint8_t>(cMapTextLevel);
    // Reserved bytes are written too, so decoding and encoding again gives back the same 324
    // bytes.
    std::memcpy(out + 298, reserved2, sizeof reserved2);
    PutLE32(out + 300, nClientVersion);
    std::memcpy(out + 304, reserved3, sizeof reserved3);
}

bool _tagUserPrivilege::Decode(std::string_view bytes) {
    *this = _tagUserPrivilege{};
    if (bytes.size() < sizeof(_tagUserPrivilege)) return false;
    const uint8_t* p = Bytes(bytes);
    nMode = GetLE32(p);
    std::memcpy(szPrivilege, p + 4, sizeof szPrivilege);
    return true;
}

void _tagUserPrivilege::Encode(uint8_t* out) const {
    PutLE32(out, nMode);
    std::memcpy(out + 4, szPrivilege, sizeof szPrivilege);
}

bool _tagClientFunction::Decode(std::string_view bytes) {
    *this = _tagClientFunction{};
    if (bytes.size() < sizeof(_tagClientFunction)) return false;
    // Single bytes need no byte-order conversion.
    std::memcpy(cFunction, bytes.data(), sizeof cFunction);
    return true;
}

void _tagClientFunction::Encode(uint8_t* out) const { std::memcpy(out, cFunction, sizeof cFunction); }
