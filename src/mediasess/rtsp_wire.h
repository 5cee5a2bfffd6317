#pragma once
// The RTSP side of a live-video connection, as pure functions over bytes: the
// session address, the requests this client sends, the replies it reads, the SDP
// scan and the interleaved ("$") frame scan. No sockets, no locks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace mediasess {

inline constexpr char kUserAgent[] = "Pellane (6.1.0.1 2012-06-14)";
inline constexpr size_t kRtspTextMax = 259;  // session address and session id keep 259 characters

enum RtspKind : int {
    kRtspOptions = 1,
    kRtspDescribe = 2,
    kRtspSetup = 3,
    kRtspPlay = 4,
    kRtspSetParameter = 5,
    kRtspTeardown = 6,
};

std::string Base64Encode(std::string_view bytes);

// "rtsp://host:port/<base64 of session,3,device,channel,stream,audio,0>".
std::string MakeSessionAddress(std::string_view session, std::string_view devIdno, int channel, int streamType,
                               bool audioFlag, std::string_view host, uint16_t port);

struct RtspRequest {
    RtspKind kind = kRtspOptions;
    std::string_view address;
    int cseq = 0;
    std::string_view session;  // RTSP session id; SETUP leaves the line out when empty
    int channelLow = 0;        // SETUP: interleaved channels
    int channelHigh = 1;
    std::string_view paramName;   // SET_PARAMETER
    std::string_view paramValue;
    std::string_view url;  // SETUP: the track's URL; empty: the address with an empty track name
};
std::string BuildRtspRequest(const RtspRequest& req);

struct RtspReply {
    unsigned status = 0;
    int cseq = 0;
    std::string session;  // the "Session:" value, at most 259 characters
    std::string contentBase;  // "Content-Base:" (or "Content-Location:") value
    std::string_view body;
};

// The session id of a "Session:" value: what comes before its parameters (";timeout=").
std::string SessionId(std::string_view value);

// The URL a track's SDP control attribute names: absolute as given, "*" the base
// itself, relative after the base. Empty when the track gave no control attribute.
std::string ResolveControl(std::string_view base, std::string_view control);

enum class ReplyScan {
    kNeedMore,  // the reply (header or body) is not complete yet
    kReply,     // a reply was read
    kIgnored,   // a complete reply without a status line or CSeq: consumed and ignored
};
// Reads the reply at the start of `data`; `consumed` is its length (header and body)
// when the result is not kNeedMore. The reply's body views into `data`.
ReplyScan ScanRtspReply(const char* data, size_t length, RtspReply& reply, size_t& consumed);

struct TrackInfo {
    int channelRtp = 0;
    int channelRtcp = 1;
    unsigned payloadType = 0;
    bool present = false;
    std::string encoding;
    unsigned clockRate = 0;
    double rangeStart = 0, rangeEnd = 0;
    int width = 0, height = 0;
    double frameRate = 0;
    std::string control;     // "a=control:" of the track
    std::string paramSets;   // "sprop-parameter-sets" of its "a=fmtp:" line
};
// Records the "m=" and attribute lines of an SDP body with the audio (tracks[0])
// and video (tracks[1]) track.
void ScanSdp(std::string_view body, TrackInfo tracks[2]);

// True when `text` begins with "RTSP" in any case (at least 4 bytes).
bool LooksLikeRtsp(const uint8_t* text, size_t length);

struct InterleavedScan {
    size_t consumed = 0;    // bytes read; what is left waits for more bytes
    bool rtspFollows = false;  // a reply starts at `consumed`
    size_t skipped = 0;     // bytes that were neither a frame nor a reply
};
// Walks "$" frames (channel, big-endian 16-bit length, bytes) while at least 5 bytes
// remain; stops before an incomplete frame and before text beginning "RTSP".
// `frame` is called for each whole frame with its channel and bytes.
InterleavedScan ScanInterleaved(const uint8_t* data, size_t length,
                                const std::function<void(int channel, const uint8_t* bytes, size_t n)>& frame);

// The answer to a video sender report (32 bytes incl. the "$" head); false when the
// report is not one or too short to answer.
bool MakeSenderReportAnswer(const uint8_t* report, size_t length, uint8_t out[32]);

}  // namespace mediasess
