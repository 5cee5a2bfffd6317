/*
 * Closes dialogs by sending WM_CLOSE to the windows found through LiveDialogs, and checks edit
 * fields before a dialog accepts them. The field checks share one path: GetDlgItemTextTrim reads
 * the text, the check tests it, and FocusDlgItemText puts the user back in the field on failure. A
 * missing dialog or control reads as empty text, so the checks treat it like an empty field. The
 * host check also blocks its caller while a worker thread resolves the name.
 */
#include "foundation/controls/dlg_helpers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/helpers.h"
#include "foundation/socket_helpers.h"

namespace fdui {

using namespace portui;

namespace {

int g_hostTimeoutMs = 3000;
bool (*g_resolver)(const std::wstring&) = nullptr;

// Climbs from the dialog towards the owner; each window left behind on the way, the starting one
// included, must have DS_MODALFRAME. If A owns B and B owns C, closing for A reaches C only when
// both B and C are modal-framed.
bool OwnedThroughModalChain(HWND dialog, HWND owner, const std::vector<DialogEntry>& live) {
    auto ownerOf = [&live](HWND h) -> HWND {
        // The owner recorded in the live list comes first; the window's parent is asked only for a
        // window that is not in the list.
        for (const auto& e : live)
            if (e.dialog == h) return e.owner;
        CWnd* w = CWnd::FromHandle(h);
        CWnd* p = w ? w->GetParent() : nullptr;
        return p ? HWND(p->m_hWnd) : HWND(0);
    };
    HWND cur = dialog;
    // The bound ends the walk even if the owner links form a circle.
    for (int guard = 0; guard < 256; ++guard) {
        if (cur == owner) return true;
        CWnd* w = CWnd::FromHandle(cur);
        HWND up = ownerOf(cur);
        if (!w || !(w->GetStyle() & DS_MODALFRAME) || !up) return false;
        cur = up;
    }
    return false;
}

bool ResolveWithTimeout(const std::wstring& host) {
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool ok = false;
    };
    auto st = std::make_shared<State>();
    // Copied here so that the worker thread does not read the global, which
    // SetHostCheckTimeoutForTesting may change.
    auto resolver = g_resolver;
    // the worker keeps the state alive when the wait gives up first
    std::thread([st, host, resolver] {
        bool ok = resolver ? resolver(host) : IsResolvableHost(host);
        std::lock_guard<std::mutex> lock(st->m);
        st->ok = ok;
        st->done = true;
        st->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(st->m);
    // The predicate covers an answer that arrives before the wait begins, as well as spurious
    // wake-ups. On a time-out done is still false and the host is refused; the worker finishes
    // later on its own copy of the state.
    st->cv.wait_for(lock, std::chrono::milliseconds(g_hostTimeoutMs), [&] { return st->done; });
    return st->done && st->ok;
}

bool ParseDigits(const QString& text, long long& value) {
    if (text.isEmpty() || !IsAllDigits(text.toStdWString())) return false;
    // Any 18-digit number fits in a long long, but 19 digits may not. Longer input is set to the
    // largest value, so it still counts as digits but fails a range check with a lower maximum.
    if (text.size() > 18) {
        value = INT64_MAX;
        return true;
    }
    value = text.toLongLong();
    return true;
}

}  // namespace

void SetHostCheckTimeoutForTesting(int ms, bool (*resolver)(const std::wstring&)) {
    g_hostTimeoutMs = ms;
    g_resolver = resolver;
}

int CloseAllDialogs() {
    int n = 0;
    for (const auto& e : LiveDialogs()) {
        // Closing one dialog may end another, so a handle that no longer leads to a window is
        // skipped and not counted.
        if (CWnd* w = CWnd::FromHandle(e.dialog)) {
            w->SendMessage(WM_CLOSE);
            ++n;
        }
    }
    return n;
}

int CloseOwnedDialogs(CWnd* owner) {
    if (!owner || !owner->GetSafeHwnd()) return 0;
    HWND ownerHwnd = owner->m_hWnd;
    int n = 0;
    // the list is read again after every close: closing one dialog may end others
    std::vector<HWND> done;
    for (bool again = true; again;) {
        again = false;
        auto live = LiveDialogs();
        // the most recent first: a dialog opened from another closes before it
        for (auto it = live.rbegin(); it != live.rend(); ++it) {
            const DialogEntry& e = *it;
            if (e.dialog == ownerHwnd || std::find(done.begin(), done.end(), e.dialog) != done.end()) continue;
            if (!OwnedThroughModalChain(e.dialog, ownerHwnd, live)) continue;
            // Noted before the send: a dialog that refuses to close stays in the live list and
            // would otherwise be picked again without end.
            done.push_back(e.dialog);
            if (CWnd* w = CWnd::FromHandle(e.dialog)) {
                w->SendMessage(WM_CLOSE);
                ++n;
                again = true;
                break;
            }
        }
    }
    return n;
}

QString GetDlgItemTextTrim(CWnd* dlg, UINT id) {
    if (!dlg || !dlg->GetSafeHwnd()) return {};
    CWnd* ctl = dlg->GetDlgItem(id);
    return ctl ? ctl->GetWindowText().trimmed() : QString();
}

void FocusDlgItemText(CWnd* dlg, UINT id) {
    if (!dlg || !dlg->GetSafeHwnd()) return;
    CWnd* ctl = dlg->GetDlgItem(id);
    if (!ctl) return;
    // An edit gets its whole text selected so that typing replaces it; other controls only get the
    // focus.
    if (auto* edit = dynamic_cast<CEdit*>(ctl)) edit->SetSel(0, -1);
    ctl->SetFocus();
}

int CheckDlgItemDigits(CWnd* dlg, UINT id) {
    QString t = GetDlgItemTextTrim(dlg, id);
    long long v = 0;
    if (ParseDigits(t, v)) return 1;
    FocusDlgItemText(dlg, id);
    return 0;
}

// Both limits are included: for a port, 65535 passes and 65536 is refused.
int CheckDlgItemRange(CWnd* dlg, UINT id, long long minimum, long long maximum) {
    QString t = GetDlgItemTextTrim(dlg, id);
    long long v = 0;
    if (ParseDigits(t, v) && v >= minimum && v <= maximum) return 1;
    FocusDlgItemText(dlg, id);
    return 0;
}

int CheckDlgItemPort(CWnd* dlg, UINT id) { return CheckDlgItemRange(dlg, id, 1, 65535); }

int CheckDlgItemHost(CWnd* dlg, UINT id) {
    QString t = GetDlgItemTextTrim(dlg, id);
    // Empty text is refused at once, without starting a thread or waiting.
    if (!t.isEmpty() && ResolveWithTimeout(t.toStdWString())) return 1;
    FocusDlgItemText(dlg, id);
    return 0;
}

// The answer runs opposite to the other checks: 1 means the field is empty and has been given the
// focus, 0 that it holds text.
int IsDlgItemEmpty(CWnd* dlg, UINT id) {
    if (!GetDlgItemTextTrim(dlg, id).isEmpty()) return 0;
    FocusDlgItemText(dlg, id);
    return 1;
}

}  // namespace fdui
