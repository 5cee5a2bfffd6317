/*
 * Runs two small modal popups for one device. Each Run function turns the device id into the
 * platform's identity string and gives up with 0 when no device is found. The interval dialog only
 * checks and keeps a number, and its Run function sends it after the dialog has closed. The
 * deviation dialog sends from inside and stays open until the answer comes: a platform worker
 * posts the reply to the window, and handle_ tells which send that reply belongs to.
 */
#include "dlg_report_interval.h"

#include "client/controls/dlg_row_layout.h"
#include "client/controls/msg_tip.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"
#include "port/winmsg.h"

namespace fdcfg {

using namespace portui;

namespace {

QString Tx(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

void RegisterTemplates() {
    // The static initialiser runs the lambda on the first call only. Both constructors call this
    // inside the comma expression for the base class argument, so the templates exist before the
    // base is given the id.
    static const bool done = [] {
        using K = CtlKind;
        RegisterDialogTemplate({CDlgDevGpsIntervalSet::IDD, 200, 100, QString(), DS_POPUP_FRAMELESS, {
            {CDlgDevGpsIntervalSet::IDC_LABEL, K::Static, QString(), 8, 28, 80, 10},
            {CDlgDevGpsIntervalSet::IDC_INTERVAL, K::Edit, QString(), 92, 26, 60, 12, ES_NUMBER},
            {CDlgDevGpsIntervalSet::IDC_RANGE, K::Static, QString(), 8, 46, 184, 10},
            {IDOK, K::DefButton, QString(), 80, 78, 52, 14},
            {IDCANCEL, K::Button, QString(), 140, 78, 52, 14}}});
        // The buttons have their own ids instead of IDOK and IDCANCEL, so they reach the handlers
        // mapped in the constructor. Send can then leave the dialog open.
        RegisterDialogTemplate({CDlgDeviaTimeSetup::IDD, 200, 90, QString(), DS_POPUP_FRAMELESS, {
            {CDlgDeviaTimeSetup::IDC_LABEL, K::Static, QString(), 8, 30, 90, 10},
            {CDlgDeviaTimeSetup::IDC_VALUE, K::Edit, QString(), 100, 28, 40, 12, ES_NUMBER},
            {CDlgDeviaTimeSetup::IDC_SEND, K::DefButton, QString(), 80, 68, 52, 14},
            {CDlgDeviaTimeSetup::IDC_CANCEL, K::Button, QString(), 140, 68, 52, 14}}});
        return true;
    }();
    (void)done;
}

// On a platform worker: the answer goes to the dialog's window; a message nobody
// takes is released here.
void OnDeviaReply(PLATLINK_MngMsg* msg, void* user) {
    if (!msg) return;
    // `user` is the window handle that OnSend passed as an integer, not a pointer to an object, so
    // it must not be dereferenced.
    const auto window = HWND(reinterpret_cast<uintptr_t>(user));
    // After a successful post the WM_DEVIA_REPLY handler owns the message and releases it, so msg
    // must not be touched here any more.
    if (!port::PostMessage(window, CDlgDeviaTimeSetup::WM_DEVIA_REPLY, 0, LPARAM(msg))) PLATLINK_MCReleaseMsg(msg);
}

// Null when the id finds no device. RunGpsIntervalSet asks twice, before and after its dialog, so
// the result has to be checked at each call.
const char* DeviceIdno(fleetbase::DeviceId deviceId) {
    const FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByID(deviceId.value);
    return dev ? COMMONDEV_GetIDNOForChar(dev) : nullptr;
}

}  // namespace

// ---- GPS report interval ----

CDlgDevGpsIntervalSet::CDlgDevGpsIntervalSet(CWnd* parent)
    : fdui::CDlgPopupBase((RegisterTemplates(), UINT(IDD)), parent) {}

// " 3600 " gives 3600, while "3601", "-5" and "1.5" give -2. The range is checked in 64 bits, so
// the cast to int cannot overflow.
int CDlgDevGpsIntervalSet::ParseInterval(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return -1;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok || v < 0 || v > kMaxInterval) return -2;
    return int(v);
}

BOOL CDlgDevGpsIntervalSet::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    // The button members are tied to the template's controls before their images and texts are set
    // through them.
    ok_.SubclassDlgItem(IDOK, this);
    cancel_.SubclassDlgItem(IDCANCEL, this);
    ok_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    ok_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    SetWindowText(Tx(64004));
    SetDlgItemText(IDC_LABEL, Tx(64000));
    SetDlgItemText(IDC_RANGE, Tx(64001));
    SetDlgItemText(IDC_INTERVAL, QString::number(interval_));
    if (COMMONVERSION_IsVersions(edition::kFramed)) ::ArrangeCtrlsInRow(this, 2, 10, 5, 100, {&ok_, &cancel_});
    return TRUE;
}

void CDlgDevGpsIntervalSet::OnOK() {
    const int v = ParseInterval(GetDlgItemText(IDC_INTERVAL));
    // -1 is tested before the general v < 0, because both failures are negative and have different
    // tips. Either one returns without EndDialog, so the operator can correct the text.
    if (v == -1) {
        fdclient::ShowMsgTipById(64002);
        return;
    }
    if (v < 0) {
        QString text = Tx(64003);
        // The placeholders are filled one after the other: once the first "%d" has become 0, the
        // next search finds the second. "%d-%d" turns into "0-3600", and a text without
        // placeholders is shown as it is.
        const qsizetype a = text.indexOf(QStringLiteral("%d"));
        if (a >= 0) text.replace(a, 2, QStringLiteral("0"));
        const qsizetype b = text.indexOf(QStringLiteral("%d"));
        if (b >= 0) text.replace(b, 2, QString::number(kMaxInterval));
        fdclient::ShowMsgTip(text);
        return;
    }
    // Stored before the dialog ends, since RunGpsIntervalSet reads interval() after DoModal
    // returns.
    interval_ = v;
    EndDialog(IDOK);
}

int RunGpsIntervalSet(CWnd* parent, fleetbase::DeviceId deviceId) {
    const char* idno = DeviceIdno(deviceId);
    if (!idno) return 0;
    CDlgDevGpsIntervalSet dlg(parent);
    if (dlg.DoModal() != IDOK) return 0;
    // the device may be gone while the dialog was open; a send the platform client
    // refuses at once is shown, and the command does not count as done
    const char* now = DeviceIdno(deviceId);
    // 101 stands in for a send result when the device is no longer found, so both failures go
    // through the same error text below.
    const int sent = now ? PLATLINK_MCSetGpsInterval(now, 1, 0, dlg.interval(), 2) : 101;
    if (sent != 0) {
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(sent)));
        return 0;
    }
    return IDOK;
}

// ---- deviation time ----

CDlgDeviaTimeSetup::CDlgDeviaTimeSetup(CWnd* parent) : fdui::CDlgPopupBase((RegisterTemplates(), UINT(IDD)), parent) {
    MapCommand(IDC_SEND, [this] { OnSend(); });
    MapCommand(IDC_CANCEL, [this] { EndDialog(IDCANCEL); });
    MapMessage(WM_DEVIA_REPLY, [this](WPARAM, LPARAM l) {
        auto* msg = reinterpret_cast<PLATLINK_MngMsg*>(l);
        if (!msg) return LRESULT(0);
        // The result and the command are copied out first, because msg may not be read after its
        // release.
        const int result = msg->nResult;
        const PLATLINK_HANDLE command = msg->hCmd;
        PLATLINK_MCReleaseMsg(msg);
        // only the answer of the send waiting now counts: one of an earlier send (its
        // handle released by this one) may still be on its way
        if (!handle_ || command != handle_) return LRESULT(0);
        // An answer that reports failure also closes the dialog with IDOK; only the tip differs.
        fdclient::ShowMsgTipById(result == 0 ? 39742 : 39741);
        EndDialog(IDOK);
        return LRESULT(0);
    });
}

CDlgDeviaTimeSetup::~CDlgDeviaTimeSetup() {
    // Catches a handle that OnDestroy did not release. OnDestroy sets handle_ to 0, so the same
    // handle is not released twice.
    if (handle_) PLATLINK_MCReleaseHandle(handle_);
}

// The fraction is cut before the range check: "1.9" gives 1 and "60.9" gives 60, but "0.5" becomes
// 0 and is refused with -1.
int CDlgDeviaTimeSetup::ParseMinutes(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok) return -1;
    const long long n = static_cast<long long>(v);  // truncated
    return n >= 1 && n <= 60 ? int(n) : -1;
}

BOOL CDlgDeviaTimeSetup::OnInitDialog() {
    fdui::CDlgPopupBase::OnInitDialog();
    send_.SubclassDlgItem(IDC_SEND, this);
    cancel_.SubclassDlgItem(IDC_CANCEL, this);
    send_.SetImages(nullptr, nullptr);
    cancel_.SetImages(nullptr, nullptr);
    send_.SetText(Tx(10001));
    cancel_.SetText(Tx(10003));
    SetWindowText(Tx(82404));
    SetDlgItemText(IDC_LABEL, Tx(82405));
    SetDlgItemText(IDC_VALUE, QStringLiteral("10"));
    // Two characters are enough for the largest value, 60. OnSend cuts its text to the same
    // length.
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_VALUE))) edit->SetLimitText(2);
    return TRUE;
}

void CDlgDeviaTimeSetup::OnSend() {
    const QString text = GetDlgItemText(IDC_VALUE).trimmed().left(2);
    if (ParseMinutes(text) < 0) {
        fdclient::ShowMsgTipById(90004);
        return;
    }
    // The typed text is sent, not the parsed number: "05" passes the check as 5 and goes out as
    // two characters.
    const std::string data = text.toStdString();  // the digits, without a terminator
    // Dropping the old handle first means that handle_ stands for the newest send alone.
    if (handle_) {
        PLATLINK_MCReleaseHandle(handle_);
        handle_ = 0;
    }
    // a send refused at once gets no answer to wait for: its reason is shown and the
    // dialog stays open for another try
    const int sent = idno_.IsEmpty() ? 101
                                   : PLATLINK_MCTransparentPortData(idno_.c_str(), 1, data.data(), int(data.size()),
                                                                    reinterpret_cast<void*>(uintptr_t(m_hWnd)),
                                                                    &OnDeviaReply, &handle_);
    if (sent != 0) {
        // Whether or not the refused call filled in a handle, handle_ ends as 0, and the reply
        // handler then ignores whatever arrives.
        if (handle_) PLATLINK_MCReleaseHandle(handle_);
        handle_ = 0;
        fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(sent)));
    }
}

void CDlgDeviaTimeSetup::OnDestroy() {
    // The pending send is given up while the window is being destroyed, since its answer would be
    // posted to this window.
    if (handle_) {
        PLATLINK_MCReleaseHandle(handle_);
        handle_ = 0;
    }
    fdui::CDlgPopupBase::OnDestroy();
}

int RunDeviaTimeSetup(CWnd* parent, fleetbase::DeviceId deviceId) {
    const char* idno = DeviceIdno(deviceId);
    if (!idno) return 0;
    CDlgDeviaTimeSetup dlg(parent);
    // The identity must be set before DoModal, as OnSend treats an empty one as error 101. The
    // result is IDOK once a matching answer has come, whether good or bad.
    dlg.SetDevIDNO(fleetbase::DeviceIdno(idno));
    return int(dlg.DoModal());
}

}  // namespace fdcfg
