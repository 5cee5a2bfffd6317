/*
 * Draws a horizontal slider from one or two pictures and turns mouse and key input into a position
 * within a range. PosToX and XToPos convert between positions and pixels for both painting and
 * dragging, and need the width taken from the channel picture. Input goes through SetPos, which
 * clamps and repaints, before pos_ is posted to the parent: a tracking message during a drag, a
 * changed message at its end or after a handled key.
 */
#include "bitmap_slider.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <cmath>

#include "foundation/controls/resource_table.h"
#include "parent_background.h"

using namespace portui;

namespace {
std::string& AppDir() {
    static std::string dir;
    return dir;
}
}  // namespace

void CBitmapSlider::SetAppDirForTesting(const std::string& dir) { AppDir() = dir; }

CBitmapSlider::CBitmapSlider() = default;
CBitmapSlider::~CBitmapSlider() = default;

int CBitmapSlider::OnCreate() {
    Setup();
    return CStatic::OnCreate();
}

void CBitmapSlider::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    Setup();
}

// Reached from both OnCreate and PreSubclassWindow, and does nothing while there is no widget.
// Strong focus lets Tab as well as a click bring the keyboard here, which OnKeyDown needs.
void CBitmapSlider::Setup() {
    if (!widget()) return;
    widget()->setFocusPolicy(Qt::StrongFocus);
    InstallOwnPaint(this, [this](QPainter& dc) { Paint(dc); });
}

void CBitmapSlider::OnDestroy() {
    channel_ = QImage();
    active_ = QImage();
    CStatic::OnDestroy();
}

QImage CBitmapSlider::BuildMask(const QImage& bitmap, COLORREF colour, int x, int y) {
    QImage out = bitmap.convertToFormat(QImage::Format_ARGB32);
    QRgb key;
    if (colour == kPixelColour) {
        // A sample point outside the picture gives no key colour, so the copy goes back unmasked.
        if (!out.rect().contains(x, y)) return out;
        key = out.pixel(x, y) & 0xFFFFFF;
    } else {
        // COLORREF keeps red in its low byte where QRgb keeps blue, so the key is rebuilt by
        // component: 0x0000FF, pure red, becomes 0xFF0000.
        key = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)) & 0xFFFFFF;
    }
    for (int row = 0; row < out.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
        // Alpha is left out of the comparison; a match becomes 0, which is fully transparent in
        // ARGB32.
        for (int col = 0; col < out.width(); ++col)
            if ((line[col] & 0xFFFFFF) == key) line[col] = 0;
    }
    return out;
}

bool CBitmapSlider::SetBitmapChannel(int channelId, int activeId, bool transparent, COLORREF clrTrans, int xPixel,
                                     int yPixel) {
    if (channelId == 0) return SetBitmapChannel(QImage(), QImage(), transparent, clrTrans, xPixel, yPixel);
    // Both pictures are loaded before anything is stored, so a failed load leaves the slider with
    // what it had.
    const QImage channel = fdui::LoadResourceImage(channelId, AppDir());
    if (channel.isNull()) return false;
    QImage active;
    if (activeId != 0) {
        active = fdui::LoadResourceImage(activeId, AppDir());
        if (active.isNull()) return false;
    }
    return SetBitmapChannel(channel, active, transparent, clrTrans, xPixel, yPixel);
}

bool CBitmapSlider::SetBitmapChannel(const QImage& channel, const QImage& active, bool transparent,
                                     COLORREF clrTrans, int xPixel, int yPixel) {
    if (channel.isNull()) {
        channelPresent_ = false;
        channel_ = QImage();
        active_ = QImage();
        return true;
    }
    channel_ = transparent ? BuildMask(channel, clrTrans, xPixel, yPixel) : channel;
    activePresent_ = !active.isNull();
    active_ = activePresent_ ? (transparent ? BuildMask(active, clrTrans, xPixel, yPixel) : active) : QImage();
    width_ = channel.width();
    height_ = channel.height();
    if (widget()) {
        const QRect r = widget()->geometry();
        MoveWindow(r.x(), r.y(), width_, height_, TRUE);
    }
    transparent_ = transparent;
    channelPresent_ = true;
    return true;
}

void CBitmapSlider::SetRangeMin(int minimum, int maximum, bool redraw) {
    min_ = minimum;
    SetRangeMax(maximum, redraw);
}

void CBitmapSlider::SetRangeMax(int maximum, bool redraw) {
    max_ = maximum;
    if (redraw && GetSafeHwnd()) Invalidate(FALSE);
}

void CBitmapSlider::SetPos(int pos) {
    if (pos > max_) pos = max_;
    if (pos < min_) pos = min_;
    pos_ = pos;
    if (GetSafeHwnd()) Invalidate(FALSE);
}

int CBitmapSlider::SetPageSize(int size) { return std::exchange(page_, size); }

// A range without width (maximum equal to minimum) or margins that leave no pixels map
// everything onto the minimum.
int CBitmapSlider::PosToX(int pos) const {
    // Linear map onto the pixels between the margins: width 200, no margins and range 0 to 100 put
    // position 25 at x 50.
    const int span = width_ - m_nMarginLeft - m_nMarginRight;
    if (max_ == min_ || span <= 0) return m_nMarginLeft;
    return m_nMarginLeft + static_cast<int>(std::trunc(double(span) * (double(pos) - min_) / (double(max_) - min_)));
}

int CBitmapSlider::XToPos(int x) const {
    const int span = width_ - m_nMarginLeft - m_nMarginRight;
    if (max_ == min_ || span <= 0) return min_;
    // Truncation lets several pixels share a position: with 200 pixels for 0 to 100, x 50 and x 51
    // both give 25.
    return static_cast<int>(std::trunc(min_ + double(x - m_nMarginLeft) / span * (double(max_) - min_)));
}

void CBitmapSlider::Paint(QPainter& dc) {
    const QRect client = GetClientRect();
    // The background goes down first because the pixels cleared by BuildMask let it show through.
    if (transparent_) {
        const QImage under = CaptureParentBackground(this);
        if (!under.isNull()) dc.drawImage(0, 0, under);
    } else {
        dc.fillRect(client, widget()->palette().window());
    }
    if (channelPresent_) {
        const int x = PosToX(pos_);
        if (activePresent_ && enabled_) {
            // The strips meet at x: with width 200 and x 50, the active picture fills columns 0 to
            // 49 and the channel 50 to 199. Drawing strips keeps one picture from showing through
            // transparent parts of the other.
            dc.drawImage(QPoint(x, 0), channel_, QRect(x, 0, width_ - x, height_));
            dc.drawImage(QPoint(0, 0), active_, QRect(0, 0, x, height_));
        } else {
            dc.drawImage(0, 0, channel_);
        }
    }
    if (drawFocusRect_ && hasFocus_ && enabled_) {
        dc.save();
        QPen pen(Qt::black, 1, Qt::DotLine);
        dc.setPen(pen);
        dc.setBrush(Qt::NoBrush);
        dc.drawRect(client.adjusted(0, 0, -1, -1));
        dc.restore();
    }
}

void CBitmapSlider::Notify(UINT message) {
    if (CWnd* parent = GetParent()) parent->PostMessage(message, GetDlgCtrlID(), pos_);
}

void CBitmapSlider::OnLButtonDown(UINT flags, QPoint p) {
    if (!enabled_) return;
    SetCapture();
    // Must be set before the OnMouseMove call below, which ignores movement outside a drag; that
    // call moves the position to the pressed point.
    dragging_ = true;
    const int thumb = 0;  // the pictures have no thumb
    const int at = PosToX(pos_);
    dragOffset_ = std::abs(p.x() - at) <= thumb / 2 ? p.x() - at : 0;
    OnMouseMove(flags, p);
    Invalidate(FALSE);
    CStatic::OnLButtonDown(flags, p);
}

void CBitmapSlider::OnMouseMove(UINT flags, QPoint p) {
    if (!enabled_ || !dragging_) return;
    int x = p.x() - dragOffset_;
    // The inner max keeps the upper bound from falling below the lower one when the margins exceed
    // the width, which std::clamp does not allow.
    x = std::clamp(x, m_nMarginLeft, std::max(m_nMarginLeft, width_ - m_nMarginRight));
    if (x != PosToX(pos_)) {
        SetPos(XToPos(x));
        Notify(WM_SLIDER_TRACKING);
    }
    CStatic::OnMouseMove(flags, p);
}

void CBitmapSlider::OnLButtonUp(UINT flags, QPoint p) {
    if (!enabled_) return;
    ReleaseCapture();
    dragging_ = false;
    Invalidate(FALSE);
    Notify(WM_SLIDER_CHANGED);
    CStatic::OnLButtonUp(flags, p);
}

void CBitmapSlider::OnCancelMode() {
    if (dragging_) {
        dragging_ = false;
        if (GetCapture() == this) ReleaseCapture();
        Invalidate(FALSE);
        Notify(WM_SLIDER_CHANGED);  // the drag ends at the position it reached
    }
    CStatic::OnCancelMode();
}

void CBitmapSlider::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    if (!enabled_) return;
    // These key codes are consecutive: page up, page down, end, home and the four arrows. The
    // default case below is therefore right or down.
    if (vk < VK_PRIOR || vk > VK_DOWN) return CStatic::OnKeyDown(vk, repeat, flags);
    int pos = pos_;
    switch (vk) {
        case VK_PRIOR: pos -= page_; break;
        case VK_NEXT: pos += page_; break;
        case VK_END: pos = max_; break;
        case VK_HOME: pos = min_; break;
        case VK_LEFT:
        case VK_UP: pos -= 1; break;
        default: pos += 1; break;
    }
    // SetPos clamps, so with maximum 100 and page 20 position 95 goes to 100, and the parent is
    // told 100, not 115.
    SetPos(pos);
    Notify(WM_SLIDER_CHANGED);
    CStatic::OnKeyDown(vk, repeat, flags);
}

void CBitmapSlider::OnSetFocus(CWnd* old) {
    hasFocus_ = true;
    Invalidate(FALSE);
    CStatic::OnSetFocus(old);
}

void CBitmapSlider::OnKillFocus(CWnd* next) {
    hasFocus_ = false;
    Invalidate(FALSE);
    CStatic::OnKillFocus(next);
}
