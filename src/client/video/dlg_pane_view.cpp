/*
 * Manages one page of video windows: it creates them all up front, shows those the layout calls
 * for and directs preview requests to a suitable one. The first shown index, the selection, the
 * layout code and the zoom and column flags together decide what is visible; methods change them
 * and then call Relayout, which places or hides every window. Selecting a window also moves the
 * highlight and the sound, and tells the host which vehicle is shown. Role 2 turns the page into a
 * playback view with a single window. An optional edition object adds an alarm picture window,
 * which is visible in column mode.
 */
#include "dlg_pane_view.h"

#include <QtGui/QPainter>

#include <map>

#include "fleetbase/ui/common_ui.h"
#include "dlg_pane_preview.h"
#include "video_links.h"
#include "video_settings.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/ui/turn_share.h"

namespace {
// The edition of each video area (GUI thread only): pages are made when first shown and
// take their area's edition then.
std::map<const CDlgPanePreview*, fdvideo::IEditionBehaviours*>& AreaEditions() {
    // The map holds plain pointers and owns neither side, so an entry has to be erased, by passing
    // a null edition, before its area or edition goes away.
    static std::map<const CDlgPanePreview*, fdvideo::IEditionBehaviours*> editions;
    return editions;
}
}  // namespace

// Records the edition for pages still to be created, which read it in OnCreate, and hands it at
// once to the pages that exist.
void CDlgPaneView::SetAreaEdition(const CDlgPanePreview* area, fdvideo::IEditionBehaviours* edition) {
    if (!area) return;
    if (edition) AreaEditions()[area] = edition;
    else AreaEditions().erase(area);
    for (int i = 0; i < area->PageCount(); ++i)
        if (CDlgPaneView* page = area->GetPageView(i)) page->SetEdition(edition);
}

fdvideo::IEditionBehaviours* CDlgPaneView::AreaEdition(const CDlgPanePreview* area) {
    const auto it = AreaEditions().find(area);
    return it != AreaEditions().end() ? it->second : nullptr;
}

// The old edition disposes of its alarm picture window before the pointer changes, because the
// window belongs to the edition that created it.
void CDlgPaneView::SetEdition(fdvideo::IEditionBehaviours* edition) {
    if (edition == m_pEdition) return;
    if (m_alarmPic && m_pEdition) m_pEdition->DestroyAlarmPic(m_alarmPic);
    m_alarmPic.reset();
    m_pEdition = edition;
    // Before the page has its windows nothing is created here; OnCreate does it with the edition
    // stored above.
    if (m_pEdition && m_hWnd && m_wnds[0]) {
        m_alarmPic = m_pEdition->CreateAlarmPicWnd(*this);
        Relayout();
    }
}

// Answers 0 without an edition or alarm picture window; otherwise the edition decides whether that
// window takes the vehicle's pictures.
int CDlgPaneView::OfferPictures(fleetbase::VehicleId vehicleId) {
    if (!m_pEdition || !m_alarmPic) return 0;
    // the alarm picture window shows a vehicle's pictures as the other windows do
    if (!m_alarmPic->HasPictureModes())
        if (CPVFrameWnd* w = GetFrameWnd(0)) m_alarmPic->SetPictureModes(w->PictureModes());
    return m_pEdition->StartAlarmPicOf(m_alarmPic.get(), vehicleId);
}

void CDlgPaneView::PassAlarmPicture(const _tagGPSFile& record) {
    if (m_pEdition && m_alarmPic) m_pEdition->PassPicture(record, m_alarmPic.get());
}

void CDlgPaneView::CloseOtherDevices(fleetbase::VehicleId vehicleId) {
    if (m_pEdition && COMMONLAYOUT_GetCurLayoutType() == 3) m_pEdition->CloseAlarmPicWnds(*this, vehicleId);
}

fdvideo::IVideoAreaHost* CDlgPaneView::Host() const { return m_pArea ? m_pArea->Host() : nullptr; }

bool CDlgPaneView::SoundOn() const {
    const fdvideo::IVideoAreaHost* host = Host();
    return host && host->IsSoundOn();
}

// With a host the check may show the user a tip; without one the quiet check decides alone.
bool CDlgPaneView::CheckPrivilege(int privilege) const {
    if (fdvideo::IVideoAreaHost* host = Host()) return host->CheckPrivilegeTip(privilege);
    return HostCheckPrivilegeQuiet(privilege);
}

void CDlgPaneView::MsgTip(int textId, const std::wstring& text) const {
    if (fdvideo::IVideoAreaHost* host = Host()) host->ShowMsgTip(textId, text);
}

CDlgPaneView::CDlgPaneView() {
    m_nGap = COMMONUI_GetVideoInterval();
    // Setting 80 is the side length of the largest grid, kept within 1 to 10.
    const int n = std::clamp(COMMONINI_ReadIniInt(80), 1, 10);
    m_nLayout = gridlayout::InitialCode(fdvideo::DeferredSettings::Read(77), n);
    // A code that stands for no layout is replaced by a square grid of at most 4 by 4, or smaller
    // when the page has fewer windows: n = 3 gives code 3.
    if (gridlayout::LayoutCount(m_nLayout) == 0) m_nLayout = std::min(4, n);
}

// OnDestroy empties m_wnds, so the loop finds windows only if that handler did not run.
CDlgPaneView::~CDlgPaneView() {
    if (m_alarmPic && m_pEdition) m_pEdition->DestroyAlarmPic(m_alarmPic);
    if (m_alarmPic) m_alarmPic->DestroyWindow();
    for (auto& w : m_wnds)
        if (w) w->DestroyWindow();
}

bool CDlgPaneView::CreatePage(portui::CWnd* parent, const QRect& rect, portui::UINT id) {
    return Create(parent, rect, id, portui::WS_CHILD | portui::WS_VISIBLE | portui::WS_CLIPCHILDREN) != 0;
}

// Creates every window the page can ever show, so later layout changes only move, show and hide
// them. A side length of 6 makes 36 windows.
int CDlgPaneView::OnCreate() {
    const int n = std::clamp(COMMONINI_ReadIniInt(80), 1, 10);
    // the playback view plays one recording at a time in one window
    m_nCount = m_nRole == 2 ? 1 : n * n;
    // The receiving end of SelectWindowTellLater.
    MapMessage(kMsgTellEventDevice, [this](portui::WPARAM, portui::LPARAM) {
        TellEventDevice();
        return 0;
    });
    CreateButtons();
    for (int i = 0; i < m_nCount; ++i) {
        auto w = std::make_unique<CPVFrameWnd>(this, i);
        // The size is a placeholder and the window stays hidden until Relayout gives it a real
        // place. Control ids run from 100 in step with the index, a rule SwapWindows keeps.
        w->Create(this, QRect(0, 0, 10, 10), 100 + i,
                  portui::WS_CHILD | portui::WS_VISIBLE | portui::WS_CLIPCHILDREN);
        w->ShowWindow(portui::SW_HIDE);
        w->SetTitleText(m_nRole == 2 ? std::wstring() : std::to_wstring(i + 1));
        w->UpdateTitle();
        w->SetPictureModes(m_pPictureModes);
        m_wnds[size_t(i)] = std::move(w);
    }
    // The edition must be known before the alarm picture window can be made, and both before
    // Relayout, which reserves room for that window in column mode.
    if (m_pArea) m_pEdition = AreaEdition(m_pArea);
    if (m_pEdition) m_alarmPic = m_pEdition->CreateAlarmPicWnd(*this);
    if (COMMONVERSION_IsVersions(edition::kNoStatistics)) COMMONINI_WriteIniInt(24, 0);
    // Every two seconds OnTimer lets each window check its time limit.
    SetTimer(1, 2000);
    Relayout();
    return 0;
}

void CDlgPaneView::OnDestroy() {
    KillTimer(1);
    // Deferred setting writes, such as the layout code stored by SetLayout, are flushed before the
    // page goes.
    fdvideo::DeferredSettings::Flush();
    if (m_alarmPic && m_pEdition) m_pEdition->DestroyAlarmPic(m_alarmPic);
    for (auto& w : m_wnds)
        if (w) {
            // The native window is destroyed before its object; after the reset GetFrameWnd
            // returns null for this index.
            w->DestroyWindow();
            w.reset();
        }
}

// Reports Escape and Return as handled, so neither key reaches the window's normal key handling.
portui::BOOL CDlgPaneView::PreTranslateMessage(portui::MSG* msg) {
    if (msg->message == portui::WM_KEYDOWN && (msg->wParam == portui::VK_ESCAPE || msg->wParam == portui::VK_RETURN))
        return portui::TRUE;
    return CWnd::PreTranslateMessage(msg);
}

// Safe to call early: Relayout returns at once while window 0 does not exist.
void CDlgPaneView::OnSize(portui::UINT, int, int) { Relayout(); }

void CDlgPaneView::OnPaint(QPainter& dc) {
    COMMONUI_DrawDlgPaneView(dc, GetClientRect(), 0,
                              m_nRole == 2 ? QString::fromStdWString(CLanguage::GetInstance()->GetString(27111))
                                           : QString());
}

void CDlgPaneView::OnTimer(portui::UINT_PTR id) {
    if (id != 1) return;
    for (int i = 0; i < m_nCount; ++i)
        if (m_wnds[size_t(i)]) m_wnds[size_t(i)]->CheckTimeLimit(m_nRole);
}

// Any index outside the page gives null, including the -1 that SwapWindows sets as selection for a
// moment.
CPVFrameWnd* CDlgPaneView::GetFrameWnd(int index) const {
    return index >= 0 && index < m_nCount ? m_wnds[size_t(index)].get() : nullptr;
}

// A copy for the layout helpers: they change it freely, and nothing takes effect until the caller
// writes it back, for example through Apply.
gridlayout::PageState CDlgPaneView::State() const {
    gridlayout::PageState s;
    s.first = m_nFirst;
    s.selected = m_nSelected;
    s.count = m_nCount;
    s.layoutCount = gridlayout::LayoutCount(m_nLayout);
    s.zoom = m_bZoom;
    s.column = m_bColumn;
    return s;
}

// Column mode is tested first, so it wins over a zoom that is still set.
int CDlgPaneView::GetShowMode() const {
    if (m_bColumn) return 4;
    if (m_bZoom) return 1;
    return gridlayout::LayoutCount(m_nLayout);
}

// Zoom is cleared in the copy, so windows of the grid hidden behind a zoomed one still count as
// shown and FindFreeWindow may choose them.
bool CDlgPaneView::IsWindowShown(int index) const {
    gridlayout::PageState s = State();
    s.zoom = false;
    return gridlayout::IsShown(s, index);
}

// The selection is updated before Relayout, since a zoomed page is filled by the selected window.
void CDlgPaneView::Apply(const gridlayout::PageState& s) {
    m_nFirst = s.first;
    if (s.selected != m_nSelected) SelectWindow(s.selected);
    Relayout();
}

// Ignores unknown codes, and the current code too except in the fixed-top edition. A real change
// goes back to the first window and ends the zoom.
void CDlgPaneView::SetLayout(int code) {
    if (gridlayout::LayoutCount(code) == 0) return;
    if (code == m_nLayout && !COMMONVERSION_IsVersions(edition::kFixedTop)) return;
    portui::YieldSlicesToOperator();
    m_nFirst = 0;
    m_bZoom = false;
    m_nLayout = code;
    // the live pages' layout is the one kept (the playback view has its own)
    if (m_nRole != 2) fdvideo::DeferredSettings::Write(77, code);
    const int count = gridlayout::LayoutCount(code);
    // The selection stays if it is among the first windows shown or the layout shows the whole
    // page. With 16 windows and 5 selected, a layout of 4 selects window 0.
    if (!(m_nSelected < count || count >= m_nCount)) SelectWindow(0);
    for (size_t i = 0; i < m_buttons.size(); ++i) m_buttons[i]->SetChecked(pvtoolbar::kLayoutButtons[i].first == code);
    Relayout();
}

// Works on a copy; when the helper reports no change, the page is left untouched without a new
// layout pass.
void CDlgPaneView::ChangePage(bool forward) {
    gridlayout::PageState s = State();
    if (!gridlayout::ChangePage(s, forward)) return;
    Apply(s);
}

// Does nothing in column mode or in layout 1, which already shows a single window.
void CDlgPaneView::ToggleZoom() {
    if (m_bColumn || m_nLayout == 1) return;
    m_bZoom = !m_bZoom;
    Relayout();
}

// The flag is set before State is taken, so the helper judges the selection by the new mode and
// moves it if it would not be visible.
void CDlgPaneView::SetColumnMode(bool on) {
    m_nFirst = 0;
    m_bColumn = on;
    gridlayout::PageState s = State();
    gridlayout::EnsureSelectionShown(s);
    if (s.selected != m_nSelected) SelectWindow(s.selected);
    const int n = std::clamp(COMMONINI_ReadIniInt(80), 1, 10);
    // Column mode hides all layout buttons. Otherwise 6, 8 and 10 appear only if the page is large
    // enough: a side length of 8 shows 6 and 8 but not 10.
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const int code = pvtoolbar::kLayoutButtons[i].first;
        const bool big = code == 6 || code == 8 || code == 10;
        m_buttons[i]->ShowWindow(!on && (!big || code <= n) ? portui::SW_SHOW : portui::SW_HIDE);
    }
    Relayout();
}

void CDlgPaneView::SelectWindow(int index) {
    if (index < 0 || index >= m_nCount) return;
    SelectWindowQuiet(index);
    TellEventDevice();
}

// Selects at once but posts the message to the host's event pane. If there is no window or the
// post fails, the host is told directly, so the news is not lost.
void CDlgPaneView::SelectWindowTellLater(int index) {
    if (index < 0 || index >= m_nCount) return;
    SelectWindowQuiet(index);
    if (!m_hWnd || !portui::PostCoalesced(m_hWnd, kMsgTellEventDevice)) TellEventDevice();
}

// The host's event pane shows the vehicle of the window selected now.
void CDlgPaneView::TellEventDevice() {
    // Reads the selection when it runs, not when it was posted, so a delayed call reports the
    // latest window. A window without a channel leaves the event pane as it is.
    CPVFrameWnd* now = GetFrameWnd(m_nSelected);
    fleetbase::VehicleId shown;
    int chn = 0;
    if (fdvideo::IVideoAreaHost* host = Host(); host && now && now->GetChannel(shown, chn))
        host->SetEventDevice(shown);
}

// Choosing the selected window again just renews its highlight. On a real change the old window
// goes silent before the new one gets the sound, and a selection of -1 simply has no old window.
void CDlgPaneView::SelectWindowQuiet(int index) {
    CPVFrameWnd* now = GetFrameWnd(index);
    if (index == m_nSelected) {
        if (now) now->View().SetHighlight(true);
    } else {
        CPVFrameWnd* old = GetFrameWnd(m_nSelected);
        if (old) old->View().SetHighlight(false);
        if (SoundOn()) {
            if (old) old->SoundOff();
            if (now) now->SoundOn();
        }
        m_nSelected = index;
        if (now) now->View().SetHighlight(true);
    }
}

// A window's mode change matters here only for the selected window, whose vehicle is then
// announced again.
void CDlgPaneView::OnWindowMode(int index) {
    if (index == m_nSelected) SelectWindowTellLater(index);
}

// Passed on only by the playback view's window 0; SendMessage returns after the parent has handled
// it.
void CDlgPaneView::OnSurfaceExposed(int index) {
    if (m_nRole != 2 || index != 0) return;
    if (portui::CWnd* parent = GetParent()) parent->SendMessage(kMsgPlaybackExposed);
}

void CDlgPaneView::OnSurfaceResized(int index) {
    if (m_nRole != 2 || index != 0) return;
    if (portui::CWnd* parent = GetParent()) parent->SendMessage(kMsgPlaybackResized);
}

unsigned long CDlgPaneView::GetFirstViewWnd() const {
    const CPVFrameWnd* w = GetFrameWnd(0);
    return w ? w->VideoNativeWnd() : 0;
}

bool CDlgPaneView::ShowPicture(const std::wstring& path) {
    CPVFrameWnd* w = GetFrameWnd(0);
    return w && w->ShowPictureFile(port::WideToUtf8(path));
}

// The pointer is kept as well, because windows created later take it in OnCreate.
void CDlgPaneView::SetPictureModes(const fdrecord::IPictureModes* modes) {
    m_pPictureModes = modes;
    for (int i = 0; i < m_nCount; ++i)
        if (CPVFrameWnd* w = GetFrameWnd(i)) w->SetPictureModes(modes);
}

// Exchanges the objects in the array instead of their contents, so running video stays with its
// window. Everything that depends on the position is then renewed: index, control id, title number
// and the saved channel.
void CDlgPaneView::SwapWindows(int a, int b) {
    if (a < 0 || b < 0 || a >= m_nCount || b >= m_nCount || a == b) return;
    std::swap(m_wnds[size_t(a)], m_wnds[size_t(b)]);
    for (int i : {a, b}) {
        CPVFrameWnd* w = m_wnds[size_t(i)].get();
        w->SetIndex(i);
        w->SetDlgCtrlID(100 + portui::UINT(i));
        w->SetTitleText(m_nRole == 2 ? std::wstring() : std::to_wstring(i + 1));
        w->View().SetHighlight(false);
        w->SaveChannel();
        w->UpdateTitle();
    }
    Relayout();
    // Without this, SelectWindow(b) would take the short path when b was already selected and skip
    // the sound switch. Swapping 2 and 5 ends with 5 selected.
    m_nSelected = -1;
    SelectWindow(b);
}

// The single place that decides window positions. Each branch marks the windows it places, and
// whatever is unmarked at the end is hidden.
void CDlgPaneView::Relayout() {
    if (!m_wnds[0]) return;
    int top = 0;
    // The button row reports through top where the video area begins.
    PlaceButtons(top);
    const QRect rc = GetClientRect().adjusted(1, 1, -1, -1);
    // QRect::right and bottom name the last pixel inside, so 1 is added to get exclusive edges. A
    // client 400 pixels wide becomes 1 to 398 after the border, giving L = 2 and R = 399.
    const int L = rc.left() + 1, T = top, R = rc.right() + 1, B = rc.bottom() + 1;
    std::vector<bool> shown(size_t(m_nCount), false);
    auto place = [&](int index, const QRect& r) {
        if (CPVFrameWnd* w = GetFrameWnd(index)) {
            w->MoveWindow(r);
            w->ShowWindow(portui::SW_SHOW);
            shown[size_t(index)] = true;
        }
    };
    CPVFrameWnd* pic = m_pEdition ? m_alarmPic.get() : nullptr;
    if (m_bColumn) {
        // with the edition's alarm picture window: it takes the top fifth
        const bool fifths = pic && m_pEdition->IsVersion();
        // Integer division leaves a remainder, which the last window takes by reaching down to B.
        // For a height of 602 in four parts, h is 150 and the last window is 152 high.
        const int h = (B - T) / (fifths ? 5 : 4);
        const int top = fifths ? T + h : T;
        if (fifths) {
            m_pEdition->MoveAlarmPicWnd(pic, QRect(L, T, R - L, h));
            m_pEdition->ShowAlarmPicWnd(pic, portui::SW_SHOW);
        }
        // Indexes wrap round the page: with 16 windows and the first at 14, the column shows 14,
        // 15, 0 and 1.
        for (int i = 0; i < 4 && i < m_nCount; ++i) {
            const int t = top + h * i;
            const int b = i == 3 ? B : t + h;
            place((m_nFirst + i) % m_nCount, QRect(L, t, R - L, b - t));
        }
    } else if (m_bZoom || m_nLayout == 1) {
        place(m_nSelected, QRect(L, T, R - L, B - T - 1));
    } else if (m_nLayout == 11 || m_nLayout == 12) {
        // Codes 11 and 12 both mean one big window with smaller ones around it, and differ in the
        // size argument, 3 or 4.
        for (const auto& p : gridlayout::PlaceBigAndRing(L, T, R, B, m_nLayout == 11 ? 3 : 4, m_nGap, m_nFirst, m_nCount))
            place(p.index, p.rect);
    } else {
        // Code 13 is two windows side by side; any other code reaching this branch is the side of
        // a square grid.
        const int c = m_nLayout == 13 ? 2 : m_nLayout;
        const int r = m_nLayout == 13 ? 1 : m_nLayout;
        for (const auto& p : gridlayout::PlaceGrid(L, T, R, B, c, r, m_nGap, m_nFirst, m_nCount)) place(p.index, p.rect);
    }
    for (int i = 0; i < m_nCount; ++i)
        if (!shown[size_t(i)] && m_wnds[size_t(i)]) m_wnds[size_t(i)]->ShowWindow(portui::SW_HIDE);
    if (pic && !m_bColumn) m_pEdition->ShowAlarmPicWnd(pic, portui::SW_HIDE);
    Invalidate(portui::FALSE);
}

// Tries the requested window, then the selected one, then the first idle window that is shown.
// Returns 0 and leaves index alone when none is free.
int CDlgPaneView::FindFreeWindow(int requested, int& index) {
    auto idleShown = [&](int i) {
        CPVFrameWnd* w = GetFrameWnd(i);
        return w && IsWindowShown(i) && w->Mode() == kPVModeIdle;
    };
    if (requested >= 0 && requested < m_nCount && idleShown(requested)) {
        index = requested;
        return 1;
    }
    if (CPVFrameWnd* sel = GetFrameWnd(m_nSelected); sel && sel->Mode() == kPVModeIdle) {
        index = m_nSelected;
        return 1;
    }
    for (int i = 0; i < m_nCount; ++i)
        if (i != m_nSelected && idleShown(i)) {
            index = i;
            return 1;
        }
    return 0;
}

// Returns 1 when a window was found and started, 0 when none is free. The channel number doubles
// as the wanted window, so channel 2 goes to window 2 if that is shown and idle.
int CDlgPaneView::OpenPreview(fleetbase::VehicleId vehicleId, int channel, int stream, int slot) {
    CloseOtherDevices(vehicleId);
    if (m_bColumn) {
        int marked = 0;
        for (int i = 0; i < 4; ++i)
            if (CPVFrameWnd* w = GetFrameWnd((m_nFirst + i) % m_nCount); w && w->AlarmMark()) ++marked;
        // In column mode the slot is counted after the alarm-marked windows. With first 4, one
        // mark and slot 1, this is window 6; if it shows another vehicle without a mark it is
        // closed to make room. A negative slot counts as 0.
        CPVFrameWnd* w = GetFrameWnd((m_nFirst + marked + std::max(0, slot)) % m_nCount);
        fleetbase::VehicleId shown;
        int chn = 0;
        if (w && w->IsWindowVisible() && w->IsBusy() && !w->AlarmMark() && w->GetChannel(shown, chn) && shown != vehicleId)
            w->ClosePreview();
    }
    int index = -1;
    if (!FindFreeWindow(channel, index)) return 0;
    GetFrameWnd(index)->StartPreview(vehicleId, channel, stream, 0);
    // Done before the selection below, because selecting moves the sound only if the host reports
    // it on.
    if (!SoundOn() && COMMONINI_ReadIniInt(63)) ToggleSound();
    SelectWindowTellLater(index);
    return 1;
}

// Uses the selected window whatever it shows: a busy one is closed first, and no free window is
// searched for.
void CDlgPaneView::CoverPreview(fleetbase::VehicleId vehicleId, int channel, int stream) {
    CPVFrameWnd* w = GetFrameWnd(m_nSelected);
    if (!w) return;
    if (w->IsBusy()) w->ClosePreview();
    CloseOtherDevices(vehicleId);
    if (!SoundOn() && COMMONINI_ReadIniInt(63)) ToggleSound();
    w->StartPreview(vehicleId, channel, stream, 0);
}

// The position counts from the first shown window and wraps at the end of the page; the preview
// starts on stream 0.
void CDlgPaneView::StartPreviewAt(fleetbase::VehicleId vehicleId, int channel, int position) {
    if (CPVFrameWnd* w = GetFrameWnd((m_nFirst + position) % m_nCount)) w->StartPreview(vehicleId, channel, 0, 0);
}

void CDlgPaneView::StopAllPreview() {
    for (int i = 0; i < m_nCount; ++i)
        if (CPVFrameWnd* w = GetFrameWnd(i); w && w->IsBusy()) w->ClosePreview();
}

// Looks at busy windows only, so an idle window keeps the channel it remembers for reopening.
void CDlgPaneView::CloseDevice(fleetbase::VehicleId vehicleId) {
    for (int i = 0; i < m_nCount; ++i) {
        CPVFrameWnd* w = GetFrameWnd(i);
        fleetbase::VehicleId shown;
        int chn = 0;
        if (w && w->IsBusy() && w->GetChannel(shown, chn) && shown == vehicleId) w->ClosePreview();
    }
}

// Idle windows other than the given one drop this channel, so ReopenAll does not bring it back in
// a second window.
void CDlgPaneView::ForgetChannelElsewhere(int index, fleetbase::VehicleId vehicleId, int channel, int stream) {
    for (int i = 0; i < m_nCount; ++i)
        if (i != index)
            if (CPVFrameWnd* w = GetFrameWnd(i); w && w->Mode() == kPVModeIdle) w->ForgetIfShowing(vehicleId, channel, stream);
}

// The alarm mark is cleared before closing. With alarmOnly, windows showing the channel without a
// mark are left running; with forget, the window also loses its stored channel.
void CDlgPaneView::CloseChannel(fleetbase::VehicleId vehicleId, int channel, int stream, bool forget, bool alarmOnly) {
    for (int i = 0; i < m_nCount; ++i) {
        CPVFrameWnd* w = GetFrameWnd(i);
        if (!w || !w->IsShowing(vehicleId, channel, stream) || (alarmOnly && !w->AlarmMark())) continue;
        w->SetAlarmMark(0);
        w->ClosePreview();
        if (forget) w->ForgetChannel();
    }
}

// Limited to the first 16 windows, and polling windows keep their tick.
void CDlgPaneView::ResetPreviewTicks() {
    for (int i = 0; i < 16 && i < m_nCount; ++i)
        if (CPVFrameWnd* w = GetFrameWnd(i); w && w->IsBusy() && w->Mode() != kPVModePolling) w->RestartPreviewTick();
}

void CDlgPaneView::SetWindowTitle(const std::wstring& text, int index) {
    if (CPVFrameWnd* w = GetFrameWnd(index)) w->SetTitleText(text);
}

// An unknown vehicle gives empty names. The playback view writes to its one window without
// checking what it shows, while a live page updates just the windows matching the channel.
void CDlgPaneView::ShowChannelTitle(fleetbase::VehicleId vehicleId, int channel) {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    const std::wstring name = vehicle ? COMMONVEHICLE_GetDevStr(vehicle, 1) : std::wstring();
    const std::wstring chn = vehicle ? COMMONVEHICLE_GetDevStr(vehicle, 3, channel) : std::wstring();
    if (m_nRole == 2) {
        if (CPVFrameWnd* w = GetFrameWnd(0)) w->SetStatusText(name + L" - " + chn + L" ");
        return;
    }
    for (int i = 0; i < m_nCount; ++i)
        if (CPVFrameWnd* w = GetFrameWnd(i); w && w->IsShowing(vehicleId, channel, 0)) w->SetStatusText(name + L" - " + chn);
}

void CDlgPaneView::ResetDisplayRatio() {
    for (int i = 0; i < m_nCount; ++i)
        if (CPVFrameWnd* w = GetFrameWnd(i)) w->SetDisplayRatio(-1);
    if (m_pEdition && m_alarmPic) m_pEdition->SetAlarmPicRatio(m_alarmPic.get(), -1);
}

void CDlgPaneView::RelayoutWindows() {
    for (int i = 0; i < m_nCount; ++i)
        if (CPVFrameWnd* w = GetFrameWnd(i)) {
            w->Relayout();
            w->Title().Invalidate(portui::FALSE);
        }
    if (m_pEdition && m_alarmPic) m_pEdition->RelayoutAlarmPic(m_alarmPic.get());
}

void CDlgPaneView::InitWindows() {
    for (int i = 0; i < m_nCount; ++i)
        if (CPVFrameWnd* w = GetFrameWnd(i)) w->LoadLast();
    Relayout();
    if (!COMMONVERSION_IsVersions(edition::kNoAlarmTypes)) return;
    // This edition gives every window one device of the fleet, channel 0.
    FleetHandle* devices = nullptr;
    int count = 0;
    COMMONMGRDEV_GetAllDevMap(&devices, count, 17, 4369, 17);
    for (int i = 0; i < count && i < m_nCount; ++i) {
        const FleetHandle vehicle = COMMONDEV_GetDevVehicleHandle(devices[i]);
        // Devices without a vehicle yield id 0 and are skipped, so window i keeps the channel
        // LoadLast gave it.
        const int id = vehicle ? COMMONVEHICLE_GetDeviceInfo(vehicle)->nID : 0;
        if (id) GetFrameWnd(i)->SetChannel(fleetbase::VehicleId(id), 0, COMMONINI_ReadIniInt(17));
    }
    // The call above hands over the array, which has to be released here.
    if (devices) LIBCOMMON_Release(devices);
}

// Checks the privilege once for the page, then reopens idle windows that have a stored vehicle;
// busy ones are not disturbed.
void CDlgPaneView::ReopenAll() {
    if (!CheckPrivilege(621)) return;
    for (int i = 0; i < m_nCount; ++i)
        if (CPVFrameWnd* w = GetFrameWnd(i); w && w->Mode() == kPVModeIdle && w->RealPlay().StoredVehicle().IsValid())
            w->ReopenLast();
}

// Returns the window number counted from 1, so that 0 can mean not found: a match in window 0
// gives 1.
int CDlgPaneView::FindPreviewWindow(fleetbase::VehicleId vehicleId, int channel, int stream, int exceptIndex) const {
    for (int i = 0; i < m_nCount; ++i)
        if (i != exceptIndex)
            if (CPVFrameWnd* w = GetFrameWnd(i); w && w->IsShowing(vehicleId, channel, stream)) return i + 1;
    return 0;
}

void CDlgPaneView::StopSoundAll() {
    for (int i = 0; i < m_nCount; ++i)
        if (CPVFrameWnd* w = GetFrameWnd(i)) w->SoundOff();
}

// Gives sound back to the selected window alone, and only while it is busy and the host has sound
// on.
void CDlgPaneView::ResumeSound() {
    CPVFrameWnd* w = GetFrameWnd(m_nSelected);
    if (SoundOn() && w && w->IsBusy()) w->SoundOn();
}

int CDlgPaneView::NextAlarmWindow() {
    // windows 0 to 3 in turn, or as many as a smaller page has
    const int span = std::clamp(m_nCount, 1, 4);
    // A page of 16 yields 0, 1, 2, 3 and then 0 again; a page with one window yields 0 each time.
    // The lower bound of 1 on span prevents a division by zero.
    const int index = m_nAlarmCursor % span;
    m_nAlarmCursor = (index + 1) % span;
    return index;
}
