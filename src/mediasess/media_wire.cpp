// Bodies and packets of the "@@@" media sessions and the file channels.
#include "mediasess/media_wire.h"

#include <cstring>

#include "platlink/cmd_head.h"
#include "platlink/sock_ops.h"

namespace mediasess {

using platlink::GetU16;
using platlink::GetU32;
using platlink::PutU16;
using platlink::PutU32;

namespace {

void PutText(uint8_t* field, size_t maxChars, const std::string& text) {
    std::memcpy(field, text.data(), text.size() < maxChars ? text.size() : maxChars);
}

}  // namespace

void EncodeGPSFile(const GPSFile& f, uint8_t* out) {
    std::memset(out, 0, kGPSFileSize);
    PutText(out, 242, f.name);
    out[243] = f.b243;
    PutU32(out + 244, f.baseOffset);
    PutU32(out + 248, f.f248);
    PutU32(out + 252, f.f252);
    PutU32(out + 256, f.year);
    PutU32(out + 260, f.month);
    PutU32(out + 264, f.day);
    PutU32(out + 268, f.begin);
    PutU32(out + 272, f.end);
    PutText(out + 276, 31, f.devIdno);
    PutU32(out + 308, f.f308);
    PutU32(out + 312, f.size);
    PutU32(out + 316, f.f316);
    PutU32(out + 320, f.location);
    PutU32(out + 324, f.f324);
}

GPSFile DecodeGPSFile(const uint8_t* in) {
    GPSFile f;
    f.name = platlink::FieldText(in, 243);
    f.b243 = in[243];
    f.baseOffset = GetU32(in + 244);
    f.f248 = GetU32(in + 248);
    f.f252 = GetU32(in + 252);
    f.year = GetU32(in + 256);
    f.month = GetU32(in + 260);
    f.day = GetU32(in + 264);
    f.begin = GetU32(in + 268);
    f.end = GetU32(in + 272);
    f.devIdno = platlink::FieldText(in + 276, 32);
    f.f308 = GetU32(in + 308);
    f.size = GetU32(in + 312);
    f.f316 = GetU32(in + 316);
    f.location = GetU32(in + 320);
    f.f324 = GetU32(in + 324);
    return f;
}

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
    PutText(b.data() + 40, 255, param);
    return b;
}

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
    p[324] = uint8_t(r.file.year >= 2000 ? r.file.year - 2000 : r.file.year);
    p[325] = uint8_t(r.file.month);
    p[326] = uint8_t(r.file.day);
    PutU32(p + 328, r.file.begin);
    return b;
}

std::optional<PlayRequest> ParsePlaybackBody(const uint8_t* p, size_t length) {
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

std::optional<DataPiece> ParseDataPiece(const uint8_t* body, size_t length) {
    if (!body || length < 8) return std::nullopt;
    return DataPiece{GetU32(body), GetU32(body + 4), body + 8, length - 8};
}

bool CSnapPicture::Add(uint64_t offset, const uint8_t* data, size_t length) {
    if (!data || length == 0) return false;
    const uint64_t end = offset + uint64_t(length);
    if (offset > cap_ || end > cap_) return false;
    if (end > buf_.size()) buf_.resize(size_t(end), 0);
    std::memcpy(buf_.data() + offset, data, length);
    return true;
}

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

std::vector<uint8_t> FrameFramed(const PlayFrame& f) {
    const size_t head = FramedHeadSize(f.kind);
    if (head == 0) return {};
    std::vector<uint8_t> out(head + f.length, 0);
    PutU32(out.data(), f.kind);
    PutU32(out.data() + 4, f.lengthField);
    if (head == 32) {
        PutU32(out.data() + 16, f.stampLow);
        PutU32(out.data() + 20, f.stampHigh);
    } else if (f.kind == 0x63643230) {
        PutU32(out.data() + 8, f.stampLow);
        PutU32(out.data() + 12, f.stampHigh);
    }
    if (f.length) std::memcpy(out.data() + head, f.data, f.length);
    return out;
}

std::optional<DownData> ParseDownData(const uint8_t* payload, size_t length) {
    if (!payload || length < 8) return std::nullopt;
    return DownData{GetU32(payload), GetU32(payload + 4), payload + 8, length - 8};
}

std::optional<uint64_t> DownPosition(uint32_t offset, uint32_t base, uint64_t fileLength, uint64_t maxGap) {
    if (offset < base) return std::nullopt;
    const uint64_t pos = uint64_t(offset) - base;
    if (pos > fileLength && pos - fileLength > maxGap) return std::nullopt;
    return pos;
}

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

std::vector<uint8_t> MakePack(uint8_t type, const uint8_t* body, size_t length) {
    std::vector<uint8_t> out(8 + length);
    platlink::MakePackHead(out.data(), type, uint32_t(out.size()));
    if (length) std::memcpy(out.data() + 8, body, length);
    return out;
}

std::vector<uint8_t> BroadcastList(const std::vector<BroadcastDev>& devs) {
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

std::optional<std::vector<BroadcastDev>> ParseBroadcastList(const uint8_t* body, size_t length) {
    if (!body || length < 4) return std::nullopt;
    const uint32_t count = GetU32(body);
    if ((length - 4) / kBroadcastDevSize < count) return std::nullopt;
    std::vector<BroadcastDev> devs;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = body + 4 + size_t(i) * kBroadcastDevSize;
        devs.push_back({platlink::FieldText(p, 32), GetU32(p + 32), GetU32(p + 36)});
    }
    return devs;
}

}  // namespace mediasess
