#include "send_msg.h"

#include <mutex>
#include <unordered_map>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/settings/records.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/ui/portui.h"

namespace fddevcmd {

namespace {

struct Inbox {
    port::HWND window = 0;
    port::UINT message = 0;
    std::deque<PLATLINK_MngMsg*> replies;
};

// token -> the inbox of a sender; a token leaves with its inbox
std::mutex g_lock;
std::unordered_map<uintptr_t, Inbox> g_inboxes;
uintptr_t g_nextToken = 1;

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
    std::deque<PLATLINK_MngMsg*> left;
    {
        std::lock_guard g(g_lock);
        if (auto it = g_inboxes.find(token_); it != g_inboxes.end()) {
            left.swap(it->second.replies);
            g_inboxes.erase(it);
        }
    }
    for (PLATLINK_MngMsg* m : left) PLATLINK_MCReleaseMsg(m);
}

void CMngReplyInbox::SetNotify(port::HWND window, port::UINT message) {
    std::lock_guard g(g_lock);
    Inbox& box = g_inboxes[token_];
    box.window = window;
    box.message = message;
}

PLATLINK_MngMsg* CMngReplyInbox::Take() {
    std::lock_guard g(g_lock);
    auto it = g_inboxes.find(token_);
    if (it == g_inboxes.end() || it->second.replies.empty()) return nullptr;
    PLATLINK_MngMsg* m = it->second.replies.front();
    it->second.replies.pop_front();
    return m;
}

void CMngReplyInbox::OnReply(PLATLINK_MngMsg* msg, void* user) {
    if (!msg) return;
    port::HWND window = 0;
    port::UINT message = 0;
    {
        std::lock_guard g(g_lock);
        const auto it = g_inboxes.find(reinterpret_cast<uintptr_t>(user));
        if (it != g_inboxes.end() && it->second.window) {
            it->second.replies.push_back(msg);
            window = it->second.window, message = it->second.message;
        }
    }
    if (!window) {
        PLATLINK_MCReleaseMsg(msg);
        return;
    }
    // one notice stands for every reply queued before it is handled
    if (portui::PostCoalesced(window, message, 0, 0)) return;
    // the window is gone: what it would have taken is released
    std::deque<PLATLINK_MngMsg*> left;
    {
        std::lock_guard g(g_lock);
        if (auto it = g_inboxes.find(reinterpret_cast<uintptr_t>(user)); it != g_inboxes.end())
            left.swap(it->second.replies);
    }
    for (PLATLINK_MngMsg* m : left) PLATLINK_MCReleaseMsg(m);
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
    if (handle_) PLATLINK_MCReleaseHandle(handle_);
    handle_ = 0;
}

CSendMsg::TextSize CSendMsgTTS::SizeOfText() const {
    const DeviceText t = EncodeDeviceText(text_, Options());
    return {t.needed, TextByteLimit(t.call)};
}

int CSendMsgTTS::Send(const std::vector<fleetbase::DeviceId>& deviceIds) {
    const TextOptions o = Options();
    const DeviceText t = EncodeDeviceText(text_, o);
    if (!t.whole()) return 0;  // never a cut text: the window said so
    int sent = 0;
    for (fleetbase::DeviceId id : deviceIds) {
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByID(id.value);
        if (!device) continue;
        const char* idno = COMMONDEV_GetIDNOForChar(device);
        int r = 0;
        switch (t.call) {
        case TextCall::Send: r = PLATLINK_MCSendText(idno, t.bytes.c_str(), UserToken(), &CSendMsg::OnReply); break;
        case TextCall::SendEx: r = PLATLINK_MCSendTextEx(idno, t.bytes.c_str(), UserToken(), &CSendMsg::OnReply); break;
        case TextCall::SendMoreEx:
            r = PLATLINK_MCSendTextMoreEx(idno, t.bytes.c_str(), UserToken(), &CSendMsg::OnReply);
            break;
        }
        if (r == 0) ++sent;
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
    PLATLINK_MCReleaseMsg(msg);
    return line;
}

int CSendMsgTranceData::Send(const std::vector<fleetbase::DeviceId>& deviceIds) {
    const std::string bytes = port::WideToAnsi(text_);
    if (bytes.size() > kMaxBytes) return 0;  // never cut: the window said so
    for (fleetbase::DeviceId id : deviceIds) {
        const FleetHandle device = COMMONMGRDEV_FindDvsDeviceByID(id.value);
        if (!device) continue;
        ReleaseHandle();  // never more than one pending (the window waits for the reply)
        const int r = PLATLINK_MCTransparentPortData(COMMONDEV_GetIDNOForChar(device), 0, bytes.data(),
                                                     int(bytes.size()), UserToken(), &CSendMsg::OnReply, &handle_);
        if (r != 0) handle_ = 0;
        return r == 0 ? 1 : 0;
    }
    return 0;
}

std::wstring CSendMsgTranceData::FormatReply(PLATLINK_MngMsg* msg) {
    std::wstring line;
    if (msg && handle_) {
        if (msg->nResult != 0) line = GETErrorString(msg->nResult);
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
