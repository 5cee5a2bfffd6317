/*
 * Draws a tab button in one of two modes, chosen by whether pictureHeight_ is above zero. With the
 * caption over the picture, CCxButton does all the drawing; with it below, DrawItem paints the
 * picture and then the text in the rectangle from CaptionRectOf. The colour and bold setters
 * therefore update both this class and the base.
 */
#include "top_tab_button.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include "foundation/controls/global_font.h"

namespace fdtopbar {

using namespace portui;

void CTopTabButton::SetCaptionBelow(int pictureHeight, int captionTop) {
    // A negative height becomes 0, which also switches the caption back over the picture.
    pictureHeight_ = std::max(0, pictureHeight);
    captionTop_ = captionTop;
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CTopTabButton::SetNormalTextColor(fdui::COLORREF c) {
    normal_ = c;
    CCxButton::SetNormalTextColor(c);
}

void CTopTabButton::SetHoverTextColor(fdui::COLORREF c) {
    hover_ = c;
    CCxButton::SetHoverTextColor(c);
}

void CTopTabButton::SetBold(bool bold) {
    bold_ = bold;
    CCxButton::SetBold(bold);
}

const CFont* CTopTabButton::CaptionFont() const {
    return bold_ ? fdui::CGlobalFont::GetBoldFont() : fdui::CGlobalFont::GetNormalFont();
}

QRect CTopTabButton::CaptionRect() const { return CaptionRectOf(GetDrawText(kNormal)); }

QRect CTopTabButton::CaptionRectOf(const QString& text) const {
    const CFont* font = CaptionFont();
    if (!captionBelow() || text.isEmpty() || !font) return {};
    const QFontMetrics fm(font->qfont());
    const int tw = fm.horizontalAdvance(text);
    // A text 40 wide in a button 100 wide starts at 50 - 20 = 30 and gets a width of 41.
    return QRect(GetClientRect().width() / 2 - tw / 2, captionTop_ - 1, tw + 1, fm.height());
}

void CTopTabButton::DrawItem(QPainter& dc, UINT itemState) {
    if (!captionBelow()) {
        CCxButton::DrawItem(dc, itemState);
        return;
    }
    const int index = GetDrawState(itemState);
    const QRect client = GetClientRect();
    if (fdui::CImgBase* picture = GetImage(index))
        picture->Draw(dc, 0, 0, client.width(), std::min(client.height(), pictureHeight_));
    const QString text = GetDrawText(index);
    const QRect at = CaptionRectOf(text);
    // No text or no font leaves the picture already drawn and skips only the caption.
    if (at.isEmpty()) return;
    dc.save();
    dc.setFont(CaptionFont()->qfont());
    // Any state other than normal and disabled takes the hover colour.
    dc.setPen(ToQColor(index == kNormal ? normal_ : index == kDisabled ? fdui::COLORREF(0x7F7F7F) : hover_));
    dc.drawText(at, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    dc.restore();
}

}  // namespace fdtopbar
