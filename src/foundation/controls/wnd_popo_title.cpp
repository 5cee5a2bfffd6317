#include "foundation/controls/wnd_popo_title.h"

#include <QtGui/QPainter>

#include "foundation/controls/draw_helpers.h"
#include "foundation/controls/global_font.h"
#include "foundation/controls/path_manager.h"

namespace fdui {

using namespace portui;

CWndPopoTitle::CWndPopoTitle() { MapCommand(kCloseId, [this] { OnCloseButton(); }); }

CWndPopoTitle::~CWndPopoTitle() = default;

int CWndPopoTitle::OnCreate() {
    if (CWnd::OnCreate() == -1) return -1;
    if (bottomBar_) return 0;
    if (!closeBtn_.Create(this, QRect(), kCloseId, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW)) return -1;
    const std::string& skin = CPathManager::Get().GetSkinPath();
    std::string normal = skin + "dlg_btn_exit.jpg", over = skin + "dlg_btn_exit_over.jpg";
    closeBtn_.SetImages(normal.c_str(), over.c_str());
    return 0;
}

void CWndPopoTitle::OnSize(UINT type, int cx, int cy) {
    if (closeBtn_.GetSafeHwnd()) {
        QRect b = closeBtn_.GetClientRect();
        MoveWindowTo(cx - b.width() - 5, 4, &closeBtn_);
    }
    if (!CPathManager::Get().IsFlatDesign()) {
        if (bottomBar_)
            SetWindowRgn(CreateRoundRectRgn(0, -6, cx + 1, cy + 1, 6, 6));
        else
            SetWindowRgn(CreateRoundRectRgn(0, 0, cx + 1, cy + 6, 6, 6));
    }
    CWnd::OnSize(type, cx, cy);
}

void CWndPopoTitle::OnPaint(QPainter& dc) {
    QRect client = GetClientRect();
    CPathManager::Get().DrawTitleBk(dc, client, bottomBar_);
    if (!bottomBar_) DrawCaption(dc, client);
}

void CWndPopoTitle::DrawCaption(QPainter& dc, const QRect& client) {
    CWnd* parent = GetParent();
    QString text = parent ? parent->GetWindowText() : QString();
    if (text.isEmpty()) return;
    QRect r(QPoint(client.left() + 10, client.top() + 4), QPoint(client.right() + 1 - 100 - 1, client.top() + 26 - 1));
    if (r.width() <= 0) return;
    dc.save();
    dc.setFont(CGlobalFont::GetNormalFont()->qfont());
    dc.setPen(ToQColor(CPathManager::Get().GetTitleTextColor()));
    dc.setClipRect(r);
    dc.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    dc.restore();
}

// Pointer confinement to the work area during a drag is not done: X11 has no way to
// confine the pointer without a grab, and a confinement would keep dialogs off
// monitors left of or above the primary one.
void CWndPopoTitle::OnLButtonDown(UINT flags, QPoint p) {
    if (!dragging_) {
        SetCapture();
        dragging_ = true;
        last_ = ClientToScreen(p);
    }
    CWnd::OnLButtonDown(flags, p);
}

void CWndPopoTitle::OnMouseMove(UINT flags, QPoint p) {
    if (dragging_ && flags == MK_LBUTTON) MoveParent(ClientToScreen(p));
    CWnd::OnMouseMove(flags, p);
}

void CWndPopoTitle::OnLButtonUp(UINT flags, QPoint p) {
    if (dragging_) {
        MoveParent(ClientToScreen(p));
        dragging_ = false;
        ReleaseCapture();
        SetFocus();
    }
    CWnd::OnLButtonUp(flags, p);
}

void CWndPopoTitle::OnCancelMode() {
    // the button's release goes to the window that took the mouse: the next press
    // starts a drag of its own (from where it is pressed)
    dragging_ = false;
    CWnd::OnCancelMode();
}

void CWndPopoTitle::MoveParent(QPoint screen) {
    CWnd* parent = GetParent();
    if (!parent) return;
    QPoint delta = screen - last_;
    if (!delta.isNull()) {
        QRect r = parent->GetWindowRect();
        // a child dialog moves in its own parent's coordinates
        if (CWnd* pp = parent->GetParent(); pp && (parent->GetStyle() & WS_CHILD))
            r.moveTopLeft(pp->ScreenToClient(r.topLeft()));
        parent->MoveWindow(r.translated(delta), TRUE);
    }
    last_ = screen;
}

void CWndPopoTitle::OnCloseButton() {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_CLOSE);
}

void CWndPopoTitle::OnDestroy() {
    CWnd::OnDestroy();
    if (closeBtn_.GetSafeHwnd()) closeBtn_.DestroyWindow();
}

void CWndShadow::Create(CWnd*) {
    // The layered-window entry point is never loaded: the shadow stays inactive.
}

}  // namespace fdui
