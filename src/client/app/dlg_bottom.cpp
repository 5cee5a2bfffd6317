/*
 * Draws the bar under the main window and keeps its three buttons in step with the layout
 * settings. A click passes to the host or to OnSwap; the matching Update method then reads the
 * layout again and derives picture, tooltip and visibility from it, so those have to run after
 * every layout change. The strip between the buttons is created hidden and is placed and shown by
 * PlaceStrip. A press on the bar hands the drag to the window manager or starts one of its own,
 * whose state is dragging_ and last_.
 */
#include "dlg_bottom.h"

#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include "app_texts.h"
#include "edition_behaviours.h"
#include "fleetbase/ui/common_ui.h"
#include "fleetbase/common_settings.h"
#include "foundation/controls/path_manager.h"

namespace fdapp {

using namespace portui;

namespace {
// The position in this array is the index into buttons_ and tips_ too: 0 is the lower pane button,
// 1 the event pane button, 2 the swap button.
constexpr UINT kIds[3] = {1004, 1014, 1091};
bool AnyShown(std::initializer_list<int> panes) {
    for (int p : panes)
        if (COMMONLAYOUT_IsShowLayoutWnd(p)) return true;
    return false;
}
}  // namespace

CDlgBottom::CDlgBottom(IBottomBarHost& host, CWnd* parent) : CDialog(IDD_BOTTOM, parent), host_(host) {
    MapCommand(1004, [this] {
        // The host changes the layout first; the update reads the result, so the reverse order
        // would leave the old picture and tooltip.
        host_.ResetNavLayout();
        UpdateLowerPaneButton();
    });
    MapCommand(1014, [this] {
        host_.ToggleEventPane();
        UpdateNavButton();
    });
    MapCommand(1091, [this] { OnSwap(); });
    MapCommand(1089, [] {});
}

CDlgBottom::~CDlgBottom() = default;

int CDlgBottom::TipOf(UINT id) const {
    for (int i = 0; i < 3; ++i)
        if (kIds[i] == id) return tips_[i];
    return 0;
}

int CDlgBottom::OnCreate() {
    int rc = CDialog::OnCreate();
    real_ = std::make_unique<CDlgRealBottom>();
    // Created hidden, since its place and whether this edition shows it are settled only in
    // PlaceStrip.
    real_->Create(IDD_REAL_BOTTOM, this);
    real_->ShowWindow(SW_HIDE);
    return rc;
}

BOOL CDlgBottom::OnInitDialog() {
    CDialog::OnInitDialog();
    // Attached before UpdateButtons, which sets pictures and tooltips on these objects.
    for (int i = 0; i < 3; ++i) buttons_[i].SubclassDlgItem(kIds[i], this);
    UpdateButtons();
    PlaceStrip();
    return TRUE;
}

// Picks the picture pair for what a click would do: `hide` true with "down" loads
// btn_hide_down_normal.jpg and btn_hide_down_over.jpg. The skin path is joined as it is, with no
// separator added.
void CDlgBottom::SetPair(int index, bool hide, const char* dir) {
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    const std::string base = skin + (hide ? "btn_hide_" : "btn_show_") + dir;
    buttons_[index].SetImages((base + "_normal.jpg").c_str(), (base + "_over.jpg").c_str());
}

void CDlgBottom::UpdateLowerPaneButton() {
    const int t = COMMONLAYOUT_GetCurLayoutType();
    // Offered only in layouts 0 to 3 with at least one of these panes shown; otherwise the button
    // hides and tips_[0] keeps its last value.
    if (t >= 0 && t <= 3 && AnyShown({10, 11, 13, 14, 15, 16})) {
        const bool shown = COMMONLAYOUT_IsShowLayoutWnd(8) != 0;
        SetPair(0, shown, "down");
        tips_[0] = shown ? 19987 : 19986;
        buttons_[0].ShowWindow(SW_SHOW);
    } else {
        buttons_[0].ShowWindow(SW_HIDE);
    }
    if (buttons_[0].widget()) buttons_[0].widget()->setToolTip(AppText(tips_[0]));
}

void CDlgBottom::UpdateNavButton() {
    const int t = COMMONLAYOUT_GetCurLayoutType();
    const bool visible = (t >= 0 && t <= 4) || t == 6;
    // The source of the state depends on the layout: setting 114 in layouts 0 to 3 and 6, the
    // visibility of pane 23 in layout 4. In layout 5 the button is hidden.
    const bool hide = (COMMONINI_ReadIniInt(114) && ((t >= 0 && t <= 3) || t == 6)) ||
                      (t == 4 && COMMONLAYOUT_IsShowLayoutWnd(23));
    SetPair(1, hide, "down");
    tips_[1] = hide ? 19990 : 19991;
    buttons_[1].ShowWindow(visible ? SW_SHOW : SW_HIDE);
    if (buttons_[1].widget()) buttons_[1].widget()->setToolTip(AppText(tips_[1]));
}

void CDlgBottom::UpdateLayoutSwapButton() {
    const int t = COMMONLAYOUT_GetCurLayoutType();
    bool visible = t >= 0 && t <= 3;
    // Swapping needs both panes 1 and 2 on screen. The picture and tooltip still follow the layout
    // while the button is hidden.
    if (!(COMMONLAYOUT_IsShowLayoutWnd(1) && COMMONLAYOUT_IsShowLayoutWnd(2))) visible = false;
    if (t >= 0 && t <= 3) {
        const bool hide = t == 2 || t == 3;
        SetPair(2, hide, "right");
        tips_[2] = hide ? 19988 : 19989;
    }
    buttons_[2].ShowWindow(visible ? SW_SHOW : SW_HIDE);
    if (buttons_[2].widget()) buttons_[2].widget()->setToolTip(AppText(tips_[2]));
}

void CDlgBottom::UpdateButtons() {
    UpdateLowerPaneButton();
    UpdateNavButton();
    UpdateLayoutSwapButton();
    if (CWnd* b = GetDlgItem(1089)) b->ShowWindow(SW_HIDE);
}

void CDlgBottom::ShowButtons() {
    buttons_[0].ShowWindow(AnyShown({10, 11, 13, 14, 15, 16}) ? SW_SHOW : SW_HIDE);
    UpdateButtons();
}

void CDlgBottom::OnSwap() {
    int t = COMMONLAYOUT_GetCurLayoutType();
    // Pairs layout 0 with 2 and 1 with 3, so a second click restores the first: 1 becomes 3, then
    // 1 again. Any other type is stored unchanged.
    static const int kSwap[4] = {2, 3, 0, 1};
    if (t >= 0 && t <= 3) t = kSwap[t];
    COMMONLAYOUT_SetCurLayoutType(t, 0);
    COMMONINI_WriteIniInt(76, t);
    // The host lays out from the current type, so that is set before this call.
    host_.RelayoutMain();
    UpdateLayoutSwapButton();
}

void CDlgBottom::PlaceStrip() {
    if (!real_ || !real_->widget()) return;
    const QRect c = GetClientRect();
    // Leaves room for the buttons on both sides: at a width of 1000 the strip spans 70 to 630, and
    // OnSize puts button 1 at 640. Below 440 the width is held at zero.
    real_->MoveWindow(70, 0, std::max(0, c.width() - 440), c.height());
    const bool hidden = COMMONVERSION_IsVersions(edition::kFramed) || COMMONVERSION_IsVersions(edition::kNoRealStrip);
    real_->ShowWindow(hidden ? SW_HIDE : SW_SHOW);
}

void CDlgBottom::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // The buttons are moved only once all three have widgets; the strip has its own check in
    // PlaceStrip.
    if (buttons_[0].widget() && buttons_[1].widget() && buttons_[2].widget()) {
        auto move = [](CWnd& b, int x) {
            const QRect r = b.GetWindowRect();
            b.MoveWindow(x, 5, r.width(), r.height());
        };
        move(buttons_[0], 50);
        move(buttons_[2], cx - 50);
        move(buttons_[1], cx - 360);
        if (CWnd* b = GetDlgItem(1089)) move(*b, cx / 2);
    }
    PlaceStrip();
}

void CDlgBottom::OnPaint(QPainter& dc) {
    const QRect c = GetClientRect();
    if (COMMONVERSION_IsVersions(edition::kFramed)) dc.fillRect(c, QColor(40, 21, 110));
    else COMMONUI_DrawDlgBottom(dc, c);
    // Called last, so a derived class paints over the background.
    OnPaintEx(dc);
}

void CDlgBottom::ShowDevStatistics(int kind, std::map<std::string, FleetHandle> vehicles, const QString& title) {
    if (real_ && real_->GetSafeHwnd()) real_->ShowCostsTotal(kind, std::move(vehicles), title);
}

void CDlgBottom::OnLButtonDown(UINT flags, QPoint p) {
    CDialog::OnLButtonDown(flags, p);
    const bool maximised = host_.MainMaximised();
    if (maximised || dragging_) return;
    CWnd* top = GetTopLevelParent();
    // the window manager moves the window (and keeps it on the screens); where it
    // cannot, the bar moves it by the mouse's steps
    if (top && top->widget() && top->widget()->windowHandle() &&
        top->widget()->windowHandle()->startSystemMove())
        return;
    dragging_ = true;
    // Kept in screen coordinates: the bar travels with the window, so client positions would shift
    // under a resting mouse.
    last_ = ClientToScreen(p);
    SetCapture();
}

void CDlgBottom::OnMouseMove(UINT flags, QPoint p) {
    CDialog::OnMouseMove(flags, p);
    // The flags must be exactly the left button. With Ctrl or Shift held too, the move is skipped
    // and last_ stays, so the next plain move catches up.
    if (!dragging_ || flags != MK_LBUTTON) return;
    const QPoint now = ClientToScreen(p);
    if (CWnd* top = GetTopLevelParent(); top && top != this) {
        const QRect r = top->GetWindowRect();
        // Moves by the step since last_: from 500 to 507, a window at left 100 goes to 107.
        top->MoveWindow(r.left() + now.x() - last_.x(), r.top() + now.y() - last_.y(), r.width(), r.height());
    }
    last_ = now;
}

void CDlgBottom::OnLButtonUp(UINT flags, QPoint p) {
    CDialog::OnLButtonUp(flags, p);
    if (!dragging_) return;
    // Applies the last step up to the release point. It passes MK_LBUTTON itself to satisfy the
    // check in OnMouseMove, and must come before dragging_ is cleared.
    OnMouseMove(MK_LBUTTON, p);
    dragging_ = false;
    ReleaseCapture();
    SetFocus();
}

void CDlgBottom::OnCancelMode() {
    // the button's release goes to the window that took the mouse: the next press
    // starts a drag of its own (from where it is pressed)
    dragging_ = false;
    CDialog::OnCancelMode();
}

void CDlgBottom::OnDestroy() {
    // Only the strip's window goes here; the object lives on until the bar is destroyed, hence the
    // widget() checks elsewhere.
    if (real_ && real_->widget()) real_->DestroyWindow();
    CDialog::OnDestroy();
}

}  // namespace fdapp
