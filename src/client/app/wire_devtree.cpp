// The device tree's hooks into the session's other panes: the device pane reaches the
// video area, the event pane, the main window's alarm work and launchers, the track
// window, the tool pane's status page and the channel-group pane through these.
#include <QtCore/QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/controls/dlg_dev_combobox.h"
#include "client/controls/msg_tip.h"
#include "client/topbar/top_tag_host.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/log_file.h"
#include "client/alarm/ui/dlg_pane_event.h"
#include "client/devcmd/config/dlg_paramer_conf.h"
#include "client/devcmd/config/dlg_report_interval.h"
#include "client/devcmd/config/dlg_motion_detect.h"
#include "client/devcmd/offline/dlg_ofl_task.h"
#include "client/devcmd/transfer/transfer_windows.h"
#include "client/devcmd/devcmd_ui.h"
#include "client/devcmd/offline/dlg_send_wifi_area_conf.h"
#include "client/devcmd/offline/dlg_send_offline_dev_conf.h"
#include "client/record/media/dlg_task_query.h"
#include "client_app.h"
#include "client/record/media/down_snapshot.h"
#include "client/devcmd/dlg_business_time.h"
#include "client/devcmd/dlg_cmd_send.h"
#include "client/devcmd/dlg_dev_rename.h"
#include "client/devcmd/dlg_dev_send_message.h"
#include "client/devcmd/dlg_send_cmd.h"
#include "client/devcmd/dlg_send_ctrl_set.h"
#include "client/devcmd/dlg_send_sms.h"
#include "client/devtree/dev_user_info.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "client/messages/jt809_business.h"
#include "tool_windows.h"
#include "client/alarm/ui/jt808_windows.h"
#include "main_window.h"
#include "dlg_pane_cam.h"
#include "dlg_pane_nav.h"
#include "edition_behaviours.h"
#include "session_areas.h"
#include "wiring.h"
#include "client/devtree/pane_links.h"
#include "client/menus/menu_manager.h"
#include "outside/jt808plug/jt808_body.h"
#include "platlink/platlink.h"
#include "client/devtree/virtual_group_mgr.h"
#include "client/devtree/dialogs/channel_groups.h"
#include "client/devtree/dialogs/dev_pane_launch.h"
#include "client/devtree/dialogs/dlg_db_search.h"
#include "client/devtree/dialogs/dlg_dev_status.h"
#include "client/devtree/dialogs/dlg_pane_channel_group.h"
#include "client/map/ui/dlg_pane_map.h"
#include "client/map/ui/dlg_pane_track_new.h"
#include "client/shell/sub_vehi.h"
#include "app_msg_tip.h"
#include "client/shell/lang_text.h"
#include "client/messages/popup_toast.h"
#include "main_tools.h"
#include "client/video/dlg_pane_preview.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/gps_records.h"
#include "fleetbase/common_settings.h"

namespace fdapp {

namespace {

CDlgPaneEvent* EventPane(const CCorvanaDlg& frame) { return static_cast<CDlgPaneEvent*>(frame.GetPaneEvent()); }
CDlgPaneMap* MapPane(const CCorvanaDlg& frame) { return static_cast<CDlgPaneMap*>(frame.GetPaneMap()); }
CMainTools* Shell(const CCorvanaDlg& frame) { return frame.GetMainTools(); }

// The event pane's operation when the pane exists.
template <class F>
void OnEventPane(const CCorvanaDlg& frame, F f) {
    if (CDlgPaneEvent* pane = EventPane(frame)) f(*pane);
}

// ---- the device command windows as the launchers keep them ----

// Texts (kind 1) or transparent data (kind 4096): targets replace the list.
class CmdSendTool : public ToolWindow<fddevcmd::CDlgCmdSend> {
public:
    CmdSendTool(int kind, portui::CWnd* parent) : ToolWindow(fddevcmd::CDlgCmdSend::IDD, parent) {
        if (made_) dlg_.SetSendType(kind);
    }
    void AddTarget(const fddevcmd::CmdTarget& target, int) override { dlg_.AddDevices(target); }
    bool IsBusy() override { return dlg_.pending(); }
};

// Dispatch: (name, device id) entries from the launchers, listed as their vehicles, ticked.
class DispatchTool : public ToolWindow<fddevcmd::CDlgSendCMD> {
public:
    using ToolWindow::ToolWindow;
    void FillDevices(const std::vector<std::pair<std::wstring, fleetbase::DeviceId>>& devices) override {
        std::vector<fddevcmd::CDlgSendCMD::Entry> entries;
        entries.reserve(devices.size());
        for (const auto& [name, deviceId] : devices)
            if (const FleetHandle v = COMMONMGRVEHI_FindVechicleFromDevID(deviceId.value))
                entries.push_back({fleetbase::VehicleIdOf(v), name});
        dlg_.SetVehicles(entries);
    }
    void AddTarget(const fddevcmd::CmdTarget& target, int) override { dlg_.AddTargets(target); }
    bool IsBusy() override { return dlg_.busy(); }
};

// SMS: a device's vehicle or the tree's targets.
class SmsTool : public ToolWindow<fddevcmd::CDlgSendSMS> {
public:
    using ToolWindow::ToolWindow;
    // A device (the map's vehicle menu hands its device): the window lists the vehicle
    // it is mounted in, with no login asked; a device of no known vehicle adds nothing.
    void AddTarget(const fddevcmd::CmdTarget& target, int) override {
        if (target.kind() != fddevcmd::CmdTarget::Kind::kDevice) return dlg_.AddTargets(target);
        const FleetHandle v = fleetbase::VehicleOfDevice(target.device());
        if (!v) {
            CLogFileA::GetInstance()->WriteLog(2, "SMS window: device %d is in no known vehicle", target.device().value);
            return;
        }
        dlg_.AddDevice(fleetbase::VehicleIdOf(v));
    }
};

class DevSendMessageTool : public ToolWindow<fddevcmd::CDlgDevSendMessage> {
public:
    using ToolWindow::ToolWindow;
    void AddTarget(const fddevcmd::CmdTarget& target, int) override { dlg_.AddDevices(target); }
};

template <class Tool, class... Args>
ToolFactory DevCmdFactory(Args... args) {
    return [args...](portui::CWnd* parent) -> std::unique_ptr<IToolWindow> {
        auto tool = std::make_unique<Tool>(args..., parent);
        if (!tool->Wnd()) return nullptr;
        return tool;
    };
}

// What a command window opened for the menu's item is aimed at: the chosen device
// (else the vehicle), the group, the virtual group or the fleet (its root item only).
// Any other kind is no target: it never becomes the fleet.
fddevcmd::CmdTarget CommandTarget(const devtree_dialogs::LaunchTarget& t) {
    switch (t.kind) {
    case 1: return fddevcmd::CmdTarget::Fleet();
    case 2: {
        const devtree_dialogs::GroupId group = devtree_dialogs::IdAs<devtree_dialogs::GroupId>(t.id);
        return group.value > 0 ? fddevcmd::CmdTarget::Group(group.value) : fddevcmd::CmdTarget();
    }
    case 3: return t.device ? fddevcmd::CmdTarget::Device(t.device) : fddevcmd::CmdTarget::Vehicle(t.vehicle);
    case 4: {
        const devtree_dialogs::VirtualGroupNo group = devtree_dialogs::IdAs<devtree_dialogs::VirtualGroupNo>(t.id);
        return group ? fddevcmd::CmdTarget::VirtualGroup(group.value) : fddevcmd::CmdTarget();
    }
    default: return fddevcmd::CmdTarget();
    }
}

// The identity of the target's device: the one chosen, else the vehicle's main device.
std::string DeviceIdnoOf(const devtree_dialogs::LaunchTarget& t) {
    FleetHandle device = t.device ? COMMONMGRDEV_FindDvsDeviceByID(t.device.value) : FleetHandle{};
    if (!device)
        if (const FleetHandle v = fleetbase::VehicleHandle(t.vehicle))
            device = COMMONVEHICLE_GetDevInfo(v, 1);
    const char* idno = device ? COMMONDEV_GetIDNOForChar(device) : nullptr;
    return idno ? std::string(idno) : std::string();
}

// The offline senders' link to the platform's history page (the session's address,
// read when the operator asks for the page).
class OfflineHistoryPage final : public fdofl::IOflHistoryPage {
public:
    std::string HistoryUrl() override {
        CTavoClientApp* app = CTavoClientApp::Get();
        return app ? app->GetWebUrlSession(0) : std::string();
    }
};
fdofl::IOflHistoryPage& OfflineHistory() {
    static OfflineHistoryPage page;  // holds nothing: valid for the program's run
    return page;
}

// A channel's snapshot as the motion-area editor asks for it. The snapshot finds the
// channel's device through its vehicle: it is aimed at a vehicle's channel.
class ChannelPicture final : public fdrecord::CDownSnapshot {
public:
    std::string Path() { return GetPath(); }
    void AimAt(fleetbase::VehicleId vehicle, int channel) { SetDevice(vehicle, channel); }
    fleetbase::VehicleId Vehicle() const { return GetVehicleId(); }
};

// The parameter dialog's "send offline" (edition 21): the parameter files go to the
// platform as offline tasks of the devices the operator picks.
class OfflineConfigSender final : public fdcfg::IOfflineConfigSender {
public:
    void Run(portui::CWnd* parent, fdcfg::CPluginDeviceConfigEntity* plugin, const std::wstring& first,
             const std::wstring& second) override {
        fdofl::ShowSendOfflineDevConf(plugin, first, second, OfflineHistory(), parent);
    }
};

// What the device command windows the launchers open reach of the session: the main
// window while the session runs (none after: the registrations stay until the next
// session makes its own).
struct CommandWindowsParent {
    CCorvanaDlg* frame = nullptr;
    OfflineConfigSender offline;
};

void AddDeviceCommandWindows(ToolTable& table, const std::shared_ptr<CommandWindowsParent>& parent) {
    table.Set(ToolId::CmdSend, DevCmdFactory<CmdSendTool>(1));
    table.Set(ToolId::TransDataSend, DevCmdFactory<CmdSendTool>(4096));
    table.Set(ToolId::SendCMD, DevCmdFactory<DispatchTool>(portui::UINT(fddevcmd::CDlgSendCMD::IDD)));
    table.Set(ToolId::SendSMS, DevCmdFactory<SmsTool>(portui::UINT(fddevcmd::CDlgSendSMS::IDD)));
    table.Set(ToolId::DevSendMessage, DevCmdFactory<DevSendMessageTool>(portui::UINT(fddevcmd::CDlgDevSendMessage::IDD)));
    table.Set(ModalId::DoDevStatus, [parent](const ModalArgs& a) {
        return fddevcmd::ShowDoDevStatus(parent->frame, a.device, a.value);
    });
    // the device menu's parameter configuration (kind 0) and encoding parameters (1);
    // edition 21 sends the parameters to offline devices through the platform
    table.Set(ModalId::ParamConfig, [parent](const ModalArgs& a) {
        return fdcfg::ShowParamConfig(parent->frame, a.device, a.value, &parent->offline);
    });
}

fddevcmd::CDlgDevSendMessage* DevSendMessage(const CCorvanaDlg& frame) {
    CMainTools* shell = Shell(frame);
    IToolWindow* tool = shell ? shell->launchers().Ensure(ToolId::DevSendMessage) : nullptr;
    return tool ? dynamic_cast<fddevcmd::CDlgDevSendMessage*>(tool->Wnd()) : nullptr;
}

// The device pane's business requests to the superior platform (types 1 to 4): all
// but type 3 ask the time range first; the reply goes to the device pane, which waits
// for this request's reply only. A request the platform client refuses is said so.
void SendBusinessRequest(CCorvanaDlg& frame, const std::shared_ptr<fdtopbar::CJT809Business>& business, int type,
                         fleetbase::VehicleId vehicle) {
    const FleetHandle v = fleetbase::VehicleHandle(vehicle);
    auto* pane = dynamic_cast<fddevtree::CDlgPaneDev*>(frame.GetPaneDev());
    if (!v || !pane) return;
    business->SetNotify(pane->m_hWnd, fddevtree::WM_DEV_MNGREPLY);
    pane->AwaitBusinessReply(business);
    const char* idno = COMMONVEHICLE_GetVehicleIDNOForChar(v);
    bool cancelled = false;
    const int sent = business->SendRequest(type, fleetbase::VehicleIdno(idno),
                                           [&frame, &cancelled](fdtopbar::RequestTime& begin, fdtopbar::RequestTime& end) {
        fddevcmd::CDlgBusinessTime dlg(&frame);
        if (dlg.DoModal() != portui::IDOK) {
            cancelled = true;
            return false;
        }
        const fddevcmd::SysTime b = dlg.GetBeginTime(), e = dlg.GetEndTime();
        begin = {b.year, b.month, b.day, b.hour, b.minute, b.second};
        end = {e.year, e.month, e.day, e.hour, e.minute, e.second};
        return true;
    });
    if (sent != 0 && !cancelled) fdclient::ShowMsgTip(QString::fromStdWString(IDIRErrorString(101)));
}

// The menu commands whose windows this system does not make, with the text number of
// the reason: the terminal command windows of the JT/T 808 window library by the
// device menu's command (the library makes some kinds only; the vehicle call 33109
// needs a call the library does not offer).
int CommandUnavailable(portui::UINT command) {
    static const std::map<portui::UINT, int> kinds = {
        {33044, 0},  {33048, 1},  {33049, 2},  {33050, 3},  {33055, 4},  {33056, 5},  {33057, 6},  {33060, 7},
        {33064, 8},  {33065, 9},  {33067, 10}, {33071, 12}, {33079, 13}, {33080, 14}, {33081, 15}, {33082, 16},
        {33083, 17}, {33084, 18}, {33085, 19}, {33087, 20}, {33094, 21}, {33095, 22}, {33096, 23}, {33099, 24},
        {33098, 25}, {33097, 26}, {33100, 27}, {33101, 28}, {33103, 29}, {33105, 30}, {33111, 31}, {33233, 33},
        {33260, 35}};
    if (command == 33109) return 90002;
    const auto it = kinds.find(command);
    return it != kinds.end() && !jt808::IsWindowTypeMade(it->second) ? 90002 : 0;
}

// The cost statistics of the tree's selection: its vehicles in the bottom bar's
// statistics window, named after the fleet, the group or the virtual group.
void ShowDevStatistics(const CCorvanaDlg& frame, const devtree_dialogs::LaunchTarget& t) {
    CDlgBottom* bottom = frame.GetDlgBottom();
    if (!bottom) return;
    std::map<std::string, FleetHandle> vehicles;
    auto add = [&vehicles](FleetHandle v) {
        const char* idno = v ? COMMONVEHICLE_GetVehicleIDNOForChar(v) : nullptr;
        if (idno && *idno) vehicles.emplace(idno, v);
    };
    QString title = QString::fromStdWString(LangText(11003));
    FleetHandle* list = nullptr;
    int count = 0;
    if (t.kind == 3) {
        add(fleetbase::VehicleHandle(t.vehicle));
    } else if (t.kind == 4) {
        const devtree_dialogs::VirtualGroupNo number = devtree_dialogs::IdAs<devtree_dialogs::VirtualGroupNo>(t.id);
        if (const fddevtree::VirtualGroup* g = number ? fddevtree::CVirtualGroupMgr::Instance().FindGroup(number.value) : nullptr) {
            for (fleetbase::VehicleId id : g->order) add(fleetbase::VehicleHandle(id));
            title = g->name;
        }
    } else if (t.kind == 1 || t.kind == 2) {  // no other kind stands for the fleet
        if (t.kind == 2) {
            const int id = devtree_dialogs::IdAs<devtree_dialogs::GroupId>(t.id).value;
            if (id > 0 && COMMONMGRVEHI_CheckGroupID(id)) COMMONMGRVEHI_GetGroupAllDev(id, &list, count, 17, 273, 273);
            if (const FleetHandle group = id > 0 ? COMMONMGRVEHI_FindDvsGroupByID(id) : FleetHandle{})
                title = QString::fromStdWString(COMMONGROUP_GetGroupName(group));
        } else {
            COMMONMGRVEHI_GetAllDevMap(&list, count, 17, 273, 273);
        }
        for (int i = 0; i < count && list; ++i) add(list[i]);
        if (list) LIBCOMMON_Release(list);
    }
    if (vehicles.empty()) {
        ShowMsgTip(QString::fromStdWString(LangText(68030)), QString(), 0);
        return;
    }
    bottom->ShowDevStatistics(-1, std::move(vehicles), title);
}

// A vehicle control command for one device of the vehicle, confirmed by the operator.
// A device the fleet does not know, or no session to send through, is refused with a
// word before the confirmation; a send the platform refuses says so after it.
void SendControl(CCorvanaDlg& frame, fleetbase::VehicleId vehicle, fleetbase::DeviceId deviceId, uint32_t code) {
    const FleetHandle device = deviceId ? COMMONMGRDEV_FindDvsDeviceByID(deviceId.value) : FleetHandle{};
    const char* idno = device ? COMMONDEV_GetIDNOForChar(device) : nullptr;
    char session[128] = {};
    const bool inSession = PLATLINK_GetSession(session, int(sizeof session)) == 0 && session[0];
    if (!idno || !*idno || !inSession) {
        CLogFileA::GetInstance()->WriteLog(2, "control %u for device %d not sent: %s", code, deviceId.value,
                                           inSession ? "device unknown" : "no session");
        ShowMsgTip(QString::fromStdWString(LangText(90042)), QString(), 0);
        return;
    }
    fddevcmd::ConfirmAndSendControl(&frame, vehicle, fleetbase::DeviceIdno(idno), code);
}

// The windows of other areas the device pane's commands open; false for a name no
// window here answers (the operator is told it is not available yet).
bool OpenWindow(CCorvanaDlg& frame, const std::shared_ptr<fdtopbar::CJT809Business>& business, const std::string& name,
                const devtree_dialogs::LaunchTarget& t) {
    CMainTools* shell = Shell(frame);
    if (!shell) return false;
    CMainLaunchers& l = shell->launchers();
    // a window of the main window shows with the menu item's target added; a command
    // aimed at no item opens nothing and says so
    const fddevcmd::CmdTarget target = CommandTarget(t);
    static const std::set<std::string> kTargeted = {"CmdSend",    "TransDataSend",     "SendFileToDev",
                                                    "AreaUpload", "DevUpgrade",        "Dev3gFlowStatistic",
                                                    "DevStatistics"};
    if (target.IsNone() && kTargeted.count(name)) {
        CLogFileA::GetInstance()->WriteLog(2, "device pane: %s has no target item, nothing opened", name.c_str());
        ShowMsgTip(QString::fromStdWString(LangText(90041)), QString(), 0);
        return true;
    }
    // (a window that is not available tells the operator so itself)
    if (name == "CmdSend") {
        if (!l.Ensure(ToolId::CmdSend)) return true;
        l.ShowCmdSend();
        l.CmdSendAddTarget(target);
    } else if (name == "TransDataSend") {
        if (!l.Ensure(ToolId::TransDataSend)) return true;
        l.ShowTransDataSend();
        l.TransDataSendAddTarget(target);
    } else if (name == "SendFileToDev") {
        fdtransfer::CTransferWindows* tw = frame.GetTransferWindows();
        if (!tw) return false;
        tw->ShowSendFileToDev(true);  // a hidden window starts with no targets
        tw->SendFileToDevAddTarget(target);
    } else if (name == "AreaUpload") {
        if (l.IsAreaUploadBusy() || !l.Ensure(ToolId::AreaUpload)) return true;
        l.ShowAreaUpload();
        l.AreaUploadAddTarget(target);
    } else if (name == "DevUpgrade") {
        fdtransfer::CTransferWindows* tw = frame.GetTransferWindows();
        if (!tw) return false;
        // the firmware window for a vehicle with attribute 57 and without 32 (for a
        // group, a virtual group or the fleet: its first vehicle of protocol 6), else
        // the upgrade notice
        const std::vector<fleetbase::VehicleId> vehicles = fddevcmd::TargetVehicles(target, 0x1111);
        const FleetHandle first = vehicles.empty() ? FleetHandle{} : fleetbase::VehicleHandle(vehicles.front());
        const bool firmware = first && (t.kind == 3 ? COMMONVEHICLE_GetDevInt(first, 57) && !COMMONVEHICLE_GetDevInt(first, 32)
                                                    : COMMONVEHICLE_GetDevInt(first, 15) == 6);
        if (firmware) {
            tw->ShowDevUpgrade(true);
            tw->DevUpgradeAddTarget(target);
        } else {
            tw->ShowEquipmentPromote(true);
            tw->EquipmentPromoteAddTarget(target);
        }
    } else if (name == "Dev3gConfig") {
        if (const FleetHandle v = fleetbase::VehicleHandle(t.vehicle))
            fdtransfer::CTransferWindows::RunDev3gConfig(&frame, v);
    } else if (name == "Dev3gFlowStatistic") {
        std::vector<FleetHandle> vehicles;
        for (fleetbase::VehicleId id : fddevcmd::TargetVehicles(target, 0x1111))
            if (const FleetHandle v = fleetbase::VehicleHandle(id)) vehicles.push_back(v);
        fdtransfer::CTransferWindows::RunDev3gFlowStatistic(&frame, std::move(vehicles));
    } else if (name == "DevStatistics") {
        ShowDevStatistics(frame, t);
    } else if (name == "DevInfo") {
        l.ShowDevInfo(t.device);
    } else if (name == "JT808Window") {  // a terminal command window of the JT/T 808 library
        OpenJt808VehicleWindow(t.value, t.vehicle, frame.Jt808Session(), &frame);
    } else if (name == "ParamConfig") {
        l.ShowParamConfig(t.device, t.value);
    } else if (name == "ParamConfig808") {  // the JT/T 808 menu's parameters: its device, the terminal
        const std::string idno = DeviceIdnoOf(t);
        const FleetHandle device = idno.empty() ? FleetHandle{} : COMMONMGRDEV_FindDvsDeviceByIDNO(idno.c_str());
        if (!device) return false;
        l.ShowParamConfig(fleetbase::DeviceIdOf(device), 0);
    } else if (name == "GpsInterval") {
        fdcfg::RunGpsIntervalSet(&frame, t.device);
    } else if (name == "DeviaTimeSetup") {
        fdcfg::RunDeviaTimeSetup(&frame, t.device);
    } else if (name == "DoDevStatus") {
        l.ShowDoDevStatus(t.device, t.value);
    } else if (name == "SendCtrlSet") {
        SendControl(frame, t.vehicle, t.device, uint32_t(t.value));
    } else if (name == "DevReName") {
        const FleetHandle v = fleetbase::VehicleHandle(t.vehicle);
        if (!v) return true;
        fddevcmd::CDlgDevReName dlg(&frame);
        dlg.SetVehicle(v);
        if (portui::CWnd* pane = frame.GetPaneDev()) dlg.SetTreePane(pane->m_hWnd);
        dlg.DoModal();
    } else if (name == "DevSendMsgModNum") {
        // the login the operator just entered, else the one the device login store keeps
        // (the store keeps a login under the vehicle of the tree)
        if (!fleetbase::VehicleHandle(t.vehicle)) return true;
        std::wstring user = t.user, password = t.password;
        if (user.empty()) CDevUserInfo::Instance().GetDevUser(t.vehicle, user, password);
        fddevcmd::CDlgDevSendMsgModNum dlg(&frame);
        dlg.SetKind(t.value);
        dlg.SetDevUser(t.vehicle, QString::fromStdWString(user), QString::fromStdWString(password));
        std::fill(password.begin(), password.end(), L'\0');
        dlg.DoModal();
    } else if (name == "JT809Request") {
        SendBusinessRequest(frame, business, t.value, t.vehicle);
    } else if (name == "CaptureDevicePicture") {
        l.CaptureDevicePicture(t.vehicle, t.channel);
    } else if (name == "TalkbackStart") {  // a push-to-talk device
        l.ShowKeshTalkBack();
    } else if (name == "VehicleTracking") {
        CDlgPaneMap* map = MapPane(frame);
        const FleetHandle v = fleetbase::VehicleHandle(t.vehicle);
        if (!map || !v) return false;
        if (map->IsVehicleTracked(t.vehicle)) {
            map->DeleteVehicleTrack(t.vehicle);
        } else if (const _GPSVehicleState* s = COMMONVEHICLE_GetVehiRunning(v)) {
            const _tagGPSVehicleGps& gps = s->Gps;
            map->InsertVehicleTrack(t.vehicle, QString::number(gps.nLongitude / 1e6, 'f', 6).toStdWString(),
                                    QString::number(gps.nLatitude / 1e6, 'f', 6).toStdWString());
        }
    } else if (name == "TaskQuery") {  // the download tasks kept on the vehicle's device
        fdrecord::RunDownloadTasks(&frame, t.vehicle);
    } else if (name == "OflTask") {  // the task the platform keeps for the device while it is offline
        const std::string idno = DeviceIdnoOf(t);
        if (idno.empty()) return false;
        fdofl::ShowOflTask(fleetbase::DeviceIdno(idno), &frame);
    } else if (name == "SendWifiAreaConf") {
        fdofl::ShowSendWifiAreaConf(OfflineHistory(), &frame);
    } else if (name.rfind("MotionDetect:", 0) == 0) {
        // the channel's picture is fetched into the file the command made, the area
        // edited over it
        auto snapshot = std::make_unique<ChannelPicture>();
        snapshot->SetPath(name.substr(std::strlen("MotionDetect:")));
        snapshot->AimAt(t.vehicle, std::max(t.channel, 0));
        fdcfg::RunMotionDetectConfig(&frame, t.vehicle, std::max(t.channel, 0),
                                     std::make_unique<fdcfg::ChannelSnapshotOf<ChannelPicture>>(std::move(snapshot)));
    } else {
        return false;
    }
    return true;
}

// ---- the device pane's links ----

// The video area and the device calls of the tool pane's talk panel; the video area
// of the channel group windows. The calls go through the session: the talk page is
// the video area's, made after this one.
class DevPaneVideo final : public fddevtree::IDevPaneVideo, public devtree_dialogs::IChannelGroupVideo {
public:
    DevPaneVideo(CCorvanaDlg& frame, SessionWiring& session) : frame_(frame), session_(session) {}
    CDlgPanePreview* Preview() override { return frame_.GetPanePreview(); }
    void StartDeviceCall(fleetbase::DeviceId device, int kind, int channel) override {
        session_.StartDeviceCall(device, kind, channel);
    }
    void StopDeviceCall(fleetbase::DeviceId) override { session_.StopDeviceCall(); }

private:
    CCorvanaDlg& frame_;
    SessionWiring& session_;
};

// The event pane's monitoring list; what comes while there is no event pane is
// dropped (an event's pool record is freed).
class MonitorList final : public fddevtree::IMonitorList {
public:
    explicit MonitorList(const CCorvanaDlg& frame) : frame_(frame) {}
    void AddAlarm(const _tagGPSVehicleAlarm& r) override { OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.AddAlarm(&r); }); }
    void AddEvent(_tagEventInfo* e) override {
        if (CDlgPaneEvent* p = EventPane(frame_))
            p->AddEvent(e, 0);
        else
            GetEventPool().Free(e);
    }
    void UpdateVehiRunning(fleetbase::VehicleId id) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.UpdateVehiRunning(id); });
    }
    void AddVehiRunning(fleetbase::VehicleId id) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.AddVehiRunning(id); });
    }
    void AddStartRow(fleetbase::VehicleId id) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.AddStartRow(id); });
    }
    void AddVehiRunningList(const std::vector<fleetbase::VehicleId>& vehicles, bool locate) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) {
            p.AddVehiRunningList(vehicles);
            if (locate && vehicles.size() == 1) p.LocateVehiRunning(vehicles.front());
        });
    }
    void DelVehiRunning(fleetbase::VehicleId id) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.DelVehiRunning(id); });
    }
    void AddAllToMonitor(int mask) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.AddAllToMonitor(mask); });
    }
    void RemoveAllFromMonitor(int mask) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.RemoveAllFromMonitor(mask); });
    }
    void ClearVehiRunning() override { OnEventPane(frame_, [](CDlgPaneEvent& p) { p.ClearVehiRunning(); }); }
    void MarkMonitoredInTree(const std::map<fleetbase::VehicleId, portui::HTREEITEM>& items) override {
        std::vector<fleetbase::VehicleId> vehicles;
        vehicles.reserve(items.size());
        for (const auto& [vehicle, item] : items) vehicles.push_back(vehicle);
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.MarkMonitoredInTree(vehicles); });
    }
    void RefreshMonitorRows() override { OnEventPane(frame_, [](CDlgPaneEvent& p) { p.RefreshMonitorRows(); }); }
    void LocateVehiRunning(fleetbase::VehicleId id) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.LocateVehiRunning(id); });
    }
    void ResolveAddress(fleetbase::VehicleId id) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.ParseVehicleAddress(id); });
    }
    void AddGroupToMonitor(int g, int m) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.AddGroupToMonitor(g, m); });
    }
    void RemoveGroupFromMonitor(int g, int m) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.RemoveGroupFromMonitor(g, m); });
    }
    void AddVirtualGroupToMonitor(int n, int m) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.AddVirtualGroupToMonitor(n, m); });
    }
    void RemoveVirtualGroupFromMonitor(int n, int m) override {
        OnEventPane(frame_, [&](CDlgPaneEvent& p) { p.RemoveVirtualGroupFromMonitor(n, m); });
    }

private:
    const CCorvanaDlg& frame_;
};

// The main window's alarm work, tips and system settings window.
class DevPaneShell final : public fddevtree::IDevPaneShell {
public:
    explicit DevPaneShell(const CCorvanaDlg& frame) : frame_(frame) {}
    // the alarm feed watches the pane's devices
    void SetAlarmSubDevices(std::vector<char> packed, int count) override {
        CSubVehiAlarm::Instance().SetDevicesLater(std::move(packed), count);
    }
    void RaiseStateAlarm(FleetHandle vehicle, const _tagGPSVehicleAlarm& record, bool online) override {
        if (CMainTools* shell = Shell(frame_)) shell->linkage().RaiseStateAlarm(vehicle, record, online);
    }
    void ShowPopupTip(const std::wstring& title, const std::wstring& text) override { ::ShowPopupTip(text, title); }
    void AddVehicleEvent(fleetbase::VehicleId vehicle, int channel) override {
        const FleetHandle v = fleetbase::VehicleHandle(vehicle);
        if (CMainTools* shell = Shell(frame_); shell && v) shell->linkage().AddVehicleEvent(v, channel);
    }
    portui::CWnd* SystemSetup() override { return frame_.GetDlgSystemSetup(); }

private:
    const CCorvanaDlg& frame_;
};

CDlgPaneCam* ToolPane(const CCorvanaDlg& frame) {
    CDlgPaneNav* nav = frame.GetPaneNav();
    return nav ? nav->GetPaneCam() : nullptr;
}

// The track window, the recording page's search condition and the tool pane's status
// page follow the tree's selection; the channel-group pane lists the groups again.
class SelectionFollowers final : public fddevtree::ISelectionFollowers {
public:
    explicit SelectionFollowers(const CCorvanaDlg& frame) : frame_(frame) {}
    void SetTrackVehicle(fleetbase::VehicleId id) override {
        if (CDlgPaneTrackNew* track = frame_.GetPaneTrack()) track->SetTrackVehicle(id);
    }
    void SetSearchDevice(fleetbase::VehicleId vehicle, int channel) override {
        if (fdrecord::CDlgRecSearch* rec = frame_.GetDlgRecSearch()) rec->SetSearchDevice(vehicle, channel);
    }
    void SetStatusDevice(fleetbase::VehicleId id) override {
        if (CDlgPaneCam* cam = ToolPane(frame_)) cam->SetStatusDevice(id);
    }
    void RefillChannelGroups() override {
        CDlgPaneNav* nav = frame_.GetPaneNav();
        if (auto* groups = nav ? static_cast<CDlgPaneChannelGroup*>(nav->GetPaneChannelGroup()) : nullptr)
            groups->RefillTree();
    }

private:
    const CCorvanaDlg& frame_;
};

// The device SMS command window as the tree's SMS commands fill it.
class SmsWindow final : public devtree_dialogs::ISmsWindow {
public:
    explicit SmsWindow(const CCorvanaDlg& frame) : frame_(frame) {}
    bool Show(int kind) override {
        fddevcmd::CDlgDevSendMessage* w = DevSendMessage(frame_);
        if (!w) return false;
        w->SetMessageType(kind);
        if (!w->IsWindowVisible()) {
            w->CenterWindow();
            w->ShowWindow(portui::SW_SHOW);
        }
        return true;
    }
    bool HasVehicle(fleetbase::VehicleId vehicle) override {
        fddevcmd::CDlgDevSendMessage* w = DevSendMessage(frame_);
        return w && w->IsListed(vehicle);
    }
    void AddVehicle(fleetbase::VehicleId vehicle, const std::wstring& user, const std::wstring& password) override {
        if (fddevcmd::CDlgDevSendMessage* w = DevSendMessage(frame_)) {
            w->SetDevUser(vehicle, QString::fromStdWString(user), QString::fromStdWString(password));
            w->AddDevices(fddevcmd::CmdTarget::Vehicle(vehicle));
        }
    }

private:
    const CCorvanaDlg& frame_;
};

// The windows of other areas the device pane's commands open; the business requests
// to the superior platform it sends (one pending at a time, its reply to the device
// pane; a request still pending when the session ends is released with it). A command
// keeps the requests' sender while it runs: its dialogs may outlast the session.
class WindowLauncher final : public devtree_dialogs::IWindowLauncher {
public:
    explicit WindowLauncher(CCorvanaDlg& frame) : frame_(frame) {}
    bool LaunchWindow(const std::string& name, const devtree_dialogs::LaunchTarget& t) override {
        const std::shared_ptr<fdtopbar::CJT809Business> business = business_;
        return OpenWindow(frame_, business, name, t);
    }

private:
    CCorvanaDlg& frame_;
    std::shared_ptr<fdtopbar::CJT809Business> business_ = std::make_shared<fdtopbar::CJT809Business>();
};

// The device tree's answer to the menus: which commands' windows are not made here.
class UnavailableCommands final : public IUnavailableCommands {
public:
    int UnavailableReason(portui::UINT command) const override { return CommandUnavailable(command); }
};

// The device search boxes' search icon opens the device tree's search window.
class VehicleSearchLists final : public IVehicleSearchLists {
public:
    std::unique_ptr<IVehicleSearchList> MakeSearchList(CDlgDevCombobox& owner) override {
        return MakeDevSearchList(owner);
    }
};

fddevtree::CDlgPaneDev* DevicePane(const CCorvanaDlg& frame) {
    return dynamic_cast<fddevtree::CDlgPaneDev*>(frame.GetPaneDev());
}
CDlgPaneChannelGroup* ChannelGroupPane(const CCorvanaDlg& frame) {
    CDlgPaneNav* nav = frame.GetPaneNav();
    return nav ? static_cast<CDlgPaneChannelGroup*>(nav->GetPaneChannelGroup()) : nullptr;
}
CDlgDevStatus* StatusPage(const CCorvanaDlg& frame) {
    CDlgPaneCam* cam = ToolPane(frame);
    return cam ? cam->statusPage() : nullptr;
}

}  // namespace

// The links of the session, made with the area and kept until it goes.
struct DeviceTreeArea::State {
    State(CCorvanaDlg& f, SessionWiring& session, const fddevtree::IReloadEdition& edition)
        : frame(f),
          video(f, session),
          monitor(f),
          shell(f),
          followers(f),
          sms(f),
          launcher(f),
          links{video, monitor, shell, followers, edition},
          commandWindows(std::make_shared<CommandWindowsParent>()) {
        commandWindows->frame = &f;
    }
    CCorvanaDlg& frame;
    DevPaneVideo video;
    MonitorList monitor;
    DevPaneShell shell;
    SelectionFollowers followers;
    SmsWindow sms;
    WindowLauncher launcher;
    UnavailableCommands unavailable;
    VehicleSearchLists searchLists;
    fddevtree::DevPaneLinks links;
    // shared with the command windows the launchers keep, which outlive the session
    std::shared_ptr<CommandWindowsParent> commandWindows;
};

DeviceTreeArea::DeviceTreeArea(CCorvanaDlg& frame, SessionWiring& session)
    : state_(std::make_unique<State>(frame, session, CVersionForPwik::Instance())) {
    State& s = *state_;
    if (fddevtree::CDlgPaneDev* pane = DevicePane(frame)) pane->Link(&s.links);
    if (CDlgDevStatus* status = StatusPage(frame)) status->Link(&s.monitor);
    if (CDlgPaneChannelGroup* groups = ChannelGroupPane(frame)) groups->Link(&s.video);
    RegisterVehicleSearchLists(&s.searchLists);
    // the menus' commands whose windows are not made here are shown disabled
    CMenuManager::Instance().LinkUnavailable(&s.unavailable);
    // the device SMS commands of the tree fill the device SMS command window
    if (fddevtree::CDlgPaneDev* pane = DevicePane(frame)) {
        pane->Commands().LinkSmsWindow(&s.sms);
        pane->Commands().LinkLauncher(&s.launcher);
    }
}

DeviceTreeArea::~DeviceTreeArea() {
    const CCorvanaDlg& frame = state_->frame;
    CMenuManager::Instance().LinkUnavailable(nullptr);
    RegisterVehicleSearchLists(nullptr);
    if (CDlgPaneChannelGroup* groups = ChannelGroupPane(frame)) groups->Link(nullptr);
    if (CDlgDevStatus* status = StatusPage(frame)) status->Link(nullptr);
    if (fddevtree::CDlgPaneDev* pane = DevicePane(frame)) {
        pane->Link(nullptr);
        pane->Commands().LinkSmsWindow(nullptr);
        pane->Commands().LinkLauncher(nullptr);
    }
    state_->commandWindows->frame = nullptr;
}

void DeviceTreeArea::AddTools(ToolTable& table) const { AddDeviceCommandWindows(table, state_->commandWindows); }

bool DeviceTreeArea::LaunchWindow(const std::string& name, const devtree_dialogs::LaunchTarget& target) {
    return state_->launcher.LaunchWindow(name, target);
}

void DeviceTreeArea::AddMissing(std::vector<std::string>& missing) const {
    const CCorvanaDlg& frame = state_->frame;
    const fddevtree::CDlgPaneDev* pane = DevicePane(frame);
    if (!pane || !pane->IsLinked()) missing.emplace_back("devtree.devicePane");
    if (!pane || !pane->Commands().IsSmsWindowLinked()) missing.emplace_back("devtree.smsWindow");
    if (!pane || !pane->Commands().IsLauncherLinked()) missing.emplace_back("devtree.windowLauncher");
    const CDlgDevStatus* status = StatusPage(frame);
    if (!status || !status->IsLinked()) missing.emplace_back("devtree.statusPage");
    const CDlgPaneChannelGroup* groups = ChannelGroupPane(frame);
    if (!groups || !groups->IsLinked()) missing.emplace_back("devtree.channelGroupsVideoArea");
    if (!IsVehicleSearchListsRegistered()) missing.emplace_back("devtree.vehicleSearchLists");
}

}  // namespace fdapp
