#pragma once
// The tool windows the main window keeps one instance of. The session's wiring puts
// the maker of each in the session's tool table; the launchers create the window on
// first use, keep it hidden and show it on demand. A session whose table lacks a
// maker does not start.
#include <array>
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
    // Send-command window: (name, device) of every device to list.
    virtual void FillDevices(const std::vector<std::pair<std::wstring, fleetbase::DeviceId>>& /*devices*/) {}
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

// Modal tools run by the main window: the view manager (window index), the
// status-command progress (a device, a status), the device parameters (a device, a
// page), the record popups (kind 32 or 34, the record). Each returns the dialog's
// result.
enum class ModalId : int { ViewMgr, DoDevStatus, ParamConfig, RecordPopup, Count };
struct ModalArgs {
    int windowIndex = 0;           // the view manager's video window
    fleetbase::DeviceId device;    // the status command's and the parameters' device
    int value = 0;                 // the status, the parameter page or the popup's kind
    const void* record = nullptr;  // the record popup's record
};
using ModalTool = std::function<int(const ModalArgs& args)>;
const char* ModalClassName(ModalId id);

// The makers of the session's tool windows and modal tools: the session's wiring fills
// it in one place when the session starts and hands it to the launchers; it goes with
// the session. A window without its maker is named by Missing().
class ToolTable {
public:
    void Set(ToolId id, ToolFactory factory) { tools_[size_t(id)] = std::move(factory); }
    void Set(ModalId id, ModalTool tool) { modals_[size_t(id)] = std::move(tool); }
    const ToolFactory& Maker(ToolId id) const { return tools_[size_t(id)]; }
    const ModalTool& Modal(ModalId id) const { return modals_[size_t(id)]; }
    // the class names of the windows and modal tools that have no maker
    std::vector<std::string> Missing() const;

private:
    std::array<ToolFactory, size_t(ToolId::Count)> tools_;
    std::array<ModalTool, size_t(ModalId::Count)> modals_;
};
