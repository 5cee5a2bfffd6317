#pragma once
// Live video: the RTSP connection (CSessRTSP) and the live-video session
// (CIRPTransmit) that hands frames to the decoding front and the caller.
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "mediasess/h264_depack.h"
#include "mediasess/rtsp_wire.h"
#include "mediasess/sess_base.h"

namespace mediasess {

class CIRPTransmit;

class CSessRTSP : public CSessConn {
public:
    static constexpr size_t kRecvSize = 102400;

    CSessRTSP();
    void SendClose(CIOBase& session) override;
    // SET_PARAMETER with a name and value.
    void SendSetParameter(const char* name, const std::string& value);
    const std::string& sessionAddress() const { return address_; }

protected:
    void OnConnSuc(CIOBase& session) override;
    int ProcRecvData(CIOBase& session, const uint8_t* data, size_t length, const sockaddr_in& from) override;

private:
    void SendRequest(RtspKind kind, int track = -1, const char* name = nullptr, const std::string& value = {});
    void ReadBuffer(CIRPTransmit& session);
    // Handles the whole packets and replies at the front of the bytes; how many it used.
    size_t ReadPackets(CIRPTransmit& session, const uint8_t* data, size_t length);
    void HandleReply(CIRPTransmit& session, const RtspReply& reply);
    // A refused DESCRIBE, SETUP or PLAY ends the start with an error.
    void RefuseStart(CIRPTransmit& session, const char* method, unsigned status);
    // The next track to set up after `after` (-1: the first); -1 when none is left.
    int NextTrack(int after) const;
    void OnFrame(int channel, const uint8_t* bytes, size_t n);

    std::string address_;
    std::string sessionId_;
    int cseq_ = 0;
    std::mutex pendingLock_;
    std::map<int, std::pair<int, int>> pending_;  // CSeq -> (kind, track)
    TrackInfo tracks_[2];
    std::string trackUrl_[2];
    bool setupTrack_[2] = {true, true};
    std::vector<uint8_t> recv_;
    size_t fill_ = 0;
    bool playing_ = false;
    CH264Depack depack_;
    CFrameGather gather_;
    CIRPTransmit* current_ = nullptr;  // the session being served while bytes are read
    UnitSink unitSink_;
    CFrameGather::FrameSink frameSink_;
    std::function<void(int, const uint8_t*, size_t)> frameScan_;
};

class CIRPTransmit : public CIOBase {
public:
    static constexpr size_t kBufferSize = 307200;

    CIRPTransmit();
    ~CIRPTransmit() override;

    std::unique_ptr<CSessConn> CreateConn() override;
    void OnConnected() override;
    void DoConnected() override;
    void OnReset() override;
    void Shutdown() override;
    // While playing, frames arrive on the network pool's threads; the step only
    // watches for silence (at a tenth of its limit) and sends requests, for which the
    // session is woken at once.
    uint32_t StepPeriodMs() const override;

    // The decoding front's play handle.
    int OpenPlay(STREAMPLAY_Window wnd, int stream);
    void ClosePlay();
    uint32_t playHandle();
    // Calls `fn(handle)` under the play-handle lock; `none` without a handle.
    template <typename F>
    int WithPlay(F fn, int none) {
        std::lock_guard g(playLock_);
        return play_ ? fn(play_) : none;
    }

    void SetDecCallBack(void* user, STREAMPLAY_DecCB cb);
    void SetDisplayCallBack(void* user, STREAMPLAY_DisplayCB cb);
    void SetUsrDataCallBack(void* user, STREAMPLAY_UsrDataCB cb);
    void SetRawCallBack(void* user, FUNRealDataCB cb);
    void SetFramedCallBack(void* user, FUNRealDataCB cb);

    void RequireAudio();
    void StopAudio() { audioRequested_ = false; }
    int PtzCtrl(int a, int b, int c);
    void SetPlaying(bool on) { playing_ = on; }
    bool playing() const { return playing_; }

    // One frame to the decoder, the raw callback and the framed callback. The
    // bytes are copied, unless they are `owner`'s picture, whose buffer is taken.
    void DeliverFrame(const uint8_t* data, size_t length, uint32_t frameType, RtpStamps stamps,
                      CH264Depack* owner = nullptr);

    // The framed callback's head, written to end at `room + kFramedHeadMax`; its length.
    static constexpr size_t kFramedHeadMax = 32;
    static size_t MakeFramedHead(uint8_t* room, uint32_t type, size_t length, RtpStamps stamps);

protected:
    void RunCall(Posted& call) override;

private:
    static constexpr int kPostFrame = 1;
    std::mutex playLock_;
    uint32_t play_ = 0;
    std::atomic<bool> hasPlay_{false};  // play_ is set: frames without a player skip its lock
    bool playWaitI_ = true;
    STREAMPLAY_DecCB decCb_ = nullptr;
    void* decUser_ = nullptr;
    STREAMPLAY_DisplayCB dispCb_ = nullptr;
    void* dispUser_ = nullptr;
    STREAMPLAY_UsrDataCB usrCb_ = nullptr;
    void* usrUser_ = nullptr;

    std::mutex userLock_;  // both callers' frame callbacks: one trip a frame
    FUNRealDataCB rawCb_ = nullptr;
    void* rawUser_ = nullptr;
    FUNRealDataCB framedCb_ = nullptr;
    void* framedUser_ = nullptr;

    std::atomic<bool> audioRequested_{false};
    std::atomic<bool> audioSent_{false};
    std::atomic<bool> playing_{false};
    std::atomic<uint32_t> lastVideoTick_{0};  // the last picture delivered (or the connection)
    std::mutex ptzLock_;
    std::deque<std::array<int, 3>> ptz_;
};

}  // namespace mediasess
