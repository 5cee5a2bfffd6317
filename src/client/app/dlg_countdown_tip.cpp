/*
 * Shows a message with a countdown and ends by itself when the time runs out: one timer updates
 * the number, a second one ends the dialog. The kind given to SetType before opening selects the
 * texts and what each way of closing does.
 */
#include "dlg_countdown_tip.h"

#include "app_texts.h"
#include "port/winmsg.h"

namespace fdapp {

using namespace portui;

namespace {
constexpr UINT_PTR kTimerSecond = 4095;
constexpr UINT_PTR kTimerEnd = 255;
}  // namespace

CDlgCountdownTip::CDlgCountdownTip(ICountdownActions& actions, CWnd* parent)
    : CDlgPopupBase(IDD_COUNTDOWN_TIP, parent), actions_(actions) {}

void CDlgCountdownTip::SetType(int kind) {
    kind_ = kind;
    // Both logouts get ten seconds; other kinds keep the value seconds_ already has.
    if (kind == kForcedLogout || kind == kIdleLogout) seconds_ = 10;
}

int CDlgCountdownTip::ForcedLogoutText(int state) {
    switch (state) {
    case 5: return 50006;
    case 6: return 50003;
    case 7: return 50001;
    case 8: return 50009;
    case 9: return 50002;
    case 10: return 50008;
    case 11: return 50010;
    case 12: return 50011;
    default: return 39659;
    }
}

void CDlgCountdownTip::ApplyTexts() {
    if (kind_ == kCall) {
        SetWindowText(AppText(39654));
        SetDlgItemText(1076, QStringLiteral("%1 %2 %3").arg(text2_, text1_, AppText(39655)));
        SetDlgItemText(1, AppText(39656));
        SetDlgItemText(2, AppText(39657));
    } else {
        SetWindowText(AppText(39658));
        SetDlgItemText(1076, AppText(kind_ == kForcedLogout ? ForcedLogoutText(loginState_) : 50012));
        SetDlgItemText(1, AppText(10001));
        SetDlgItemText(2, AppText(10003));
    }
}

void CDlgCountdownTip::ShowCountdown() { SetDlgItemText(1077, AppTextInt(39653, seconds_)); }

BOOL CDlgCountdownTip::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    PlainLabels(*this);
    ApplyTexts();
    ShowCountdown();
    SetTimer(kTimerSecond, 1000);
    // Runs apart from the displayed number: 10 seconds give 10000 ms, and a negative count is
    // taken as 0.
    SetTimer(kTimerEnd, static_cast<UINT>(std::max(seconds_, 0) * 1000));
    return TRUE;
}

void CDlgCountdownTip::OnTimer(UINT_PTR id) {
    if (id == kTimerSecond) {
        if (seconds_ > 0) --seconds_;
        ShowCountdown();
        return;
    }
    if (id == kTimerEnd) {
        KillTimer(kTimerEnd);
        // Time running out closes everything for both logouts, a forced one through OnCancel and
        // an idle one through OnOK; a call only gets a close message.
        if (kind_ == kForcedLogout) OnCancel();
        else if (kind_ == kCall) PostMessage(WM_CLOSE);
        else OnOK();
        return;
    }
    CDlgPopupBase::OnTimer(id);
}

void CDlgCountdownTip::CloseAll() {
    actions_.CloseAll();
}

void CDlgCountdownTip::OnOK() {
    KillTimer(kTimerSecond);
    KillTimer(kTimerEnd);
    if (kind_ == kCall) {
        // Accepting a call reports value_ to the main window and leaves the program running,
        // unlike the logouts below.
        if (main_) port::PostMessage(main_, kMsgCallAccepted, static_cast<WPARAM>(value_), 0);
        EndDialog(IDOK);
        return;
    }
    EndDialog(IDOK);
    CloseAll();
}

void CDlgCountdownTip::OnCancel() {
    KillTimer(kTimerSecond);
    KillTimer(kTimerEnd);
    EndDialog(IDCANCEL);
    // Cancelling does not avert a forced logout. For an idle one it counts as user input, and the
    // program goes on.
    if (kind_ == kForcedLogout) CloseAll();
    else if (kind_ == kIdleLogout) actions_.TouchInput();
}

}  // namespace fdapp
