/*
 * Sets up and takes down the process-wide state that tests of alarms, launchers and recordings
 * need, and gathers what the code under test does into plain vectors. The recording classes stand
 * in for the panes and the main window, and write through a reference into one AlarmWorkSeen. The
 * fixture inherits that struct, so a test reads the results as its own members. SetUp builds
 * fleet, devices, windows and links in that order, because the links take the window handles when
 * they are made. TearDown must undo the singletons, since they outlive the fixture object.
 */
#pragma once
// A small fleet in the common library (vehicle i "V<i>" named "Van <i>", device
// "D<99+i>" of four channels), English texts, a private data root with local
// recordings written under it (no live session opens: the recordings only register),
// a window that collects what is posted to the event pane and to the main window,
// and links that record what the panes were asked to do.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "client/alarm/alarm_record.h"
#include "client/alarm/capture_schedule.h"
#include "client/shell/event_info.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "client/alarm/alarm_links.h"
#include "client/app/main_launchers.h"
#include "client/shell/lang_text.h"
#include "client/video/pv_data_recv.h"
#include "client/video/timer_manager.h"
#include "client/video/video_record.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "foundation/language.h"
#include "outside/recview/recview.h"
#include "port/codepage.h"
#include "port/ui/testing/uitest.h"
#include "support/temp_dir.h"
#include "support/sim_fleet.h"

namespace fdtest {

// Collects the messages posted to it; event records are copied and given back.
class CollectWnd : public portui::CWnd {
public:
    struct Event {
        int type, flag;
        std::wstring text;
    };
    CollectWnd() { Create(nullptr, QRect(0, 0, 10, 10), 0, portui::WS_POPUP); }
    // Destroying the window here, not in the base destructor, keeps this class's WindowProc and
    // its vectors alive for messages sent during destruction.
    ~CollectWnd() override { DestroyWindow(); }
    // Three outcomes: an event record goes to events only, a message the handler accepts is kept
    // nowhere, and the rest goes to messages and then to the base class. Count(kEventPaneAdd) is
    // therefore 0 however many events came in.
    portui::LRESULT WindowProc(portui::UINT m, portui::WPARAM w, portui::LPARAM l) override {
        if (m == kEventPaneAdd) {
            auto* e = reinterpret_cast<_tagEventInfo*>(w);
            events.push_back({e->type, e->flag, e->text});
            // The record goes back to the pool only after its fields were copied above; e must not
            // be touched after this.
            GetEventPool().Free(e);
            return 0;
        }
        // A handler that returns true swallows the message, so a test that also wants to count it
        // must count in the handler. Returning false lets it be recorded as usual.
        if (handler && handler(m, w, l)) return 0;
        messages.push_back({m, w, l});
        return portui::CWnd::WindowProc(m, w, l);
    }
    struct Msg {
        portui::UINT m;
        portui::WPARAM w;
        portui::LPARAM l;
    };
    std::vector<Event> events;
    std::vector<Msg> messages;
    std::function<bool(portui::UINT, portui::WPARAM, portui::LPARAM)> handler;
    // Each comparison adds 0 or 1: with messages A, B, A, Count(A) gives 2.
    int Count(portui::UINT m) const {
        int n = 0;
        for (auto& x : messages) n += x.m == m;
        return n;
    }
};

// What the alarm work asked of the panes and the main window, as strings and texts.
struct AlarmWorkSeen {
    struct Toast {
        std::wstring title, body;
    };
    // Lacks the second int passed to ShowCountdownTip, which the recorder drops.
    struct CountdownTip {
        int type, argument;
        bool modal;
        std::wstring text1, text2;
    };
    std::vector<std::string> calls;   // event lines, previews, the monitor list
    std::vector<std::string> others;  // the rest of the panes' calls
    // Filled by both RecordingMain and RecordingLaunchers, so an entry does not tell which of the
    // two links was asked.
    std::vector<std::wstring> tips;
    std::vector<Toast> toasts;
    std::vector<int> messageEvents;  // sub-types
    std::vector<CountdownTip> countdownTips;
    std::vector<std::tuple<int, int, int>> voip;  // device id, kind, channel
};

// The event pane, the device pane, the video area and the main window as the alarm
// work sees them, recording into an AlarmWorkSeen.
class RecordingEvents final : public IAlarmEventPane {
public:
    // The handle is taken once, so the window must exist by now and must outlive every use of
    // Wnd().
    RecordingEvents(AlarmWorkSeen& seen, port::HWND wnd) : seen_(seen), wnd_(wnd) {}
    port::HWND Wnd() const override { return wnd_; }
    void AddAlarm(const _tagGPSVehicleAlarm& a) override { seen_.calls.push_back("addAlarm:" + alarmrec::Guid(a)); }
    void AddPushRecord(std::vector<uint8_t>) override { seen_.others.push_back("pushRecord"); }
    void AddCustomAlarmRecord(std::vector<uint8_t>) override { seen_.others.push_back("customRecord"); }
    // Recorded without the vehicle; a test that needs to know which one has to look at the
    // "locate:" entry, which carries the vehicle id.
    void AddVehiRunning(FleetHandle) override { seen_.calls.push_back("monitor"); }
    void LocateVehiRunning(fleetbase::VehicleId v) override { seen_.calls.push_back("locate:" + std::to_string(v.value)); }
    // The fixed false means the alarm work finds no vehicle monitored, even after AddVehiRunning
    // was called for it.
    bool IsVehiMonitored(fleetbase::VehicleId) const override { return false; }
    void DelVehiRunning(FleetHandle) override { seen_.others.push_back("unmonitor"); }
    void ShowAlarmDeal(const _tagGPSVehicleAlarm&) override { seen_.others.push_back("deal"); }
    void ShowMessageCentreEvent(const _tagGPSVehicleAlarm& a) override { seen_.messageEvents.push_back(a.nAlarmSubType); }

private:
    AlarmWorkSeen& seen_;
    port::HWND wnd_;
};

// Writes to others only, so device updates never disturb a test that compares calls as an exact
// sequence.
class RecordingDevices final : public IAlarmDevicePane {
public:
    explicit RecordingDevices(AlarmWorkSeen& seen) : seen_(seen) {}
    void OnDeviceOnline(FleetHandle, const _tagGPSVehicleAlarm&) override { seen_.others.push_back("online"); }
    void UpdateDeviceAll(FleetHandle) override { seen_.others.push_back("updateDevice"); }
    void UpdateVehicleDevices(FleetHandle) override { seen_.others.push_back("updateVehicle"); }
    void AddRunningWatch(fleetbase::DeviceId d, const fleetbase::DeviceIdno&) override {
        seen_.others.push_back("watch:" + std::to_string(d.value));
    }
    void RemoveRunningWatch(fleetbase::DeviceId d) override { seen_.others.push_back("unwatch:" + std::to_string(d.value)); }

private:
    AlarmWorkSeen& seen_;
};

class RecordingVideo final : public IAlarmVideoArea {
public:
    explicit RecordingVideo(AlarmWorkSeen& seen) : seen_(seen) {}
    // Shares calls with the event pane, which keeps the order between the two visible. Vehicle 1
    // on channel 2 gives "preview:1:2"; the alarm and the action are not recorded.
    void AlarmPreview(fleetbase::VehicleId v, int c, const _tagGPSVehicleAlarm&, const _tagAlarmAction&) override {
        seen_.calls.push_back("preview:" + std::to_string(v.value) + ":" + std::to_string(c));
    }
    void CloseAlarmPreviewAll(fleetbase::VehicleId v, int c, int s) override {
        seen_.calls.push_back("close:" + std::to_string(v.value) + ":" + std::to_string(c) + ":" + std::to_string(s));
    }
    void OnNewPicture(FleetHandle, const _tagGPSVehicleAlarm&) override { seen_.others.push_back("newPicture"); }

private:
    AlarmWorkSeen& seen_;
};

class RecordingMain final : public IAlarmMainWindow {
public:
    RecordingMain(AlarmWorkSeen& seen, port::HWND wnd) : seen_(seen), wnd_(wnd) {}
    port::HWND Wnd() const override { return wnd_; }
    void ShowMsgTip(const std::wstring& text) override { seen_.tips.push_back(text); }
    int ShowCountdownTip(int type, int, bool modal, int argument, const std::wstring& t1,
                         const std::wstring& t2) override {
        seen_.countdownTips.push_back({type, argument, modal, t1, t2});
        return 0;
    }
    void RestoreIfMinimised() override { seen_.others.push_back("restore"); }
    void StartVoIP(fleetbase::DeviceId d, int kind, int channel) override { seen_.voip.emplace_back(d.value, kind, channel); }
    void CmdReceived(const std::wstring&) override { seen_.others.push_back("cmdReceived"); }
    void MediaListAdd(const _tagGPSVehicleAlarm&) override { seen_.others.push_back("media"); }
    // The parameters come as body, title, while Toast holds title, body; the initialiser swaps
    // them on purpose.
    void ShowPopupTip(const std::wstring& body, const std::wstring& title) override {
        seen_.toasts.push_back({title, body});
    }

private:
    AlarmWorkSeen& seen_;
    port::HWND wnd_;
};

class RecordingLaunchers final : public ILauncherLinks {
public:
    RecordingLaunchers(AlarmWorkSeen& seen, port::HWND eventPane) : seen_(seen), eventPane_(eventPane) {}
    port::HWND EventPaneWnd() const override { return eventPane_; }
    void ShowMsgTip(const std::wstring& text) override { seen_.tips.push_back(text); }

private:
    AlarmWorkSeen& seen_;
    port::HWND eventPane_;
};

// AlarmWorkSeen is a base, not a member, so it is built before the recorders that refer to it and
// destroyed after them.
class MainToolsFixture : public ::testing::Test, public AlarmWorkSeen {
protected:
    // A derived fixture calls this before its own set-up, as TalkFixture does, because home_ and
    // the fleet are then ready for it.
    void SetUp() override {
        uitest::App();
        ::setenv("FLEETDESK_HOME", home_.path().c_str(), 1);
        ::setenv("FLEETDESK_AUDIO_DEVICE", "null", 1);
        COMMONCONFIG_Initialize(0);
        COMMONINI_Initialize();
        COMMONCONFIG_Initialize(1);
        CLanguage::GetInstance()->SetLangFile(FD_SOURCE_DIR "/res/Language/english");
        _tagUserPrivilege all;  // mode 0: every right
        COMMONPRIVILEGE_SetUserPrivilege(all);
        LoadClientFleet(3);
        // Vehicle ids run from 1 to 3, matching LoadClientFleet(3). A vehicle without device info
        // is skipped silently and keeps its channel count.
        for (int i = 1; i <= 3; ++i)
            if (_tagGPSDevInfo* info = COMMONVEHICLE_GetDeviceInfo(COMMONMGRVEHI_FindDvsDeviceByID(i))) info->ucChnCount = 4;
        // the same devices in the device manager (found by identity and id)
        std::vector<FleetHandle> devices;
        for (int i = 1; i <= 3; ++i) {
            const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
            _tagGPSVehiDevRelation r;
            // Device ids are 10, 20 and 30, apart from vehicle ids 1, 2 and 3, so mixing the two
            // up shows in the recorded strings. For i = 2 the relation ties device 20, "D101", to
            // "V2".
            r.nID = 10 * i;
            std::strncpy(r.szDevIDNO, ("D" + std::to_string(99 + i)).c_str(), 31);
            std::strncpy(r.szVehiIDNO, ("V" + std::to_string(i)).c_str(), 31);
            std::strncpy(r.szChnList, "1,2,3,4", 39);
            r.nDevType = 1;
            COMMONDEV_SetDevRelationInfo(d, &r);
            devices.push_back(d);
        }
        // Hands the three handles over in one call; COMMONMGRDEV_FreeDevInfo in TearDown is the
        // counterpart.
        COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
        eventPane = std::make_unique<CollectWnd>();
        mainWnd = std::make_unique<CollectWnd>();
        linkEvents = std::make_unique<RecordingEvents>(*this, eventPane->GetSafeHwnd());
        linkDevices = std::make_unique<RecordingDevices>(*this);
        linkVideo = std::make_unique<RecordingVideo>(*this);
        linkMain = std::make_unique<RecordingMain>(*this, mainWnd->GetSafeHwnd());
        // Uses the same window as linkEvents, so events posted by launchers and by alarm work land
        // in one list, eventPane->events.
        linkLaunchers = std::make_unique<RecordingLaunchers>(*this, eventPane->GetSafeHwnd());
        // Must be in place before a test starts a recording; TearDown puts the null function back.
        CPVDataRecv::SetOpenFunction(&NoLiveSession);
        // A failure here leaves SetUp at once and skips the test body, but gtest still runs
        // TearDown.
        ASSERT_EQ(RECVIEW_Initialize(0, port::Utf8ToWide(home_.path().string() + "/rec/").c_str(), 0, 0, 0), 0);
        // The schedule is a singleton, so entries from an earlier test in the same process would
        // otherwise still be there.
        CCaptureSchedule::Instance().Clear();
    }
    // Recordings are closed first, while the replaced open function and RECVIEW are still in
    // place. A derived fixture stops its own servers and calls, then calls this last.
    void TearDown() override {
        CVideoRecord::Instance().CloseAll();
        CVideoDataRecv::Instance().Clear();
        // the timed entries a test left expire unreported
        auto& timers = CTimerManager::Instance();
        // The order matters: the timer manager is stopped and its callback removed before the
        // pass, so leftover entries run out without calling into a finished test.
        timers.Stop();
        timers.SetExpiryCallback(nullptr, nullptr);
        // Moves the clock 2^40 units ahead, about 1.1 million million, so that ordinary deadlines
        // lie in the past for the single RunPass below. The offset then returns to 0, or later
        // tests would see their entries expire at once.
        timers.SetClockOffset(int64_t(1) << 40);
        timers.RunPass();
        timers.SetClockOffset(0);
        CPVDataRecv::SetOpenFunction(nullptr);
        RECVIEW_UnInitialize();
        CCaptureSchedule::Instance().Clear();
        // Created by its member initialiser, not by SetUp; gtest builds a new fixture object for
        // each test, so the next one has its own.
        transfers.reset();
        eventPane.reset();
        mainWnd.reset();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }

    // An alarm record of device "D<99+vehicle>".
    static _tagGPSVehicleAlarm Alarm(int vehicle, int type, int subType = 0, const char* guid = "g1") {
        // Zeroing the record first leaves unset fields at 0. Alarm(2, 113, 3) gives device "D101",
        // type 113, sub-type 3 and guid "g1"; pass different guids when a test must tell two
        // alarms apart. Types and sub-types have to fit in 16 signed bits.
        _tagGPSVehicleAlarm a{};
        const std::string idno = "D" + std::to_string(99 + vehicle);
        std::strncpy(a.szDevIDNO, idno.c_str(), 31);
        std::strncpy(a.szGuid, guid, 35);
        a.nAlarmType = int16_t(type);
        a.nAlarmSubType = int16_t(subType);
        return a;
    }

    // The live session of a recording does not open here.
    static int NoLiveSession(const char*, int, int, int, int, uint32_t*) { return 1; }

    // The recording links, for the alarm work under test.
    AlarmLinks Links() const { return {linkEvents.get(), linkDevices.get(), linkVideo.get(), linkMain.get()}; }

    // Declared first among these members and so destroyed last, after the windows and links below.
    TempDir home_;
    std::unique_ptr<CollectWnd> eventPane, mainWnd;
    // the upgrade and file windows the launchers show (without an owner here)
    std::unique_ptr<fdtransfer::CTransferWindows> transfers = std::make_unique<fdtransfer::CTransferWindows>(nullptr);
    // The links stay until the fixture object goes, but the windows behind their handles end in
    // TearDown. Links() hands out plain pointers to them, which are null before SetUp.
    std::unique_ptr<RecordingEvents> linkEvents;
    std::unique_ptr<RecordingDevices> linkDevices;
    std::unique_ptr<RecordingVideo> linkVideo;
    std::unique_ptr<RecordingMain> linkMain;
    std::unique_ptr<RecordingLaunchers> linkLaunchers;
};

}  // namespace fdtest
