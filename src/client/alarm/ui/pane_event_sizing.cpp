// Sizing of the event pane by its border: the top edge (and the top corners) set
// the height within the pane's limits; the other edges keep the size the pane had.
#include <QtWidgets/QWidget>

#include <algorithm>

#include "dlg_pane_event.h"

using namespace portui;

QRect CDlgPaneEvent::SizingRule(const QRect& proposed, const QRect& last, int edge) {
    if (edge == kEdgeTop || edge == kEdgeTopLeft || edge == kEdgeTopRight) {
        // only the height changes, the bottom stays where it was
        const int bottom = proposed.bottom();
        const int height = std::clamp(proposed.height(), kMinHeight, kMaxHeight);
        QRect r = proposed;
        r.setLeft(last.left());
        r.setWidth(last.width());
        r.setTop(bottom - height + 1);
        r.setBottom(bottom);
        return r;
    }
    // the sides and the bottom cannot change the size
    QRect r = proposed;
    r.setSize(last.size());
    if (edge == kEdgeLeft || edge == kEdgeBottomLeft) r.moveRight(proposed.right());
    return r;
}

int CDlgPaneEvent::BorderEdge(QPoint client) const {
    const QRect c = GetClientRect();
    const bool top = client.y() >= 0 && client.y() < kBorderGrip;
    if (!top) return 0;
    if (client.x() < kBorderGrip) return kEdgeTopLeft;
    if (client.x() >= c.width() - kBorderGrip) return kEdgeTopRight;
    return kEdgeTop;
}

void CDlgPaneEvent::OnMouseMove(UINT flags, QPoint p) {
    if (sizingEdge_ && GetParent()) {
        const QPoint now = GetParent()->ScreenToClient(ClientToScreen(p));
        QRect proposed = sizingStart_;
        proposed.setTop(sizingStart_.top() + (now.y() - sizingAnchor_.y()));
        const QRect r = SizingRule(proposed, lastRect_, sizingEdge_);
        if (r != GetParentRect()) {
            MoveWindow(r);
            if (sizing_) sizing_->EventPaneHeightDragged(r.height());
        }
        return;
    }
    if (widget()) {
        if (BorderEdge(p)) widget()->setCursor(Qt::SizeVerCursor);
        else widget()->unsetCursor();
    }
    CSkinPngDlg::OnMouseMove(flags, p);
}

void CDlgPaneEvent::OnLButtonDown(UINT flags, QPoint p) {
    const int edge = BorderEdge(p);
    if (!edge || !GetParent()) {
        CSkinPngDlg::OnLButtonDown(flags, p);
        return;
    }
    sizingEdge_ = edge;
    sizingStart_ = GetParentRect();
    lastRect_ = sizingStart_;
    sizingAnchor_ = GetParent()->ScreenToClient(ClientToScreen(p));
    SetCapture();
}

void CDlgPaneEvent::OnLButtonUp(UINT flags, QPoint p) {
    if (!sizingEdge_) {
        CSkinPngDlg::OnLButtonUp(flags, p);
        return;
    }
    sizingEdge_ = 0;
    ReleaseCapture();
}

void CDlgPaneEvent::OnCancelMode() {
    // the button's release goes to the window that took the mouse: moves afterwards,
    // with no button held, size nothing
    sizingEdge_ = 0;
    CSkinPngDlg::OnCancelMode();
}

QRect CDlgPaneEvent::GetParentRect() const {
    const QRect screen = GetWindowRect();
    if (!GetParent()) return screen;
    return QRect(GetParent()->ScreenToClient(screen.topLeft()), screen.size());
}
