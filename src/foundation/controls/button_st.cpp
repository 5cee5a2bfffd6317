/*
 * Paints a push button by hand and keeps the state its look depends on. Set-up reads the window's
 * style once, turns it into owner drawing and maps the messages that set or ask for default and
 * check state. Input handlers and those messages change flags and request a repaint; they draw
 * nothing themselves. DrawItem then copies the press, focus and disabled bits into members and
 * draws background, border, icon, caption and focus mark in that order. The drawing helpers read
 * those members, so they rely on DrawItem having set them.
 */
#include "foundation/controls/button_st.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "foundation/controls/resource_table.h"
#include "foundation/controls/transparent_wnd.h"
#include "foundation/tooltip/system_colours.h"

namespace fdui {

using namespace portui;

namespace {

QColor Sys(int index) { return ToQColor(GetSysColour(index)); }

// The platform's disabled look of a picture: its dark parts embossed, once in the
// highlight colour one pixel down and right, then in the shadow colour.
void DrawDisabledImage(QPainter& dc, QPoint at, const QImage& image) {
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    QImage shape(src.size(), QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    for (int y = 0; y < src.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(shape.scanLine(y));
        // A pixel counts as dark when it is at least half opaque and its grey value is below 192:
        // (128, 128, 128) is kept, (192, 192, 192) drops out.
        for (int x = 0; x < src.width(); ++x)
            if (qAlpha(s[x]) >= 128 && qGray(s[x]) < 192) d[x] = 0xFF000000;
    }
    // The shape serves as a stencil: SourceIn keeps the fill colour where the copy is opaque and
    // leaves the rest clear.
    auto tinted = [&](const QColor& c) {
        QImage t = shape;
        QPainter p(&t);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(t.rect(), c);
        return t;
    };
    dc.drawImage(at + QPoint(1, 1), tinted(Sys(COLOR_BTNHIGHLIGHT)));
    dc.drawImage(at, tinted(Sys(COLOR_BTNSHADOW)));
}

// Right and bottom edges come last at full length and own the shared corners: in a 10 by 10
// rectangle at the origin, pixels (9, 0) and (0, 9) take the bottomRight colour.
void Draw3dRect(QPainter& dc, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    const int l = r.left(), t = r.top(), w = r.width(), h = r.height();
    dc.fillRect(QRect(l, t, w - 1, 1), topLeft);
    dc.fillRect(QRect(l, t, 1, h - 1), topLeft);
    dc.fillRect(QRect(l + w - 1, t, 1, h), bottomRight);
    dc.fillRect(QRect(l, t + h - 1, w, 1), bottomRight);
}

void Line(QPainter& dc, const QColor& c, std::initializer_list<QPoint> points) {
    dc.setPen(QPen(c, 1));
    const QPoint* prev = nullptr;
    for (const QPoint& p : points) {
        if (prev) dc.drawLine(*prev, p);
        prev = &p;
    }
}

}  // namespace

CButtonST::CButtonST() { SetSystemColours(0); }

CButtonST::~CButtonST() { backgroundCache_ = QImage(); }

void CButtonST::SetColour(int pair, COLORREF background, COLORREF text) {
    if (pair < 0 || pair > 2) return;
    colours_[pair][0] = background;
    colours_[pair][1] = text;
}

// Overwrites all three pairs, so colours given to SetColour earlier are lost and must be set
// again.
void CButtonST::SetSystemColours(int repaint) {
    for (int i = 0; i < 3; ++i) SetColour(i, GetSysColour(COLOR_BTNFACE), GetSysColour(COLOR_BTNTEXT));
    if (repaint) Invalidate();
}

// Works on unpremultiplied ARGB, where colour can change without touching alpha. A kind other than
// kDarkerIcon gives the grey copy.
QImage CButtonST::DeriveIcon(const QImage& icon, int kind) {
    QImage src = icon.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const int r = qRed(s[x]), g = qGreen(s[x]), b = qBlue(s[x]), a = qAlpha(s[x]);
            if (r == 0 && g == 0 && b == 0) {
                d[x] = qRgba(0, 0, 0, a);
            } else if (kind == kDarkerIcon) {
                auto dark = [](int c) { return static_cast<int>(c - 0.25 * c); };
                d[x] = qRgba(dark(r), dark(g), dark(b), a);
            } else {
                // Weighted brightness with the fraction cut off: pure red (255, 0, 0) gives
                // 76.245, stored as 76.
                const int grey = static_cast<int>(g * 0.587 + r * 0.299 + b * 0.114);
                d[x] = qRgba(grey, grey, grey, a);
            }
        }
    }
    return out;
}

int CButtonST::SetIcons(const QImage& icon0, const QImage& icon1) {
    // Both slots are emptied before the test, so a failed call leaves no icon of an earlier one
    // behind.
    icons_[0] = QImage();
    icons_[1] = QImage();
    if (icon0.isNull()) return 1;
    icons_[0] = icon0;
    icons_[1] = icon1;
    Invalidate();
    return 0;
}

int CButtonST::SetIcons(const QImage& icon0, int icon1Special) {
    if (icon0.isNull()) return SetIcons(icon0, QImage());
    QImage second;
    if (icon1Special == kDarkerIcon || icon1Special == kGrayIcon) second = DeriveIcon(icon0, icon1Special);
    return SetIcons(icon0, second);
}

int CButtonST::LoadIconsById(int id0, int width0, int height0, int id1, int width1, int height1) {
    auto load = [](int id, int w, int h) {
        QImage img = LoadResourceImage(id);
        // Scaling needs both sizes above 0; if either is 0, the picture keeps its own size.
        if (!img.isNull() && w > 0 && h > 0 && img.size() != QSize(w, h))
            img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return img;
    };
    QImage icon0 = load(id0, width0, height0);
    // These values are not resource ids. A darker or grey copy is made from icon 0 after its
    // scaling, so width1 and height1 play no part.
    if (id1 == kNoIcon || id1 == kDarkerIcon || id1 == kGrayIcon) return SetIcons(icon0, id1);
    return SetIcons(icon0, load(id1, width1, height1));
}

int CButtonST::SetFlat(int flat, int repaint) {
    flat_ = flat != 0;
    if (repaint) Invalidate();
    return 0;
}

int CButtonST::SetDrawBorder(int draw, int repaint) {
    drawBorder_ = draw != 0;
    if (repaint) Invalidate();
    return 0;
}

void CButtonST::RefreshBackground(int repaint) {
    transparent_ = true;
    backgroundCache_ = QImage();
    if (repaint) Invalidate();
}

void CButtonST::SetCheckState(int checked, int repaint) {
    // Setup alone sets checkBox_, so a call before set-up or on a plain push button does nothing.
    if (!checkBox_) return;
    checked_ = checked != 0;
    if (repaint) Invalidate();
}

int CButtonST::SetPressedOffsetStyle(int style, int repaint) {
    if (style == 0) pressedOffset_ = QPoint(1, 1);
    else if (style == 1) pressedOffset_ = QPoint(0, 2);
    else return 6;
    if (repaint) Invalidate();
    return 0;
}

// ---- set-up ------------------------------------------------------------------------

void CButtonST::PreSubclassWindow() {
    Setup();
    CButton::PreSubclassWindow();
}

int CButtonST::OnCreate() {
    Setup();
    return CButton::OnCreate();
}

void CButtonST::Setup() {
    // PreSubclassWindow and OnCreate both call this. A second run would read the owner-draw type
    // written below in place of the button's own type.
    if (setUp_) return;
    setUp_ = true;
    // The type has to be read before ModifyStyle replaces it; afterwards default and check-box
    // mode live in the members.
    const DWORD style = GetStyle() & 0xFFFF;
    recordedStyle_ = style & 0x1F;
    if (style & 0x2) checkBox_ = true;
    if ((style & 0x1F) == BS_DEFPUSHBUTTON) {
        default_ = true;
        recordedStyle_ = 0;
    }
    ModifyStyle(0x1F, BS_OWNERDRAW);
    // The default state is taken from the requested type, then owner drawing is forced back, since
    // a plain type would stop the calls to DrawItem.
    MapMessage(BM_SETSTYLE, [this](WPARAM w, LPARAM l) -> LRESULT {
        const DWORD type = static_cast<DWORD>(w) & 0x1F;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) default_ = type == BS_DEFPUSHBUTTON;
        ModifyStyle(0x1F, BS_OWNERDRAW);
        if (l) Invalidate();
        return 0;
    });
    MapMessage(BM_SETCHECK, [this](WPARAM w, LPARAM) -> LRESULT {
        if (checkBox_) {
            // There is no third look, so the indeterminate state counts as checked and
            // GetCheckState returns 1 for it.
            checked_ = w == BST_CHECKED || w == BST_INDETERMINATE;
            Invalidate();
        }
        return 0;
    });
    MapMessage(BM_GETCHECK, [this](WPARAM, LPARAM) -> LRESULT { return GetCheckState(); });
    MapMessage(WM_GETDLGCODE, [this](WPARAM, LPARAM) -> LRESULT { return OnGetDlgCode(); });
    MapMessage(WM_SYSCOLORCHANGE, [this](WPARAM, LPARAM) -> LRESULT {
        OnSysColorChange();
        return 0;
    });
}

LRESULT CButtonST::OnGetDlgCode() { return DLGC_BUTTON | (default_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON); }

void CButtonST::OnSysColorChange() {
    backgroundCache_ = QImage();
    SetSystemColours(1);
}

BOOL CButtonST::PreTranslateMessage(MSG* msg) {
    // quick repeated clicks all count as clicks
    if (msg && msg->message == WM_LBUTTONDBLCLK) msg->message = WM_LBUTTONDOWN;
    return CButton::PreTranslateMessage(msg);
}

// ---- input -----------------------------------------------------------------------

BOOL CButtonST::OnSetCursor(CWnd*, UINT, UINT) {
    portui::SetCursor(Qt::PointingHandCursor);
    return TRUE;
}

void CButtonST::CancelHover() {
    if (!flat_ || !hover_) return;
    hover_ = false;
    Invalidate(TRUE);
}

void CButtonST::OnKillFocus(CWnd* next) {
    CButton::OnKillFocus(next);
    CancelHover();
}

void CButtonST::OnCancelMode() {
    CButton::OnCancelMode();
    CancelHover();
}

void CButtonST::OnMouseLeave() {
    CButton::OnMouseLeave();
    CancelHover();
}

void CButtonST::OnActivateApp(BOOL active, DWORD threadId) {
    CButton::OnActivateApp(active, threadId);
    if (!active) CancelHover();
}

void CButtonST::OnMouseMove(UINT flags, QPoint p) {
    CButton::OnMouseMove(flags, p);
    if (!flat_) return;
    // Hover does not begin while the left button is held, so a drag that started elsewhere can
    // pass over without raising the border.
    if ((flags & MK_LBUTTON) && !hover_) return;
    const bool overMe = GetClientRect().contains(p);
    if (overMe && (trackAlways_ || QApplication::activeWindow() != nullptr)) {
        // Leave tracking ends with the leave message it delivers, so it is requested at the start
        // of each hover; OnMouseLeave clears hover_, and the next move over the button requests it
        // again.
        if (!hover_) {
            hover_ = true;
            Invalidate();
            TRACKMOUSEEVENT tme;
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = m_hWnd;
            portui::TrackMouseEvent(&tme);
        }
    } else if (!overMe) {
        CancelHover();
    }
}

void CButtonST::MoveFocusFromDisabled() {
    QWidget* w = widget();
    CWnd* parent = GetParent();
    if (!w || !parent || !parent->widget()) return;
    QWidget* p = parent->widget();
    // the next tab stop of the parent after this button, else the parent itself
    for (QWidget* next = w->nextInFocusChain(); next && next != w; next = next->nextInFocusChain()) {
        // The focus chain is a ring through the whole window. The ancestor test keeps the search
        // inside the parent, and coming back to this button ends it.
        if (next != p && p->isAncestorOf(next) && next->isEnabled() && next->isVisible() &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    p->setFocus(Qt::OtherFocusReason);
}

void CButtonST::OnEnable(BOOL enable) {
    CButton::OnEnable(enable);
    if (enable) return;
    // Focus may already be gone when this runs; hasFocus() is then false and no widget holds it,
    // which the second test catches.
    if (widget() && (widget()->hasFocus() || QApplication::focusWidget() == nullptr)) MoveFocusFromDisabled();
    CancelHover();
}

BOOL CButtonST::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        SetFocus();
        if (checkBox_) {
            // The state flips before the click goes on to the parent, so a handler there reads the
            // new value from GetCheckState.
            checked_ = !checked_;
            Invalidate();
        }
        return FALSE;  // the parent gets the click as well
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

// ---- drawing ---------------------------------------------------------------------

void CButtonST::DrawTransparentBackground(QPainter& dc) {
    // Grabbed once and reused until RefreshBackground or a system colour change drops it, so the
    // owner must call RefreshBackground when what lies behind the button changes.
    if (backgroundCache_.isNull()) backgroundCache_ = GrabParentBackground(this);
    if (!backgroundCache_.isNull()) dc.drawImage(0, 0, backgroundCache_);
}

void CButtonST::DrawItem(DRAWITEMSTRUCT* dis) {
    if (!dis || !dis->dc) return;
    QPainter& dc = *dis->dc;
    // A checked check box counts as pressed in all the drawing below, which gives it the pressed
    // border, the kHoverOrPressed colours and icon 0.
    pressed_ = (dis->itemState & ODS_SELECTED) || (checkBox_ && checked_);
    focus_ = dis->itemState & ODS_FOCUS;
    disabled_ = dis->itemState & ODS_DISABLED;
    // A copy, because DrawBackground may shrink it to keep border and focus mark inside the black
    // frame; icon and caption start from the full rectangle.
    QRect item = dis->rcItem;
    dc.save();
    dc.setBackgroundMode(Qt::TransparentMode);
    if (transparent_) DrawTransparentBackground(dc);
    else DrawBackground(dc, item);
    DrawButtonBorder(dc, item);
    const QString title = GetWindowText();
    QRect caption = dis->rcItem;
    if (!icons_[0].isNull()) DrawIconImage(dc, title, dis->rcItem, caption);
    if (!title.isEmpty()) DrawCaption(dc, title, caption);
    if ((!flat_ || drawFocusOnFlat_) && focus_) {
        QRect f = item.adjusted(3, 3, -3, -3);
        QPen pen(Sys(COLOR_WINDOWTEXT), 1, Qt::DotLine);
        dc.setPen(pen);
        dc.setBrush(Qt::NoBrush);
        // A one-pixel pen makes drawRect cover one pixel more each way, so one is taken off: a
        // mark meant to be 69 by 17 is passed as 68 by 16.
        dc.drawRect(f.adjusted(0, 0, -1, -1));
    }
    dc.restore();
}

void CButtonST::DrawBackground(QPainter& dc, QRect& rect) {
    if (!flat_ && (focus_ || default_)) {
        dc.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), Qt::black);
        dc.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), Qt::black);
        dc.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), Qt::black);
        dc.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), Qt::black);
        rect.adjust(1, 1, -1, -1);
    }
    // Hover or press wins over focus, and focus over rest. DrawCaption chooses the text colour by
    // the same rule; the two must stay alike, or text and background come from different pairs.
    const int pair = (hover_ || pressed_) ? kHoverOrPressed : focus_ ? kFocused : kResting;
    dc.fillRect(rect, ToQColor(colours_[pair][0]));
}

void CButtonST::DrawButtonBorder(QPainter& dc, QRect& rect) {
    const int l = rect.left(), t = rect.top();
    const int r = rect.left() + rect.width(), b = rect.top() + rect.height();  // exclusive edges
    if (pressed_) {
        if (flat_) {
            if (drawBorder_) Draw3dRect(dc, rect, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
        } else {
            Draw3dRect(dc, rect, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNSHADOW));
        }
        return;
    }
    if (!flat_) {
        Line(dc, Sys(COLOR_BTNHIGHLIGHT), {QPoint(l, b - 1), QPoint(l, t), QPoint(r - 1, t)});
        Line(dc, Sys(COLOR_3DLIGHT), {QPoint(l + 1, b - 2), QPoint(l + 1, t + 1), QPoint(r - 2, t + 1)});
        // Ends on the same two pixels as the highlight line and is drawn later, so the dark colour
        // wins at the top-right and bottom-left corners.
        Line(dc, Sys(COLOR_3DDKSHADOW), {QPoint(l, b - 1), QPoint(r - 1, b - 1), QPoint(r - 1, t)});
        Line(dc, Sys(COLOR_BTNSHADOW), {QPoint(l + 1, b - 2), QPoint(r - 2, b - 2), QPoint(r - 2, t + 1)});
        return;
    }
    if (hover_ && drawBorder_) Draw3dRect(dc, rect, Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_BTNSHADOW));
}

QRect CButtonST::PlaceImage(const QString& title, const QRect& item, QSize image, QRect& caption) const {
    QRect r(item.topLeft(), image);
    if (alignment_ == 0) {
        if (!title.isEmpty()) {
            // The caption starts right where the picture ends: with left 0, margin 3 and a picture
            // 16 wide, the picture covers 3 to 18 and the caption begins at 19.
            r.moveLeft(item.left() + margins_.x());
            caption.setLeft(caption.left() + image.width() + margins_.x());
        } else {
            r.moveLeft(item.left() + (item.width() - image.width()) / 2);
        }
        r.moveTop(item.top() + (item.height() - image.height()) / 2);
    }
    return r;
}

void CButtonST::DrawIconImage(QPainter& dc, const QString& title, const QRect& item, QRect& caption) {
    // Icon 1 is the resting picture. A check box shows it while neither checked nor held down and
    // ignores hover; a push button drops it on hover too.
    const bool useSecond = !icons_[1].isNull() && (checkBox_ ? !pressed_ : (!pressed_ && !hover_));
    const QImage& icon = icons_[useSecond ? 1 : 0];
    QRect at = PlaceImage(title, item, icon.size(), caption);
    // A check box does not shift, since it would stay displaced for as long as it is checked.
    // DrawCaption follows the same rule.
    if (pressed_ && !checkBox_) at.translate(pressedOffset_);
    if (disabled_) DrawDisabledImage(dc, at.topLeft(), icon);
    else dc.drawImage(at.topLeft(), icon);
}

void CButtonST::DrawBitmapImage(QPainter&, const QString&, const QRect&, QRect&) {
    // bitmaps are never given to this button
}

void CButtonST::DrawCaption(QPainter& dc, const QString& title, const QRect& captionIn) {
    QRect caption = captionIn;
    if (pressed_ && !checkBox_) caption.translate(pressedOffset_);
    const QFont font = widget() ? widget()->font() : QFont();
    dc.setFont(font);
    const int flags = Qt::TextWordWrap | Qt::AlignHCenter | Qt::TextShowMnemonic;
    // The flags centre the lines across but not down, so the wrapped text is measured and its
    // rectangle centred by hand: 13 high in 23 starts 5 below the top.
    QRect measured = QFontMetrics(font).boundingRect(caption, flags, title);
    QRect centred(QPoint(0, 0), measured.size());
    centred.moveCenter(caption.center());
    centred.moveLeft(caption.left() + (caption.width() - measured.width()) / 2);
    centred.moveTop(caption.top() + (caption.height() - measured.height()) / 2);
    if (disabled_) {
        dc.setPen(Sys(COLOR_BTNHIGHLIGHT));
        dc.drawText(centred.translated(1, 1), flags, title);
        dc.setPen(Sys(COLOR_BTNSHADOW));
        dc.drawText(centred, flags, title);
        return;
    }
    const int pair = (hover_ || pressed_) ? kHoverOrPressed : focus_ ? kFocused : kResting;
    dc.setPen(ToQColor(colours_[pair][1]));
    dc.drawText(centred, flags, title);
}

}  // namespace fdui
