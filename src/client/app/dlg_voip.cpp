/*
 * Runs the talk pane: one button starts and stops a talkback, a monitoring or a broadcast, and two
 * text lines show target and state. A press on the button lets the operator pick a target in a
 * modal list, keeps it in device_ and channel_ or in broadcast_, and StartCurrent hands it to the
 * shared voice object of that kind. The voice objects answer with window messages, which
 * WindowProc turns into status text or, for a failed talkback, into the end of the call. StopCall
 * finds the object to stop through kind_, so kind_ must not change while running_ is set.
 */
#include "dlg_voip.h"

#include <algorithm>

#include "client/controls/fit_texts.h"
#include "client/controls/msg_tip.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "client/settings/skin_path.h"
#include "client/shell/event_info.h"
#include "client/video/dlg_video_cover_tip.h"
#include "client/messages/popup_toast.h"
#include "client/shell/lang_text.h"
#include "client/video/voice_talkback.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "port/tick.h"

using namespace portui;

namespace {

constexpr UINT_PTR kTimerLimit = 0;
// The index of each radio button is its Kind value, and the loops below use k as both, so the
// order here must follow the enum.
constexpr UINT kRadio[3] = {CDlgVoIP::kIdTalk, CDlgVoIP::kIdMonitor, CDlgVoIP::kIdBroadcast};

QString Text(int id) { return QString::fromStdWString(LangText(id)); }

// The device of a call.
FleetHandle DeviceOf(fleetbase::DeviceId device) {
    return device.IsValid() ? COMMONMGRDEV_FindDvsDeviceByID(device.value) : FleetHandle{};
}

// The main device of a picked vehicle.
FleetHandle MainDeviceOf(fleetbase::VehicleId vehicle) {
    const FleetHandle v = fleetbase::VehicleHandle(vehicle);
    return v ? COMMONVEHICLE_GetDevInfo(v, 1) : FleetHandle{};
}

// Gives an empty string, not a failure, when there is no device or it has no identity.
std::wstring Identity(FleetHandle device) {
    const char* idno = device ? COMMONDEV_GetIDNOForChar(device) : nullptr;
    return idno ? AnsiToWide(idno) : std::wstring();
}

// The vehicle is looked up by the device's identity text; an empty identity is not searched for
// and gives an empty handle.
FleetHandle VehicleOf(FleetHandle device) {
    const char* idno = device ? COMMONDEV_GetIDNOForChar(device) : nullptr;
    return idno && *idno ? COMMONMGRVEHI_FindVehicleFromDev(idno) : FleetHandle{};
}

}  // namespace

namespace {
// Called inside the argument of the base constructor, so the dialog templates are registered
// before the base class gets the template id.
UINT Registered(UINT id) {
    RegisterMainToolsTemplates();
    return id;
}
}  // namespace

CDlgVoIP::CDlgVoIP(CWnd* parent) : CSkinPngDlg(Registered(IDD_DLG_VOIP), parent) {}

CDlgVoIP::~CDlgVoIP() = default;

// Before Link, or after the links are taken away, the tip goes to the general message tip instead
// of the main window's.
void CDlgVoIP::Tip(int textId) {
    if (links_) links_->ShowMsgTip(LangText(textId));
    else fdclient::ShowMsgTip(Text(textId));
}

void CDlgVoIP::ShowMsgTip(int, const std::wstring& text) {
    if (links_) links_->ShowMsgTip(text);
    else fdclient::ShowMsgTip(QString::fromStdWString(text));
}

void CDlgVoIP::SoundOffIfOn() {
    if (links_ && links_->IsSoundOn()) links_->SoundOff();
}

BOOL CDlgVoIP::OnInitDialog() {
    CSkinPngDlg::OnInitDialog();
    image_.reset(fdui::CreateImgObject(1));
    // SetSkin gets the bare pointer while image_ keeps ownership, so the image must live until
    // OnDestroy has taken the skin off.
    if (image_ && image_->Load(fdclient::GetSkinPath() + "pane_voip.png")) SetSkin(image_.get());
    SetDlgItemText(kIdTalk, Text(25023));
    SetDlgItemText(kIdMonitor, Text(25024));
    SetDlgItemText(kIdBroadcast, Text(25022));
    SetDlgItemText(kIdButton, Text(25030));
    // Talkback and broadcast report to this window from the start, even before a call is made
    // here; the monitor is connected only when StartCurrent starts it.
    CVoiceTalkback::Instance().SetNotify(GetSafeHwnd(), kMsgTalkbackStatus);
    CVoiceBroadcast::Instance().SetNotify(GetSafeHwnd(), kMsgBroadcastStatus);
    offered_[kTalkback] = COMMONLAYOUT_IsShowLayoutWnd(13) != 0;
    offered_[kMonitor] = COMMONLAYOUT_IsShowLayoutWnd(14) != 0;
    offered_[kBroadcast] = COMMONLAYOUT_IsShowLayoutWnd(15) != 0;
    // With two or three kinds missing there is nothing left to choose, so all radios are hidden.
    // With only talkback offered, missing is 0 + 1 + 1 = 2 and even its own button disappears,
    // though it is still the selected kind.
    const int missing = !offered_[0] + !offered_[1] + !offered_[2];
    for (int k = 0; k < 3; ++k)
        if (CWnd* r = GetDlgItem(kRadio[k])) r->ShowWindow(missing >= 2 || !offered_[k] ? SW_HIDE : SW_SHOW);
    // Monitoring comes last and is also the result when no kind is offered.
    SelectKind(offered_[kTalkback] ? kTalkback : offered_[kBroadcast] ? kBroadcast : kMonitor);
    const QRect c = GetClientRect();
    OnSize(SIZE_RESTORED, c.width(), c.height());  // the kinds laid out with their words
    return TRUE;
}

// Sets all three buttons, so the old mark is cleared along with setting the new one.
void CDlgVoIP::SelectKind(int kind) {
    kind_ = kind;
    for (int k = 0; k < 3; ++k) CheckDlgButton(kRadio[k], k == kind ? 1 : 0);
}

// With no button checked, kind_ keeps its value.
void CDlgVoIP::ReadKind() {
    for (int k = 0; k < 3; ++k)
        if (IsDlgButtonChecked(kRadio[k])) kind_ = k;
}

BOOL CDlgVoIP::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = UINT(wParam & 0xFFFF);
    if (id == kIdButton) {
        OnStartStop();
        return TRUE;
    }
    // During a call a radio command falls through to the base class and leaves kind_ alone, since
    // StopCall still needs it to find the running object.
    for (int k = 0; k < 3; ++k)
        if (id == kRadio[k] && !running_) {
            SelectKind(k);
            RefreshTarget();
            return TRUE;
        }
    return CSkinPngDlg::OnCommand(wParam, lParam);
}

std::wstring CDlgVoIP::StatusText() const { return GetDlgItem(kIdStatus) ? GetDlgItem(kIdStatus)->GetWindowText().toStdWString() : L""; }
std::wstring CDlgVoIP::TargetText() const { return GetDlgItem(kIdTarget) ? GetDlgItem(kIdTarget)->GetWindowText().toStdWString() : L""; }

// Writes the label only when the words differ, so a status that repeats does not touch the
// control.
void CDlgVoIP::SetStatusText(const std::wstring& text) {
    if (StatusText() != text) SetDlgItemText(kIdStatus, QString::fromStdWString(text));
}
void CDlgVoIP::SetStatus(int textId) { SetStatusText(LangText(textId)); }

// The length is tested after a whole name is added, so the name that crosses the limit is never
// cut. "Truck-01" and "Truck-02" give 8 + 1 + 8 = 17 characters, which returns "Truck-01,Truck-02
// ..." even when no third name follows.
std::wstring CDlgVoIP::JoinBroadcastNames(const std::vector<std::wstring>& names) {
    std::wstring text;
    for (const auto& n : names) {
        if (!text.empty()) text += L",";
        text += n;
        if (text.size() > 15) return text + L" ...";
    }
    return text;
}

void CDlgVoIP::RefreshTarget() {
    if (kind_ == kBroadcast) {
        std::vector<std::wstring> names;
        // A vehicle that can no longer be found is left out of the text but stays in broadcast_.
        for (fleetbase::VehicleId id : broadcast_)
            if (FleetHandle v = fleetbase::VehicleHandle(id)) names.push_back(COMMONVEHICLE_GetDevStr(v, 1));
        SetDlgItemText(kIdTarget, QString::fromStdWString(JoinBroadcastNames(names)));
        return;
    }
    if (!device_.IsValid()) {
        SetDlgItemText(kIdTarget, QString());
        return;
    }
    const FleetHandle vehicle = VehicleOf(DeviceOf(device_));
    if (!vehicle) return;
    const std::wstring name = COMMONVEHICLE_GetDevStr(vehicle, 1);
    std::wstring text = name;
    // Only monitoring names a channel. The value 98 is what OnStartStop stores for a pick without
    // a channel, so it has its own caption instead of a channel name.
    if (channel_ >= 0 && kind_ == kMonitor)
        text = name + L"(" + (channel_ == 98 ? LangText(25051) : COMMONVEHICLE_GetDevStr(vehicle, 3, channel_)) + L")";
    SetDlgItemText(kIdTarget, QString::fromStdWString(text));
}

void CDlgVoIP::SetRunningUi(bool running) {
    running_ = running;
    for (UINT id : kRadio)
        if (CWnd* r = GetDlgItem(id)) r->EnableWindow(!running);
    SetDlgItemText(kIdButton, Text(running ? 25031 : 25030));
}

// With no call running, the steps are: read the radios, pick, check the pick, store it, show it,
// start. Each failed step returns before StartCurrent, so running_ stays false.
void CDlgVoIP::OnStartStop() {
    if (running_) {
        StopCall();
        return;
    }
    ReadKind();
    // In this edition the talkback is requested through deviceCalls_, whose answer arrives in
    // ShowMsgTip. running_ is not set, so the button keeps its start caption.
    if (kind_ == kTalkback && COMMONVERSION_IsVersions(edition::kSkin5)) {
        VoipPick pick;
        if (!Pick(kTalkback, pick)) return;
        const FleetHandle device = MainDeviceOf(pick.vehicle);
        if (!device) return;
        const FleetHandle vehicle = VehicleOf(device);
        deviceCalls_.DevCall(Identity(device), vehicle ? COMMONVEHICLE_GetDevStr(vehicle, 9) : std::wstring(), true);
        return;
    }
    if (kind_ == kBroadcast) {
        VoipPick pick;
        // A cancelled pick also drops the previous list, so the target line does not go on naming
        // vehicles that are not being called.
        if (!Pick(kBroadcast, pick)) {
            if (!broadcast_.empty()) {
                broadcast_.clear();
                RefreshTarget();
            }
            return;
        }
        broadcast_ = pick.vehicles;
        RefreshTarget();
        // The picker can be confirmed with nothing ticked; the target line is then already emptied
        // and no broadcast starts.
        if (broadcast_.empty()) return;
    } else {
        VoipPick pick;
        if (!Pick(kind_, pick)) {
            if (device_.IsValid()) {
                device_ = fleetbase::DeviceId();
                RefreshTarget();
            }
            return;
        }
        channel_ = pick.channel;
        // the vehicle's device that carries the channel (else its talk device)
        fleetbase::DeviceId target;
        if (const FleetHandle vehicle = fleetbase::VehicleHandle(pick.vehicle)) {
            FleetHandle d = COMMONVEHICLE_GetDevInfo(vehicle, 2, channel_);
            if (!d) d = COMMONVEHICLE_GetDevInfo(vehicle, 9);
            if (d) target = fleetbase::DeviceIdOf(d);
        }
        // One test covers an unknown vehicle and a vehicle without a fitting device: in both cases
        // target is still unset and DeviceOf returns an empty handle.
        const FleetHandle device = DeviceOf(target);
        if (!device) {
            Tip(25034);
            return;
        }
        // A negative channel means that the vehicle was picked as a whole. Monitoring refuses this
        // for a device whose value 51 is set; otherwise 98 takes its place, so a pick of -1 is
        // started and shown as 98.
        if (channel_ < 0) {
            if (kind_ == kMonitor && COMMONDEV_GetDevInt(device, 51)) {
                Tip(25033);
                return;
            }
            channel_ = 98;
        }
        device_ = target;
        RefreshTarget();
    }
    if (StartCurrent()) SetRunningUi(true);
}

// Starts without the picker, for a target the caller already knows. The old call must be stopped
// before SelectKind, because StopCall chooses the voice object by kind_. A kind other than 3 is
// taken as talkback.
bool CDlgVoIP::StartCall(fleetbase::DeviceId device, int kind, int channel) {
    if (running_) StopCall();
    SelectKind(kind == 3 ? kMonitor : kTalkback);
    device_ = device;
    channel_ = channel;
    RefreshTarget();
    const bool ok = StartCurrent();
    if (ok) SetRunningUi(true);
    return ok;
}

// Expects kind_ and the matching target to be set. It returns true only when the call runs; the
// callers then switch the buttons with SetRunningUi.
bool CDlgVoIP::StartCurrent() {
    UpdateData(TRUE);
    bool ok = false;
    if (kind_ == kTalkback) {
        SoundOffIfOn();
        CWaitCursor wait;
        const FleetHandle device = DeviceOf(device_);
        // Such a device is handed to the main window's push-to-talk window. ok stays false, so
        // this page does not count it as a call of its own.
        if (device && COMMONDEV_GetDevInt(device, 62) && !COMMONDEV_GetDevInt(device, 58)) {
            if (links_) links_->ShowPushToTalk(device);
        } else if (device) {
            auto& talk = CVoiceTalkback::Instance();
            talk.SetNotify(GetSafeHwnd(), kMsgTalkbackStatus);
            ok = talk.Start(Identity(device), 0) == 0;
            if (ok) {
                talk.PlaySound();
                talk.SetVolume(100);
            } else {
                Tip(21002);
            }
        }
    } else if (kind_ == kMonitor) {
        SoundOffIfOn();
        auto& monitor = CVoiceMonitor::Instance();
        // A monitor that already runs counts as success and is not started again.
        if (monitor.IsRunning()) {
            ok = true;
        } else {
            CWaitCursor wait;
            monitor.SetNotify(GetSafeHwnd(), kMsgMonitorStatus);
            // StartCall may leave channel_ negative; it is replaced by 98 for the start only, and
            // the member keeps its value.
            ok = monitor.Start(device_, channel_ < 0 ? 98 : channel_) == 0;
            if (!ok) {
                Tip(25049);
            } else if (DeviceOf(device_)) {
                if (links_) links_->SoundOff();
                monitor.PlaySound(1);
                monitor.SetVolume(100);
            }
        }
    } else if (!broadcast_.empty()) {
        auto& broadcast = CVoiceBroadcast::Instance();
        broadcast.SetNotify(GetSafeHwnd(), kMsgBroadcastStatus);
        const std::vector<fleetbase::VehicleId> vehicles(broadcast_.begin(), broadcast_.end());
        ok = broadcast.Start(vehicles) == 0;
        if (!ok) Tip(26002);
    }
    // The time limit counts from here; OnTimer compares against this tick once a second.
    startTick_ = port::GetTickCount();
    SetTimer(kTimerLimit, 1000);
    return ok;
}

bool CDlgVoIP::Pick(int kind, VoipPick& pick) {
    CDlgDevList picker(this);
    picker.m_bMultiSelect = kind == kBroadcast ? 1 : 0;
    picker.m_bShowChannels = kind == kBroadcast ? 0 : 1;
    // DoModal lets other messages through, so this page may be gone when it returns. The window
    // handle is tested for that reason, and the callers then touch no controls.
    if (picker.DoModal() != IDOK || !m_hWnd) return false;
    if (kind == kBroadcast) {
        for (const fleetbase::VehicleId id : picker.m_lstCheckedDevs) pick.vehicles.push_back(id);
    } else {
        // For a single target, OK without a choice is treated like a cancel. A broadcast returns
        // true with an empty list, which OnStartStop handles.
        if (picker.m_nChosenId.value <= 0) return false;
        pick.vehicle = picker.m_nChosenId;
        pick.channel = picker.m_nChosenChannel;
    }
    return true;
}

// Clears the status line as well, so a caller that wants to leave a final message must set it
// afterwards.
void CDlgVoIP::StopCall() {
    UpdateData(TRUE);
    if (kind_ == kTalkback) CVoiceTalkback::Instance().Stop();
    else if (kind_ == kMonitor) CVoiceMonitor::Instance().Stop();
    else CVoiceBroadcast::Instance().Stop();
    SetRunningUi(false);
    SetStatusText(L"");
}

int CDlgVoIP::ConfirmStop() {
    if (!running_) return 1;
    if (fdclient::ShowMsgTip(Text(25027), QString(), 1) != IDOK) return 0;
    StopCall();
    return 1;
}

LRESULT CDlgVoIP::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Failures are negative, so the unsigned wParam is turned back into a signed number: -15 is
    // compared as -15 and not as a huge positive value.
    const int status = int(intptr_t(wParam));
    switch (message) {
    case kMsgMonitorStatus:
        SetStatus(status == 0 ? 25041 : status == -15 ? 10544 : 25050);
        return 0;
    case kMsgTalkbackStatus:
        OnTalkbackStatus(status);
        return 0;
    case kMsgBroadcastStatus:
        // A status that arrives after the broadcast was stopped must not write over the cleared
        // line.
        if (!CVoiceBroadcast::Instance().IsRunning()) return 0;
        SetStatus(status == 0 ? 26005 : 25050);
        return 0;
    default:
        return CSkinPngDlg::WindowProc(message, wParam, lParam);
    }
}

// The talkback object reports here whoever started it (this page, the map): a talk the
// device ended, or one the platform refused or could not carry, is over. The library
// would try again and again, and the next talk would be refused as one already running:
// the talk ends here, and the operator is told by a tip and an event row.
void CDlgVoIP::OnTalkbackStatus(int status) {
    CVoiceTalkback& talk = CVoiceTalkback::Instance();
    if (!talk.IsRunning()) return;  // late news of a talk already over
    if (status == 0) {
        SetStatus(21008);
        return;
    }
    if (!EndsTalk(status)) return;  // accepted: talking follows
    // Examples: -13 gives text 25029 and -7 gives 25050, while -5 has already returned above.
    const int reason = status == -13 || status == -14 ? 25029 : 25050;
    // this page's own talk names its device
    const bool ours = running_ && kind_ == kTalkback;
    const FleetHandle device = ours ? DeviceOf(device_) : FleetHandle{};
    const std::wstring text = (device ? COMMONDEV_GetDevStr(device, 1) + L":" : std::wstring()) + LangText(reason);
    ShowPopupTip(text, LangText(25023));
    _tagEventInfo* e = GetEventPool().Alloc();
    e->type = 104;
    e->flag = 1;
    e->time = EventTimeNow();
    e->text = text;
    PostEventRecord(links_ ? links_->EventPaneWnd() : port::HWND(), e);
    if (ours) StopCall();
    else talk.Stop();  // a call of another kind on this page goes on
    // Comes last because StopCall empties the status line.
    SetStatus(reason);
}

// Zero and positive values do not end a talk: 0 and -5 give false, -13 gives true.
bool CDlgVoIP::EndsTalk(int status) {
    // every failure of the session; the acceptance of the request (-5) comes before it
    // starts
    return status < 0 && status != -5;
}

void CDlgVoIP::OnTimer(UINT_PTR id) {
    if (id != kTimerLimit) {
        CSkinPngDlg::OnTimer(id);
        return;
    }
    // Read on each tick, not once per call. The setting is in seconds, so 60 ends the call at the
    // first tick after 60000 ms; zero or less means no limit.
    const int limit = COMMONINI_ReadIniInt(34);
    if (limit > 0 && running_ && port::GetTickCount() - startTick_ >= uint32_t(limit) * 1000u) {
        StopCall();
        KillTimer(kTimerLimit);
    }
}

void CDlgVoIP::OnSize(UINT type, int cx, int cy) {
    CSkinPngDlg::OnSize(type, cx, cy);
    CWnd* button = GetDlgItem(kIdButton);
    CWnd* status = GetDlgItem(kIdStatus);
    CWnd* target = GetDlgItem(kIdTarget);
    // A size message can come before the controls exist; there is nothing to place then.
    if (!button || !status || !target) return;
    const int bottomGap = (COMMONVERSION_IsVersions(edition::kFramed) || COMMONVERSION_IsVersions(edition::kFixedTop)) ? 35 : 30;
    const QRect b = button->GetWindowRect();
    button->MoveWindow((cx - b.width()) / 2, cy - bottomGap, b.width(), b.height());
    // the shown kinds side by side as wide as their words, on a second row when the
    // pane is too narrow for all
    const int margin = 8, gap = 6;
    int x = margin, y = 0;
    for (UINT id : kRadio) {
        CWnd* r = GetDlgItem(id);
        if (!r || !r->widget()) continue;
        // The row height comes from the first radio, shown or hidden. That button is never moved
        // to the second row, so repeated layouts do not drift downwards.
        if (y == 0) y = r->widget()->y();
        if (r->widget()->isHidden()) continue;
        const int w = std::max(r->widget()->width(), fdclient::TextNeedWidth(*r));
        // With cx 200 and three buttons 80 wide, the first stands at 8 and the second at 94,
        // ending at 174. The third would run from 180 to 260, past 192, so it starts the next row
        // at 8. The test on x keeps a button that is too wide from wrapping when it is already
        // first in its row.
        if (x > margin && x + w > cx - margin) {
            x = margin;
            y += r->widget()->height() + 4;
        }
        r->MoveWindow(x, y, w, r->widget()->height());
        x += w + gap;
    }
    const int h = 18;
    // The lines are stacked up from the bottom edge: with cy 300 the status starts at 247 and the
    // target at 224.
    status->MoveWindow(0, cy - 35 - h, cx, h);
    target->MoveWindow(0, cy - 35 - h - 5 - h, cx, h);
}

void CDlgVoIP::OnDestroy() {
    // the talkback and monitor objects end with the panel; the broadcast is stopped
    CVoiceTalkback::Release();
    CVoiceMonitor::Release();
    CVoiceBroadcast::Instance().Stop();
    // The broadcast object outlives this panel, so it must forget the window or it would go on
    // reporting to a destroyed one.
    CVoiceBroadcast::Instance().SetNotify(port::HWND(), 0);
    // The skin is taken off before its image is freed, as the dialog holds only a bare pointer to
    // it.
    SetSkin(nullptr);
    image_.reset();
    CSkinPngDlg::OnDestroy();
}
