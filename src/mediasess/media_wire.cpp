// Bodies and packets of the "@@@" media sessions and the file channels.
#include "mediasess/media_wire.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platlink/cmd_head.h"
#include "platlink/sock_ops.h"

namespace mediasess {

using platlink::GetU16;
using platlink::GetU32;
using platlink::PutU16;
using platlink::PutU32;

namespace {

// Copies at most maxChars bytes and writes no terminator, so the target must already be zeroed.
// Callers pass at least one less than the field's size: with 31 for a 32-byte field, a
// 40-character id keeps its first 31 characters and the last byte stays zero.
void PutText(uint8_t* field, size_t maxChars, const std::string& text) {
    std::memcpy(field, text.data(), text.size() < maxChars ? text.size() : maxChars);
}

}  // namespace

// The fields go through the packed struct, whose Encode fills the output, so out needs room for
// the full 328-byte record. Names past 242 characters and device ids past 31 are cut without
// notice.
void EncodeGPSFile(const GPSFile& f, uint8_t* out) {
    _tagGPSFile r;
    std::memcpy(r.szFileName, f.name.data(), std::min<size_t>(f.name.size(), 242));
    r.ucNameByte = f.b243;
    r.nBaseOffset = f.baseOffset;
    r.nValue248 = f.f248;
    r.nValue252 = f.f252;
    r.nYear = int32_t(f.year);
    r.nMonth = int32_t(f.month);
    r.nDay = int32_t(f.day);
    r.nBeginSecond = f.begin;
    r.nEndSecond = f.end;
    std::memcpy(r.szVehiIDNO, f.devIdno.data(), std::min<size_t>(f.devIdno.size(), 31));
    r.nValue308 = f.f308;
    r.nFileSize = f.size;
    r.nValue316 = f.f316;
    r.nLocation = f.location;
    r.nValue324 = f.f324;
    r.Encode(out);
}

// Takes no length: the caller must have checked that kGPSFileSize bytes are readable at in. The
// texts are read within the size of their fields.
GPSFile DecodeGPSFile(const uint8_t* in) {
    _tagGPSFile r;
    r.Decode(std::string_view(reinterpret_cast<const char*>(in), kGPSFileSize));
    GPSFile f;
    f.name = platlink::FieldText(reinterpret_cast<const uint8_t*>(r.szFileName), sizeof r.szFileName);
    f.b243 = r.ucNameByte;
    f.baseOffset = r.nBaseOffset;
    f.f248 = r.nValue248;
    f.f252 = r.nValue252;
    f.year = uint32_t(r.nYear);
    f.month = uint32_t(r.nMonth);
    f.day = uint32_t(r.nDay);
    f.begin = r.nBeginSecond;
    f.end = r.nEndSecond;
    f.devIdno = platlink::FieldText(reinterpret_cast<const uint8_t*>(r.szVehiIDNO), sizeof r.szVehiIDNO);
    f.f308 = r.nValue308;
    f.size = r.nFileSize;
    f.f316 = r.nValue316;
    f.location = r.nLocation;
    f.f324 = r.nValue324;
    return f;
}

// The one length check covers every read below, since the last field ends at 312 + 4 = 316. Longer
// input is accepted and the rest ignored. The date stays as raw bytes because DeviceRecordFile and
// ServerRecordFile read the year byte differently.
std::optional<RecvFileRecord> ParseRecvFileRecord(const uint8_t* d, size_t length) {
    if (!d || length < kRecvFileRecordSize) return std::nullopt;
    RecvFileRecord r;
    r.name = platlink::FieldText(d, 239);  // the text ends before the byte at 239
    if (r.name.size() > 242) r.name.resize(242);
    r.b239 = d[239];
    r.u240 = GetU32(d + 240);
    r.yearByte = d[244];
    r.monthByte = d[245];
    r.dayByte = d[246];
    r.u248 = GetU32(d + 248);
    r.u252 = GetU32(d + 252);
    r.begin = GetU32(d + 256);
    r.end = GetU32(d + 260);
    r.u296 = GetU32(d + 296);
    r.size = GetU32(d + 300);
    r.u304 = GetU32(d + 304);
    r.u308 = GetU32(d + 308);
    r.u312 = GetU32(d + 312);
    return r;
}

void EncodeRecvFileRecord(const RecvFileRecord& r, uint8_t* out) {
    // Clears the bytes no field below covers, such as 264 to 295, and gives the name its closing
    // zero, as PutText writes none.
    std::memset(out, 0, kRecvFileRecordSize);
    PutText(out, 238, r.name);
    out[239] = r.b239;
    PutU32(out + 240, r.u240);
    out[244] = r.yearByte;
    out[245] = r.monthByte;
    out[246] = r.dayByte;
    PutU32(out + 248, r.u248);
    PutU32(out + 252, r.u252);
    PutU32(out + 256, r.begin);
    PutU32(out + 260, r.end);
    PutU32(out + 296, r.u296);
    PutU32(out + 300, r.size);
    PutU32(out + 304, r.u304);
    PutU32(out + 308, r.u308);
    PutU32(out + 312, r.u312);
}

// The first word tells the long bodies apart: 1 here, 6 for a query, 5 for playback, 3 for a
// download, 2 or 7 for a device search. The device id follows at byte 4 in each of them.
std::vector<uint8_t> SnapshotBody(const std::string& dev, uint32_t channel, uint8_t option) {
    std::vector<uint8_t> b(kLongBodySize, 0);
    PutU32(b.data(), 1);
    PutText(b.data() + 4, 31, dev);
    PutU32(b.data() + 36, channel);
    b[40] = option;
    return b;
}

std::vector<uint8_t> QueryBody(const std::string& dev, uint32_t type, const std::string& param) {
    std::vector<uint8_t> b(kLongBodySize, 0);
    PutU32(b.data(), 6);
    PutText(b.data() + 4, 31, dev);
    PutU32(b.data() + 36, type);
    // At most 255 characters from byte 40, so byte 295 stays zero and ends the text.
    PutText(b.data() + 40, 255, param);
    return b;
}

// Carries only part of the file record: the end second, the size and the base offset are not sent,
// so ParsePlaybackBody leaves them at 0.
std::vector<uint8_t> PlaybackBody(const PlayRequest& r) {
    std::vector<uint8_t> b(kLongBodySize, 0);
    uint8_t* p = b.data();
    PutU32(p, 5);
    PutText(p + 4, 31, r.file.devIdno);
    PutU32(p + 36, r.file.location);
    PutU32(p + 40, r.file.f324);
    PutU32(p + 48, r.option);
    PutU32(p + 52, r.startMs);
    PutU32(p + 56, r.lengthMs);
    PutU32(p + 60, r.iframeOnly);
    PutText(p + 64, 259, r.file.name);
    // The year travels in one byte counted from 2000: 2024 is sent as 24. A year already given as
    // 24 is sent unchanged, and both come back from ParsePlaybackBody as 2024.
    p[324] = uint8_t(r.file.year >= 2000 ? r.file.year - 2000 : r.file.year);
    p[325] = uint8_t(r.file.month);
    p[326] = uint8_t(r.file.day);
    PutU32(p + 328, r.file.begin);
    return b;
}

std::optional<PlayRequest> ParsePlaybackBody(const uint8_t* p, size_t length) {
    // Refuses a body of another kind as well as a short one; the 624-byte minimum covers the
    // furthest read, which ends at byte 332.
    if (!p || length < kLongBodySize || GetU32(p) != 5) return std::nullopt;
    PlayRequest r;
    r.file.devIdno = platlink::FieldText(p + 4, 32);
    r.file.location = GetU32(p + 36);
    r.file.f324 = GetU32(p + 40);
    r.option = GetU32(p + 48);
    r.startMs = GetU32(p + 52);
    r.lengthMs = GetU32(p + 56);
    r.iframeOnly = GetU32(p + 60);
    r.file.name = platlink::FieldText(p + 64, 260);
    r.file.year = 2000u + p[324];
    r.file.month = p[325];
    r.file.day = p[326];
    r.file.begin = GetU32(p + 328);
    return r;
}

// The piece points into body and copies nothing, so it must not outlive that buffer. A body of
// exactly 8 bytes gives a piece of length 0, which CSnapPicture::Add refuses.
std::optional<DataPiece> ParseDataPiece(const uint8_t* body, size_t length) {
    if (!body || length < 8) return std::nullopt;
    return DataPiece{GetU32(body), GetU32(body + 4), body + 8, length - 8};
}

bool CSnapPicture::Add(uint64_t offset, const uint8_t* data, size_t length) {
    if (!data || length == 0) return false;
    const uint64_t end = offset + uint64_t(length);
    // Both tests are needed. An offset close to the 64-bit limit makes the sum wrap: offset 2^64 -
    // 4 with 8 bytes gives end 4, which passes the second test and is caught by the first.
    if (offset > cap_ || end > cap_) return false;
    // Grows only, and fills gaps with zeros. If bytes 1000 to 1499 come first, the picture is 1500
    // bytes long with 1000 zeros in front, which a later piece at offset 0 overwrites. The length
    // therefore does not tell whether the gaps have been filled.
    if (end > buf_.size()) buf_.resize(size_t(end), 0);
    std::memcpy(buf_.data() + offset, data, length);
    return true;
}

// The head takes 24 bytes, of which the first 8 are not read. The data points into body and lives
// only as long as it does. lengthField is kept as received and not compared with the real length.
std::optional<PlayFrame> ParsePlayFrame(const uint8_t* body, size_t length) {
    if (!body || length < 24) return std::nullopt;
    PlayFrame f;
    f.kind = GetU32(body + 8);
    f.lengthField = GetU32(body + 12);
    f.stampLow = GetU32(body + 16);
    f.stampHigh = GetU32(body + 20);
    f.data = body + 24;
    f.length = length - 24;
    return f;
}

// The list of kinds that can be stored. The 0 for other kinds is what makes WriteFramedHead write
// nothing and FrameFramed return an empty vector, so a new kind must be added here first.
size_t FramedHeadSize(uint32_t type) {
    switch (type) {
    case 0x63643000:
    case 0x63643100:
        return 32;
    case 0x63643230:
    case 0x63643939:
        return 16;
    default:
        return 0;
    }
}

// The caller provides FramedHeadSize(type) bytes, at most 32. Nothing is written for a type
// without a head.
size_t WriteFramedHead(uint8_t* out, uint32_t type, uint32_t lengthField, uint32_t stampLow, uint32_t stampHigh) {
    const size_t head = FramedHeadSize(type);
    if (head == 0) return 0;
    std::memset(out, 0, head);
    PutU32(out, type);
    PutU32(out + 4, lengthField);
    // The stamps sit at 16 in the long head and at 8 in the short head of 0x63643230. The other
    // short type, 0x63643939, has no stamps and keeps zeros there.
    if (head == 32) {
        PutU32(out + 16, stampLow);
        PutU32(out + 20, stampHigh);
    } else if (type == 0x63643230) {
        PutU32(out + 8, stampLow);
        PutU32(out + 12, stampHigh);
    }
    return head;
}

// The size comes from the real data length, while the head repeats the received lengthField. A
// 0x63643230 frame with 100 data bytes gives 16 + 100 = 116 bytes.
std::vector<uint8_t> FrameFramed(const PlayFrame& f) {
    const size_t head = FramedHeadSize(f.kind);
    if (head == 0) return {};
    std::vector<uint8_t> out(head + f.length, 0);
    WriteFramedHead(out.data(), f.kind, f.lengthField, f.stampLow, f.stampHigh);
    if (f.length) std::memcpy(out.data() + head, f.data, f.length);
    return out;
}

namespace {

// Writes six bytes: year less 2000, month, day, hour, minute, second. gmtime_r matches the timegm
// in DownloadHead, so the machine's time zone does not shift the times. 5 March 2024 begins with
// 24, 3, 5.
void PutDateTime(uint8_t* p, int64_t t) {
    const time_t tt = time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    p[0] = uint8_t(tm.tm_year + 1900 - 2000);
    p[1] = uint8_t(tm.tm_mon + 1);
    p[2] = uint8_t(tm.tm_mday);
    p[3] = uint8_t(tm.tm_hour);
    p[4] = uint8_t(tm.tm_min);
    p[5] = uint8_t(tm.tm_sec);
}

}  // namespace

std::vector<uint8_t> DownloadHead(const GPSFile& f, uint32_t startMs, uint32_t lengthMs) {
    std::vector<uint8_t> h(kDownHeadSize, 0);
    uint8_t* p = h.data();
    PutU32(p, 0x12345678);
    PutU32(p + 4, 8);
    std::tm day{};
    day.tm_year = int(f.year) - 1900;
    day.tm_mon = int(f.month) - 1;
    day.tm_mday = int(f.day);
    const int64_t midnight = int64_t(timegm(&day));
    // Whole seconds only: a start offset of 1500 ms moves the begin by 1 second.
    const int64_t beginSod = int64_t(startMs / 1000) + f.begin;
    // A length of 0 means up to the record's own end second.
    const int64_t endSod = lengthMs ? int64_t(lengthMs / 1000) + f.begin : int64_t(f.end);
    // Adding to midnight carries the date along: a record beginning at second 86390 with an offset
    // of 20000 ms gives 86410, which is 00:00:10 of the next day.
    const int64_t begin = midnight + beginSod;
    // The end moves from the begin by the end's seconds less the begin's seconds of the day.
    const int64_t end = begin + (endSod - beginSod % 86400);
    PutDateTime(p + 37, begin);
    PutDateTime(p + 43, end);
    p[49] = 1, p[50] = 1, p[51] = 1, p[52] = 0, p[53] = 1;
    PutU16(p + 54, 1);
    p[56] = 1;
    PutU32(p + 60, 1);
    PutU32(p + 64, 1);
    return h;
}

// Neither buffer's length is checked: the stream head is read up to byte 60 and the download head
// written up to byte 272. The order is not the source's, as the word at 52 goes in between those
// at 36 and 40. DownloadHead leaves these places zero.
void ApplyStreamHead(uint8_t* h, const uint8_t* sh) {
    PutU32(h + 180, GetU32(sh + 36));
    PutU32(h + 184, GetU32(sh + 52));
    PutU32(h + 188, GetU32(sh + 40));
    PutU32(h + 192, GetU32(sh + 44));
    PutU32(h + 196, GetU32(sh + 48));
    h[272] = sh[60];
}

// Takes the same stream head fields as ApplyStreamHead, except the word at 52, which has no place
// here. Bytes not set below stay zero.
std::vector<uint8_t> DecoderStreamHeader(const uint8_t* sh) {
    std::vector<uint8_t> out(284, 0);
    PutU32(out.data(), 0x40000001);
    PutU32(out.data() + 8, GetU32(sh + 36));
    PutU32(out.data() + 16, GetU32(sh + 40));
    PutU32(out.data() + 20, GetU32(sh + 44));
    PutU32(out.data() + 24, GetU32(sh + 48));
    out[100] = sh[60];
    return out;
}

std::vector<uint8_t> ControlPack(uint32_t command, uint32_t value) {
    uint8_t body[8];
    PutU32(body, command);
    PutU32(body + 4, value);
    return MakePack(kPackControl, body, sizeof body);
}

// Same 8-byte inner header as a snapshot piece, and again a view into the payload. The offset is
// the sender's; DownPosition turns it into a place in the local file.
std::optional<DownData> ParseDownData(const uint8_t* payload, size_t length) {
    if (!payload || length < 8) return std::nullopt;
    return DownData{GetU32(payload), GetU32(payload + 4), payload + 8, length - 8};
}

std::optional<uint64_t> DownPosition(uint32_t offset, uint32_t base, uint64_t fileLength, uint64_t maxGap) {
    // Must come before the subtraction, which would otherwise wrap to a huge position.
    if (offset < base) return std::nullopt;
    const uint64_t pos = uint64_t(offset) - base;
    // The first comparison keeps the unsigned difference from wrapping when the data falls inside
    // the file, which is allowed and overwrites. With the default gap, a position exactly 8388608
    // bytes past the end is accepted and one byte more is refused.
    if (pos > fileLength && pos - fileLength > maxGap) return std::nullopt;
    return pos;
}

// From byte 36 the fields lie at the offsets of a received record: begin at 36 + 256 = 292, size
// at 36 + 300 = 336. The device id appears in front and again inside the record. The date, b243,
// f248 and f252 are not sent and stay zero.
std::vector<uint8_t> DownRequest(const GPSFile& f, uint32_t resumeOffset) {
    std::vector<uint8_t> b(kLongBodySize, 0);
    uint8_t* p = b.data();
    PutU32(p, 3);
    PutText(p + 4, 31, f.devIdno);
    PutText(p + 36, 238, f.name);
    PutU32(p + 276, f.baseOffset);
    PutU32(p + 292, f.begin);
    PutU32(p + 296, f.end);
    PutText(p + 300, 31, f.devIdno);
    PutU32(p + 332, f.f308);
    PutU32(p + 336, f.size);
    PutU32(p + 340, f.f316);
    PutU32(p + 344, f.location);
    PutU32(p + 348, f.f324);
    PutU32(p + 356, resumeOffset);
    return b;
}

// Both forms share the first 52 bytes and differ after that. The short form has no end date, so
// endYear, endMonth and endDay count only when extended. In both, the value a is cut to 16 bits.
std::vector<uint8_t> DeviceSearchRequest(const std::string& dev, const SearchValues& v, uint16_t searchType,
                                         bool extended) {
    std::vector<uint8_t> b(kLongBodySize, 0);
    uint8_t* p = b.data();
    PutU32(p, extended ? 7 : 2);
    PutText(p + 4, 31, dev);
    PutU32(p + 36, v.b);
    PutU32(p + 40, v.year);
    PutU32(p + 44, v.month);
    PutU32(p + 48, v.day);
    if (!extended) {
        PutU16(p + 52, uint16_t(v.a));
        PutU16(p + 54, searchType);
        PutU32(p + 56, v.beginSec);
        PutU32(p + 60, v.endSec);
    } else {
        PutU32(p + 52, v.beginSec);
        PutU32(p + 56, v.endYear);
        PutU32(p + 60, v.endMonth);
        PutU32(p + 64, v.endDay);
        PutU32(p + 68, v.endSec);
        PutU16(p + 72, uint16_t(v.a));
        PutU16(p + 74, searchType);
    }
    return b;
}

namespace {

// The part common to device and server records. The date, base offset and location are left at 0
// for the caller to set. The device id comes from the search, as the received record has none.
GPSFile RecordFields(const RecvFileRecord& r, const std::string& dev) {
    GPSFile f;
    f.name = r.name;
    f.b243 = r.b239;
    f.f248 = r.u248;
    f.f252 = r.u252;
    f.begin = r.begin;
    f.end = r.end;
    f.devIdno = dev.substr(0, 31);
    f.f308 = r.u296;
    f.size = r.size;
    f.f316 = r.u304;
    f.f324 = r.u312;
    return f;
}

// Eight 16-bit words in the order of a Windows SYSTEMTIME, with day of week and milliseconds left
// 0. Second 45296 becomes 12:34:56. Nothing rolls over into the next day, so second should be
// below 86400.
void PutSystemTime(uint8_t* p, uint32_t year, uint32_t month, uint32_t day, uint32_t second) {
    PutU16(p, uint16_t(year));
    PutU16(p + 2, uint16_t(month));
    PutU16(p + 4, 0);
    PutU16(p + 6, uint16_t(day));
    PutU16(p + 8, uint16_t(second / 3600));
    PutU16(p + 10, uint16_t(second / 60 % 60));
    PutU16(p + 12, uint16_t(second % 60));
    PutU16(p + 14, 0);
}

}  // namespace

GPSFile DeviceRecordFile(const RecvFileRecord& r, const std::string& dev, uint32_t reqYear, uint32_t reqMonth,
                         uint32_t reqDay, bool sizeInKB) {
    GPSFile f = RecordFields(r, dev);
    f.baseOffset = 0;
    f.location = 1;
    // Zero has to be tested first, or it would be read as the year 2000 by the last branch. For a
    // request in 2023, year byte 99 gives 2023 and year byte 24 gives 2024.
    if (r.yearByte == 0) {
        f.year = reqYear, f.month = reqMonth, f.day = reqDay;
    } else if (r.yearByte >= 50) {
        f.year = reqYear, f.month = r.monthByte, f.day = r.dayByte;
    } else {
        f.year = 2000u + r.yearByte, f.month = r.monthByte, f.day = r.dayByte;
    }
    // Rounds down: 5000 becomes 4, and anything below 1024 becomes 0.
    if (sizeInKB) f.size >>= 10;
    return f;
}

// Unlike a device record, the year byte has no special values here: 0 means 2000.
GPSFile ServerRecordFile(const RecvFileRecord& r, const std::string& dev) {
    GPSFile f = RecordFields(r, dev);
    f.baseOffset = r.u240;
    f.location = r.u308;
    f.year = 2000u + r.yearByte;
    f.month = r.monthByte;
    f.day = r.dayByte;
    return f;
}

// A usable payload has at least 8 + 316 = 324 bytes. A wrong kind and a short packet both give
// nothing, so the caller cannot tell them apart.
std::optional<RecvFileRecord> SearchPacketRecord(const uint8_t* payload, size_t length,
                                                 std::initializer_list<uint32_t> kinds) {
    if (!payload || length < 8) return std::nullopt;
    const uint32_t kind = GetU32(payload + 4);
    bool wanted = false;
    for (uint32_t k : kinds) wanted |= k == kind;
    if (!wanted) return std::nullopt;
    return ParseRecvFileRecord(payload + 8, length - 8);
}

int ServerSearchCommand(uint32_t location, uint32_t searchType) {
    if (location == 2 && searchType == 1) return 7;
    if (location == 2 && searchType == 2) return 9;
    if (location == 4 && searchType == 1) return 16;
    if (location == 4 && searchType == 2) return 5;
    return -1;
}

std::vector<uint8_t> ServerSearchBody(const std::string& dev, const SearchValues& v, uint32_t param, bool extended) {
    std::vector<uint8_t> b(88, 0);
    uint8_t* p = b.data();
    PutText(p, 31, dev);
    PutU32(p + 32, v.b);
    PutU32(p + 36, v.a);
    PutSystemTime(p + 40, v.year, v.month, v.day, v.beginSec);
    // Without extended the end second belongs to the start date, so such a search stays within one
    // day.
    if (extended) PutSystemTime(p + 56, v.endYear, v.endMonth, v.endDay, v.endSec);
    else PutSystemTime(p + 56, v.year, v.month, v.day, v.endSec);
    PutU32(p + 72, v.c);
    PutU32(p + 76, param);
    return b;
}

// The length in the head counts the 8 head bytes too: an 8-byte body gives a packet marked 16.
// body may be null when length is 0.
std::vector<uint8_t> MakePack(uint8_t type, const uint8_t* body, size_t length) {
    std::vector<uint8_t> out(8 + length);
    platlink::MakePackHead(out.data(), type, uint32_t(out.size()));
    if (length) std::memcpy(out.data() + 8, body, length);
    return out;
}

std::vector<uint8_t> BroadcastList(const std::vector<BroadcastDev>& devs) {
    // The 12 bytes are the packet head and the count; two devices make 12 + 2 * 44 = 100 bytes.
    // Each entry uses 40 of its 44 bytes and the rest stays zero.
    std::vector<uint8_t> out(12 + devs.size() * kBroadcastDevSize, 0);
    platlink::MakePackHead(out.data(), kPackDevList, uint32_t(out.size()));
    PutU32(out.data() + 8, uint32_t(devs.size()));
    uint8_t* p = out.data() + 12;
    for (const auto& d : devs) {
        PutText(p, 31, d.devIdno);
        PutU32(p + 32, d.channel);
        PutU32(p + 36, d.status);
        p += kBroadcastDevSize;
    }
    return out;
}

// Expects the body behind the 8-byte packet head, so it starts at the count. A count of 0 gives an
// empty list, not a failure.
std::optional<std::vector<BroadcastDev>> ParseBroadcastList(const uint8_t* body, size_t length) {
    if (!body || length < 4) return std::nullopt;
    const uint32_t count = GetU32(body);
    // Divides instead of multiplying, so a huge count cannot overflow the check. A 92-byte body
    // holds 88 / 44 = 2 entries: a count of 2 passes and 3 is refused.
    if ((length - 4) / kBroadcastDevSize < count) return std::nullopt;
    std::vector<BroadcastDev> devs;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = body + 4 + size_t(i) * kBroadcastDevSize;
        devs.push_back({platlink::FieldText(p, 32), GetU32(p + 32), GetU32(p + 36)});
    }
    return devs;
}

}  // namespace mediasess
