/*
 * Paints a button as a picture with a caption, both picked from the checked, selected, hover and
 * disabled states. SetImages loads the pictures and, once the window exists, sizes it to them.
 * Mouse moves switch hover_ on through TrackMouse and a leave notice switches it off; both ask for
 * a repaint, and PaintButton then derives picture, text and colour from one state index.
 */
#include "foundation/controls/cx_button.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include "foundation/controls/global_font.h"
#include "foundation/controls/path_manager.h"

namespace fdui {

using namespace portui;

CCxButton::CCxButton() {
    // All four slots are filled here, and SetImages and PaintButton use them without a null check.
    for (auto& img : images_) img.reset(CreateImgObject(1));
}

void CCxButton::PreSubclassWindow() {
    portui::CButton::PreSubclassWindow();
    if ((GetStyle() & 0xF) == portui::BS_OWNERDRAW) ModifyStyle(0, portui::BS_OWNERDRAW);
}

CCxButton::~CCxButton() = default;

void CCxButton::SetImages(const char* normal, const char* pressed, const char* hover, const char* disabled) {
    // Given one of the two alone, the skin set is loaded and the other arguments are ignored.
    if (normal && pressed) {
        images_[kNormal]->Load(normal);
        images_[kPressed]->Load(pressed);
        images_[kHover]->Load(hover ? hover : pressed);
        images_[kDisabled]->Load(disabled ? disabled : normal);
    } else {
        const std::string& skin = CPathManager::Get().GetSkinPath();
        images_[kNormal]->Load(skin + "btn_bk.jpg");
        images_[kDisabled]->Load(skin + "btn_bk_unenable.jpg");
        images_[kHover]->Load(skin + "btn_bk_over.jpg");
        images_[kPressed]->Load(skin + "btn_bk_over.jpg");
    }
    if (!GetSafeHwnd()) return;
    QRect wr = GetWindowRect();
    // MoveWindow places a child relative to its parent's client area, so the screen position is
    // converted first.
    QPoint topLeft = GetParent() ? GetParent()->ScreenToClient(wr.topLeft()) : wr.topLeft();
    MoveWindow(topLeft.x(), topLeft.y(), images_[kNormal]->GetWidth(), images_[kNormal]->GetHeight(), TRUE);
    Invalidate(FALSE);
}

void CCxButton::SetText(const char16_t* text) {
    caption_ = text ? QString::fromUtf16(text) : QStringLiteral(" ");
    UpdateWindowText();
}

void CCxButton::UpdateWindowText() {
    bool blank = caption_.isEmpty() || caption_ == QStringLiteral(" ");
    if (GetSafeHwnd()) {
        SetWindowText(blank ? altCaption_ : caption_);
        Invalidate(TRUE);
    }
}

void CCxButton::SetChecked(bool checked) {
    checked_ = checked;
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CCxButton::SetFont(int charSet, int height, int weight, const QString& face) {
    LOGFONT lf = GetIconTitleLogFont();
    lf.lfCharSet = charSet;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfFaceName = face;
    // Later calls reuse the object. SetBold(true) takes precedence over this font when painting.
    if (!ownFont_) ownFont_ = std::make_unique<CFont>();
    ownFont_->CreateFontIndirect(lf);
    if (GetSafeHwnd()) Invalidate(FALSE);
}

int CCxButton::GetDrawState(UINT itemState) const {
    // A checked button rests as pressed and shows hover under the mouse until it is held down.
    // Checked, selected and hovered all outrank disabled.
    if (checked_) return (!(itemState & ODS_SELECTED) && hover_) ? kHover : kPressed;
    if (itemState & ODS_SELECTED) return kPressed;
    if (hover_) return kHover;
    if (itemState & ODS_DISABLED) return kDisabled;
    return kNormal;
}

QString CCxButton::GetDrawText(int index) const {
    if (!altCaption_.isEmpty() && (checked_ || index == kHover || index == kPressed)) return altCaption_;
    return caption_;
}

void CCxButton::DrawItem(QPainter& dc, UINT itemState) { PaintButton(dc, itemState, false); }

void CCxButton::PaintButton(QPainter& dc, UINT itemState, bool windowTextFallback) {
    int index = GetDrawState(itemState);
    QRect client = GetClientRect();
    images_[static_cast<size_t>(index)]->Draw(dc, 0, 0, client.width(), client.height());
    QString text = GetDrawText(index);
    if (text.isEmpty() && windowTextFallback) text = GetWindowText();
    if (text.isEmpty()) return;
    const CFont* font = bold_ ? CGlobalFont::GetBoldFont() : ownFont_ ? ownFont_.get() : CGlobalFont::GetNormalFont();
    COLORREF color = index == kNormal ? normalColor_ : index == kDisabled ? disabledColor_ : hoverColor_;
    dc.save();
    dc.setFont(font->qfont());
    dc.setPen(ToQColor(color));
    QFontMetrics fm(font->qfont());
    int tw = fm.horizontalAdvance(text);
    int th = fm.height();
    // -1 means centred, for each axis on its own. A 41-pixel text in a 100-pixel button starts at
    // 50 - 20 = 30.
    int x = textX_ != -1 ? textX_ : client.width() / 2 - tw / 2;
    int y = textY_ != -1 ? textY_ : client.height() / 2 - th / 2;
    dc.drawText(QRect(x, y - 1, tw + 1, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    dc.restore();
}

BOOL CCxButton::OnSetCursor(CWnd*, UINT, UINT) {
    portui::SetCursor(Qt::PointingHandCursor);
    return TRUE;
}

void CCxButton::OnMouseMove(UINT flags, QPoint p) {
    CButton::OnMouseMove(flags, p);
    // Moves with the left button held leave the hover state alone.
    if (!(flags & MK_LBUTTON)) TrackMouse(p);
}

void CCxButton::TrackMouse(QPoint p) {
    if (!hover_) {
        if (!GetClientRect().contains(p)) return;
        // Set before the OnMouseEnter call, so a nested move does not enter again.
        hover_ = true;
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = m_hWnd;
        // One leave notice uses up the request, so it is made again on each entry.
        portui::TrackMouseEvent(&tme);
        HWND self = m_hWnd;
        Invalidate(FALSE);
        OnMouseEnter();
        // OnMouseEnter is a subclass hook and may destroy the button, after which UpdateWindow
        // must not run.
        if (CWnd::FromHandle(self) != this) return;
        UpdateWindow();
    } else if (!GetClientRect().contains(p)) {
        OnMouseLeave();
    }
}

void CCxButton::OnMouseLeave() {
    // TrackMouse and the leave notice can both report the same exit; the second does nothing.
    if (!hover_) return;
    hover_ = false;
    if (GetSafeHwnd()) Invalidate(FALSE);
}

}  // namespace fdui
