#pragma once
// The tool windows the main window keeps one instance of. Each subsystem that owns
// such a window registers a factory for it; the launchers create the window on
// first use, keep it hidden and show it on demand. A window whose factory is not
// registered answers through one entry point that tells the operator it is not
// available yet.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/devcmd/cmd_target.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "port/ui/portui.h"

enum class ToolId : int {
    CmdSend,           // command and text window, mode 1
    TransDataSend,     // the same window class in transparent-data mode 0x1000
    DevSendMessage,    // text message to devices
    DevInfo,           // device information
    SendCMD,           // send-command window (returned, not shown)
    AlarmPic,          // alarm picture viewer (returned, not shown)
    SendSMS,           // SMS window (returned, not shown)
    DevSearchFence,    // vehicles in a fence
    DevFence,          // device fence bindings
    KeshTalkBack,      // push-to-talk window
    AreaUpload,        // area upload
    AdminRegion,       // administrative regions
    Count
};

// The dialog number and the class of each tool window.
struct ToolInfo {
    int dialog;
    const char* className;
    bool childOfMain;    // created as a child of the main window, else without parent
};
const ToolInfo& GetToolInfo(ToolId id);

// A tool window as the launchers drive it; operations a window does not have keep
// their defaults.
class IToolWindow {
public:
    virtual ~IToolWindow() = default;
    virtual portui::CWnd* Wnd() = 0;
    // `extra` 1: the list is emptied first.
    virtual void AddTarget(const fddevcmd::CmdTarget& /*target*/, int /*extra*/) {}
    virtual bool IsBusy() { return false; }
    virtual void SetDevice(fleetbase::DeviceId /*device*/) {}
    virtual bool IsSearching() { return false; }
    virtual void SetFence(const void* /*fence*/) {}
    virtual void Refresh() {}
    virtual void Prepare() {}
    // Area upload: 0 update, 1 add, 2 remove of a map marker record.
    virtual void AreaChanged(int /*what*/, const void* /*marker*/) {}
    // Send-command window: (name, device id) of every device.
    virtual void FillDevices(const std::vector<std::pair<std::wstring, int>>& /*devices*/) {}
};

// A dialog made once and kept hidden between uses. The window goes while the dialog
// is whole: its destroy handler lets go of what it registered (a device tree, a
// timer) before the members are freed.
template <class Dlg>
class ToolWindow : public IToolWindow {
public:
    ToolWindow(portui::UINT templateId, portui::CWnd* parent) : dlg_(parent) {
        made_ = dlg_.Create(templateId, parent);
        if (made_) dlg_.ShowWindow(portui::SW_HIDE);
    }
    ~ToolWindow() override {
        if (made_ && dlg_.GetSafeHwnd()) dlg_.DestroyWindow();
    }
    portui::CWnd* Wnd() override { return made_ ? &dlg_ : nullptr; }

protected:
    Dlg dlg_;
    bool made_ = false;
};

using ToolFactory = std::function<std::unique_ptr<IToolWindow>(portui::CWnd* parent)>;
void RegisterToolFactory(ToolId id, ToolFactory factory);
ToolFactory GetToolFactory(ToolId id);

// Modal tools run by the main window: the view manager (window index), the
// status-command progress (a, b), the device parameters (device id, page), the
// record popups (kind 32 or 34, the record). Each returns the dialog's result.
using ModalTool = std::function<int(int a, int b, const void* record)>;
enum class ModalId : int { ViewMgr, DoDevStatus, ParamConfig, RecordPopup, Count };
void RegisterModalTool(ModalId id, ModalTool tool);
ModalTool GetModalTool(ModalId id);

// Windows that are not available yet are logged here by name (the launchers also
// tell the operator in a message tip).
void NotAvailableYet(const char* className);
