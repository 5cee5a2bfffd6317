#include "dlg_dev_rename.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "client/controls/msg_tip.h"
#include "devcmd_templates.h"
#include "devcmd_text.h"
#include "devcmd_ui.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/settings/records.h"
#include "port/codepage.h"

namespace fddevcmd {

using namespace portui;

namespace {

struct ChannelTarget {
    HWND window = 0;
    UINT message = 0;
    CUserTransparentChannel::Translate translate = nullptr;
};
std::mutex g_lock;
std::unordered_map<uintptr_t, ChannelTarget> g_channels;
uintptr_t g_nextToken = 1;

void OnRaw(int kind, void* body, int length, void* user) {
    ChannelTarget t;
    const auto token = reinterpret_cast<uintptr_t>(user);
    {
        std::lock_guard g(g_lock);
        const auto it = g_channels.find(token);
        if (it == g_channels.end()) return;  // closed: the reply is dropped
        t = it->second;
    }
    WPARAM w = 0;
    if (t.translate && t.translate(kind, body, length, w)) port::PostMessage(t.window, t.message, w, LPARAM(token));
}

// A rename reply: a body of 4 bytes or more gives its result; a shorter body counts
// as a refusal (-1); so does the channel's end (failed, or finished with no body):
// after an answer body the attempt is over already and that end is dropped, without
// one it is the attempt's only outcome.
bool RenameReply(int kind, const void* body, int length, WPARAM& out) {
    if (kind == 2 || (kind == 3 && (!body || length <= 0))) {
        out = WPARAM(-1);
        return true;
    }
    if (kind != 3) return false;
    const std::optional<int32_t> r = ParseRenameReply(body, length);
    out = WPARAM(r ? *r : -1);
    return true;
}

bool StatusReply(int kind, const void*, int, WPARAM& out) {
    if (kind != 2 && kind != 3) return false;
    out = kind == 3 ? 0 : 1;
    return true;
}

bool g_statusRunning = false;

}  // namespace

bool CUserTransparentChannel::Start(const void* request, int length, HWND window, UINT message, Translate translate) {
    Close();
    {
        std::lock_guard g(g_lock);
        token_ = g_nextToken++;
        g_channels[token_] = ChannelTarget{window, message, translate};
    }
    PLATLINK_HANDLE h = 0;
    if (PLATLINK_OpenUserTransparent(&h) != 0 || !h) {
        Close();
        return false;
    }
    handle_ = h;
    PLATLINK_RegUserTransparentCB(h, reinterpret_cast<void*>(token_), &OnRaw);
    PLATLINK_SetUserTransData(h, request, length);
    if (PLATLINK_StartUserTransparent(h) != 0) {
        Close();
        return false;
    }
    return true;
}

void CUserTransparentChannel::Close() {
    if (token_) {
        std::lock_guard g(g_lock);
        g_channels.erase(token_);
        token_ = 0;
    }
    if (handle_) {
        PLATLINK_StopUserTransparent(handle_);
        PLATLINK_CloseUserTransparent(handle_);
        handle_ = 0;
    }
}

// ---- rename ----

CDlgDevReName::CDlgDevReName(CWnd* parent) : fdui::CDlgPopupBase((RegisterDevcmdTemplates(), UINT(IDD)), parent) {
    MapMessage(WM_RENAME_REPLY, [this](WPARAM w, LPARAM l) {
        // only the running attempt's answer counts: one of an attempt whose channel a
        // new attempt closed may still be on its way
        if (!channel_.open() || uintptr_t(l) != channel_.token()) return LRESULT(0);
        OnReply(int(int32_t(w)));
        return LRESULT(0);
    });
}

CDlgDevReName::~CDlgDevReName() { channel_.Close(); }

BOOL CDlgDevReName::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    if (!vehicle_) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    SetWindowText(Tx(84800));
    const int label = COMMONSVRVER_IsSvrVerV7() ? 1001 : 39782;
    SetDlgItemText(1129, Tx(label));
    SetDlgItemText(1111, Tx(label));
    SetDlgItemText(1150, Tx(39783));
    ok_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    ok_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    ok_.SetText(Tx(10035));
    cancel_.SetText(Tx(10002));
    const QString name = QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle_, 1));
    SetDlgItemText(1149, name);
    SetDlgItemText(1134, QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle_, 2)));
    SetDlgItemText(IDC_NAME, name);
    if (auto* box = static_cast<CEdit*>(GetDlgItem(IDC_NAME))) box->SetLimitText(kMaxNameChars);
    return TRUE;
}

void CDlgDevReName::OnOK() {
    const QString current = QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle_, 1));
    const QString name = GetDlgItemText(IDC_NAME);
    const std::string utf8 = name.toStdString();
    if (name == current) {
        fdclient::ShowMsgTipById(84801);
        return;
    }
    // a name longer than a rename carries (the box shows a longer one whole) is refused,
    // never sent cut to its first characters
    if (name.size() > kMaxNameChars) {
        fdclient::ShowMsgTip(TxNumber(39716, kMaxNameChars));
        GotoDlgCtrl(GetDlgItem(IDC_NAME));
        return;
    }
    if (name.isEmpty()) {
        fdclient::ShowMsgTipById(84804);
        return;
    }
    if (COMMONMGRVEHI_FindDevByVehicleIDNO(utf8.c_str())) {
        fdclient::ShowMsgTipById(84803);
        return;
    }
    newName_ = name;
    const auto request = MakeRenameRequest(COMMONSVRVER_IsSvrVerV7() != 0,
                                           fleetbase::VehicleIdOf(vehicle_), utf8);
    // a request that cannot go is said at once: no answer will come for it
    if (!channel_.Start(request.data(), int(request.size()), m_hWnd, WM_RENAME_REPLY, &RenameReply))
        fdclient::ShowMsgTipById(84802);
}

void CDlgDevReName::OnReply(int result) {
    channel_.Close();  // one answer per attempt
    if (result != 0) {
        fdclient::ShowMsgTipById(84802);
        return;
    }
    if (_tagGPSDevInfo* info = COMMONVEHICLE_GetDeviceInfo(vehicle_)) {
        // the name goes where the display name is read from, in the records' encoding
        _tagGPSDevInfo copy = *info;
        const bool utf8 = COMMONAPP_GetAppInfo().cUtf8 != 0;
        const std::string narrow = port::WideToNarrow(newName_.toStdWString(), utf8);
        const std::string cut = utf8 ? std::string(port::TruncateUtf8(narrow, 31)) : port::TruncateAnsi(narrow, 31);
        char* field = COMMONSVRVER_IsSvrVerV7() ? copy.szIDNO : copy.szName;
        std::memset(field, 0, 32);
        std::memcpy(field, cut.data(), cut.size());
        // the display name's continuation holds the whole name when the field could not
        // (the records' split-name rule): the name shows as the server took it, never cut
        std::memset(copy.szNameEx, 0, sizeof copy.szNameEx);
        if (cut.size() < narrow.size()) std::memcpy(copy.szNameEx, narrow.data(), std::min(narrow.size(), sizeof copy.szNameEx - 1));
        COMMONVEHICLE_SetDevInfo(vehicle_, &copy);
    }
    SetDlgItemText(1149, QString::fromStdWString(COMMONVEHICLE_GetDevStr(vehicle_, 1)));
    if (treePane_) port::PostMessage(treePane_, WM_RENAME_REPLY, 0, LPARAM(vehicle_));
    fdclient::ShowMsgTipById(84801);
}

void CDlgDevReName::OnCancel() {
    channel_.Close();
    fdui::CDlgPopupBase::OnCancel();
}

void CDlgDevReName::OnDestroy() {
    channel_.Close();
    fdui::CDlgPopupBase::OnDestroy();
}

// ---- status ----

bool CUserTransparentCmd::Send(int status, fleetbase::DeviceId deviceId) {
    const auto request = MakeStatusRequest(status, deviceId);
    return channel_.Start(request.data(), int(request.size()), window_, message_, &StatusReply);
}

CDlgDoDevStatus::CDlgDoDevStatus(CUserTransparentCmd& command, CWnd* parent)
    : fdui::CDlgPopupBase((RegisterDevcmdTemplates(), UINT(IDD)), parent), command_(command) {
    MapMessage(WM_STATUS_DONE, [this](WPARAM w, LPARAM) {
        command_.Close();
        fdclient::ShowMsgTipById(w == 0 ? 24007 : 24006);
        EndDialog(IDOK);
        return LRESULT(0);
    });
}

BOOL CDlgDoDevStatus::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    stop_.SubclassDlgItem(IDCANCEL, this);
    stop_.SetImages(nullptr, nullptr);
    stop_.SetText(Tx(26008));
    command_.SetNotify(m_hWnd, WM_STATUS_DONE);
    if (!command_.Send(status_, deviceId_)) port::PostMessage(m_hWnd, WM_STATUS_DONE, 1, 0);
    return TRUE;
}

void CDlgDoDevStatus::OnCancel() {
    command_.Close();
    EndDialog(IDCANCEL);
}

int ShowDoDevStatus(CWnd* parent, fleetbase::DeviceId deviceId, int status) {
    if (g_statusRunning) return 0;
    g_statusRunning = true;
    CUserTransparentCmd command;
    int r = 0;
    {
        CDlgDoDevStatus dlg(command, parent);
        dlg.SetCommand(status, deviceId);
        r = int(dlg.DoModal());
    }
    command.Close();
    g_statusRunning = false;
    return r;
}

}  // namespace fddevcmd
