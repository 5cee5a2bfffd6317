/*
 * Lets a slider and a static text blend into the parent behind them. The slider answers
 * custom-draw notifications and has DrawTransparent supply the parent's pixels for its channel.
 * The static text takes over its own painting and draws nothing but its text.
 */
#include "foundation/controls/transparent_controls.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "foundation/controls/own_paint.h"

namespace fdui {

using namespace portui;

// ---- slider ----------------------------------------------------------------------

CmySliderControl::~CmySliderControl() { ReleaseBackgroundCache(); }

BOOL CmySliderControl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (message != WM_NOTIFY || !hdr || hdr->code != NM_CUSTOMDRAW)
        return CSliderCtrl::OnChildNotify(message, wParam, lParam, result);
    auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(hdr);
    *result = CDRF_DODEFAULT;
    // Item stages are sent only when the prepaint stage asks for them, so without this answer the
    // channel branch would not be reached.
    if (cd->dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
    } else if (cd->dwDrawStage == CDDS_ITEMPREPAINT) {
        // the channel: the parent's pixels first, then the control draws the channel;
        // the thumb and the tick marks are the control's own
        if (cd->dwItemSpec == TBCD_CHANNEL && cd->dc) DrawTransparent(this, *cd->dc);
        *result = CDRF_DODEFAULT;
    }
    return TRUE;
}

// ---- static text -----------------------------------------------------------------

CTransparentStatic::~CTransparentStatic() { ReleaseBackgroundCache(); }

// Painting is taken over here and again in OnCreate, so both a subclassed and a newly created
// control end up in OnPaint.
void CTransparentStatic::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    TakePainting();
}

int CTransparentStatic::OnCreate() {
    TakePainting();
    return CStatic::OnCreate();
}

void CTransparentStatic::TakePainting() {
    TakeOverPainting(this, [this](QPainter& dc) { OnPaint(dc); });
}

void CTransparentStatic::OnPaint(QPainter& dc) {
    const QString text = GetWindowText();
    CWnd* parent = GetParent();
    // The parent's font comes first, then the control's own, then the default font.
    QFont font = parent && parent->widget() ? parent->widget()->font() : (widget() ? widget()->font() : QFont());
    const DWORD flags = GetStyle() & 0x13;
    int align = Qt::AlignTop | Qt::TextExpandTabs | Qt::TextShowMnemonic;
    // Centre wins when both alignment bits are set. A style of 0x12 gives right-aligned text with
    // word wrap.
    if (flags & SS_CENTER) align |= Qt::AlignHCenter;
    else if (flags & SS_RIGHT) align |= Qt::AlignRight;
    else align |= Qt::AlignLeft;
    if (flags & SS_WORDWRAP_BIT) align |= Qt::TextWordWrap;
    dc.save();
    dc.setFont(font);
    dc.setPen(ToQColor(m_clrText));
    dc.drawText(GetClientRect(), align, text);
    dc.restore();
}

}  // namespace fdui
