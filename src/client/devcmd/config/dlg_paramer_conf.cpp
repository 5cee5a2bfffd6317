/*
 * Hosts a plug-in's configuration view for one device and moves the settings between them. In file
 * mode the device's configuration file is downloaded, shown by the plug-in, saved to a second
 * file, uploaded to the server and then set on the device. Otherwise the plug-in calls back for
 * single exchanges or files, and the callback waits in a nested modal loop until the answer is in.
 * Platform callbacks post messages to the window, where the transfer state changes; downloaded
 * data is written to its file directly, under a lock. A timer fails a transfer that has gone
 * quiet.
 */
#include "dlg_paramer_conf.h"

#include <QtWidgets/QWidget>
#include "port/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "client/controls/dlg_loading.h"
#include "client/controls/fit_texts.h"
#include "client/devcmd/devcmd_ui.h"
#include "client/controls/msg_tip.h"
#include "dlg_paramer_conf_dev_sel.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/event.h"
#include "port/ui/dialog.h"
#include "port/winmsg.h"

namespace fdcfg {

using namespace portui;

namespace {

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
QString ErrText(int code) {
    // the download faults the dialog finds itself have texts of their own
    if (code == CDlgParamerConf::kErrFileTooLarge || code == CDlgParamerConf::kErrFileWrite) return Tx(code);
    return QString::fromStdWString(IDIRErrorString(code));
}

// A steady clock, so setting the system time neither ends a transfer early nor keeps a dead one
// alive.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long a transfer may stay quiet before OnTimer fails it, one minute unless
// SetTransferIdleLimitMs changes it.
std::atomic<int> g_idleLimitMs{60000};
// Counts the exchanges of the process: an exchange overtaken by a newer one (started
// from the nested loop while it waited) does not show its error.
std::atomic<unsigned> g_exchangeCounter{0};

// One exchange between its start and the end of its wait.
struct Exchange {
    // Shared ownership, as the waiting popup and the worker that delivers the reply both use the
    // event, and either may be the last to let go.
    std::shared_ptr<port::Event> event = std::make_shared<port::Event>(false);
    // Guards flag, error and received, which the worker writes and the dialog reads.
    std::mutex lock;
    // Starts as a failure with 101, which is what the dialog reports when its wait ends without a
    // reply.
    int flag = 0;
    int error = 101;
    // The reply is copied here because the worker releases the message before the dialog gets to
    // read it.
    _tagMDVRParamBuf received{};
    HWND window = 0;
};

// Guards the map and the token counter below; the contents of an exchange have their own lock.
std::mutex g_lock;
// A request carries a token and not a pointer. A reply that comes after its exchange was retired
// finds no entry here, instead of reaching into a dialog that may be gone.
std::unordered_map<uintptr_t, std::shared_ptr<Exchange>> g_exchanges;
// Begins at 1, because 0 in exchangeToken_ means that no exchange is open.
uintptr_t g_nextToken = 1;

uintptr_t RegisterExchange(const std::shared_ptr<Exchange>& ex) {
    std::lock_guard g(g_lock);
    const uintptr_t token = g_nextToken++;
    g_exchanges[token] = ex;
    return token;
}

// A worker that has already looked the exchange up still shares its ownership, so erasing the
// entry does not pull the object from under it.
void RetireExchange(uintptr_t token) {
    std::lock_guard g(g_lock);
    g_exchanges.erase(token);
}

// On a platform worker: the reply of one exchange; a retired exchange's reply is only
// released.
void OnExchangeReply(PLATLINK_MngMsg* msg, void* user) {
    const auto token = reinterpret_cast<uintptr_t>(user);
    std::shared_ptr<Exchange> ex;
    {
        // Held for the lookup alone. The copying below takes the exchange's own lock, so other
        // exchanges are not held up by it.
        std::lock_guard g(g_lock);
        const auto it = g_exchanges.find(token);
        if (it != g_exchanges.end()) ex = it->second;
    }
    if (ex && msg) {
        std::lock_guard g(ex->lock);
        const auto* data = reinterpret_cast<const uint8_t*>(msg->nValue[0]);
        // Three ways to fail are told apart: the platform's own result, an answer without data
        // (101), and data whose length field is out of range.
        if (msg->nResult != 0) {
            ex->flag = 0;
            ex->error = msg->nResult;
        } else if (!data) {
            ex->flag = 0;
            ex->error = 101;
        } else {
            int32_t length;
            // The length is the first four bytes of the record; memcpy reads them without assuming
            // any alignment.
            std::memcpy(&length, data, 4);
            // Checked before the record is accepted, because OnTransparentConfig later copies that
            // many bytes to the plug-in.
            if (!ValidParamLength(length)) {
                ex->flag = 0;
                ex->error = CDlgParamerConf::kErrBadLength;
            } else {
                std::memcpy(&ex->received, data, sizeof ex->received);
                ex->flag = 1;
            }
        }
    }
    // Released whether or not the exchange still exists, and after the copying above, which reads
    // through the message.
    if (msg) PLATLINK_MCReleaseMsg(msg);
    if (!ex) return;
    // The result is complete before the wait is ended. The popup watches the event; the posted
    // token closes it too, and lets the window tell this exchange from an overtaken one.
    ex->event->Set();
    port::PostMessage(ex->window, CDlgParamerConf::WM_TRANSPARENT_REPLY, WPARAM(token), 0);
}

// The three transfer callbacks below get the window handle as their user value. They touch no
// member of the dialog, and the handlers run on the window thread.
void PostTransferMsg(HWND window, UINT message, int type, int param) {
    port::PostMessage(window, message, WPARAM(type), LPARAM(param));
}
void OnDownloadMsgCB(int msg, int param, void* user) {
    PostTransferMsg(HWND(reinterpret_cast<uintptr_t>(user)), CDlgParamerConf::WM_DOWNLOAD_MSG, msg, param);
}
void OnUploadMsgCB(int msg, int param, void* user) {
    PostTransferMsg(HWND(reinterpret_cast<uintptr_t>(user)), CDlgParamerConf::WM_UPLOAD_MSG, msg, param);
}
void OnSetMsgCB(int msg, int param, void* user) {
    PostTransferMsg(HWND(reinterpret_cast<uintptr_t>(user)), CDlgParamerConf::WM_SETCFG_MSG, msg, param);
}

void RegisterTemplate() {
    // Runs once per process. The constructor calls this function in its base class argument, so
    // the template exists before the base constructor uses the id.
    static const bool done = [] {
        using K = CtlKind;
        DlgItem status{CDlgParamerConf::IDC_STATUS, K::Static, QString(), 8, 282, 200, 10};
        status.hidden = true;
        DlgItem h1{CDlgParamerConf::IDC_HIDDEN1, K::Button, QString(), 120, 280, 50, 14};
        h1.hidden = true;
        DlgItem h2{CDlgParamerConf::IDC_HIDDEN2, K::Button, QString(), 176, 280, 50, 14};
        h2.hidden = true;
        RegisterDialogTemplate({CDlgParamerConf::IDD, 420, 300, QString(), DS_POPUP_FRAMELESS, {
            {CDlgParamerConf::IDC_FRAME, K::GroupBox, QString(), 4, 22, 412, 250},
            {CDlgParamerConf::IDC_HINT, K::Static, QString(), 8, 282, 150, 10},
            h1, h2, status,
            {CDlgParamerConf::IDC_SAVE_DEVICES, K::Button, QString(), 236, 280, 70, 14},
            {CDlgParamerConf::IDC_CONFIGURE, K::Button, QString(), 310, 280, 50, 14},
            {IDCANCEL, K::Button, QString(), 364, 280, 50, 14}}});
        return true;
    }();
    (void)done;
}

}  // namespace

// Zero or a negative value restores the default: 5000 sets five seconds, 0 sets 60000 again.
void CDlgParamerConf::SetTransferIdleLimitMs(int ms) { g_idleLimitMs = ms > 0 ? ms : 60000; }
int CDlgParamerConf::TransferIdleLimitMs() { return g_idleLimitMs; }

CDlgParamerConf::CDlgParamerConf(CWnd* parent) : fdui::CDlgPopupBase((RegisterTemplate(), UINT(IDD)), parent) {
    MapCommand(IDC_CONFIGURE, [this] { OnConfigure(); });
    MapCommand(IDC_SAVE_DEVICES, [this] { OnSaveToDevices(); });
    // The plug-in's view is made on a turn of the event loop of its own, not inside
    // this posted message: the view's first exchange waits in a nested loop, which
    // must receive the posted reply that ends its wait.
    MapMessage(WM_SHOW_PLUGIN, [this](WPARAM, LPARAM) {
        portui::CallOnWindowSoon(*this, [this] { OnShowPlugin(); });
        return LRESULT(0);
    });
    MapMessage(WM_TRANSPARENT_REPLY, [this](WPARAM w, LPARAM) {
        // only the reply of the exchange that waits closes its popup
        if (uintptr_t(w) == exchangeToken_ && exchangePopup_) exchangePopup_->PostClose();
        return LRESULT(0);
    });
    MapMessage(WM_DOWNLOAD_MSG, [this](WPARAM w, LPARAM l) {
        OnDownloadMsg(int(w), int(l));
        return LRESULT(0);
    });
    MapMessage(WM_UPLOAD_MSG, [this](WPARAM w, LPARAM l) {
        OnUploadMsg(int(w), int(l));
        return LRESULT(0);
    });
    MapMessage(WM_SETCFG_MSG, [this](WPARAM w, LPARAM l) {
        OnSetConfigMsg(int(w), int(l));
        return LRESULT(0);
    });
}

// Repeats part of OnDestroy for a dialog that ends without it. The Stop functions and
// DeleteTempFiles do nothing when there is nothing left to stop or delete.
CDlgParamerConf::~CDlgParamerConf() {
    StopDownload();
    StopUpload();
    StopSetting();
    if (exchangeToken_) RetireExchange(exchangeToken_);
    if (cmdHandle_) PLATLINK_MCReleaseHandle(cmdHandle_);
    DeleteTempFiles();
}

BOOL CDlgParamerConf::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    const FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByID(deviceId_.value);
    if (CWnd* w = GetDlgItem(IDC_HIDDEN1)) w->ShowWindow(SW_HIDE);
    if (CWnd* w = GetDlgItem(IDC_HIDDEN2)) w->ShowWindow(SW_HIDE);
    save_.SubclassDlgItem(IDC_SAVE_DEVICES, this);
    configure_.SubclassDlgItem(IDC_CONFIGURE, this);
    close_.SubclassDlgItem(IDCANCEL, this);
    for (fdui::CCxTextButton* b : {&save_, &configure_, &close_}) b->SetImages(nullptr, nullptr);
    const FleetHandle vehicle = dev ? fleetbase::VehicleOfDevice(deviceId_) : 0;
    const QString name = vehicle ? QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle, 1)) : QString();
    SetWindowText(name + QStringLiteral(" - ") + Tx(60014));
    save_.SetText(Tx(60013));
    configure_.SetText(Tx(60007));
    close_.SetText(Tx(10003));
    SetDlgItemText(IDC_HINT, Tx(60027));
    // the configure button holds either of its captions
    configure_.SetText(Tx(60012));
    // Measured while the longer-lived caption 60012 is set and never made narrower, so the button
    // fits both texts. FitBottomRow runs afterwards because it places the row by the final widths.
    if (QWidget* w = configure_.widget())
        w->resize(std::max(w->width(), fdclient::TextNeedWidth(configure_)), w->height());
    configure_.SetText(Tx(60007));
    fddevcmd::FitBottomRow(*this, IDC_HINT, {IDC_SAVE_DEVICES, IDC_CONFIGURE, IDCANCEL});
    // Without a device or a plug-in the window still opens, but plugin_ stays null and both action
    // buttons return at once.
    if (!dev) return TRUE;
    plugin_ = CPluginDeviceConfigMgr::GetInstance()->FindPlugin(COMMONDEV_GetDevInt(dev, 9),
                                                                COMMONDEV_GetDevInt(dev, 10), kind_);
    if (!plugin_) return TRUE;
    plugin_->SetDevChannelNum(COMMONDEV_GetDevInt(dev, 2));
    const _tagGPSVehiDevRelation* rel = COMMONDEV_GetDevRelationInfo(dev);
    plugin_->SetDevType(rel ? int(uint8_t(rel->nDevType)) : 0);
    // Decides the way of working for the life of the dialog: the whole file at once, or callbacks
    // from the plug-in.
    fileMode_ = plugin_->IsLoadConfigFile() != 0;
    const int width = plugin_->GetDisplayWidth(), height = plugin_->GetDisplayHeight();
    if (width > 0 && height > 0) {
        const QRect r = GetWindowRect();
        MoveWindow(r.x(), r.y(), width, height);
        CenterWindow();
        const QRect c = GetClientRect();
        // The frame starts 30 below the top. With a client area of 800 by 600 it becomes 798 by
        // 540 in file mode, which leaves 30 below it for the buttons, and 798 by 560 otherwise,
        // where the bottom row is hidden.
        if (CWnd* frame = GetDlgItem(IDC_FRAME))
            frame->MoveWindow(c.left() + 1, c.top() + 30, c.width() - 2, c.height() - (fileMode_ ? 60 : 40));
    }
    if (fileMode_) {
        modeless_ = std::make_unique<fdclient::CDlgLoading>(this);
        modeless_->Create(fdclient::CDlgLoading::IDD, this);
        modeless_->ShowLoading(this);
        // The view is not shown yet: OnDownloadMsg does that once the file is there. A start that
        // fails posts the close, as the dialog is still being set up here.
        if (!StartDownload()) {
            modeless_->HideLoading();
            fdclient::ShowMsgTip(ErrText(error_));
            PostMessage(WM_CLOSE);
        }
        return TRUE;
    }
    // Outside file mode the plug-in starts its transfers itself through the callbacks, so the
    // bottom row has no use.
    for (UINT id : {UINT(IDC_SAVE_DEVICES), UINT(IDC_CONFIGURE), UINT(IDCANCEL), UINT(IDC_HINT)})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    // Posted, so it is handled after this function has returned; by then the callbacks set on the
    // next line are in place for the view's first exchange.
    PostMessage(WM_SHOW_PLUGIN);
    plugin_->SetConfigFunction(&TransparentConfigCB, &ConfigFileCB, this);
    return TRUE;
}

// The path is empty because there is no file in this mode; the view asks for its data through
// TransparentConfigCB and ConfigFileCB.
void CDlgParamerConf::OnShowPlugin() {
    if (!plugin_) return;
    const std::wstring empty;
    CWnd* frame = GetDlgItem(IDC_FRAME);
    plugin_->DisplayConfig(frame ? uintptr_t(frame->m_hWnd) : 0, &empty);
    CPluginDeviceConfigMgr::GetInstance()->SetActive(plugin_);
}

// ---- exchange ----

int CDlgParamerConf::TransparentConfigCB(int type, const _tagMDVRParamBuf* request, _tagMDVRParamBuf* reply,
                                         void* user) {
    return user ? static_cast<CDlgParamerConf*>(user)->OnTransparentConfig(type, request, reply) : 0;
}

int CDlgParamerConf::OnTransparentConfig(int type, const _tagMDVRParamBuf* request, _tagMDVRParamBuf* reply) {
    // Compared with the counter after the wait. If exchange 5 waits and 6 is started meanwhile,
    // the counter stands at 6 and the error of 5 shows no tip, though it is still kept in error_.
    const unsigned serial = ++g_exchangeCounter;
    result_ = 0;
    error_ = 101;
    // a length outside the record is refused, never copied
    if (!request || !ValidParamLength(request->nLength)) {
        error_ = kErrBadLength;
        fdclient::ShowMsgTip(ErrText(error_));
        return 0;
    }
    const FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByID(deviceId_.value);
    // Zeroed first, so the bytes behind the request's length go out as zeros and not as leftovers.
    _tagMDVRParamBuf local{};
    local.nLength = request->nLength;
    std::memcpy(local.szData, request->szData, size_t(request->nLength));
    // The handle of the previous command is kept until the next one or the end of the dialog, and
    // must be released before the call below overwrites it.
    if (cmdHandle_) {
        PLATLINK_MCReleaseHandle(cmdHandle_);
        cmdHandle_ = 0;
    }
    auto ex = std::make_shared<Exchange>();
    ex->window = m_hWnd;
    // a reply of an earlier exchange no longer reaches this dialog
    if (exchangeToken_) RetireExchange(exchangeToken_);
    // Registered before the request is sent, so a reply that comes at once already finds its
    // exchange.
    const uintptr_t token = RegisterExchange(ex);
    exchangeToken_ = token;
    const char* idno = dev ? COMMONDEV_GetIDNOForChar(dev) : nullptr;
    const int sent = PLATLINK_MCTransparentConfig(idno ? idno : "", type, &local, reinterpret_cast<void*>(token),
                                                  &OnExchangeReply, &cmdHandle_);
    // a request the platform client refused at once went nowhere: no reply to wait for
    if (sent == 0) {
        // DoModal keeps handling messages, so the window stays alive and a further exchange can
        // begin in here. The popup is a local object, which is why the pointer to it is cleared
        // right after.
        fdclient::CDlgLoading popup(this);
        popup.SetWaitEvent(ex->event);
        exchangePopup_ = &popup;
        popup.DoModal();
        exchangePopup_ = nullptr;
    }
    // From here on a late reply is merely released. The token member is cleared only if it is
    // still this exchange's, since one started during the wait may have replaced it.
    RetireExchange(token);
    if (exchangeToken_ == token) exchangeToken_ = 0;
    if (gone_) {
        // the dialog closed while this exchange waited: nothing is handed back
        error_ = 101;
        return 0;
    }
    int flag, error;
    {
        // Taken although the wait is over, because a worker that found the exchange before it was
        // retired may still be writing.
        std::lock_guard g(ex->lock);
        flag = ex->flag;
        error = ex->error;
    }
    if (sent != 0) {
        error_ = sent;
        if (serial == g_exchangeCounter) fdclient::ShowMsgTip(ErrText(sent));
        return 0;
    }
    if (flag == 1) {
        std::lock_guard g(ex->lock);
        // The plug-in may pass no reply buffer. Otherwise it gets the length and that many bytes;
        // the rest of its buffer stays as it was.
        if (reply) {
            reply->nLength = ex->received.nLength;
            std::memcpy(reply->szData, ex->received.szData, size_t(ex->received.nLength));
        }
        result_ = 1;
        return 1;
    }
    error_ = error;
    if (serial == g_exchangeCounter) fdclient::ShowMsgTip(ErrText(error));
    return 0;
}

// ---- file callback ----

int CDlgParamerConf::ConfigFileCB(int upload, const char* path, void* user) {
    return user ? static_cast<CDlgParamerConf*>(user)->OnConfigFile(upload, path) : 0;
}

// Runs a whole file transfer inside one call of the plug-in: it starts the transfer, waits in a
// modal popup and returns 1 or 0. For an upload, result_ turns 1 in SettingEnded, when the setting
// on the device has ended well, and not already when the server has the file.
int CDlgParamerConf::OnConfigFile(int upload, const char* path) {
    if (!path || !*path) return 0;
    const std::wstring wide = port::Utf8ToWide(path);
    result_ = 0;
    bool started;
    if (upload) {
        // Outside file mode path2_ names the plug-in's own file, and tempFolder_ is empty, so
        // DeleteTempFiles leaves that file alone.
        path2_ = wide;
        started = StartUpload(path2_);
    } else {
        // a download already running keeps going; this call waits for its end
        if (!dlHandle_) callbackDownload_ = wide;
        started = StartDownload();
    }
    if (!started) {
        // a refused start ends the call at once with its error
        fdclient::ShowMsgTip(ErrText(error_));
        return 0;
    }
    {
        // No end can be missed before the popup is up: the ends arrive as posted messages, which
        // this thread handles inside DoModal. EndFileWait then closes the popup through
        // filePopup_.
        fdclient::CDlgLoading popup(this);
        filePopup_ = &popup;
        popup.DoModal();
        filePopup_ = nullptr;
    }
    if (gone_) return 0;  // closed while the transfer ran: it was stopped with the dialog
    if (result_ == 1) fdclient::ShowMsgTipById(upload ? 60034 : 60035);
    else fdclient::ShowMsgTip(ErrText(error_));
    return result_;
}

void CDlgParamerConf::EndFileWait() {
    // Does nothing when no callback waits.
    if (filePopup_) filePopup_->PostClose();
}

// ---- transfers ----

// Only what moves a transfer (its data, a progress that advanced) and its end count as
// heard: a peer that only repeats a status keeps nothing alive.
void CDlgParamerConf::Touch() {
    // Renews the time of the last sign of life and starts the timer. With a tick of 200 ms, a
    // silence beyond the limit is noticed soon after it is reached.
    lastTransferMsgMs_ = NowMs();
    SetTimer(kTimerTransfer, 200);
}

void CDlgParamerConf::OnTimer(UINT_PTR id) {
    if (id != kTimerTransfer) {
        fdui::CDlgPopupBase::OnTimer(id);
        return;
    }
    // Stops itself once no transfer is left, so the Stop functions need not care about the timer.
    if (!transferRunning()) {
        KillTimer(kTimerTransfer);
        return;
    }
    // the download's data arrives on the platform client's worker, as a tick
    if (NowMs() - std::max(lastTransferMsgMs_, lastDataMs_.load()) < g_idleLimitMs) return;
    // nothing heard for too long: the transfer counts as failed with 101
    KillTimer(kTimerTransfer);
    // A timeout takes the same path as a failure the platform reports. The handler calls Touch and
    // so starts the timer once more; the next tick finds nothing running and ends it.
    if (dlHandle_) OnDownloadMsg(1, 101);
    else if (ulHandle_) OnUploadMsg(1, 101);
    else if (setHandle_) OnSetConfigMsg(1, 101);
}

// The last character of the folder name is dropped because MakeConfigTempFile adds its own slash.
// An empty result means that no folder could be made.
std::string MakeConfigTempFolder() {
    std::string folder = port::MakePrivateTempDir("cfg.");
    if (!folder.empty()) folder.pop_back();
    return folder;
}

bool MakeConfigTempFile(const std::string& folder, const char* stem, std::wstring& path) {
    // mkstemp replaces the six X in place and creates the file, so the name is taken from then on.
    // The descriptor is closed at once, as the callers need just the path; on failure path keeps
    // its old value.
    std::string p = folder + "/" + stem + ".XXXXXX";
    const int fd = ::mkstemp(p.data());
    if (fd < 0) return false;
    ::close(fd);
    path = port::Utf8ToWide(p);
    return true;
}

bool ConfigFileWritten(const std::wstring& path) {
    FILE* f = std::fopen(port::WideToUtf8(path).c_str(), "rb");
    if (!f) return false;
    // One readable byte is enough. A missing file and an empty one both count as not written.
    const bool written = std::fgetc(f) != EOF;
    std::fclose(f);
    return written;
}

// path1_ takes the downloaded file and path2_ the one the plug-in saves for the upload. If the
// second cannot be made, tempFolder_ is already set, so the next DeleteTempFiles removes the
// first.
bool CDlgParamerConf::MakeTempFiles() {
    DeleteTempFiles();
    tempFolder_ = MakeConfigTempFolder();
    if (tempFolder_.empty()) return false;
    return MakeConfigTempFile(tempFolder_, "cfg", path1_) && MakeConfigTempFile(tempFolder_, "cfg", path2_);
}

void CDlgParamerConf::DeleteTempFiles() {
    // The folder name is the sign that both paths are this dialog's own files. The files are
    // unlinked before the folder, since rmdir takes an empty one only.
    if (tempFolder_.empty()) return;
    for (std::wstring* p : {&path1_, &path2_}) {
        if (!p->empty()) ::unlink(port::WideToUtf8(*p).c_str());
        p->clear();
    }
    ::rmdir(tempFolder_.c_str());
    tempFolder_.clear();
}

void CDlgParamerConf::DownloadData(void* data, int length, int offset, void* user) {
    auto* self = static_cast<CDlgParamerConf*>(user);
    if (!self || !data || length <= 0 || offset < 0) return;
    // Held for the whole write, so StopDownload cannot close the file in the middle of a piece.
    // After a stop or a first fault, later pieces are dropped on the next lines.
    std::lock_guard g(self->fileLock_);
    std::FILE* f = self->dlFile_;
    if (!f || self->dlFault_) return;
    // A file that would be cut or could not be written is no configuration: the
    // download fails with its reason (posted once; a finish that comes anyway is
    // turned into that failure).
    auto fault = [self](int code) {
        // The exchange succeeds for the first fault alone, so one message is posted however many
        // pieces follow.
        int none = 0;
        if (self->dlFault_.compare_exchange_strong(none, code))
            port::PostMessage(self->m_hWnd, WM_DOWNLOAD_MSG, WPARAM(1), LPARAM(code));
    };
    // nothing is written beyond the largest file taken
    if (uint64_t(offset) + uint64_t(length) > kMaxConfigFile) return fault(kErrFileTooLarge);
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    bool written = end >= 0;
    // A piece may begin beyond the end of the file; the gap is filled with zeros first. With 1000
    // bytes there and a piece at offset 10000, 9000 zeros go out as 4096, 4096 and 808, which
    // leaves the position right at the offset.
    if (written && end < offset) {
        static const char zeros[4096] = {};
        for (long left = offset - end; left > 0 && written;) {
            const size_t n = size_t(std::min<long>(left, long(sizeof zeros)));
            written = std::fwrite(zeros, 1, n, f) == n;
            left -= long(n);
        }
    } else if (written) {
        // The piece begins at the end or within what is already there, and overwrites from its
        // offset.
        written = std::fseek(f, offset, SEEK_SET) == 0;
    }
    // Flushed with each piece, so that a full disk shows here as a fault and not unseen when the
    // file is closed.
    if (written) written = std::fwrite(data, 1, size_t(length), f) == size_t(length) && std::fflush(f) == 0;
    if (!written) return fault(kErrFileWrite);
    self->lastDataMs_ = NowMs();  // the download moved
}

bool CDlgParamerConf::StartDownload() {
    // A running download counts as started, so a second caller simply waits for its end.
    if (dlHandle_) return true;
    std::string target;
    if (fileMode_) {
        if (!MakeTempFiles()) {
            error_ = 101;
            return false;
        }
        target = port::WideToUtf8(path1_);
    } else {
        target = port::WideToUtf8(callbackDownload_);
    }
    {
        // The file is opened and the old fault cleared before the transfer is, because
        // DownloadData drops what comes while no file is open.
        std::lock_guard g(fileLock_);
        dlFile_ = std::fopen(target.c_str(), "wb+");
        dlFault_ = 0;
    }
    if (!dlFile_) {
        error_ = 101;
        return false;
    }
    SetStatus(Tx(60001));
    EnableButtons(false);
    const FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByID(deviceId_.value);
    const char* idno = dev ? COMMONDEV_GetIDNOForChar(dev) : nullptr;
    PLATLINK_HANDLE h = 0;
    const void* me = reinterpret_cast<void*>(uintptr_t(m_hWnd));
    if (PLATLINK_DLOpenGetDevCfg(&h, idno ? idno : "") != 0 || !h) {
        // Called even without a handle, as it also closes the file opened above.
        StopDownload();
        EnableButtons(true);
        error_ = 101;
        return false;
    }
    dlHandle_ = h;
    // The two callbacks get different user values: messages go to the window handle, data to the
    // dialog itself. The download must therefore be stopped before the dialog object goes.
    PLATLINK_DLSetGetDCfgMsgCB(h, const_cast<void*>(me), &OnDownloadMsgCB);
    PLATLINK_DLSetGetDCfgDataCB(h, this, &DownloadData);
    // the worker's start answers nonzero when it started
    if (PLATLINK_DLStartGetDevCfg(h) == 0) {
        StopDownload();
        EnableButtons(true);
        error_ = 101;
        return false;
    }
    Touch();
    return true;
}

void CDlgParamerConf::StopDownload() {
    // The transfer is stopped before the lock is taken. Held across the stop, the lock could block
    // a data callback that the stop waits for.
    if (dlHandle_) {
        PLATLINK_DLStopGetDevCfg(dlHandle_);
        PLATLINK_DLCloseGetDevCfg(dlHandle_);
        dlHandle_ = 0;
    }
    std::lock_guard g(fileLock_);
    if (dlFile_) std::fclose(dlFile_);
    dlFile_ = nullptr;
}

void CDlgParamerConf::OnDownloadMsg(int type, int param) {
    // Messages still queued when the download was stopped are dropped here.
    if (!dlHandle_) return;
    if (type != 2) Touch();  // type 2 only says the download runs
    // a file that could not be kept whole never counts as downloaded
    if (const int fault = dlFault_.load(); fault && type == 3) type = 1, param = fault;
    if (type == 2) {
        SetStatus(Tx(60001));
    } else if (type == 1) {
        SetStatus(Tx(60002));
        // Zeroes the handle before the tip below opens, so messages that arrive meanwhile change
        // nothing.
        StopDownload();
        StopUpload();
        StopSetting();
        result_ = 0;
        error_ = param;
        EnableButtons(true);
        if (fileMode_) {
            if (modeless_) modeless_->HideLoading();
            fdclient::ShowMsgTip(param == 36 ? Tx(10525) + Tx(63012) : ErrText(param));
            // In file mode the view cannot be shown without the file, so the dialog closes. In the
            // other mode the waiting callback hands the error to the plug-in's call.
            PostMessage(WM_CLOSE);
        } else {
            EndFileWait();
        }
    } else if (type == 3) {
        // Also closes the file, so it is complete before the plug-in opens path1_.
        StopDownload();
        EnableButtons(true);
        SetStatus(QString());
        if (fileMode_) {
            if (modeless_) modeless_->HideLoading();
            // (on a turn of its own, as above: this runs inside a posted message)
            portui::CallOnWindowSoon(*this, [this] {
                CWnd* frame = GetDlgItem(IDC_FRAME);
                view_ = plugin_ ? plugin_->DisplayConfig(frame ? uintptr_t(frame->m_hWnd) : 0, &path1_) : 0;
            });
        } else {
            result_ = 1;
            EndFileWait();
        }
    }
}

bool CDlgParamerConf::StartUpload(const std::wstring& path) {
    PLATLINK_HANDLE h = 0;
    if (PLATLINK_ULOpenDevParamFileW(&h, path.c_str()) != 0 || !h) {
        error_ = 101;
        return false;
    }
    ulHandle_ = h;
    PLATLINK_ULSetUploadMsgCB(h, reinterpret_cast<void*>(uintptr_t(m_hWnd)), &OnUploadMsgCB);
    // Here 0 means started, unlike the start calls of the download and of the setting, where 0
    // means failure. The code returned becomes the error shown.
    if (const int r = PLATLINK_ULStartUpload(h); r != 0) {
        StopUpload();
        error_ = r;
        return false;
    }
    Touch();
    return true;
}

void CDlgParamerConf::StopUpload() {
    if (!ulHandle_) return;
    PLATLINK_ULStopUpload(ulHandle_);
    PLATLINK_ULCloseUpload(ulHandle_);
    ulHandle_ = 0;
}

void CDlgParamerConf::OnUploadMsg(int type, int param) {
    // The types differ from those of the download: here 3 is progress, 2 the end and 1 a failure.
    if (!ulHandle_) return;
    // type 3 comes for each piece of the file that goes out: the upload moved
    Touch();
    if (type == 3) {
        SetStatus(Tx(60004));
        // The view is locked while its file goes out; SettingEnded or a failed upload unlocks it.
        EnableView(false);
    } else if (type == 2) {
        SetStatus(Tx(60005));
        std::memset(serverFileName_, 0, sizeof serverFileName_);
        // The name and id under which the server keeps the file must be fetched before StopUpload
        // closes the handle. StartSetting passes them on.
        PLATLINK_ULGetDestFileName(ulHandle_, &serverFileId_, serverFileName_);
        StopUpload();
        resumeUpload_ = false;  // this upload is done: a later press starts anew
        // The end of the upload leads straight into the setting on the device. If that cannot
        // start, SettingEnded runs the same clean-up as for a failure reported later.
        if (!StartSetting()) SettingEnded(1, error_);
    } else if (type == 1) {
        configure_.SetText(Tx(60007));
        configureRunning_ = false;
        EnableView(true);
        EnableButtons(true);
        StopUpload();
        resumeUpload_ = false;
        result_ = 0;
        error_ = param;
        if (fileMode_) {
            if (modeless_) modeless_->HideLoading();
            fdclient::ShowMsgTip(ErrText(param));
        } else {
            EndFileWait();
        }
    }
}

// Works from the server's file id and name alone, so a setting that was stopped can be started
// again without a new upload.
bool CDlgParamerConf::StartSetting() {
    const FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByID(deviceId_.value);
    const char* idno = dev ? COMMONDEV_GetIDNOForChar(dev) : nullptr;
    if (!idno || !*idno) {  // the device is gone: there is nothing to set
        error_ = 101;
        return false;
    }
    PLATLINK_HANDLE h = 0;
    if (PLATLINK_ULOpenSetDevCfg(&h, idno, serverFileId_, serverFileName_) != 0 || !h) {
        error_ = 101;
        return false;
    }
    setHandle_ = h;
    // Below any percentage, so that a first report of 0 already counts as progress.
    setProgress_ = -1;
    PLATLINK_ULSetSetDCfgMsgCB(h, reinterpret_cast<void*>(uintptr_t(m_hWnd)), &OnSetMsgCB);
    if (PLATLINK_ULStartSetDevCfg(h) == 0) {  // nonzero: started
        StopSetting();
        error_ = 101;
        return false;
    }
    Touch();
    return true;
}

void CDlgParamerConf::StopSetting() {
    if (!setHandle_) return;
    PLATLINK_ULStopSetDevCfg(setHandle_);
    PLATLINK_ULCloseSetDevCfg(setHandle_);
    setHandle_ = 0;
}

void CDlgParamerConf::OnSetConfigMsg(int type, int param) {
    if (!setHandle_) return;
    if (type == 3) {
        // a progress the device repeats is no sign of life; one that advanced is
        if (param > setProgress_) {
            setProgress_ = param;
            Touch();
        }
        if (fileMode_) SetStatus(Tx(60026) + QString::number(param) + QStringLiteral("%"));
        return;
    }
    if (type == 1 || type == 2) {
        Touch();
        SettingEnded(type, param);
    }
}

void CDlgParamerConf::SettingEnded(int type, int param) {
    // Comes first, so messages still queued are ignored. The handle may already be zero, when
    // StartSetting failed before it had one.
    StopSetting();
    resumeSetting_ = false;  // the setting ended: a later press starts anew
    configure_.SetText(Tx(60007));
    configureRunning_ = false;
    EnableView(true);
    EnableButtons(true);
    if (type == 2) {
        SetStatus(Tx(60021));
        result_ = 1;
        if (fileMode_) {
            if (modeless_) modeless_->HideLoading();
            fdclient::ShowMsgTipById(60008);
            // In file mode a successful setting ends the dialog; after a failure it stays open, so
            // the operator can press again.
            EndDialog(IDOK);
        } else {
            EndFileWait();
        }
    } else if (type == 1) {
        SetStatus(Tx(60006));
        result_ = 0;
        error_ = param;
        if (fileMode_) {
            if (modeless_) modeless_->HideLoading();
            fdclient::ShowMsgTip(QString::fromStdWString(GETErrorString(param)));
        } else {
            EndFileWait();
        }
    }
}

// ---- configure button (file mode) ----

void CDlgParamerConf::OnConfigure() {
    // One button serves five cases, tested in this order: stop a running setting, stop a running
    // upload, start a stopped setting again, start a stopped upload again, or save and send anew.
    // A stop sets a resume flag, and the next press acts on it.
    if (!plugin_) return;
    if (setHandle_) {
        StopSetting();
        EnableButtons(true);
        configure_.SetText(Tx(60007));
        configureRunning_ = false;
        SetStatus(Tx(60010));
        resumeSetting_ = true;
        return;
    }
    if (ulHandle_) {
        StopUpload();
        configure_.SetText(Tx(60007));
        configureRunning_ = false;
        EnableButtons(true);
        SetStatus(Tx(60011));
        resumeUpload_ = true;
        return;
    }
    if (resumeSetting_) {
        configure_.SetText(Tx(60012));
        configureRunning_ = true;
        if (!StartSetting()) SettingEnded(1, error_);
        return;
    }
    if (resumeUpload_) {
        configure_.SetText(Tx(60012));
        configureRunning_ = true;
        EnableButtons(false);
        // Sends the file that was saved at the earlier press; the plug-in is not asked to save
        // again.
        if (!StartUpload(path2_)) {
            resumeUpload_ = false;
            configure_.SetText(Tx(60007));
            configureRunning_ = false;
            EnableButtons(true);
            fdclient::ShowMsgTip(ErrText(error_));
        }
        return;
    }
    if (!plugin_->ActivePage()) return;
    // The plug-in writes to path2_, so the downloaded file in path1_ stays as it came.
    if (!plugin_->SaveLocalCfgFile(&path2_, 0)) {
        fdclient::ShowMsgTipById(60027);
        return;
    }
    if (!ConfigFileWritten(path2_)) {
        // "saved", and the file is empty: nothing goes to the device
        fdclient::ShowMsgTipById(40226);
        return;
    }
    if (fileMode_ && modeless_) modeless_->ShowLoading(this);
    if (!StartUpload(path2_)) {
        if (modeless_) modeless_->HideLoading();
        fdclient::ShowMsgTip(ErrText(error_));
        return;
    }
    configure_.SetText(Tx(60012));
    // Must be set before EnableButtons(false), which leaves this button usable only when the flag
    // is already true; otherwise the transfer could not be stopped.
    configureRunning_ = true;
    EnableButtons(false);
}

// ---- several devices ----

void CDlgParamerConf::OnSaveToDevices() {
    if (!plugin_) return;
    // In this edition, and when the caller has supplied a sender, that sender takes over with the
    // same plug-in and files. Otherwise a dialog for choosing devices opens.
    if (COMMONVERSION_IsVersions(edition::kResizeBorders) && offlineSender_) {
        offlineSender_->Run(this, plugin_, path1_, path2_);
        return;
    }
    CDlgPrarmerConfDevSel sel(this);
    sel.SetPlugin(plugin_, deviceId_);
    sel.SetPaths(path1_, path2_);
    sel.DoModal();
}

// ---- close ----

bool CDlgParamerConf::CanClose() {
    auto ask = [](int text) { return fdclient::ShowMsgTip(Tx(text), QString(), MB_OKCANCEL) == IDOK; };
    // A refused question leaves the transfer running and the dialog open. The transfer may also
    // end while the question is shown; the Stop call then finds no handle and does nothing.
    if (dlHandle_) {
        if (!ask(60022)) return false;
        StopDownload();
    } else if (ulHandle_) {
        if (!ask(60017)) return false;
        StopUpload();
    } else if (setHandle_) {
        if (!ask(60018)) return false;
        StopSetting();
    }
    DeleteTempFiles();
    return true;
}

void CDlgParamerConf::OnCancel() {
    if (CanClose()) fdui::CDlgPopupBase::OnCancel();
}

void CDlgParamerConf::OnDestroy() {
    // Set first, because a callback may still be waiting in its modal loop: OnTransparentConfig
    // and OnConfigFile test it after their wait and return 0.
    gone_ = true;
    KillTimer(kTimerTransfer);
    // The transfers are stopped before the temporary files are deleted, as the download still has
    // one of them open.
    StopDownload();
    StopUpload();
    StopSetting();
    DeleteTempFiles();
    if (modeless_) {
        if (modeless_->GetSafeHwnd()) modeless_->DestroyWindow();
        modeless_.reset();
    }
    if (exchangeToken_) {
        RetireExchange(exchangeToken_);
        exchangeToken_ = 0;
    }
    if (cmdHandle_) {
        PLATLINK_MCReleaseHandle(cmdHandle_);
        cmdHandle_ = 0;
    }
    auto* mgr = CPluginDeviceConfigMgr::GetInstance();
    // Another plug-in may have become the active one since; that one is left in place.
    if (mgr->GetActive() == plugin_) mgr->SetActive(nullptr);
    fdui::CDlgPopupBase::OnDestroy();
}

// ---- small helpers ----

void CDlgParamerConf::EnableButtons(bool enable) {
    for (UINT id : {UINT(IDC_SAVE_DEVICES), UINT(IDC_CONFIGURE), UINT(IDC_HIDDEN1), UINT(IDC_HIDDEN2)}) {
        // the configure button stays usable while its transfer runs, so it can stop it
        if (id == IDC_CONFIGURE && !enable && configureRunning_) continue;
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable ? TRUE : FALSE);
    }
}

void CDlgParamerConf::EnableView(bool enable) {
    // A disabled window takes no input for its children either, so this locks the plug-in's view
    // inside the frame.
    if (CWnd* frame = GetDlgItem(IDC_FRAME)) frame->EnableWindow(enable ? TRUE : FALSE);
}

void CDlgParamerConf::SetStatus(const QString& text) { SetDlgItemText(IDC_STATUS, text); }

int ShowParamConfig(CWnd* parent, fleetbase::DeviceId deviceId, int kind, IOfflineConfigSender* offline) {
    // An id of 0 is no device: no dialog opens and the result is 0. Otherwise the result is that
    // of DoModal, IDOK after a successful setting in file mode.
    if (deviceId.value == 0) return 0;
    CPluginDeviceConfigMgr* mgr = CPluginDeviceConfigMgr::GetInstance();
    // The plug-ins are loaded at first use. Device, kind and sender are set before DoModal, since
    // OnInitDialog looks the plug-in up by them.
    if (!mgr->loaded()) mgr->LoadPlugins();
    CDlgParamerConf dlg(parent);
    dlg.SetDevice(deviceId);
    dlg.SetKind(kind);
    dlg.SetOfflineSender(offline);
    return int(dlg.DoModal());
}

}  // namespace fdcfg
