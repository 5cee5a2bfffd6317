#pragma once
// The simulated media server: answers the media-server address request that comes
// to the session server (type 3, command 1), and serves live video over RTSP with
// interleaved RTP/RTCP on its own TCP port: H.264 encoded once per picture size from
// a moving test pattern (libx264 through libavcodec) and played in a loop, with a
// small audio frame beside every picture. Switches for faults.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "fleet.h"
#include "media_sessions.h"

namespace fleetsim {

enum class MediaFault {
    kNone,
    kStall,       // after `faultAfter` pictures: nothing more is sent, the connection stays open
    kClose,       // after `faultAfter` pictures: the connection is closed
    kLoss,        // every `lossEvery`-th video packet is not sent
    kGarbage,     // the picture data inside the video packets is damaged
};

struct MediaStats {
    int addrRequests = 0;
    int connections = 0;
    int plays = 0;
    int teardowns = 0;
    int senderReportAnswers = 0;
    std::vector<std::string> methods;                            // in arrival order
    std::vector<std::pair<std::string, std::string>> parameters;  // SET_PARAMETER name, value
    std::string lastAddressText;  // the decoded path of the last request
    std::string lastAddrSession;  // session text of the last address request's header
    uint32_t lastAddrKind = 0;
    std::string lastAddrDevice;
    int framesSent = 0;
    int clipsEncoded = 0;  // test pictures encoded (once per picture size)
};

class MediaServer {
public:
    explicit MediaServer(Fleet fleet);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    // Listens for RTSP on `bindAddress` (port 0: one is chosen).
    bool Start(uint16_t port = 0, const std::string& bindAddress = "127.0.0.1");
    void Stop();
    uint16_t port() const { return port_; }

    // The session server's datagram hook: answers an address request through
    // `reply`; false for any other datagram.
    bool HandleDatagram(const uint8_t* data, size_t n, const std::function<void(const std::vector<uint8_t>&)>& reply);

    // Behaviour.
    void SetAddrResult(int result);         // result byte of address replies (0 answers)
    void SetAddrSilent(bool on);            // address requests are not answered
    void SetAddresses(const std::string& lan, const std::string& client1, const std::string& client2);
    void SetVideoSize(int width, int height);
    void SetStapA(bool on);                 // parameter sets go out as one STAP-A packet
    void SetFault(MediaFault fault, int after = 10, int lossEvery = 50);
    // The fault touches only the live sessions of (device, channel), the device named
    // by its own identity or its vehicle's; an empty device: all.
    void SetFaultChannel(const std::string& device, int channel);
    void SetRefuseRtsp(bool on);            // every RTSP request is answered 404

    void SetServerValue(uint32_t value);   // the value behind the address record (audio encoder kind)
    void SetRtspPort(uint16_t port);        // the port address replies name (0: this server's own)

    MediaStats stats() const;
    // Live sessions playing now: of one (device, physical channel, stream index), and
    // in all.
    int ActiveSessions(const std::string& device, int channel, int stream) const;
    int ActiveSessionCount() const;
    // The "@@@" sessions and file channels served on the same port.
    MediaSessions& sessions() { return *sessions_; }
    // Encoded pictures of the current size (Annex-B), in stream order.
    std::shared_ptr<const std::vector<std::vector<uint8_t>>> Clip();

private:
    void AcceptLoop();
    void Serve(int fd);

    Fleet fleet_;
    std::unique_ptr<MediaSessions> sessions_;
    std::string bind_;
    uint16_t port_ = 0;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    std::mutex connLock_;
    std::vector<std::thread> connThreads_;
    std::vector<int> connFds_;

    mutable std::mutex lock_;
    int addrResult_ = 0;
    uint32_t serverValue_ = 0;
    uint16_t rtspPort_ = 0;
    bool addrSilent_ = false;
    std::string lan_, client1_, client2_;
    int width_ = 320, height_ = 240;
    bool stapA_ = false;
    MediaFault fault_ = MediaFault::kNone;
    int faultAfter_ = 10;
    int lossEvery_ = 50;
    std::string faultDevice_;
    std::set<std::string> faultNames_;  // the fault's device, its vehicle and the vehicle's devices
    int faultChannel_ = 0;
    bool refuse_ = false;
    MediaStats stats_;
    std::map<std::tuple<std::string, int, int>, int> active_;
    // One clip per picture size, encoded once: the sessions that ask while it is being
    // encoded wait for that one instead of each encoding its own.
    std::map<std::pair<int, int>, std::shared_future<std::shared_ptr<const std::vector<std::vector<uint8_t>>>>> clips_;
};

// Encodes `frames` pictures of a moving pattern with libx264 (one key frame every
// `gop` pictures, no B pictures); each entry is one picture's Annex-B bytes.
std::vector<std::vector<uint8_t>> EncodeTestPattern(int width, int height, int frames, int gop);

}  // namespace fleetsim
