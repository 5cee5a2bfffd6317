// What the alarm work (dispatch, linkage, message centre, launchers, talk) asks of
// the main window and of the other panes.
#include <QtWidgets/QWidget>

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "client/alarm/alarm_plugin_mgr.h"
#include "client/devcmd/config/cfg_plugin.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/alarm/ui/dlg_alarm_pic.h"
#include "client/alarm/ui/jt808_windows.h"
#include "main_window.h"
#include "dlg_bottom.h"
#include "dlg_real_bottom.h"
#include "dlg_pane_nav.h"
#include "client/alarm/ui/dlg_alarm_shield_set.h"
#include "edition_behaviours.h"
#include "session_areas.h"
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/devtree/virtual_group_mgr.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "main_tools.h"
#include "client/alarm/alarm_links.h"
#include "client/alarm/media_file_alarms.h"
#include "client/alarm/play_wav.h"
#include "client/messages/message_centre.h"
#include "client/messages/popup_toast.h"
#include "client/record/media/dlg_media_list.h"
#include "client/video/dlg_pane_preview.h"
#include "client/video/dlg_pane_view.h"
#include "client/alarm/alarm_plugins.h"
#include "app_msg_tip.h"
#include "dlg_voip.h"
#include "client/shell/vehicle_running.h"
#include "client/messages/platform_message.h"
#include "fleetbase/common_map.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/common_settings.h"

namespace fdapp {

namespace {

// Forwards what the alarm work, the launchers, the message centre, the sound player and the talk
// page ask for to the panes and tools of the main window. Small adapter classes each implement one
// or two interfaces over a pane or window they reference but do not own. The MainHostArea
// constructor builds an adapter where its pane exists, keeps them in State and gives plain
// pointers to the receivers. Its destructor takes those pointers back before State frees the
// adapters, and AddMissing names the links that did not come about.
CMainLaunchers* Launchers(const CCorvanaDlg& frame) { return frame.GetMainTools() ? &frame.GetMainTools()->launchers() : nullptr; }

// The event pane, for the alarm work.
class EventPaneLinks final : public IAlarmEventPane {
public:
    // The window handle is copied here once, so Wnd() answers without touching the pane. The area
    // builds this adapter only for a pane that already has a window, otherwise the copy would stay
    // empty.
    explicit EventPaneLinks(CDlgPaneEvent& pane) : pane_(pane), wnd_(pane.m_hWnd) {}

    port::HWND Wnd() const override { return wnd_; }
    void AddAlarm(const _tagGPSVehicleAlarm& alarm) override { pane_.AddAlarm(&alarm); }
    void AddPushRecord(std::vector<uint8_t> bytes) override {
        // The copy below reads a full record, so a shorter buffer is dropped whole instead of
        // being read past its end. A longer one is accepted and its tail ignored.
        if (bytes.size() < sizeof(CDlgPaneEvent::PushRecord)) return;
        auto record = std::make_unique<CDlgPaneEvent::PushRecord>();
        std::memcpy(record->bytes, bytes.data(), sizeof record->bytes);
        pane_.AddPushRecord(std::move(record));
    }
    void AddCustomAlarmRecord(std::vector<uint8_t> bytes) override {
        // Same size rule as for push records: the front of the buffer must hold a complete alarm
        // structure, which is copied byte for byte and then handed over to the pane with its
        // ownership.
        if (bytes.size() < sizeof(_tagGPSVehicleAlarm)) return;
        auto record = std::make_unique<_tagGPSVehicleAlarm>();
        std::memcpy(static_cast<void*>(record.get()), bytes.data(), sizeof(_tagGPSVehicleAlarm));
        pane_.AddCustomAlarmRecord(std::move(record));
    }
    void AddVehiRunning(FleetHandle vehicle) override {
        // The pane is addressed by vehicle id, not by handle, so a null handle is dropped before
        // the id is asked for. DelVehiRunning does the same.
        if (vehicle) pane_.AddVehiRunning(fleetbase::VehicleIdOf(vehicle), false, true);
    }
    void LocateVehiRunning(fleetbase::VehicleId vehicle) override { pane_.LocateVehiRunning(vehicle); }
    bool IsVehiMonitored(fleetbase::VehicleId vehicle) const override {
        return pane_.FindVehiRunning(vehicle) != nullptr;
    }
    void DelVehiRunning(FleetHandle vehicle) override {
        if (vehicle) pane_.DelVehiRunning(fleetbase::VehicleIdOf(vehicle));
    }
    // The alarm passed in is not used: the pane's own call takes no argument, so the caller cannot
    // choose through it which alarm is shown.
    void ShowAlarmDeal(const _tagGPSVehicleAlarm&) override { pane_.ShowAlarmDeal(); }
    // inter-platform messages (sub-types 22 to 32) become event lines of their own
    void ShowMessageCentreEvent(const _tagGPSVehicleAlarm& alarm) override {
        const int subType = alarm.nAlarmSubType;
        // Both ends belong to the range: 22 and 32 go on to the formatter, while 21 and 33 return
        // here and add no event.
        if (subType < 22 || subType > 32) return;
        // The callback captures this pointer by value rather than `this`, so it depends on the
        // pane alone and not on the adapter.
        CDlgPaneEvent* pane = &pane_;
        fdtopbar::FormatPlatformMessage(subType, reinterpret_cast<const uint8_t*>(&alarm), sizeof alarm,
                                        fdtopbar::DefaultPlatformTextSource(), [pane](_tagEventInfo* record) {
                                            // With the pane's window gone the record is not added,
                                            // and false tells the formatter so.
                                            if (!pane->GetSafeHwnd()) return false;
                                            pane->AddEvent(record, 0);
                                            return true;
                                        });
    }

private:
    CDlgPaneEvent& pane_;
    port::HWND wnd_;
};

// The device pane and the running-state channel, for the alarm work.
class DevicePaneLinks final : public IAlarmDevicePane {
public:
    explicit DevicePaneLinks(fddevtree::CDlgPaneDev& pane) : pane_(pane) {}

    void OnDeviceOnline(FleetHandle, const _tagGPSVehicleAlarm& alarm) override { pane_.OnDeviceOnline(alarm); }
    void UpdateDeviceAll(FleetHandle vehicle) override { pane_.UpdateDeviceAll(vehicle, 0, 0); }
    void UpdateVehicleDevices(FleetHandle temp) override {
        // The id read from `temp` is used to look up the matching device, and the pane gets both
        // handles. A null `temp` looks up id 0 and the pane is still called.
        FleetHandle real = COMMONMGRVEHI_FindDvsDeviceByID(temp ? COMMONVEHICLE_GetDevInt(temp, 1) : 0);
        pane_.UpdateVehicleDevices(real, temp);
    }
    // The running watch lives in the CVehicleRunning singleton, so this call and
    // RemoveRunningWatch do not go through the pane.
    void AddRunningWatch(fleetbase::DeviceId device, const fleetbase::DeviceIdno& idno) override {
        CVehicleRunning::Instance().AddDevice(device, idno);
    }
    void RemoveRunningWatch(fleetbase::DeviceId device) override {
        CVehicleRunning::Instance().RemoveDevice(device);
    }
    // Not an override of the alarm interface: MessageCentreLinks calls it, which is why that class
    // holds this concrete type.
    bool IsLastCtrlCode18() const { return pane_.IsLastCtrlCode18(); }

private:
    fddevtree::CDlgPaneDev& pane_;
};

// The video area, for the alarm work.
class VideoAreaLinks final : public IAlarmVideoArea {
public:
    explicit VideoAreaLinks(CDlgPanePreview& video) : video_(video) {}

    void AlarmPreview(fleetbase::VehicleId vehicle, int channel, const _tagGPSVehicleAlarm& alarm,
                      const _tagAlarmAction& action) override {
        video_.AlarmPreview(vehicle, channel, action, PreviewAlarmText(alarm));
    }
    void CloseAlarmPreviewAll(fleetbase::VehicleId vehicle, int channel, int stream) override {
        video_.CloseAlarmPreviewAll(vehicle, channel, stream);
    }
    void OnNewPicture(FleetHandle device, const _tagGPSVehicleAlarm& alarm) override {
        video_.OnNewPicture(device, alarm);
        // and the alarm picture window of each page, in the edition that has one
        const _tagGPSFile record = PictureFileOfAlarm(alarm);
        // One file record, built once from the alarm, serves all pages. An index without a page
        // view is skipped.
        for (int i = 0; i < video_.PageCount(); ++i)
            if (CDlgPaneView* page = video_.GetPageView(i)) page->PassAlarmPicture(record);
    }

private:
    CDlgPanePreview& video_;
};

// The main window and the tools it owns, for the alarm work and the sound player.
class MainWindowLinks final : public IAlarmMainWindow, public IWavTips {
public:
    MainWindowLinks(CCorvanaDlg& frame, VideoArea& video) : frame_(frame), video_(video), wnd_(frame.m_hWnd) {}

    port::HWND Wnd() const override { return wnd_; }
    void ShowMsgTip(const std::wstring& text) override {
        // The namespace is needed: a plain ShowMsgTip would find this member first and not the
        // free function. The same goes for the leading :: in ShowPopupTip below.
        fdapp::ShowMsgTip(QString::fromStdWString(text), QString(), 0);
    }
    int ShowCountdownTip(int type, int reason, bool modal, int argument, const std::wstring& t1,
                         const std::wstring& t2) override {
        return frame_.ShowCountdownTip(type, reason, modal, argument, QString::fromStdWString(t1),
                                       QString::fromStdWString(t2));
    }
    void RestoreIfMinimised() override {
        // Only a minimised window is changed. Calling showNormal without the test would also take
        // a maximised window out of that state.
        if (QWidget* wnd = frame_.widget(); wnd && wnd->isMinimized()) wnd->showNormal();
    }
    void StartVoIP(fleetbase::DeviceId device, int kind, int channel) override {
        video_.StartDeviceCall(device, kind, channel);
    }
    // a text a device sent back ("[device] text") goes into the command window's log
    void CmdReceived(const std::wstring& line) override {
        CMainLaunchers* l = Launchers(frame_);
        IToolWindow* tool = l ? l->GetDlgCmdSend() : nullptr;
        // The tool hands out a general window pointer, so the cast checks that it really is the
        // command window. If the launchers, the tool or the window is absent, or the type differs,
        // the line is dropped.
        if (auto* w = tool ? dynamic_cast<fddevcmd::CDlgCmdSend*>(tool->Wnd()) : nullptr)
            w->AppendLog(QString::fromStdWString(line));
    }
    // kind-6 alarms announce media files: they join the media list
    void MediaListAdd(const _tagGPSVehicleAlarm& alarm) override {
        PassMediaFileAlarm(dynamic_cast<fdrecord::CDlgMediaList*>(frame_.GetDlgMediaList()), alarm);
    }
    void ShowPopupTip(const std::wstring& body, const std::wstring& title) override { ::ShowPopupTip(body, title); }

private:
    CCorvanaDlg& frame_;
    VideoArea& video_;
    port::HWND wnd_;
};

// The launchers' tip and event pane.
class LauncherLinks final : public ILauncherLinks {
public:
    LauncherLinks(MainWindowLinks& main, port::HWND eventPane) : main_(main), eventPane_(eventPane) {}
    port::HWND EventPaneWnd() const override { return eventPane_; }
    void ShowMsgTip(const std::wstring& text) override { main_.ShowMsgTip(text); }

private:
    MainWindowLinks& main_;
    port::HWND eventPane_;
};

// What the message centre's replies reach: the device pane's last control, the
// video area's previews, the event pane.
class MessageCentreLinks final : public IMessageCentreLinks {
public:
    MessageCentreLinks(DevicePaneLinks& devices, VideoAreaLinks& video, port::HWND eventPane)
        : devices_(devices), video_(video), eventPane_(eventPane) {}
    bool IsLastCtrlCode18() const override { return devices_.IsLastCtrlCode18(); }
    void CloseAlarmPreviewAll(fleetbase::VehicleId vehicle, int channel, int stream) override {
        video_.CloseAlarmPreviewAll(vehicle, channel, stream);
    }
    port::HWND EventPaneWnd() const override { return eventPane_; }

private:
    DevicePaneLinks& devices_;
    VideoAreaLinks& video_;
    port::HWND eventPane_;
};

// What the talk page reaches: the main window's tips, the live video's sound, the
// push-to-talk window and the event pane.
class VoipLinks final : public IVoipLinks {
public:
    VoipLinks(CCorvanaDlg& frame, VideoArea& video, MainWindowLinks& main, port::HWND eventPane)
        : frame_(frame), video_(video), main_(main), eventPane_(eventPane) {}
    void ShowMsgTip(const std::wstring& text) override { main_.ShowMsgTip(text); }
    bool IsSoundOn() const override { return video_.LiveSoundOn(); }
    void SoundOff() override { video_.LiveSoundOff(); }
    // a push-to-talk device's talkback opens the push-to-talk window
    void ShowPushToTalk(FleetHandle) override {
        // The device handle is ignored: the same window opens whichever device asked. Without the
        // main tools there are no launchers and nothing opens.
        if (CMainLaunchers* l = Launchers(frame_)) l->ShowKeshTalkBack();
    }
    port::HWND EventPaneWnd() const override { return eventPane_; }

private:
    CCorvanaDlg& frame_;
    VideoArea& video_;
    MainWindowLinks& main_;
    port::HWND eventPane_;
};

}  // namespace

// The session's links (made with the area, unlinked and destroyed with it).
struct MainHostArea::State {
    explicit State(CCorvanaDlg& f) : frame(f) {}
    CCorvanaDlg& frame;
    // The order of these members matters. C++ destroys them in reverse, so `voip`, `messages` and
    // `launchers` go before the `main`, `video` and `devices` adapters they hold references to.
    std::unique_ptr<EventPaneLinks> events;
    std::unique_ptr<DevicePaneLinks> devices;
    std::unique_ptr<VideoAreaLinks> video;
    std::unique_ptr<MainWindowLinks> main;
    std::unique_ptr<LauncherLinks> launchers;
    std::unique_ptr<MessageCentreLinks> messages;
    std::unique_ptr<VoipLinks> voip;
    // Not owned. It is remembered so that the destructor unlinks the very page that was linked;
    // null when the video area has no talk page.
    CDlgVoIP* talk = nullptr;  // the talk page linked to `voip`
};

MainHostArea::MainHostArea(CCorvanaDlg& frame, VideoArea& videoArea) : state_(std::make_unique<State>(frame)) {
    State& s = *state_;
    auto* events = static_cast<CDlgPaneEvent*>(frame.GetPaneEvent());
    // A pane object without a window counts as absent, because the adapter copies the handle at
    // once. The device pane below is tested the same way, the video pane only for null.
    if (events && events->m_hWnd) s.events = std::make_unique<EventPaneLinks>(*events);
    auto* dev = static_cast<fddevtree::CDlgPaneDev*>(frame.GetPaneDev());
    if (dev && dev->m_hWnd) s.devices = std::make_unique<DevicePaneLinks>(*dev);
    if (CDlgPanePreview* video = frame.GetPanePreview()) s.video = std::make_unique<VideoAreaLinks>(*video);
    s.main = std::make_unique<MainWindowLinks>(frame, videoArea);
    // Without an event pane this is an empty handle, and the three adapters made below carry that
    // empty handle for their whole life.
    const port::HWND eventPane = s.events ? s.events->Wnd() : port::HWND();
    s.launchers = std::make_unique<LauncherLinks>(*s.main, eventPane);
    // This adapter holds references to both others, so it needs both. With no device pane, for
    // example, `messages` stays null and AddMissing lists main.devicePane as well as
    // main.messageCentre.
    if (s.devices && s.video) s.messages = std::make_unique<MessageCentreLinks>(*s.devices, *s.video, eventPane);
    // The receivers get plain pointers, null for each adapter that was not made. State remains the
    // owner, so the pointers hold only until the destructor has run.
    if (CMainTools* tools = frame.GetMainTools())
        tools->Link(AlarmLinks{s.events.get(), s.devices.get(), s.video.get(), s.main.get()}, s.launchers.get(),
                    s.messages.get());
    CPlayWav::Instance().Link(s.main.get());
    s.voip = std::make_unique<VoipLinks>(frame, videoArea, *s.main, eventPane);
    if ((s.talk = videoArea.TalkPage())) s.talk->Link(s.voip.get());
}

// The body runs before `state_` is destroyed, so the adapters still exist while each receiver
// gives up its pointer. Freeing State first would leave the talk page, the sound player and the
// tools with dangling pointers.
MainHostArea::~MainHostArea() {
    State& s = *state_;
    if (s.talk) s.talk->Link(nullptr);
    CPlayWav::Instance().Link(nullptr);
    // The tools are asked for again rather than remembered, so if the frame no longer has any
    // there is nothing to unlink.
    if (CMainTools* tools = s.frame.GetMainTools()) tools->Link(AlarmLinks{}, nullptr, nullptr);
}

// Names are appended and the list is not cleared, so one list can collect the gaps of several
// areas.
void MainHostArea::AddMissing(std::vector<std::string>& missing) const {
    const State& s = *state_;
    auto need = [&missing](const char* name, bool set) {
        if (!set) missing.emplace_back(name);
    };
    need("main.eventPane", bool(s.events));
    need("main.devicePane", bool(s.devices));
    need("main.videoArea", bool(s.video));
    need("main.mainWindow", bool(s.main));
    need("main.messageCentre", bool(s.messages));
    // From here on the receivers themselves are asked, not State: a link that was made but later
    // replaced by null is reported too. Absent tools or an absent talk page count as missing.
    CMainTools* tools = s.frame.GetMainTools();
    need("main.tools", tools && tools->IsLinked());
    need("main.soundTips", CPlayWav::Instance().IsLinked());
    need("main.talkPage", s.talk && s.talk->IsLinked());
}

}  // namespace fdapp
