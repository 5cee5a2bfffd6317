/*
 * Runs one window of the video grid, a title bar above a view, and switches it between idle, live,
 * polling and the two picture modes. m_nMode says which is in charge; ToLive, ToPolling,
 * ToPictures and ToIdle change it together with m_pCurPlay and then tell the grid. New content is
 * as a rule started from idle, and CloseShown leads back there. OnCreate maps menu commands and
 * player messages to methods, most of which ask GetChannel which channel they concern. The grid
 * and its host may be absent, so both are tested before use.
 */
#include "pv_frame_wnd.h"

#include "pv_open_queue.h"

#include <QtGui/QPainter>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "client/controls/client_helpers.h"
#include "client/shell/event_info.h"
#include "dlg_pane_view.h"
#include "fleetbase/ui/common_ui.h"
#include "client/menus/menu_manager.h"
#include "client/settings/video_mirror_config.h"
#include "vehicle_ids.h"
#include "video_links.h"
#include "video_record.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/tick.h"

namespace {
std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }
QString QText(int id) { return QString::fromStdWString(Text(id)); }
}  // namespace

CPVFrameWnd::CPVFrameWnd(CDlgPaneView* grid, int index)
    : m_pGrid(grid), m_nIndex(index), m_title(this), m_view(this) {}

fdvideo::IVideoAreaHost* CPVFrameWnd::Host() const { return m_pGrid ? m_pGrid->Host() : nullptr; }

bool CPVFrameWnd::LiveSoundOn() const { return m_pGrid && m_pGrid->SoundOn(); }

void CPVFrameWnd::MsgTip(int textId, const std::wstring& text) {
    if (m_pGrid) m_pGrid->MsgTip(textId, text);
}

bool CPVFrameWnd::CheckPrivilege(int privilege) const {
    return m_pGrid ? m_pGrid->CheckPrivilege(privilege) : HostCheckPrivilegeQuiet(privilege);
}

// Queued steps are cancelled first because they hold this window's address. The players are tested
// since they exist only after OnCreate or SetPictureModes has run.
CPVFrameWnd::~CPVFrameWnd() {
    CPVOpenQueue::Instance().Cancel(&m_view);
    if (m_realPlay) m_realPlay->Stop();
    if (m_polling) m_polling->Stop();
    if (m_slideshow) m_slideshow->Stop();
}

unsigned long CPVFrameWnd::VideoNativeWnd() const {
    return const_cast<CPVViewWnd&>(m_view).Video().NativeId();
}

void CPVFrameWnd::SetVideoText(const std::wstring& text) { m_view.Video().SetText(text); }

std::wstring CPVFrameWnd::VideoText() const { return const_cast<CPVViewWnd&>(m_view).Video().Text(); }

int CPVFrameWnd::PageNumber() const { return m_pGrid ? m_pGrid->PageNumber() : 0; }

int CPVFrameWnd::GridKind() const { return m_pGrid ? m_pGrid->Role() : 0; }

fdvideo::IEditionBehaviours* CPVFrameWnd::Edition() const { return m_pGrid ? m_pGrid->Edition() : nullptr; }

int CPVFrameWnd::FindOtherWindow(fleetbase::VehicleId vehicleId, int channel, int mainStream) const {
    return m_pGrid ? m_pGrid->FindPreviewWindow(vehicleId, channel, mainStream, m_nIndex) : 0;
}

// Creates the two children at a token size, which Relayout corrects on the first size message, and
// then the live and polling players. The slideshow and the single picture are not made here but by
// SetPictureModes, so they may stay null for the window's whole life.
int CPVFrameWnd::OnCreate() {
    m_title.Create(this, QRect(0, 0, 10, 6), 0x61, portui::WS_CHILD | portui::WS_VISIBLE);
    m_view.Create(this, QRect(0, 6, 10, 10), 0x62, portui::WS_CHILD | portui::WS_VISIBLE | portui::WS_CLIPCHILDREN);
    m_view.Video().SetPart(-1);
    m_realPlay = std::make_unique<CPVRealPlay>(this);
    m_polling = std::make_unique<CPVPolling>(this);
    // The sender's address is only compared, not followed, so a title message that arrives after
    // polling has ended is dropped.
    MapMessage(kMsgPollingTitle, [this](portui::WPARAM w, portui::LPARAM) {
        if (reinterpret_cast<CPVPolling*>(w) != m_polling.get() || m_nMode != kPVModePolling) return 0;
        if (m_polling->IsRunning()) SetStatusText(m_polling->PollingTitle());
        return 0;
    });
    // One command toggles: it starts polling from idle and ends it while polling; in other modes
    // it does nothing.
    MapCommand(32823, [this] {
        if (m_nMode == kPVModeIdle) StartPolling();
        else if (m_nMode == kPVModePolling) ClosePreview();
    });
    MapCommand(33295, [this] {
        if (m_nMode == kPVModePolling) m_polling->FlipPaused();
    });
    MapCommand(32880, [this] { StartLocalRecord(); });
    MapCommand(32882, [this] { StopLocalRecord(); });
    MapMessage(kMsgPlayerDisconnect, [this](portui::WPARAM w, portui::LPARAM l) {
        OnDisconnect(reinterpret_cast<CPVPlay*>(w), int(l));
        return 0;
    });
    // The address is compared with the current player before it is used. The second half of the
    // test also turns away a null address while the window is idle, when m_pCurPlay is null as
    // well.
    MapMessage(kMsgPlayerStatusText, [this](portui::WPARAM w, portui::LPARAM) {
        auto* player = reinterpret_cast<CPVPlay*>(w);
        // A closed window shows its remembered channel's title, not a late status.
        if (player != m_pCurPlay || (player != m_realPlay.get() && player != m_polling.get())) return 0;
        // The surface is asked for before the text is applied, but it appears later, in a queued
        // step.
        if (player->IsPictureShown()) ShowSurfaceInTurn();
        player->ApplyStatusText();
        return 0;
    });
    MapMessage(kMsgDevPaneIconRefresh, [this](portui::WPARAM w, portui::LPARAM) {
        if (fdvideo::IVideoAreaHost* host = Host()) host->PostDevicePane(kMsgDevPaneIconRefresh, w, 0);
        return 0;
    });
    MapCommand(32818, [this] { ClosePreview(); });
    MapCommand(fdrecord::CPicturePlay::kMenuCommand, [this] { ClosePicture(); });
    MapCommand(32819, [this] {
        SoundOn();
        if (fdvideo::IVideoAreaHost* host = Host()) host->FlipSound();
    });
    MapCommand(32870, [this] {
        SoundOff();
        if (fdvideo::IVideoAreaHost* host = Host()) host->FlipSound();
    });
    MapCommand(32820, [this] { Snapshot(); });
    MapCommand(32798, [this] {
        fleetbase::VehicleId vehicle;
        int chn = 0;
        GetChannel(vehicle, chn);
        // In the picture modes GetChannel fills in nothing, so the number itself is tested; an
        // idle window still passes its remembered vehicle.
        if (fdvideo::IVideoAreaHost* host = Host(); vehicle.value > 0 && host) host->CaptureDevicePicture(vehicle);
    });
    auto voip = [this](int kind) {
        if (m_nMode != kPVModeLive) return;
        fleetbase::VehicleId shown;
        int chn = 0;
        GetChannel(shown, chn);
        // the window shows a vehicle; the call goes to its device with video
        const FleetHandle vehicle = fleetbase::VehicleHandle(shown);
        const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 9) : 0;
        fdvideo::IVideoAreaHost* host = Host();
        if (!device || !host) return;
        // Kind 2 sends 98 in place of a channel, while kind 3 sends the channel shown in this
        // window.
        host->StartVoIP(fdvideo::CallDeviceIdOf(shown), kind, kind == 2 ? 98 : chn);
    };
    MapCommand(32821, [voip] { voip(2); });
    MapCommand(32869, [voip] { voip(3); });
    auto stopVoip = [this] {
        if (m_nMode != kPVModeLive) return;
        fleetbase::VehicleId shown;
        int chn = 0;
        GetChannel(shown, chn);
        if (fdvideo::IVideoAreaHost* host = Host()) host->StopVoIP(fdvideo::CallDeviceIdOf(shown));
    };
    MapCommand(32851, stopVoip);
    MapCommand(32868, stopVoip);
    // GetChannel's result is ignored on purpose here: an idle window still names its remembered
    // vehicle, and that is the one opened.
    MapCommand(32836, [this] {
        fleetbase::VehicleId shown;
        int chn = 0;
        GetChannel(shown, chn);
        if (fdvideo::IVideoAreaHost* host = Host()) host->OpenDevice(shown);
    });
    MapCommand(32837, [this] {
        fleetbase::VehicleId shown;
        int chn = 0;
        GetChannel(shown, chn);
        if (m_pGrid) m_pGrid->CloseDevice(shown);
    });
    MapCommand(32824, [this] {
        if (fdvideo::IVideoAreaHost* host = Host()) host->RunPollingManager(m_nIndex);
    });
    MapCommand(32775, [this] {
        if (m_pGrid) m_pGrid->ChangePage(true);
    });
    MapCommand(32777, [this] {
        if (m_pGrid) m_pGrid->ChangePage(false);
    });
    auto ratio = [this](int value) {
        // Stored before anything is reapplied, because DisplayRatio falls back to this setting
        // when the window has no ratio of its own.
        COMMONINI_WriteIniInt(25, value);
        // a page outside the video area (the playback view) applies it itself
        if (fdvideo::IVideoAreaHost* host = Host()) host->ReapplyRatio();
        else if (m_pGrid) m_pGrid->ResetDisplayRatio();
    };
    MapCommand(32910, [ratio] { ratio(0); });
    MapCommand(32911, [ratio] { ratio(2); });
    auto mode = [this](int value) {
        // Polling and picture windows refuse the change. Without a host only this window's current
        // player takes up the new mode, otherwise the host is asked to reapply it.
        if (m_nMode != kPVModeIdle && m_nMode != kPVModeLive) return;
        COMMONINI_WriteIniInt(24, value);
        if (fdvideo::IVideoAreaHost* host = Host()) host->ReapplyStreamMode();
        else ApplyStreamMode();
    };
    MapCommand(32913, [mode] { mode(0); });
    MapCommand(32914, [mode] { mode(1); });
    MapCommand(32961, [this] {
        // Any nonzero value counts as shown and turns to 0. Relayout reads the setting again, so
        // it has to be written before the grid lays out its windows.
        COMMONINI_WriteIniInt(36, COMMONINI_ReadIniInt(36) ? 0 : 1);
        if (m_pGrid) m_pGrid->RelayoutWindows();
    });
    // The offset from 32972 is the channel: command 32975 switches to channel 3.
    MapCommandRange(32972, 32987, [this](portui::UINT id) { OnSwitchChannel(int(id) - 32972); });
    // ShowContextMenu offers this command only while the alarm mark is set.
    MapCommand(33142, [this] {
        if (m_nMode != kPVModeLive) return;
        fleetbase::VehicleId shown;
        int chn = 0;
        GetChannel(shown, chn);
        if (fdvideo::IVideoAreaHost* host = Host()) {
            host->LocateDevice(shown);
            host->PostDevicePane(0x1635, portui::WPARAM(shown.IsValid() ? shown.value : 0), 0);
        }
    });
    // Commands 33297, 33298 and 33299 become mirror modes 0, 1 and 2.
    MapCommandRange(33297, 33299, [this](portui::UINT id) { OnMirror(int(id) - 33297); });
    SetStatusText(L"");
    return 0;
}

// The surface shows the pictures in a turn of the GUI loop of its own, after the
// surfaces asked for before it (showing a native window is a few round trips to the
// window system: a wall's first pictures, come together, do not add them up in one
// turn). The step is dropped with the window; it acts only while the window still
// shows the pictures of the player it was asked for.
void CPVFrameWnd::ShowSurfaceInTurn() {
    // One step at a time is enough: a request made while another is queued, or after the surface
    // is already up, is dropped.
    if (m_bSurfaceStepQueued || m_view.Video().IsSurfaceShown()) return;
    m_bSurfaceStepQueued = true;
    CPVOpenQueue::Instance().PostFromGui(&m_view, [this, player = m_pCurPlay]() -> std::function<void()> {
        // Cleared before the tests, so a later picture can queue a new step even when this one
        // finds its player replaced.
        m_bSurfaceStepQueued = false;
        if (m_hWnd && player && player == m_pCurPlay && player->IsPictureShown()) m_view.Video().ShowSurface(true);
        return nullptr;
    });
}

// Cancelling drops a queued surface step together with the code that would reset its flag, so the
// flag is reset by hand. The alarm picture list is given up while this window still counts as its
// owner, then the players stop. With m_pCurPlay null, late status texts are ignored.
void CPVFrameWnd::OnDestroy() {
    CPVOpenQueue::Instance().Cancel(&m_view);
    m_bSurfaceStepQueued = false;
    if (fdvideo::IEditionBehaviours* e = Edition(); e && e->IsAlarmPicOwner(this)) e->CloseAlarmPicList();
    if (m_realPlay) m_realPlay->Stop();
    if (m_polling) m_polling->Stop();
    if (m_slideshow) m_slideshow->Stop();
    if (m_single) m_single->Close();
    m_pCurPlay = nullptr;
}

// Returning TRUE ends the handling of Escape and Enter here, so neither key is dispatched further
// as a command to close or confirm something.
portui::BOOL CPVFrameWnd::PreTranslateMessage(portui::MSG* msg) {
    if (msg->message == portui::WM_KEYDOWN && (msg->wParam == portui::VK_ESCAPE || msg->wParam == portui::VK_RETURN))
        return portui::TRUE;
    return CWnd::PreTranslateMessage(msg);
}

void CPVFrameWnd::OnSize(portui::UINT, int, int) {
    Relayout();
    using edition::kFixedTop;
    // The corners are rounded unless both version checks hold.
    if (!(COMMONVERSION_IsVersions(edition::kFixedTop) && COMMONVERSION_IsVersions(edition::kFixedTop, edition::kSubDark)))
        portui::SetWindowRoundRgn(this, 5, 5);
}

// With titles the view starts at 23 under a bar of 24, so the two overlap by one pixel; without
// them a strip of 6 remains. A height of 300 leaves the view 277 or 294, and a window lower than
// the bar gives 0 instead of a negative height.
void CPVFrameWnd::Relayout() {
    const QRect rc = GetClientRect();
    const bool titles = COMMONINI_ReadIniInt(36) != 0;
    const int bar = titles ? 24 : 6;
    const int viewTop = titles ? 23 : 6;
    m_title.MoveWindow(0, 0, rc.width(), bar);
    m_view.MoveWindow(0, viewTop, rc.width(), std::max(0, rc.height() - viewTop));
}

void CPVFrameWnd::OnPaint(QPainter& dc) { COMMONUI_DrawPVFramWnd(dc, this); }

void CPVFrameWnd::RedrawView() { m_view.Invalidate(portui::FALSE); }

// Only records the state: it stops no player, so callers do that first. The grid is told last and
// therefore finds the new mode when it asks, as in the other three switches.
void CPVFrameWnd::ToIdle() {
    m_title.SetLive(false);
    m_pCurPlay = nullptr;
    m_nMode = kPVModeIdle;
    if (m_pGrid) m_pGrid->OnWindowMode(m_nIndex);
}

void CPVFrameWnd::ToPolling() {
    m_title.SetLive(true);
    m_pCurPlay = m_polling.get();
    m_nMode = kPVModePolling;
    if (m_pGrid) m_pGrid->OnWindowMode(m_nIndex);
}

// Returns 0 and leaves the window untouched when it is not idle or polling cannot start; the view
// and the mode change only after the player has started.
int CPVFrameWnd::StartPolling() {
    if (m_nMode != kPVModeIdle) return 0;
    if (!m_polling->StartPolling()) return 0;
    m_view.Video().ShowImageButton(false);
    m_view.Video().SetBusy(true);
    ToPolling();
    return 1;
}

int CPVFrameWnd::TakeGroup(const std::wstring& name) {
    // The mode is tested before SetGroup, so a busy window keeps its present group. A refusal by
    // SetGroup leaves the window idle, which DropGroup reports to the operator.
    if (m_nMode != kPVModeIdle || !m_polling->SetGroup(name)) return 0;
    m_view.Video().ShowImageButton(false);
    m_view.Video().SetBusy(true);
    ToPolling();
    return 1;
}

void CPVFrameWnd::StopPolling() {
    if (m_nMode == kPVModePolling) ClosePreview();
}

bool CPVFrameWnd::IsPollingGroup(const std::wstring& name) const { return m_polling && m_polling->IsGroup(name); }

// Edits of a group concern this window only while it polls that very group; the removal below
// follows the same rule and goes by position instead of by channel.
void CPVFrameWnd::OnGroupChannelAdded(const std::wstring& name, fleetbase::VehicleId vehicleId, int channel) {
    if (m_nMode == kPVModePolling && m_polling->IsGroup(name)) m_polling->AddGroupChannel(vehicleId, channel);
}

void CPVFrameWnd::OnGroupChannelRemoved(const std::wstring& name, int position) {
    if (m_nMode == kPVModePolling && m_polling->IsGroup(name)) m_polling->RemoveGroupChannel(position, name);
}

bool CPVFrameWnd::IsRecording() {
    fleetbase::VehicleId shown;
    int chn = 0;
    // An idle window gives 0 here although it remembers a channel, so a recording of that channel
    // is not shown as its own.
    if (!GetChannel(shown, chn)) return false;
    return CVideoRecord::Instance().IsRecording(shown, chn);
}

void CPVFrameWnd::StartLocalRecord() {
    if (m_nMode != kPVModeLive) return;
    auto& records = CVideoRecord::Instance();
    // The limit counts all recordings held by the shared registry, not those of this window, so a
    // window without a recording can be refused too.
    if (records.Count() >= CVideoRecord::kMaxRecords) {
        MsgTip(39704, FormatText(39704, CVideoRecord::kMaxRecords));
        return;
    }
    records.StartRecord(m_realPlay->StoredVehicle(), m_realPlay->StoredChannel(), m_realPlay->MainStream(), 0);
    UpdateTitle();
}

void CPVFrameWnd::StopLocalRecord() {
    if (m_nMode != kPVModeLive) return;
    const fleetbase::VehicleId shown = m_realPlay->StoredVehicle();
    // The recording is found by vehicle and channel in the shared registry; the host is then asked
    // to refresh the vehicle's entry without the recording mark.
    CVideoRecord::Instance().StopRecord(shown, m_realPlay->StoredChannel());
    if (fdvideo::IVideoAreaHost* host = Host()) host->UpdateDeviceAll(shown, 0);
    UpdateTitle();
}

void CPVFrameWnd::ToLive() {
    m_title.SetLive(true);
    m_pCurPlay = m_realPlay.get();
    m_nMode = kPVModeLive;
    if (m_pGrid) m_pGrid->OnWindowMode(m_nIndex);
}

// Starts live video for kind 0 or the slideshow for kind 3; another kind, or a window that is not
// idle, gives 0. Callers that want to replace something must therefore bring the window to idle
// first.
int CPVFrameWnd::StartPreview(fleetbase::VehicleId vehicleId, int channel, int mainStream, int kind) {
    if (m_nMode != kPVModeIdle) return 0;
    int ok = 0;
    if (kind == 0) {
        ok = m_realPlay->StartRealPlay(vehicleId, channel, mainStream);
        if (ok) {
            m_view.Video().ShowImageButton(false);
            m_view.Video().SetBusy(true);
            ToLive();
            // Comes after ToLive because SoundOn works on m_pCurPlay, which is null until then.
            // Only the grid's selected window keeps its sound.
            if (LiveSoundOn() && m_pGrid && m_pGrid->Selected() == m_nIndex) {
                SoundOn();
            } else {
                // SoundOn also asks the shared session for sound, while SoundOff stops just the
                // player, so the window starts mute with the sound already requested.
                SoundOn();
                SoundOff();
            }
        }
        UpdateTitle();
        // Runs even when the start failed: no other window shall go on remembering the channel
        // that was meant for this one.
        if (m_pGrid) m_pGrid->ForgetChannelElsewhere(m_nIndex, vehicleId, channel, mainStream);
    } else if (kind == 3 && m_slideshow) {
        const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
        if (!vehicle || !COMMONVEHICLE_GetDevInfo(vehicle, 2, channel)) return 0;
        // The mode changes before the start, so titles and pictures coming from the slideshow
        // already meet a window in picture mode.
        ToPictures(kPVModePictures);
        // the slideshow goes by the vehicle's number
        m_slideshow->SetDevice(vehicleId, COMMONVEHICLE_GetDevInt(vehicle, 2));
        if (m_slideshow->Start()) {
            m_view.Video().ShowImageButton(false);
            m_view.Video().SetBusy(true);
            m_slideshow->UpdateTitle();
            RedrawView();
            ok = 1;
        } else {
            // ToPictures has hidden the video window, so a failed start must show it again before
            // going back to idle.
            m_view.Video().ShowWindow(portui::SW_SHOW);
            ToIdle();
        }
    }
    return ok;
}

void CPVFrameWnd::ToPictures(int mode) {
    m_title.SetLive(false);
    // The picture modes have no CPVPlay, and a null pointer here turns the sound, delay and stream
    // mode methods into no-ops. LeavePictures later shows the video window that is hidden below.
    m_pCurPlay = nullptr;
    m_nMode = mode;
    // the view paints the picture where the video would be
    m_view.Video().SetText(L"");
    m_view.Video().ShowWindow(portui::SW_HIDE);
    if (m_pGrid) m_pGrid->OnWindowMode(m_nIndex);
}

// The first set of modes stays: a later call, or one with null, changes nothing. Until then the
// slideshow and the single picture are null, hence the tests on them throughout.
void CPVFrameWnd::SetPictureModes(const fdrecord::IPictureModes* modes) {
    if (HasPictureModes() || !modes) return;
    m_pModes = modes;
    m_slideshow = modes->MakeSlideshow(&m_pictureFrame);
    m_single = modes->MakeSingle();
}

int CPVFrameWnd::StartPicturePreview(fleetbase::VehicleId vehicleId) {
    if (m_nMode != kPVModeIdle) return 0;
    // the edition's alarm picture window shows the alarm picture list, when it owns it
    if (fdvideo::IEditionBehaviours* e = Edition(); e && e->IsAlarmPicWnd(this)) {
        e->OpenAlarmPicList(this);
        // Opening the list does not guarantee ownership, so it is asked afterwards; without it the
        // window stays idle and 0 is returned.
        if (!e->IsAlarmPicOwner(this)) return 0;
        ToPictures(kPVModePictures);
        m_view.Video().ShowImageButton(false);
        m_view.Video().SetBusy(true);
        RedrawView();
        return 1;
    }
    if (!HasPictureModes()) return 0;
    return StartPreview(vehicleId, 0, 0, 3);
}

int CPVFrameWnd::StartPictureOf(fleetbase::VehicleId vehicleId) {
    if (!HasPictureModes()) return 0;
    // CloseShown instead of ClosePreview, because the latter may reopen the alarm picture list,
    // and StartPreview would then refuse a window that is not idle.
    if (IsBusy()) CloseShown();
    return StartPreview(vehicleId, 0, 0, 3);
}

int CPVFrameWnd::ShowPictureFile(const std::string& path) {
    if (!HasPictureModes() || (m_nMode != kPVModeIdle && m_nMode != kPVModePicture)) return 0;
    // Loaded before the mode changes, so a file that cannot be read leaves an idle window idle. A
    // window already showing a single picture just takes the new one.
    if (!m_single->LoadPicture(path)) return 0;
    if (m_nMode == kPVModeIdle) {
        ToPictures(kPVModePicture);
        m_view.Video().ShowImageButton(false);
        m_view.Video().SetBusy(true);
    }
    // Both kinds of separator are recognised: "a/b\\c.jpg" is titled "c.jpg", and a path without a
    // separator is shown whole.
    const size_t cut = path.find_last_of("/\\");
    SetStatusText(port::Utf8ToWide(cut == std::string::npos ? path : path.substr(cut + 1)));
    RedrawView();
    return 1;
}

// Undoes what ToPictures did to the view and does nothing in other modes, so callers need not
// test. It leaves m_nMode alone; ToIdle has to follow.
void CPVFrameWnd::LeavePictures() {
    if (m_nMode != kPVModePictures && m_nMode != kPVModePicture) return;
    if (fdvideo::IEditionBehaviours* e = Edition(); e && e->IsAlarmPicOwner(this)) e->CloseAlarmPicList();
    if (m_slideshow) m_slideshow->Stop();
    if (m_single) m_single->Close();
    m_title.SetCenterText(L"");
    m_view.Video().ShowWindow(portui::SW_SHOW);
}

void CPVFrameWnd::ClosePicture() {
    if (m_nMode == kPVModePictures || m_nMode == kPVModePicture) ClosePreview();
}

void CPVFrameWnd::OnNewPicture(fleetbase::VehicleId vehicleId, const _tagGPSFile& record) {
    // The owner of the alarm picture list takes a new picture from any vehicle; a slideshow takes
    // only those of its own vehicle, and only while running.
    if (fdvideo::IEditionBehaviours* e = Edition(); e && e->IsAlarmPicOwner(this)) {
        e->QueuePicture(record, this);
        return;
    }
    if (m_nMode == kPVModePictures && m_slideshow && m_slideshow->IsRunning() &&
        m_slideshow->GetVehicleId() == vehicleId)
        m_slideshow->NotifyNewPicture(record);
}

// False tells the caller that no picture mode applies and it has to paint the view itself. The
// alarm list is asked before the slideshow because both use kPVModePictures.
bool CPVFrameWnd::DrawPicture(QPainter& dc, const QRect& rect) {
    if (m_nMode == kPVModePictures)
        if (fdvideo::IEditionBehaviours* e = Edition(); e && e->IsAlarmPicOwner(this)) {
            dc.fillRect(rect, Qt::black);
            e->DrawAlarmPic(dc, rect);
            return true;
        }
    if (m_nMode == kPVModePictures && m_slideshow) {
        dc.fillRect(rect, Qt::black);
        m_slideshow->DrawPicture(dc, rect);
        return true;
    }
    if (m_nMode == kPVModePicture && m_single) {
        dc.fillRect(rect, Qt::black);
        m_single->DrawPicture(dc, rect);
        return true;
    }
    return false;
}

// Restarts the channel the live player remembers; 0 means the window was busy or the restart was
// refused. It is selected before the sound is dealt with.
int CPVFrameWnd::ReopenLast() {
    if (m_nMode != kPVModeIdle) return 0;
    if (!m_realPlay->Restart()) return 0;
    if (m_pGrid) m_pGrid->SelectWindow(m_nIndex);
    m_view.Video().ShowImageButton(false);
    m_view.Video().SetBusy(true);
    ToLive();
    // With the grid's sound on, this window takes it over; with it off, setting 63 decides whether
    // opening a channel turns the sound on for the grid.
    if (LiveSoundOn()) SoundOn();
    else if (COMMONINI_ReadIniInt(63) && m_pGrid) m_pGrid->ToggleSound();
    UpdateTitle();
    return 1;
}

void CPVFrameWnd::ClosePreview() {
    fdvideo::IEditionBehaviours* e = Edition();
    // Worked out before CloseShown, which ends both the busy state and the ownership. An alarm
    // picture window that was showing a live channel returns to its pictures, while one that
    // closes the picture list itself goes idle.
    const bool backToAlarmPictures = e && e->IsAlarmPicWnd(this) && IsBusy() && !e->IsAlarmPicOwner(this);
    CloseShown();
    if (backToAlarmPictures) StartPicturePreview(fleetbase::VehicleId());
}

void CPVFrameWnd::SetIdle() {
    if (IsBusy()) ClosePreview();
}

void CPVFrameWnd::ShowVideoSurface(bool show) {
    // In other modes the call is ignored; there the surface appears with the player's first
    // picture through ShowSurfaceInTurn.
    if (m_nMode == kPVModeIdle) m_view.Video().ShowSurface(show);
}

// The steps depend on m_nMode, so ToIdle comes only after the players and the pictures have been
// dealt with. UpdateTitle follows it, because an idle window shows the title of its remembered
// channel.
void CPVFrameWnd::CloseShown() {
    portui::CWaitCursor wait;
    m_view.Video().ShowImageButton(true);
    if (m_nMode == kPVModeLive) m_realPlay->StopRealPlay();
    if (m_nMode == kPVModePolling) {
        m_polling->StopPolling();
        SetStatusText(L"");
    }
    LeavePictures();
    m_view.Video().SetBusy(false);
    m_bAlarm = 0;
    ToIdle();
    UpdateTitle();
    Invalidate(portui::FALSE);
}

void CPVFrameWnd::DropChannel(fleetbase::VehicleId vehicleId, int channel) {
    // the edition's alarm picture window takes no channel
    if (fdvideo::IEditionBehaviours* e = Edition(); e && e->IsAlarmPicWnd(this)) return;
    portui::CWaitCursor wait;
    if (!fleetbase::VehicleHandle(vehicleId)) return;
    if (m_pGrid) m_pGrid->SelectWindow(m_nIndex);
    // Setting 17 chooses the stream for a dropped channel, and the checks below look for that
    // stream only: the same channel open on the other stream does not stop the drop.
    const int main = COMMONINI_ReadIniInt(17);
    if (IsShowing(vehicleId, channel, main)) return;
    const int other = m_pGrid ? m_pGrid->FindPreviewWindow(vehicleId, channel, main, m_nIndex) : 0;
    // The grid answers with a window number for the message; 0 means that no other window shows
    // the channel.
    if (other > 0) {
        MsgTip(16047, FormatText(16047, other));
        return;
    }
    // StartPreview refuses a window that is not idle, so whatever is shown is stopped and the mode
    // reset before the new channel starts.
    if (m_pCurPlay) m_pCurPlay->Stop();
    LeavePictures();
    m_view.Video().SetBusy(false);
    ToIdle();
    StartPreview(vehicleId, channel, main, 0);
}

void CPVFrameWnd::DropGroup(const std::wstring& name) {
    const ChannelGroup* group = CMgrChannelGroup::Instance().FindGroup(name);
    if (!group || group->pairs.empty()) return;
    if (m_pGrid) {
        // The loop includes this window, so dropping a group where it is already polled gives the
        // same message and interrupts nothing.
        for (int i = 0; i < m_pGrid->WindowCount(); ++i) {
            CPVFrameWnd* w = m_pGrid->GetFrameWnd(i);
            if (w && w->Mode() == kPVModePolling && w->IsPollingGroup(name)) {
                // The name is filled in first and the window number afterwards, counted from 1:
                // index 2 is reported as window 3. A text without the marker is shown as it is.
                std::wstring t = FormatTextStr(66016, name);
                const size_t at = t.find(L"%d");
                if (at != std::wstring::npos) t.replace(at, 2, std::to_wstring(i + 1));
                MsgTip(66016, t);
                return;
            }
        }
    }
    if (m_pCurPlay) m_pCurPlay->Stop();
    LeavePictures();
    m_view.Video().SetBusy(false);
    ToIdle();
    // A group of one has nothing to rotate, so it opens as an ordinary live channel, subject to
    // the checks in DropChannel.
    if (group->pairs.size() == 1) {
        DropChannel(group->pairs[0].Vehicle(), group->pairs[0].channel);
        return;
    }
    // The remembered live channel is dropped before polling takes over, and it stays forgotten
    // even when the group cannot be started.
    m_realPlay->ForgetLast();
    if (!TakeGroup(name)) MsgTip(kTextGroupNoneOnline, CLanguage::GetInstance()->GetString(kTextGroupNoneOnline));
}

// Returns 1 while a channel is live or polled. An idle window returns 0 but still fills in the
// remembered channel, which some callers use. The picture modes return 0 and leave the arguments
// untouched, so callers must initialise them.
int CPVFrameWnd::GetChannel(fleetbase::VehicleId& vehicleId, int& channel, int* mainStream) {
    if (m_nMode == kPVModePolling) {
        m_polling->GetChannel(vehicleId, channel);
        // The main flag is the opposite of the stream index: index 0 gives 1, another index gives
        // 0.
        if (mainStream) *mainStream = !m_polling->StreamIndex();
        return 1;
    }
    if (m_nMode == kPVModeLive || m_nMode == kPVModeIdle) {
        vehicleId = m_realPlay->StoredVehicle();
        channel = m_realPlay->StoredChannel();
        if (mainStream) *mainStream = m_realPlay->MainStream();
        return m_nMode == kPVModeLive ? 1 : 0;
    }
    return 0;
}

// Only live video counts. A polling window that happens to be on the same channel gives false, as
// does an idle one that remembers it.
bool CPVFrameWnd::IsShowing(fleetbase::VehicleId vehicleId, int channel, int mainStream) {
    return m_nMode == kPVModeLive && m_realPlay->StoredVehicle() == vehicleId && m_realPlay->StoredChannel() == channel &&
           m_realPlay->MainStream() == mainStream;
}

void CPVFrameWnd::SetTitleText(const std::wstring& text) { m_title.SetLeftText(text); }

// The mode decides where the text goes: idle puts it in the view and clears the bar, the others
// use the bar. Polling adds text 16119 in front unless the text is empty, so clearing leaves no
// bare prefix.
void CPVFrameWnd::SetStatusText(const std::wstring& text) {
    if (m_nMode == kPVModeIdle) {
        m_title.SetCenterText(L"");
        m_view.Video().SetText(text);
    } else if (m_nMode == kPVModePolling) {
        m_title.SetCenterText(text.empty() ? text : Text(16119) + text);
    } else {
        m_title.SetCenterText(text);
        if (m_nMode == kPVModePictures) m_view.Video().SetText(L"");
    }
}

void CPVFrameWnd::UpdateTitle() {
    // the alarm picture list titles its pictures itself
    if (m_nMode == kPVModePictures && Edition() && Edition()->IsAlarmPicOwner(this)) return;
    // A polling window that is not running falls through to the live player's title. A single
    // picture matches no branch and keeps the file name set by ShowPictureFile.
    if (m_nMode == kPVModePolling && m_polling->IsRunning()) SetStatusText(m_polling->PollingTitle());
    else if (m_nMode == kPVModePictures && m_slideshow) m_slideshow->UpdateTitle();
    else if (m_nMode != kPVModePicture) m_realPlay->UpdateTitle();
}

void CPVFrameWnd::SetDisplayRatio(int ratio) {
    m_nRatio = ratio;
    m_view.Relayout();
}

// A negative m_nRatio means the window has none of its own and follows the stored setting.
int CPVFrameWnd::DisplayRatio() const { return m_nRatio >= 0 ? m_nRatio : COMMONINI_ReadIniInt(25); }

// The flag selects what CheckTimeLimit does to an alarm window after these seconds: nonzero closes
// it, zero only takes the alarm part off its title.
void CPVFrameWnd::SetTimeLimit(int closeFlag, int seconds) {
    m_bTimeClose = closeFlag;
    m_nTimeSeconds = seconds;
}

void CPVFrameWnd::GetTimeLimit(int& closeFlag, int& seconds) const {
    closeFlag = m_bTimeClose;
    seconds = m_nTimeSeconds;
}

void CPVFrameWnd::SetAlarmMark(int flag) {
    m_bAlarm = flag;
    m_title.Invalidate(portui::FALSE);
    m_view.Invalidate(portui::FALSE);
}

void CPVFrameWnd::RestartPreviewTick() {
    if (m_nMode == kPVModeLive) m_realPlay->RestartTick();
}

void CPVFrameWnd::CheckTimeLimit(int flag) {
    // The last test leaves only windows whose current player is the live one, the player whose
    // start tick is read below.
    if (m_nMode == kPVModeIdle || m_nMode == kPVModePolling || m_pCurPlay != m_realPlay.get()) return;
    uint32_t closeMs = 0, titleMs = 0;
    // An alarm window goes by its own limit and ignores the general one: 30 seconds with the flag
    // set gives closeMs 30000, without it titleMs 30000. Other windows use setting 33, unless flag
    // is nonzero. A limit of 0 means none.
    if (m_bAlarm) {
        if (m_bTimeClose) closeMs = uint32_t(m_nTimeSeconds) * 1000;
        else titleMs = uint32_t(m_nTimeSeconds) * 1000;
    } else if (flag == 0) {
        closeMs = uint32_t(std::max(0, COMMONINI_ReadIniInt(33))) * 1000;
    }
    const uint32_t elapsed = port::GetTickCount() - m_realPlay->GetStartTick();  // wraps safely
    if (closeMs && elapsed >= closeMs) {
        ClosePreview();
        m_bAlarm = 0;
    } else if (titleMs && elapsed >= titleMs) {
        std::wstring t = m_title.CenterText();
        // Cuts the title at the second separator: "A - B - C" becomes "A - B". A title with fewer
        // separators stays as it is, but the alarm mark goes in either case, so the general limit
        // applies from the next check.
        const size_t first = t.find(L" - ");
        const size_t second = first == std::wstring::npos ? first : t.find(L" - ", first + 3);
        if (second != std::wstring::npos) m_title.SetCenterText(t.substr(0, second));
        SetAlarmMark(0);
    }
}

void CPVFrameWnd::LoadLast() {
    m_realPlay->LoadLast();
    // The button is offered only when a valid vehicle is remembered, since it has nothing to
    // reopen otherwise.
    m_view.Video().ShowImageButton(m_realPlay->StoredVehicle().IsValid());
    UpdateTitle();
}

void CPVFrameWnd::SetChannel(fleetbase::VehicleId vehicleId, int channel, int mainStream) {
    m_realPlay->SetChannel(vehicleId, channel, mainStream);
    UpdateTitle();
}

void CPVFrameWnd::ForgetChannel() { m_realPlay->ForgetLast(); }

void CPVFrameWnd::ForgetIfShowing(fleetbase::VehicleId vehicleId, int channel, int mainStream) {
    // The mode is not asked, so an idle window that merely remembers this channel and stream
    // forgets it too.
    if (m_realPlay->StoredVehicle() == vehicleId && m_realPlay->StoredChannel() == channel &&
        m_realPlay->MainStream() == mainStream)
        m_realPlay->ForgetLast();
}

void CPVFrameWnd::SaveChannel() { m_realPlay->SaveLast(); }

void CPVFrameWnd::Select(int) {
    if (!m_pGrid) return;
    m_pGrid->SelectWindow(m_nIndex);
    fleetbase::VehicleId shown;
    int chn = 0;
    GetChannel(shown, chn);
    // Both stay 0 without a device, so selecting an empty window clears the state of the
    // previously selected one instead of leaving it in place.
    int b0 = 0, b1 = 0;
    const FleetHandle vehicle = fleetbase::VehicleHandle(shown);
    const FleetHandle device = vehicle ? COMMONVEHICLE_GetDevInfo(vehicle, 2, chn) : 0;
    if (device) {
        b0 = COMMONDEV_GetPTZStatus(device, 0, chn);
        b1 = COMMONDEV_GetPTZStatus(device, 1, chn);
    }
    if (fdvideo::IVideoAreaHost* host = Host()) host->SetPtzChannel(b0, b1, 0);
}

void CPVFrameWnd::SoundOn() {
    // A player whose sound is already on ends the call here, before the others are silenced.
    if (!m_pCurPlay || m_pCurPlay->IsSoundOn()) return;
    // The other windows fall silent before this player starts, otherwise it would be stopped along
    // with them. Without a host the grid reaches its own windows only.
    if (fdvideo::IVideoAreaHost* host = Host()) host->StopAllSound();
    else if (m_pGrid) m_pGrid->StopSoundAll();
    // Live sound must also be requested from the shared session, whose stream index is the
    // opposite of the main flag: main 1 asks for stream 0.
    if (m_nMode == kPVModeLive)
        CVideoDataRecv::Instance().PlaySound(m_realPlay->StoredVehicle(), m_realPlay->StoredChannel(),
                                             !m_realPlay->MainStream());
    m_pCurPlay->PlaySound();
}

void CPVFrameWnd::SoundOff() {
    if (m_pCurPlay) m_pCurPlay->StopSound();
}

void CPVFrameWnd::ApplyStreamMode() {
    if (m_pCurPlay) m_pCurPlay->ApplyStreamMode();
}

void CPVFrameWnd::ApplyDelay() {
    if (m_pCurPlay) m_pCurPlay->ApplyDelay();
}

uint64_t CPVFrameWnd::PicturesShown() const { return m_realPlay ? m_realPlay->PicturesShown() : 0; }

void CPVFrameWnd::OnSwitchChannel(int channel) {
    fleetbase::VehicleId shown;
    int chn = 0, main = 1;
    if (!GetChannel(shown, chn, &main)) return;
    // Choosing the channel already shown flips its stream, another one keeps it: on channel 2 with
    // main 1, entry 2 gives flag 0 and entry 3 gives flag 1. The values are taken before
    // ClosePreview changes the mode.
    const int flag = channel == chn ? !main : main;
    ClosePreview();
    if (!m_realPlay->StartRealPlay(shown, channel, flag)) return;
    if (m_pGrid) m_pGrid->SelectWindow(m_nIndex);
    m_view.Video().ShowImageButton(false);
    m_view.Video().SetBusy(true);
    ToLive();
    if (LiveSoundOn()) SoundOn();
    else if (COMMONINI_ReadIniInt(63) && m_pGrid) m_pGrid->ToggleSound();
    UpdateTitle();
}

void CPVFrameWnd::OnMirror(int mode) {
    fleetbase::VehicleId shown;
    int chn = 0;
    if (!GetChannel(shown, chn)) return;
    // The choice is stored per vehicle and channel, then applied to the running player so that it
    // shows without reopening the channel.
    fdclient::CVideoMirrorConfig::Get().SetMirror(shown, chn, mode);
    if (m_pCurPlay) m_pCurPlay->SetMirror(mode);
}

void CPVFrameWnd::OnDisconnect(CPVPlay* player, int status) {
    // The message is posted, so by now the window may show something else; it is then ignored, as
    // are statuses other than the two below.
    if (player != m_realPlay.get() || m_nMode != kPVModeLive) return;
    if (status != -2 && status != -9) return;
    const std::wstring message = Text(status == -2 ? 16004 : 16033);
    const int chn = m_realPlay->StoredChannel();
    const FleetHandle vehicle = fleetbase::VehicleHandle(m_realPlay->StoredVehicle());
    // If the vehicle no longer resolves, there is no name to report, but the window is still
    // closed below.
    if (vehicle) {
        const std::wstring line = COMMONVEHICLE_GetDevStr(vehicle, 1) + L"(" + COMMONVEHICLE_GetDevStr(vehicle, 3, chn) +
                                  L"):" + message;
        if (fdvideo::IVideoAreaHost* host = Host()) {
            _tagEventInfo* record = GetEventPool().Alloc();
            record->time = EventTimeNow();
            record->type = 104;
            record->flag = 1;
            record->text = line;
            // The host owns the record once it has taken it; a refused one is returned to the
            // pool.
            if (!host->PostEvent(record)) GetEventPool().Free(record);
        }
        if (fdvideo::IVideoAreaHost* host = Host()) host->ShowPopupTip(Text(31066), line);
    }
    ClosePreview();
}

void CPVFrameWnd::Snapshot() {
    // every way a picture cannot be taken is said: the operator pressed Snapshot
    fdvideo::IVideoAreaHost* host = Host();
    auto refuse = [host](int textId) {
        if (host) host->ShowMsgTip(textId, Text(textId));
    };
    if (!m_pCurPlay) return refuse(40096);
    // A private temporary file with the snapshot prefix, in the program's one snapshot
    // folder (removed when the program ends)
    const std::string path = fdclient::MakeSnapshotTempFile("Nuvixbmp", "");
    if (path.empty()) return refuse(40098);
    const std::wstring wide = port::Utf8ToWide(path);
    fleetbase::VehicleId shown;
    int chn = 0;
    // The file already exists at this point, so a failed capture removes it before refusing.
    if (!m_pCurPlay->CaptureBMP(wide) || !m_pCurPlay->GetChannel(shown, chn)) {
        ::unlink(path.c_str());
        return refuse(40097);
    }
    auto* record = new PVSnapshotRecord{};
    PutSnapshotRecord(*record, shown, chn, wide);
    // On success both the record and the file pass to the host. Otherwise, with no host or a
    // refused post, they are still this method's and are removed here.
    if (!host || !host->PostSnapshot(record)) {
        delete record;
        ::unlink(path.c_str());
        refuse(24009);
    }
}

// Assembles the menu from the current mode; the chosen command comes back to this window and runs
// the handler mapped in OnCreate. The window is selected on the way, so the menu's commands and
// the grid's selection agree.
void CPVFrameWnd::ShowContextMenu(int part, QPoint screen) {
    (void)part;
    portui::CMenu menu;
    menu.CreatePopupMenu();
    if (m_view.Video().IsImageButtonShown() && m_nMode == kPVModeIdle) {
        menu.AppendMenu(portui::MF_STRING, 32836, QText(84601));
        menu.AppendMenu(portui::MF_SEPARATOR);
    }
    if (m_pGrid) m_pGrid->SelectWindow(m_nIndex);
    int pos = menu.GetMenuItemCount();
    // Polling is offered to an idle window only if it still has a group to poll; the entry uses
    // the same command that ends polling later.
    if (m_nMode == kPVModeIdle && !m_polling->GroupName().empty()) {
        menu.AppendMenu(portui::MF_STRING, 32823, QText(16009));
        menu.AppendMenu(portui::MF_SEPARATOR);
    } else if (m_nMode == kPVModePolling) {
        m_polling->AppendPollMenu(menu, pos);
    } else if (m_nMode == kPVModePictures && m_slideshow && !(Edition() && Edition()->IsAlarmPicOwner(this))) {
        m_slideshow->AddMenuItems(menu, pos);
    } else if (m_nMode == kPVModePicture) {
        // one picture: its way back to the idle window
        menu.AppendMenu(portui::MF_STRING, fdrecord::CPicturePlay::kMenuCommand, QText(16099));
        menu.AppendMenu(portui::MF_SEPARATOR);
    }
    if (m_nMode == kPVModeLive) m_realPlay->AppendMenu(menu, pos);
    // A grid of kind 2 and windows in slideshow mode get no stream or mirror entries.
    if (GridKind() != 2 && m_nMode != kPVModePictures) {
        auto preview = std::make_shared<portui::CMenu>();
        preview->CreatePopupMenu();
        CMenuManager::Instance().AddStreamModeMenu(*preview, COMMONINI_ReadIniInt(24));
        fleetbase::VehicleId shown;
        int chn = 0;
        // The mirror submenu needs a channel on show. An idle window gets 0 here, and OnMirror
        // would ignore its choice for the same reason.
        if (GetChannel(shown, chn)) {
            preview->AppendMenu(portui::MF_SEPARATOR);
            auto flip = std::make_shared<portui::CMenu>();
            flip->CreatePopupMenu();
            CMenuManager::Instance().AddFlipMenu(*flip, fdclient::CVideoMirrorConfig::Get().GetMirror(shown, chn));
            preview->AppendPopup(portui::MF_POPUP, flip, QText(39074));
        }
        menu.AppendPopup(portui::MF_POPUP, preview, QText(39006));
        menu.AppendMenu(portui::MF_SEPARATOR);
    }
    auto ratio = std::make_shared<portui::CMenu>();
    ratio->CreatePopupMenu();
    CMenuManager::Instance().AddVideoRatioMenu(*ratio, DisplayRatio());
    menu.AppendPopup(portui::MF_POPUP, ratio, QText(39005));
    if (GridKind() == 0 && m_pGrid && m_pGrid->ColumnMode()) {
        menu.AppendMenu(portui::MF_SEPARATOR);
        menu.AppendMenu(portui::MF_STRING, 32777, QText(16059));
        menu.AppendMenu(portui::MF_STRING, 32775, QText(16060));
    }
    menu.AppendMenu(portui::MF_SEPARATOR);
    int titlePos = menu.GetMenuItemCount();
    CMenuManager::Instance().AddShowTitleMenu(menu, titlePos);
    if (m_bAlarm) menu.AppendMenu(portui::MF_STRING, 33142, QText(20036));
    menu.TrackPopupMenu(portui::TPM_LEFTALIGN | portui::TPM_RIGHTBUTTON, screen.x(), screen.y(), this);
}

// Lays the record out by byte position: zeros first, three 32-bit numbers from byte 16, then the
// path from byte 32 as UTF-16. An invalid vehicle is written as 0.
void PutSnapshotRecord(PVSnapshotRecord& r, fleetbase::VehicleId vehicleId, int channel, const std::wstring& path) {
    std::memset(r.bytes, 0, sizeof r.bytes);
    const int32_t values[3] = {vehicleId.IsValid() ? vehicleId.value : 0, channel, 16045};
    std::memcpy(r.bytes + 16, values, sizeof values);
    std::u16string utf16 = port::WideToUtf16(path);
    // At most 259 units are written, the last one ending at byte 549, so r.bytes must reach at
    // least that far.
    if (utf16.size() > 259) utf16.resize(259);
    for (size_t i = 0; i < utf16.size(); ++i) {
        // Low byte first, whatever the machine's own order: the letter A, 0x0041, is stored as 41
        // 00.
        r.bytes[32 + 2 * i] = uint8_t(utf16[i] & 0xFF);
        r.bytes[33 + 2 * i] = uint8_t(utf16[i] >> 8);
    }
}
