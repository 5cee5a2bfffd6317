/*
 * Paints a check box as an owner-drawn button and keeps its state in `checked`. A press arms
 * pressed_ and a timer; a release inside the control notifies the parent first and flips the state
 * afterwards. State changes repaint at once through Invalidate and UpdateWindow, which leads to
 * DrawItem. The timer runs on until the cursor is found outside the control, then repaints once
 * and stops.
 */
#include "foundation/controls/gui_check_box.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <utility>

#include "foundation/tooltip/system_colours.h"

namespace fdui {

using namespace portui;

CGuiCheckBox::CGuiCheckBox() : m_clrFrame(GetSysColour(COLOR_HIGHLIGHT)) {}

// Clears the button-type bits before setting the owner-draw type, as the types are values of one
// field and not separate flags. It is called on both ways a window gets attached, subclassing and
// creation.
void CGuiCheckBox::MakeOwnerDrawn() { ModifyStyle(0xF, BS_OWNERDRAW); }

void CGuiCheckBox::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    MakeOwnerDrawn();
}

int CGuiCheckBox::OnCreate() {
    MakeOwnerDrawn();
    return CButton::OnCreate();
}

// Does not notify the parent. Any value but 0 draws the tick, and a click turns any value but 1
// into 1.
void CGuiCheckBox::SetCheckState(int state) {
    checked = state;
    Invalidate(FALSE);
    UpdateWindow();
}

// The press and the release are the button's own: focus on the press, and on a
// release over the control the click notification to the parent, as the platform's
// button does, before the flag flips.
void CGuiCheckBox::OnLButtonDown(UINT, QPoint) {
    pressed_ = true;
    SetFocus();
    KillTimer(kTimerId);
    SetTimer(kTimerId, 10);
    Invalidate(FALSE);
    UpdateWindow();
}

// The second press of a quick pair arrives as a double click; without this, pressed_ would stay
// false and its release would send no notification.
void CGuiCheckBox::OnLButtonDblClk(UINT flags, QPoint p) { OnLButtonDown(flags, p); }

void CGuiCheckBox::OnLButtonUp(UINT, QPoint p) {
    // The flag is cleared before the bounds test, so a press dragged outside and released there
    // leaves nothing armed.
    const bool wasPressed = std::exchange(pressed_, false);
    if (!GetClientRect().contains(p)) return;
    HWND self = m_hWnd;
    if (wasPressed && IsWindowEnabled())
        SendMessageToParent(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), static_cast<LPARAM>(m_hWnd));
    // The parent's handler may have destroyed this control, so the handle is looked up from a
    // local copy before any member is touched.
    if (CWnd::FromHandle(self) != this) return;
    checked = checked == 1 ? 0 : 1;
    KillTimer(kTimerId);
    SetTimer(kTimerId, 100);
    Invalidate(FALSE);
    UpdateWindow();
}

void CGuiCheckBox::OnTimer(UINT_PTR id) {
    if (id == kTimerId) {
        QPoint cursor = ScreenToClient(portui::GetCursorPos());
        if (!GetClientRect().contains(cursor)) {
            Invalidate(FALSE);
            UpdateWindow();
            KillTimer(kTimerId);
        }
    }
    CButton::OnTimer(id);
}

QRect CGuiCheckBox::BoxRect(const QRect& r, DWORD style) {
    int top, bottom;
    // An item lower than 14 pixels gives the box its whole height: a height of 10 makes a box of
    // 13 x 10.
    if (r.height() < 14) {
        top = r.top();
        bottom = r.top() + r.height();
    } else {
        top = (r.height() - 13) / 2;
        bottom = top + 13;
    }
    // exclusive right and bottom edges, as the rectangles of the drawing functions
    int left = (style & BS_LEFTTEXT) ? r.left() + r.width() - 13 : r.left();
    return QRect(left, top, 13, bottom - top);
}

void CGuiCheckBox::DrawItem(DRAWITEMSTRUCT* dis) {
    if (!dis || !dis->dc) return;
    QPainter& dc = *dis->dc;
    const QRect r = dis->rcItem;
    const QString caption = GetWindowText();
    const QFont font = widget() ? widget()->font() : QFont();
    QFontMetrics fm(font);
    QSize extent = caption.size() > 1 ? QSize(fm.horizontalAdvance(caption), fm.height()) : QSize(0, fm.height());

    const QRect box = BoxRect(r, GetStyle());
    QRect captionRect = r;
    // 13 pixels of box and a gap of 4; the right edge stays where it was.
    if (!(GetStyle() & BS_LEFTTEXT)) captionRect.setLeft(r.left() + 17);

    dc.save();
    dc.setFont(font);
    // frame in the frame colour, inside filled with the button-highlight colour
    dc.fillRect(box, ToQColor(m_clrFrame));
    dc.fillRect(box.adjusted(1, 1, -1, -1), ToQColor(GetSysColour(COLOR_BTNHIGHLIGHT)));

    if (dis->itemState & ODS_DISABLED) {
        // the system's disabled text: embossed grey
        QRect at(captionRect.topLeft(), extent);
        at.moveTop(captionRect.top() + (captionRect.height() - extent.height()) / 2);
        // The light copy goes down first, one pixel right and down, so that the grey text lies on
        // top of it.
        dc.setPen(ToQColor(GetSysColour(COLOR_BTNHIGHLIGHT)));
        dc.drawText(at.translated(1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, caption);
        dc.setPen(ToQColor(GetSysColour(COLOR_GRAYTEXT)));
        dc.drawText(at, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, caption);
    } else {
        dc.setPen(ToQColor(m_clrText));
        dc.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                    caption);
    }

    constexpr UINT ODS_CHECKED = 0x8;
    if ((dis->itemState & ODS_CHECKED) || checked) {
        const int a = box.left() + 2, b = box.top() + 2;
        const int c = box.left() + box.width() - 2, d = box.top() + box.height() - 2;
        const int m = b + (d - b) / 2;
        dc.setPen(QPen(ToQColor(m_clrTick), 1));
        dc.setRenderHint(QPainter::Antialiasing, false);
        // Three copies of the tick, each one pixel higher, make it thick. For a 13 x 13 box at (0,
        // 0), m is 6 and the first copy runs (3, 7), (5, 9), (10, 4); the last runs (3, 5), (5,
        // 7), (10, 2).
        for (int k = 0; k < 3; ++k) {
            const QPoint p0(a + 1, m + 1 - k), p1(a + 3, d - 2 - k), p2(c - 1, b + 2 - k);
            dc.drawLine(p0, p1);
            dc.drawLine(p1, p2);
        }
    }
    dc.restore();
}

}  // namespace fdui
