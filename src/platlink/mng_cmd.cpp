/*
 * Sends management commands to the session server as datagrams and matches the replies by a 16-bit
 * sequence number. Send enters a command in pending_ and waiting_, and SendWaiting releases queued
 * commands while fewer than kMngInFlight are under way. The worker started by StartWork receives
 * replies and regularly calls Scan for resends and timeouts; both paths end in Deliver, which
 * hands a message to a callback until ReleaseMsg takes it back. lock_ guards the queue and the
 * pending commands. refs_ counts the delivery and the handle, and a command leaves pending_ when
 * it drops to zero.
 */
#include "platlink/mng_cmd.h"

#include <chrono>
#include <cstring>

#include "platlink/dir_login.h"
#include "platlink/md5.h"
#include "platlink/plog.h"
#include "platlink/sock_ops.h"
#include "platlink/timings.h"
#include "platwire/cmd_head.h"
#include "port/tick.h"

namespace platlink {
namespace {

// Guards the pointer only: a reference obtained from Instance is no longer valid after Destroy.
std::mutex g_mgrLock;
CIMngCmdMgr* g_mgr = nullptr;

}  // namespace

bool IsMngReply(uint8_t mainType, uint16_t command) {
    static constexpr uint16_t type2[] = {4,  6,  8,  10, 12, 16, 18, 20, 22, 24, 26, 28, 30,
                                         35, 37, 47, 49, 51, 53, 55, 57, 63, 65, 69};
    static constexpr uint16_t type6[] = {2, 8, 20, 24, 28, 30, 35, 37, 39, 41, 43, 55, 71};
    auto in = [command](const auto& list) {
        for (uint16_t c : list)
            if (c == command) return true;
        return false;
    };
    switch (mainType) {
    case 1: return command == 10;
    case 2: return in(type2);
    case 6: return in(type6);
    case 7: return command == 3 || command == 5;
    default: return false;
    }
}

// ---- command ----

CIMngCmd::CIMngCmd(int kind, uint8_t mainType, uint16_t command, const char* idno)
    : kind_(kind), mainType_(mainType), command_(command), retry_(GetRetryCount()) {
    // At most 31 characters are copied and no terminator is written, so the text relies on idno_
    // being zero-filled beforehand.
    if (idno) std::memcpy(idno_.data(), idno, strnlen(idno, 31));
    values_[0] = Addr(idno_.data());
}

std::string CIMngCmd::Md5Text(const char* text, bool upper) {
    // Null and empty text give an empty string, not the digest of an empty text.
    if (!text || !*text) return std::string();
    std::string hex = Md5Hex(text);
    if (upper)
        for (char& c : hex) c = char(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

void CIMngCmd::ParseReply(const uint8_t* body, size_t length) {
    // The two ways of keeping a reply exclude each other, and the number wins. A body is copied
    // only if its length matches keepSize_ exactly; otherwise kept_ stays as it was.
    if (keepFirstU32_) {
        if (length >= 4) keptU32_ = GetU32(body);
    } else if (keepSize_ && length == keepSize_) {
        std::memcpy(kept_.data(), body, length);
    }
}

// ---- manager ----

CIMngCmdMgr& CIMngCmdMgr::Instance() {
    std::lock_guard g(g_mgrLock);
    if (!g_mgr) g_mgr = new CIMngCmdMgr();
    return *g_mgr;
}

void CIMngCmdMgr::Destroy() {
    CIMngCmdMgr* old;
    {
        std::lock_guard g(g_mgrLock);
        old = g_mgr;
        g_mgr = nullptr;
    }
    // Deleted outside g_mgrLock, because the destructor stops the worker, and a callback on that
    // worker calling Instance would block on the lock.
    delete old;
}

CIMngCmdMgr::~CIMngCmdMgr() { StopWork(); }

int CIMngCmdMgr::StartWork() {
    std::lock_guard g(lock_);
    if (thread_.HasThread()) return 1;
    // The socket must exist before the thread, since Run reads from it at once; a failed start
    // closes it again.
    if (CreateUdpSocket(sock_) != 0) return 1;
    if (!thread_.StartFunction([this] { Run(); })) {
        CloseSocket(sock_);
        return 1;
    }
    return 0;
}

int CIMngCmdMgr::StopWork() {
    // The worker is stopped before lock_ is taken: it needs lock_ for replies and scans, so
    // waiting for it with the lock held could deadlock.
    thread_.Stop();
    std::lock_guard g(lock_);
    CloseSocket(sock_);
    // Commands still waiting are given up: the map's references go, and a command
    // nobody else holds is deleted. Delivered messages keep their commands alive.
    waiting_.clear();
    inFlight_ = 0;
    for (auto it = pending_.begin(); it != pending_.end();) {
        CIMngCmd& cmd = *it->second;
        cmd.inFlight_ = false;
        // An undelivered command gives up its delivery reference: without a handle it goes from 1
        // to 0 and is erased, with one from 2 to 1 and stays. After delivery that reference
        // belongs to the message.
        if (!cmd.delivered_) --cmd.refs_;
        if (cmd.refs_ <= 0) it = pending_.erase(it);
        else ++it;
    }
    return 0;
}

void CIMngCmdMgr::RegMsgCB(void* user, FUNMngMsgCB cb) {
    std::lock_guard g(lock_);
    cbUser_ = user;
    cb_ = cb;
}

void CIMngCmdMgr::SetLastSequence(uint16_t seq) {
    std::lock_guard g(lock_);
    lastSeq_ = seq;
}

uint16_t CIMngCmdMgr::SequenceOf(uint32_t handle) const {
    auto cmd = handles_.Get(handle);
    return cmd ? cmd->seq_ : 0;
}

size_t CIMngCmdMgr::PendingCount() const {
    std::lock_guard g(lock_);
    return pending_.size();
}

size_t CIMngCmdMgr::WaitingCount() const {
    std::lock_guard g(lock_);
    return waiting_.size();
}

int CIMngCmdMgr::Send(std::shared_ptr<CIMngCmd> cmd, PLATLINK_HANDLE* out) {
    if (!cmd) return 1;
    CIDirLogin& login = CIDirLogin::Instance();
    if (!login.IsLoggedIn()) return 101;
    std::string host;
    uint16_t port = 0;
    login.GetSessionServer(host, port);
    const std::string session = login.GetSession();
    sockaddr_in dest{};
    // A session server that does not resolve gets nothing (0.0.0.0 is this machine).
    if (Resolve(host.c_str(), port, dest) != 0) return 101;
    // Taken only after the name lookup, which may be slow and would hold up the worker's replies
    // and scans.
    std::lock_guard g(lock_);
    // A sequence still held by a pending command is skipped, so that every reply
    // finds its own command after the counter wrapped.
    uint16_t seq = lastSeq_;
    // The counter wraps from 65535 to 0; if 0 is still pending, the command gets 1. After 65536
    // tries each value has been tested, and the check below refuses the command.
    for (int tries = 0; tries < 65536; ++tries) {
        ++seq;
        if (!pending_.count(seq)) break;
    }
    if (pending_.count(seq)) return 1;
    lastSeq_ = seq;
    cmd->seq_ = seq;
    // This reference stands for the delivery; a caller who asks for a handle adds a second one
    // below.
    cmd->refs_ = 1;
    cmd->dest_ = dest;
    // A body longer than kMngBodyMax is cut, and the head carries the length after the cut.
    const size_t bodyLen = cmd->body_.size() < kMngBodyMax ? cmd->body_.size() : kMngBodyMax;
    MakeCmdHead(cmd->packet_.data(), cmd->mainType_, cmd->command_, uint32_t(kCmdHeadSize + bodyLen), session.c_str(),
                seq);
    if (bodyLen) std::memcpy(cmd->packet_.data() + kCmdHeadSize, cmd->body_.data(), bodyLen);
    cmd->packetLen_ = kCmdHeadSize + bodyLen;
    pending_[seq] = cmd;
    if (out) {
        cmd->handle_ = handles_.Add(cmd);
        *out = cmd->handle_;
        ++cmd->refs_;
    }
    // Sent at once while there is room, else after the commands given before it.
    waiting_.push_back(std::move(cmd));
    SendWaiting();
    return 0;
}

void CIMngCmdMgr::SendPacket(CIMngCmd& cmd) {
    ++cmd.sendCount_;
    cmd.lastSend_ = port::GetTickCount64();
    // The first send time stays fixed through resends, because Scan measures answerWithinMs_ from
    // it.
    if (cmd.sendCount_ == 1) cmd.firstSend_ = cmd.lastSend_;
    // inFlight_ counts commands, not packets, so resending one that is still under way takes no
    // second slot.
    if (!cmd.inFlight_) {
        cmd.inFlight_ = true;
        ++inFlight_;
    }
    SendDatagram(sock_, cmd.packet_.data(), cmd.packetLen_, cmd.dest_, 200);
}

void CIMngCmdMgr::EndFlight(CIMngCmd& cmd) {
    // HandleReply and Deliver both end the flight of the same command; this check lowers the count
    // only once.
    if (!cmd.inFlight_) return;
    cmd.inFlight_ = false;
    --inFlight_;
}

void CIMngCmdMgr::SendWaiting() {
    while (inFlight_ < kMngInFlight && !waiting_.empty()) {
        std::shared_ptr<CIMngCmd> cmd = std::move(waiting_.front());
        waiting_.pop_front();
        // A command may have been released or finished since it was queued; it is then dropped
        // without using a slot. An answered one has sendCount_ back at 0, hence the separate
        // flags.
        if (cmd->refs_ > 0 && !cmd->answered_ && !cmd->delivered_ && cmd->sendCount_ == 0) SendPacket(*cmd);
    }
}

void CIMngCmdMgr::Run() {
    uint8_t buf[kMngPacketSize];
    uint64_t lastScan = port::GetTickCount64();
    while (!thread_.IsStopping()) {
        sockaddr_in from{};
        int n = RecvDatagram(sock_, buf, sizeof buf, &from, 200);
        if (n > 0) HandleDatagram(buf, size_t(n), from);
        if (port::GetTickCount64() - lastScan >= GetTimings().mngScanMs) {
            Scan();
            lastScan = port::GetTickCount64();
        }
    }
}

void CIMngCmdMgr::HandleDatagram(const uint8_t* data, size_t n, const sockaddr_in& from) {
    // Anything shorter than a head must stop here, as the body length n - kCmdHeadSize would wrap
    // to a huge value.
    if (!CheckCmdHead(data, n) || n < kCmdHeadSize) return;
    const CmdHead h = ParseCmdHead(data);
    if (!IsMngReply(h.mainType, h.command)) return;
    HandleReply(h.seq, h.result, data + kCmdHeadSize, n - kCmdHeadSize, from);
}

void CIMngCmdMgr::HandleReply(uint16_t seq, uint8_t result, const uint8_t* body, size_t length,
                              const sockaddr_in& from) {
    std::shared_ptr<CIMngCmd> answered;
    {
        std::lock_guard g(lock_);
        auto it = pending_.find(seq);
        if (it == pending_.end()) return;
        std::shared_ptr<CIMngCmd> cmd = it->second;
        // Only the server the command went to may answer it.
        if (!SameEndpoint(from, cmd->dest_)) return;
        EndFlight(*cmd);  // the server has it, whatever it says
        if (!cmd->answered_ && !cmd->delivered_) {
            // Result 22 to the first send is not taken as the answer: the command stays pending,
            // and Scan sends it again if retry_ allows. After a second send, 22 is delivered like
            // any other result.
            if (result == 22 && cmd->sendCount_ == 1) {
                WriteLog(2, "CIMngCmdMgr[%08X]::DoCmdSMSRtn GPS_ERR_DEV_NO_RESP Retran", unsigned(cmd->handle_));
            } else {
                cmd->answered_ = true;
                cmd->sendCount_ = 0;
                // Parsed before Deliver, so the kept reply data is in place when the callback
                // runs.
                cmd->ParseReply(body, length);
                Deliver(*cmd, result);
                answered = cmd;
            }
        }
        // Without a receiver Deliver has already dropped the delivery reference, so a command
        // without a handle is removed here.
        if (cmd->refs_ <= 0) pending_.erase(seq);
        SendWaiting();
    }
    // Called after lock_ is released; the shared_ptr keeps the command alive even if it has just
    // left pending_.
    if (answered) answered->Answered(result);
}

// The caller holds lock_, and the callback runs under it. The command's own callback goes before
// the manager's, which is used only with a non-null user. The message enters messages_ before the
// call, so that ReleaseMsg can find it from then on.
void CIMngCmdMgr::Deliver(CIMngCmd& cmd, int result) {
    cmd.delivered_ = true;
    EndFlight(cmd);
    auto it = pending_.find(cmd.seq_);
    std::shared_ptr<CIMngCmd> keep = it != pending_.end() ? it->second : nullptr;
    auto box = std::make_unique<MsgBox>();
    box->cmd = keep;
    PLATLINK_MngMsg& m = box->msg;
    m.nKind = cmd.kind_;
    m.nResult = result;
    for (int i = 0; i < 6; ++i) m.nValue[i] = cmd.values_[size_t(i)];
    m.hCmd = cmd.handle_;
    {
        std::lock_guard cg(cmd.lock_);
        if (cmd.cb_) {
            PLATLINK_MngMsg* p = &box->msg;
            messages_[p] = std::move(box);
            cmd.cb_(p, cmd.user_);
            return;
        }
    }
    if (cb_ && cbUser_) {
        PLATLINK_MngMsg* p = &box->msg;
        messages_[p] = std::move(box);
        cb_(p, cbUser_);
        return;
    }
    --cmd.refs_;  // nobody will release a message
}

int CIMngCmdMgr::ReleaseMsg(PLATLINK_MngMsg* msg) {
    std::lock_guard g(lock_);
    auto it = messages_.find(msg);
    if (it == messages_.end()) return 0;  // unknown or released already
    std::shared_ptr<CIMngCmd> cmd = it->second->cmd;
    messages_.erase(it);
    // Ends the delivery reference. At zero the command still holds its sequence until the next
    // Scan or StopWork erases it.
    if (cmd) --cmd->refs_;
    return 0;
}

int CIMngCmdMgr::ReleaseHandle(uint32_t handle) {
    std::lock_guard g(lock_);
    auto cmd = handles_.Remove(handle);
    if (!cmd) return 0;
    {
        std::lock_guard cg(cmd->lock_);
        // The command itself goes on: its result now goes to the manager's callback if one is
        // registered.
        cmd->cb_ = nullptr;
        cmd->user_ = nullptr;
    }
    --cmd->refs_;
    return 0;
}

void CIMngCmdMgr::Scan() {
    std::lock_guard g(lock_);
    const Timings& t = GetTimings();
    const uint64_t now = port::GetTickCount64();
    for (auto it = pending_.begin(); it != pending_.end();) {
        // This copy keeps the command alive while its map entry is erased.
        std::shared_ptr<CIMngCmd> cmd = it->second;
        if (cmd->refs_ <= 0) {
            EndFlight(*cmd);
            it = pending_.erase(it);
            continue;
        }
        // An unanswered command gives its slot back after kMngInFlightMs, so it cannot block the
        // queue; it stays pending and may still be answered.
        if (cmd->inFlight_ && now - cmd->lastSend_ >= kMngInFlightMs) EndFlight(*cmd);
        // A command still waiting for its first send (sendCount_ 0) is neither resent
        // nor timed out here.
        if (!cmd->delivered_ && !cmd->answered_ && cmd->sendCount_ > 0) {
            // An answerWithinMs_ of 0 switches this limit off. Otherwise it ends the command even
            // if resends are left.
            const bool late = cmd->answerWithinMs_ && now - cmd->firstSend_ >= cmd->answerWithinMs_;
            if (late) {
                Deliver(*cmd, 101);
                if (cmd->refs_ <= 0) {
                    it = pending_.erase(it);
                    continue;
                }
            } else if (cmd->sendCount_ < cmd->retry_ && now - cmd->lastSend_ >= t.mngResendMs) {
                // With retry_ 3 the packet goes out three times in all, at least mngResendMs
                // apart; if mngTimeoutMs then passes after the third, the command ends with 101.
                if (inFlight_ < kMngInFlight) SendPacket(*cmd);  // else at a later scan
            } else if (cmd->sendCount_ >= cmd->retry_ && now - cmd->lastSend_ >= t.mngTimeoutMs) {
                Deliver(*cmd, 101);
                if (cmd->refs_ <= 0) {
                    it = pending_.erase(it);
                    continue;
                }
            }
        }
        ++it;
    }
    // Slots freed during this pass go to queued commands at once.
    SendWaiting();
}

}  // namespace platlink
