#pragma once
// The page of the main window that shows a page plug-in: the pane draws nothing; it
// hands the plug-in its native window, the web address with the session, the user's
// map configuration and the list of all vehicles, keeps the plug-in's view sized to
// the pane, forwards event records, and reloads the device tree when the plug-in says
// device data changed (message 0x502).
#include <functional>
#include <string>

#include "plugin_report_mgr.h"
#include "port/ui/portui.h"

namespace fdtopbar {

inline constexpr portui::UINT IDD_PANE_REPORT = 352;
inline constexpr portui::UINT kMsgReportReload = portui::WM_USER + 258;   // 0x502
inline constexpr portui::UINT kMsgReportIgnored = portui::WM_USER + 257;  // 0x501

// What the page needs of the main window, which implements it.
class IReportPaneHost {
public:
    // The client's web address with the session and "&ctype=1".
    virtual std::string ReportWebUrl() const = 0;
    // The device pane reloads its devices (every other device view is refilled by the
    // pane itself after this).
    virtual void ReloadDevices() = 0;
    // The fixed report servers of editions 19 and 24 (deployment values; empty: none).
    virtual std::string Edition19ReportUrl() const = 0;
    virtual std::string Edition24ReportUrl() const = 0;

protected:
    ~IReportPaneHost() = default;
};

class CDlgPaneReport : public portui::CDialog {
public:
    explicit CDlgPaneReport(IReportPaneHost& host, portui::CWnd* parent = nullptr);
    portui::BOOL CreatePane(portui::CWnd* parent);

    void AttachPlugin(CPluginReportEntity* plugin);
    bool InitPlugin(CPluginReportEntity* plugin);
    void ResizePlugin();
    void SendDeviceList();
    void SendPluginMsg(const void* record, int value);

    CPluginReportEntity* plugin() const { return plugin_; }
    void* view() const { return view_; }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter&) override {}

private:
    CPluginReportEntity* plugin_ = nullptr;
    void* view_ = nullptr;
    IReportPaneHost& host_;
};

}  // namespace fdtopbar
