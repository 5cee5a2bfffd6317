#include "tool_factories.h"

#include "client/alarm/ui/dlg_alarm_pic.h"
#include "client/alarm/ui/jt808_windows.h"
#include "main_launchers.h"
#include "outside/jt808plug/jt808_body.h"
#include "client/devcmd/ptt_talkback.h"
#include "client/devtree/dialogs/dlg_dev_info.h"
#include "client/map/fences/dlg_area_upload.h"
#include "client/map/fences/dlg_dev_fence.h"
#include "client/topbar/dlg_view_mgr.h"
#include "tool_windows.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/map/map_records.h"

namespace fdapp {

namespace {

class DevInfoTool : public ToolWindow<CDlgDevInfo> {
public:
    using ToolWindow::ToolWindow;
    void SetDevice(fleetbase::DeviceId device) override { dlg_.SetDevice(device); }
};

// The area upload window lists the area devices of the targets it is given.
class AreaUploadTool : public ToolWindow<CDlgAreaUpload> {
public:
    using ToolWindow::ToolWindow;
    void AddTarget(const fddevcmd::CmdTarget& target, int extra) override { dlg_.AddDevices(target, extra == 1); }
    // (a busy window tells the operator why it takes nothing now)
    bool IsBusy() override { return dlg_.IsBusy(true); }
    // its list of the user's map objects follows their changes (0 changed, 1 added,
    // 2 removed)
    void AreaChanged(int what, const void* marker) override {
        if (!marker) return;
        const auto& m = *static_cast<const _tagGPSMapMarker*>(marker);
        if (what == 0) dlg_.UpdateMarkerRow(m);
        else if (what == 1) dlg_.AddMarkerRow(m);
        else dlg_.DeleteMarkerRow(m.nID);
    }
};

// The fence bindings list reads the platform's bindings again when it is asked for.
class DevFenceTool : public ToolWindow<CDlgDevFence> {
public:
    using ToolWindow::ToolWindow;
    void Refresh() override { dlg_.Reload(); }
};

template <class Tool>
ToolFactory Factory(portui::UINT templateId) {
    return [templateId](portui::CWnd* parent) -> std::unique_ptr<IToolWindow> {
        auto tool = std::make_unique<Tool>(templateId, parent);
        if (!tool->Wnd()) return nullptr;
        return tool;
    };
}

}  // namespace

void AddMainToolWindows(ToolTable& table, port::HWND popupParent, const IJt808Session& session) {
    table.Set(ToolId::DevInfo, Factory<DevInfoTool>(CDlgDevInfo::IDD));
    table.Set(ToolId::AlarmPic, Factory<ToolWindow<CDlgAlarmPic>>(CDlgAlarmPic::IDD));
    table.Set(ToolId::DevFence, Factory<DevFenceTool>(IDD_DLG_DEV_FENCE));
    table.Set(ToolId::AreaUpload, Factory<AreaUploadTool>(IDD_DLG_AREA_UPLOAD));
    table.Set(ToolId::KeshTalkBack, Factory<ToolWindow<fddevcmd::CDlgKeshTalkBack>>(fddevcmd::CDlgKeshTalkBack::IDD));
    // the record popups of the alarm dispatch in the JT/T 808 window host: kind 32 the
    // alarm with its information record, kind 34 the record alone (a kind the window
    // library does not make is refused there with its own tip)
    table.Set(ModalId::RecordPopup, [popupParent, &session](const ModalArgs& a) {
        const int kind = a.value;
        const void* arg = a.record;
        if (!arg) return 0;
        portui::CWnd* parent = portui::CWnd::FromHandle(popupParent);
        if (kind != 32) return OpenJt808Window(kind, *static_cast<const _tagGPSVehicleAlarm*>(arg), session, parent) ? 1 : 0;
        const auto& popup = *static_cast<const RecordPopupArg*>(arg);
        if (!jt808::IsWindowTypeMade(32)) return OpenJt808Window(32, *popup.alarm, session, parent) ? 1 : 0;
        CDlgDB dlg(32, session, parent);
        dlg.SetAlarm(popup.alarm);
        dlg.SetInfoRecord(RecordPopupInfo(*popup.fields).data());
        const std::string idno = alarmrec::DevIdno(*popup.alarm);
        const FleetHandle vehicle = idno.empty() ? FleetHandle{} : COMMONMGRVEHI_FindVehicleFromDev(idno.c_str());
        dlg.SetVehicle(fleetbase::VehicleIdOf(vehicle));
        return int(dlg.DoModal());
    });
    // the polling set-up of one video window, run modally (never two at a time)
    table.Set(ModalId::ViewMgr, [](const ModalArgs& a) {
        return fdtopbar::CDlgViewMgr::Run(nullptr, a.windowIndex);
    });
}

}  // namespace fdapp
