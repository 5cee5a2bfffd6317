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
#include "wiring.h"
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "client/devtree/dev_ctrl_mgr.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/devtree/virtual_group_mgr.h"
#include "client/devtree/dialogs/dlg_dev_list.h"
#include "main_tools.h"
#include "client/shell/main_wnd_host.h"
#include "client/shell/vehicle_running.h"
#include "client/messages/platform_message.h"
#include "fleetbase/common_map.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/common_settings.h"

namespace fdapp {

namespace {

CDlgPaneEvent* EventPane(const CCorvanaDlg& frame) {
    auto* pane = static_cast<CDlgPaneEvent*>(frame.GetPaneEvent());
    return pane && pane->m_hWnd ? pane : nullptr;
}

CMainLaunchers* Launchers(const CCorvanaDlg& frame) { return frame.GetMainTools() ? &frame.GetMainTools()->launchers() : nullptr; }

// What the alarm work (dispatch and linkage) asks of the event pane.
void WireAlarmWork(CCorvanaDlg& frame) {
    CCorvanaDlg* f = &frame;
    CMainWndHost& host = MainWndHost();
    host.addPushRecord = [f](std::vector<uint8_t> bytes) {
        CDlgPaneEvent* pane = EventPane(*f);
        if (!pane || bytes.size() < sizeof(CDlgPaneEvent::PushRecord)) return;
        auto record = std::make_unique<CDlgPaneEvent::PushRecord>();
        std::memcpy(record->bytes, bytes.data(), sizeof record->bytes);
        pane->AddPushRecord(std::move(record));
    };
    host.addCustomAlarmRecord = [f](std::vector<uint8_t> bytes) {
        CDlgPaneEvent* pane = EventPane(*f);
        if (!pane || bytes.size() < sizeof(_tagGPSVehicleAlarm)) return;
        auto record = std::make_unique<_tagGPSVehicleAlarm>();
        std::memcpy(static_cast<void*>(record.get()), bytes.data(), sizeof(_tagGPSVehicleAlarm));
        pane->AddCustomAlarmRecord(std::move(record));
    };
    host.addVehiRunning = [f](FleetHandle vehicle) {
        if (CDlgPaneEvent* pane = EventPane(*f); pane && vehicle)
            pane->AddVehiRunning(COMMONVEHICLE_GetDevInt(vehicle, 1), false, true);
    };
    host.delVehiRunning = [f](FleetHandle vehicle) {
        if (CDlgPaneEvent* pane = EventPane(*f); pane && vehicle) pane->DelVehiRunning(COMMONVEHICLE_GetDevInt(vehicle, 1));
    };
    host.locateVehiRunning = [f](int vehiId) {
        if (CDlgPaneEvent* pane = EventPane(*f)) pane->LocateVehiRunning(vehiId);
    };
    host.isVehiMonitored = [f](int vehiId) {
        CDlgPaneEvent* pane = EventPane(*f);
        return pane && pane->FindVehiRunning(vehiId) != nullptr;
    };
    host.showAlarmDeal = [f](const _tagGPSVehicleAlarm&) {
        if (CDlgPaneEvent* pane = EventPane(*f)) pane->ShowAlarmDeal();
    };
    // inter-platform messages (sub-types 22 to 32) become event lines of their own
    host.showMessageCentreEvent = [f](const _tagGPSVehicleAlarm& alarm) {
        const int subType = alarm.nAlarmSubType;
        if (subType < 22 || subType > 32) return;
        fdtopbar::FormatPlatformMessage(subType, reinterpret_cast<const uint8_t*>(&alarm), sizeof alarm,
                                        fdtopbar::DefaultPlatformTextSource(), [f](_tagEventInfo* record) {
                                            CDlgPaneEvent* pane = EventPane(*f);
                                            if (!pane || !pane->GetSafeHwnd()) return false;
                                            pane->AddEvent(record, 0);
                                            return true;
                                        });
    };
    // a vehicle control reply closes the vehicle's previews when the last control was 18
    host.isLastCtrlCode18 = [f] {
        auto* tree = dynamic_cast<fddevtree::CDlgPaneDev*>(f->GetPaneDev());
        return tree && tree->IsLastCtrlCode18();
    };
    // a push-to-talk device's talkback opens the push-to-talk window
    host.showPushToTalk = [f](FleetHandle) {
        if (CMainLaunchers* l = Launchers(*f)) l->ShowKeshTalkBack();
    };
    // a text a device sent back ("[device] text") goes into the command window's log
    host.cmdReceived = [f](const std::wstring& line) {
        CMainLaunchers* l = Launchers(*f);
        IToolWindow* tool = l ? l->GetDlgCmdSend() : nullptr;
        if (auto* w = tool ? dynamic_cast<fddevcmd::CDlgCmdSend*>(tool->Wnd()) : nullptr)
            w->AppendLog(QString::fromStdWString(line));
    };
}

// What the alarm work asks of the video area, the talk page, the device pane and
// the main window.
void WireMainHostPanes(CCorvanaDlg& frame) {
    auto* dev = static_cast<fddevtree::CDlgPaneDev*>(frame.GetPaneDev());
    CMainWndHost& h = MainWndHost();
    h.isSoundOn = [] { return LiveSoundOn(); };
    h.soundOff = [] { LiveSoundOff(); };
    h.startVoIP = [](int devId, int kind, int channel) { StartDeviceCall(devId, kind, channel); };
    h.showCountdownTip = [&frame](int type, int reason, bool modal, int argument, const std::wstring& t1,
                                  const std::wstring& t2) {
        return frame.ShowCountdownTip(type, reason, modal, argument, QString::fromStdWString(t1),
                                      QString::fromStdWString(t2));
    };
    h.restoreIfMinimised = [&frame] {
        if (QWidget* wnd = frame.widget(); wnd && wnd->isMinimized()) wnd->showNormal();
    };
    h.addRunningWatch = [](int devId, const std::string& idno) {
        CVehicleRunning::Instance().AddDevice(devId, idno.c_str());
    };
    h.removeRunningWatch = [](int devId) { CVehicleRunning::Instance().RemoveDevice(devId); };
    if (dev && dev->m_hWnd) {
        h.onDeviceOnline = [dev](FleetHandle, const _tagGPSVehicleAlarm& alarm) { dev->OnDeviceOnline(alarm); };
        h.updateDeviceAll = [dev](FleetHandle vehicle) { dev->UpdateDeviceAll(vehicle, 0, 0); };
        h.updateVehicleDevices = [dev](FleetHandle temp) {
            FleetHandle real = COMMONMGRVEHI_FindDvsDeviceByID(temp ? COMMONVEHICLE_GetDevInt(temp, 1) : 0);
            dev->UpdateVehicleDevices(real, temp);
        };
    }
}

}  // namespace

void WireMainHost(CCorvanaDlg& frame) {
    WireAlarmWork(frame);
    WireMainHostPanes(frame);
}

void UnwireMainHost() {
    CMainWndHost& host = MainWndHost();
    host.isSoundOn = nullptr;
    host.soundOff = nullptr;
    host.startVoIP = nullptr;
    host.showCountdownTip = nullptr;
    host.restoreIfMinimised = nullptr;
    host.addRunningWatch = nullptr;
    host.removeRunningWatch = nullptr;
    host.onDeviceOnline = nullptr;
    host.updateDeviceAll = nullptr;
    host.updateVehicleDevices = nullptr;
    host.addPushRecord = nullptr;
    host.addCustomAlarmRecord = nullptr;
    host.addVehiRunning = nullptr;
    host.delVehiRunning = nullptr;
    host.locateVehiRunning = nullptr;
    host.isVehiMonitored = nullptr;
    host.showAlarmDeal = nullptr;
    host.cmdReceived = nullptr;
    host.showMessageCentreEvent = nullptr;
    host.isLastCtrlCode18 = nullptr;
    host.showPushToTalk = nullptr;
}

void AddMissingMainHostLinks(std::vector<std::string>& missing) {
    auto need = [&missing](const char* name, bool set) {
        if (!set) missing.emplace_back(name);
    };
    const CMainWndHost& main = MainWndHost();
    need("main.addAlarm", bool(main.addAlarm));
    need("main.addPushRecord", bool(main.addPushRecord));
    need("main.addCustomAlarmRecord", bool(main.addCustomAlarmRecord));
    need("main.addVehiRunning", bool(main.addVehiRunning));
    need("main.locateVehiRunning", bool(main.locateVehiRunning));
    need("main.isVehiMonitored", bool(main.isVehiMonitored));
    need("main.delVehiRunning", bool(main.delVehiRunning));
    need("main.onDeviceOnline", bool(main.onDeviceOnline));
    need("main.updateDeviceAll", bool(main.updateDeviceAll));
    need("main.updateVehicleDevices", bool(main.updateVehicleDevices));
    need("main.isLastCtrlCode18", bool(main.isLastCtrlCode18));
    need("main.addRunningWatch", bool(main.addRunningWatch));
    need("main.removeRunningWatch", bool(main.removeRunningWatch));
    need("main.alarmPreview", bool(main.alarmPreview));
    need("main.closeAlarmPreviewAll", bool(main.closeAlarmPreviewAll));
    need("main.isSoundOn", bool(main.isSoundOn));
    need("main.soundOff", bool(main.soundOff));
    need("main.cmdReceived", bool(main.cmdReceived));
    need("main.mediaListAdd", bool(main.mediaListAdd));
    need("main.showMessageCentreEvent", bool(main.showMessageCentreEvent));
    need("main.showAlarmDeal", bool(main.showAlarmDeal));
    need("main.showMsgTip", bool(main.showMsgTip));
    need("main.showCountdownTip", bool(main.showCountdownTip));
    need("main.restoreIfMinimised", bool(main.restoreIfMinimised));
    need("main.showPushToTalk", bool(main.showPushToTalk));
    need("main.startVoIP", bool(main.startVoIP));
    need("main.onNewPicture", bool(main.onNewPicture));
    // (main.showPopupTip may stay empty: the program's own toast window shows the tip)
    need("main.mainWnd", main.mainWnd != port::HWND());
    need("main.eventPaneWnd", main.eventPaneWnd != port::HWND());
}

}  // namespace fdapp
