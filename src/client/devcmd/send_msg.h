#pragma once
// The command sending family behind the command and text window: one base that
// fixes the protocol between window and sender (notify window, text, send to the
// listed devices, a log line for a reply, release of the pending command) and the
// kinds that choose the platform call, the encoding and the length.
//
// Replies arrive on the platform client's thread: the shared callback only posts
// them to the notify window (or releases them when that fails); everything else runs
// on the window's thread. A sender is reached from the callback through a token, so
// a reply that comes after the sender went is released, never delivered into it.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "devcmd_text.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "platlink/platlink.h"
#include "port/codepage.h"
#include "port/winmsg.h"

namespace fddevcmd {

// Where management replies wait for their window: the platform's callback (its
// thread) queues each reply and posts the window one coalesced notice; the window
// takes the replies on its own thread, a slice at a time. Replies that arrive after
// the inbox went, or for a window that is gone, are released at once.
class CMngReplyInbox {
public:
    CMngReplyInbox();
    ~CMngReplyInbox();  // releases the replies still queued
    CMngReplyInbox(const CMngReplyInbox&) = delete;
    CMngReplyInbox& operator=(const CMngReplyInbox&) = delete;

    void SetNotify(port::HWND window, port::UINT message);
    // The user value of the platform calls (with OnReply as their callback).
    void* Token() const { return reinterpret_cast<void*>(token_); }
    // A user value of its own for one send (`tag` non-zero): its replies come out of
    // Take with that tag, so that a reply is matched to the send it answers.
    void* TagToken(uint32_t tag);
    // The next queued reply (the caller releases it), or null; `tag` gets the tag of
    // the token it came through (0: Token()).
    PLATLINK_MngMsg* Take(uint32_t* tag = nullptr);
    static void OnReply(PLATLINK_MngMsg* msg, void* user);

private:
    uintptr_t token_ = 0;
};

class CSendMsg {
public:
    CSendMsg();
    virtual ~CSendMsg();
    CSendMsg(const CSendMsg&) = delete;
    CSendMsg& operator=(const CSendMsg&) = delete;

    virtual void SetNotify(port::HWND window, port::UINT message);
    // The log line for one reply; releases the reply. The base gives an empty line.
    virtual std::wstring FormatReply(PLATLINK_MngMsg* msg);
    virtual void SetText(const std::wstring& text) { text_ = text; }
    // Sends the stored text to the devices (ids in list order). The base sends nothing.
    // The number of commands the platform took.
    virtual int Send(const std::vector<fleetbase::DeviceId>& deviceIds);
    virtual void ReleaseHandle();
    // The bytes the stored text takes as the call carries it and the most the call
    // carries (a text that does not fit is not sent; the base sends no text).
    struct TextSize {
        size_t needed = 0, limit = SIZE_MAX;
        bool exact = true;  // false: a character the call's encoding cannot hold
        bool fits() const { return exact && needed <= limit; }
    };
    virtual TextSize SizeOfText() const { return {}; }

    const std::wstring& text() const { return text_; }
    // The next reply waiting for the window (posted as a notice with no message);
    // `sendNo` gets the number of the send it answers.
    PLATLINK_MngMsg* TakeReply(uint32_t* sendNo = nullptr) { return inbox_.Take(sendNo); }
    // The number of the last send (1, 2, ...; 0 before the first): each send's replies
    // carry their own, so a late answer to an earlier send is never taken for the last.
    uint32_t lastSend() const { return sendNo_; }
    // The rows the sends were for are gone: from now on the answers of every send so far
    // count as earlier ones (their own log lines only).
    void ForgetSends() { ++sendNo_; }
    PLATLINK_HANDLE handle() const { return handle_; }
    // The devices whose command of the last send the platform client did not take
    // (those get no reply: the window says so in their rows).
    const std::vector<fleetbase::DeviceId>& refused() const { return refused_; }
    // The platform's shared reply callback (its thread): queues and notifies, else releases.
    static void OnReply(PLATLINK_MngMsg* msg, void* user) { CMngReplyInbox::OnReply(msg, user); }

protected:
    // Starts a send: its number and the user value its platform calls carry.
    void* NextSendToken() { return inbox_.TagToken(++sendNo_); }

    std::wstring text_;
    PLATLINK_HANDLE handle_ = 0;
    std::vector<fleetbase::DeviceId> refused_;

private:
    CMngReplyInbox inbox_;
    uint32_t sendNo_ = 0;
};

// Kind 1: a text message to every listed device.
class CSendMsgTTS : public CSendMsg {
public:
    int Send(const std::vector<fleetbase::DeviceId>& deviceIds) override;
    std::wstring FormatReply(PLATLINK_MngMsg* msg) override;
    TextSize SizeOfText() const override;
    // The options the next sends and replies use (the server's by default).
    void SetTextOptionsForTesting(const TextOptions& o) { options_ = o, fixedOptions_ = true; }

private:
    TextOptions Options() const { return fixedOptions_ ? options_ : ServerTextOptions(); }
    TextOptions options_;
    bool fixedOptions_ = false;
};

// Kinds 16 and 256 keep the base's behaviour.
class CSendMsgCMD : public CSendMsg {};
class CSendMsgSMS : public CSendMsg {};

// Kind 4096: transparent serial-port data to the first listed device that exists.
class CSendMsgTranceData : public CSendMsg {
public:
    static constexpr size_t kMaxBytes = 256;
    int Send(const std::vector<fleetbase::DeviceId>& deviceIds) override;
    std::wstring FormatReply(PLATLINK_MngMsg* msg) override;
    TextSize SizeOfText() const override;
};

// 1, 16, 256 and 4096 give a sender; any other type none.
std::unique_ptr<CSendMsg> CreateSendMsg(int type);

}  // namespace fddevcmd
