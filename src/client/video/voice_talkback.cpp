/*
 * Opens, runs and closes sessions of the media library (talkback, channel monitoring, broadcast)
 * and sends device calls over HTTP. Each session class keeps one library handle, where 0 means
 * idle; Start stores it only once the library runs, and Stop stops, closes and zeroes it. Library
 * statuses go through one static callback that posts to a window. A device call travels from
 * DevCall to a worker thread, through the blocking Request and ParseReply, and back to the GUI
 * thread as a queued call. The workers sit in one process-wide list, which is joined at exit.
 */
#include "voice_talkback.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <sys/socket.h>
#include <unistd.h>

#include "client/controls/client_helpers.h"
#include "client/shell/http_request.h"
#include "video_links.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "foundation/socket_helpers.h"
#include "mediasess/mediasess.h"
#include "port/codepage.h"

namespace {

// The object sits in a slot so that Release can destroy it and the next Instance() builds a new
// one. A reference kept from before Release is then dangling, and the new object has no notify
// window until SetNotify is called again.
std::unique_ptr<CVoiceTalkback>& TalkbackSlot() {
    static std::unique_ptr<CVoiceTalkback> slot;
    return slot;
}
std::unique_ptr<CVoiceMonitor>& MonitorSlot() {
    static std::unique_ptr<CVoiceMonitor> slot;
    return slot;
}

// Device-call workers: each one that ended is joined when the next call starts (and
// the rest at exit), so finished threads do not pile up.
struct CallWorkers {
    struct Worker {
        std::thread thread;
        // Shared by the list and the thread, so the flag stays at one address while the Worker
        // itself is moved between vectors.
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex lock;
    std::vector<Worker> workers;
    // Destroying a std::thread that is still joinable ends the program, so the rest must be joined
    // here.
    ~CallWorkers() { JoinAll(); }
    void Start(std::function<void()> work) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Ended workers are moved out under the lock and joined after it is released.
        std::vector<Worker> ended;
        {
            std::lock_guard g(lock);
            for (auto it = workers.begin(); it != workers.end();) {
                if (it->done->load()) {
                    ended.push_back(std::move(*it));
                    it = workers.erase(it);
                } else {
                    ++it;
                }
            }
            // The thread is created while the lock is held, so JoinAll cannot run between its
            // start and its entry in the list. The flag is set as its last step. An exception
            // leaving work() would end the program.
            workers.push_back({std::thread([work = std::move(work), done] {
                                   work();
                                   *done = true;
                               }),
                               done});
        }
        for (Worker& w : ended) w.thread.join();  // they ended: no wait
    }
    // The calls still running (a worker that ended waits to be joined by the next call).
    size_t Count() {
        std::lock_guard g(lock);
        size_t running = 0;
        for (const Worker& w : workers) running += w.done->load() ? 0 : 1;
        return running;
    }
    // Takes the whole list under the lock and waits without it, so Start and Count are not held
    // up. A call started during the wait goes into the emptied list and is not waited for.
    void JoinAll() {
        std::vector<Worker> mine;
        {
            std::lock_guard g(lock);
            mine.swap(workers);
        }
        for (auto& w : mine)
            if (w.thread.joinable()) w.thread.join();
    }
};
CallWorkers& Workers() {
    static CallWorkers w;
    return w;
}

}  // namespace

// `user` must be a CVoiceNotify pointer, which is why each Start casts `this` to that base before
// handing it over as void*.
void CVoiceNotify::MsgCB(int status, void* user) {
    auto* self = static_cast<CVoiceNotify*>(user);
    if (!self) return;
    // Read once, so the window tested is also the one posted to.
    const port::HWND hwnd = self->m_hwnd.load();
    if (hwnd) port::PostMessage(hwnd, self->m_msg.load(), port::WPARAM(intptr_t(status)), 0);
}

// ---- talkback ----

CVoiceTalkback& CVoiceTalkback::Instance() {
    auto& slot = TalkbackSlot();
    if (!slot) slot = std::make_unique<CVoiceTalkback>();
    return *slot;
}

void CVoiceTalkback::Release() { TalkbackSlot().reset(); }

CVoiceTalkback::~CVoiceTalkback() { Stop(); }

// Returns 0 when talkback runs, 1 when one is already running or no handle came back, else the
// library's code.
int CVoiceTalkback::Start(const std::wstring& identity, int channel) {
    if (m_hTalk) return 1;
    MEDIASESS_HANDLE h = 0;
    const std::string idno = port::WideToAnsi(identity);
    int rc = MEDIASESS_TBOpenTalkback(idno.c_str(), channel, 0, &h);
    if (rc != 0 || !h) return rc ? rc : 1;
    // The callback is set before the start, so a status reported while starting already reaches
    // the window.
    MEDIASESS_TBSetTalkbackMsgCallBack(h, static_cast<CVoiceNotify*>(this), &CVoiceNotify::MsgCB);
    rc = MEDIASESS_TBStartTalkback(h);
    if (rc != 0) {
        MEDIASESS_TBCloseTalkback(h);
        return rc;
    }
    // Set only now: after a failed start the object is still idle and can be started again.
    m_hTalk = h;
    m_identity = identity;
    return 0;
}

int CVoiceTalkback::Stop() {
    if (!m_hTalk) return 1;
    MEDIASESS_TBStopTalkback(m_hTalk);
    MEDIASESS_TBCloseTalkback(m_hTalk);
    m_hTalk = 0;
    m_identity.clear();
    return 0;
}

int CVoiceTalkback::PlaySound() {
    if (!m_hTalk) return 1;
    MEDIASESS_TBPlaySound(m_hTalk, 1);
    return 0;
}

void CVoiceTalkback::SetVolume(int volume) {
    // Without a session the volume is dropped, not kept for the next start.
    if (m_hTalk) MEDIASESS_TBSetVolume(m_hTalk, volume);
}

// ---- monitoring ----

CVoiceMonitor& CVoiceMonitor::Instance() {
    auto& slot = MonitorSlot();
    if (!slot) slot = std::make_unique<CVoiceMonitor>();
    return *slot;
}

void CVoiceMonitor::Release() { MonitorSlot().reset(); }

CVoiceMonitor::~CVoiceMonitor() { Stop(); }

// Finds the device identity and the library's channel number first, then opens and starts as
// talkback does. Returns 1 also when no vehicle or device is found.
int CVoiceMonitor::Start(fleetbase::DeviceId deviceId, int channel) {
    if (m_hAudio) return 1;
    std::wstring identity;
    int libChannel = channel;
    if (channel == 98) {
        FleetHandle device = deviceId.IsValid() ? COMMONMGRDEV_FindDvsDeviceByID(deviceId.value) : FleetHandle{};
        if (!device) {
            // a device the device manager does not list: the one of that id in its vehicle
            const FleetHandle vehicle = fleetbase::VehicleOfDevice(deviceId);
            device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 5, deviceId.value) : FleetHandle{};
        }
        if (!device) return 1;
        identity = COMMONDEV_GetDevStr(device, 2);
    } else {
        // the channel is one of the vehicle's the device is mounted in
        const FleetHandle vehicle = fleetbase::VehicleOfDevice(deviceId);
        if (!vehicle) return 1;
        const FleetHandle device = COMMONVEHICLE_GetDevInfo(vehicle, 2, channel);
        if (!device) return 1;
        identity = COMMONDEV_GetDevStr(device, 2);
        // The lookup gets the channel plus one, and one is taken off its answer: for channel 4 it
        // is asked about 5, and an answer of 1 opens library channel 0.
        libChannel = COMMONDEV_GetRealChn(device, channel + 1) - 1;
    }
    const std::string idno = port::WideToAnsi(identity);
    MEDIASESS_HANDLE h = 0;
    int rc = MEDIASESS_RAOpenRealAudio(idno.c_str(), libChannel, 0, 0, 1, &h);
    if (rc != 0 || !h) return rc ? rc : 1;
    MEDIASESS_RASetRAudioMsgCallBack(h, static_cast<CVoiceNotify*>(this), &CVoiceNotify::MsgCB);
    rc = MEDIASESS_RAStartRealAudio(h);
    if (rc != 0) {
        MEDIASESS_RAStopRealAudio(h);
        MEDIASESS_RACloseRealAudio(h);
        return rc;
    }
    m_hAudio = h;
    m_deviceId = deviceId;
    m_nChannel = libChannel;
    return 0;
}

int CVoiceMonitor::Stop() {
    if (!m_hAudio) return 1;
    MEDIASESS_RAStopRealAudio(m_hAudio);
    MEDIASESS_RACloseRealAudio(m_hAudio);
    m_hAudio = 0;
    m_deviceId = fleetbase::DeviceId();
    m_nChannel = -1;
    return 0;
}

int CVoiceMonitor::PlaySound(int flag) {
    if (!m_hAudio) return 1;
    MEDIASESS_RAPlaySound(m_hAudio, flag);
    return 0;
}

void CVoiceMonitor::SetVolume(int volume) {
    if (m_hAudio) MEDIASESS_RASetVolume(m_hAudio, volume);
}

// ---- broadcast ----

CVoiceBroadcast& CVoiceBroadcast::Instance() {
    // Has no slot and no Release: the object lives until exit, where its destructor stops a
    // running broadcast.
    static CVoiceBroadcast instance;
    return instance;
}

CVoiceBroadcast::~CVoiceBroadcast() { Stop(); }

int CVoiceBroadcast::Start(const std::vector<fleetbase::VehicleId>& vehicleIds) {
    if (m_hBroadcast) return 1;
    MEDIASESS_HANDLE h = 0;
    int rc = MEDIASESS_BCOpenBroadcast(&h);
    if (rc != 0 || !h) return rc ? rc : 1;
    MEDIASESS_BCSetBroadcastMsgCallBack(h, static_cast<CVoiceNotify*>(this), &CVoiceNotify::MsgCB);
    // Devices are added before the start. A vehicle without a handle or a device is skipped, and
    // the start is still tried when none was added.
    for (const fleetbase::VehicleId id : vehicleIds) {
        const FleetHandle vehicle = fleetbase::VehicleHandle(id);
        const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 1) : 0;
        if (!device) continue;
        const std::string idno = port::WideToAnsi(COMMONDEV_GetDevStr(device, 2));
        MEDIASESS_BCAddDevice(h, idno.c_str(), 0);
    }
    rc = MEDIASESS_BCStartBroadcast(h);
    if (rc != 0) {
        MEDIASESS_BCCloseBroadcast(h);
        return rc;
    }
    m_hBroadcast = h;
    return 0;
}

int CVoiceBroadcast::Stop() {
    if (!m_hBroadcast) return 1;
    MEDIASESS_BCStopBroadcast(m_hBroadcast);
    MEDIASESS_BCCloseBroadcast(m_hBroadcast);
    m_hBroadcast = 0;
    return 0;
}

// ---- device call ----

int CVoiceTalkBackPemt::ErrorTextId(int code) { return code >= 0 && code <= 6 ? 10600 + code : 10534; }

// Codes 0 to 6 have their own texts, so 3 gives text 10603; any other code, such as 7 or -1, gives
// 10534.
std::wstring CVoiceTalkBackPemt::ErrorText(int code) { return CLanguage::GetInstance()->GetString(ErrorTextId(code)); }

// Takes 1 to 32 characters, with '+' allowed at any position: "+4912345" passes, "030 123" fails
// on its space.
bool CVoiceTalkBackPemt::IsValidPhone(const std::wstring& phone) {
    if (phone.empty() || phone.size() > 32) return false;
    for (wchar_t c : phone)
        if (!(c == L'+' || (c >= L'0' && c <= L'9'))) return false;
    return true;
}

std::string CVoiceTalkBackPemt::PercentEncode(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a byte above 127 held in a signed char would give a negative index into
    // kHex. '+' is 0x2B and becomes "%2B", so "+4912345" is sent as "%2B4912345".
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string CVoiceTalkBackPemt::BuildPath(const std::string& host, int port, const std::string& account,
                                          const std::string& identity, const std::string& phone) {
    return "http://" + host + ":" + std::to_string(port) + "/devicecall.aspx?account=" + PercentEncode(account) +
           "&devId=" + PercentEncode(identity) + "&phone=" + PercentEncode(phone);
}

// The result 1 means that a code was found, not that the code is 0. On 0, errorCode keeps the
// caller's value.
int CVoiceTalkBackPemt::ParseReply(const std::string& bodyUtf8, int& errorCode) {
    std::string text = port::Utf8ToAnsi(bodyUtf8);
    // The cut comes before the brace test, so a longer reply passes only if its character 1023
    // happens to be '}'.
    if (text.size() > 1023) text.resize(1023);
    if (text.empty() || text.front() != '{' || text.back() != '}') return 0;
    int value = 0;
    if (!fdclient::ParseIntAfterKey(text.c_str(), "\"ErrorCode\":", &value)) return 0;
    errorCode = value;
    return 1;
}

int CVoiceTalkBackPemt::Request(const std::wstring& identity, const std::wstring& phone, int& errorCode) {
    const std::string host = port::WideToAnsi(COMMONINI_ReadIniStr(64));
    const int port = COMMONINI_ReadIniInt(65);
    if (host.empty() || port <= 0 || port > 65535) return 0;
    int sock = -1;
    if (ConnectHostWithTimeout(&sock, host.c_str(), uint16_t(port), 10000) != 0 || sock < 0) return 0;
    const int size = 102400;
    setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    const std::string path = BuildPath(host, port, port::WideToAnsi(COMMONAPP_GetLoginUsr()),
                                       port::WideToAnsi(identity), port::WideToAnsi(phone));
    std::string header, body;
    // The result is kept so that the socket is closed on success and failure alike.
    const bool read = HttpSendRequest(sock, path, host, header, body);
    ::close(sock);
    if (!read) return 0;
    return ParseReply(body, errorCode);
}

namespace {
// The answer of a call that asked for a tip, on the GUI thread.
void TellCallAnswer(const std::weak_ptr<CVoiceTalkBackPemt::ITips*>& tips, int textId, const std::wstring& text) {
    // The weak pointer follows the life of the caller object, not of the tips object behind it,
    // which is why the tips must outlive the caller.
    if (const auto live = tips.lock()) (*live)->ShowMsgTip(textId, text);
    else qWarning("device call: %s (its caller is gone)", port::WideToUtf8(text).c_str());
}
}  // namespace

CVoiceTalkBackPemt::CVoiceTalkBackPemt(ITips& tips) : tips_(std::make_shared<ITips*>(&tips)) {}

CVoiceTalkBackPemt::~CVoiceTalkBackPemt() = default;

// Refused input is answered at once, before the return. True only says that a worker was started;
// the answer follows through the event loop.
bool CVoiceTalkBackPemt::DevCall(const std::wstring& identity, const std::wstring& phone, bool show,
                                 std::function<void(int, const std::wstring&)> done) {
    if (identity.empty() || !IsValidPhone(phone)) {
        if (show) TellCallAnswer(tips_, 10574, CLanguage::GetInstance()->GetString(10574));
        if (done) done(0, CLanguage::GetInstance()->GetString(10574));
        return false;
    }
    // The worker may outlive the caller, so it takes copies and this weak pointer, never `this`.
    std::weak_ptr<ITips*> tips = tips_;
    auto work = [identity, phone, show, tips, done = std::move(done)] {
        int code = -1;
        const int ok = Request(identity, phone, code);
        // A reply with code 2 gives text 10602; no usable reply gives 10574. `done` gets `ok`, not
        // the code.
        const int textId = ok ? ErrorTextId(code) : 10574;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        // Queued to the application object, so the text lookup and both answers run on its thread.
        // `done` is called even when the caller is gone, so what it captures must stay valid until
        // then.
        QMetaObject::invokeMethod(
            app,
            [ok, textId, show, tips, done] {
                const std::wstring text = CLanguage::GetInstance()->GetString(textId);
                if (show) TellCallAnswer(tips, textId, text);
                if (done) done(ok, text);
            },
            Qt::QueuedConnection);
    };
    Workers().Start(std::move(work));
    return true;
}

// A joined call has only posted its answer; the event loop still has to deliver it.
void CVoiceTalkBackPemt::WaitAll() { Workers().JoinAll(); }

size_t CVoiceTalkBackPemt::RunningCalls() { return Workers().Count(); }
