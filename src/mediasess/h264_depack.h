#pragma once
// H.264 over RTP (payload type 96) into Annex-B units, and units into the frames the
// session delivers: one frame per access unit, the delimiter, SEI and parameter sets
// travelling with the picture that follows them; a frame whose slices are IDR slices
// is a key frame, any other picture is a P frame.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace mediasess {

// Bytes that are written right after they are sized: growing them fills nothing.
template <typename T>
struct NoInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = NoInitAllocator<U>;
    };
    NoInitAllocator() = default;
    template <typename U>
    NoInitAllocator(const NoInitAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using PostedBytes = std::vector<uint8_t, NoInitAllocator<uint8_t>>;

inline constexpr uint32_t kFrameVideoI = 0x63643000;
inline constexpr uint32_t kFrameVideoP = 0x63643100;
inline constexpr uint32_t kFrameAudio02 = 0x63643230;  // "02dc"
inline constexpr uint32_t kFrameAudio99 = 0x63643939;  // "99dc"
inline constexpr uint32_t kFrameHead = 1;

// A frame (or picture) larger than this cannot come from a sane camera: it is
// dropped and the stream waits for the next key frame.
inline constexpr size_t kMaxFrameBytes = 4u << 20;
// The player's stream buffer the sessions open: the largest frame they deliver and
// 2 MiB of ordinary frames besides.
inline constexpr size_t kPlayBufferBytes = kMaxFrameBytes + (2u << 20);

struct RtpStamps {
    uint32_t stamp1 = 0;  // bytes 4..7 of the RTP header, little-endian
    uint32_t stamp2 = 0;  // bytes 8..11
};
RtpStamps ReadRtpStamps(const uint8_t* rtp);

// What the NAL units of an Annex-B buffer hold.
struct NalSummary {
    bool picture = false;  // at least one slice (types 1 to 5)
    bool idr = false;      // an IDR slice (type 5)
    bool sps = false;
};
NalSummary ScanNals(const uint8_t* data, size_t length);

// One Annex-B unit (start code included) with the stamps of the packet that ended it.
using UnitSink = std::function<void(const uint8_t* unit, size_t length, RtpStamps stamps)>;

class CH264Depack {
public:
    static constexpr unsigned kPayloadType = 96;
    static constexpr size_t kInitialSize = 102400;
    // Room kept before every picture handed out: a receiver that takes the picture's
    // buffer (Take) writes its own head there.
    static constexpr size_t kHeadroom = 32;

    CH264Depack();
    // One RTP packet in; units out through `sink` (delimiters, parameter sets and SEI at once,
    // pictures when their last packet has arrived).
    void Input(const uint8_t* packet, size_t length, const UnitSink& sink);
    void Reset();
    // The parameter sets came out of band (the SDP): pictures need no SPS in the stream.
    void SetParamSetsKnown(bool on) {
        paramSetsKnown_ = on;
        if (on) spsSeen_ = true;
    }

    bool waitingForIdr() const { return waitIdr_; }

    // Called from the sink with a picture it was given: when those are this
    // depacketiser's own bytes, its buffer moves to `out` (kHeadroom bytes, then the
    // picture, nothing copied) and `spare` takes its place. False, and nothing moved,
    // for any other bytes (units handed out at once, or copies made by the sink's
    // caller).
    bool Take(const uint8_t* picture, size_t length, PostedBytes& out, PostedBytes&& spare);
    // Called from the sink likewise: what the units of this depacketiser's own picture
    // hold, known from their headers as they were gathered (no scan of the bytes).
    // False for any other bytes.
    bool Summary(const uint8_t* picture, size_t length, NalSummary& out) const;

private:
    // One NAL unit of a packet (whole, an FU-A fragment, or one unit of an aggregate).
    void HandleNal(const uint8_t* payload, size_t length, int type, bool marker, bool checkSeq, const UnitSink& sink);
    bool Append(const uint8_t* a, size_t na, const uint8_t* b, size_t nb);

    uint16_t seq_ = 0;
    RtpStamps stamps_;
    PostedBytes frame_;     // kHeadroom bytes, then the picture being gathered
    size_t gathered_ = 0;  // bytes of the picture
    bool handingOut_ = false;  // inside the sink with frame_'s picture
    NalSummary summary_;       // of the units gathered in frame_
    uint16_t lastSeq_ = 1234;
    bool spsSeen_ = false;
    bool paramSetsKnown_ = false;
    bool waitIdr_ = true;
    bool inSequence_ = false;
    bool boundary_ = false;
    bool fuOpen_ = false;  // a fragmented unit has started and not ended
    // Parameter sets, SEI and delimiters handed out at once (sized on first use, apart
    // from the fields every packet reads).
    std::vector<uint8_t> unit_;
};

// Turns units into delivered frames (see the file comment). Units without a picture
// (delimiter, SEI, parameter sets) wait for the picture that follows them.
class CFrameGather {
public:
    using FrameSink = std::function<void(const uint8_t* data, size_t length, uint32_t frameType, RtpStamps stamps)>;

    void Input(const uint8_t* unit, size_t length, RtpStamps stamps, const FrameSink& sink);
    // The same with what the unit holds already known.
    void Input(const uint8_t* unit, size_t length, RtpStamps stamps, const NalSummary& nals, const FrameSink& sink);
    // Drops the units waiting for their picture.
    void Clear() { pending_.clear(); }
    // Set: P frames are dropped until the next key frame goes out.
    void SetWaitIFrame(bool on) { waitIFrame_ = on; }
    bool waitIFrame() const { return waitIFrame_; }
    RtpStamps lastStamps() const { return last_; }
    // Parameter sets given out of band (Annex-B units): put before a key frame that
    // carries none of its own.
    void SetParamSets(std::vector<uint8_t> units) { paramSets_ = std::move(units); }

private:
    void Deliver(const uint8_t* data, size_t length, uint32_t type, RtpStamps stamps, const FrameSink& sink);

    std::vector<uint8_t> pending_;
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> paramSets_;
    RtpStamps last_;
    bool waitIFrame_ = true;
};


// The SDP's "sprop-parameter-sets" value (comma-separated base64 NAL units) as
// Annex-B units; empty when there is none or it does not decode.
std::vector<uint8_t> DecodeParamSets(std::string_view text);

}  // namespace mediasess
