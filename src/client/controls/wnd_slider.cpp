/*
 * Paints the slider into an off-screen image and turns presses into positions. A press on the
 * thumb becomes a drag only when the 300 ms timer fires; from then on moves update the position
 * until release or cancel. OnPaint calls Measure, which stores the rectangles and the pixels per
 * unit that the mouse handlers rely on, so without a measured layout a press has no effect. The
 * parent is told through the configured messages, and a message of 0 is not sent.
 */
#include "wnd_slider.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

#include "foundation/controls/img_base.h"

using namespace portui;

namespace fdclient {

namespace {
// COLORREF keeps red in the lowest byte: 0xCD5A6A gives red 0x6A, green 0x5A, blue 0xCD.
QColor Colour(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
}  // namespace

CWndSlider::CWndSlider() {
    for (auto& img : m_images) img.reset(fdui::CreateImgObject(1));
}

CWndSlider::~CWndSlider() = default;

bool CWndSlider::LoadImage(int picture, const std::string& path) {
    if (picture < 1 || picture > 5 || !m_images[size_t(picture - 1)]) return false;
    return m_images[size_t(picture - 1)]->Load(path) != 0;
}

bool CWndSlider::HasPicture(int picture) const {
    if (picture < 1 || picture > 5 || !m_images[size_t(picture - 1)]) return false;
    return m_images[size_t(picture - 1)]->IsValid();
}

void CWndSlider::SetPos(int pos) {
    if (m_bDragging) return;
    // Stored without a range check; Measure limits where the thumb is placed for values outside
    // the range.
    m_nPos = pos;
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CWndSlider::Measure(const QRect& R) {
    const int right = R.left() + R.width();
    m_rcChannel = QRect(QPoint(R.left() + m_nMarginLeft, R.top() + 6),
                        QPoint(right - m_nMarginRight - 1, R.top() + 6 + m_nChannelHeight - 1));
    const int c = (right - m_nMarginRight) - m_nMarginLeft - R.left();
    m_dPixelsPerUnit = m_nRange > 0 ? double(c) / m_nRange : 0.0;
    // With a 220-pixel client area, margins of 10, range 100 and a 7-pixel thumb there are 2
    // pixels per unit: position 50 puts the thumb's left edge at 107, centred on 110. Position 100
    // would give 207 to 214, so it is pulled back to 203 to end with the channel at 210.
    const int x = std::max(R.left(), int(m_dPixelsPerUnit * m_nPos) + m_nMarginLeft - m_nThumbWidth / 2);
    const int channelRight = m_rcChannel.left() + m_rcChannel.width();
    const int left = channelRight < x + m_nThumbWidth ? channelRight - m_nThumbWidth : x;
    m_rcThumb = QRect(left, R.top() + 2, m_nThumbWidth, 12);
}

void CWndSlider::OnPaint(QPainter& out) {
    const QRect R = GetClientRect();
    if (R.isEmpty()) return;
    QImage mem(R.size(), QImage::Format_RGB32);
    {
        QPainter dc(&mem);
        dc.setFont(out.font());
        dc.fillRect(R, Colour(m_clrBack));
        if (m_images[0]->IsValid()) m_images[0]->DrawToRect(dc, R);
        Measure(R);
        if (m_images[4]->IsValid()) m_images[4]->DrawToRect(dc, m_rcChannel);
        auto& thumb = m_bDragging ? m_images[2] : m_images[1];
        if (thumb->IsValid()) thumb->DrawToRect(dc, m_rcThumb);
        if (m_bShowTime == 1) {
            // The position counts as milliseconds here: 3725000 prints 01:02:05.
            const int s = m_nPos / 1000;
            const QString text = QString::asprintf("%02d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
            const QFontMetrics fm(dc.font());
            const int w = fm.horizontalAdvance(text), centre = m_rcThumb.center().x();
            const int right = R.left() + R.width();
            const int x = right < centre + w / 2 ? right - w : std::max(centre - w / 2, R.left() - m_nMarginLeft);
            dc.setPen(Qt::white);
            dc.drawText(QRect(x, m_rcThumb.bottom() + 1 + 4, w, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    out.drawImage(R.topLeft(), mem);
}

void CWndSlider::PosFromX(int x) {
    if (m_dPixelsPerUnit <= 0) return;
    // The inverse of Measure: with margin 10 and 2 pixels per unit, x 113 gives 51.5 and rounds to
    // 52. Captured moves can lie outside the control, so the result is clamped to the range.
    const double v = (x - m_nMarginLeft) / m_dPixelsPerUnit;
    // rounding half up on the first decimal
    int pos = int(v);
    if (int(std::floor((v - std::floor(v)) * 10)) >= 5) ++pos;
    m_nPos = std::clamp(pos, 0, m_nRange);
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CWndSlider::Notify(UINT msg) {
    if (!msg) return;
    if (CWnd* p = GetParent()) p->SendMessage(msg, 0, 0);
}

void CWndSlider::OnLButtonDown(UINT, QPoint p) {
    if (m_rcThumb.contains(p)) SetTimer(kTimerDrag, 300);
}

void CWndSlider::OnTimer(UINT_PTR id) {
    if (id != kTimerDrag) return;
    KillTimer(kTimerDrag);
    // a modal window came up over the press: the button's release goes to it, so no
    // drag starts here (it would follow the mouse with no button held)
    if (QWidget* modal = QApplication::activeModalWidget(); modal && widget() && modal != widget()->window()) return;
    // Set before the parent is told, so a SetPos from its handler is already ignored.
    m_bDragging = 1;
    Notify(m_uMovingMsg);
    SetCapture();
    Invalidate(FALSE);
}

void CWndSlider::OnMouseMove(UINT, QPoint p) {
    if (!m_bDragging || m_dPixelsPerUnit <= 0) return;
    PosFromX(p.x());
    Notify(m_uMovingMsg);
}

void CWndSlider::OnCancelMode() {
    KillTimer(kTimerDrag);
    if (m_bDragging) {
        m_bDragging = 0;
        if (GetCapture() == this) ReleaseCapture();
        Invalidate(FALSE);
        Notify(m_uReleaseMsg);  // the drag ends at the position it reached
    }
    CWnd::OnCancelMode();
}

void CWndSlider::OnLButtonUp(UINT, QPoint p) {
    KillTimer(kTimerDrag);
    if (m_bDragging) {
        m_bDragging = 0;
        ReleaseCapture();
        Invalidate(FALSE);
    } else if (m_rcChannel.contains(p)) {
        // A release without a drag jumps to the clicked point on the channel; elsewhere it sends
        // nothing.
        PosFromX(p.x());
    } else {
        return;
    }
    Notify(m_uReleaseMsg);
}

}  // namespace fdclient
