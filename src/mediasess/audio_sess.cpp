// Live audio, talkback and broadcast sessions.
#include "mediasess/audio_sess.h"

#include <cstring>

#include "mediasess/mlog.h"
#include "mediasess/timings.h"
#include "outside/sockpool/sockpool.h"
#include "platlink/cmd_head.h"
#include "platlink/sock_ops.h"
#include "port/tick.h"
#include "viddecoder/viddecoder.h"

namespace mediasess {

using platlink::GetU32;
using platlink::PutU32;

// Measures the silence since the last send, so while other packets go out often enough no
// keep-alive is added. A missing or unconnected conn is simply skipped, which lets callers run
// this on each step without checking first.
void KeepAlive(CIOBase& session) {
    CSessConn* conn = session.conn();
    if (!conn || !conn->connected()) return;
    if (port::GetTickCount() - conn->lastSendTick() >= GetTimings().keepAliveMs) conn->SendPack(kPackKeep);
}

// ---------------------------------------------------------------------------
// CFrameRing

CFrameRing::CFrameRing(size_t frames, size_t bytes)
    : data_(bytes), free_(bytes), index_(frames + 1), maxFrames_(frames) {}

// Frames are taken whole or refused: both the entry limit and the free bytes must allow it. With
// the default 24000 bytes, eleven frames of 2048 use 22528, and a twelfth is refused although far
// fewer than 150 entries are held.
bool CFrameRing::Push(const Entry& e, const uint8_t* data) {
    std::lock_guard g(lock_);
    if (held_ >= maxFrames_ || free_ < e.length) return false;
    index_[writeEntry_] = e;
    writeEntry_ = (writeEntry_ + 1) % index_.size();
    // A frame may wrap past the end of the ring. With 24000 bytes and write_ at 23000, a frame of
    // 2000 puts 1000 bytes at the end and 1000 at the start, leaving write_ at 1000.
    size_t first = data_.size() - write_;
    if (first > e.length) first = e.length;
    std::memcpy(data_.data() + write_, data, first);
    if (e.length > first) std::memcpy(data_.data(), data + first, e.length - first);
    write_ = (write_ + e.length) % data_.size();
    free_ -= e.length;
    ++held_;
    return true;
}

bool CFrameRing::Pop(Entry& e, std::vector<uint8_t>& out) {
    std::lock_guard g(lock_);
    // The index has one slot more than maxFrames_, so a full ring does not bring the two entry
    // positions together; equal positions mean empty.
    if (held_ == 0 || readEntry_ == writeEntry_) return false;
    e = index_[readEntry_];
    readEntry_ = (readEntry_ + 1) % index_.size();
    out.resize(e.length);
    size_t first = data_.size() - read_;
    if (first > e.length) first = e.length;
    std::memcpy(out.data(), data_.data() + read_, first);
    if (e.length > first) std::memcpy(out.data() + first, data_.data(), e.length - first);
    read_ = (read_ + e.length) % data_.size();
    free_ += e.length;
    --held_;
    return true;
}

// Resets positions and counts only; the old bytes stay in data_ but can't be reached, since each
// Pop needs an entry pushed later.
void CFrameRing::Clear() {
    std::lock_guard g(lock_);
    read_ = write_ = 0;
    held_ = readEntry_ = writeEntry_ = 0;
    free_ = data_.size();
}

size_t CFrameRing::count() const {
    std::lock_guard g(lock_);
    return held_;
}

namespace {

// The one way received audio reaches an audio player: data packets (behind their
// 16-byte head) and the audio head.
void AudioToPlayer(VIDDEC_PlayHandle player, uint8_t type, const uint8_t* body, size_t length) {
    if (!player) return;
    if (type == kPackAudioData && length >= 16)
        VIDDEC_InputAudioData(player, body + 16, int32_t(length - 16), GetU32(body + 8), GetU32(body + 12));
    else if (type == kPackAudioHeadT)
        VIDDEC_InputAudioHead(player, body, int32_t(length));
}

}  // namespace

// ---------------------------------------------------------------------------
// Live audio

CIRealAudio::~CIRealAudio() {
    // I/O is stopped first, because OnConnected and OnRecvPack use the player that Shutdown
    // closes.
    StopIO();
    Shutdown();
}

void CIRealAudio::Shutdown() {
    std::lock_guard g(playerLock_);
    if (player_) VIDDEC_CloseAudioPlayer(player_);
    // Zero marks the player as closed, so a repeated Shutdown does nothing and later sound or
    // volume calls skip it.
    player_ = 0;
}

// Returns 1 when already running, otherwise the result of StartIO. The player is opened beforehand
// so that it is there for the first received packet.
int CIRealAudio::Start() {
    if (running()) return 1;
    {
        std::lock_guard g(playerLock_);
        if (!player_) VIDDEC_OpenAudioPlayer(0, &player_);
    }
    return StartIO(kBufferSize);
}

int CIRealAudio::Stop() {
    if (!running()) return 1;
    StopIO();
    Shutdown();
    return 0;
}

int CIRealAudio::PlaySound(int on) {
    std::lock_guard g(playerLock_);
    if (player_) VIDDEC_PlayAudioSound(player_, on);
    return 0;
}

int CIRealAudio::SetVolume(int volume) {
    std::lock_guard g(playerLock_);
    if (player_) VIDDEC_SetAudioVolume(player_, volume);
    return 0;
}

// The player outlives a single connection, so it is reset here before audio of the new one
// arrives.
void CIRealAudio::OnConnected() {
    std::lock_guard g(playerLock_);
    if (player_) VIDDEC_ResetAudioPlayer(player_);
}

// A received keep-alive only triggers the check for our own; the rest goes to the player under
// playerLock_, which keeps Shutdown from closing it in the middle of a call.
void CIRealAudio::OnRecvPack(uint8_t type, const uint8_t* body, size_t length) {
    if (type == kPackKeep) {
        KeepAlive(*this);
        return;
    }
    std::lock_guard g(playerLock_);
    AudioToPlayer(player_, type, body, length);
}

// ---------------------------------------------------------------------------
// Talkback

namespace {
// The user pointer is the bare CIOTalkback given to the capture in StartTalk, so the capture must
// be closed before that object goes away. Null or empty buffers are dropped, which also keeps a
// negative length out of the size_t conversion.
void CaptureThunk(const uint8_t* pcm, int32_t length, void* user) {
    if (pcm && length > 0) static_cast<CIOTalkback*>(user)->OnCapture(pcm, size_t(length));
}
}  // namespace

CIOTalkback::~CIOTalkback() {
    StopIO();
    Shutdown();
}

bool CIOTalkback::OpenPlayer() {
    std::lock_guard g(playerLock_);
    if (!player_) VIDDEC_OpenAudioPlayer(0, &player_);
    return player_ != 0;
}

void CIOTalkback::ClosePlayer() {
    std::lock_guard g(playerLock_);
    if (player_) VIDDEC_CloseAudioPlayer(player_);
    player_ = 0;
}

// A talkback that uses the microphone fails with 1 if no capture can be opened. The player is not
// required: the result of OpenPlayer is ignored. Capture may deliver sound before the connection
// is up, and OnCapture drops it because encoder_ is still 0.
int CIOTalkback::StartTalk() {
    if (running()) return 1;
    if (UsesMicrophone()) {
        std::lock_guard g(captureLock_);
        if (!capture_ && VIDDEC_OpenAudioCapture(VIDDEC_GetDecHandle(), &capture_, this, &CaptureThunk) != 0)
            capture_ = 0;
        if (!capture_) return 1;
    }
    OpenPlayer();
    return StartIO(kBufferSize);
}

int CIOTalkback::StopTalk() {
    if (!running()) return 1;
    StopIO();
    Shutdown();
    return 0;
}

void CIOTalkback::Shutdown() {
    {
        // The locks are taken one after another and not nested. OnCapture needs encLock_, so the
        // capture is closed without holding it, and the encoder goes only after its source has
        // been closed.
        std::lock_guard g(captureLock_);
        if (capture_) VIDDEC_CloseAudioCapture(capture_);
        capture_ = 0;
    }
    {
        std::lock_guard g(encLock_);
        if (encoder_) VIDDEC_CloseAudioEncoder(encoder_);
        encoder_ = 0;
    }
    ClosePlayer();
}

int CIOTalkback::PlaySound(int on) {
    std::lock_guard g(playerLock_);
    if (player_) VIDDEC_PlayAudioSound(player_, on);
    return 0;
}

int CIOTalkback::SetVolume(int volume) {
    std::lock_guard g(playerLock_);
    if (player_) VIDDEC_SetAudioVolume(player_, volume);
    return 0;
}

void CIOTalkback::PushFrame(const CFrameRing::Entry& e, const uint8_t* data) {
    if (ring_.Push(e, data)) return;
    ring_.Clear();  // a full ring keeps only the newest frame
    ring_.Push(e, data);
}

// Returns 0 for dropped frames too. A frame must have 1 to 2048 bytes, the size that DoConnected
// reserves for. With a microphone, frames are refused until OnConnected has opened an encoder; the
// caller-fed form has none and skips that test.
int CIOTalkback::InputAudioData(const uint8_t* data, size_t length, uint32_t stampLow, uint32_t stampHigh) {
    if (!data || length == 0 || length > kFrameBuffer) return 0;
    std::lock_guard g(encLock_);
    if (!encoder_ && UsesMicrophone()) return 0;
    PushFrame(CFrameRing::Entry{0, uint32_t(length), stampLow, stampHigh}, data);
    return 0;
}

void CIOTalkback::OnConnected() {
    {
        std::lock_guard g(playerLock_);
        if (player_) VIDDEC_ResetAudioPlayer(player_);
    }
    // Each connection starts over: its head must be sent again, and frames queued for the previous
    // one are discarded.
    headSent_ = false;
    ring_.Clear();
    std::lock_guard g(encLock_);
    if (encoder_) VIDDEC_CloseAudioEncoder(encoder_);
    encoder_ = 0;
    // The encoder kind comes from the server value; 0 is replaced by 1 and written back, so later
    // readers see the kind really in use.
    uint32_t kind = serverValue();
    if (kind == 0) {
        kind = 1;
        SetServerValue(1);
    }
    // Cleared before the open, so a failed open or an unusable head leaves no head from an earlier
    // encoder. DoConnected sends no audio until a head has gone out.
    headLen_ = 0;
    if (VIDDEC_OpenAudioEncoder(VIDDEC_GetDecHandle(), &encoder_, int32_t(kind)) != 0) {
        encoder_ = 0;
        return;
    }
    encoderKind_ = int(kind);
    // Goes in as the capacity of head_ and comes back as the bytes written; only 1 to 2048 is
    // accepted.
    int32_t n = int32_t(sizeof head_);
    if (VIDDEC_AudioEncoderHead(encoder_, head_, &n) == 0 && n > 0 && size_t(n) <= sizeof head_) headLen_ = size_t(n);
}

// Encodes one captured block and queues the result. Before a connection, or after a failed encoder
// open, the block is dropped.
void CIOTalkback::OnCapture(const uint8_t* pcm, size_t length) {
    std::unique_lock g(encLock_);
    if (!encoder_) return;
    int32_t n = int32_t(kFrameBuffer);
    if (VIDDEC_AudioEncoderFrame(encoder_, pcm, int32_t(length), frame_, &n) != 0 || n <= 0 ||
        size_t(n) > kFrameBuffer)
        return;
    // frame_ is shared and guarded by encLock_, so the result is copied to the stack before
    // unlocking. The ring has its own lock, and queueing does not hold up the encoder.
    uint8_t copy[kFrameBuffer];
    std::memcpy(copy, frame_, size_t(n));
    g.unlock();
    // The tick is multiplied by 1000 for the low stamp: tick 5000 becomes 5000000. The high stamp
    // stays 0.
    PushFrame(CFrameRing::Entry{0, uint32_t(n), uint32_t(port::GetTickCount() * 1000u), 0}, copy);
}

void CIOTalkback::DoConnected() {
    CSessConn* conn = this->conn();
    if (!conn) return;
    // The head goes out alone and before any audio; frames follow from the next call on. While
    // headLen_ is 0 the call ends here and the frames stay queued.
    if (!headSent_) {
        if (headLen_ >= 1) {
            const auto pack = MakePack(kPackAudioHeadT, head_, headLen_);
            conn->Send(pack.data(), pack.size());
            headSent_ = true;
        }
        return;
    }
    // Waits for four frames so that small ones travel together. With 7 held, one call sends 5 and
    // leaves 2, and sending resumes once 4 are held again.
    if (ring_.count() < 4) return;
    // Up to five frames in one pool buffer: at most 5 x (2048 + 24) bytes.
    std::vector<uint8_t> out;
    out.reserve(5 * (kFrameBuffer + 24));
    std::vector<uint8_t> bytes;
    CFrameRing::Entry e;
    for (int i = 0; i < 5 && ring_.Pop(e, bytes); ++i) {
        const size_t at = out.size();
        out.resize(at + 24 + bytes.size(), 0);
        uint8_t* p = out.data() + at;
        // Each frame gets 24 bytes in front: the packet head in the first 8, then four 32-bit
        // values. Seen from the body these lie at 0, 4, 8 and 12, so the stamps are where
        // AudioToPlayer reads them. A frame of 100 bytes makes a packet of 124.
        platlink::MakePackHead(p, kPackAudioData, uint32_t(bytes.size() + 24));
        PutU32(p + 8, 0);
        PutU32(p + 12, uint32_t(bytes.size()));
        PutU32(p + 16, e.stampLow);
        PutU32(p + 20, e.stampHigh);
        std::memcpy(p + 24, bytes.data(), bytes.size());
    }
    if (!out.empty()) conn->Send(out.data(), out.size());
}

void CIOTalkback::InputToPlayer(uint8_t type, const uint8_t* body, size_t length) {
    std::lock_guard g(playerLock_);
    AudioToPlayer(player_, type, body, length);
}

void CIOTalkback::OnRecvPack(uint8_t type, const uint8_t* body, size_t length) { InputToPlayer(type, body, length); }

// ---------------------------------------------------------------------------
// Caller-fed talkback: the device's audio goes to the caller's callback; the
// caller's frames (already encoded) are sent as audio data without a head.

void CIOTalkbackTran::SetAudioDataCB(void* user, FUNTalkAudioCBInner cb) {
    // Function and user pointer change under one lock, so RunCall can't pair a new function with
    // an old pointer.
    std::lock_guard g(cbLock_);
    cb_ = cb;
    user_ = user;
}

// Replaces the base step completely: no encoder is opened, as the caller's frames are encoded
// already.
void CIOTalkbackTran::OnConnected() {
    headSent_ = false;
    ring_.Clear();
}

// Received audio is posted for RunCall instead of being played, and dropped while no callback is
// set. The whole body is passed on, including the 16-byte head of data packets, whose values at 0,
// 8 and 12 also become the three arguments.
void CIOTalkbackTran::OnRecvPack(uint8_t type, const uint8_t* body, size_t length) {
    {
        std::lock_guard g(cbLock_);
        if (!cb_) return;
    }
    if (type == kPackAudioData && length >= 16)
        PostBytes(kPostAudio, body, length, int(GetU32(body)), int(GetU32(body + 8)), int(GetU32(body + 12)));
    else if (type == kPackAudioHeadT)
        PostBytes(kPostAudio, body, length, 12, 0, 0);
}

void CIOTalkbackTran::RunCall(Posted& call) {
    if (call.kind != kPostAudio) {
        CIOTalkback::RunCall(call);
        return;
    }
    FUNTalkAudioCBInner cb;
    void* user;
    {
        // The callback is copied under the lock and called after its release. It may then call
        // SetAudioDataCB itself without blocking on cbLock_. If it was cleared after the post, the
        // data is dropped.
        std::lock_guard g(cbLock_);
        cb = cb_;
        user = user_;
    }
    if (cb) cb(call.bytes.data(), int(call.bytes.size()), call.args[0], call.args[1], call.args[2], user);
}

void CIOTalkbackTran::DoConnected() {
    headSent_ = true;  // no head: the caller's frames go out as they are
    CIOTalkback::DoConnected();
}

// ---------------------------------------------------------------------------
// Broadcast

int CIOBroadcast::AddDevice(const char* dev, int channel) {
    // The id is cut to 31 characters and null becomes empty. The map key joins id and channel, so
    // "dev1" with channel 2 is "dev1&2", and the same device may be listed once for each channel.
    const std::string id = dev ? std::string(dev).substr(0, 31) : std::string();
    char key[64];
    std::snprintf(key, sizeof key, "%s&%d", id.c_str(), channel);
    std::lock_guard g(devLock_);
    if (devs_.count(key)) return 1;
    const bool first = devs_.empty();
    devs_.emplace(key, BroadcastDev{id, uint32_t(channel), 0});
    // The session itself needs a device, and the first entry of an empty list supplies it, with
    // channel 0 whatever channel was added.
    if (first) SetDevice(id.c_str(), 0, 0, 0);
    // A device added while the broadcast runs is sent the list with the next step.
    changed_ = true;
    return 0;
}

int CIOBroadcast::DelDevice(const char* dev, int channel) {
    // Cut in the same way as in AddDevice, otherwise an id longer than 31 characters would not
    // match its key.
    const std::string id = dev ? std::string(dev).substr(0, 31) : std::string();
    char key[64];
    std::snprintf(key, sizeof key, "%s&%d", id.c_str(), channel);
    std::lock_guard g(devLock_);
    if (!devs_.erase(key)) return 1;
    changed_ = true;
    return 0;
}

void CIOBroadcast::SendList() {
    std::vector<uint8_t> pack;
    {
        std::lock_guard g(devLock_);
        // The flag is taken and the list copied under devLock_, which AddDevice and DelDevice also
        // hold when they raise it. A change made after the copy raises the flag again and goes out
        // with a later step. The full list is sent, not the difference.
        if (!changed_.exchange(false)) return;
        std::vector<BroadcastDev> devs;
        for (const auto& [k, d] : devs_) devs.push_back(d);
        pack = BroadcastList(devs);
    }
    CSessConn* conn = this->conn();
    if (!conn) return;
    // Consecutive pool buffers of at most the buffer's capacity.
    for (size_t at = 0; at < pack.size(); at += kSockPoolBufferSize) {
        const size_t k = pack.size() - at < kSockPoolBufferSize ? pack.size() - at : kSockPoolBufferSize;
        conn->Send(pack.data() + at, k);
    }
}

void CIOBroadcast::OnConnected() {
    CIOTalkback::OnConnected();
    CallBackIOMsg(kMsgStarted);
    // Forces the list out on each new connection even if no device changed. It is sent here,
    // before the first DoConnected step can send audio.
    changed_ = true;
    SendList();
}

void CIOBroadcast::DoConnected() {
    CIOTalkback::DoConnected();
    SendList();
}

// Only device status packets are handled, and they are just logged; received audio is not played
// in a broadcast.
void CIOBroadcast::OnRecvPack(uint8_t type, const uint8_t* body, size_t length) {
    if (type != kPackDevStatus || length < kBroadcastDevSize) return;
    Trace("CIOBroadcast::OnRecvPack Device:%s, Status:%d", platlink::FieldText(body, 32).c_str(),
          int(GetU32(body + 36)));
}

}  // namespace mediasess
