#pragma once
// Management commands: short commands to devices and to the platform, one UDP
// datagram each, numbered with a 16-bit sequence, resent while unanswered, given up
// after a fixed time, and delivered to the caller as a message record.
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/thread_base.h"
#include "platlink/platlink.h"
#include "port/handle_table.h"

namespace platlink {

inline constexpr size_t kMngPacketSize = 1460;
inline constexpr size_t kMngBodyMax = kMngPacketSize - 48;
inline constexpr int kMngKindSnapshot = 34;  // the latest-snapshot command's own kind
// Datagrams on their way at once: a burst of commands (a text to a thousand vehicles)
// would overrun the receive buffers of the server and of this socket, and what they
// drop is lost. The others wait in order and go out as answers come back.
inline constexpr size_t kMngInFlight = 64;
// A datagram without an answer stops counting as on its way after this long, so that
// a silent server slows the queue down without stopping it.
inline constexpr uint64_t kMngInFlightMs = 1000;

class CIMngCmd {
public:
    CIMngCmd(int kind, uint8_t mainType, uint16_t command, const char* idno = nullptr);
    virtual ~CIMngCmd() = default;
    CIMngCmd(const CIMngCmd&) = delete;
    CIMngCmd& operator=(const CIMngCmd&) = delete;

    int kind() const { return kind_; }
    uint8_t mainType() const { return mainType_; }
    uint16_t command() const { return command_; }
    const std::vector<uint8_t>& body() const { return body_; }
    intptr_t Value(int i) const { return values_[size_t(i - 1)]; }
    void SetCallback(void* user, FUNMngMsgCB cb) {
        std::lock_guard g(lock_);
        user_ = user, cb_ = cb;
    }
    // The reply body (the kinds that keep data).
    virtual void ParseReply(const uint8_t* body, size_t length);
    // The server's answer to this command, once (called outside the manager's lock).
    virtual void Answered(int result) { (void)result; }

protected:
    friend class CIMngCmdMgr;
    // Keeps a reply of exactly `size` bytes (0: none kept).
    void KeepExact(size_t size) { keepSize_ = size, keepFirstU32_ = false; }
    // Keeps the first u32 of any reply of at least 4 bytes.
    void KeepFirstU32() { keepFirstU32_ = true; }
    intptr_t Addr(const void* p) const { return reinterpret_cast<intptr_t>(p); }
    static std::string Md5Text(const char* text, bool upper);

    int kind_;
    uint8_t mainType_;
    uint16_t command_;
    std::array<char, 32> idno_{};
    std::vector<uint8_t> body_;
    std::array<intptr_t, 6> values_{};
    std::vector<uint8_t> kept_;
    size_t keepSize_ = 0;
    bool keepFirstU32_ = false;
    uint32_t keptU32_ = 0;
    std::vector<std::string> texts_;  // texts the message values point at
    int retry_ = 2;
    // Given up (result 101) this long after the first send whatever the resends (0: the
    // library's resend and time-out rule alone).
    uint32_t answerWithinMs_ = 0;

private:
    uint16_t seq_ = 0;
    std::atomic<int> refs_{0};
    int sendCount_ = 0;
    uint64_t lastSend_ = 0;
    uint64_t firstSend_ = 0;
    bool inFlight_ = false;  // counted in the manager's datagrams on their way
    bool answered_ = false;
    bool delivered_ = false;
    std::array<uint8_t, kMngPacketSize> packet_{};
    size_t packetLen_ = 0;
    sockaddr_in dest_{};
    uint32_t handle_ = 0;
    std::recursive_mutex lock_;
    void* user_ = nullptr;
    FUNMngMsgCB cb_ = nullptr;
};

class CIMngCmdMgr {
public:
    static CIMngCmdMgr& Instance();
    static void Destroy();

    int StartWork();
    int StopWork();
    void RegMsgCB(void* user, FUNMngMsgCB cb);
    int ReleaseMsg(PLATLINK_MngMsg* msg);
    int ReleaseHandle(uint32_t handle);
    // 0 when sent, 101 without a login (the command is dropped).
    int Send(std::shared_ptr<CIMngCmd> cmd, PLATLINK_HANDLE* out);
    // Commands still held (pending or waiting for their references).
    size_t PendingCount() const;
    // Commands not sent yet, waiting for room among the datagrams on their way.
    size_t WaitingCount() const;
    // The sequence the next command would start searching from.
    void SetLastSequence(uint16_t seq);
    uint16_t SequenceOf(uint32_t handle) const;

private:
    CIMngCmdMgr() = default;
    ~CIMngCmdMgr();
    void Run();
    void HandleDatagram(const uint8_t* data, size_t n, const sockaddr_in& from);
    void HandleReply(uint16_t seq, uint8_t result, const uint8_t* body, size_t length, const sockaddr_in& from);
    void Deliver(CIMngCmd& cmd, int result);
    void Scan();
    void SendPacket(CIMngCmd& cmd);
    void EndFlight(CIMngCmd& cmd);
    // Sends waiting commands while there is room among the datagrams on their way.
    void SendWaiting();

    mutable std::recursive_mutex lock_;
    CThreadBase thread_;
    std::map<uint16_t, std::shared_ptr<CIMngCmd>> pending_;
    std::deque<std::shared_ptr<CIMngCmd>> waiting_;  // in the order they were given
    size_t inFlight_ = 0;
    FUNMngMsgCB cb_ = nullptr;
    void* cbUser_ = nullptr;
    uint16_t lastSeq_ = 0;
    int sock_ = -1;
    struct MsgBox {
        PLATLINK_MngMsg msg;
        std::shared_ptr<CIMngCmd> cmd;
    };
    std::map<const PLATLINK_MngMsg*, std::unique_ptr<MsgBox>> messages_;
    port::HandleTable<CIMngCmd> handles_;
};

// Reply (main type, command) pairs the manager takes.
bool IsMngReply(uint8_t mainType, uint16_t command);

}  // namespace platlink
