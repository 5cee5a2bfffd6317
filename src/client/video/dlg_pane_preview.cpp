/*
 * Manages the video area: a strip of numbered tabs and, behind it, pages of video windows that are
 * made only when first shown. Requests to open, poll, colour or show pictures go to the current
 * page, while closing, sound, titles and settings go to all pages made so far. Picture modes,
 * column mode, the started state and pending reopen marks are also kept here, so that EnsurePage
 * can give them to a page made later. m_tabs exists from OnCreate to OnDestroy, and many requests
 * do nothing without it.
 */
#include "dlg_pane_preview.h"

#include <QtWidgets/QTabBar>

#include <cstring>

#include "client/alarm/alarm_record.h"
#include "client/plugin/alarm/shared/alarm_plugin_api.h"
#include "mgr_channel_group.h"
#include "vehicle_ids.h"
#include "video_links.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/log_file.h"
#include "port/ui/turn_share.h"

// Builds a picture file record from an alarm, so that announced pictures take the same path as
// file records.
_tagGPSFile PictureFileOfAlarm(const _tagGPSVehicleAlarm& a) {
    _tagGPSFile f;
    const std::string path = alarmrec::FieldText(a.szImgFile, sizeof a.szImgFile);
    std::strncpy(f.szFileName, path.c_str(), 242);
    const std::string idno = alarmrec::DevIdno(a);
    std::strncpy(f.szVehiIDNO, idno.c_str(), 31);
    f.nValue308 = uint32_t(a.nParam[0]);
    f.nFileSize = uint32_t(a.nParam[1]);
    f.nLocation = uint32_t(a.nParam[2]);
    f.nValue316 = uint32_t(a.nParam[3]);
    f.nValue324 = uint16_t(a.nAlarmSubType);
    // The time is one packed 32-bit value, from the low bits up: 6 bits year since 2000, 4 month,
    // 5 day, 5 hour, 6 minute, 6 second.
    uint32_t t;
    std::memcpy(&t, &a.Time2, sizeof t);
    f.nYear = int32_t((t & 0x3F) + 2000);
    f.nMonth = int32_t((t >> 6) & 0xF);
    f.nDay = int32_t((t >> 10) & 0x1F);
    // Seconds since midnight: 08:30:15 gives 8 * 3600 + 30 * 60 + 15 = 30615.
    f.nBeginSecond = ((t >> 15) & 0x1F) * 3600 + ((t >> 20) & 0x3F) * 60 + ((t >> 26) & 0x3F);
    return f;
}

// The clamp leaves at least one page, even when the setting is 0 or negative.
CDlgPanePreview::CDlgPanePreview() { m_nPages = std::clamp(COMMONINI_ReadIniInt(113), 1, kMaxPages); }

CDlgPanePreview::~CDlgPanePreview() = default;

bool CDlgPanePreview::CreatePane(portui::CWnd* parent, const QRect& rect, portui::UINT id) {
    return Create(parent, rect, id, portui::WS_CHILD | portui::WS_VISIBLE | portui::WS_CLIPCHILDREN) != 0;
}

QRect CDlgPanePreview::PageRect() const {
    const QRect rc = GetClientRect();
    // A pane lower than the tab strip gives pages of height 0, not a negative one.
    return QRect(0, 0, rc.width(), std::max(0, rc.height() - kTabHeight));
}

int CDlgPanePreview::OnCreate() {
    CMgrChannelGroup::Instance().LinkPolling(&m_polling);
    m_tabs = std::make_unique<portui::CTabCtrl>();
    const QRect rc = GetClientRect();
    m_tabs->Create(this, QRect(0, rc.height() - kTabHeight, rc.width(), kTabHeight), kTabId,
                   portui::WS_CHILD | portui::WS_VISIBLE);
    if (auto* bar = qobject_cast<QTabBar*>(m_tabs->widget())) {
        bar->setShape(QTabBar::RoundedSouth);
        bar->setUsesScrollButtons(true);
        bar->setExpanding(false);
    }
    for (int i = 0; i < m_nPages; ++i) m_tabs->InsertItem(i, QString::number(i + 1));
    int sel = COMMONINI_ReadIniInt(116);
    // The stored page may lie beyond the present page count, for instance after the count was
    // lowered; the first page is taken then.
    if (sel < 0 || sel >= m_nPages) sel = 0;
    // Must be set before EnsurePage, which hides a new page whose number is not m_nCurPage.
    m_nCurPage = sel;
    m_tabs->SetCurSel(sel);
    EnsurePage(sel);
    MapNotify(kTabId, portui::TCN_SELCHANGE, [this](portui::NMHDR*) {
        OnSelChange();
        return 0;
    });
    // the capture hot key (the hot-key manager's entry) arrives as command 32820
    MapCommand(32820, [this] {
        if (CDlgPaneView* p = GetCurPageView()) p->PostMessage(portui::WM_COMMAND, 32820, 0);
    });
    return 0;
}

// The group manager is unlinked first, so it keeps no pointer into a pane that is going away. With
// m_tabs reset next, requests that test it find no page while the pages are destroyed.
void CDlgPanePreview::OnDestroy() {
    CMgrChannelGroup::Instance().LinkPolling(nullptr);
    if (m_tabs) {
        m_tabs->DestroyWindow();
        m_tabs.reset();
    }
    for (auto& p : m_pages)
        if (p) {
            p->DestroyWindow();
            p.reset();
        }
}

void CDlgPanePreview::OnSize(portui::UINT, int cx, int cy) {
    if (m_tabs) m_tabs->MoveWindow(0, cy - kTabHeight, cx, kTabHeight);
    // Hidden pages are resized too, so they already fit when their tab is chosen.
    for (auto& p : m_pages)
        if (p) p->MoveWindow(PageRect());
    if (COMMONVERSION_IsVersions(edition::kFramed)) SetWindowRgn(portui::CreateRoundRectRgn(0, 0, cx, cy, 6, 6));
}

// Null for a number out of range and also for a page not made yet; it never makes one.
CDlgPaneView* CDlgPanePreview::GetPageView(int page) const {
    return page >= 0 && page < m_nPages ? m_pages[size_t(page)].get() : nullptr;
}

// Returns the page, making it on first use and bringing it up to the state the other pages already
// have. Null only for a number out of range.
CDlgPaneView* CDlgPanePreview::EnsurePage(int page) {
    if (page < 0 || page >= m_nPages) return nullptr;
    auto& slot = m_pages[size_t(page)];
    if (!slot) {
        slot = std::make_unique<CDlgPaneView>();
        slot->SetPageNumber(page + 1);
        slot->SetArea(this);
        slot->CreatePage(this, PageRect(), 1100 + portui::UINT(page));
        if (m_pictureModes)
            for (int i = 0; i < slot->WindowCount(); ++i)
                if (CPVFrameWnd* w = slot->GetFrameWnd(i)) w->SetPictureModes(m_pictureModes);
        if (m_bColumn) slot->SetColumnMode(true);
        // InitPages has already run, so a page made after it must start its windows here.
        if (m_bStarted) slot->InitWindows();
        // The reopen mark moves from the pane to the page and is cleared here, so it is acted on
        // once.
        slot->SetPendingOpenAll(m_pending[size_t(page)]);
        m_pending[size_t(page)] = false;
        if (page != m_nCurPage) slot->ShowWindow(portui::SW_HIDE);
    }
    return slot.get();
}

// Calls OnSelChange itself, so a switch by code takes the same steps as a click on a tab.
void CDlgPanePreview::SelectPage(int page) {
    if (!m_tabs || page < 0 || page >= m_nPages) return;
    m_tabs->SetCurSel(page);
    OnSelChange();
}

void CDlgPanePreview::OnSelChange() {
    const int page = m_tabs ? m_tabs->GetCurSel() : 0;
    if (page < 0 || page >= m_nPages) return;
    // Sound is switched off in the windows of all pages first; ResumeSound below then acts on the
    // new page alone.
    StopSoundAll();
    COMMONINI_WriteIniInt(116, page);
    if (CDlgPaneView* old = GetPageView(m_nCurPage); old && page != m_nCurPage) old->ShowWindow(portui::SW_HIDE);
    // As in OnCreate, this comes before EnsurePage, or a page made now would be hidden at once.
    // The range check above means EnsurePage returns a page.
    m_nCurPage = page;
    CDlgPaneView* now = EnsurePage(page);
    now->ShowWindow(portui::SW_SHOW);
    now->ResumeSound();
    if (now->PendingOpenAll()) {
        // Cleared before the command is posted, so coming back to this page does not reopen its
        // channels a second time.
        now->SetPendingOpenAll(false);
        now->PostMessage(portui::WM_COMMAND, 32933, 0);
    }
}

// Visits the windows of the pages made so far, shown or hidden, and skips empty slots; it makes no
// page.
template <typename F>
void CDlgPanePreview::ForEachWindow(F f) {
    for (auto& p : m_pages) {
        if (!p) continue;
        for (int i = 0; i < p->WindowCount(); ++i)
            if (CPVFrameWnd* w = p->GetFrameWnd(i)) f(*p, *w);
    }
}

// Searches the current page only. number is the window's place counted from 1, and 0 when the
// channel is not shown or there is no page.
int CDlgPanePreview::FindPreviewWindow(fleetbase::VehicleId vehicleId, int channel, int stream, int& number) {
    CDlgPaneView* p = GetCurPageView();
    number = p ? p->FindPreviewWindow(vehicleId, channel, stream) : 0;
    return number > 0;
}

int CDlgPanePreview::OpenPreview(fleetbase::VehicleId vehicleId, int channel, int stream, int slot) {
    CDlgPaneView* p = m_tabs ? GetCurPageView() : nullptr;
    return p ? p->OpenPreview(vehicleId, channel, stream, slot) : 0;
}

void CDlgPanePreview::CoverPreview(fleetbase::VehicleId vehicleId, int channel, int stream) {
    if (CDlgPaneView* p = m_tabs ? GetCurPageView() : nullptr) p->CoverPreview(vehicleId, channel, stream);
}

// Opens a channel on the operator's request in fixed steps: check the privilege, point to the
// window if it is already shown, try a free window, and only then think of covering another.
// Without a host the privilege check is the quiet one and no tip appears.
void CDlgPanePreview::RequestPreview(fleetbase::VehicleId vehicleId, int channel, int stream) {
    if (!(m_host ? m_host->CheckPrivilegeTip(621) : HostCheckPrivilegeQuiet(621))) return;
    portui::YieldSlicesToOperator();
    int number = 0;
    if (FindPreviewWindow(vehicleId, channel, stream, number)) {
        if (m_host) m_host->ShowMsgTip(16047, FormatText(16047, number));
        return;
    }
    if (OpenPreview(vehicleId, channel, stream, -1)) return;
    // Setting 6 asks before covering and wins over setting 7, which covers without asking. With
    // setting 6 on and no host to ask, nothing is covered.
    if (COMMONINI_ReadIniInt(6)) {
        if (m_host && m_host->AskCover()) CoverPreview(vehicleId, channel, stream);
    } else if (COMMONINI_ReadIniInt(7)) {
        CoverPreview(vehicleId, channel, stream);
    }
}

// Opens channels 0 to channels - 1 of one vehicle. Unlike RequestPreview it does not ask about
// covering; setting 7 alone decides.
void CDlgPanePreview::RequestVehicle(fleetbase::VehicleId vehicleId, int channels, int stream) {
    if (!(m_host ? m_host->CheckPrivilegeTip(621) : HostCheckPrivilegeQuiet(621))) return;
    int opened = 0;
    for (int c = 0; c < channels; ++c) {
        int number = 0;
        if (FindPreviewWindow(vehicleId, c, stream, number)) continue;
        // opened counts successes and serves as the slot, so skipped channels leave no gap: with 4
        // channels and channel 1 already shown, channels 0, 2 and 3 ask for slots 0, 1 and 2.
        if (OpenPreview(vehicleId, c, stream, opened)) ++opened;
        else if (COMMONINI_ReadIniInt(7)) CoverPreview(vehicleId, c, stream);
    }
}

// Brings the alarm's channel up on the current page, reusing the window that already shows it or
// choosing one, then sets or clears the alarm mark. The result is 0 on every path, so it tells the
// caller nothing.
int CDlgPanePreview::AlarmPreview(fleetbase::VehicleId vehicleId, int channel, const _tagAlarmAction& action, const std::wstring& alarmText) {
    CDlgPaneView* p = m_tabs ? GetCurPageView() : nullptr;
    if (!p) return 0;
    // The stream is read as a signed byte, so 0xFF becomes -1; the seconds are the low 16 bits,
    // also signed, so 0x0001001E gives 30.
    const int stream = int(int8_t(action.nStreamType));
    const int seconds = int(int16_t(action.nCloseSeconds & 0xFFFF));
    const bool ownLimit = (action.nFlags & 0x20) != 0;
    const bool showAlarm = (action.nFlags & 0x01) != 0;
    CPVFrameWnd* target = nullptr;
    const int shown = p->FindPreviewWindow(vehicleId, channel, stream);
    if (shown > 0) {
        // The found number counts from 1 and the window index from 0.
        target = p->GetFrameWnd(shown - 1);
        if (ownLimit) {
            int flag = 0, secs = 0;
            // Reads the limit to keep the window's flag; the seconds become those of the alarm.
            target->GetTimeLimit(flag, secs);
            target->SetTimeLimit(flag, seconds != secs ? seconds : secs);
        } else {
            target->SetTimeLimit(0, 0);
        }
        target->RestartPreviewTick();
    } else {
        // Order of choice: the selected window when idle, then the first idle one by index, shown
        // or not, then the page's next alarm window, whose preview is closed to make room.
        int index = -1;
        if (CPVFrameWnd* sel = p->GetFrameWnd(p->Selected()); sel && sel->Mode() == kPVModeIdle) index = p->Selected();
        for (int i = 0; index < 0 && i < p->WindowCount(); ++i)
            if (p->GetFrameWnd(i)->Mode() == kPVModeIdle) index = i;
        if (index < 0) {
            index = p->NextAlarmWindow();
            if (index < CDlgPaneView::kMaxWindows && index < p->WindowCount()) p->GetFrameWnd(index)->ClosePreview();
        }
        // An index beyond the page's windows falls back to window 0, which is closed first.
        if (index >= CDlgPaneView::kMaxWindows || index >= p->WindowCount()) {
            index = 0;
            if (CPVFrameWnd* first = p->GetFrameWnd(0)) first->ClosePreview();
        }
        target = p->GetFrameWnd(index);
        if (!target) return 0;  // a page without windows
        // Brings a window outside the shown set into view by stepping index / count times: with 4
        // windows shown, window 9 takes 9 / 4 = 2 steps.
        const int count = p->GetShowMode();
        if (count > 0 && !p->IsWindowShown(index))
            for (int k = 0; k < index / count; ++k) p->ChangePage(true);
        target->SetTimeLimit(ownLimit ? 1 : 0, ownLimit ? seconds : 0);
        target->StartPreview(vehicleId, channel, stream, 0);
        // The player is tested because a started preview may have none at this point.
        if (target->CurrentPlayer()) target->CurrentPlayer()->ApplyStreamMode(0);
    }
    if (showAlarm) {
        // The edition without alarm types gets no mark but still gets the status text below.
        if (!COMMONVERSION_IsVersions(edition::kNoAlarmTypes)) target->SetAlarmMark(1);
        const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
        // When the vehicle cannot be found both names are empty, and the alarm text still appears
        // after the separators.
        const std::wstring name = vehicle ? COMMONVEHICLE_GetDevStr(vehicle, 1) : std::wstring();
        const std::wstring chn = vehicle ? COMMONVEHICLE_GetDevStr(vehicle, 3, channel) : std::wstring();
        target->SetStatusText(name + L" - " + chn + L" - " + alarmText);
    } else {
        target->SetAlarmMark(0);
    }
    return 0;
}

// Takes the selected window when idle, else the first other idle window that is shown. Returns 0
// without a page or such a window; a running preview is not replaced.
int CDlgPanePreview::StartGroupPolling(const std::wstring& name) {
    CDlgPaneView* p = GetCurPageView();
    if (!p) return 0;
    CPVFrameWnd* target = nullptr;
    if (CPVFrameWnd* sel = p->GetFrameWnd(p->Selected()); sel && sel->Mode() == kPVModeIdle) target = sel;
    for (int i = 0; !target && i < p->WindowCount(); ++i) {
        CPVFrameWnd* w = p->GetFrameWnd(i);
        if (i != p->Selected() && w && p->IsWindowShown(i) && w->Mode() == kPVModeIdle) target = w;
    }
    if (!target) return 0;
    if (target->Mode() == kPVModePolling && target->IsPollingGroup(name)) return 0;
    return target->TakeGroup(name);
}

// Looks through all pages made so far, so a group polled on a hidden page counts as well.
int CDlgPanePreview::IsGroupPolling(const std::wstring& name) {
    int found = 0;
    ForEachWindow([&](CDlgPaneView&, CPVFrameWnd& w) {
        if (w.Mode() == kPVModePolling && w.IsPollingGroup(name)) found = 1;
    });
    return found;
}

// Closes each window that polls the group, since several may do so at once.
void CDlgPanePreview::StopGroupPolling(const std::wstring& name) {
    ForEachWindow([&](CDlgPaneView&, CPVFrameWnd& w) {
        if (w.Mode() == kPVModePolling && w.IsPollingGroup(name)) w.ClosePreview();
    });
}

// Goes to all windows whatever their mode, with the group name as the means to tell whether it
// concerns them.
void CDlgPanePreview::AddGroupChannel(fleetbase::VehicleId vehicleId, int channel, const std::wstring& name) {
    ForEachWindow([&](CDlgPaneView&, CPVFrameWnd& w) { w.OnGroupChannelAdded(name, vehicleId, channel); });
}

void CDlgPanePreview::RemoveGroupChannel(int position, const std::wstring& name) {
    ForEachWindow([&](CDlgPaneView&, CPVFrameWnd& w) { w.OnGroupChannelRemoved(name, position); });
}

// Closes polling windows whose group has no channels left; the mode is tested first so that only
// polling windows are asked about a group.
void CDlgPanePreview::CheckPollGroups() {
    ForEachWindow([&](CDlgPaneView&, CPVFrameWnd& w) {
        if (w.Mode() == kPVModePolling && w.Polling().IsGroupEmpty()) w.ClosePreview();
    });
}

int CDlgPanePreview::SendPtz(int command, int parameter, int speed) {
    CDlgPaneView* p = m_tabs ? GetCurPageView() : nullptr;
    return p ? p->SendPtz(command, parameter, speed) : 0;
}

int CDlgPanePreview::SetVideoColor(const int values[5]) {
    CDlgPaneView* p = m_tabs ? GetCurPageView() : nullptr;
    if (!p) {
        // No command goes out without a page, so the colour pane is told at once that it has
        // ended; otherwise it would stay pending and hold back later values.
        if (m_colorPane) port::PostMessage(m_colorPane, kMsgColorDone, 0, 0);
        return 0;
    }
    return p->SetVideoColor(values);
}

// The pointer is kept for pages made later and handed to the windows that exist now.
void CDlgPanePreview::SetPictureModes(const fdrecord::IPictureModes* modes) {
    m_pictureModes = modes;
    if (!m_pictureModes) return;
    ForEachWindow([this](CDlgPaneView&, CPVFrameWnd& w) { w.SetPictureModes(m_pictureModes); });
}

int CDlgPanePreview::StartPicturePreview(fleetbase::VehicleId vehicleId) {
    CDlgPaneView* p = m_tabs ? GetCurPageView() : nullptr;
    if (!p) return 0;
    // the edition's alarm picture window takes the device first (0 outside that edition)
    if (const int taken = p->OfferPictures(vehicleId)) return taken;
    if (!m_pictureModes) {
        CLogFileA::GetInstance()->WriteLog(1, "CDlgPanePreview::StartPicturePreview: the video area has no picture modes");
        return 0;
    }
    // as for a polling group: the selected window when idle, else the first shown idle one
    CPVFrameWnd* target = nullptr;
    if (CPVFrameWnd* sel = p->GetFrameWnd(p->Selected()); sel && sel->Mode() == kPVModeIdle) target = sel;
    for (int i = 0; !target && i < p->WindowCount(); ++i) {
        CPVFrameWnd* w = p->GetFrameWnd(i);
        if (i != p->Selected() && w && p->IsWindowShown(i) && w->Mode() == kPVModeIdle) target = w;
    }
    if (!target) return 0;
    target->SetPictureModes(m_pictureModes);
    // A failed start returns 0 and leaves the selection as it was.
    if (!target->StartPicturePreview(vehicleId)) return 0;
    p->SelectWindow(target->WindowIndex());
    return 1;
}

// Ends at most one display on the current page and returns 1 when it did. It tries the alarm
// picture window, then running slideshows of this vehicle, and last a window showing its channel 0
// on stream 0.
int CDlgPanePreview::StopPicturePreview(fleetbase::VehicleId vehicleId) {
    CDlgPaneView* p = m_tabs ? GetCurPageView() : nullptr;
    if (!p) return 0;
    auto showsPicturesOf = [vehicleId](CPVFrameWnd* w) {
        return w && w->Mode() == kPVModePictures && w->Slideshow() && w->Slideshow()->IsRunning() &&
               w->Slideshow()->GetVehicleId() == vehicleId;
    };
    // the edition's alarm picture window may show them (it goes back to the alarm pictures)
    if (CPVFrameWnd* w = p->AlarmPicWnd(); showsPicturesOf(w)) {
        w->ClosePicture();
        return 1;
    }
    for (int i = 0; i < p->WindowCount(); ++i)
        if (CPVFrameWnd* w = p->GetFrameWnd(i); showsPicturesOf(w)) {
            w->ClosePicture();
            return 1;
        }
    for (int i = 0; i < p->WindowCount(); ++i)
        if (CPVFrameWnd* w = p->GetFrameWnd(i); w && w->IsShowing(vehicleId, 0, 0)) {
            w->ClosePreview();
            return 1;
        }
    return 0;
}

void CDlgPanePreview::OnNewPicture(fleetbase::VehicleId vehicleId, const _tagGPSFile& record) {
    ForEachWindow([&](CDlgPaneView&, CPVFrameWnd& w) { w.OnNewPicture(vehicleId, record); });
}

void CDlgPanePreview::OnNewPicture(FleetHandle device, const _tagGPSVehicleAlarm& alarm) {
    // the windows go by vehicle: the vehicle that lists the announcing device
    const fleetbase::VehicleId vehicle =
        device ? fdvideo::VehicleIdOfDevice(fleetbase::DeviceIdOf(device)) : fleetbase::VehicleId();
    // A device that leads to no valid vehicle is dropped, and no window hears of its picture.
    if (vehicle.IsValid()) OnNewPicture(vehicle, PictureFileOfAlarm(alarm));
}

// Works only on a page already made; a page number without one returns 0, as does a missing
// window.
int CDlgPanePreview::ShowPictureFile(int page, int index, const std::string& path) {
    CDlgPaneView* p = m_tabs ? GetPageView(page) : nullptr;
    CPVFrameWnd* w = p ? p->GetFrameWnd(index) : nullptr;
    if (!w) return 0;
    if (!m_pictureModes) {
        CLogFileA::GetInstance()->WriteLog(1, "CDlgPanePreview::ShowPictureFile: the video area has no picture modes");
        return 0;
    }
    w->SetPictureModes(m_pictureModes);
    return w->ShowPictureFile(path);
}

void CDlgPanePreview::ClosePreviewAll(fleetbase::VehicleId vehicleId, int channel, int stream, bool forget) {
    for (auto& p : m_pages)
        if (p) p->CloseChannel(vehicleId, channel, stream, forget);
}

// Same route as ClosePreviewAll, with forget off and the extra last argument on.
void CDlgPanePreview::CloseAlarmPreviewAll(fleetbase::VehicleId vehicleId, int channel, int stream) {
    for (auto& p : m_pages)
        if (p) p->CloseChannel(vehicleId, channel, stream, false, true);
}

void CDlgPanePreview::StopSoundAll() {
    ForEachWindow([](CDlgPaneView&, CPVFrameWnd& w) { w.SoundOff(); });
}

void CDlgPanePreview::ApplyStreamModeAll() {
    ForEachWindow([](CDlgPaneView&, CPVFrameWnd& w) { w.ApplyStreamMode(); });
}

void CDlgPanePreview::ApplyDelayTimeAll() {
    ForEachWindow([](CDlgPaneView&, CPVFrameWnd& w) { w.ApplyDelay(); });
}

void CDlgPanePreview::ResetDisplayRatioAll() {
    for (auto& p : m_pages)
        if (p) p->ResetDisplayRatio();
}

// Closes live windows whose vehicle no longer has a handle, for instance after it left the fleet
// list; the others get a fresh title.
void CDlgPanePreview::RefreshTitlesAll() {
    ForEachWindow([](CDlgPaneView&, CPVFrameWnd& w) {
        fleetbase::VehicleId shown;
        int chn = 0;
        if (w.Mode() == kPVModeLive && w.GetChannel(shown, chn) && !fleetbase::VehicleHandle(shown))
            w.ClosePreview();
        else
            w.UpdateTitle();
    });
}

void CDlgPanePreview::ToggleTitleBars() {
    // The setting is written before the pages lay out their windows again, so the layout can go by
    // the new value.
    COMMONINI_WriteIniInt(36, COMMONINI_ReadIniInt(36) ? 0 : 1);
    for (auto& p : m_pages)
        if (p) p->RelayoutWindows();
}

void CDlgPanePreview::SetColumnModeAll(bool on) {
    m_bColumn = on;
    for (auto& p : m_pages)
        if (p) p->SetColumnMode(on);
}

// Sets each page's column mode to the value it already has: the call is made for its side effects,
// not to change the mode.
void CDlgPanePreview::UpdateToolbarAll() {
    for (auto& p : m_pages)
        if (p) p->SetColumnMode(p->ColumnMode());
}

void CDlgPanePreview::InitPages() {
    // Remembered so that EnsurePage starts the windows of pages made from now on.
    m_bStarted = true;
    for (auto& p : m_pages)
        if (p) p->InitWindows();
}

// Reopens channels when setting 98 is on, at once on the current page and on the others when they
// are next shown. With page 0 current and only page 1 also made, page 1 carries its own mark and
// later pages are marked in m_pending; OnSelChange posts the command when one is chosen.
void CDlgPanePreview::OnTimerRefresh() {
    if (!COMMONINI_ReadIniInt(98)) return;
    for (int i = 0; i < m_nPages; ++i) {
        if (i == m_nCurPage) continue;
        // A page not made yet reopens its channels when it is made and shown.
        if (CDlgPaneView* p = GetPageView(i)) p->SetPendingOpenAll(true);
        else m_pending[size_t(i)] = true;
    }
    if (CDlgPaneView* p = GetCurPageView()) p->PostMessage(portui::WM_COMMAND, 32933, 0);
}
