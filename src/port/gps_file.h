#pragma once
// The file record of searches, downloads and playback (328 bytes, little-endian):
// the media library hands it to its callers and takes it back, the common library
// reads the date and the vehicle identity from it. One layout for both.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#pragma pack(push, 1)
struct _tagGPSFile {
    char szFileName[243] = {};     // 0: at most 242 characters
    uint8_t ucNameByte = 0;        // 243
    uint32_t nBaseOffset = 0;      // 244: where the file's data begins on the server
    uint32_t nValue248 = 0;        // 248
    uint32_t nValue252 = 0;        // 252
    int32_t nYear = 0;             // 256
    int32_t nMonth = 0;            // 260
    int32_t nDay = 0;              // 264
    uint32_t nBeginSecond = 0;     // 268: seconds of the day
    uint32_t nEndSecond = 0;       // 272
    char szVehiIDNO[32] = {};      // 276: device identity (31 characters), legacy code page
    uint32_t nValue308 = 0;        // 308
    uint32_t nFileSize = 0;        // 312
    uint32_t nValue316 = 0;        // 316
    uint32_t nLocation = 0;        // 320
    uint32_t nValue324 = 0;        // 324

    // From the record's bytes; false (and an empty record) when fewer than 328.
    bool Decode(std::string_view bytes) {
        *this = _tagGPSFile{};
        if (bytes.size() < kSize) return false;
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        std::memcpy(szFileName, p, sizeof szFileName);
        ucNameByte = p[243];
        uint32_t* words[] = {&nBaseOffset, &nValue248, &nValue252};
        for (size_t i = 0; i < 3; ++i) *words[i] = Get(p + 244 + 4 * i);
        nYear = int32_t(Get(p + 256));
        nMonth = int32_t(Get(p + 260));
        nDay = int32_t(Get(p + 264));
        nBeginSecond = Get(p + 268);
        nEndSecond = Get(p + 272);
        std::memcpy(szVehiIDNO, p + 276, sizeof szVehiIDNO);
        uint32_t* tail[] = {&nValue308, &nFileSize, &nValue316, &nLocation, &nValue324};
        for (size_t i = 0; i < 5; ++i) *tail[i] = Get(p + 308 + 4 * i);
        return true;
    }
    // Into 328 bytes.
    void Encode(uint8_t* out) const {
        std::memcpy(out, szFileName, sizeof szFileName);
        out[243] = ucNameByte;
        const uint32_t words[] = {nBaseOffset, nValue248, nValue252, uint32_t(nYear), uint32_t(nMonth),
                                  uint32_t(nDay), nBeginSecond, nEndSecond};
        for (size_t i = 0; i < 8; ++i) Put(out + 244 + 4 * i, words[i]);
        std::memcpy(out + 276, szVehiIDNO, sizeof szVehiIDNO);
        const uint32_t tail[] = {nValue308, nFileSize, nValue316, nLocation, nValue324};
        for (size_t i = 0; i < 5; ++i) Put(out + 308 + 4 * i, tail[i]);
    }

    static constexpr size_t kSize = 328;

private:
    static uint32_t Get(const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    static void Put(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
};
#pragma pack(pop)
static_assert(sizeof(_tagGPSFile) == _tagGPSFile::kSize);
static_assert(offsetof(_tagGPSFile, nYear) == 256);
static_assert(offsetof(_tagGPSFile, nMonth) == 260);
static_assert(offsetof(_tagGPSFile, nDay) == 264);
static_assert(offsetof(_tagGPSFile, szVehiIDNO) == 276);
static_assert(offsetof(_tagGPSFile, nLocation) == 320);
