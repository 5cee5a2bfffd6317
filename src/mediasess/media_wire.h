#pragma once
// Bodies and packets of the "@@@" media sessions and the file channels, as pure
// functions over bytes: session bodies, snapshot pieces and their reassembly,
// transparent-query answers, playback frames, download data, file records.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "port/gps_file.h"

namespace mediasess {

inline constexpr size_t kLongBodySize = 624;
inline constexpr size_t kGPSFileSize = sizeof(_tagGPSFile);
inline constexpr size_t kBroadcastDevSize = 44;
inline constexpr size_t kStreamHeadSize = 120;

// Stream packet types of the media sessions.
enum : uint8_t {
    kPackAudioData = 4,
    kPackResult = 5,
    kPackKeep = 6,
    kPackBye = 8,
    kPackAudioHeadT = 12,
    kPackEndT = 14,
    kPackFail = 15,
    kPackDataT = 16,
    kPackControl = 21,
    kPackDevList = 22,
    kPackDevStatus = 23,
};

// The 328-byte file record of searches, downloads and playback.
struct GPSFile {
    std::string name;  // at most 242 characters
    uint8_t b243 = 0;
    uint32_t baseOffset = 0;
    uint32_t f248 = 0, f252 = 0;
    uint32_t year = 0, month = 0, day = 0;
    uint32_t begin = 0, end = 0;  // seconds of the day
    std::string devIdno;          // at most 31 characters
    uint32_t f308 = 0;
    uint32_t size = 0;
    uint32_t f316 = 0;
    uint32_t location = 0;
    uint32_t f324 = 0;
};
void EncodeGPSFile(const GPSFile& f, uint8_t* out328);
GPSFile DecodeGPSFile(const uint8_t* in328);

// A received file record (data of a search packet): at least this many bytes.
inline constexpr size_t kRecvFileRecordSize = 316;
// The fields of a received record; `year` etc. are the raw bytes.
struct RecvFileRecord {
    std::string name;
    uint8_t b239 = 0;
    uint32_t u240 = 0;
    uint8_t yearByte = 0, monthByte = 0, dayByte = 0;
    uint32_t u248 = 0, u252 = 0;
    uint32_t begin = 0, end = 0;
    uint32_t u296 = 0, size = 0, u304 = 0, u308 = 0, u312 = 0;
};
std::optional<RecvFileRecord> ParseRecvFileRecord(const uint8_t* data, size_t length);
// Writes a received record (the server's form) into 316 bytes.
void EncodeRecvFileRecord(const RecvFileRecord& r, uint8_t* out316);

// Long session bodies (624 bytes).
std::vector<uint8_t> SnapshotBody(const std::string& dev, uint32_t channel, uint8_t option);
std::vector<uint8_t> QueryBody(const std::string& dev, uint32_t type, const std::string& param);
struct PlayRequest {
    GPSFile file;
    uint32_t option = 0;
    uint32_t startMs = 0;
    uint32_t lengthMs = 0;
    uint32_t iframeOnly = 0;
};
std::vector<uint8_t> PlaybackBody(const PlayRequest& r);
std::optional<PlayRequest> ParsePlaybackBody(const uint8_t* body, size_t length);

// One snapshot piece or query answer (type 16 body): offset, kind, bytes.
struct DataPiece {
    uint32_t offset = 0;
    uint32_t kind = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
};
std::optional<DataPiece> ParseDataPiece(const uint8_t* body, size_t length);

// Reassembles a picture from pieces that may come in any order. Offsets and ends
// are computed in 64 bits; a piece ending past the cap is refused; the picture's
// length is the largest end seen.
class CSnapPicture {
public:
    static constexpr size_t kMaxPicture = 16u << 20;
    explicit CSnapPicture(size_t initialCapacity = 1048576, size_t cap = kMaxPicture) : cap_(cap) {
        buf_.reserve(initialCapacity < cap ? initialCapacity : cap);
    }
    // False when the piece is refused (empty, or beyond the cap).
    bool Add(uint64_t offset, const uint8_t* data, size_t length);
    const std::vector<uint8_t>& bytes() const { return buf_; }
    size_t length() const { return buf_.size(); }
    void Clear() { buf_.clear(); }

private:
    size_t cap_;
    std::vector<uint8_t> buf_;
};

// Playback data packet (type 16 body).
struct PlayFrame {
    uint32_t kind = 0;
    uint32_t lengthField = 0;
    uint32_t stampLow = 0, stampHigh = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
    uint64_t stamp() const { return uint64_t(stampHigh) << 32 | stampLow; }
};
std::optional<PlayFrame> ParsePlayFrame(const uint8_t* body, size_t length);
// The framed form (head then bytes) of a frame; empty for kinds that are not stored.
std::vector<uint8_t> FrameFramed(const PlayFrame& f);
// The head size of a framed frame of this type (32 or 16), 0 when not stored.
size_t FramedHeadSize(uint32_t type);
// Writes the framed head of a frame (FramedHeadSize bytes: type, length field and the
// stamps where the type keeps them); its size, 0 for a type that has none.
size_t WriteFramedHead(uint8_t* out, uint32_t type, uint32_t lengthField, uint32_t stampLow, uint32_t stampHigh);

// Head of a playback download file: 456 bytes (the file holds 56 zero bytes more
// before its frames). Begin and end follow the record, start offset and length.
inline constexpr size_t kDownHeadSize = 456, kDownHeadRoom = 512;
std::vector<uint8_t> DownloadHead(const GPSFile& f, uint32_t startMs, uint32_t lengthMs);
// Writes the stream head's fields (120 bytes) into a download head.
void ApplyStreamHead(uint8_t* head456, const uint8_t* streamHead);
// The 284-byte stream header the decoder gets for a stream head.
std::vector<uint8_t> DecoderStreamHeader(const uint8_t* streamHead);
// A playback control packet (type 21): command 1 I-frame flag, 2 play from offset.
std::vector<uint8_t> ControlPack(uint32_t command, uint32_t value);

// Download data (payload of a data packet, inner header first).
struct DownData {
    uint32_t offset = 0;
    uint32_t kind = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
};
std::optional<DownData> ParseDownData(const uint8_t* payload, size_t length);

// Where received download data goes in the local file: the position (offset minus
// base), or nothing when it lies below the base or further than `maxGap` bytes
// beyond the current end of the file.
inline constexpr uint64_t kMaxDownGap = 8u << 20;
std::optional<uint64_t> DownPosition(uint32_t offset, uint32_t base, uint64_t fileLength, uint64_t maxGap = kMaxDownGap);

// Requests of the file channels (624-byte descriptions).
std::vector<uint8_t> DownRequest(const GPSFile& f, uint32_t resumeOffset);
struct SearchValues {
    uint32_t year = 0, month = 0, day = 0, beginSec = 0, endSec = 0;
    uint32_t endYear = 0, endMonth = 0, endDay = 0;
    uint32_t a = 0, b = 0, c = 0;
};
std::vector<uint8_t> DeviceSearchRequest(const std::string& dev, const SearchValues& v, uint16_t searchType, bool extended);

// File records of the searches. A device record takes the search's device and
// location 1; its date is the request's when the record's year byte is 0, the
// request's year with the record's month and day when the byte is 50 or more, else
// the record's own. With `sizeInKB` the size is divided by 1024.
GPSFile DeviceRecordFile(const RecvFileRecord& r, const std::string& dev, uint32_t reqYear, uint32_t reqMonth,
                         uint32_t reqDay, bool sizeInKB);
// A server record keeps its own date, base offset and location.
GPSFile ServerRecordFile(const RecvFileRecord& r, const std::string& dev);
// The record of a search data packet (payload: inner header, then the record) when
// its inner kind is one of `kinds`.
std::optional<RecvFileRecord> SearchPacketRecord(const uint8_t* payload, size_t length, std::initializer_list<uint32_t> kinds);

// Server search: the command of a location and search type (-1 for another pair)
// and the 88-byte request body.
int ServerSearchCommand(uint32_t location, uint32_t searchType);
std::vector<uint8_t> ServerSearchBody(const std::string& dev, const SearchValues& v, uint32_t param, bool extended);

// Broadcast device list (type 22 packet, header included).
struct BroadcastDev {
    std::string devIdno;
    uint32_t channel = 0;
    uint32_t status = 0;
};
std::vector<uint8_t> BroadcastList(const std::vector<BroadcastDev>& devs);
std::optional<std::vector<BroadcastDev>> ParseBroadcastList(const uint8_t* body, size_t length);

// An "@@@" packet of the type with the body.
std::vector<uint8_t> MakePack(uint8_t type, const uint8_t* body, size_t length);

}  // namespace mediasess
