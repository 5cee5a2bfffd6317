// The tool tip's placement on the virtual screen, its window shape and its painting.
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "foundation/tooltip/html_util.h"
#include "foundation/tooltip/tooltip.h"

using namespace portui;

namespace {

// A tip larger than this is cut: the window and its bitmaps stay of a sane size.
constexpr int kMaxTipSide = 4096;

bool Between(unsigned code, unsigned lo, unsigned hi) { return code >= lo && code <= hi; }

}  // namespace

// Settles D in two passes, one per screen axis, then finds O, the anchor's place inside the
// window, so the caller puts the window's corner at P minus O. Codes 0 to 2 lie below the anchor,
// 16 to 18 above it, 32 to 34 to its right and 48 to 50 to its left. Bit 0x10 therefore swaps to
// the opposite side, while the low two bits choose the alignment.
CPPToolTip::UINT CPPToolTip::FitPlacement(UINT D, QPoint P, QPoint& O, QRect& body, QRect& window,
                                          QRect& text) const {
    const QRect vs = VirtualScreen();
    // VR and VB lie one past the last pixel; QRect::right() and bottom() would give one less.
    const int VL = vs.left(), VT = vs.top(), VR = vs.left() + vs.width(), VB = vs.top() + vs.height();
    const int t = geometry_[5], m = geometry_[6];
    O = QPoint(0, 0);
    window = QRect(0, 0, body.width(), body.height());
    // The strip of depth t between anchor and body lengthens the window on one axis. Later changes
    // to D swap 0 with 16 or 32 with 48 but never change that axis, so W and H stay valid.
    if (Between(D, 0, 2) || Between(D, 16, 18)) window.setHeight(window.height() + t);
    if (Between(D, 32, 34) || Between(D, 48, 50)) window.setWidth(window.width() + t);
    const int W = window.width(), H = window.height();
    // horizontal fit
    switch (D) {
        // For a tip beside the anchor this pass picks the side; for one above or below it picks
        // the alignment. The vertical pass reverses these roles.
        case 32: case 33: case 34: if (P.x() + W > VR) D ^= 0x10; break;
        case 48: case 49: case 50: if (P.x() - W < VL) D ^= 0x10; break;
        case 0: case 16:
            // With a screen from 0 to 1920, W 300, m 20 and the anchor at 1700, the tip would end
            // at 1980. Mirrored it starts at 1420, which fits, so code 0 becomes 1. If neither way
            // fits, bit 2 centres it.
            if (P.x() + W - m > VR) D = (P.x() - W + m < VL) ? (D | 2) : (D ^ 1);
            break;
        case 1: case 17:
            // XOR 1 mirrors to the right when there is room; XOR 3 turns 1 into 2 and 17 into 18,
            // the centred form.
            if (P.x() + m - W < VL) D = (P.x() - m + W <= VR) ? (D ^ 1) : (D ^ 3);
            break;
        case 2: case 18:
            // Sliding a centred tip back on screen would leave the anchor within m of its corner
            // here, so an edge alignment is taken instead.
            if (P.x() - VL <= m) D ^= 2;
            else if (VR - P.x() <= m) D ^= 3;
            break;
        default: break;
    }
    // vertical fit
    switch (D) {
        // With VB 1080, an anchor at y 1050 and H 70 reach 1120, so code 0 becomes 16 and the tip
        // goes above the anchor.
        case 0: case 1: case 2: if (P.y() + H > VB) D ^= 0x10; break;
        case 16: case 17: case 18: if (P.y() - H < VT) D ^= 0x10; break;
        case 32: case 48:
            if (P.y() + H - m > VB) D = (P.y() - H + m < VT) ? (D | 2) : (D ^ 1);
            break;
        case 33: case 49:
            if (P.y() + m - H < VT) D = (P.y() - m + H <= VB) ? (D ^ 1) : (D ^ 3);
            break;
        case 34: case 50:
            if (P.y() - VT <= m) D ^= 2;
            else if (VB - P.y() <= m) D ^= 3;
            break;
        default: break;
    }
    // anchor offset: the side
    if (Between(D, 16, 18)) O.setY(H);
    if (Between(D, 48, 50)) O.setX(W);
    // the alignment
    switch (D) {
        case 0: case 16: O.setX(m); break;
        case 1: case 17: O.setX(W - m); break;
        case 2: case 18: {
            const int half = W / 2;
            int x = half;
            // Slides a centred tip by its overflow, if only one side overflows. With VR 1920, W
            // 200 and the anchor at 1880, the right edge would be 1980, so x grows from 100 to 160
            // and the window spans 1720 to 1920.
            if (P.x() + half > VR && P.x() - half >= VL) x += P.x() + half - VR;
            if (P.x() + half <= VR && P.x() - half < VL) x += P.x() - half - VL;
            O.setX(x);
            break;
        }
        case 32: case 48: O.setY(m); break;
        case 33: case 49: O.setY(H - m); break;
        case 34: case 50: {
            const int half = H / 2;
            int y = half;
            if (P.y() + half > VB && P.y() - half >= VT) y += P.y() + half - VB;
            if (P.y() + half <= VB && P.y() - half < VT) y += P.y() - half - VT;
            O.setY(y);
            break;
        }
        default: break;
    }
    // the clamp
    switch (D) {
        // These codes hold the left or top edge on the screen, so a tip too large for it is cut at
        // the far end.
        case 0: case 2: case 16: case 18: if (P.x() - O.x() < VL) O.setX(P.x() - VL); break;
        // With VR 1920, W 300, m 20 and the anchor at 1910, O.x is 280 and the window would end at
        // 1930; raising it to 290 ends it at 1920.
        case 1: case 17: if (P.x() - O.x() + W > VR) O.setX(P.x() - VR + W); break;
        case 32: case 34: case 48: case 50: if (P.y() - O.y() < VT) O.setY(P.y() - VT); break;
        case 33: case 49: if (P.y() - O.y() + H > VB) O.setY(P.y() - VB + H); break;
        default: break;
    }
    // The strip comes before the body only for these two sides, so body and text move past it. On
    // the other sides it follows the body and nothing moves.
    if (Between(D, 0, 2)) {
        text.translate(0, t);
        body.translate(0, t);
    } else if (Between(D, 32, 34)) {
        text.translate(t, 0);
        body.translate(t, 0);
    }
    return D;
}

// Returns the body's shape in window coordinates with the strip left out, or an empty region if
// the strip uses up the whole window. A zero corner size gives square corners.
QRegion CPPToolTip::BuildWindowRegion(UINT D, QPoint, int W, int H) const {
    const int t = geometry_[5];
    int x0 = 0, y0 = 0, x1 = W, y1 = H;
    if (Between(D, 0, 2)) y0 = t;
    if (Between(D, 16, 18)) y1 = H - t;
    if (Between(D, 32, 34)) x0 = t;
    if (Between(D, 48, 50)) x1 = W - t;
    if (x1 <= x0 || y1 <= y0) return {};
    if (geometry_[0] == 0 || geometry_[1] == 0) return QRegion(x0, y0, x1 - x0, y1 - y0);
    return portui::CreateRoundRectRgn(x0, y0, x1, y1, geometry_[0], geometry_[1]);
}

void CPPToolTip::FreeDrawingResources() {
    region_ = QRegion();
    windowRegion_ = QRegion();
    background_ = QImage();
    shadowLayer_ = QImage();
    // PaintTip clamps its level to 0..100, so -1 never matches and the next paint with a shadow
    // builds a new one.
    shadowLayerLevel_ = -1;
}

void CPPToolTip::DisplayTool(QPoint anchor) {
    next_.placement = defaultPlacement_;
    next_.behaviour = defaultBehaviour_;
    if (next_.info.text.isEmpty() || !widget()) return;
    // Measuring needs a painter before the window has its size, so a one-pixel image supplies one.
    // PaintTip later draws the markup without passing the text again, so the drawer must still
    // hold this measurement.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QSize size;
    {
        QPainter p(&probe);
        size = drawer_->MeasureMarkup(p, next_.info.text);
    }
    const int w = std::min(size.width(), kMaxTipSide), h = std::min(size.height(), kMaxTipSide);
    const int mx = geometry_[2], my = geometry_[3];
    textRect_ = QRect(0, 0, w, h);
    // A text of 200 by 50 with margins 10 and 8 gives a body of 220 by 66, with the text at (10,
    // 8).
    bodyRect_ = QRect(0, 0, w + 2 * mx, h + 2 * my);
    textRect_.translate(mx, my);
    QPoint offset;
    finalCode_ = FitPlacement(next_.placement, anchor, offset, bodyRect_, windowRect_, textRect_);
    // Must come before region_ is rebuilt, since it clears it. It also drops the old shadow, which
    // a new tip of the same size would otherwise reuse.
    FreeDrawingResources();
    region_ = BuildWindowRegion(finalCode_, offset, windowRect_.width(), windowRect_.height());

    background_ = QImage(windowRect_.size(), QImage::Format_ARGB32_Premultiplied);
    if (!background_.isNull()) {
        background_.fill(Qt::transparent);
        QPainter bp(&background_);
        drawer_->GetDrawManager().FillEffect(bp, effect_, bodyRect_, colourBegin_, colourMiddle_, colourEnd_,
                                             granularity_, 5);
        const int W = windowRect_.width(), H = windowRect_.height();
        const int bl = bodyRect_.left(), bt = bodyRect_.top();
        const int br = bodyRect_.left() + bodyRect_.width(), bb = bodyRect_.top() + bodyRect_.height();
        // The strip on the tail side repeats the body's line next to it.
        if (Between(finalCode_, 0, 2)) {
            CPPDrawManager::TileCopy(bp, 0, 0, W, bt, background_.copy(0, bt + 1, W, 1), 0, 0, W, 1);
        } else if (Between(finalCode_, 16, 18)) {
            CPPDrawManager::TileCopy(bp, 0, bb, W, H - bb, background_.copy(0, bb - 1, W, 1), 0, 0, W, 1);
        } else if (Between(finalCode_, 32, 34)) {
            CPPDrawManager::TileCopy(bp, 0, 0, bl, H, background_.copy(bl + 1, 0, 1, H), 0, 0, 1, H);
        } else if (Between(finalCode_, 48, 50)) {
            CPPDrawManager::TileCopy(bp, br, 0, W - br, H, background_.copy(br - 1, 0, 1, H), 0, 0, 1, H);
        }
    }

    const QPoint screenPos = anchor - offset;
    transparency_ = 0;
    shadowShown_ = (shadowX_ != 0 || shadowY_ != 0) && CanShowShadow();
    windowRegion_ = region_;
    if (shadowShown_) {
        windowRegion_ = region_.united(region_.translated(shadowX_, shadowY_));
        // The window grows only after background_ was made and the placement fitted, so neither
        // includes the shadow. PaintTip subtracts the same offsets to get back to the background's
        // size.
        windowRect_.setWidth(windowRect_.width() + shadowX_);
        windowRect_.setHeight(windowRect_.height() + shadowY_);
    }
    SetWindowRgn(windowRegion_, FALSE);
    widget()->setGeometry(screenPos.x(), screenPos.y(), windowRect_.width(), windowRect_.height());
    widget()->show();
    widget()->raise();
    // animated pictures step only while a tip is on the screen
    if (animationPeriod_ != 0) SetTimer(TIMER_ANIMATION, static_cast<UINT>(animationPeriod_));
    // The tip on the screen is this tool from now on (its first paint follows).
    displayed_ = next_;
    widget()->update();
}

// Intersecting the region with copies shifted each way leaves the part at least fw and fh inside
// the edge; the rest is the border, so it follows rounded corners. A 220 by 66 rectangle with
// sizes 1 and 1 keeps an inner 218 by 64.
void CPPToolTip::DrawBorder(QPainter& dc, const QRegion& region) {
    if (!borderBrush_ || frameWidth_ == 0 || frameHeight_ == 0) return;
    const int fw = std::abs(frameWidth_), fh = std::abs(frameHeight_);
    const QRegion inner = region.intersected(region.translated(fw, 0))
                              .intersected(region.translated(-fw, 0))
                              .intersected(region.translated(0, fh))
                              .intersected(region.translated(0, -fh));
    const QRegion frame = region.subtracted(inner);
    const QColor colour = ToQColor(*borderBrush_);
    for (const QRect& r : frame) dc.fillRect(r, colour);
}

// Without a painter it only stores the level, and OnPaint comes back with it. With one it composes
// the body in work_, puts shadow and body together in lastFrame_, then copies that to the window.
void CPPToolTip::PaintTip(QPainter* dc, int n) {
    n = std::clamp(n, 0, 100);
    if (!dc) {
        transparency_ = n;
        if (widget()) widget()->update();
        return;
    }
    const QSize S = windowRect_.size();
    if (S.isEmpty() || background_.isNull()) return;
    const QSize s = shadowShown_ ? QSize(S.width() - shadowX_, S.height() - shadowY_) : S;
    if (work_.size() != S) work_ = QImage(S, QImage::Format_ARGB32_Premultiplied);
    QImage& work = work_;
    // The buffer is reused between paints and still holds the previous picture.
    work.fill(Qt::transparent);
    {
        QPainter wp(&work);
        wp.drawImage(QPoint(0, 0), background_, QRect(QPoint(0, 0), s));
        drawer_->DrawMeasuredMarkup(wp, textRect_);
        if (borderBrush_ && frameWidth_ != 0 && frameHeight_ != 0) DrawBorder(wp, region_);
    }
    // What lies under the window shows through where nothing is drawn (the screen the
    // window covers needs a compositing manager; without one there is no shadow).
    if (lastFrame_.size() != S) lastFrame_ = QImage(S, QImage::Format_ARGB32_Premultiplied);
    QImage& output = lastFrame_;
    output.fill(Qt::transparent);
    {
        QPainter op(&output);
        if (shadowShown_) {
            // The shadow is made once per tip and transparency; later paints reuse it.
            if (shadowLayerLevel_ != n || shadowLayer_.size() != S) {
                QImage mask(s, QImage::Format_ARGB32);
                mask.fill(0xFFFFFFFFu);
                const int a = htmlutil::MulDiv(255, 100 - shadowDarkness_, 100);
                // Fades the shadow along with the body. Darkness 40 gives a = 153; at n = 50, g is
                // 204, and at n = 100 it is 255, the same white as the rest of the mask.
                const int g = a + (255 - a) * n / 100;
                {
                    // The inner scope ends this painter before the mask is read for the shadow.
                    QPainter mp(&mask);
                    mp.setClipRegion(region_);
                    mp.fillRect(mask.rect(), QColor(g, g, g));
                }
                shadowLayer_ = QImage(S, QImage::Format_ARGB32_Premultiplied);
                shadowLayer_.fill(Qt::transparent);
                QPainter sp(&shadowLayer_);
                CPPDrawManager::DrawSoftShadow(sp, shadowX_, shadowY_, s.width(), s.height(), mask, shadowBlurred_,
                                               shadowBlurW_, shadowBlurH_);
                shadowLayerLevel_ = n;
            }
            op.drawImage(0, 0, shadowLayer_);
        }
        // The clip keeps the strip and the corners outside the rounded body from covering the
        // shadow drawn before.
        op.setClipRegion(region_);
        CPPDrawManager::BlendCopy(op, 0, 0, s.width(), s.height(), work, 0, 0, 100 - n);
        op.setClipping(false);
    }
    // Source mode replaces the target's pixels, alpha included, so transparent parts clear what an
    // earlier frame left there.
    dc->setCompositionMode(QPainter::CompositionMode_Source);
    dc->drawImage(0, 0, output);
}

void CPPToolTip::OnPaint(QPainter& dc) {
    displayed_.hwnd = next_.hwnd;
    displayed_.info = next_.info;
    displayed_.behaviour = next_.behaviour;
    displayed_.placement = next_.placement;
    PaintTip(&dc, transparency_);
}
