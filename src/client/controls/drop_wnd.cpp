/*
 * Opens the drop-down window, finds its place on the screen and shares the mouse out between list,
 * scroll bar and size grip. CreateDrop stores the start rectangle; OnCreate builds the children,
 * fills the list, takes top and height from Place and moves the window there. OnSize works out the
 * areas that the mouse handlers test the pointer against. Outside the list and the bar this window
 * takes the capture, so it also sees presses beyond its edge; it then asks the combo to close it
 * instead of destroying itself.
 */
#include "drop_wnd.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QWidget>

#include "adv_combo_box.h"

using namespace portui;

namespace {

constexpr UINT kScrollId = 100, kListId = 101;

int ScrollExtent() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

}  // namespace

CDropWnd::CDropWnd(CAdvComboBox* combo, const std::vector<QString>& items, DWORD styleFlags)
    : combo_(combo), items_(items), styleFlags_(styleFlags) {
    auto capture = [this](WPARAM, LPARAM) -> LRESULT {
        SetCapture();
        return 0;
    };
    MapMessage(WM_SET_DROPDOWN_CAPTURE, capture);
    MapMessage(WM_RELEASE_DROPDOWN_CAPTURE, [](WPARAM, LPARAM) -> LRESULT {
        ReleaseCapture();
        return 0;
    });
}

CDropWnd::~CDropWnd() {
    if (GetSafeHwnd()) DestroyDrop();
    scroll_.reset();
    list_.reset();
    items_.clear();
}

bool CDropWnd::CreateDrop(const QRect& start) {
    // OnCreate reads this rectangle, so it is stored before the window is created.
    createRect_ = start;
    return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, nullptr, start, 6, WS_POPUP) != FALSE;
}

BOOL CDropWnd::DestroyDrop() {
    ReleaseCapture();
    if (list_ && list_->GetSafeHwnd()) list_->DestroyWindow();
    return GetSafeHwnd() ? DestroyWindow() : FALSE;
}

CDropWnd::Placement CDropWnd::Place(int y, int comboHeight, int h, int n, int r, int minRowsBelow, int screenH) {
    Placement out;
    const int full = n * h + 2;
    out.top = y;
    const int below = screenH - y;
    // Too few rows fit below, so it opens upward from the combo's top. With y 1050, combo height
    // 24, rows of 16, 10 rows wanted and a screen of 1080, 30 / 16 = 1 is below a minimum of 5; a
    // is 1026, the top 1026 - 160 - 2 = 864 and the height 162.
    if (h > 0 && below / h < minRowsBelow) {
        out.upward = true;
        const int a = y - comboHeight;  // the combo's top
        if (r != -1 && r <= n) {
            out.top = std::max(0, a - r * h - 2);
            out.height = a - out.top;
        } else {
            out.top = std::max(0, a - full);
            out.height = out.top + full > a ? a - out.top : full;
        }
        return out;
    }
    // A wanted row count of -1, or one above the item count, means all rows: 4 items of 16 give
    // 66.
    if (r != -1 && r <= n) {
        out.height = r * h;
        if (out.top + out.height > screenH) out.height = screenH - out.top;
        out.height += 2;
    } else {
        out.height = full;
        if (y + full > screenH) out.height = screenH - y;
        if (out.height < ScrollExtent()) out.height = ScrollExtent();
    }
    return out;
}

int CDropWnd::OnCreate() {
    if (CWnd::OnCreate() == -1) return -1;
    const int x = createRect_.x(), y = createRect_.y(), cx = createRect_.width(), cy = createRect_.height();
    const int sx = ScrollExtent(), sy = ScrollExtent();
    QRect client = GetClientRect();
    scrollRect_ = QRect(QPoint(client.right() + 1 - sx, client.top()), QPoint(client.right(), client.bottom() - sy));
    scroll_ = std::make_unique<CDropScrollBar>();
    scroll_->Create(this, scrollRect_, kScrollId, WS_CHILD);
    listRect_ = QRect(0, 0, std::max(0, cx - sx), std::max(0, cy));
    list_ = std::make_unique<CDropListBox>(combo_, scroll_.get());
    list_->SetStyleFlags(styleFlags_);
    list_->Create(this, listRect_, kListId, WS_CHILD | WS_VISIBLE);

    const int h = std::max(1, list_->GetItemHeight());
    const int n = static_cast<int>(items_.size());
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    const int comboH = combo_ ? combo_->GetWindowRect().height() : 0;
    const Placement place = Place(y, comboH, h, n, combo_ ? combo_->GetDropItemCount() : -1,
                                  combo_ ? combo_->GetMinRowsBelow() : 5, screenH);

    list_->AddItems(items_);
    int w = list_->MaxItemWidth() + scrollRect_.width() + 8;
    if (w < listRect_.width()) w = cx;
    const int comboW = combo_ ? combo_->GetWindowRect().width() : cx;
    if (w < comboW) w = comboW;
    int left = x;
    // Too wide for the space right of x, the window shifts left: at x 1700 on a screen of 1920, a
    // width of 400 starts at 1520. A width above 1920 starts at 0 and is cut to 1920.
    if (w > screenW - x) left = std::max(0, screenW - w);
    if (left == 0 && w > screenW) w = screenW;
    maxWidth_ = w + 100;
    maxHeight_ = place.height + 100;
    MoveWindow(left, place.top, w, place.height, TRUE);
    OnSize(SIZE_RESTORED, w, place.height);  // lays out the children now, shown or not
    client = GetClientRect();
    gripRect_ = QRect(QPoint(client.right() + 1 - sx, client.bottom() + 1 - sy), client.bottomRight());

    // The bar takes its page from the list's final height and its range from the rows, so both
    // must be set by now.
    scroll_->AttachListBox(list_.get());
    scroll_->ShowWindow(SW_SHOW);
    // Shows the window without activating it, so the one that was active stays so.
    ShowWindow(SW_SHOWNA);
    SetCapture();
    return 0;
}

void CDropWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (!list_ || !scroll_) return;
    // the creation's own size notice comes after OnCreate placed the window
    cx = GetClientRect().width();
    cy = GetClientRect().height();
    const int sx = ScrollExtent(), sy = ScrollExtent();
    const QRect frame(0, 0, cx - sx, cy);
    // The border takes one pixel on each side, which the 2 added in Place pays for: a height of
    // 162 leaves 160, exactly 10 rows of 16.
    listRect_ = frame.adjusted(1, 1, -1, -1);
    list_->MoveWindow(listRect_, TRUE);
    scrollRect_ = QRect(cx - sx, 0, sx, cy - sy).adjusted(1, 1, -1, -1);
    scroll_->MoveWindow(scrollRect_, TRUE);
    gripRect_ = QRect(cx - sx, cy - sy, sx, sy).adjusted(1, 1, -1, -1);
    Invalidate(FALSE);
    scroll_->SetPage(list_->GetBottomIndex() - list_->GetTopIndex());
}

void CDropWnd::OnPaint(QPainter& dc) {
    const QRect client = GetClientRect();
    dc.fillRect(client, QApplication::palette().color(QPalette::Window));
    // the frame around the list and the scroll bar
    dc.setPen(QApplication::palette().color(QPalette::Shadow));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(client.adjusted(0, 0, -1, -1));
    QStyleOptionSizeGrip opt;
    opt.rect = gripRect_;
    opt.corner = Qt::BottomRightCorner;
    opt.palette = QApplication::palette();
    QApplication::style()->drawControl(QStyle::CE_SizeGrip, &opt, &dc, widget());
}

void CDropWnd::OnMouseMove(UINT flags, QPoint p) {
    if (resizing_) {
        const int comboW = combo_ ? combo_->GetWindowRect().width() : 0;
        // The offset from the press to the corner keeps the corner under the pointer: pressed at
        // 190 of 200, it is 10, so a pointer at 250 gives a width of 260. The outer std::max is
        // needed because std::clamp requires that the lower bound not exceed the upper.
        const int w = std::clamp(p.x() + gripOffset_.x(), comboW, std::max(comboW, maxWidth_));
        int h = p.y() + gripOffset_.y();
        if (h < ScrollExtent()) h = ScrollExtent() + 1;
        else if (h > maxHeight_) h = maxHeight_;
        else h += 2;
        const QRect r = GetWindowRect();
        MoveWindow(r.x(), r.y(), w, h, TRUE);
        return;
    }
    if (listRect_.contains(p)) {
        SetCursor(Qt::ArrowCursor);
        // The old owner lets go before the list is told to take the capture; in the other order
        // the release would take it away again.
        ReleaseCapture();
        scroll_->SendMessage(WM_RELEASE_DROPDOWN_CAPTURE, 0, 0);
        list_->SetFocus();
        list_->SendMessage(WM_SET_DROPDOWN_CAPTURE, 0, 0);
        return;
    }
    if (scrollRect_.contains(p)) {
        SetCursor(Qt::ArrowCursor);
        scroll_->SetFocus();
        ReleaseCapture();
        list_->SendMessage(WM_RELEASE_DROPDOWN_CAPTURE, 0, 0);
        scroll_->SendMessage(WM_SET_DROPDOWN_CAPTURE, 0, 0);
        return;
    }
    SetCursor(gripRect_.contains(p) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    SetCapture();
    CWnd::OnMouseMove(flags, p);
}

void CDropWnd::OnLButtonDown(UINT flags, QPoint p) {
    if (gripRect_.contains(p)) {
        resizing_ = true;
        const QRect c = GetClientRect();
        gripOffset_ = QPoint(c.width() - p.x(), c.height() - p.y());
        return;
    }
    // The combo may destroy this window while handling the press, so the handle is looked up and
    // compared with the pointer before the base class is called.
    const HWND self = GetSafeHwnd();
    if (!GetClientRect().contains(p) && combo_) {
        ReleaseCapture();
        combo_->PostMessage(WM_DESTROY_DROPLIST, 0, 0);
    }
    if (combo_) {
        const QPoint q = combo_->ScreenToClient(ClientToScreen(p));
        combo_->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(q.x(), q.y()));
    }
    if (CWnd::FromHandle(self) == this) CWnd::OnLButtonDown(flags, p);
}

void CDropWnd::OnLButtonUp(UINT flags, QPoint p) {
    if (resizing_) {
        resizing_ = false;
        if (list_) {
            list_->Invalidate(TRUE);
            list_->UpdateWindow();
        }
    }
    CWnd::OnLButtonUp(flags, p);
}

void CDropWnd::OnActivateApp(BOOL active, DWORD threadId) {
    CWnd::OnActivateApp(active, threadId);
    // Posted, so this handler returns before the combo acts on the request.
    if (!active && combo_) combo_->PostMessage(WM_DESTROY_DROPLIST, 0, 0);
}
