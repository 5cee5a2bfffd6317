/*
 * Runs one hosted page in a modal popup. The content id must be set before DoModal, because
 * OnInitDialog reads it to decide which page to create. The page's done message ends the popup
 * with IDOK, and on destruction the page's window and object go before the base class cleans up.
 */
#include "dlg_popup_contain.h"

#include "client/alarm/ui/dlg_alarm_shield_set.h"
#include "topbar_texts.h"
#include "port/ui/portui.h"

namespace fdtopbar {

using namespace portui;

namespace {
constexpr int kTitleHeight = 30, kMargin = 5;

UINT PopupTemplate() {
    static bool done = false;
    if (!done) {
        done = true;
        RegisterDialogTemplate({IDD_POPUP_CONTAIN, 200, 120, QString(), DS_POPUP_FRAMELESS, {}});
    }
    return IDD_POPUP_CONTAIN;
}
}  // namespace

CDlgPopupContain::CDlgPopupContain(CWnd* parent, fdalarm::IAlarmEdition* edition)
    : CDlgPopupBase(PopupTemplate(), parent), edition_(edition) {
    // the hosted page is done
    MapMessage(CDlgAlarmShiledSet::kMsgDone, [this](WPARAM, LPARAM) {
        EndDialog(IDOK);
        return LRESULT(0);
    });
}

CDlgPopupContain::~CDlgPopupContain() = default;

BOOL CDlgPopupContain::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    if (contentId_ == kContentAlarmShield) {
        auto page = std::make_unique<CDlgAlarmShiledSet>(this, edition_);
        // A page that cannot be created is dropped: pane_ stays null and FitToPane leaves the size
        // alone.
        if (page->Create(CDlgAlarmShiledSet::IDD, this)) {
            page->ShowWindow(SW_SHOW);
            pane_ = std::move(page);
        }
        SetWindowText(Text(69000));
    }
    FitToPane();
    CenterWindow();
    return TRUE;
}

void CDlgPopupContain::FitToPane() {
    // The MoveWindow below can lead back here through OnSizeEx; fitting_ stops that recursion.
    if (!pane_ || !pane_->widget() || fitting_) return;
    fitting_ = true;
    const QRect page = pane_->GetClientRect();
    const int w = page.width(), h = page.height();
    const QRect win = GetWindowRect();
    // A page of 400 by 300 gives a window of 410 by 340, with the page at (5, 30).
    MoveWindow(win.left(), win.top(), w + 2 * kMargin, h + kTitleHeight + 2 * kMargin);
    pane_->MoveWindow(kMargin, kTitleHeight, w, h);
    fitting_ = false;
}

void CDlgPopupContain::OnSizeEx(UINT type, int cx, int cy) {
    CDlgPopupBase::OnSizeEx(type, cx, cy);
    FitToPane();
}

void CDlgPopupContain::OnDestroy() {
    if (pane_ && pane_->widget()) pane_->DestroyWindow();
    pane_.reset();
    CDlgPopupBase::OnDestroy();
}

void RunAlarmShieldSettings(CWnd* parent, fdalarm::IAlarmEdition* edition) {
    CDlgPopupContain dlg(parent, edition);
    dlg.SetContentID(kContentAlarmShield);
    dlg.DoModal();
}

}  // namespace fdtopbar
