#pragma once
// A small fleet in the common library (vehicle i "V<i>" named "Van <i>", device
// "D<99+i>" of four channels), English texts, a private data root with local
// recordings written under it (no live session opens: the recordings only register),
// a window that collects what is posted to the event pane and to the main window,
// and host hooks that record what the panes were asked to do.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/alarm/alarm_record.h"
#include "client/alarm/capture_schedule.h"
#include "client/shell/event_info.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "client/shell/main_wnd_host.h"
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
    ~CollectWnd() override { DestroyWindow(); }
    portui::LRESULT WindowProc(portui::UINT m, portui::WPARAM w, portui::LPARAM l) override {
        if (m == kEventPaneAdd) {
            auto* e = reinterpret_cast<_tagEventInfo*>(w);
            events.push_back({e->type, e->flag, e->text});
            GetEventPool().Free(e);
            return 0;
        }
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
    int Count(portui::UINT m) const {
        int n = 0;
        for (auto& x : messages) n += x.m == m;
        return n;
    }
};

class MainToolsFixture : public ::testing::Test {
protected:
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
        for (int i = 1; i <= 3; ++i)
            if (_tagGPSDevInfo* info = COMMONVEHICLE_GetDeviceInfo(COMMONMGRVEHI_FindDvsDeviceByID(i))) info->ucChnCount = 4;
        // the same devices in the device manager (found by identity and id)
        std::vector<FleetHandle> devices;
        for (int i = 1; i <= 3; ++i) {
            const FleetHandle d = COMMONFACTORYDEV_CreateObject(1);
            _tagGPSVehiDevRelation r;
            r.nID = 10 * i;
            std::strncpy(r.szDevIDNO, ("D" + std::to_string(99 + i)).c_str(), 31);
            std::strncpy(r.szVehiIDNO, ("V" + std::to_string(i)).c_str(), 31);
            std::strncpy(r.szChnList, "1,2,3,4", 39);
            r.nDevType = 1;
            COMMONDEV_SetDevRelationInfo(d, &r);
            devices.push_back(d);
        }
        COMMONMGRDEV_AdoptDevInfo(devices.data(), int(devices.size()));
        eventPane = std::make_unique<CollectWnd>();
        mainWnd = std::make_unique<CollectWnd>();
        auto& host = MainWndHost();
        host = CMainWndHost{};
        host.eventPaneWnd = eventPane->GetSafeHwnd();
        host.mainWnd = mainWnd->GetSafeHwnd();
        host.addAlarm = [this](const _tagGPSVehicleAlarm& a) { calls.push_back("addAlarm:" + alarmrec::Guid(a)); };
        host.showMsgTip = [this](const std::wstring& t) { tips.push_back(t); };
        host.showPopupTip = [this](const std::wstring& body, const std::wstring& title) {
            toasts.push_back({title, body});
        };
        host.alarmPreview = [this](int v, int c, const _tagGPSVehicleAlarm&, const _tagAlarmAction&) {
            calls.push_back("preview:" + std::to_string(v) + ":" + std::to_string(c));
        };
        host.closeAlarmPreviewAll = [this](int v, int c, int s) {
            calls.push_back("close:" + std::to_string(v) + ":" + std::to_string(c) + ":" + std::to_string(s));
        };
        host.addVehiRunning = [this](FleetHandle) { calls.push_back("monitor"); };
        host.locateVehiRunning = [this](int v) { calls.push_back("locate:" + std::to_string(v)); };
        CPVDataRecv::SetOpenFunction(&NoLiveSession);
        ASSERT_EQ(RECVIEW_Initialize(0, port::Utf8ToWide(home_.path().string() + "/rec/").c_str(), 0, 0, 0), 0);
        CCaptureSchedule::Instance().Clear();
    }
    void TearDown() override {
        MainWndHost() = CMainWndHost{};
        CVideoRecord::Instance().CloseAll();
        CVideoDataRecv::Instance().Clear();
        // the timed entries a test left expire unreported
        auto& timers = CTimerManager::Instance();
        timers.Stop();
        timers.SetExpiryCallback(nullptr, nullptr);
        timers.SetClockOffset(int64_t(1) << 40);
        timers.RunPass();
        timers.SetClockOffset(0);
        CPVDataRecv::SetOpenFunction(nullptr);
        RECVIEW_UnInitialize();
        CCaptureSchedule::Instance().Clear();
        transfers.reset();
        eventPane.reset();
        mainWnd.reset();
        fleetbase::fleet::CVehicleBaseMgr::Instance().Clear();
        COMMONMGRDEV_FreeDevInfo();
    }

    // An alarm record of device "D<99+vehicle>".
    static _tagGPSVehicleAlarm Alarm(int vehicle, int type, int subType = 0, const char* guid = "g1") {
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

    struct Toast {
        std::wstring title, body;
    };
    TempDir home_;
    std::unique_ptr<CollectWnd> eventPane, mainWnd;
    // the upgrade and file windows the launchers show (without an owner here)
    std::unique_ptr<fdtransfer::CTransferWindows> transfers = std::make_unique<fdtransfer::CTransferWindows>(nullptr);
    std::vector<std::string> calls;
    std::vector<std::wstring> tips;
    std::vector<Toast> toasts;
};

}  // namespace fdtest
