// H.264 RTP depacketiser and frame gathering.
#include "mediasess/h264_depack.h"

#include <algorithm>
#include <cstring>

namespace mediasess {
namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr int kNalSei = 6, kNalSps = 7, kNalPps = 8, kNalIdr = 5, kNalSlice = 1;
constexpr int kNalAud = 9;
constexpr int kNalStapA = 24, kNalFuA = 28;

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Reads up to byte 11, so the caller must have a full 12-byte header. RTP sends these fields
// big-endian, so a timestamp of 1 comes out as 0x01000000: good for comparing, not for counting
// time.
RtpStamps ReadRtpStamps(const uint8_t* rtp) { return RtpStamps{Le32(rtp + 4), Le32(rtp + 8)}; }

// The frame buffer is made with the first packet, on the thread that reads the
// connection.
CH264Depack::CH264Depack() = default;

// Drops the half-gathered picture and waits for an IDR again, and for an SPS too unless the sets
// are known out of band. lastSeq_ is left alone, so a caller that resets on a gap must record the
// new number itself.
void CH264Depack::Reset() {
    gathered_ = 0;
    summary_ = {};
    fuOpen_ = false;
    spsSeen_ = paramSetsKnown_;
    waitIdr_ = true;
    inSequence_ = false;
    boundary_ = false;
}

// Adds two pieces to the picture, or returns false with nothing changed when it would pass
// kMaxFrameBytes. The vector's size is only the room available; gathered_ tells how much of it is
// picture.
bool CH264Depack::Append(const uint8_t* a, size_t na, const uint8_t* b, size_t nb) {
    const size_t need = gathered_ + na + nb;
    if (need > kMaxFrameBytes) return false;
    // Grows ahead so that few packets cause a resize: a need of 1400 bytes makes room for 102400,
    // a need of 100000 for 110240, plus the headroom.
    if (kHeadroom + need > frame_.size())
        frame_.resize(kHeadroom + std::min(std::max(need + 10240, kInitialSize), kMaxFrameBytes + 10240));
    uint8_t* at = frame_.data() + kHeadroom + gathered_;
    if (na) std::memcpy(at, a, na);
    if (nb) std::memcpy(at + na, b, nb);
    gathered_ = need;
    return true;
}

bool CH264Depack::Take(const uint8_t* picture, size_t length, PostedBytes& out, PostedBytes&& spare) {
    if (!handingOut_ || frame_.size() < kHeadroom || picture != frame_.data() + kHeadroom || length != gathered_)
        return false;
    // Cuts off the spare room, so the vector's end is the picture's end for the new owner.
    frame_.resize(kHeadroom + gathered_);
    out = std::move(frame_);
    frame_ = std::move(spare);
    // Drops the spare's old bytes but keeps its memory for the next picture.
    frame_.clear();
    handingOut_ = false;  // the bytes are gone: a second Take finds nothing
    return true;
}

bool CH264Depack::Summary(const uint8_t* picture, size_t length, NalSummary& out) const {
    // Fails once Take has moved the bytes, so the sink must ask for the summary first.
    if (!handingOut_ || picture != frame_.data() + kHeadroom || length != gathered_) return false;
    out = summary_;
    return true;
}

void CH264Depack::Input(const uint8_t* packet, size_t length, const UnitSink& sink) {
    // Drops packets without payload, with an RTP version other than 2 or with another payload
    // type.
    if (length <= 12 || (packet[0] & 0xC0) != 0x80 || (packet[1] & 0x7F) != kPayloadType) return;
    seq_ = uint16_t(packet[2] << 8 | packet[3]);
    stamps_ = ReadRtpStamps(packet);
    const bool marker = (packet[1] & 0x80) != 0;
    const uint8_t* payload = packet + 12;
    const size_t n = length - 12;
    const int outer = payload[0] & 0x1F;
    if (outer == kNalStapA) {
        // Aggregate: 16-bit big-endian size before each unit. The sequence check
        // applies once, to the packet; the marker belongs to its last unit.
        size_t pos = 1;
        bool first = true;
        while (n - pos >= 2) {
            const size_t size = size_t(payload[pos]) << 8 | payload[pos + 1];
            pos += 2;
            // An empty unit or one reaching past the packet ends the walk; this also keeps pos
            // within n, so the subtractions cannot wrap.
            if (size == 0 || size > n - pos) break;
            // Fewer than 3 bytes cannot hold another size and a one-byte unit, so this is the last
            // one.
            const bool last = n - pos - size < 3;
            const int inner = payload[pos] & 0x1F;
            if (inner < kNalStapA)  // aggregates and fragments cannot nest
                HandleNal(payload + pos, size, inner, marker && last, first, sink);
            first = false;
            pos += size;
        }
        return;
    }
    int type = outer;
    if (outer == kNalFuA) {
        if (n < 2) return;
        // The first byte only says FU-A; the real type is in the second. Bytes 0x7C 0x85 are the
        // start of a type 5 unit.
        type = payload[1] & 0x1F;
    }
    HandleNal(payload, n, type, marker, true, sink);
}

void CH264Depack::HandleNal(const uint8_t* payload, size_t n, int t, bool marker, bool checkSeq,
                            const UnitSink& sink) {
    const bool fua = (payload[0] & 0x1F) == kNalFuA;
    if (t == kNalSps) spsSeen_ = true;
    if (!spsSeen_) return;
    // These units go out at once and leave the picture being gathered untouched. The sink gets a
    // buffer that is used again for the next one, so it must copy what it keeps.
    if (!fua && (t == kNalSps || t == kNalPps || t == kNalSei || t == kNalAud)) {
        constexpr size_t kUnitMax = 65536;
        if (n <= kUnitMax) {
            if (unit_.size() < 4 + kUnitMax) unit_.resize(4 + kUnitMax);
            std::memcpy(unit_.data(), kStartCode, 4);
            std::memcpy(unit_.data() + 4, payload, n);
            sink(unit_.data(), n + 4, stamps_);
        }
        // Without this the slice that follows would look like a gap.
        lastSeq_ = seq_;
        boundary_ = true;
        return;
    }
    // Until a whole IDR picture has gone out, only IDR slices pass, and only with boundary_ set:
    // by a parameter set, SEI or delimiter before them, or by the marker on the packet itself. Any
    // other packet clears it.
    if (waitIdr_) {
        if (marker) boundary_ = true;
        if (!boundary_ || t != kNalIdr) {
            if (boundary_) boundary_ = false;
            lastSeq_ = seq_;
            return;
        }
    }
    if (checkSeq) {
        // The cast lets 65535 be followed by 0. A lost, repeated or reordered packet drops the
        // picture, since a decoder would carry the damage on to the next IDR.
        if (seq_ != uint16_t(lastSeq_ + 1)) {
            Reset();
            lastSeq_ = seq_;
            return;
        }
        lastSeq_ = seq_;
    }
    bool ok;
    const bool starts = !fua || (payload[1] & 0x80);  // a unit's header goes into the picture
    if (!fua) {
        ok = Append(kStartCode, 4, payload, n);
        fuOpen_ = false;
    } else if (payload[1] & 0x80) {
        // Rebuilds the header that fragmenting split up: the upper three bits come from the first
        // byte, the type from the second. 0x7C 0x85 gives 0x65.
        uint8_t head[5] = {0, 0, 0, 1, uint8_t((payload[0] & 0xE0) | t)};
        ok = Append(head, 5, payload + 2, n - 2);
        fuOpen_ = (payload[1] & 0x40) == 0;
    } else {
        // A fragment whose start was never seen cannot be rebuilt.
        ok = fuOpen_ && Append(nullptr, 0, payload + 2, n - 2);
        if (payload[1] & 0x40) fuOpen_ = false;
    }
    if (!ok) {
        Reset();
        return;
    }
    if (starts) {
        summary_.picture |= t >= kNalSlice && t <= kNalIdr;
        summary_.idr |= t == kNalIdr;
        summary_.sps |= t == kNalSps;
    }
    inSequence_ = true;
    if (marker) {
        // Read before the sink runs, because Take may move frame_ away there. The unit header sits
        // right behind the 4-byte start code.
        const int first = gathered_ > 4 ? frame_[kHeadroom + 4] & 0x1F : 0;
        handingOut_ = true;
        sink(frame_.data() + kHeadroom, gathered_, stamps_);
        handingOut_ = false;
        gathered_ = 0;
        summary_ = {};
        fuOpen_ = false;  // the frame ended: the rest of an open fragment has no start to join
        if (first == kNalIdr || t == kNalIdr) waitIdr_ = false;
    }
}

NalSummary ScanNals(const uint8_t* data, size_t length) {
    NalSummary s;
    if (length < 4) return s;
    // Start codes found by their 01 byte (memchr runs far faster than a byte loop
    // over a picture of tens of kilobytes); the unit header follows it.
    const uint8_t* p = data + 2;
    // The search stops one byte short so that a header always follows the 01 found. In 00 00 00 01
    // 65 it is found at index 3, and 0x65 gives type 5, an IDR slice. Starting at index 2 keeps
    // the look back inside the buffer.
    const uint8_t* const end = data + length - 1;
    while (p < end) {
        const auto* one = static_cast<const uint8_t*>(std::memchr(p, 1, size_t(end - p)));
        if (!one) break;
        if (one[-1] != 0 || one[-2] != 0) {
            p = one + 1;
            continue;
        }
        const int t = one[1] & 0x1F;
        if (t >= kNalSlice && t <= kNalIdr) s.picture = true;
        if (t == kNalIdr) s.idr = true;
        if (t == kNalSps) s.sps = true;
        p = one + 4;  // the next start code begins after this unit's header
    }
    return s;
}

std::vector<uint8_t> DecodeParamSets(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<uint8_t> out;
    size_t pos = 0;
    // An empty part, as after a trailing comma, adds nothing.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view part = text.substr(pos, comma - pos);
        std::vector<uint8_t> nal;
        uint32_t bits = 0;
        int have = 0;
        for (char c : part) {
            if (c == '=') break;
            const int v = value(c);
            // One bad character, or a unit that is neither SPS nor PPS, voids the whole text, so
            // the caller never gets half a set.
            if (v < 0) return {};
            bits = (bits << 6) | uint32_t(v);
            have += 6;
            // Each character adds 6 bits and a byte leaves once 8 are there: "Z0I=" gives 0x67
            // 0x42, and the 2 bits left over are dropped.
            if (have >= 8) {
                have -= 8;
                nal.push_back(uint8_t(bits >> have));
            }
        }
        if (!nal.empty()) {
            const int t = nal[0] & 0x1F;
            if (t != kNalSps && t != kNalPps) return {};
            out.insert(out.end(), kStartCode, kStartCode + 4);
            out.insert(out.end(), nal.begin(), nal.end());
        }
        pos = comma + 1;
    }
    return out;
}

void CFrameGather::Deliver(const uint8_t* data, size_t length, uint32_t type, RtpStamps stamps,
                           const FrameSink& sink) {
    // A dropped P frame leaves last_ as it was, so lastStamps() tells of the last frame that went
    // out.
    if (type == kFrameVideoP && waitIFrame_) return;
    if (type == kFrameVideoI) waitIFrame_ = false;
    last_ = stamps;
    sink(data, length, type, stamps);
}

void CFrameGather::Input(const uint8_t* unit, size_t length, RtpStamps stamps, const FrameSink& sink) {
    if (length < 5) return;
    Input(unit, length, stamps, ScanNals(unit, length), sink);
}

void CFrameGather::Input(const uint8_t* unit, size_t length, RtpStamps stamps, const NalSummary& nals,
                         const FrameSink& sink) {
    if (length < 5) return;
    if (!nals.picture) {
        // Delimiter, SEI, parameter sets: they belong to the picture that follows.
        if (pending_.size() + length > kMaxFrameBytes) {
            // An access unit that never reaches its picture: drop it and wait for a key frame.
            pending_.clear();
            waitIFrame_ = true;
            return;
        }
        pending_.insert(pending_.end(), unit, unit + length);
        return;
    }
    const uint32_t type = nals.idr ? kFrameVideoI : kFrameVideoP;
    // The stored sets are added only when neither the picture nor the units waiting for it bring
    // an SPS.
    const bool addParams = nals.idr && !paramSets_.empty() && !nals.sps && !ScanNals(pending_.data(), pending_.size()).sps;
    // With nothing to put in front, the unit goes on without a copy.
    if (pending_.empty() && !addParams) {
        Deliver(unit, length, type, stamps, sink);
        return;
    }
    frame_.clear();
    // Parameter sets come first because a decoder needs them before the slices that refer to them.
    if (addParams) frame_.insert(frame_.end(), paramSets_.begin(), paramSets_.end());
    frame_.insert(frame_.end(), pending_.begin(), pending_.end());
    frame_.insert(frame_.end(), unit, unit + length);
    // Emptied before the size check, so a frame dropped there leaves nothing to be joined to the
    // next picture.
    pending_.clear();
    if (frame_.size() > kMaxFrameBytes) {
        waitIFrame_ = true;
        return;
    }
    Deliver(frame_.data(), frame_.size(), type, stamps, sink);
}

}  // namespace mediasess
