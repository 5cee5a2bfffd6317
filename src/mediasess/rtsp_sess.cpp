// Live video over RTSP with interleaved RTP and RTCP.
#include "mediasess/rtsp_sess.h"

#include <algorithm>
#include <cstring>

#include "mediasess/media_wire.h"
#include "mediasess/mlog.h"
#include "mediasess/timings.h"
#include "platlink/cmd_head.h"
#include "port/tick.h"
#include "viddecoder/viddecoder.h"

namespace mediasess {

using platlink::PutU32;

// ---------------------------------------------------------------------------
// CSessRTSP

CSessRTSP::CSessRTSP() {
    // The sinks form a chain: OnFrame gives video packets to depack_, which gives whole units to
    // unitSink_; gather_ joins these into pictures and hands them to frameSink_. current_ is set
    // only while ProcRecvData runs, so a frame that comes out at another time is dropped here.
    // Passing depack_ along lets DeliverFrame take over its buffer in place of a copy.
    frameSink_ = [this](const uint8_t* data, size_t n, uint32_t type, RtpStamps stamps) {
        if (current_) current_->DeliverFrame(data, n, type, stamps, &depack_);
    };
    unitSink_ = [this](const uint8_t* unit, size_t n, RtpStamps stamps) {
        // A picture of the depacketiser's is known from its units' headers: not scanned.
        NalSummary nals;
        if (!depack_.Summary(unit, n, nals)) nals = ScanNals(unit, n);
        gather_.Input(unit, n, stamps, nals, frameSink_);
    };
    frameScan_ = [this](int channel, const uint8_t* bytes, size_t n) { OnFrame(channel, bytes, n); };
}

// Puts everything back to the state before the first request, then sends OPTIONS. The rest of the
// start is driven by the replies: HandleReply sends the next request when the last one is
// answered, so nothing of an earlier connection may be left when the first request goes out.
void CSessRTSP::OnConnSuc(CIOBase& base) {
    auto& session = static_cast<CIRPTransmit&>(base);
    sessionId_.clear();
    // Numbering starts again at 1, so the pending requests have to go too: an old entry with the
    // same number would be taken for the request a new reply answers.
    cseq_ = 0;
    {
        std::lock_guard g(pendingLock_);
        pending_.clear();
    }
    fill_ = 0;
    playing_ = false;
    session.SetPlaying(false);
    depack_.SetParamSetsKnown(false);
    depack_.Reset();
    gather_.Clear();
    // Packets of a new connection can begin in the middle of a group of pictures, so gathering
    // holds back until a key frame.
    gather_.SetWaitIFrame(true);
    tracks_[0] = TrackInfo{0, 1};
    tracks_[1] = TrackInfo{2, 3};
    trackUrl_[0].clear();
    trackUrl_[1].clear();
    // Both tracks count as wanted until the reply to DESCRIBE says which of them are declared.
    setupTrack_[0] = setupTrack_[1] = true;
    gather_.SetParamSets({});
    address_ = MakeSessionAddress(CGlobal::Get().Session(), session.devIdno(), session.channel(), session.streamType(),
                                  CGlobal::Get().InitFlag() != 0, connectedAddress(), serverPort());
    SendRequest(kRtspOptions);
}

// Without a track (-1) the channels and the URL keep their defaults; sessionId_ is empty until the
// first SETUP is answered, and later requests carry what that reply gave.
void CSessRTSP::SendRequest(RtspKind kind, int track, const char* name, const std::string& value) {
    RtspRequest r;
    r.kind = kind;
    r.address = address_;
    r.cseq = ++cseq_;
    r.session = sessionId_;
    if (track >= 0) {
        r.channelLow = tracks_[track].channelRtp;
        r.channelHigh = tracks_[track].channelRtcp;
        r.url = trackUrl_[track];
    }
    if (name) {
        r.paramName = name;
        r.paramValue = value;
    }
    {
        // Noted before the bytes go out: the reply may be handled on another thread before Send
        // returns, and HandleReply ignores a number it does not find.
        std::lock_guard g(pendingLock_);
        pending_[r.cseq] = {kind, track};
    }
    const std::string text = BuildRtspRequest(r);
    Send(text.data(), text.size());
}

// Steps through the wanted tracks, starting from -1. With both wanted the calls give 0, then 1,
// then -1; with only track 1 wanted they give 1, then -1. HandleReply takes -1 as the sign to send
// PLAY.
int CSessRTSP::NextTrack(int after) const {
    for (int t = after + 1; t < 2; ++t)
        if (setupTrack_[t]) return t;
    return -1;
}

void CSessRTSP::SendSetParameter(const char* name, const std::string& value) {
    SendRequest(kRtspSetParameter, -1, name, value);
}

void CSessRTSP::SendClose(CIOBase&) { SendRequest(kRtspTeardown); }

// Bytes take one of two ways. With an empty buffer during play they are read in place; otherwise,
// and for an incomplete tail, they are collected in recv_ and read from there. Once a tail is
// held, the following bytes must go behind it, since they continue the same packet.
int CSessRTSP::ProcRecvData(CIOBase& base, const uint8_t* data, size_t length, const sockaddr_in&) {
    auto& session = static_cast<CIRPTransmit&>(base);
    CountReceived(length);
    current_ = &session;
    // Sized on the first bytes, on the pool's thread: the opening of a session (on the
    // caller's thread) stays cheap.
    if (recv_.size() != kRecvSize) recv_.resize(kRecvSize);
    // While playing and with nothing left over, the packets are read where they lie:
    // only the end of the chunk that does not make a whole packet is kept.
    if (fill_ == 0 && playing_) {
        const size_t used = ReadPackets(session, data, length);
        data += used;
        length -= used;
    }
    while (length > 0 && !session.stopped()) {
        const size_t room = recv_.size() - fill_;
        // The buffer is full and ReadBuffer could use none of it, so what it holds can never be
        // completed. It is given up together with the rest of this chunk, and the picture being
        // gathered goes too, since parts of it are now lost; the next one has to be a key frame.
        if (room == 0) {
            WriteLog(1, "CSessRTSP[%08X]::ProcRecvData nLeaveLen <= 0", unsigned(uintptr_t(this)));
            fill_ = 0;
            gather_.Clear();
            gather_.SetWaitIFrame(true);
            break;
        }
        const size_t k = length < room ? length : room;
        std::memcpy(recv_.data() + fill_, data, k);
        fill_ += k;
        data += k;
        length -= k;
        ReadBuffer(session);
    }
    current_ = nullptr;
    return 0;
}

// Returns how many bytes were used up; the caller keeps the rest until more arrive. The mode is
// looked at again in each round because a reply handled here can change it: when the reply to PLAY
// and the first media packets share a chunk, the packets behind the reply are already read as
// interleaved data.
size_t CSessRTSP::ReadPackets(CIRPTransmit& session, const uint8_t* data, size_t length) {
    size_t pos = 0;
    while (pos < length && !session.stopped()) {
        if (playing_) {
            const InterleavedScan scan = ScanInterleaved(data + pos, length - pos, frameScan_);
            pos += scan.consumed;
            if (scan.skipped) Trace("CSessRTSP::HandleRTPPacket LostPacket");
            // Either the bytes are used up or the last packet is incomplete. Only when the scan
            // stopped at a reply between packets, such as one to SET_PARAMETER during play, does
            // the text parser get its turn.
            if (!scan.rtspFollows) break;
        }
        RtspReply reply;
        size_t consumed = 0;
        const ReplyScan r = ScanRtspReply(reinterpret_cast<const char*>(data + pos), length - pos, reply, consumed);
        if (r == ReplyScan::kNeedMore) break;
        // The body views into the bytes: handle before anything moves.
        if (r == ReplyScan::kReply) HandleReply(session, reply);
        // Bytes that are neither a reply nor the start of one are stepped over as well, by the
        // amount the scan reports.
        pos += consumed;
    }
    return pos;
}

void CSessRTSP::ReadBuffer(CIRPTransmit& session) {
    const size_t pos = ReadPackets(session, recv_.data(), fill_);
    if (pos > 0 && fill_ > 0) {
        // The unread tail moves to the front: with 1000 bytes held and 700 used, the last 300 go
        // to offset 0 and fill_ becomes 300. The two ranges may overlap, hence memmove.
        if (pos < fill_) std::memmove(recv_.data(), recv_.data() + pos, fill_ - pos);
        fill_ = pos < fill_ ? fill_ - pos : 0;
    }
}

// Looks up by number which request the reply belongs to and takes the next step of the start:
// OPTIONS, DESCRIBE, a SETUP for each wanted track, PLAY. The entry is removed when found, so a
// repeated reply, or one with an unknown number, has no effect.
void CSessRTSP::HandleReply(CIRPTransmit& session, const RtspReply& reply) {
    std::pair<int, int> req;
    {
        std::lock_guard g(pendingLock_);
        auto it = pending_.find(reply.cseq);
        if (it == pending_.end()) return;
        req = it->second;
        pending_.erase(it);
    }
    const bool ok = reply.status >= 200 && reply.status < 300;
    switch (req.first) {
    case kRtspOptions:
        // The status is not looked at here: a server that refuses OPTIONS may still answer
        // DESCRIBE.
        SendRequest(kRtspDescribe);
        break;
    case kRtspDescribe: {
        if (!ok) {
            RefuseStart(session, "DESCRIBE", reply.status);
            break;
        }
        ScanSdp(reply.body, tracks_);
        // Tracks the SDP declares are set up, each at the URL its control attribute
        // names (an empty track name when it names none); with no track declared, both.
        const bool any = tracks_[0].present || tracks_[1].present;
        const std::string base = reply.contentBase.empty() ? address_ : reply.contentBase;
        for (int t = 0; t < 2; ++t) {
            setupTrack_[t] = !any || tracks_[t].present;
            trackUrl_[t] = ResolveControl(base, tracks_[t].control);
        }
        // Track 1 is the video track. Its parameter sets go to the gatherer before the first
        // SETUP, so they are in place when packets start to arrive; an empty list tells the
        // depacketiser that none are known from the description.
        const std::vector<uint8_t> sets = DecodeParamSets(tracks_[1].paramSets);
        depack_.SetParamSetsKnown(!sets.empty());
        gather_.SetParamSets(sets);
        SendRequest(kRtspSetup, NextTrack(-1));
        break;
    }
    case kRtspSetup: {
        if (!ok) {
            RefuseStart(session, "SETUP", reply.status);
            break;
        }
        // The first SETUP reply names the session, and the SETUP of a second track already carries
        // that name.
        if (sessionId_.empty()) sessionId_ = SessionId(reply.session);
        const int next = NextTrack(req.second);
        if (next >= 0) SendRequest(kRtspSetup, next);
        else SendRequest(kRtspPlay);
        break;
    }
    case kRtspPlay:
        if (!ok) {
            RefuseStart(session, "PLAY", reply.status);
            break;
        }
        // From here on ReadPackets expects interleaved packets. The session is marked as playing
        // before the started message goes out, so PtzCtrl no longer refuses commands on that
        // account when the message is handled.
        playing_ = true;
        session.SetPlaying(true);
        session.CallBackIOMsg(kMsgStarted);
        MarkConnected(session);
        break;
    default:
        // Replies to SET_PARAMETER and TEARDOWN end here: they only clear their pending entry.
        break;
    }
}

void CSessRTSP::RefuseStart(CIRPTransmit& session, const char* method, unsigned status) {
    WriteLog(2, "CSessRTSP[%08X]::HandleReply %s refused %u", unsigned(uintptr_t(this)), method, status);
    session.Fail(kMsgStreamError);
}

// Sorts packets by interleaved channel: 2 carries the video RTP, 3 its RTCP, 0 the audio and other
// data. Other channels, among them 1, are ignored.
void CSessRTSP::OnFrame(int channel, const uint8_t* bytes, size_t n) {
    switch (channel) {
    case 2:
        depack_.Input(bytes, n, unitSink_);
        break;
    case 3: {
        uint8_t answer[32];
        // Only a packet from which an answer can be made is answered, on the connection it came
        // by.
        if (n >= 2 && MakeSenderReportAnswer(bytes, n, answer)) Send(answer, sizeof answer);
        break;
    }
    case 0: {
        if (n <= 12 || !current_) break;  // not even a header and one byte
        // The top bit of this byte is the RTP marker and not part of the payload type: 0xE1 gives
        // 0x61, which is 97.
        const unsigned pt = bytes[1] & 0x7F;
        uint32_t type;
        if (pt == 97) type = kFrameAudio02;
        else if (pt == 98) type = kFrameAudio99;
        else if (pt == 99) type = kFrameHead;
        else break;
        RtpStamps stamps = ReadRtpStamps(bytes);
        const RtpStamps video = gather_.lastStamps();
        const uint64_t own = uint64_t(stamps.stamp2) << 32 | stamps.stamp1;
        const uint64_t last = uint64_t(video.stamp2) << 32 | video.stamp1;
        // A stamp ahead of the last video stamp is pulled back to it, so that this data does not
        // run ahead of the picture. With the video at 4000, a stamp of 5000 becomes 4000, while
        // 3500 stays as it is. stamp2 is the high half, so both halves have to be joined before
        // comparing.
        if (last < own) stamps = video;
        // The 12 bytes of the fixed RTP header are cut off; the payload goes straight to the
        // session without passing the gatherer.
        current_->DeliverFrame(bytes + 12, n - 12, type, stamps);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// CIRPTransmit

CIRPTransmit::CIRPTransmit() : CIOBase(1, 1, 3, true) {}

CIRPTransmit::~CIRPTransmit() {
    // Has to happen here and not in the base destructor: by then the overrides and members of this
    // class would be gone.
    StopIO();
    ClosePlay();
}

void CIRPTransmit::Shutdown() { ClosePlay(); }

std::unique_ptr<CSessConn> CIRPTransmit::CreateConn() { return std::make_unique<CSessRTSP>(); }

void CIRPTransmit::OnConnected() {
    // The wish for audio outlives a connection, but the server's knowledge of it does not:
    // clearing this makes DoConnected ask again.
    audioSent_ = false;
    // The picture clock starts with the connection, so the silence check allows a full period for
    // the first picture and does not count from one of the previous connection.
    lastVideoTick_ = port::GetTickCount();
    {
        std::lock_guard g(playLock_);
        playWaitI_ = true;
    }
    std::lock_guard g(ptzLock_);
    // Camera commands still waiting were meant for the previous connection and are not sent late
    // on the new one.
    ptz_.clear();
}

void CIRPTransmit::OnReset() {
    playing_ = false;
    pool::WakeTask(this);  // the new start steps at the short period from now on
}

// Steps are short while the session starts. During play a tenth of the silence limit is enough to
// notice a lost connection soon after the limit: a limit of 10000 ms gives 1000 ms, before the
// clamp to the pool's shortest and longest step.
uint32_t CIRPTransmit::StepPeriodMs() const {
    if (!playing_) return kTaskPoolStepMs;
    return std::clamp<uint32_t>(GetTimings().silenceMs / 10, kTaskPoolStepMs, kTaskPoolMaxStepMs);
}

void CIRPTransmit::DoConnected() {
    auto* rtsp = static_cast<CSessRTSP*>(conn());
    if (!rtsp) return;
    // A connection that has gone silent is lost: start over. Bytes that never make a
    // picture (a payload this session cannot unpack) are the same failure.
    const uint32_t now = port::GetTickCount();
    const bool silent = now - rtsp->lastRecvTick() >= GetTimings().silenceMs;
    if (silent || now - lastVideoTick_.load() >= GetTimings().silenceMs) {
        WriteLog(2, "CIRPTransmit[%08X]::DoConnected no %s for %u ms", unsigned(uintptr_t(this)),
                 silent ? "data" : "picture", unsigned(GetTimings().silenceMs));
        Fail(kMsgConnFailed);
        return;
    }
    if (audioRequested_ && !audioSent_) {
        rtsp->SendSetParameter("OpenAudio", "1");
        audioSent_ = true;
    }
    std::array<int, 3> cmd;
    bool more;
    {
        std::lock_guard g(ptzLock_);
        if (ptz_.empty()) return;
        cmd = ptz_.front();
        ptz_.pop_front();
        more = !ptz_.empty();
    }
    // one command a step: the rest follow in the next steps at once, not a
    // playing session's long period apart (a stop right after a start would
    // otherwise leave the camera turning)
    if (more) pool::WakeTask(this);
    rtsp->SendSetParameter("PtzCtrl",
                           std::to_string(cmd[0]) + "," + std::to_string(cmd[1]) + "," + std::to_string(cmd[2]));
}

// Only notes the wish; DoConnected sends the request from a pool step. Clearing audioSent_ makes a
// repeated call send it again.
void CIRPTransmit::RequireAudio() {
    audioRequested_ = true;
    audioSent_ = false;
    pool::WakeTask(this);
}

// Queues a command for DoConnected, or returns 1 when the session is not playing. At most five
// wait: when a sixth comes, the oldest is dropped, so the latest command, often the stop, is kept.
int CIRPTransmit::PtzCtrl(int a, int b, int c) {
    if (!playing_) return 1;
    std::lock_guard g(ptzLock_);
    if (ptz_.size() > 4) ptz_.pop_front();
    ptz_.push_back({a, b, c});
    pool::WakeTask(this);
    return 0;
}

// An open handle is closed first, so after a failure there is no player at all, not the former
// one. Returns 0 on success and 1 without a window or a handle.
int CIRPTransmit::OpenPlay(STREAMPLAY_Window wnd, int stream) {
    if (!wnd) return 1;
    std::lock_guard g(playLock_);
    if (play_) {
        VIDDEC_ClosePlayHandle(play_);
        play_ = 0;
        hasPlay_ = false;
    }
    VIDDEC_PlayHandle h = 0;
    if (VIDDEC_OpenPlayHandle(0, &h) != 0 || !h) return 1;
    VIDDEC_OpenStream(h, nullptr, 0, int32_t(kPlayBufferBytes), stream);
    VIDDEC_SetPlayWnd(h, wnd);
    VIDDEC_SetDisplayCallBack(h, dispUser_, dispCb_);
    VIDDEC_SetDecCallBack(h, decUser_, decCb_);
    VIDDEC_SetUsrDataBack(h, usrUser_, usrCb_);
    // Published only after the stream, the window and the callbacks are set; playLock_ keeps
    // DeliverFrame from feeding the handle before that.
    play_ = h;
    hasPlay_ = true;
    // The new decoder has no reference picture yet, so it has to begin with a key frame.
    playWaitI_ = true;
    return 0;
}

void CIRPTransmit::ClosePlay() {
    std::lock_guard g(playLock_);
    if (play_) VIDDEC_ClosePlayHandle(play_);
    play_ = 0;
    hasPlay_ = false;
}

uint32_t CIRPTransmit::playHandle() {
    std::lock_guard g(playLock_);
    return play_;
}

void CIRPTransmit::SetDecCallBack(void* user, STREAMPLAY_DecCB cb) {
    std::lock_guard g(playLock_);
    decCb_ = cb;
    decUser_ = user;
}

// An open player gets the new callback at once; otherwise it is kept for the next OpenPlay.
void CIRPTransmit::SetDisplayCallBack(void* user, STREAMPLAY_DisplayCB cb) {
    std::lock_guard g(playLock_);
    dispCb_ = cb;
    dispUser_ = user;
    if (play_) VIDDEC_SetDisplayCallBack(play_, user, cb);
}

void CIRPTransmit::SetUsrDataCallBack(void* user, STREAMPLAY_UsrDataCB cb) {
    std::lock_guard g(playLock_);
    usrCb_ = cb;
    usrUser_ = user;
    if (play_) VIDDEC_SetUsrDataBack(play_, user, cb);
}

void CIRPTransmit::SetRawCallBack(void* user, FUNRealDataCB cb) {
    std::lock_guard g(userLock_);
    rawCb_ = cb;
    rawUser_ = user;
}

void CIRPTransmit::SetFramedCallBack(void* user, FUNRealDataCB cb) {
    std::lock_guard g(userLock_);
    framedCb_ = cb;
    framedUser_ = user;
}

// Gives a frame first to the player, directly under playLock_, and then posts it for the raw and
// framed callbacks, which RunCall serves later. The data need only stay valid during this call,
// because the posted frame has its own bytes.
void CIRPTransmit::DeliverFrame(const uint8_t* data, size_t length, uint32_t type, RtpStamps stamps,
                                CH264Depack* owner) {
    const int len = int(length);
    if (type == kFrameVideoI || type == kFrameVideoP) lastVideoTick_ = port::GetTickCount();
    // Checked without the lock to spare it when no player is open; play_ is then read again under
    // the lock, as ClosePlay may have come in between.
    if (hasPlay_.load()) {
        std::lock_guard g(playLock_);
        if (play_) {
            bool skip = false;
            if (playWaitI_) {
                // Only predicted pictures are held back while waiting for a key frame; audio and
                // the other types still reach the decoder.
                if (type == kFrameVideoP) skip = true;
                else if (type == kFrameVideoI) playWaitI_ = false;
            }
            if (!skip) {
                uint32_t tag = 0;
                VIDDEC_GetFrmType(0, type, &tag);
                // On this result the stream is reset, and the predicted pictures that follow would
                // lack their reference, so feeding waits for the next key frame.
                if (VIDDEC_InputFrameData(play_, data, len, tag, stamps.stamp1, stamps.stamp2) == -7) {
                    VIDDEC_ResetStream(play_);
                    playWaitI_ = true;
                }
            }
        }
    }
    // The caller's callbacks run once the session's locks are released: the frame
    // waits behind the framed head that the framed callback is given.
    {
        std::lock_guard g(userLock_);
        // Spares the copy when nobody would get the frame: the framed callback is not given the
        // head type, so on its own it is no reason to post one.
        if (!rawCb_ && !(framedCb_ && type != kFrameHead)) return;
    }
    Posted call;
    call.kind = kPostFrame;
    call.type = type;
    call.args[0] = int(stamps.stamp1);
    call.args[1] = int(stamps.stamp2);
    // A picture still in the depacketiser's buffer is taken with it, the head's room
    // in front: the buffer goes to the callbacks and a spare one takes its place.
    static_assert(kFramedHeadMax == CH264Depack::kHeadroom);
    PostFilled(std::move(call), [&](PostedBytes& bytes) {
        PostedBytes spare = std::move(bytes);
        if (!owner || !owner->Take(data, length, bytes, std::move(spare))) {
            bytes = std::move(spare);  // not taken: still whole
            bytes.resize(kFramedHeadMax + length);
            std::memcpy(bytes.data() + kFramedHeadMax, data, length);
        }
        MakeFramedHead(bytes.data(), type, length, stamps);
    });
}

// Writes the head against the end of the reserved room, so head and frame lie in one piece
// whatever the head's size. If the room were 40 bytes and the head 30, it would start at offset
// 10. A type without a framed form gives 0 and writes nothing.
size_t CIRPTransmit::MakeFramedHead(uint8_t* room, uint32_t type, size_t length, RtpStamps stamps) {
    // The head ends where the frame begins.
    const size_t head = FramedHeadSize(type);
    if (head) WriteFramedHead(room + kFramedHeadMax - head, type, uint32_t(length), stamps.stamp1, stamps.stamp2);
    return head;
}

void CIRPTransmit::RunCall(Posted& call) {
    if (call.kind != kPostFrame) {
        CIOBase::RunCall(call);
        return;
    }
    FUNRealDataCB rawCb, framedCb;
    void *rawUser, *framedUser;
    {
        // The callbacks are copied under the lock and called without it, so a callback may itself
        // set callbacks without blocking on userLock_.
        std::lock_guard g(userLock_);
        rawCb = rawCb_;
        rawUser = rawUser_;
        framedCb = framedCb_;
        framedUser = framedUser_;
    }
    const uint8_t* frame = call.bytes.data() + kFramedHeadMax;
    const int length = int(call.bytes.size() - kFramedHeadMax);
    const int type = int(call.type);
    if (rawCb) rawCb(frame, length, type, call.args[0], call.args[1], rawUser);
    // The size is worked out again from the type, which gives the same value as when
    // MakeFramedHead wrote the head, so going back that far from the frame finds its first byte. A
    // size of 0 means there is no framed form to deliver.
    const int head = int(FramedHeadSize(call.type));
    if (framedCb && head > 0) framedCb(frame - head, head + length, type, call.args[0], call.args[1], framedUser);
}

}  // namespace mediasess
