#pragma once
// The navigation column: the device tree above the tool pane, the channel-group
// pane in the device tree's place; three tab buttons that the column hides once it
// starts.
#include <QtGui/QImage>

#include <memory>

#include "dlg_pane_cam.h"
#include "layout_calc.h"
#include "pane_placeholder.h"
#include "client/devtree/pane/dlg_pane_dev.h"
#include "client/devtree/dialogs/dlg_pane_channel_group.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/controls/cx_button.h"
#include "port/ui/portui.h"

namespace fdapp {

inline constexpr portui::UINT IDD_PANE_NAV = 199;

class CDlgPaneNav : public portui::CDialog {
public:
    explicit CDlgPaneNav(portui::CWnd* parent = nullptr);
    ~CDlgPaneNav() override;

    void Start();
    // The tool pane's status page shows this vehicle.
    void SetStatusDevice(fleetbase::VehicleId vehicle);
    void ResetLayout();
    void RecalcLayout();
    void RecalcAndShowPanes();
    void ShowDevicePaneOnly();

    // Null-safe accessors: the device tree and channel-group panes are placeholders
    // until their windows exist.
    portui::CWnd* GetPaneDev() const { return dev_.get(); }
    portui::CWnd* GetPaneChannelGroup() const { return group_.get(); }
    CDlgPaneCam* GetPaneCam() const { return cam_.get(); }
    portui::CWnd* GetThirdPane() const { return third_; }
    bool started() const { return started_; }
    // The tab button of 1004 to 1006 (for the editions' looks).
    const fdui::CCxButton& Tab(portui::UINT id) const { return tabs_[id - 1004]; }
    // The header picture (edition 12; null otherwise or when it does not load).
    const QImage* Header() const { return header_.isNull() ? nullptr : &header_; }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnDestroy() override;

private:
    void OnTab(portui::UINT id);
    fdui::CCxButton tabs_[3];
    std::unique_ptr<fddevtree::CDlgPaneDev> dev_;
    std::unique_ptr<CDlgPaneCam> cam_;
    std::unique_ptr<CDlgPaneChannelGroup> group_;
    portui::CWnd* third_ = nullptr;  // nothing fills it
    QImage header_;                  // edition 12
    bool started_ = false;
};

}  // namespace fdapp
