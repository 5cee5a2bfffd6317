/*
 * Paints the title strip of a video window and passes mouse clicks on it to the owning frame. The
 * setters store the two texts and ask for a repaint; whatever changes with time is worked out
 * during painting and not stored. OnPaint draws the background, builds the centre text through
 * PaintedCenterText and places both texts with LayoutTitle. While the title is live, a one-second
 * timer repaints it so that rate, countdown and recording time move on. With a null owner the
 * plain texts are painted and clicks do nothing.
 */
#include "pv_title_wnd.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dlg_pane_view.h"
#include "fleetbase/ui/common_ui.h"
#include "pv_frame_wnd.h"
#include "video_record.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"
#include "port/tick.h"

void CPVTitleWnd::SetLeftText(const std::wstring& text) {
    m_strLeft = text;
    Invalidate(portui::FALSE);
}

void CPVTitleWnd::SetCenterText(const std::wstring& text) {
    m_strCenter = text;
    Invalidate(portui::FALSE);
}

void CPVTitleWnd::SetLive(bool live) {
    // An unchanged state returns early, so a repeated call does not restart the timer.
    if (live == m_bLive) return;
    m_bLive = live;
    if (live) SetTimer(1, 1000);
    else KillTimer(1);
    Invalidate(portui::FALSE);
}

void CPVTitleWnd::OnTimer(portui::UINT_PTR id) {
    if (id == 1) Invalidate(portui::FALSE);
}

void CPVTitleWnd::OnSize(portui::UINT, int, int) { Invalidate(portui::FALSE); }

// Picks the shortest form that holds the value: 59 gives "(59 s)", 75 gives "(01:15)" and 3725
// gives "(01:02:05)". The buffer holds ASCII only, so widening it char by char is enough.
std::wstring CPVTitleWnd::RecordTimeText(int seconds) {
    char buf[32];
    if (seconds < 60) std::snprintf(buf, sizeof buf, "(%d s)", seconds);
    else if (seconds < 3600) std::snprintf(buf, sizeof buf, "(%02d:%02d)", seconds / 60, seconds % 60);
    else std::snprintf(buf, sizeof buf, "(%02d:%02d:%02d)", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return std::wstring(buf, buf + std::strlen(buf));
}

std::wstring CPVTitleWnd::PaintedCenterText() const {
    std::wstring text = m_strCenter;
    if (!m_pOwner) return text;
    // A busy window with an alarm mark takes this branch even when it has no time limit, so its
    // recording time is not appended.
    if (m_pOwner->IsBusy() && m_pOwner->AlarmMark()) {
        int close = 0, seconds = 0;
        m_pOwner->GetTimeLimit(close, seconds);
        if (seconds > 0) {
            // Ticks are milliseconds: with a limit of 60 and a start 15400 ms ago, elapsed is 15
            // and the text gains "(45 s)". The clamp holds an overrun limit at 0.
            const int elapsed = int((port::GetTickCount() - m_pOwner->RealPlay().GetStartTick()) / 1000);
            text += L"(" + std::to_wstring(std::max(0, seconds - elapsed)) + L" s)";
        }
    } else if (m_pOwner->IsBusy()) {
        fleetbase::VehicleId vehicleId;
        int channel = 0;
        const int recorded =
            m_pOwner->GetChannel(vehicleId, channel) ? CVideoRecord::Instance().ElapsedSeconds(vehicleId, channel) : -1;
        if (recorded >= 0) text += RecordTimeText(recorded);
    }
    if (m_bLive) {
        fleetbase::VehicleId vehicleId;
        int channel = 0, main = 1;
        int kbps = 0;
        const CPVDataRecv* session = nullptr;
        // If the lookup fails, session stays null and kbps stays 0, so the text ends in " - 0
        // KB/S".
        if (m_pOwner->GetChannel(vehicleId, channel, &main)) {
            CVideoDataRecv::Instance().GetFlowRate(vehicleId, channel, !main, kbps);
            session = CVideoDataRecv::Instance().Find(vehicleId, channel, !main);
        }
        // a session that failed (its media server gone) or delivers nothing any more
        // (a stalled stream) shows the loss, not the last rate it had
        if (session && (session->IsLost() || session->IsSignalLost(port::GetTickCount())))
            text += L" - " + CLanguage::GetInstance()->GetString(31157);
        else
            text += L" - " + std::to_wstring(kbps) + L" KB/S";
    }
    return text;
}

void CPVTitleWnd::OnPaint(QPainter& dc) {
    const QRect rc = GetClientRect();
    const bool highlight = m_pOwner && m_pOwner->View().IsHighlight();
    const bool alarm = m_pOwner && m_pOwner->AlarmMark();
    dc.setRenderHint(QPainter::Antialiasing, false);
    COMMONUI_DrawPVTitleWnd(dc, this, highlight, alarm);
    // The background is already drawn at this point; a setting other than 1 leaves the title
    // without text.
    if (COMMONINI_ReadIniInt(36) != 1) return;
    const bool white = COMMONVERSION_IsVersions(edition::kFixedTop) && COMMONVERSION_IsVersions(edition::kFixedTop, edition::kSubDark);
    fleetbase::VehicleId vehicleId;
    int channel = 0;
    const bool recorded = m_pOwner && m_pOwner->GetChannel(vehicleId, channel) >= 0 && vehicleId.IsValid() &&
                          CVideoRecord::Instance().IsRecording(vehicleId, channel);
    QColor pen = alarm ? QColor(Qt::white) : white ? QColor(Qt::white) : QColor(0x33, 0x33, 0x33);
    // recorded can only be true with a non-null owner, which is why m_pOwner is used here without
    // a check. White for an alarm takes precedence over the recording colours.
    if (recorded) pen = alarm ? QColor(Qt::white) : m_pOwner->IsBusy() ? QColor(255, 0, 0) : QColor(Qt::black);
    dc.setPen(pen);
    const TitleBoxes boxes = LayoutTitle(dc.fontMetrics(), rc, QString::fromStdWString(m_strLeft),
                                         QString::fromStdWString(PaintedCenterText()));
    dc.drawText(boxes.left, Qt::AlignLeft | Qt::AlignVCenter, boxes.leftText);
    dc.drawText(boxes.center, boxes.centerFlags, boxes.centerText);
}

// Tries the centred placement first. For a title 200 wide at x 0, the inner strip starts at 6 and
// is 188 wide. With a left text of 20, a centre text of 100 would start at 50, past 6 + 20 + 6 =
// 32, so it is centred. One of 160 would start at 20, so it is left-aligned at 32 instead, where
// 162 are free and it still fits uncut.
CPVTitleWnd::TitleBoxes CPVTitleWnd::LayoutTitle(const QFontMetrics& fm, const QRect& rc, const QString& left,
                                                 const QString& center) {
    constexpr int kMargin = 6, kGap = 6;
    TitleBoxes b;
    const QRect inner = rc.adjusted(kMargin, 0, -kMargin, 0);
    if (inner.width() <= 0) {  // no room for any text
        b.left = b.center = QRect(rc.left(), rc.top(), 0, rc.height());
        b.centerFlags = Qt::AlignLeft | Qt::AlignVCenter;
        return b;
    }
    const int leftWidth = left.isEmpty() ? 0 : fm.horizontalAdvance(left);
    const int centerWidth = fm.horizontalAdvance(center);
    // centred over the whole title while it clears the left text
    const int centredStart = rc.left() + (rc.width() - centerWidth) / 2;
    if (centredStart >= inner.left() + leftWidth + (leftWidth ? kGap : 0) && centerWidth <= inner.width()) {
        b.left = QRect(inner.left(), rc.top(), leftWidth, rc.height());
        b.leftText = left;
        b.center = rc;
        b.centerText = center;
        b.centerFlags = Qt::AlignCenter;
        return b;
    }
    // too narrow: the left text (at most half the width), then the centre text
    // after it, each shortened with an ellipsis where it does not fit
    // (a text that fits keeps every character: eliding at its exact width may still cut)
    auto fit = [&fm](const QString& text, int width, int room) {
        return width <= room ? text : fm.elidedText(text, Qt::ElideRight, room);
    };
    b.leftText = fit(left, leftWidth, inner.width() / 2);
    const int leftShown = b.leftText.isEmpty() ? 0 : fm.horizontalAdvance(b.leftText);
    b.left = QRect(inner.left(), rc.top(), leftShown, rc.height());
    // The gap is dropped when no left text is shown. QRect::right() is the last column inside the
    // rectangle, hence the + 1 in the width.
    const int centerLeft = inner.left() + leftShown + (leftShown ? kGap : 0);
    b.center = QRect(centerLeft, rc.top(), std::max(0, inner.right() + 1 - centerLeft), rc.height());
    b.centerText = fit(center, centerWidth, b.center.width());
    b.centerFlags = Qt::AlignLeft | Qt::AlignVCenter;
    return b;
}

void CPVTitleWnd::OnLButtonDown(portui::UINT, QPoint) {
    // The title passes -1 where the video area passes its own part number.
    if (m_pOwner) m_pOwner->Select(-1);
}

void CPVTitleWnd::OnLButtonDblClk(portui::UINT, QPoint) {
    if (m_pOwner && m_pOwner->Grid()) m_pOwner->Grid()->ToggleZoom();
}

void CPVTitleWnd::OnRButtonDown(portui::UINT, QPoint p) {
    if (!m_pOwner) return;
    m_pOwner->Select(-1);
    m_pOwner->ShowContextMenu(-1, ClientToScreen(p));
}
