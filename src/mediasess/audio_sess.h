#pragma once
// Audio sessions over the "@@@" session connection: live audio (listen), talkback
// (listen and send the microphone), the caller-fed talkback, and broadcast (send
// the microphone to a list of device channels).
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mediasess/media_wire.h"
#include "mediasess/sess_base.h"

namespace mediasess {

typedef void (*FUNTalkAudioCBInner)(const uint8_t* pData, int nLen, int nKind, int nStamp1, int nStamp2, void* pUsr);

// Sends a keep-alive when the connection has sent nothing for the keep-alive period.
void KeepAlive(CIOBase& session);

// Encoded audio frames waiting to be sent: a data ring with a frame index.
class CFrameRing {
public:
    struct Entry {
        uint32_t kind = 0, length = 0, stampLow = 0, stampHigh = 0;
    };
    CFrameRing(size_t frames = 150, size_t bytes = 24000);
    bool Push(const Entry& e, const uint8_t* data);
    // False when no frame is held; `out` receives the bytes.
    bool Pop(Entry& e, std::vector<uint8_t>& out);
    void Clear();
    size_t count() const;

private:
    mutable std::mutex lock_;
    std::vector<uint8_t> data_;
    size_t read_ = 0, write_ = 0, free_;
    std::vector<Entry> index_;
    size_t maxFrames_;
    size_t held_ = 0, readEntry_ = 0, writeEntry_ = 0;
};

class CIRealAudio : public CIOBase {
public:
    static constexpr size_t kBufferSize = 10240;
    CIRealAudio() : CIOBase(1, 2, 3, true) {}
    ~CIRealAudio() override;
    int Start();
    int Stop();
    int PlaySound(int on);
    int SetVolume(int volume);

    void Shutdown() override;
    void OnConnected() override;
    void OnRecvPack(uint8_t type, const uint8_t* body, size_t length) override;
    void DoConnected() override { KeepAlive(*this); }

private:
    std::mutex playerLock_;
    uint32_t player_ = 0;
};

class CIOTalkback : public CIOBase {
public:
    static constexpr size_t kBufferSize = 10240;
    static constexpr size_t kFrameBuffer = 2048;
    CIOTalkback() : CIOTalkback(3u) {}
    ~CIOTalkback() override;

    virtual int StartTalk();
    virtual int StopTalk();
    virtual void OnCapture(const uint8_t* pcm, size_t length);
    int PlaySound(int on);
    int SetVolume(int volume);
    // Queues one encoded frame (the caller-fed form).
    int InputAudioData(const uint8_t* data, size_t length, uint32_t stampLow, uint32_t stampHigh);

    // Closes capture, encoder and player (after the I/O has stopped).
    void Shutdown() override;
    void OnConnected() override;
    void OnRecvPack(uint8_t type, const uint8_t* body, size_t length) override;
    void DoConnected() override;

    // For tests: the encoder kind of the current connection (0 before one).
    int encoderKind() const { return encoderKind_; }

protected:
    explicit CIOTalkback(uint32_t subKind) : CIOBase(1, subKind, 3, true) {}
    void PushFrame(const CFrameRing::Entry& e, const uint8_t* data);
    bool OpenPlayer();
    void ClosePlayer();
    void InputToPlayer(uint8_t type, const uint8_t* body, size_t length);
    // Whether this talkback captures the microphone (the caller-fed one does not).
    virtual bool UsesMicrophone() const { return true; }

    std::mutex playerLock_;
    uint32_t player_ = 0;
    std::mutex captureLock_;
    uint32_t capture_ = 0;
    std::mutex encLock_;
    uint32_t encoder_ = 0;
    std::atomic<int> encoderKind_{0};
    uint8_t frame_[kFrameBuffer] = {};
    uint8_t head_[kFrameBuffer] = {};
    size_t headLen_ = 0;
    bool headSent_ = false;
    CFrameRing ring_;
};

class CIOTalkbackTran : public CIOTalkback {
public:
    CIOTalkbackTran() = default;
    void SetAudioDataCB(void* user, FUNTalkAudioCBInner cb);
    void OnConnected() override;
    void OnRecvPack(uint8_t type, const uint8_t* body, size_t length) override;
    void DoConnected() override;

protected:
    bool UsesMicrophone() const override { return false; }
    void RunCall(Posted& call) override;

private:
    static constexpr int kPostAudio = 1;
    std::mutex cbLock_;
    FUNTalkAudioCBInner cb_ = nullptr;
    void* user_ = nullptr;
    std::atomic<bool> connectedNow_{false};
};

class CIOBroadcast : public CIOTalkback {
public:
    CIOBroadcast() : CIOTalkback(4) {}
    // 0 added; 1 when the device channel is present already.
    int AddDevice(const char* dev, int channel);
    // 0 removed; 1 when it is absent.
    int DelDevice(const char* dev, int channel);

    void OnConnected() override;
    void OnRecvPack(uint8_t type, const uint8_t* body, size_t length) override;
    void DoConnected() override;

private:
    void SendList();

    std::mutex devLock_;
    std::map<std::string, BroadcastDev> devs_;
    std::atomic<bool> changed_{false};
};

}  // namespace mediasess
