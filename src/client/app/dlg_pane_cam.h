#pragma once
// The tool pane under the device tree: a row of tabs over the page of the selected
// tab. Which tabs stand in the row follows layout panes 9 to 12 (and edition 11's
// call status tab); the tab table (tool_pane_tabs.h) names each tab's page. The
// status page and the call status page are the pane's own; the PTZ, colour and talk
// pages are placed by the pages the video wiring links (IToolPaneLayout). Collapsed
// (layout pane 8 off) it keeps only its tab strip.
#include <memory>
#include <vector>

#include "client/controls/skin_png_dlg.h"
#include "client/devtree/dialogs/dlg_dev_status.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/img_base.h"
#include "port/ui/portui.h"
#include "tool_pane_tabs.h"

namespace fdapp {

class CDlgPaneNav;

inline constexpr portui::UINT IDD_PANE_CALL_STATUS = 374;

// Edition 11: the call status page, a skinned page with one centred caption.
class CDlgPaneCallStatus : public fdclient::CSkinPngDlg {
public:
    static constexpr portui::UINT IDC_CAPTION = 1479;
    explicit CDlgPaneCallStatus(portui::CWnd* parent = nullptr);
    ~CDlgPaneCallStatus() override;
    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    std::unique_ptr<fdui::CImgBase> background_;
};

// The pages placed from outside the tool pane.
class IToolPaneLayout {
public:
    virtual ~IToolPaneLayout() = default;
    // The selected tab's page area (pane 0: all hidden).
    virtual void OnLayout(int pane, const QRect& page) = 0;
};

class CDlgPaneCam : public portui::CDialog {
public:
    explicit CDlgPaneCam(portui::CWnd* parent = nullptr);
    ~CDlgPaneCam() override;
    void SetOwnerNav(CDlgPaneNav* nav) { nav_ = nav; }
    void Start();
    // The status page shows this vehicle.
    void SetStatusDevice(fleetbase::VehicleId vehicle);
    fleetbase::VehicleId statusVehicle() const { return statusVehicle_; }
    // The panes whose tabs are shown, in the strip's order (layout panes 9 status,
    // 10 PTZ, 11 colour, 12 talk; kToolPaneCallStatus in edition 11).
    std::vector<int> ShownTabs() const;
    int currentTab() const { return current_; }
    // The tab of a pane (as its button does).
    void SelectTab(int pane);
    CDlgDevStatus* statusPage() const { return status_.get(); }
    CDlgPaneCallStatus* callStatusPage() const { return callStatus_.get(); }
    // The pages placed from outside (required: linked by the video wiring once the
    // pages exist, unlinked with nullptr before they go).
    void Link(IToolPaneLayout* pages) { pages_ = pages; }
    bool IsLinked() const { return pages_ != nullptr; }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnPaint(QPainter& dc) override;
    void OnDestroy() override;

private:
    void Layout();
    void ShowOwnPages(int pane, const QRect& page);
    CDlgPaneNav* nav_ = nullptr;
    IToolPaneLayout* pages_ = nullptr;
    std::unique_ptr<CDlgDevStatus> status_;
    std::unique_ptr<CDlgPaneCallStatus> callStatus_;
    int current_ = kToolPaneStatus;
    int talkWidth_ = 60;  // the tabs' least width: the talk button's in the template
    fleetbase::VehicleId statusVehicle_;
};

}  // namespace fdapp
