/*
 * Gives a popup dialog its two bars and keeps them in place through its life. OnCreate builds
 * them, OnSize moves them along the edges, and OnDestroy ends their windows before freeing the
 * objects. Painting, resizing and creation each do the common work first and then call the
 * matching hook, so a derived dialog works on a finished frame.
 */
#include "foundation/controls/dlg_popup_base.h"

#include <QtGui/QPainter>

#include "foundation/controls/draw_helpers.h"
#include "foundation/controls/path_manager.h"

namespace fdui {

using namespace portui;

CDlgPopupBase::CDlgPopupBase(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
CDlgPopupBase::CDlgPopupBase(DlgTemplate tpl, CWnd* parent) : CDialog(std::move(tpl), parent) {}
CDlgPopupBase::~CDlgPopupBase() = default;

int CDlgPopupBase::OnCreateEx(void*) { return 0; }
void CDlgPopupBase::OnPaintEx(QPainter&) {}
void CDlgPopupBase::OnSizeEx(UINT, int, int) {}
void CDlgPopupBase::MoveCtrl(int x, int y, CWnd* wnd) { MoveWindowTo(x, y, wnd); }

int CDlgPopupBase::OnCreate() {
    if (CDialog::OnCreate() == -1) return -1;
    QRect c = GetClientRect();
    if (!title_) {
        title_ = std::make_unique<CWndPopoTitle>();
        // The height is read here; OnSize later asks the bar itself. SetTitleHeight must therefore
        // run before the window is created to have an effect on the bar.
        title_->SetHeight(titleHeight_);
        title_->Create(this, QRect(c.left() + 1, c.top() + 1, c.width() - 2, titleHeight_), CWndPopoTitle::kBarId,
                       WS_CHILD | WS_VISIBLE);
    }
    if (!bottom_) {
        bottom_ = std::make_unique<CWndPopoTitle>();
        bottom_->SetColors(bottomColors_[0], bottomColors_[1]);
        bottom_->SetBottomBar(true);
        // Both bars leave one pixel free for the frame. In a client area 400 x 300 the bottom bar
        // is 398 wide and covers rows 289 to 298, leaving row 299.
        bottom_->Create(this, QRect(c.left() + 1, c.top() + c.height() - 11, c.width() - 2, 10),
                        CWndPopoTitle::kBarId, WS_CHILD | WS_VISIBLE);
    }
    OnCreateEx(nullptr);
    return 0;
}

BOOL CDlgPopupBase::OnInitDialog() {
    CDialog::OnInitDialog();
    shadow_.Create(this);
    return TRUE;
}

void CDlgPopupBase::OnPaint(QPainter& dc) {
    CPathManager::Get().DrawPopupBk(dc, GetClientRect());
    OnPaintEx(dc);
}

void CDlgPopupBase::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    QRect c = GetClientRect();
    // A resize can arrive while the bars do not exist yet, so both are tested before use.
    if (title_ && bottom_) {
        // a bar without a window ignores the move
        if (title_->GetSafeHwnd()) title_->MoveWindow(c.left() + 1, c.top() + 1, c.width() - 2, title_->GetHeight());
        if (bottom_->GetSafeHwnd()) bottom_->MoveWindow(c.left() + 1, c.top() + c.height() - 11, c.width() - 2, 10);
    }
    OnSizeEx(type, cx, cy);
    // The hook may have destroyed the window; the region and the repaint need a live one.
    if (!GetSafeHwnd()) return;
    if (!CPathManager::Get().IsFlatDesign()) SetWindowRoundRgn(this);
    Invalidate(TRUE);
}

LRESULT CDlgPopupBase::OnNcHitTest(QPoint screen) {
    LRESULT hit = CDialog::OnNcHitTest(screen);
    // Reporting the body as caption makes the system move the dialog when it is dragged there.
    // Other hits, such as borders, pass unchanged.
    return hit == HTCLIENT ? HTCAPTION : hit;
}

BOOL CDlgPopupBase::OnCtlColor(CTLCOLOR* cc, CWnd* control, UINT kind) {
    BOOL def = CDialog::OnCtlColor(cc, control, kind);
    // A read-only edit asks for its colours as a static control too. It keeps the default colours
    // unless the older build is chosen.
    if (kind == CTLCOLOR_STATIC && control && control->GetSafeHwnd() && cc &&
        (olderBuild_ || !(control->GetStyle() & ES_READONLY))) {
        cc->bkColor = ToQColor(CPathManager::Get().GetPopupCtrlBkColor());
        cc->textColor = ToQColor(CPathManager::Get().GetPopupTextColor());
        return TRUE;
    }
    return def;
}

void CDlgPopupBase::OnDestroy() {
    CDialog::OnDestroy();
    if (title_) {
        // The base handler has already run and may have taken the child windows with it, hence the
        // handle test. Resetting the pointer lets OnCreate build a new bar if the dialog is
        // created again.
        if (title_->GetSafeHwnd()) title_->DestroyWindow();
        title_.reset();
    }
    if (bottom_) {
        if (bottom_->GetSafeHwnd()) bottom_->DestroyWindow();
        bottom_.reset();
    }
}

}  // namespace fdui
