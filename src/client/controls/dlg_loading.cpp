/*
 * Shows the waiting popup and, when it was given an event, ends it without help from the caller.
 * OnInitDialog starts a helper thread that waits for the event and then sets a flag; the window's
 * one second timer reads that flag and posts WM_LOADING_CLOSE, whose handler ends the dialog. The
 * thread never touches the window itself. Without an event neither thread nor timer is started,
 * and the popup stays until it is hidden or closed.
 */
#include "dlg_loading.h"

#include <atomic>
#include <chrono>

#include "client/settings/skin_path.h"
#include "foundation/tooltip/compositor.h"

namespace fdclient {
namespace {

// Read once by each popup as its wait starts, so a change does not affect a wait already running.
std::atomic<int> g_waitLimitMs{CDlgLoading::kDefaultWaitLimitMs};

void RegisterTemplate() {
    static const bool done = [] {
        using portui::CtlKind;
        portui::DlgItem text{CDlgLoading::IDC_TEXT, CtlKind::Static, "", 0, 50, 67, 10};
        text.hidden = true;
        portui::RegisterDialogTemplate({CDlgLoading::IDD, 67, 61, "", portui::DS_POPUP_FRAMELESS, {
            {CDlgLoading::IDC_PICTURE, CtlKind::Static, "", 0, 0, 51, 43}, text}});
        return true;
    }();
    (void)done;
}

}  // namespace

// What the wait thread and the popup share: the thread writes `done` once; the popup
// asks the thread to give up through `cancel` when it goes first.
struct CDlgLoading::WaitState {
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
};

// The comma expression registers the template before the base class is constructed with its id.
CDlgLoading::CDlgLoading(portui::CWnd* parent) : portui::CDialog((RegisterTemplate(), IDD), parent) {
    MapMessage(WM_LOADING_CLOSE, [this](portui::WPARAM, portui::LPARAM) {
        EndDialog(portui::IDOK);
        return portui::LRESULT(0);
    });
}

CDlgLoading::~CDlgLoading() {
    StopWaiter();
    picture_.Stop();
}

// Zero or a negative value restores the default of 20000 ms.
void CDlgLoading::SetWaitLimitMs(int ms) { g_waitLimitMs = ms > 0 ? ms : kDefaultWaitLimitMs; }
int CDlgLoading::GetWaitLimitMs() { return g_waitLimitMs.load(); }

// The cancel flag must be set before the join: the thread then leaves after its current slice of
// at most 50 ms, where it could otherwise hold the join for the whole limit. Repeated calls do
// nothing more, as a joined thread is no longer joinable.
void CDlgLoading::StopWaiter() {
    if (state_) state_->cancel = true;
    if (waiter_.joinable()) waiter_.join();
}

portui::BOOL CDlgLoading::OnInitDialog() {
    portui::CDialog::OnInitDialog();
    picture_.SubclassDlgItem(IDC_PICTURE, this);
    if (picture_.LoadFile(GetSkinPath() + "loading.gif")) picture_.SetBackground(portui::RGB(255, 255, 255));
    CenterWindow();
    // With a compositor the white around the animation is keyed out; without one the
    // popup stays a plain window with the picture on white.
    if (HasCompositor()) {
        ModifyStyleEx(0, portui::WS_EX_LAYERED);
        SetLayeredWindowAttributes(portui::RGB(255, 255, 255), 128, portui::LWA_COLORKEY);
    }
    picture_.Draw();
    if (event_) {
        SetTimer(kTimerWait, 1000);
        // A thread left from an earlier initialisation is joined first, because assigning to a
        // joinable std::thread ends the program.
        StopWaiter();
        state_ = std::make_shared<WaitState>();
        const int limit = GetWaitLimitMs();
        waiter_ = std::thread([state = state_, event = event_, limit] {
            using Clock = std::chrono::steady_clock;
            // The end is fixed once, so the slices cannot add up to more than the limit: 120 ms is
            // waited as 50, 50 and 20.
            const auto end = Clock::now() + std::chrono::milliseconds(limit);
            // short slices, so a popup that goes first is not kept waiting
            while (!state->cancel) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
                if (left <= 0) break;
                if (event->Wait(uint32_t(std::min<long long>(left, 50)))) break;
            }
            // Set after the event, the limit or a cancel alike, so IDOK does not tell the caller
            // which of them came.
            state->done = true;
        });
    }
    return portui::TRUE;
}

void CDlgLoading::OnTimer(portui::UINT_PTR id) {
    if (id == kTimerWait && state_ && state_->done) {
        // Stopped before posting, so a further tick cannot post a second close.
        KillTimer(kTimerWait);
        PostMessage(WM_LOADING_CLOSE);
        return;
    }
    portui::CDialog::OnTimer(id);
}

void CDlgLoading::ShowLoading(portui::CWnd* wnd) {
    if (!GetSafeHwnd()) return;
    if (!picture_.IsPlaying()) picture_.Draw();
    const QRect me = GetWindowRect();
    // Without a live window to cover, the popup is centred in the work area.
    QRect over = wnd && wnd->GetSafeHwnd() ? wnd->GetWindowRect() : portui::GetWorkArea();
    const QPoint topLeft = over.center() - QPoint(me.width() / 2, me.height() / 2);
    MoveWindow(topLeft.x(), topLeft.y(), me.width(), me.height());
    ShowWindow(portui::SW_SHOW);
}

void CDlgLoading::HideLoading() {
    if (picture_.IsPlaying()) picture_.Stop();
    if (GetSafeHwnd()) ShowWindow(portui::SW_HIDE);
}

void CDlgLoading::PostClose() { port::PostMessage(GetSafeHwnd(), WM_LOADING_CLOSE, 0, 0); }

void CDlgLoading::OnDestroy() {
    KillTimer(kTimerWait);
    picture_.Stop();
    picture_.Clear();
    StopWaiter();
    portui::CDialog::OnDestroy();
}

portui::BOOL CDlgLoading::OnCtlColor(portui::CTLCOLOR* cc, portui::CWnd*, portui::UINT) {
    cc->transparent = true;
    return portui::TRUE;
}

}  // namespace fdclient
