/*
 * Sends a text or raw bytes to devices through the platform client and brings the replies back to
 * the window's thread. The platform is given a number instead of a pointer as its user value;
 * OnReply looks that number up in two global tables under g_lock, queues the reply with the tag of
 * its send and posts a notice. The window then takes each reply and hands it to FormatReply, which
 * releases it. SetNotify must come before the first send, because a reply for an inbox without a
 * window is released at once.
 */
#include "send_msg.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/settings/records.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/ui/portui.h"

namespace fddevcmd {

namespace {

// The queue owns msg until Take hands it to the caller. A tag of 0 means the reply came through
// the inbox's own token.
struct Queued {
    PLATLINK_MngMsg* msg = nullptr;
    uint32_t tag = 0;
};
struct Inbox {
    port::HWND window = 0;
    port::UINT message = 0;
    std::deque<Queued> replies;
    // Kept so that the destructor can clear g_tags. A send's token stays valid until then, so late
    // replies still find their tag.
    std::vector<uintptr_t> tagTokens;
};
struct TagOf {
    uintptr_t inbox = 0;
    uint32_t tag = 0;
};

// token -> the inbox of a sender; a token leaves with its inbox; the tokens of single
// sends name their inbox and their send
std::mutex g_lock;
std::unordered_map<uintptr_t, Inbox> g_inboxes;
std::unordered_map<uintptr_t, TagOf> g_tags;
// Inboxes and sends draw from the same counter, so a number is not a key in both maps and
// FindInbox can try g_tags first. Starting at 1 keeps a token from being a null user value.
uintptr_t g_nextToken = 1;

// The inbox a user value reaches (with the send's tag), or none (g_lock held).
Inbox* FindInbox(uintptr_t token, uint32_t* tag) {
    *tag = 0;
    // With inbox 1 and a send tagged 3 under token 2, the value 2 gives tag 3 and goes on as token
    // 1, while the value 1 is not found here and keeps tag 0.
    if (const auto t = g_tags.find(token); t != g_tags.end()) {
        *tag = t->second.tag;
        token = t->second.inbox;
    }
    const auto it = g_inboxes.find(token);
    return it == g_inboxes.end() ? nullptr : &it->second;
}

}  // namespace

TextOptions ServerTextOptions() {
    const _tagGPSAppInfo info = COMMONAPP_GetAppInfo();
    return TextOptions{info.cUtf8, info.cMapTextLevel};
}

CMngReplyInbox::CMngReplyInbox() {
    std::lock_guard g(g_lock);
    token_ = g_nextToken++;
    g_inboxes[token_] = Inbox{};
}

CMngReplyInbox::~CMngReplyInbox() {
    std::deque<Queued> left;
    {
        std::lock_guard g(g_lock);
        if (auto it = g_inboxes.find(token_); it != g_inboxes.end()) {
            // Swapped out so that the platform's release calls run after g_lock is dropped. Once
            // the entries are erased, a later reply finds no inbox.
            left.swap(it->second.replies);
            for (uintptr_t t : it->second.tagTokens) g_tags.erase(t);
            g_inboxes.erase(it);
        }
    }
    for (const Queued& q : left) PLATLINK_MCReleaseMsg(q.msg);
}

void* CMngReplyInbox::TagToken(uint32_t tag) {
    std::lock_guard g(g_lock);
    const uintptr_t t = g_nextToken++;
    g_tags[t] = TagOf{token_, tag};
    g_inboxes[token_].tagTokens.push_back(t);
    return reinterpret_cast<void*>(t);
}

void CMngReplyInbox::SetNotify(port::HWND window, port::UINT message) {
    std::lock_guard g(g_lock);
    Inbox& box = g_inboxes[token_];
    box.window = window;
    box.message = message;
}

PLATLINK_MngMsg* CMngReplyInbox::Take(uint32_t* tag) {
    if (tag) *tag = 0;
    std::lock_guard g(g_lock);
    auto it = g_inboxes.find(token_);
    if (it == g_inboxes.end() || it->second.replies.empty()) return nullptr;
    const Queued q = it->second.replies.front();
    it->second.replies.pop_front();
    if (tag) *tag = q.tag;
    return q.msg;
}

void CMngReplyInbox::OnReply(PLATLINK_MngMsg* msg, void* user) {
    if (!msg) return;
    port::HWND window = 0;
    port::UINT message = 0;
    uintptr_t inboxToken = 0;
    {
        std::lock_guard g(g_lock);
        uint32_t tag = 0;
        Inbox* box = FindInbox(reinterpret_cast<uintptr_t>(user), &tag);
        if (box && box->window) {
            // Queued before the notice is posted, so the window finds the reply when the notice
            // reaches it. Window and message are copied out because the post runs without the
            // lock.
            box->replies.push_back(Queued{msg, tag});
            window = box->window, message = box->message;
            inboxToken = tag ? g_tags[reinterpret_cast<uintptr_t>(user)].inbox : reinterpret_cast<uintptr_t>(user);
        }
    }
    // Still 0 when the inbox is gone or has no window. The reply was not queued in either case, so
    // it has to be released here.
    if (!window) {
        PLATLINK_MCReleaseMsg(msg);
        return;
    }
    // one notice stands for every reply queued before it is handled
    if (portui::PostCoalesced(window, message, 0, 0)) return;
    // the window is gone: what it would have taken is released
    std::deque<Queued> left;
    {
        std::lock_guard g(g_lock);
        // The inbox may have been destroyed since the lock was dropped, so it is looked up again
        // by number instead of through the earlier pointer.
        if (auto it = g_inboxes.find(inboxToken); it != g_inboxes.end()) left.swap(it->second.replies);
    }
    for (const Queued& q : left) PLATLINK_MCReleaseMsg(q.msg);
}

CSendMsg::CSendMsg() = default;

CSendMsg::~CSendMsg() { ReleaseHandle(); }

void CSendMsg::SetNotify(port::HWND window, port::UINT message) { inbox_.SetNotify(window, message); }

std::wstring CSendMsg::FormatReply(PLATLINK_MngMsg* msg) {
    if (msg) PLATLINK_MCReleaseMsg(msg);
    return {};
}

int CSendMsg::Send(const std::vector<fleetbase::DeviceId>&) { return 0; }

void CSendMsg::ReleaseHandle() {
    // Zeroing the handle lets Send, FormatReply and the destructor each call this without a second
    // release.
    if (handle_) PLATLINK_MCReleaseHandle(handle_);
    handle_ = 0;
}

CSendMsg::TextSize CSendMsgTTS::SizeOfText() const {
    // Encodes just as Send does, so the size reported is that of the bytes that would go out. The
    // limit depends on the call the encoding chose.
    const DeviceText t = EncodeDeviceText(text_, Options());
    return {t.needed, TextByteLimit(t.call), t.exact};
}

CSendMsg::TextSize CSendMsgTranceData::SizeOfText() const {
    const FieldText t = EncodeFieldText(text_, false, kMaxBytes);
    return {t.needed, t.limit, t.exact};
}

int CSendMsgTTS::Send(const std::vector<fleetbase::DeviceId>& deviceIds) {
    refused_.clear();
    const TextOptions o = Options();
    const DeviceText t = EncodeDeviceText(text_, o);
    if (!t.whole()) return 0;  // never a cut or altered text: the window said so
    // One token serves the whole list, so the replies share a send number and are told apart by
    // the device id they carry. It is taken after the check above, so a text that is not sent uses
    // up no number.
    void* token = NextSendToken();
    int sent = 0;
    for (fleetbase::DeviceId id : deviceIds) {
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByID(id.value);
        // An unknown device is neither counted nor refused: of three ids, one unknown and one
        // turned down by the call, the result is 1 and refused_ holds one id.
        if (!device) continue;
        const char* idno = COMMONDEV_GetIDNOForChar(device);
        int r = 0;
        switch (t.call) {
        case TextCall::Send: r = PLATLINK_MCSendText(idno, t.bytes.c_str(), token, &CSendMsg::OnReply); break;
        case TextCall::SendEx: r = PLATLINK_MCSendTextEx(idno, t.bytes.c_str(), token, &CSendMsg::OnReply); break;
        case TextCall::SendMoreEx:
            r = PLATLINK_MCSendTextMoreEx(idno, t.bytes.c_str(), token, &CSendMsg::OnReply);
            break;
        }
        if (r == 0) ++sent;
        else refused_.push_back(id);
    }
    return sent;
}

std::wstring CSendMsgTTS::FormatReply(PLATLINK_MngMsg* msg) {
    std::wstring line;
    if (!msg) return line;
    const char* idno = reinterpret_cast<const char*>(msg->nValue[0]);
    const FleetHandle vehicle = idno && *idno ? COMMONMGRVEHI_FindVehicleFromDev(idno) : 0;
    if (vehicle && msg->nResult != 0) {
        const std::wstring text = DecodeDeviceText(reinterpret_cast<const char*>(msg->nValue[1]), Options());
        line = COMMONVEHICLE_GetDevStr(vehicle, 1) + L":(" + text + L")" + CLanguage::GetInstance()->GetString(39717);
    }
    // Released last, because the device id and the text are read through pointers held in the
    // reply.
    PLATLINK_MCReleaseMsg(msg);
    return line;
}

int CSendMsgTranceData::Send(const std::vector<fleetbase::DeviceId>& deviceIds) {
    refused_.clear();
    const FieldText t = EncodeFieldText(text_, false, kMaxBytes);
    if (!t.fits()) return 0;  // never cut or altered: the window said so
    const std::string& bytes = t.bytes;
    for (fleetbase::DeviceId id : deviceIds) {
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByID(id.value);
        if (!device) continue;
        ReleaseHandle();  // never more than one pending (the window waits for the reply)
        void* token = NextSendToken();
        const int r = PLATLINK_MCTransparentPortData(COMMONDEV_GetIDNOForChar(device), 0, bytes.data(),
                                                     int(bytes.size()), token, &CSendMsg::OnReply, &handle_);
        if (r != 0) {
            // Cleared so that ReleaseHandle does not release a handle from a call that failed.
            handle_ = 0;
            refused_.push_back(id);
        }
        // The first device found ends the loop whatever the call gave: for ids 5, 7 and 9 with 5
        // unknown, only 7 is tried, even when it is refused.
        return r == 0 ? 1 : 0;
    }
    return 0;
}

std::wstring CSendMsgTranceData::FormatReply(PLATLINK_MngMsg* msg) {
    std::wstring line;
    // only the answer of the send waiting for it: a reply of another command is not its outcome
    if (msg && handle_ && msg->hCmd == handle_) {
        if (msg->nResult != 0) line = GETErrorString(msg->nResult);
        // handle_ becomes 0 here, so a further reply to the same command gives an empty line.
        ReleaseHandle();
    }
    if (msg) PLATLINK_MCReleaseMsg(msg);
    return line;
}

std::unique_ptr<CSendMsg> CreateSendMsg(int type) {
    switch (type) {
    case 1: return std::make_unique<CSendMsgTTS>();
    case 16: return std::make_unique<CSendMsgCMD>();
    case 256: return std::make_unique<CSendMsgSMS>();
    case 4096: return std::make_unique<CSendMsgTranceData>();
    default: return nullptr;
    }
}

}  // namespace fddevcmd
