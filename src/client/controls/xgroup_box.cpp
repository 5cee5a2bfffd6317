/*
 * Draws a group frame with a caption into an image and copies it to the control in one step. Setup
 * runs whether the control is created or takes over an existing window; it picks the text colour
 * and font and installs Paint as the drawing routine. The setters store values, and most can
 * trigger a redraw at once. Caption size is measured lazily in Paint, where zero in both
 * dimensions means "not measured yet". A process-wide flag keeps one group box from painting
 * inside the painting of another.
 */
#include "xgroup_box.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "foundation/language.h"
#include "parent_background.h"

using namespace portui;

namespace {

// System colours of the classic look.
COLORREF Sys(QPalette::ColorGroup g, QPalette::ColorRole role) {
    return FromQColor(QApplication::palette().color(g, role));
}
COLORREF BtnText() { return Sys(QPalette::Active, QPalette::ButtonText); }
COLORREF BtnFace() { return Sys(QPalette::Active, QPalette::Button); }
COLORREF BtnShadow() { return Sys(QPalette::Active, QPalette::Mid); }
COLORREF BtnHighlight() { return Sys(QPalette::Active, QPalette::Light); }
COLORREF GrayText() { return Sys(QPalette::Disabled, QPalette::Text); }

// One process-wide flag: a group box is painting.
bool g_painting = false;

}  // namespace

CXThemeHelper& CXThemeHelper::Get() {
    static CXThemeHelper helper;
    return helper;
}
CXThemeHelper::~CXThemeHelper() { theme = nullptr; }
void* CXThemeHelper::OpenThemeData(const char*) { return nullptr; }
long CXThemeHelper::CloseThemeData(void*) { return E_FAIL_; }
long CXThemeHelper::DrawThemeBackground(void*, QPainter&, int, int, const QRect&) { return E_FAIL_; }
long CXThemeHelper::GetThemeColor(void*, int, int, int, COLORREF*) { return E_FAIL_; }

CXGroupBox::CXGroupBox() : textColor_(BtnText()), bkColor_(BtnFace()) {}
CXGroupBox::~CXGroupBox() = default;

int CXGroupBox::OnCreate() {
    Setup();
    return CStatic::OnCreate();
}

void CXGroupBox::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    Setup();
}

// Resets the text colour, so a colour given through SetTextColor has to be set after this has run
// to last.
void CXGroupBox::Setup() {
    // The window's own border is removed because Paint draws the frame.
    ModifyStyle(WS_BORDER, 0);
    CXThemeHelper& th = CXThemeHelper::Get();
    themed_ = false;
    if (th.IsThemeActive() && th.IsAppThemed()) {
        th.theme = th.OpenThemeData("BUTTON");
        themed_ = th.theme != nullptr;
    }
    textColor_ = BtnText();
    if (themed_) {
        COLORREF c = static_cast<COLORREF>(-1);
        if (th.GetThemeColor(th.theme, 4, 1, 3803, &c) != 0 || c == static_cast<COLORREF>(-1))
            c = Sys(QPalette::Active, QPalette::Highlight);
        textColor_ = c;
    }
    // the control's font, else its parent's, else the application's
    QWidget* w = widget();
    // Without a widget neither the font nor the paint routine is installed.
    if (!w) return;
    LOGFONT lf;
    const QFont f = w->font();
    lf.lfFaceName = f.family();
    // A negative height means character height without internal leading. pixelSize() is -1 for a
    // font set in points, and the height is then estimated from the metrics: 16 gives 16 * 3 / 4 +
    // 1 = 13, stored as -13.
    lf.lfHeight = -(f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).height() * 3 / 4 + 1);
    lf.lfWeight = f.bold() ? 700 : 400;
    lf.lfItalic = f.italic();
    lf.lfCharSet = 1;
    font_ = std::make_unique<CFont>();
    font_->CreateFontIndirect(lf);
    w->setFont(font_->qfont());
    InstallOwnPaint(this, [this](QPainter& dc) { Paint(dc); });
}

void CXGroupBox::Redraw() {
    // Lets the setters be called before the window exists; their values then wait for the first
    // paint.
    if (!GetSafeHwnd()) return;
    Invalidate(TRUE);
    UpdateWindow();
}

CXGroupBox& CXGroupBox::SetBackgroundColor(COLORREF c) {
    // Unlike the other colour setters this one asks for no redraw, so the colour shows at the next
    // paint.
    bkColor_ = c;
    return *this;
}
CXGroupBox& CXGroupBox::SetTextColor(COLORREF c, bool redraw) {
    textColor_ = c;
    if (redraw) Redraw();
    return *this;
}
CXGroupBox& CXGroupBox::SetBorderColor(COLORREF c, bool redraw) {
    borderColor_ = c;
    if (redraw) Redraw();
    return *this;
}
CXGroupBox& CXGroupBox::SetBorderStyle(int style, bool redraw) {
    borderStyle_ = style;
    if (redraw) Redraw();
    return *this;
}
CXGroupBox& CXGroupBox::SetWindowText(const QString& text, bool redraw) {
    // Zero makes Paint measure again; until then GetCaptionSize reports 0 by 0.
    captionWidth_ = captionHeight_ = 0;
    CStatic::SetWindowText(text);
    if (redraw) Redraw();
    return *this;
}
CXGroupBox& CXGroupBox::SetWindowText(unsigned textId, bool redraw) {
    QString text;
    // A number above 0xFFFF is not looked up and gives an empty caption.
    if (textId <= 0xFFFF) text = QString::fromStdWString(CLanguage::GetInstance()->GetString(static_cast<int>(textId)));
    return SetWindowText(text, redraw);
}

void CXGroupBox::Paint(QPainter& dc) {
    if (g_painting) return;  // painted again once the other box is done
    // Cleared only at the end of this method. A return added in between must clear it too, or no
    // group box would paint again.
    g_painting = true;
    QWidget* w = widget();
    const QRect r(0, 0, w->width(), w->height());
    const QFont font = font_ ? font_->qfont() : w->font();
    const QString text = GetWindowText();
    if (captionWidth_ == 0 && captionHeight_ == 0 && !text.isEmpty()) {
        QFontMetrics fm(font);
        captionWidth_ = fm.horizontalAdvance(text);
        captionHeight_ = fm.height();
    }
    const int band = captionHeight_ + 1;
    // The top border runs through the middle of the caption: caption height 16 gives a band of 17
    // and a frame starting at 8. Without a caption the band is 1 and the frame starts at 0.
    QRect frame = r.adjusted(0, band / 2, 0, 0);
    const bool enabled = IsWindowEnabled();

    QImage buffer(r.size(), QImage::Format_ARGB32_Premultiplied);
    buffer.fill(ToQColor(bkColor_));
    QPainter mem(&buffer);
    // the parent's picture inside the frame
    const QImage under = CaptureParentBackground(this);
    // Rows above this keep the plain background colour; with a band of 17 the parent's picture
    // starts at row 16.
    const int from = 2 * (band / 2);
    if (!under.isNull() && from < r.height())
        mem.drawImage(QPoint(0, from), under, QRect(0, from, r.width(), r.height() - from));
    mem.setBrush(Qt::NoBrush);
    if (!lastFrame_.isNull()) {
        mem.setPen(QPen(ToQColor(bkColor_), 5));
        // The pen is 5 wide and centred two pixels in, so it covers the outer five pixels of the
        // previous frame.
        mem.drawRect(lastFrame_.adjusted(2, 2, -3, -3));
    }
    lastFrame_ = frame;
    CXThemeHelper& th = CXThemeHelper::Get();
    // The theme is tried only for the default border colour, and a result of 0 means it drew the
    // frame. Otherwise the classic lines follow.
    if (!(borderColor_ == static_cast<COLORREF>(-1) && th.theme &&
          th.DrawThemeBackground(th.theme, mem, 4, 1, frame) == 0)) {
        COLORREF c = borderColor_ == static_cast<COLORREF>(-1) ? BtnShadow() : borderColor_;
        // A disabled box takes the shadow colour even when a border colour was set.
        if (!enabled) c = BtnShadow();
        if (borderStyle_ == 1) {
            // Shrinking by one leaves room for the light rectangle, offset one pixel down and
            // right. In a frame 100 wide the coloured sides fall in columns 0 and 98, the light
            // ones in 1 and 99.
            frame.adjust(0, 0, -1, -1);
            mem.setPen(QPen(ToQColor(BtnHighlight()), 1));
            mem.drawRect(frame.translated(1, 1).adjusted(0, 0, -1, -1));
        }
        mem.setPen(QPen(ToQColor(c), 1));
        mem.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    if (!text.isEmpty()) {
        const QRect caption(r.left() + captionMargin_, r.top(), captionWidth_ + 6, band);
        // Wipes the border behind the caption, with 3 pixels spare on each side, so this must
        // follow the frame drawing.
        mem.fillRect(caption, ToQColor(bkColor_));
        const QRect textRect(caption.left() + 3, caption.top(), captionWidth_, band);
        mem.setFont(font);
        mem.setPen(ToQColor(enabled ? textColor_ : GrayText()));
        mem.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    mem.end();
    dc.drawImage(0, 0, buffer);
    g_painting = false;
}
