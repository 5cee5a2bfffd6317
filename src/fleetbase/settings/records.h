#pragma once
// Records of the login: application information, user privileges and client
// functions. Laid out byte for byte as the platform sends them (little-endian);
// Decode/Encode convert between the wire bytes and the record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fleetbase/fleetbase_export.h"

#pragma pack(push, 1)

// Application information sent by the server after login (324 bytes).
struct FLEETBASE_API _tagGPSAppInfo {
    int32_t nReserved = 0;           // 0
    int32_t nWebPort = 0;            // 4: web server port
    char szWebSvrIP[128] = {};       // 8: web server address, narrow, zero-terminated
    char szFileSvrIP[160] = {};      // 136: address of the HTTP file server, may be empty
    int8_t cUtf8 = 0;                // 296: narrow texts of fleet records are UTF-8
    int8_t cMapTextLevel = 0;        // 297: 3+ map object texts UTF-8; >1 map load position
    uint8_t reserved2[2] = {};       // 298
    int32_t nClientVersion = 0;      // 300: client version published by the server
    uint8_t reserved3[20] = {};      // 304

    // From the 324 wire bytes; false (record cleared) when fewer bytes are given.
    bool Decode(std::string_view bytes);
    // Into `out`, which holds at least 324 bytes.
    void Encode(uint8_t* out) const;
};
static_assert(sizeof(_tagGPSAppInfo) == 324);
static_assert(offsetof(_tagGPSAppInfo, szWebSvrIP) == 8);
static_assert(offsetof(_tagGPSAppInfo, szFileSvrIP) == 136);
static_assert(offsetof(_tagGPSAppInfo, cUtf8) == 296);
static_assert(offsetof(_tagGPSAppInfo, cMapTextLevel) == 297);
static_assert(offsetof(_tagGPSAppInfo, nClientVersion) == 300);

// The user's privileges (1028 bytes).
struct FLEETBASE_API _tagUserPrivilege {
    int32_t nMode = 0;               // 0: every privilege granted; else only the list
    char szPrivilege[1024] = {};     // 4: decimal numbers separated by ',', zero-terminated

    bool Decode(std::string_view bytes);
    void Encode(uint8_t* out) const;
};
static_assert(sizeof(_tagUserPrivilege) == 1028);

// Client functions granted by the server, one byte each, nonzero = granted (28 bytes).
struct FLEETBASE_API _tagClientFunction {
    uint8_t cFunction[28] = {};

    bool Decode(std::string_view bytes);
    void Encode(uint8_t* out) const;
};
static_assert(sizeof(_tagClientFunction) == 28);

#pragma pack(pop)
