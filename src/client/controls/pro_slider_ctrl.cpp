/*
 * Draws a slider's channel, progress bar and thumb itself, in answer to the custom-draw
 * notifications that come back to the control. The progress value is kept apart from the slider's
 * own position. Mouse moves and timer ticks only change the stored colours and ask for a repaint,
 * and the next drawing pass picks them up.
 */
#include "pro_slider_ctrl.h"

#include <QtGui/QPainter>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>

#include "parent_background.h"

using namespace portui;

namespace {

// The outline falls on the last pixel inside r, hence the size less one: a width of 10 from x = 0
// puts the edges at 0 and 9. Saving and restoring leaves the caller's pen and brush as they were.
void RoundRect(QPainter& dc, const QRect& r, const QColor& fill, const QPen& pen) {
    dc.save();
    dc.setPen(pen);
    dc.setBrush(fill);
    dc.setRenderHint(QPainter::Antialiasing, false);
    // rounded corners of a 2 x 2 ellipse over a rectangle from left/top to right/bottom exclusive
    dc.drawRoundedRect(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1), 1, 1);
    dc.restore();
}

}  // namespace

CProSliderCtrl::CProSliderCtrl() = default;
CProSliderCtrl::~CProSliderCtrl() = default;

// Does not repaint; the new range shows with the next paint, such as the one SetProgressPos asks
// for.
void CProSliderCtrl::SetProgressRange(int16_t low, int16_t high) {
    progressLow_ = low;
    progressHigh_ = high;
}

int CProSliderCtrl::SetProgressPos(int pos) {
    const int old = progressPos_;
    progressPos_ = pos;
    Redraw();
    return old;
}

CProSliderCtrl::COLORREF CProSliderCtrl::SetBkColor(COLORREF c) {
    const COLORREF old = bkColor_;
    bkColor_ = c;
    Redraw();
    return old;
}

// These three setters return the old colour and do not repaint, while SetCurrentThumbColor does.
CProSliderCtrl::COLORREF CProSliderCtrl::SetProgressColor(COLORREF c) { return std::exchange(progressColor_, c); }
CProSliderCtrl::COLORREF CProSliderCtrl::SetChannelColor(COLORREF c) { return std::exchange(channelColor_, c); }
CProSliderCtrl::COLORREF CProSliderCtrl::SetThumbColor(COLORREF c) { return std::exchange(thumbColor_, c); }

void CProSliderCtrl::SetCurrentThumbColor(COLORREF c) {
    thumbColor_ = c;
    Redraw();
}

// The range read and set again with the redraw flag: a repaint.
void CProSliderCtrl::Redraw() {
    // No erase is needed, because the channel stage fills the whole client area.
    if (GetSafeHwnd()) Invalidate(FALSE);
}

// Asks the widget's style where the handle is, so the answer follows the current position and
// style. The option has to carry the slider's range, position and orientation, since the style
// computes from it.
QRect CProSliderCtrl::GetThumbRect() const {
    auto* s = qobject_cast<QSlider*>(widget());
    if (!s) return {};
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.tickPosition = s->tickPosition();
    if (s->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
}

// The longer side decides the direction, and a square counts as horizontal. The bar starts at the
// fixed offset 9: with a channel 200 wide, pos 25 and high 100, right is 59 and the bar covers x 9
// to 58. A high of 0 gives an empty rectangle instead of a division by zero.
QRect CProSliderCtrl::ProgressRect(const QRect& channel, int pos, int high) {
    const bool horizontal = channel.width() >= channel.height();
    if (horizontal) {
        const int right = high == 0 ? 9 : 9 + channel.width() * pos / high;
        return QRect(QPoint(9, channel.top() - 1), QPoint(right - 1, channel.bottom() + 1));
    }
    // the vertical channel widened by 5, less its sunken edge (2), widened by 1
    const QRect r = channel.adjusted(-5 + 2 - 1, 0, 5 - 2 + 1, 0);
    // The vertical bar grows downwards from y = 9: a height of 100 at 30 of 60 ends at row 58.
    const int bottom = high == 0 ? 9 : 9 + channel.height() * pos / high;
    return QRect(QPoint(r.left(), 9), QPoint(r.right(), bottom - 1));
}

BOOL CProSliderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // Other notifications, and those from other windows, go on to the base class.
    if (message == WM_NOTIFY && hdr && hdr->code == NM_CUSTOMDRAW && hdr->hwndFrom == GetSafeHwnd()) {
        *result = OnCustomDraw(reinterpret_cast<NMCUSTOMDRAW*>(hdr));
        return TRUE;
    }
    return CSliderCtrl::OnChildNotify(message, wParam, lParam, result);
}

LRESULT CProSliderCtrl::OnCustomDraw(NMCUSTOMDRAW* cd) {
    switch (cd->dwDrawStage) {
        // Asks for a notification per part; the item stage below depends on this answer.
        case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            if (!cd->dc) return CDRF_DODEFAULT;
            if (cd->dwItemSpec == TBCD_CHANNEL) {
                // Covers the whole client area, so anything painted before the channel is lost.
                cd->dc->fillRect(GetClientRect(), ToQColor(bkColor_));
                DrawChannel(*cd->dc, cd->rc);
                return CDRF_SKIPDEFAULT;
            }
            if (cd->dwItemSpec == TBCD_THUMB && m_bOwnThumb) {
                DrawThumb(*cd->dc, cd->rc, cd->uItemState);
                return CDRF_SKIPDEFAULT;
            }
            return CDRF_DODEFAULT;
        default: return CDRF_DODEFAULT;
    }
}

void CProSliderCtrl::DrawChannel(QPainter& dc, const QRect& channel) {
    const QRect client = GetClientRect();
    // Captured once and reused by later paints; a null result is tried again next time.
    if (background_.isNull()) background_ = CaptureParentBackground(this);
    // Where the painting so far is white it stays white; everywhere else the parent's
    // picture shows through.
    if (!background_.isNull() && bkColor_ != RGB(255, 255, 255)) dc.drawImage(client.topLeft(), background_);
    // The painter's incoming pen outlines both the horizontal channel and the progress bar.
    const QPen pen = dc.pen();
    const bool horizontal = channel.width() >= channel.height();
    if (horizontal) {
        RoundRect(dc, channel.adjusted(0, -1, 0, 1), ToQColor(channelColor_), pen);
    } else {
        // Grey on the left and top with white on the right and bottom makes the channel look
        // sunken.
        QRect r = channel.adjusted(-5, 0, 5, 0);
        dc.save();
        dc.setPen(QColor(160, 160, 160));
        dc.drawLine(r.topLeft(), r.topRight());
        dc.drawLine(r.topLeft(), r.bottomLeft());
        dc.setPen(QColor(255, 255, 255));
        dc.drawLine(r.bottomLeft(), r.bottomRight());
        dc.drawLine(r.topRight(), r.bottomRight());
        dc.restore();
    }
    const QRect fill = ProgressRect(channel, progressPos_, progressHigh_);
    // An empty bar must not reach RoundRect, which would take one more pixel off its size.
    if (fill.width() > 0 && fill.height() > 0) RoundRect(dc, fill, ToQColor(progressColor_), pen);
}

void CProSliderCtrl::DrawThumb(QPainter& dc, const QRect& thumb, UINT state) {
    // The pressed colour is written to the member, so it outlasts the press until a mouse move, a
    // timer tick or a setter changes it.
    if (state & CDIS_SELECTED) thumbColor_ = pressedColor_;
    const QColor c = ToQColor(thumbColor_);
    RoundRect(dc, thumb.adjusted(3, 3, -3, -3), c, QPen(c));
}

void CProSliderCtrl::OnMouseMove(UINT flags, QPoint p) {
    // The hot area is 2 pixels wider than the thumb at each side and 2 shorter at top and bottom.
    const QRect hot = GetThumbRect().adjusted(-2, 2, 2, -2);
    thumbColor_ = hot.contains(p) ? hoverColor_ : normalColor_;
    Redraw();
    CSliderCtrl::OnMouseMove(flags, p);
}

// Whatever the timer id, thumb and background get the same light grey, so the thumb's fill matches
// the background colour. The next mouse move gives the thumb its normal or hover colour again, but
// leaves the background colour.
void CProSliderCtrl::OnTimer(UINT_PTR id) {
    thumbColor_ = RGB(230, 230, 229);
    bkColor_ = RGB(230, 230, 229);
    Redraw();
    CSliderCtrl::OnTimer(id);
}
