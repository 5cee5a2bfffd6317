#pragma once
// H.264 over RTP (payload type 96) into Annex-B units, and units into the frames the
// session delivers: a key frame is the parameter sets with the IDR picture that
// follows them, any other picture is a frame of its own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace mediasess {

inline constexpr uint32_t kFrameVideoI = 0x63643000;
inline constexpr uint32_t kFrameVideoP = 0x63643100;
inline constexpr uint32_t kFrameAudio02 = 0x63643230;  // "02dc"
inline constexpr uint32_t kFrameAudio99 = 0x63643939;  // "99dc"
inline constexpr uint32_t kFrameHead = 1;

// A frame (or picture) larger than this cannot come from a sane camera: it is
// dropped and the stream waits for the next key frame.
inline constexpr size_t kMaxFrameBytes = 4u << 20;

struct RtpStamps {
    uint32_t stamp1 = 0;  // bytes 4..7 of the RTP header, little-endian
    uint32_t stamp2 = 0;  // bytes 8..11
};
RtpStamps ReadRtpStamps(const uint8_t* rtp);

// One Annex-B unit (start code included) with the stamps of the packet that ended it.
using UnitSink = std::function<void(const uint8_t* unit, size_t length, RtpStamps stamps)>;

class CH264Depack {
public:
    static constexpr unsigned kPayloadType = 96;
    static constexpr size_t kInitialSize = 102400;

    CH264Depack();
    // One RTP packet in; units out through `sink` (parameter sets and SEI at once,
    // pictures when their last packet has arrived).
    void Input(const uint8_t* packet, size_t length, const UnitSink& sink);
    void Reset();

    bool waitingForIdr() const { return waitIdr_; }

private:
    // One NAL unit of a packet (whole, an FU-A fragment, or one unit of an aggregate).
    void HandleNal(const uint8_t* payload, size_t length, int type, bool marker, bool checkSeq, const UnitSink& sink);
    bool Append(const uint8_t* a, size_t na, const uint8_t* b, size_t nb);

    uint16_t seq_ = 0;
    RtpStamps stamps_;
    std::vector<uint8_t> frame_;
    size_t gathered_ = 0;
    uint16_t lastSeq_ = 1234;
    bool spsSeen_ = false;
    bool waitIdr_ = true;
    bool inSequence_ = false;
    bool boundary_ = false;
    bool fuOpen_ = false;  // a fragmented unit has started and not ended
    uint8_t unit_[4 + 65536];  // parameter sets handed out at once
};

// Turns units into delivered frames (see the file comment). Holds the pending key
// frame until the next frame begins.
class CFrameGather {
public:
    using FrameSink = std::function<void(const uint8_t* data, size_t length, uint32_t frameType, RtpStamps stamps)>;

    void Input(const uint8_t* unit, size_t length, RtpStamps stamps, const FrameSink& sink);
    // Drops the pending key frame.
    void Clear() { pending_.clear(); }
    // Set: P frames are dropped until the next key frame goes out.
    void SetWaitIFrame(bool on) { waitIFrame_ = on; }
    bool waitIFrame() const { return waitIFrame_; }
    RtpStamps lastStamps() const { return last_; }

private:
    void FlushPending(const FrameSink& sink);
    void Deliver(const uint8_t* data, size_t length, uint32_t type, RtpStamps stamps, const FrameSink& sink);

    std::vector<uint8_t> pending_;
    RtpStamps pendingStamps_;
    RtpStamps last_;
    bool waitIFrame_ = true;
};

}  // namespace mediasess
