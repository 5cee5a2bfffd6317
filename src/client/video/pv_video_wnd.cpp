/*
 * Runs the video area of a window: a native surface for the decoder's pictures and, behind it, a
 * painted background with logo, text and reopen button. Showing, resizing or uncovering the
 * surface posts coalesced messages that end in AdjustSurface or RedrawSurface, which turn to the
 * current player or, without one, to the grid. SetBusy starts a one-second check of the stream;
 * CheckSignal hides the surface while nothing arrives and restores it afterwards. Timers 1 and 2
 * belong to the mouse handling, kSignalTimer to that check.
 */
#include "pv_video_wnd.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "dlg_pane_view.h"
#include "pv_frame_wnd.h"
#include "pv_view_wnd.h"
#include "video_links.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"
#include "foundation/controls/resource_table.h"
#include "foundation/language.h"
#include "port/tick.h"
#include "pv_data_recv.h"
#include "viddecoder/viddecoder.h"

// OnSize keeps the surface at 0,0 with the area's full size, so points are passed on without
// translation.
void CPVSurface::OnLButtonDown(portui::UINT f, QPoint p) { m_pArea->OnLButtonDown(f, p); }
void CPVSurface::OnLButtonUp(portui::UINT f, QPoint p) { m_pArea->OnLButtonUp(f, p); }
void CPVSurface::OnLButtonDblClk(portui::UINT f, QPoint p) { m_pArea->OnLButtonDblClk(f, p); }
void CPVSurface::OnMouseMove(portui::UINT f, QPoint p) { m_pArea->OnMouseMove(f, p); }
void CPVSurface::OnRButtonDown(portui::UINT f, QPoint p) { m_pArea->OnRButtonDown(f, p); }
void CPVSurface::OnMButtonUp(portui::UINT f, QPoint p) { m_pArea->OnMButtonUp(f, p); }
// Shown (itself, or with a page, a layout or the full screen that shows its window):
// the native window gets its size and place only after this, so the decoder reads them
// once that is done.
void CPVSurface::OnShowWindow(portui::BOOL show, portui::UINT) {
    if (show) m_pArea->ScheduleAdjust();
}
// Uncovered (a menu or a popup over it went): the window system kept nothing there.
void CPVSurface::OnExpose() { m_pArea->ScheduleRedraw(); }

CPVVideoWnd::CPVVideoWnd() = default;
CPVVideoWnd::~CPVVideoWnd() = default;

int CPVVideoWnd::OnCreate() {
    MapCommand(kImageButtonId, [this] { OnImageButton(); });
    MapMessage(kMsgAdjustSurface, [this](portui::WPARAM, portui::LPARAM) {
        AdjustSurface();
        return 0;
    });
    MapMessage(kMsgRedrawSurface, [this](portui::WPARAM, portui::LPARAM) {
        RedrawSurface();
        return 0;
    });
    return 0;
}

void CPVVideoWnd::ScheduleAdjust() {
    if (m_surface) portui::PostCoalesced(GetSafeHwnd(), kMsgAdjustSurface);
}

void CPVVideoWnd::ScheduleRedraw() {
    if (m_surface) portui::PostCoalesced(GetSafeHwnd(), kMsgRedrawSurface);
}

// The decoder's last picture drawn again where something covered it; a surface no
// player of the window draws into (the playback view's) is the page's to redraw.
void CPVVideoWnd::RedrawSurface() {
    if (!IsSurfaceShown() || !m_pOwner) return;
    if (!m_pOwner->CurrentPlayer()) {
        if (m_pOwner->Grid()) m_pOwner->Grid()->OnSurfaceExposed(m_pOwner->WindowIndex());
        return;
    }
    m_pOwner->CurrentPlayer()->RedrawSurfaceLater();
}

// After every size or visibility change has settled: the decoder reads the surface's
// size from the window system and, when its last picture was drawn at another size,
// draws it again at the new one (also while no frame arrives). A surface no player of
// the window draws into (the playback view's) is the page's to fit.
void CPVVideoWnd::AdjustSurface() {
    // Skipping a hidden surface loses nothing, because OnShowWindow schedules the adjustment again
    // once it is shown.
    if (!IsSurfaceShown() || !m_pOwner) return;
    if (CPVPlay* player = m_pOwner->CurrentPlayer()) {
        player->AdjustSurfaceLater();
        return;
    }
    QGuiApplication::sync();  // the window system has the surface's geometry first
    if (m_pOwner->Grid()) m_pOwner->Grid()->OnSurfaceResized(m_pOwner->WindowIndex());
}

// The button and the native surface are made when first needed: an idle window
// without a remembered channel has neither.
void CPVVideoWnd::EnsureButton() {
    if (m_button) return;
    m_button = std::make_unique<fdui::CCxButton>();
    const QRect rc = GetClientRect();
    // Centres a 64 by 64 button: a client area of 320 by 240 puts it at 128, 88. The style has no
    // WS_VISIBLE; ShowImageButton does the showing.
    m_button->Create(this, QRect((rc.width() - 64) / 2, (rc.height() - 64) / 2, 64, 64), kImageButtonId,
                     portui::WS_CHILD | portui::WS_TABSTOP);
    // The reopen pictures of the edition.
    int normal = 396, over = 397;
    // The defaults above remain only for a kFixedTop edition without kSubDark. The order matters:
    // kFramed is tested first and wins over the other two tests.
    if (COMMONVERSION_IsVersions(edition::kFramed)) normal = 294, over = 295;
    else if (!COMMONVERSION_IsVersions(edition::kFixedTop)) normal = 389, over = 390;
    else if (COMMONVERSION_IsVersions(edition::kFixedTop, edition::kSubDark)) normal = 449, over = 271;
    const std::string a = fdui::ResourcePath(normal), b = fdui::ResourcePath(over);
    // Both pictures are needed; if either path is empty, the button shows a triangle character as
    // its text instead.
    if (!a.empty() && !b.empty()) {
        m_button->SetImages(a.c_str(), b.c_str());
        m_button->SetText(nullptr);
    } else {
        m_button->SetText(QStringLiteral("\u25B6"));
    }
    m_button->MoveWindow((rc.width() - 64) / 2, (rc.height() - 64) / 2, 64, 64);
}

void CPVVideoWnd::EnsureSurface() {
    if (m_surface) return;
    m_surface = std::make_unique<CPVSurface>(this);
    m_surface->Create(this, GetClientRect(), 201, portui::WS_CHILD);
    m_surface->ShowWindow(portui::SW_HIDE);
    // The player is looked up at each resize, so the callback stays valid when the window changes
    // players or has none.
    m_surface->SetResizeCallback([this](int, int) {
        if (m_pOwner && m_pOwner->CurrentPlayer()) m_pOwner->CurrentPlayer()->AdjustSurfaceLater();
    });
}

void CPVVideoWnd::OnDestroy() {
    KillTimer(1);
    KillTimer(2);
    KillTimer(kSignalTimer);
}

// Asking for the id creates the surface as a side effect. ShowSurface never creates one, so it has
// no effect until this has been called.
unsigned long CPVVideoWnd::NativeId() {
    EnsureSurface();
    return m_surface->GetNativeWindowId();
}

void CPVVideoWnd::ShowSurface(bool show) {
    // During a loss the request is only remembered, for CheckSignal to carry out later, and the
    // surface is kept hidden.
    if (m_bSignalLost) {
        m_bSurfaceWanted = show;
        show = false;
    }
    if (!m_surface || show == IsSurfaceSetToShow()) return;
    m_surface->ShowWindow(show ? portui::SW_SHOW : portui::SW_HIDE);
    // The area behind becomes visible again and has to paint its background and text.
    if (!show) Invalidate(portui::FALSE);
}

bool CPVVideoWnd::IsSurfaceShown() const { return m_surface && m_surface->IsWindowVisible(); }

// isHidden reports the widget's own setting, not that of its parents. If ShowSurface compared with
// IsSurfaceShown instead, a hide requested while the page is hidden would look already done, and
// the surface would come back with the page.
bool CPVVideoWnd::IsSurfaceSetToShow() const {
    return m_surface && m_surface->widget() && !m_surface->widget()->isHidden();
}

void CPVVideoWnd::SetText(const std::wstring& text) {
    m_strText = text;
    // The reopen button needs both an idle window and a non-empty text.
    ShowImageButton(!(m_bBusy || text.empty()));
    Invalidate(portui::FALSE);
}

void CPVVideoWnd::SetBusy(bool busy) {
    m_bBusy = busy;
    if (busy) {
        SetTimer(kSignalTimer, 1000);
    } else {
        KillTimer(kSignalTimer);
        // The loss is cleared along with the wish to show the surface, so the next session starts
        // without a leftover state and ShowSurface below takes its normal path.
        m_bSignalLost = false;
        m_bSurfaceWanted = false;
        ShowSurface(false);
        m_bSelShown = false;
    }
    Invalidate(portui::FALSE);
}

// Compares the session's present state with m_bSignalLost and acts only on a change. An idle
// window, a failed channel lookup or a missing session counts as not lost, so the loss text
// disappears in those cases too.
void CPVVideoWnd::CheckSignal() {
    bool lost = false;
    fleetbase::VehicleId vehicleId;
    int channel = 0, mainStream = 1;
    if (m_bBusy && m_pOwner && m_pOwner->GetChannel(vehicleId, channel, &mainStream) == 1) {
        const CPVDataRecv* session = CVideoDataRecv::Instance().Find(vehicleId, channel, !mainStream);
        lost = session && session->IsSignalLost(port::GetTickCount());
    }
    if (lost == m_bSignalLost) return;
    if (lost) {
        // The setting is read before the hide, which would change it. m_bSignalLost is set last,
        // so that ShowSurface does the hiding without touching m_bSurfaceWanted.
        const bool shown = IsSurfaceSetToShow();
        ShowSurface(false);
        m_bSurfaceWanted = shown;
        m_bSignalLost = true;
    } else {
        // The flag must be cleared first: while it is set, ShowSurface turns every show into a
        // hide.
        m_bSignalLost = false;
        ShowSurface(m_bSurfaceWanted);
        m_bSurfaceWanted = false;
    }
    Invalidate(portui::FALSE);
}

void CPVVideoWnd::ShowImageButton(bool show) {
    m_bShowButton = show;
    if (show) EnsureButton();
    if (m_button) m_button->ShowWindow(show ? portui::SW_SHOW : portui::SW_HIDE);
}

void CPVVideoWnd::OnSize(portui::UINT, int cx, int cy) {
    if (m_button) m_button->MoveWindow((cx - 64) / 2, (cy - 64) / 2, 64, 64);
    if (m_surface) m_surface->MoveWindow(0, 0, cx, cy);
    ScheduleAdjust();
    Invalidate(portui::FALSE);
}

// Places the text below the middle, under the centred button. For height 480 and two lines of 20,
// top is (480 + 40 + 48) / 2 = 284. With lower set it moves halfway to the bottom, (284 + 480) / 2
// = 382, but no further than 480 - 10 - 40 = 430, which leaves 10 pixels under the last line.
int CPVVideoWnd::TextTop(int height, int lines, int lineHeight, bool lower) {
    int top = (height + lines * lineHeight + 48) / 2;
    if (lower) {
        top = (top + height) / 2;
        top = std::min(top, height - 10 - lines * lineHeight);
    }
    return top;
}

void CPVVideoWnd::OnPaint(QPainter& dc) {
    const QRect rc = GetClientRect();
    dc.fillRect(rc, QColor(0x20, 0x24, 0x2A));
    if (fdvideo::IVideoAreaHost* host = m_pOwner ? m_pOwner->Host() : nullptr; !m_bBusy && host) {
        const QImage logo = host->Logo();
        if (!logo.isNull()) {
            // over the whole area, keeping the picture's proportions
            QSize size = logo.size();
            // A 400 by 200 logo in an 800 by 600 area becomes 800 by 400, with 100 free above and
            // below.
            size.scale(rc.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(), size);
            target.moveCenter(rc.center());
            dc.drawImage(target, logo);
        }
    }
    const std::wstring shown = m_bSignalLost ? CLanguage::GetInstance()->GetString(31157) : m_strText;
    if (shown.empty()) return;
    const QString text = QString::fromStdWString(shown);
    const QFontMetrics fm(dc.font());
    // Lines that fit the width.
    QStringList lines;
    QString line;
    for (const QChar ch : text) {
        // Breaks between characters, not words. The isEmpty test puts at least one character on
        // each line, so a very narrow area yields many lines but no empty ones.
        if (!line.isEmpty() && fm.horizontalAdvance(line + ch) > rc.width() - 8) {
            lines << line;
            line.clear();
        }
        line += ch;
    }
    if (!line.isEmpty()) lines << line;
    const int lh = fm.height();
    int top = TextTop(rc.height(), int(lines.size()), lh, COMMONINI_ReadIniInt(62) != 0);
    dc.setPen(QColor(126, 190, 97));
    for (const QString& l : lines) {
        dc.drawText(QRect(0, top, rc.width(), lh), Qt::AlignHCenter | Qt::AlignVCenter, l);
        top += lh;
    }
}

void CPVVideoWnd::OnImageButton() {
    if (!m_pOwner || !m_pOwner->CheckPrivilege(621)) return;
    ShowImageButton(false);
    m_pOwner->ReopenLast();
    m_pOwner->Select(m_nPart);
    // The button was hidden before reopening; if the window did not become busy, it returns so
    // that the user can try again.
    if (!m_pOwner->IsBusy()) ShowImageButton(true);
}

void CPVVideoWnd::OnLButtonDown(portui::UINT, QPoint p) {
    if (!m_pOwner) return;
    m_pOwner->Select(m_nPart);
    // A selection needs both a player and select mode. A press outside the shown selection starts
    // a new one at this point, while a press inside keeps the existing rectangle.
    if (m_pOwner->CurrentPlayer() && m_bSelectMode) {
        m_bDrag = true;
        if (m_bSelShown && m_rcSel.contains(p)) {
            m_pOwner->CurrentPlayer()->SetZoomRect(m_rcSel, true, 1);
            SetTimer(1, 250);
        } else {
            m_ptStart = p;
            m_rcSel = QRect();
        }
        SetCapture();
    }
    // Holding the button for 250 ms lets OnTimer start a window drag; OnLButtonUp cancels the
    // wait.
    SetTimer(2, 250);
}

void CPVVideoWnd::OnLButtonUp(portui::UINT, QPoint) {
    if (m_bSelectMode) {
        KillTimer(1);
        m_bDrag = false;
        ReleaseCapture();
    }
    // A short click never turns into a window drag.
    KillTimer(2);
}

void CPVVideoWnd::OnLButtonDblClk(portui::UINT, QPoint) {
    if (m_pOwner && m_pOwner->Grid()) m_pOwner->Grid()->ToggleZoom();
}

void CPVVideoWnd::UpdateSelection(QPoint p) {
    CPVPlay* player = m_pOwner ? m_pOwner->CurrentPlayer() : nullptr;
    if (!player) return;
    // Less than 5 pixels in either direction is no selection: from 100,100 to 160,103 the height
    // differs by 3, so the zoom is switched off.
    if (std::abs(p.x() - m_ptStart.x()) < 5 || std::abs(p.y() - m_ptStart.y()) < 5) {
        m_bSelShown = false;
        player->SetZoomRect(QRect(), false, 0);
        return;
    }
    const QRect rc = GetClientRect();
    // A captured mouse also reports points outside the area. In a client area 320 wide, an x of
    // 400 becomes 319.
    p.setX(std::clamp(p.x(), 0, rc.width() - 1));
    p.setY(std::clamp(p.y(), 0, rc.height() - 1));
    // Dragging up or to the left gives a negative size, which normalized() turns round.
    m_rcSel = QRect(m_ptStart, p).normalized();
    m_bSelShown = true;
    QRect picture;
    // The selection is in area coordinates and the zoom in picture coordinates. If the mapping
    // fails, the player's zoom is left as it was.
    if (player->ToPictureRect(m_rcSel, rc.size(), picture)) player->SetZoomRect(picture, true, 0);
}

void CPVVideoWnd::OnMouseMove(portui::UINT, QPoint p) {
    if (m_bDrag && m_bSelectMode) UpdateSelection(p);
}

void CPVVideoWnd::OnTimer(portui::UINT_PTR id) {
    if (id == kSignalTimer) {
        CheckSignal();
        return;
    }
    if (id == 1) {
        KillTimer(1);
        return;
    }
    if (id != 2) return;
    // Timer 2 is stopped on its first tick, so one press starts at most one drag. In select mode
    // the held button draws a rectangle, so no window drag begins.
    KillTimer(2);
    if (!m_pOwner || !m_pOwner->Grid() || m_bSelectMode) return;
    // A held button drags the window onto another window of the page.
    portui::DataObject data;
    data.data[PVDragFormats::Get().video] = EncodeWindowDrop(m_pOwner->WindowIndex(), m_pOwner->GridKind());
    portui::DoDragDrop(this, data, portui::DROPEFFECT_COPY);
}

void CPVVideoWnd::OnRButtonDown(portui::UINT, QPoint p) {
    if (!m_pOwner) return;
    m_pOwner->Select(m_nPart);
    m_pOwner->ShowContextMenu(m_nPart, ClientToScreen(p));
}

void CPVVideoWnd::OnMButtonUp(portui::UINT, QPoint) {
    if (m_pOwner) m_pOwner->Snapshot();
}
